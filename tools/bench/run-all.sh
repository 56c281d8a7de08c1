#!/usr/bin/env bash
# The whole benchmark suite in one command. First run-refresh-bench.sh: the refresh by
# tallyrix-report beside ls -f, ls -1 and find|awk|sort|uniq, and its profile. Then the
# window on the offscreen platform: a big folder's selection until the window is painted,
# a tree node of 100,000 subfolders expanded, the pie with 2,000 and 20,000 slices, and a
# burst of creates in the selected folder. Ends with every figure and every target, PASS
# or FAIL. A report: it exits 0 whatever the figures are, non-zero only when it could not
# measure.
#
#   tools/bench/run-all.sh [--no-profile] [--help]
#
# Settings (environment): those of run-refresh-bench.sh (build directory, scratch folder,
# sizes, locales, runs; see its --help), and
#   TALLYRIX_BENCH_WINDOW_BUILD_DIR  build with the window (default: <checkout>/build-bench-window)
#   TALLYRIX_BENCH_WINDOW_RUNS       timed selections of the big folder (default: TALLYRIX_BENCH_RUNS or 5)
#   TALLYRIX_BENCH_BURST_FILES       files created in the burst (default: 10000)
#   TALLYRIX_BENCH_REPETITIONS       repetitions of the tree and pie benchmarks (default: 3)
#   TALLYRIX_BENCH_WINDOW            0 leaves the window out
# The window is measured in the first of the locales, on the largest folder.
set -euo pipefail

checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
window_build_dir=${TALLYRIX_BENCH_WINDOW_BUILD_DIR:-$checkout/build-bench-window}
scratch=${TALLYRIX_BENCH_SCRATCH:-/var/tmp/tallyrix-bench}
read -r -a sizes <<<"${TALLYRIX_BENCH_SIZES:-10000 100000 1000000}"
read -r -a locales <<<"${TALLYRIX_BENCH_LOCALES:-ru_RU.UTF-8 C.UTF-8}"
window_runs=${TALLYRIX_BENCH_WINDOW_RUNS:-${TALLYRIX_BENCH_RUNS:-5}}
warmup=${TALLYRIX_BENCH_WARMUP:-1}
burst_files=${TALLYRIX_BENCH_BURST_FILES:-10000}
repetitions=${TALLYRIX_BENCH_REPETITIONS:-3}
with_window=${TALLYRIX_BENCH_WINDOW:-1}
read -r -a extra_cmake_args <<<"${TALLYRIX_BENCH_CMAKE_ARGS:-}"

refresh_arguments=(--profile)
for argument in "$@"; do
  case $argument in
    --no-profile) refresh_arguments=() ;;
    --help | -h)
      sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
      exit 0
      ;;
    *)
      echo "run-all.sh: unknown argument $argument (try --help)" >&2
      exit 2
      ;;
  esac
done

# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$checkout/tools/bench/bench_common.sh"

mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd -P)
results=$scratch/results-$(date +%Y%m%d-%H%M%S)
mkdir -p "$results"
export TALLYRIX_BENCH_RESULTS=$results

# --- the refresh, beside the tools people use ------------------------------------------

"$checkout/tools/bench/run-refresh-bench.sh" "${refresh_arguments[@]}"

# --- the window ------------------------------------------------------------------------

largest=${sizes[0]} smallest=${sizes[0]}
for size in "${sizes[@]}"; do
  ((size > largest)) && largest=$size
  ((size < smallest)) && smallest=$size
done
window_locale=${locales[0]}
window_table=$results/window.txt
: >"$window_table"

window_line() { # window_line MEASURE FIGURE [NOTE]
  printf '%-58s %10s  %s\n' "$1" "$2" "${3:-}" >>"$window_table"
}

target_line() { # target_line DESCRIPTION MEASURED LIMIT
  printf '%-68s %8s  %s\n' "$1" "$2" "$(verdict "$2" "$3")"
}

# The real time in ms of a Google Benchmark CSV's median row, or of its one row where it
# ran without repetitions; "-" where it did not run.
benchmark_ms() { # benchmark_ms CSV NAME
  awk -F, -v name="\"$2\"" -v median="\"$2_median\"" '
    $1 == median || $1 == name {
      factor = ($5 == "ns") ? 1e-6 : ($5 == "us") ? 1e-3 : ($5 == "s") ? 1e3 : 1
      found[$1] = sprintf("%.2f", $3 * factor)
    }
    END { print (median in found) ? found[median] : (name in found) ? found[name] : "-" }' "$1"
}

figure() { # figure KEY: a line of the window tool's output
  sed -n "s/^$1: //p" "$results/window-bench.txt" | head -n 1
}

