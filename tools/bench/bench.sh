#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmarks of Tallyrix, in one command:
#   tools/bench/bench.sh [MEASURE...]     (all of them by default; --help lists them)
# It builds Release in BUILD_DIR, installs what is missing when run as root, makes the
# locales and, once, the folders of SIZES files under SCRATCH, runs the measures and
# prints every figure and every target, PASS or FAIL. A report: it exits 0 whatever the
# figures are, and non-zero only when it could not measure. The raw figures stay in
# SCRATCH/results-DATE.
#
# A measure is a function measure_NAME below, listed in `measures`: it builds what it
# runs (`build TARGET...`), takes its folders from `folder SIZE`, writes its table with
# `line` and its targets with `target`.
set -euo pipefail

checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
measures=(refresh cores cold window tree pie profile census listing)

# --- settings: each one can be given in the environment as TALLYRIX_BENCH_NAME ----------
setting() { local name=TALLYRIX_BENCH_$1; printf -v "$1" '%s' "${!name-$2}"; }
setting BUILD_DIR "$checkout/build-bench"  # the Release build, with the window
setting SCRATCH /var/tmp/tallyrix-bench    # folders (made once, reused) and results
setting SIZES "10000 100000 1000000"       # files in the folders the refresh is timed on
setting LOCALES "ru_RU.UTF-8 C.UTF-8"      # the refresh's locales; the window's is the first
setting RUNS 5                             # timed runs of each command, after
setting WARMUP 1                           # untimed warm-up runs
setting SEED 20240601                      # the folder generator's seed
setting WINDOW_RUNS "$RUNS"                # timed selections of each window folder
setting WINDOW_SIZES ""                    # files in the folders the window selects (largest)
setting BURST_FILES 10000                  # files created in the burst
setting REPETITIONS 3                      # repetitions of the tree and pie benchmarks
setting CMAKE_ARGS ""                      # more arguments for the configure step
setting CENSUS_SIZES "1000000 4000000"     # files in the trees the census is timed on
setting CENSUS_SEED 20261222               # the tree generator's seed

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '3,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
  echo "Measures: ${measures[*]}. Settings (TALLYRIX_BENCH_NAME, default):"
  sed -n 's/^setting \([A-Z_]*\) \(.*\)$/  \1 \2/p' "$0"
  exit 0
