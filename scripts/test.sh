#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Under CI (CI=true) the
# suite runs a second time in a build with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh

run_suite() {
  local build=$1
  shift
  scripts/build.sh "$build" -DQUORVANE_WERROR=ON "$@"
  (cd "$build" && ctest --output-on-failure -j2 --timeout 900)
}

run_suite build
if [ "${CI:-}" = "true" ] || [ "${QUORVANE_SANITIZE:-}" = "1" ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  BUILD_TYPE=Debug run_suite build-sanitize -DQUORVANE_SANITIZE=ON
fi
if [ "${CI:-}" = "true" ] && [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh 20
fi
