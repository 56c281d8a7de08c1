#!/usr/bin/env bash
# Times one folder refresh by tallyrix-report beside `ls -f` (the raw listing) and `ls -1`
# (a sorted listing) on generated folders of 10,000 to 1,000,000 files, in one run, and
# prints medians, peak memory, the ratios and whether each target is met. A report: it
# exits 0 whatever the figures are, and non-zero only when it could not measure.
#
#   tools/bench/run-refresh-bench.sh [--profile] [--help]
#
# Settings (environment):
#   TALLYRIX_BENCH_BUILD_DIR  build directory (default: <checkout>/build-bench)
#   TALLYRIX_BENCH_SCRATCH    where the folders and results go (default: /var/tmp/tallyrix-bench);
#                             folders made once are reused while the generator is unchanged
#   TALLYRIX_BENCH_SIZES      file counts (default: "10000 100000 1000000")
#   TALLYRIX_BENCH_LOCALES    locales to time in (default: "ru_RU.UTF-8 C.UTF-8")
#   TALLYRIX_BENCH_RUNS       timed runs per command (default: 5), after
#   TALLYRIX_BENCH_WARMUP     untimed warm-up runs (default: 1)
#   TALLYRIX_BENCH_SEED       the generator's seed (default: 20240601)
#   TALLYRIX_BENCH_CMAKE_ARGS extra arguments for the configure step
#   TALLYRIX_BENCH_TIMER      hyperfine (the default where installed) or loop
# --profile also profiles one refresh of the largest folder (perf where hardware counters
# work, callgrind on the 100,000-file folder where they do not) and sums the time by stage.
set -euo pipefail

checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${TALLYRIX_BENCH_BUILD_DIR:-$checkout/build-bench}
scratch=${TALLYRIX_BENCH_SCRATCH:-/var/tmp/tallyrix-bench}
read -r -a sizes <<<"${TALLYRIX_BENCH_SIZES:-10000 100000 1000000}"
read -r -a locales <<<"${TALLYRIX_BENCH_LOCALES:-ru_RU.UTF-8 C.UTF-8}"
runs=${TALLYRIX_BENCH_RUNS:-5}
warmup=${TALLYRIX_BENCH_WARMUP:-1}
seed=${TALLYRIX_BENCH_SEED:-20240601}
read -r -a extra_cmake_args <<<"${TALLYRIX_BENCH_CMAKE_ARGS:-}"
timer=${TALLYRIX_BENCH_TIMER:-hyperfine}

# The targets, checked on the folder of target_size files: "locale measure baseline limit",
# each meaning tallyrix's measure is at most limit times the baseline tool's.
target_size=1000000
targets=(
  "ru_RU.UTF-8 time ls-1 0.30"
  "ru_RU.UTF-8 time ls-f 2.50"
  "ru_RU.UTF-8 memory ls-1 0.50"
)

# The tools timed side by side: a short name for the table, then the command, in which
# DIR stands for the folder. tallyrix comes first: the ratios are its own.
tool_names=(tallyrix ls-f ls-1)
tool_commands=("@REPORT@ DIR" "ls -f DIR" "ls -1 DIR")

profile=false
for argument in "$@"; do
  case $argument in
    --profile) profile=true ;;
    --help | -h)
      sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
      exit 0
      ;;
    *)
      echo "run-refresh-bench.sh: unknown argument $argument (try --help)" >&2
      exit 2
      ;;
  esac
done

say() { printf '%s\n' "$*" >&2; }
die() {
  say "run-refresh-bench.sh: $*"
  exit 1
}

# --- what the benchmark needs --------------------------------------------------------

