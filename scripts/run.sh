#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorvane from build/ (arguments are passed on,
# e.g. /Backup).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only what runs: the program and its scheduler command (the tests, benchmarks and fuzzers are
# built by the test command).
QUORVANE_TARGETS="quorvane schtasks" scripts/build.sh build
exec build/quorvane "$@"
