#!/usr/bin/env bash
# Builds Quorvane and makes its Debian package, quorvane_<version>_amd64.deb, in the build
# folder (default: build/). Install it with: apt install ./build/quorvane_*.deb
# Usage: scripts/package.sh [build-folder] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
scripts/install-deps.sh
scripts/build.sh "$build" "$@"
(cd "$build" && cpack -G DEB)
ls "$build"/quorvane_*_amd64.deb