fi
wanted=("$@")
[[ $# -gt 0 ]] || wanted=("${measures[@]}")
for name in "${wanted[@]}"; do
  [[ " ${measures[*]} " == *" $name "* ]] || { echo "bench.sh: no measure $name" >&2; exit 2; }
done
read -r -a sizes <<<"$SIZES"
read -r -a locales <<<"$LOCALES"
largest=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -n 1)
smallest=$(printf '%s\n' "${sizes[@]}" | sort -n | head -n 1)
read -r -a window_sizes <<<"${WINDOW_SIZES:-$largest}"

# --- helpers -----------------------------------------------------------------------------
say() { printf '%s\n' "$*" >&2; }
die() { say "bench.sh: $*"; exit 1; }

missing=()
need() { # need COMMAND-OR-FILE PACKAGE
  if [[ $1 == /* ]]; then [[ -e $1 ]]; else command -v "$1" >/dev/null; fi || missing+=("$2")
}
install_missing() {
  [[ ${#missing[@]} -eq 0 ]] && return 0
  [[ $(id -u) -eq 0 ]] || die "please install the Debian packages: ${missing[*]}"
  say "installing ${missing[*]}"
  apt-get update >&2 || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2 ||
    die "could not install ${missing[*]}"
  missing=()
}

ensure_locale() { # as root for the system, otherwise under SCRATCH/locale for this run
  local language=${1%%.*}
  works() { [[ $(LC_ALL=$1 locale charmap 2>&1) == UTF-8 ]]; }
  works "$1" && return 0
  [[ $(id -u) -eq 0 ]] && localedef -i "$language" -f UTF-8 "$1" >&2 || true
  if ! works "$1"; then
    mkdir -p "$scratch/locale" && export LOCPATH=$scratch/locale
    localedef -i "$language" -f UTF-8 "$scratch/locale/$1" >&2 || true
  fi
  works "$1" || die "the locale $1 cannot be made"
}

build() { # build TARGET...: Release, with the window, without the tests
  if [[ ! -e $results/configured ]]; then
    read -r -a extra <<<"$CMAKE_ARGS"
    cmake -S "$checkout" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
      -DTALLYRIX_BUILD_TESTS=OFF -DTALLYRIX_BUILD_BENCHMARKS=ON "${extra[@]}" >&2
    : >"$results/configured"
  fi
  say "building $*"
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target "$@" >&2
}

folder() { # folder SIZE: the path of the generated folder of SIZE files, made where needed
  local path=$scratch/files-$1 stamp
  stamp=$(cat "$checkout"/tools/bench/refresh/*.{cpp,h} | sha256sum)
  stamp="seed $SEED, generator ${stamp%% *}"
  if [[ ! -d $path || $(cat "$path.made" 2>/dev/null) != "$stamp" ]]; then
    build tallyrix-bench-make-folder
    rm -rf "$path" "$path.made"
    say "making $path"
    "$BUILD_DIR/tools/bench/refresh/tallyrix-bench-make-folder" --seed "$SEED" "$path" "$1" >&2
    printf '%s\n' "$stamp" >"$path.made"
  fi
  printf '%s' "$path"
}

in_work() { (cd "$work" && exec env "$@"); } # from a small working directory

line() { printf '%-62s %12s  %s\n' "$1" "$2" "${3:-}" >>"$results/$measure.txt"; }
target() { # target DESCRIPTION VALUE LIMIT: PASS where VALUE <= LIMIT
  local verdict
  verdict=$(awk -v v="$2" -v l="$3" 'BEGIN {
    if (v !~ /^[0-9.eE+-]+$/) print "-"; else print (v + 0 <= l + 0) ? "PASS" : "FAIL" }')
  printf '%-68s %8s  %s\n' "$1" "$2" "$verdict" >>"$results/targets.txt"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The real time in ms of a Google Benchmark CSV's median row (or its only row).
benchmark_ms() { # benchmark_ms CSV NAME
  awk -F, -v name="\"$2\"" -v median="\"$2_median\"" '
    $1 == median || $1 == name {
      factor = ($5 == "ns") ? 1e-6 : ($5 == "us") ? 1e-3 : ($5 == "s") ? 1e3 : 1
      found[$1] = sprintf("%.2f", $3 * factor)
    }
    END { print (median in found) ? found[median] : (name in found) ? found[name] : "-" }' "$1"
}

# Runs a Google Benchmark program offscreen; prints the CSV's path.
google_benchmark() { # google_benchmark NAME PROGRAM
  in_work "${window_environment[@]}" "$2" --benchmark_repetitions="$REPETITIONS" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv \
    >"$results/$1.csv" 2>"$results/$1.log" || say "$1 failed: see $results/$1.log"
  printf '%s' "$results/$1.csv"
}

# --- the refresh, beside the tools people use ----------------------------------------------
# tallyrix-report DIR, ls -f DIR (the raw listing), ls -1 DIR (a sorted one) and the count
# by extension of count-by-extension.sh, under hyperfine, from the working directory.
refresh_value() { # refresh_value SIZE LOCALE TOOL COLUMN (median, rss_kb, names_bytes)
  awk -F'\t' -v s="$1" -v l="$2" -v t="$3" -v c="$4" 'NR == 1 { for (i = 1; i <= NF; ++i)
    column[$i] = i; next } $1 == s && $2 == l && $3 == t { print $column[c] }' \
    "$results/refresh.tsv"
}

peak_kb() { # peak_kb LOCALE TOOL COMMAND...: the peak resident set; a pipeline's, summed
  local locale=$1 tool=$2
  shift 2
  rm -f "$results/rss".*
  if [[ $tool == find* ]]; then
    in_work LC_ALL="$locale" TALLYRIX_BENCH_STAGE_RSS="$results/rss" "$@" </dev/null >/dev/null
  else
    in_work LC_ALL="$locale" /usr/bin/time -f %M -o "$results/rss.all" "$@" </dev/null >/dev/null
  fi
  cat "$results/rss".* | awk '{ sum += $1 } END { print sum }'
}

measure_refresh() {
  build tallyrix-report
  local report=$BUILD_DIR/tools/tallyrix-report count=$checkout/tools/bench/count-by-extension.sh
  local tools=("tallyrix" "ls -f" "ls -1" "find|awk|sort|uniq") size locale path ours theirs
  printf 'size\tlocale\ttool\tmedian\tmin\tmax\trss_kb\tnames_bytes\n' >"$results/refresh.tsv"
  for size in "${sizes[@]}"; do
    path=$(folder "$size")
    local commands=("$report $path" "ls -f $path" "ls -1 $path" "bash $count $path")
    # The count must count what tallyrix counts: compared in C.UTF-8, where both read bytes.
    ours=$(in_work LC_ALL=C.UTF-8 "$report" "$path" | tail -n +2 | awk -F'\t' 'NF >= 2 {
      sub(/ - [0-9]+ шт\. - [0-9.]+ %$/, "", $1); print $2 "\t" $1 }' | LC_ALL=C sort)
    theirs=$(in_work LC_ALL=C.UTF-8 bash "$count" "$path" | awk '{ n = $1
      sub(/^ *[0-9]+ ?/, ""); print n "\t" $0 }' | LC_ALL=C sort)
    [[ $ours == "$theirs" ]] || die "find|awk|sort|uniq counts otherwise than tallyrix in $path"
    local names
    names=$(find "$path" -maxdepth 1 ! -type d -printf '%f' | wc -c)
    for locale in "${locales[@]}"; do
      say "timing $size files in $locale"
      local arguments=() i csv=$results/refresh-$size-$locale.csv
      for i in "${!tools[@]}"; do arguments+=(-n "${tools[$i]}" "${commands[$i]}"); done
      in_work LC_ALL="$locale" hyperfine -N --output=null --warmup "$WARMUP" --runs "$RUNS" \
        --export-csv "$csv" --export-json "${csv%.csv}.json" "${arguments[@]}" >&2
      i=0 # the CSV: command, mean, stddev, median, user, system, min, max
      while IFS=, read -r _ _ _ median _ _ fastest slowest; do
        read -r -a words <<<"${commands[$i]}"
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$size" "$locale" "${tools[$i]}" "$median" \
          "$fastest" "$slowest" "$(peak_kb "$locale" "${tools[$i]}" "${words[@]}")" "$names"
        i=$((i + 1))
      done < <(tail -n +2 "$csv") >>"$results/refresh.tsv"
    done
  done
  awk -F'\t' 'NR > 1 { row[NR] = $0; median[$1, $2, $3] = $4 }
    END {
      f = "%-8s  %-12s  %-18s  %9s  %13s  %10s  %7s  %7s  %7s  %7s\n"
      printf f, "files", "locale", "tool", "median s", "min-max s", "max RSS MB", "/ ls -1",
        "/ ls -f", "/ count", "B/file"
      for (r = 2; r in row; ++r) {
        split(row[r], v, "\t"); a = v[1] SUBSEP v[2] SUBSEP; one = raw = cnt = bytes = ""
        if (v[3] == "tallyrix") {
          one = sprintf("%.2f", v[4] / median[a "ls -1"]); raw = sprintf("%.2f", v[4] / median[a "ls -f"])
          cnt = sprintf("%.2f", v[4] / median[a "find|awk|sort|uniq"])
          bytes = sprintf("%.1f", (v[7] * 1024 - v[8]) / v[1])
        }
        printf f, v[1], v[2], v[3], sprintf("%.4f", v[4]), sprintf(v[5] < 1 ? "%.3f-%.3f" :
          "%.2f-%.2f", v[5], v[6]), sprintf("%.1f", v[7] / 1024), one, raw, cnt, bytes
      }
    }' "$results/refresh.tsv" >>"$results/refresh.txt"
  echo "(B/file: tallyrix's peak memory less the names' own bytes, per file; the count's" \
    "memory is the sum of its four processes' peaks)" >>"$results/refresh.txt"

  local n=$largest locale_name tool limit
  while IFS='|' read -r locale_name tool limit; do
    target "refresh time <= $limit x $tool ($locale_name, $n)" "$(ratio \
      "$(refresh_value "$n" "$locale_name" tallyrix median)" \
      "$(refresh_value "$n" "$locale_name" "$tool" median)")" "$limit"
  done <<<"ru_RU.UTF-8|ls -1|0.25
C.UTF-8|ls -1|1.00
ru_RU.UTF-8|ls -f|2.00
C.UTF-8|ls -f|2.00"
  target "peak memory beyond the names <= 100 B/file (ru_RU.UTF-8, $n)" "$(awk \
    -v k="$(refresh_value "$n" ru_RU.UTF-8 tallyrix rss_kb)" -v n="$n" \
    -v b="$(refresh_value "$n" ru_RU.UTF-8 tallyrix names_bytes)" \
    'BEGIN { if (k > 0) printf "%.1f", (k * 1024 - b) / n; else print "-" }')" 100
  target "peak memory <= 0.40 x ls -1 (ru_RU.UTF-8, $n)" "$(ratio \
    "$(refresh_value "$n" ru_RU.UTF-8 tallyrix rss_kb)" \
    "$(refresh_value "$n" ru_RU.UTF-8 "ls -1" rss_kb)")" 0.40
  for locale_name in ru_RU.UTF-8 C.UTF-8; do
    target "time per file at $n <= 1.5 x at $smallest ($locale_name)" "$(ratio \
      "$(refresh_value "$n" "$locale_name" tallyrix median)" \
      "$(awk -v t="$(refresh_value "$smallest" "$locale_name" tallyrix median)" \
        -v f="$((n / smallest))" 'BEGIN { print t * f }')")" 1.5
  done
}

# --- the refresh on all cores and on two, beside a one-reader getdents64 loop -------------
# The largest folder: tallyrix-report, ls -f, ls -1 and tallyrix-bench-getdents-walk (one
# thread reading the folder with getdents64, nothing kept), each on every core and under
# taskset -c 0,1, in one hyperfine run per locale so that the ratios share the machine.
measure_cores() {
  build tallyrix-report tallyrix-bench-getdents-walk
  local report=$BUILD_DIR/tools/tallyrix-report path locale csv i
  local walk=$BUILD_DIR/tools/bench/census/tallyrix-bench-getdents-walk
  path=$(folder "$largest")
  local names=("tallyrix" "ls -f" "ls -1" "getdents64 loop")
  local commands=("$report $path" "ls -f $path" "ls -1 $path" "$walk $path")
  for locale in "${locales[@]}"; do
    say "timing $largest files on all cores and on two, $locale"
    local arguments=()
    for i in "${!names[@]}"; do
      # No comma in a name: hyperfine's CSV would quote it, and awk split it.
      arguments+=(-n "${names[$i]} on all cores" "${commands[$i]}")
      arguments+=(-n "${names[$i]} on 2 cores" "taskset -c 0,1 ${commands[$i]}")
    done
    csv=$results/cores-$locale.csv
    in_work LC_ALL="$locale" hyperfine -N --output=null --warmup "$WARMUP" --runs "$RUNS" \
      --export-csv "$csv" "${arguments[@]}" >&2
    awk -F, -v locale="$locale" -v n="$largest" 'NR > 1 { median[$1] = $4; order[NR] = $1 }
      END { for (r = 2; r in order; ++r) { c = order[r]; split(c, part, " on ")
          base = median["tallyrix on " part[2]]
          printf "%-8s %-12s %-28s %8.4f s   tallyrix / it %5.2f\n", n, locale, c, median[c],
            base / median[c] } }' "$csv" >>"$results/cores.txt"
  done
  cores_value() { awk -F, -v c="$2" 'NR > 1 && $1 == c { print $4 }' "$results/cores-$1.csv"; }
  for locale in "${locales[@]}"; do
    target "refresh <= 0.5 x ls -f, all cores ($locale, $largest)" "$(ratio \
      "$(cores_value "$locale" "tallyrix on all cores")" "$(cores_value "$locale" "ls -f on all cores")")" 0.5
    target "refresh <= 1.0 x one-reader getdents64 loop, all cores ($locale, $largest)" "$(ratio \
      "$(cores_value "$locale" "tallyrix on all cores")" \
      "$(cores_value "$locale" "getdents64 loop on all cores")")" 1.0
  done
}

# --- the window: each of WINDOW_SIZES selected by a key press until painted, then a burst --
measure_window() {
  build tallyrix-bench-window
  local size output first=1
  for size in "${window_sizes[@]}"; do
    output=$results/window-bench-$size.txt
    local burst=()
    ((first)) && burst=(--burst-parent "$scratch" --burst-files "$BURST_FILES")
    say "the window: selecting $size files by a key press${burst:+, then a burst of $BURST_FILES creates}"
    in_work "${window_environment[@]}" "$BUILD_DIR/tools/bench/window/tallyrix-bench-window" \
      --big "$(folder "$size")" --runs "$WINDOW_RUNS" --warmup "$WARMUP" "${burst[@]}" \
      >"$output" 2>"$results/window-bench-$size.log" || say "the window benchmark failed: see its log"
    figure() { sed -n "s/^$1: //p" "$output" | head -n 1; }
    [[ $(figure selection.strip) == *"всего файлов: $size;"* ]] ||
      say "the window did not show $size files: $(figure selection.strip)"
    line "key press selecting $size files to painted window, s" "$(figure selection.median_s)" \
      "median of $WINDOW_RUNS: $(figure selection.runs_s)"
    line "  of which the preparation on the workers, s" "$(figure selection.preparation_median_s)"
    line "  of which the refresh (the change handler), s" "$(figure selection.refresh_median_s)"
    line "  worst lateness of a 10 ms timer meanwhile, s" \
      "$(figure selection.worst_timer_lateness_s)" "while the folder was prepared"
    line "  of which layout and paint of the window, s" "$(figure selection.paint_median_s)"
    line "  the window's peak memory, MB" \
      "$(awk -v k="$(figure selection.peak_rss_kb)" 'BEGIN { printf "%.1f", k / 1024 }')"
    if ((size <= 1000000)); then
      target "key press selecting $size files to painted window < 0.6 s" \
        "$(figure selection.median_s)" 0.6
      target "the change handler at $size files <= 0.15 s" "$(figure selection.refresh_median_s)" 0.15
    fi
    target "10 ms timer late by < 0.05 s while $size files are prepared" \
      "$(figure selection.worst_timer_lateness_s)" 0.05
    if ((first)); then
      line "burst of $(figure burst.files) creates ($(figure burst.watch)): refreshes" \
        "$(figure burst.refreshes)" "at $(figure burst.refreshes_after_first_create_s) s"
      line "  creating them took, s" "$(figure burst.creating_s)"
      line "  final state shown after the last create, s" "$(figure burst.final_after_last_create_s)"
      target "burst of $BURST_FILES creates: at most 10 refreshes" "$(figure burst.refreshes)" 10
      target "burst: final state within 2 s of the last create" \
        "$(figure burst.final_after_last_create_s)" 2
    fi
    first=0
  done
}

# --- the refresh with a cold cache: the page cache dropped before every run ---------------
# Only as root where /proc/sys/vm/drop_caches can be written (not in most containers).
measure_cold() {
  build tallyrix-report tallyrix-bench-getdents-walk
  local report=$BUILD_DIR/tools/tallyrix-report path locale=${locales[0]} csv=$results/cold.csv
  local walk=$BUILD_DIR/tools/bench/census/tallyrix-bench-getdents-walk
  local drop='sync; echo 3 > /proc/sys/vm/drop_caches'
  if ! bash -c "$drop" 2>/dev/null; then
    line "cold cache: /proc/sys/vm/drop_caches cannot be written here; not measured" ""
    return 0
  fi
  path=$(folder "$largest")
  in_work LC_ALL="$locale" hyperfine -N --output=null --prepare "bash -c '$drop'" --runs "$RUNS" \
    --export-csv "$csv" -n tallyrix "$report $path" -n "ls -f" "ls -f $path" \
    -n "getdents64 loop" "$walk $path" -n "tallyrix on 2 cores" "taskset -c 0,1 $report $path" >&2
  awk -F, -v n="$largest" -v locale="$locale" 'NR > 1 { median[$1] = $4; order[NR] = $1 }
    END { for (r = 2; r in order; ++r) printf "cold cache, %s files, %s: %-20s %8.4f s   tallyrix / it %5.2f\n",
      n, locale, order[r], median[order[r]], median["tallyrix"] / median[order[r]] }' "$csv" \
    >>"$results/cold.txt"
}

# --- the tree: a node of 100,000 subfolders; the pie: 2,000 and 20,000 slices ---------------
measure_tree() {
  build tallyrix-bench-tree
  local csv
  csv=$(google_benchmark tree "$BUILD_DIR/tools/bench/tree/tallyrix-bench-tree")
  line "tree: read and sort 100,000 subfolders, ms" \
    "$(benchmark_ms "$csv" readAndSortSubfolders/process_time/real_time)"
  line "tree: expand a node of 100,000 subfolders, shown, ms" \
    "$(benchmark_ms "$csv" expandInAShownTree/iterations:5/real_time)"
  target "node with 100,000 subfolders expanded < 1000 ms" \
    "$(benchmark_ms "$csv" expandInAShownTree/iterations:5/real_time)" 1000
}

measure_pie() {
  build tallyrix_chart_bench
  local csv slices
  csv=$(google_benchmark pie "$BUILD_DIR/tools/bench/chart/tallyrix_chart_bench")
  for slices in 2000 20000; do
    line "pie, $slices slices: refill, layout and paint, ms" \
      "$(benchmark_ms "$csv" "refreshLayoutAndPaint/$slices")"
    line "pie, $slices slices: layout and paint (resized), ms" \
      "$(benchmark_ms "$csv" "layoutAndPaint/$slices")"
    line "pie, $slices slices: paint only, ms" "$(benchmark_ms "$csv" "paintOnly/$slices")"
  done
  target "pie with 2,000 slices (refill, layout, paint) < 50 ms" \
    "$(benchmark_ms "$csv" refreshLayoutAndPaint/2000)" 50
}

# --- the profile of one refresh of the largest folder, by stage ------------------------------
# A perf sample goes to the stage of the first frame, from the leaf up, that matches one of
# its function patterns (kernel stages take kernel frames only), else to the first whose
# library ("@...") holds the leaf. Without perf, callgrind counts instructions instead.
stages='kernel: reading the folder (getdents64)|sys_getdents64
kernel: fstatat|sys_newfstatat|sys_fstatat|sys_statx|sys_newlstat|sys_newstat
kernel: page faults|exc_page_fault|handle_mm_fault
kernel: freeing memory (munmap, exit)|sys_munmap|exit_mmap|sys_exit_group|sys_brk
UTF-8 to UTF-16|u_strFromUTF8|SortKeyArena::toUtf16
ICU sort keys (ucol_getSortKey)|ucol_getSortKey|icu_[0-9]+::(Collation|RuleBasedCollator|SortKeyByteSink|UTF16CollationIterator)|SortKeyArena|@libicui18n
lower-casing the extension|appendLowerCaseUtf8|u_tolower|ucase_tolower
tally: hash and lookup|ExtensionTally::|_Hash_bytes
tally: full path and extension per file|getfileext|selectedFullPath|extensionOf|selectItem|itemCount
sorting by the keys|sortByKeys|KeySorter|keyWord|__introsort_loop|__insertion_sort|__unguarded_|__adjust_heap|__strcmp|compareKeys
the merge of the sorted runs|mergeRuns|RunMerger|partition_point
Collation::sort itself (ties, copying names)|Collation::sort|sortedTogether
listing: keeping the names|searchDirectory|readEntries|readShare|readInHashShares|EntryFilter
summary, slices, output|drawgraph|reportBlock|escaped|sliceLabel|shareText|summaryLine|_IO_|fwrite
malloc and free|malloc|free|_int_|operator new|operator delete|cfree
start-up (loader, ICU data, collator)|_dl_|dl_main|ucol_open|udata_|ures_
kernel: other|@kernel'

measure_profile() {
  build tallyrix-report
  local report=$BUILD_DIR/tools/tallyrix-report path locale=${locales[0]}
  path=$(folder "$largest")
  if perf record -e cpu-clock -o "$results/perf-probe.data" true >/dev/null 2>&1; then
    line "perf (cpu-clock, DWARF call graphs), $largest files, $locale: share of samples" ""
    in_work LC_ALL="$locale" perf record -e cpu-clock -F 2000 --call-graph dwarf \
      -o "$results/perf.data" "$report" "$path" >/dev/null 2>"$results/perf.log"
    perf script -i "$results/perf.data" -F comm,ip,sym,dso 2>/dev/null | awk -v p="$stages" '
      BEGIN { RS = ""; FS = "\n"; count = split(p, lines, "\n")
        for (i = 1; i <= count; ++i) { n = split(lines[i], part, "|"); name[i] = part[1]
          kernel[i] = name[i] ~ /^kernel:/
          for (j = 2; j <= n; ++j) if (part[j] ~ /^@/) dso[i] = dso[i] "|" substr(part[j], 2)
            else symbol[i] = symbol[i] "|" part[j]
          sub(/^\|/, "", dso[i]); sub(/^\|/, "", symbol[i]) } }
      { stage = 0
        for (f = 2; f <= NF && !stage; ++f) { s = $f; k = s ~ /\[kernel\.kallsyms\]/
          sub(/^[ \t]*[0-9a-f]+ /, "", s); sub(/ \([^)]*\)$/, "", s)
          for (i = 1; i <= count && !stage; ++i)
            if (symbol[i] != "" && kernel[i] == k && s ~ symbol[i]) stage = i }
        for (f = 2; f <= NF && !stage; ++f) { d = $f; sub(/.*\(/, "", d); sub(/\).*/, "", d)
          for (i = 1; i <= count && !stage; ++i) if (dso[i] != "" && d ~ dso[i]) stage = i }
        ++samples[stage]; ++total }
      END { for (i = 1; i <= count + 1; ++i) if (samples[i % (count + 1)] > 0) printf \
          "  %-60s %5.1f %%\n", i <= count ? name[i] : "other", 100 * samples[i % (count + 1)] / total
        printf "  (%d samples)\n", total }' >>"$results/profile.txt"
  else
    need valgrind valgrind && install_missing
    line "callgrind, $smallest files, $locale: inclusive share of instructions" ""
    in_work LC_ALL="$locale" valgrind --tool=callgrind --callgrind-out-file="$results/callgrind.out" \
      "$report" "$(folder "$smallest")" >/dev/null 2>"$results/callgrind.log"
    callgrind_annotate --inclusive=yes "$results/callgrind.out" >"$results/callgrind.txt"
    local entry
    for entry in refreshFolder searchDirectory Collation::sort ucol_getSortKey \
      KeySorter::sort getfileext ExtensionTally::count drawgraph escaped; do
      line "  $entry" "$(grep -m 1 -F "$entry" "$results/callgrind.txt" |
        grep -oE '\([ 0-9.]+%\)' | head -n 1 | tr -d '( )')"
    done
  fi
  line "$(in_work LC_ALL="$locale" /usr/bin/time -f "one refresh of $largest files: %e s \