measure_window() {
  local multiarch
  multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
  need "/usr/lib/$multiarch/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" qt6-base-dev
  need /usr/include/benchmark/benchmark.h libbenchmark-dev
  need /usr/include/fontconfig/fontconfig.h libfontconfig-dev
  need /usr/share/fonts/truetype/liberation fonts-liberation
  install_missing "for the window benchmarks" optional || return 1

  say "building Release with the window in $window_build_dir"
  cmake -S "$checkout" -B "$window_build_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
    -DTALLYRIX_BUILD_GUI=ON -DTALLYRIX_BUILD_TESTS=OFF -DTALLYRIX_BUILD_BENCHMARKS=ON \
    "${extra_cmake_args[@]}" >&2
  cmake --build "$window_build_dir" \
    --target tallyrix-bench-window tallyrix-bench-tree tallyrix_chart_bench -j "$(nproc)" >&2
  local bench=$window_build_dir/tools/bench
  ensure_locale "$window_locale" "$scratch"

  local work=$scratch/work runtime=$scratch/runtime
  mkdir -p "$work" "$runtime"
  chmod 700 "$runtime"
  # The window's own settings and caches stay in the scratch folder.
  local -a environment=(LC_ALL="$window_locale" QT_QPA_PLATFORM=offscreen
    XDG_RUNTIME_DIR="$runtime" TMPDIR="$scratch")
  local -a google_benchmark=(--benchmark_repetitions="$repetitions"
    --benchmark_report_aggregates_only=true --benchmark_format=csv)

  # Another folder between the timed selections, so that each one is a change.
  local other=$scratch/files-$smallest
  ((smallest == largest)) && other=$work
  say "the window: selecting $largest files, then a burst of $burst_files creates"
  (cd "$work" && env "${environment[@]}" "$bench/window/tallyrix-bench-window" \
    --big "$scratch/files-$largest" --other "$other" \
    --runs "$window_runs" --warmup "$warmup" \
    --burst-parent "$scratch" --burst-files "$burst_files" \
    >"$results/window-bench.txt" 2>"$results/window-bench.log") ||
    say "the window benchmark reported a failure: see $results/window-bench.log"
  say "the tree: a node of 100,000 subfolders"
  (cd "$work" && env "${environment[@]}" "$bench/tree/tallyrix-bench-tree" \
    "${google_benchmark[@]}" >"$results/tree.csv" 2>"$results/tree.log") ||
    say "the tree benchmark failed: see $results/tree.log"
  say "the pie: 2,000 and 20,000 slices"
  (cd "$work" && env "${environment[@]}" "$bench/chart/tallyrix_chart_bench" \
    "${google_benchmark[@]}" >"$results/chart.csv" 2>"$results/chart.log") ||
    say "the chart benchmark failed: see $results/chart.log"

  local strip
  strip=$(figure selection.strip)
  [[ $strip == *"всего файлов: $largest;"* ]] ||
    say "the window did not show $largest files after the selection: $strip"
  window_line "selection of $largest files to painted window, s" "$(figure selection.median_s)" \
    "median of $window_runs: $(figure selection.runs_s)"
  window_line "  of which the refresh (the change handler), s" \
    "$(figure selection.refresh_median_s)"
  window_line "  of which layout and paint of the window, s" "$(figure selection.paint_median_s)"
  window_line "  the window's peak memory, MB" \
    "$(awk -v k="$(figure selection.peak_rss_kb)" 'BEGIN { printf "%.1f", k / 1024 }')"
  window_line "tree: read and sort 100,000 subfolders, ms" \
    "$(benchmark_ms "$results/tree.csv" readAndSortSubfolders/process_time/real_time)"
  window_line "tree: expand a node of 100,000 subfolders, shown, ms" \
    "$(benchmark_ms "$results/tree.csv" expandInAShownTree/iterations:5/real_time)"
  local slices
  for slices in 2000 20000; do
    window_line "pie, $slices slices: refill, layout and paint, ms" \
      "$(benchmark_ms "$results/chart.csv" "refreshLayoutAndPaint/$slices")"
    window_line "pie, $slices slices: layout and paint (resized), ms" \
      "$(benchmark_ms "$results/chart.csv" "layoutAndPaint/$slices")"
    window_line "pie, $slices slices: paint only, ms" \
      "$(benchmark_ms "$results/chart.csv" "paintOnly/$slices")"
  done
  window_line "burst of $(figure burst.files) creates ($(figure burst.watch)): refreshes" \
    "$(figure burst.refreshes)" "at $(figure burst.refreshes_after_first_create_s) s"
  window_line "  creating them took, s" "$(figure burst.creating_s)"
  window_line "  final state shown after the last create, s" \
    "$(figure burst.final_after_last_create_s)"
  [[ $(figure burst.strip) == *"всего файлов: $burst_files;"* ]] ||
    say "the window did not show the burst's $burst_files files: $(figure burst.strip)"

  {
    target_line "selection of $largest files to painted window < 2 s" \
      "$(figure selection.median_s)" 2
    target_line "node with 100,000 subfolders expanded < 1000 ms" \
      "$(benchmark_ms "$results/tree.csv" expandInAShownTree/iterations:5/real_time)" 1000
    target_line "pie with 2,000 slices (refill, layout, paint) < 50 ms" \
      "$(benchmark_ms "$results/chart.csv" refreshLayoutAndPaint/2000)" 50
    target_line "burst of $burst_files creates: at most 10 refreshes" \
      "$(figure burst.refreshes)" 10
    target_line "burst: final state within 2 s of the last create" \
      "$(figure burst.final_after_last_create_s)" 2
  } >>"$results/targets.txt"
}

if [[ $with_window != 0 ]]; then
  measure_window || say "the window was not measured"
fi

# --- everything, once more, in one place -----------------------------------------------

{
  echo
  echo "==== Tallyrix benchmarks: $(source_state "$checkout"), $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  cat "$results/table.txt"
  if [[ -s $window_table ]]; then
    echo
    echo "The window, offscreen, $window_locale ($window_runs runs after $warmup warm-up;" \
      "tree and pie: median of $repetitions repetitions)"
    cat "$window_table"
  fi
  if [[ -f $results/profile.txt ]]; then
    echo
    echo "The profile of one refresh:"
    cat "$results/profile.txt"
  fi
  echo
  echo "Targets:"
  cat "$results/targets.txt"
} | tee "$results/summary.txt"
say "everything measured is in $results"
exit 0
