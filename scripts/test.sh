#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Under CI (CI=true) the
# suite runs a second time in a build with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh

# The suite's temporary files go to a folder of its own, so whatever a test leaves running
# (its command line names that folder) is found and ended afterwards, and fails the run.
run_suite() {
  local build=$1
  shift
  scripts/build.sh "$build" -DQUORVANE_WERROR=ON "$@"
  local temp status=0
  temp=$(mktemp -d /tmp/quorvane-suite.XXXXXX)
  chmod 755 "$temp" # the package test runs the installed program as another user
  (cd "$build" && TMPDIR=$temp ctest --output-on-failure -j2 --timeout 900) || status=$?
  scripts/check-leftover-processes.sh "$temp" || status=1
  rm -rf "$temp"
  return "$status"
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
