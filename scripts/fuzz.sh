#!/usr/bin/env bash
# Builds the libFuzzer targets (build-fuzz/, clang-14) and runs each for a number of seconds,
# starting from its seed corpus in fuzz/corpus/<target>/. Prints the executions each reached
# and whether it found a crash; exits non-zero when one did.
# Usage: scripts/fuzz.sh [seconds-per-target (default 60)] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=build-fuzz

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORVANE_FUZZ=ON -DQUORVANE_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target fuzz -j"$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

export ASAN_OPTIONS=abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for target in "${targets[@]}"; do
  # New inputs go to the build folder; the seeds in the repository stay as they are.
  work="$build/corpus/$target"
  crashes="$build/crashes/$target"
  log="$build/fuzz-$target.log"
  mkdir -p "$work" "$crashes"
  start=$SECONDS
  status=0
  "$build/fuzz/$target" "$work" "fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$crashes/" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [ "$status" -eq 0 ]; then
    result="no crash"
  else
    result="CRASH (exit $status): see $log and $crashes/"
    failed=1
  fi
  echo "$target: ${executions:-?} executions in $((SECONDS - start)) s, $result"
done
exit "$failed"
