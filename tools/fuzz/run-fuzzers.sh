#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzzers with clang and runs them side by side, one core each:
#   tools/fuzz/run-fuzzers.sh SECONDS [TARGET...]
# TARGET is file_list, share_text, utf8_case, mount_info or census_record (all of them by
# default).
# Each starts from the corpus checked in under fuzz/corpus/TARGET and keeps what it
# finds in BUILD/corpus/TARGET, so later runs go on from there; the checked-in corpus
# is only read. A crash, a leak or a timeout fails the run and leaves the input that
# caused it in BUILD/artifacts/. BUILD is build-fuzz in the repository unless
# TALLYRIX_FUZZ_BUILD_DIR names another; TALLYRIX_FUZZ_JOBS limits the build jobs.
set -euo pipefail

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  sed -n '3,11p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(file_list share_text utf8_case mount_info census_record)

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${TALLYRIX_FUZZ_BUILD_DIR:-$source_dir/build-fuzz}

# Only what the fuzzers need: no Qt, no tests, no benchmarks.
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYRIX_WERROR=ON -DTALLYRIX_BUILD_FUZZERS=ON \
  -DTALLYRIX_BUILD_GUI=OFF -DTALLYRIX_BUILD_TESTS=OFF -DTALLYRIX_BUILD_BENCHMARKS=OFF >/dev/null
fuzzers=()
for target in "${targets[@]}"; do fuzzers+=("fuzz_$target"); done
cmake --build "$build_dir" -j "${TALLYRIX_FUZZ_JOBS:-$(nproc)}" --target "${fuzzers[@]}"

mkdir -p "$build_dir/artifacts" "$build_dir/logs"
declare -A pids
for target in "${targets[@]}"; do
  seeds=$source_dir/fuzz/corpus/$target
  found=$build_dir/corpus/$target
  [ -d "$seeds" ] || { echo "No corpus for $target in $seeds" >&2; exit 2; }
  mkdir -p "$found"
  UBSAN_OPTIONS=print_stacktrace=1 "$build_dir/fuzz/fuzz_$target" "$found" "$seeds" \
    -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build_dir/artifacts/$target-" >"$build_dir/logs/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
  log=$build_dir/logs/$target.log
  if wait "${pids[$target]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: //p' "$log")
    printf '%-10s %12s executions, %8s per second, in %s s\n' "$target" "$runs" "$rate" "$seconds"
  else
    failed+=("$target")
    echo "$target FAILED: the end of $log follows" >&2
    tail -n 40 "$log" >&2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzers that failed: ${failed[*]} (inputs in $build_dir/artifacts)" >&2
  exit 1
fi
