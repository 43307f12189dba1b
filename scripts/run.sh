#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvane from build/ (arguments are passed on,
# e.g. /Backup).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
exec build/quorvane "$@"
