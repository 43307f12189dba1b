#!/usr/bin/env bash
# Configures and builds Quorvane into a build folder (default: build/).
# Usage: scripts/build.sh [build-folder] [extra cmake arguments...]
# QUORVANE_TARGETS names the targets to build (default: all of them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
targets=()
for target in ${QUORVANE_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