missing_packages=()
need() { # need COMMAND-OR-FILE PACKAGE
  if [[ $1 == /* ]]; then [[ -e $1 ]] && return; else command -v "$1" >/dev/null && return; fi
  missing_packages+=("$2")
}

apt_install() {
  local attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    # Another job may hold the package lock for a while.
    if apt-get install -y --no-install-recommends "$@" >&2; then return 0; fi
    say "apt-get install failed (attempt $attempt); retrying in 15 s"
    sleep 15
  done
  return 1
}

# Installs what `need` found missing, as root; otherwise names it. Without "optional" the
# run stops there; with it, the caller goes on without.
install_missing() { # install_missing WHAT-FOR [optional]
  [[ ${#missing_packages[@]} -eq 0 ]] && return 0
  local -a packages=("${missing_packages[@]}")
  missing_packages=()
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    say "installing ${packages[*]} ($1)"
    apt-get update >&2 || true
    apt_install "${packages[@]}" && return 0
    [[ ${2:-} == optional ]] || die "could not install ${packages[*]}"
  else
    say "please install the Debian packages: ${packages[*]} ($1)"
    [[ ${2:-} == optional ]] || exit 1
  fi
  return 1
}

need cmake cmake
need make make
need g++ g++
need /usr/include/unicode/ucol.h libicu-dev
need /usr/bin/time time
need localedef libc-bin
need /usr/share/i18n/locales/ru_RU locales
need /usr/share/i18n/charmaps/UTF-8.gz locales
install_missing "to build and measure"
if [[ $timer == hyperfine ]]; then
  need hyperfine hyperfine
  if ! install_missing "for the timings" optional; then
    say "timing with a plain loop instead of hyperfine"
    timer=loop
  fi
fi

# --- build ---------------------------------------------------------------------------

say "building Release in $build_dir"
cmake -S "$checkout" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g \
  -DTALLYRIX_BUILD_GUI=OFF -DTALLYRIX_BUILD_TESTS=OFF -DTALLYRIX_BUILD_BENCHMARKS=ON \
  "${extra_cmake_args[@]}" >&2
cmake --build "$build_dir" --target tallyrix-report tallyrix-bench-make-folder \
  -j "$(nproc)" >&2
report=$build_dir/tools/tallyrix-report
make_folder=$build_dir/tools/bench/refresh/tallyrix-bench-make-folder

# --- locales -------------------------------------------------------------------------

locale_works() { # no complaint from the C library, and UTF-8 it is
  local output
  output=$(LC_ALL=$1 locale charmap 2>&1) && [[ $output == UTF-8 ]]
}

mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd -P)
case $scratch/ in
  "$(cd "$checkout" && pwd -P)"/*) die "the scratch folder $scratch lies inside the checkout" ;;
esac

for locale_name in "${locales[@]}"; do
  locale_works "$locale_name" && continue
  language=${locale_name%%.*}
  if [[ $(id -u) -eq 0 ]]; then
    say "making the locale $locale_name"
    localedef -i "$language" -f UTF-8 "$locale_name" >&2 || true
  fi
  if ! locale_works "$locale_name"; then
    # Without root, a private locale folder serves this run as well.
    say "making the locale $locale_name under $scratch/locale"
    mkdir -p "$scratch/locale"
    localedef -i "$language" -f UTF-8 "$scratch/locale/$locale_name" >&2 || true
    export LOCPATH=$scratch/locale
  fi
  locale_works "$locale_name" || die "the locale $locale_name cannot be made"
done

# --- folders -------------------------------------------------------------------------

generator_stamp=$(
  cat "$checkout"/tools/bench/refresh/*.cpp "$checkout"/tools/bench/refresh/*.h | sha256sum
)
generator_stamp="seed $seed, generator ${generator_stamp%% *}"

folder_for() { printf '%s/files-%s' "$scratch" "$1"; }

for size in "${sizes[@]}"; do
  folder=$(folder_for "$size")
  stamp=$folder.made
  if [[ -d $folder && -f $stamp && $(cat "$stamp") == "$generator_stamp" ]]; then
    say "reusing $folder"
    continue
  fi
  free_inodes=$(df -P -i "$scratch" | awk 'NR == 2 { print $4 }')
  if [[ $free_inodes =~ ^[0-9]+$ ]] && ((free_inodes < size * 11 / 10 + 10000)); then
    die "$scratch has $free_inodes free inodes; $size files need about $((size * 101 / 100))"
  fi
  rm -rf "$folder" "$stamp"
  say "making $folder"
  "$make_folder" --seed "$seed" "$folder" "$size" >&2
  printf '%s\n' "$generator_stamp" >"$stamp"
done

work=$scratch/work # a small working directory, as when the program starts elsewhere
mkdir -p "$work"
results=$scratch/results-$(date +%Y%m%d-%H%M%S)
mkdir -p "$results"

# --- measuring -----------------------------------------------------------------------

command_for() { # command_for TOOL-INDEX FOLDER
  local command=${tool_commands[$1]}
  command=${command//@REPORT@/$report}
  printf '%s' "${command//DIR/$2}"
}

# Runs a command line (split at spaces, as the paths here hold none) from the working
# directory in the given locale.
run_in() { # run_in LOCALE COMMAND
  local -a words
  read -r -a words <<<"$2"
  (cd "$work" && LC_ALL=$1 exec "${words[@]}")
}

median_of() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A median_seconds max_rss_kb

time_with_loop() { # time_with_loop LOCALE SIZE FOLDER
  local index run start end
  for index in "${!tool_names[@]}"; do
    local command
    command=$(command_for "$index" "$3")
    for ((run = 0; run < warmup; ++run)); do run_in "$1" "$command" >/dev/null; done
    for ((run = 0; run < runs; ++run)); do
      start=$(date +%s%N)
      run_in "$1" "$command" >/dev/null
      end=$(date +%s%N)
      awk -v ns=$((end - start)) 'BEGIN { printf "%.6f\n", ns / 1e9 }'
    done >"$results/loop-$2-$1-${tool_names[$index]}.txt"
    median_seconds[$2 $1 ${tool_names[$index]}]=$(median_of <"$results/loop-$2-$1-${tool_names[$index]}.txt")
  done
}

time_with_hyperfine() { # time_with_hyperfine LOCALE SIZE FOLDER
  local -a arguments=()
  local index
  for index in "${!tool_names[@]}"; do
    arguments+=(-n "${tool_names[$index]}" "$(command_for "$index" "$3")")
  done
  local base=$results/hyperfine-$2-$1
  (cd "$work" && LC_ALL=$1 hyperfine -N --output=null --warmup "$warmup" --runs "$runs" \
    --export-json "$base.json" --export-csv "$base.csv" "${arguments[@]}" >&2)
  # The CSV holds one row per command, in the order given, the median in column 4.
  index=0
  while IFS=, read -r _ _ _ median _; do
    median_seconds[$2 $1 ${tool_names[$index]}]=$median
    index=$((index + 1))
  done < <(tail -n +2 "$base.csv")
}

measure_memory() { # measure_memory LOCALE SIZE FOLDER
  local index
  for index in "${!tool_names[@]}"; do
    local -a words
    read -r -a words <<<"$(command_for "$index" "$3")"
    (cd "$work" && LC_ALL=$1 /usr/bin/time -f %M -o "$results/rss.txt" "${words[@]}" >/dev/null)
    max_rss_kb[$2 $1 ${tool_names[$index]}]=$(tail -n 1 "$results/rss.txt")
  done
}

for size in "${sizes[@]}"; do
  folder=$(folder_for "$size")
  summary=$(run_in C.UTF-8 "$report $folder" | sed -n 1p)
  [[ $summary == *"всего файлов: $size;"* ]] ||
    die "tallyrix-report does not see $size files in $folder: $summary"
  for locale_name in "${locales[@]}"; do
    say "timing $size files in $locale_name"
    if [[ $timer == hyperfine ]]; then
      time_with_hyperfine "$locale_name" "$size" "$folder"
    else
      time_with_loop "$locale_name" "$size" "$folder"
    fi
    measure_memory "$locale_name" "$size" "$folder"
  done
done

# --- the report ----------------------------------------------------------------------

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

print_table() {
  printf '%-8s  %-12s  %-9s  %9s  %10s  %8s  %8s\n' files locale tool "median s" "max RSS MB" \
    "/ ls -1" "/ ls -f"
  local size locale_name tool
  for size in "${sizes[@]}"; do
    for locale_name in "${locales[@]}"; do
      for tool in "${tool_names[@]}"; do
        local key="$size $locale_name $tool" seconds mb by_sorted="" by_raw=""
        seconds=$(awk -v s="${median_seconds[$key]}" 'BEGIN { printf "%.4f", s }')
        mb=$(awk -v k="${max_rss_kb[$key]}" 'BEGIN { printf "%.1f", k / 1024 }')
        if [[ $tool == "${tool_names[0]}" ]]; then
          by_sorted=$(ratio "${median_seconds[$key]}" "${median_seconds[$size $locale_name ls-1]}")
          by_raw=$(ratio "${median_seconds[$key]}" "${median_seconds[$size $locale_name ls-f]}")
        fi
        printf '%-8s  %-12s  %-9s  %9s  %10s  %8s  %8s\n' "$size" "$locale_name" "${tool/-/ -}" \
          "$seconds" "$mb" "$by_sorted" "$by_raw"
      done
    done
  done
}

print_targets() {
  local checked_size=$target_size size
  if [[ " ${sizes[*]} " != *" $target_size "* ]]; then
    checked_size=${sizes[0]}
    for size in "${sizes[@]}"; do ((size > checked_size)) && checked_size=$size; done
    echo "(the targets are set for $target_size files; checked here on $checked_size)"
  fi
  local target locale_name measure baseline limit value base shown
  for target in "${targets[@]}"; do
    read -r locale_name measure baseline limit <<<"$target"
    if [[ " ${locales[*]} " != *" $locale_name "* ]]; then
      echo "$measure at most $limit x ${baseline/-/ -} in $locale_name: not measured"
      continue
    fi
    if [[ $measure == time ]]; then
      value=${median_seconds[$checked_size $locale_name tallyrix]}
      base=${median_seconds[$checked_size $locale_name $baseline]}
    else
      value=${max_rss_kb[$checked_size $locale_name tallyrix]}
      base=${max_rss_kb[$checked_size $locale_name $baseline]}
    fi
    shown=$(ratio "$value" "$base")
    printf '%-6s at most %s x %-5s (%s files, %s): %s  %s\n' "$measure" "$limit" \
      "${baseline/-/ -}" "$checked_size" "$locale_name" "$shown" \
      "$(awk -v r="$shown" -v l="$limit" 'BEGIN { print (r + 0 <= l + 0) ? "PASS" : "FAIL" }')"
  done
}

source_state() { # the commit measured, and whether the program's sources differ from it
  local commit
  commit=$(git -C "$checkout" rev-parse --short HEAD 2>/dev/null) || {
    echo "no git checkout"
    return
  }
  if git -C "$checkout" diff --quiet HEAD -- src tools/report CMakeLists.txt cmake 2>/dev/null; then
    echo "commit $commit"
  else
    echo "commit $commit with local changes"
  fi
}

{
  echo "tallyrix-report at $(source_state); $(nproc) CPUs, $runs runs after $warmup warm-up"
  print_table
  echo
  print_targets
} | tee "$results/table.txt"
say "results and raw timings: $results"

# --- the profile ---------------------------------------------------------------------

# The stages of a refresh, each with the pattern of the functions (or kernel entry points)
# that belong to it. A sample goes to the stage of the first frame, from the leaf up, that
# matches one of them: a page fault inside ICU counts as a fault, a memcpy as its caller.
# Stages named "kernel:" take kernel frames only; the others take the program's frames.
stages=(
  "kernel: reading the folder (getdents64)|sys_getdents64"
  "kernel: fstatat|sys_newfstatat|sys_fstatat|sys_statx|sys_newlstat|sys_newstat"
  "kernel: page faults|exc_page_fault|handle_mm_fault"
  "kernel: freeing memory (munmap, exit)|sys_munmap|exit_mmap|sys_exit_group|sys_brk"
  "UTF-8 to UTF-16|u_strFromUTF8"
  "ICU sort keys (ucol_getSortKey)|ucol_getSortKey|icu_[0-9]+::(Collation|RuleBasedCollator|SortKeyByteSink|UTF16CollationIterator)|SortKeyArena|@libicui18n"
  "lower-casing the extension|appendLowerCaseUtf8|u_tolower|ucase_tolower"
  "tally: hash and lookup|ExtensionTally::|_Hash_bytes"
  "tally: full path and extension per file|getfileext|selectedFullPath|extensionOf|selectItem|itemCount"
  "sorting by the keys|sortByKeys|KeySorter|keyWord|__introsort_loop|__insertion_sort|__unguarded_|__adjust_heap|__strcmp|compareKeys"
  "copying the sorted names|Collation::sort"
  "listing: keeping the names|searchDirectory"
  "summary, slices, output|drawgraph|reportBlock|escaped|sliceLabel|shareText|summaryLine|_IO_|fwrite"
  "malloc and free|malloc|free|_int_|operator new|operator delete|cfree"
  "start-up (loader, ICU data, collator)|_dl_|dl_main|ucol_open|udata_|ures_"
  "kernel: other|@kernel"
)

# Reads `perf script` output and prints each stage's share of the samples.
perf_stage_shares() {
  local patterns
  patterns=$(printf '%s\n' "${stages[@]}")
  awk -v patterns="$patterns" '
    BEGIN {
      RS = ""; FS = "\n"
      count = split(patterns, lines, "\n")
      for (i = 1; i <= count; ++i) {
        n = split(lines[i], parts, "|")
        name[i] = parts[1]; symbols[i] = ""; dsos[i] = ""
        inKernel[i] = name[i] ~ /^kernel:/
        for (j = 2; j <= n; ++j) {
          if (parts[j] ~ /^@/) dsos[i] = dsos[i] (dsos[i] == "" ? "" : "|") substr(parts[j], 2)
          else symbols[i] = symbols[i] (symbols[i] == "" ? "" : "|") parts[j]
        }
      }
    }
    {
      # Functions first, all the way up; only then the library the leaf lies in.
      stage = 0
      for (f = 2; f <= NF && stage == 0; ++f) {
        # The kernel has its own malloc and free: its frames go to kernel stages only.
        kernel = $f ~ /\[kernel\.kallsyms\]/
        symbol = $f; sub(/^[ \t]*[0-9a-f]+ /, "", symbol); sub(/ \([^)]*\)$/, "", symbol)
        for (i = 1; i <= count && stage == 0; ++i) {
          if (symbols[i] != "" && inKernel[i] == kernel && symbol ~ symbols[i]) stage = i
        }
      }
      for (f = 2; f <= NF && stage == 0; ++f) {
        dso = $f; sub(/.*\(/, "", dso); sub(/\).*/, "", dso)
        for (i = 1; i <= count && stage == 0; ++i) if (dsos[i] != "" && dso ~ dsos[i]) stage = i
      }
      ++samples[stage]; ++total
    }
    END {
      for (i = 1; i <= count; ++i) if (samples[i] > 0) printf "  %-44s %5.1f %%\n", name[i], 100 * samples[i] / total
      if (samples[0] > 0) printf "  %-44s %5.1f %%\n", "other", 100 * samples[0] / total
      printf "  (%d samples)\n", total
    }'
}