elapsed, %U s user, %S s system, %M KB max RSS" "$report" "$path" 2>&1 >/dev/null)" ""
}

# --- the census of a tree, beside the tools people use for it ------------------------------
# On trees of CENSUS_SIZES files (about one folder per ten, most 4 to 8 levels deep, the
# refresh's names): tallyrix-report -r with and without --sizes, fd -u -t f (listing
# only), the find | awk tally of census/find-awk-census.sh and a one-thread getdents64
# walk (the floor on one core), then tallyrix-report -r and find | awk on 2 cores. The
# trees go to SCRATCH on the disk: 4,000,000 files need more inodes than /dev/shm has.
tree() { # tree SIZE: the path of the generated tree of SIZE files, made where needed
  local path=$scratch/tree-$1 stamp
  stamp=$(cat "$checkout"/tools/bench/census/make_bench_tree.cpp \
    "$checkout"/tools/bench/refresh/*.{cpp,h} | sha256sum)
  stamp="seed $CENSUS_SEED, generator ${stamp%% *}"
  if [[ ! -d $path || $(cat "$path.made" 2>/dev/null) != "$stamp" ]]; then
    build tallyrix-bench-make-tree
    rm -rf "$path" "$path.made"
    say "making $path"
    "$BUILD_DIR/tools/bench/census/tallyrix-bench-make-tree" --seed "$CENSUS_SEED" "$path" \
      "$1" >&2
    printf '%s\n' "$stamp" >"$path.made"
  fi
  printf '%s' "$path"
}

measure_census() {
  build tallyrix-report tallyrix-bench-getdents-walk
  local report=$BUILD_DIR/tools/tallyrix-report find_awk=$checkout/tools/bench/census/find-awk-census.sh
  local walk=$BUILD_DIR/tools/bench/census/tallyrix-bench-getdents-walk size path folders csv
  local names=(census census-sizes fd find-awk getdents-1-thread census-2-cores find-awk-2-cores)
  median() { awk -F, -v n="$2" 'NR > 1 && $1 == n { printf "%.3f", $4 }' "$1"; }
  local census_sizes
  read -r -a census_sizes <<<"$CENSUS_SIZES"
  for size in "${census_sizes[@]}"; do
    path=$(tree "$size")
    folders=$(find "$path" -type d | wc -l)
    say "checking the census of $path against find | awk"
    [[ $(in_work LC_ALL=C.UTF-8 "$report" -r --format=tsv "$path" | awk -F'\t' 'NR > 1 {
      print $10, $9 }' | LC_ALL=C sort) == $(in_work LC_ALL=C.UTF-8 bash "$find_awk" "$path" |
      LC_ALL=C sort) ]] || die "find | awk counts otherwise than tallyrix-report -r in $path"
    say "timing the census of $size files in $folders folders"
    csv=$results/census-$size.csv
    local commands=("$report -r $path" "$report -r --sizes $path" "fdfind -u -t f . $path"
      "bash $find_awk $path" "$walk $path" "taskset -c 0,1 $report -r $path"
      "taskset -c 0,1 bash $find_awk $path") arguments=() i
    for i in "${!names[@]}"; do arguments+=(-n "${names[$i]}" "${commands[$i]}"); done
    in_work LC_ALL=C.UTF-8 hyperfine -N --output=null --warmup "$WARMUP" --runs "$RUNS" \
      --export-csv "$csv" --export-json "${csv%.csv}.json" "${arguments[@]}" >&2
    local ours peak peak_sizes
    ours=$(median "$csv" census)
    peak=$(in_work LC_ALL=C.UTF-8 /usr/bin/time -f %M "$report" -r "$path" 2>&1 >/dev/null)
    peak_sizes=$(in_work LC_ALL=C.UTF-8 /usr/bin/time -f %M "$report" -r --sizes "$path" \
      2>&1 >/dev/null)
    for i in "${!names[@]}"; do
      line "${size} files, ${folders} folders: ${names[$i]}, s" "$(median "$csv" "${names[$i]}")" \
        "x $(ratio "$(median "$csv" "${names[$i]}")" "$ours") the census"
    done
    line "${size} files: peak memory of the census, MB" "$(awk -v k="$peak" \
      'BEGIN { printf "%.1f", k / 1024 }')" "with --sizes $(awk -v k="$peak_sizes" \
      'BEGIN { printf "%.1f", k / 1024 }') MB"
    target "census <= 0.5 x fd -u -t f ($size)" "$(ratio "$ours" "$(median "$csv" fd)")" 0.5
    target "census <= 0.25 x find | awk ($size)" \
      "$(ratio "$ours" "$(median "$csv" find-awk)")" 0.25
    target "census --sizes <= 1.5 x census ($size)" \
      "$(ratio "$(median "$csv" census-sizes)" "$ours")" 1.5
    target "census on 2 cores <= 1.0 x find | awk on 2 cores ($size)" "$(ratio \
      "$(median "$csv" census-2-cores)" "$(median "$csv" find-awk-2-cores)")" 1.0
    target "census peak memory < 64 MB ($size)" "$(awk -v k="$peak" \
      'BEGIN { printf "%.1f", k / 1024 }')" 64
  done
}

# --- a listing tallied: find -print0 into tallyrix-report --files0-from, in one run ------
# On the census's trees: find alone (its output thrown away), find into cat (what any
# reader of a pipe costs find), find into the tally, the tally of the same listing read
# from a file, and the tally with --sizes (through the pipe and from the file) beside the
# census with --sizes.
measure_listing() {
  build tallyrix-report
  local report=$BUILD_DIR/tools/tallyrix-report size path csv list
  median() { awk -F, -v n="$2" 'NR > 1 && $1 == n { printf "%.3f", $4 }' "$1"; }
  local census_sizes
  read -r -a census_sizes <<<"$CENSUS_SIZES"
  for size in "${census_sizes[@]}"; do
    path=$(tree "$size")
    list=$scratch/listing-$size
    find "$path" ! -type d -print0 >"$list"
    say "timing the tally of the listing of $size files"
    csv=$results/listing-$size.csv
    local find="find $path ! -type d -print0"
    in_work LC_ALL=C.UTF-8 hyperfine --output=null --warmup "$WARMUP" --runs "$RUNS" \
      --export-csv "$csv" -n find "$find >/dev/null" -n find-cat "$find | cat >/dev/null" \
      -n find-files0 "$find | $report --files0-from=- >/dev/null" \
      -n files0-of-a-file "$report --files0-from=$list >/dev/null" \
      -n find-files0-sizes "$find | $report --files0-from=- --sizes >/dev/null" \
      -n files0-sizes-of-a-file "$report --files0-from=$list --sizes >/dev/null" \
      -n census-sizes "$report -r --sizes $path >/dev/null" >&2
    rm -f "$list"
    local name alone
    alone=$(median "$csv" find)
    for name in find find-cat find-files0 files0-of-a-file find-files0-sizes \
      files0-sizes-of-a-file census-sizes; do
      line "${size} files: ${name}, s" "$(median "$csv" "$name")" \
        "x $(ratio "$(median "$csv" "$name")" "$alone") find alone"
    done
    target "find | --files0-from <= 1.0 x find alone ($size)" \
      "$(ratio "$(median "$csv" find-files0)" "$alone")" 1.0
    target "find | --files0-from <= 1.05 x find | cat ($size)" \
      "$(ratio "$(median "$csv" find-files0)" "$(median "$csv" find-cat)")" 1.05
  done
}

# --- running them ----------------------------------------------------------------------------
need cmake cmake && need g++ g++ && need hyperfine hyperfine && need /usr/bin/time time
need gawk gawk && need localedef libc-bin && need /usr/share/i18n/locales/ru_RU locales
need /usr/include/unicode/ucol.h libicu-dev && need /usr/include/benchmark/benchmark.h \
  libbenchmark-dev && need "/usr/lib/$(gcc -print-multiarch)/cmake/Qt6Widgets" qt6-base-dev
need /usr/include/fontconfig/fontconfig.h libfontconfig-dev
need /usr/share/fonts/truetype/liberation fonts-liberation
[[ " ${wanted[*]} " == *" profile "* ]] && need perf linux-perf
[[ " ${wanted[*]} " == *" census "* ]] && need fdfind fd-find && need taskset util-linux
install_missing

mkdir -p "$SCRATCH"
scratch=$(cd "$SCRATCH" && pwd -P)
[[ $scratch/ != "$(cd "$checkout" && pwd -P)"/* ]] || die "$scratch lies inside the checkout"
results=$scratch/results-$(date +%Y%m%d-%H%M%S)
work=$scratch/work
mkdir -p "$results" "$work" "$scratch/runtime" && chmod 700 "$scratch/runtime"
for locale_name in "${locales[@]}"; do ensure_locale "$locale_name"; done
# The window runs offscreen; its settings and caches stay in the scratch folder.
window_environment=(LC_ALL="${locales[0]}" QT_QPA_PLATFORM=offscreen
  XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch")

commit=$(git -C "$checkout" rev-parse --short HEAD 2>/dev/null || echo "no checkout")
git -C "$checkout" diff --quiet HEAD -- src tools CMakeLists.txt cmake 2>/dev/null ||
  commit+=" with local changes"
for measure in "${wanted[@]}"; do
  : >"$results/$measure.txt"
  "measure_$measure"
done
{
  echo "==== Tallyrix benchmarks at $commit, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs," \
    "$RUNS runs after $WARMUP warm-up (tree and pie: median of $REPETITIONS)"
  for measure in "${wanted[@]}"; do echo && echo "$measure:" && cat "$results/$measure.txt"; done
  echo && echo "Targets:" && cat "$results/targets.txt" 2>/dev/null
} | tee "$results/summary.txt"
say "everything measured is in $results"