# Inclusive shares of a few functions, from callgrind_annotate's inclusive listing.
callgrind_shares() { # callgrind_shares ANNOTATION
  local -a functions=(
    "whole refresh|refreshFolder"
    "listing (user space only)|searchDirectory"
    "collation sort, all of it|Collation::sort"
    "UTF-8 to UTF-16|u_strFromUTF8WithSub"
    "ICU sort keys|ucol_getSortKey"
    "sorting by the keys|KeySorter::sort|sortByKeys|__introsort_loop"
    "tally, all of it|getfileext"
    "tally: full path per file|FileList::selectedFullPath"
    "tally: lower-casing|appendLowerCaseUtf8"
    "tally: hash and lookup|ExtensionTally::count"
    "summary and slices|drawgraph"
    "output|reportBlock"
  )
  local entry share
  for entry in "${functions[@]}"; do
    share=$(grep -E "${entry#*|}" "$1" | grep -oE '\([ 0-9.]+%\)' | head -n 1 | tr -d '( %)' || true)
    printf '  %-44s %5s %%\n' "${entry%%|*}" "${share:-0}"
  done
}

if $profile; then
  largest=${sizes[0]}
  for size in "${sizes[@]}"; do ((size > largest)) && largest=$size; done
  profile_locale=${locales[0]}
  need perf linux-perf
  need valgrind valgrind
  need callgrind_annotate valgrind
  install_missing "for the profile" optional || true
  {
    event=cycles
    counters=$(perf stat -e instructions true 2>&1) || counters="not supported"
    [[ $counters == *"not supported"* ]] && event=cpu-clock
    if [[ $counters == *"not supported"* ]] && command -v valgrind >/dev/null; then
      # No hardware counters (a virtual machine, say): count instructions on a folder
      # small enough for callgrind. It sees no time spent in the kernel.
      callgrind_size=100000
      [[ " ${sizes[*]} " == *" 100000 "* ]] || callgrind_size=$largest
      echo
      echo "callgrind, $callgrind_size files, $profile_locale: inclusive share of instructions"
      (cd "$work" && LC_ALL=$profile_locale valgrind --tool=callgrind \
        --callgrind-out-file="$results/callgrind.out" \
        "$report" "$(folder_for "$callgrind_size")" >/dev/null 2>"$results/callgrind.log")
      callgrind_annotate --threshold=100 --inclusive=yes "$results/callgrind.out" >"$results/callgrind-inclusive.txt"
      callgrind_annotate --threshold=100 "$results/callgrind.out" >"$results/callgrind-self.txt"
      callgrind_shares "$results/callgrind-inclusive.txt"
    fi
    # A sampling profile of the largest folder, kernel included, where perf can sample.
    if perf record -e "$event" -o "$results/perf-probe.data" true >/dev/null 2>&1; then
      rm -f "$results/perf-probe.data"
      echo
      echo "perf ($event, call graphs by DWARF), $largest files, $profile_locale: share of samples"
      (cd "$work" && LC_ALL=$profile_locale perf record -e "$event" -F 2000 --call-graph dwarf \
        -o "$results/perf.data" "$report" "$(folder_for "$largest")" >/dev/null 2>"$results/perf.log")
      perf script -i "$results/perf.data" -F comm,ip,sym,dso 2>/dev/null >"$results/perf-script.txt"
      perf_stage_shares <"$results/perf-script.txt"
      perf report -i "$results/perf.data" --no-children --sort dso,symbol --stdio 2>/dev/null |
        grep -E '^ +[0-9.]+%' | cut -c1-160 >"$results/perf-self.txt" || true
    fi
    echo
    (cd "$work" && LC_ALL=$profile_locale /usr/bin/time \
      -f "one refresh of $largest files: %e s elapsed, %U s user, %S s system, %M KB max RSS" \
      "$report" "$(folder_for "$largest")" 2>&1 >/dev/null)
  } | tee "$results/profile.txt"
fi
exit 0
