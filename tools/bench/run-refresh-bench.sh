#!/usr/bin/env bash
# Times one folder refresh by tallyrix-report beside `ls -f` (the raw listing), `ls -1`
# (a sorted listing) and a count by extension with find, awk, sort and uniq
# (count-by-extension.sh), on generated folders of 10,000 to 1,000,000 files, in one run,
# and prints medians, peak memory, the ratios and whether each target is met. A report:
# it exits 0 whatever the figures are, and non-zero only when it could not measure.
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
#   TALLYRIX_BENCH_RESULTS    the folder for the raw figures (default: SCRATCH/results-DATE)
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

# The targets, checked on the folder of target_size files, each "kind locale ...":
#   time LOCALE TOOL LIMIT        tallyrix's median at most LIMIT times TOOL's
#   memory LOCALE TOOL LIMIT      tallyrix's peak memory at most LIMIT times TOOL's
#   bytes-per-file LOCALE LIMIT   tallyrix's peak memory less the names' own bytes, per file
#   growth LOCALE LIMIT           time per file at target_size over that at the smallest size
target_size=1000000
targets=(
  "time ru_RU.UTF-8 ls-1 0.25"
  "time C.UTF-8 ls-1 1.00"
  "time ru_RU.UTF-8 ls-f 2.00"
  "time C.UTF-8 ls-f 2.00"
  "bytes-per-file ru_RU.UTF-8 100"
  "memory ru_RU.UTF-8 ls-1 0.40"
  "growth ru_RU.UTF-8 1.50"
  "growth C.UTF-8 1.50"
)

# The tools timed side by side: a short name, the name in the table, then the command, in
# which DIR stands for the folder. tallyrix comes first: the ratios are its own. The count
# by extension runs its pipeline from a script, as hyperfine runs commands without a shell.
tool_names=(tallyrix ls-f ls-1 count)
tool_labels=(tallyrix "ls -f" "ls -1" "find|awk|sort|uniq")
tool_commands=("@REPORT@ DIR" "ls -f DIR" "ls -1 DIR" "bash @COUNT@ DIR")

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

# shellcheck source-path=SCRIPTDIR source=bench_common.sh
source "$checkout/tools/bench/bench_common.sh"

need cmake cmake
need make make
need g++ g++
need /usr/include/unicode/ucol.h libicu-dev
need /usr/bin/time time
need find findutils
need gawk gawk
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

mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd -P)
case $scratch/ in
  "$(cd "$checkout" && pwd -P)"/*) die "the scratch folder $scratch lies inside the checkout" ;;
esac

for locale_name in "${locales[@]}"; do ensure_locale "$locale_name" "$scratch"; done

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
results=${TALLYRIX_BENCH_RESULTS:-$scratch/results-$(date +%Y%m%d-%H%M%S)}
mkdir -p "$results"
count_script=$checkout/tools/bench/count-by-extension.sh

# --- measuring -----------------------------------------------------------------------

command_for() { # command_for TOOL-INDEX FOLDER
  local command=${tool_commands[$1]}
  command=${command//@REPORT@/$report}
  command=${command//@COUNT@/$count_script}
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

declare -A median_seconds min_seconds max_seconds max_rss_kb names_bytes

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
    local times=$results/loop-$2-$1-${tool_names[$index]}.txt key="$2 $1 ${tool_names[$index]}"
    median_seconds[$key]=$(median_of <"$times")
    min_seconds[$key]=$(sort -g "$times" | head -n 1)
    max_seconds[$key]=$(sort -g "$times" | tail -n 1)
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
  # The CSV holds one row per command, in the order given: command, mean, stddev, median,
  # user, system, min, max.
  index=0
  while IFS=, read -r _ _ _ median _ _ fastest slowest; do
    median_seconds[$2 $1 ${tool_names[$index]}]=$median
    min_seconds[$2 $1 ${tool_names[$index]}]=$fastest
    max_seconds[$2 $1 ${tool_names[$index]}]=$slowest
    index=$((index + 1))
  done < <(tail -n +2 "$base.csv")
}

measure_memory() { # measure_memory LOCALE SIZE FOLDER
  local index
  for index in "${!tool_names[@]}"; do
    local -a words
    read -r -a words <<<"$(command_for "$index" "$3")"
    if [[ ${tool_names[$index]} == count ]]; then
      # The stages of the pipeline run at once: each one's peak, summed.
      rm -f "$results/rss-stage".*
      (cd "$work" && LC_ALL=$1 TALLYRIX_BENCH_STAGE_RSS=$results/rss-stage "${words[@]}" >/dev/null)
      max_rss_kb[$2 $1 count]=$(cat "$results/rss-stage".* | awk '{ s += $1 } END { print s }')
    else
      (cd "$work" && LC_ALL=$1 /usr/bin/time -f %M -o "$results/rss.txt" "${words[@]}" >/dev/null)
      max_rss_kb[$2 $1 ${tool_names[$index]}]=$(tail -n 1 "$results/rss.txt")
    fi
  done
}

# The count by extension must count what tallyrix counts: the same extensions, each with
# as many files. Compared in C.UTF-8, where both read the bytes alike.
check_same_counts() { # check_same_counts FOLDER
  local ours theirs
  ours=$(run_in C.UTF-8 "$report $1" | tail -n +2 | awk -F '\t' 'NF >= 2 {
      label = $1; sub(/ - [0-9]+ шт\. - [0-9.]+ %$/, "", label); print $2 "\t" label }' |
    LC_ALL=C sort)
  theirs=$(run_in C.UTF-8 "bash $count_script $1" | awk '{
      count = $1; sub(/^ *[0-9]+ ?/, ""); print count "\t" $0 }' | LC_ALL=C sort)
  [[ $ours == "$theirs" ]] ||
    die "find|awk|sort|uniq counts otherwise than tallyrix-report in $1 (gawk missing?)"
}

for size in "${sizes[@]}"; do
  folder=$(folder_for "$size")
  summary=$(run_in C.UTF-8 "$report $folder" | sed -n 1p)
  [[ $summary == *"всего файлов: $size;"* ]] ||
    die "tallyrix-report does not see $size files in $folder: $summary"
  check_same_counts "$folder"
  # The names' own bytes, which every tool that keeps the names must hold.
  names_bytes[$size]=$(find "$folder" -maxdepth 1 ! -type d -printf '%f' | wc -c)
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

per_file_bytes() { # peak memory less the names' bytes, per file
  awk -v k="$1" -v n="$2" -v f="$3" 'BEGIN { printf "%.1f", (k * 1024 - n) / f }'
}

print_table() {
  local format='%-8s  %-12s  %-18s  %9s  %15s  %10s  %7s  %7s  %7s  %7s\n'
  # shellcheck disable=SC2059
  printf "$format" files locale tool "median s" "min-max s" "max RSS MB" "/ ls -1" "/ ls -f" \
    "/ count" "B/file"
  local size locale_name index
  for size in "${sizes[@]}"; do
    for locale_name in "${locales[@]}"; do
      for index in "${!tool_names[@]}"; do
        local tool=${tool_names[$index]} key seconds spread mb
        local by_sorted="" by_raw="" by_count="" bytes=""
        key="$size $locale_name $tool"
        seconds=$(awk -v s="${median_seconds[$key]}" 'BEGIN { printf "%.4f", s }')
        spread=$(awk -v a="${min_seconds[$key]}" -v b="${max_seconds[$key]}" \
          'BEGIN { printf (a < 1 ? "%.3f-%.3f" : "%.2f-%.2f"), a, b }')
        mb=$(awk -v k="${max_rss_kb[$key]}" 'BEGIN { printf "%.1f", k / 1024 }')
        if ((index == 0)); then
          by_sorted=$(ratio "${median_seconds[$key]}" "${median_seconds[$size $locale_name ls-1]}")
          by_raw=$(ratio "${median_seconds[$key]}" "${median_seconds[$size $locale_name ls-f]}")
          by_count=$(ratio "${median_seconds[$key]}" "${median_seconds[$size $locale_name count]}")
          bytes=$(per_file_bytes "${max_rss_kb[$key]}" "${names_bytes[$size]}" "$size")
        fi
        # shellcheck disable=SC2059
        printf "$format" "$size" "$locale_name" "${tool_labels[$index]}" "$seconds" "$spread" \
          "$mb" "$by_sorted" "$by_raw" "$by_count" "$bytes"
      done
    done
  done
  echo "(B/file: tallyrix's peak memory less the names' own bytes, per file; the names of"
  local size_list=""
  for size in "${sizes[@]}"; do
    size_list+="${size_list:+, }$size files $(awk -v b="${names_bytes[$size]}" 'BEGIN { printf "%.1f MB", b / 1048576 }')"
  done
  echo " $size_list. The count's memory is the sum of its four processes' peaks.)"
}

target_line() { # target_line DESCRIPTION MEASURED LIMIT
  printf '%-68s %8s  %s\n' "$1" "$2" "$(verdict "$2" "$3")"
}

print_targets() {
  local checked_size=$target_size size smallest=${sizes[0]}
  for size in "${sizes[@]}"; do ((size < smallest)) && smallest=$size; done
  if [[ " ${sizes[*]} " != *" $target_size "* ]]; then
    checked_size=${sizes[0]}
    for size in "${sizes[@]}"; do ((size > checked_size)) && checked_size=$size; done
    echo "(the targets are set for $target_size files; checked here on $checked_size)"
  fi
  local target kind locale_name rest baseline limit value
  for target in "${targets[@]}"; do
    read -r kind locale_name rest <<<"$target"
    if [[ " ${locales[*]} " != *" $locale_name "* ]]; then
      echo "$target: not measured (locale)"
      continue
    fi
    local key="$checked_size $locale_name"
    case $kind in
      time)
        read -r baseline limit <<<"$rest"
        value=$(ratio "${median_seconds[$key tallyrix]}" "${median_seconds[$key $baseline]}")
        target_line "refresh time <= $limit x ${baseline/-/ -} ($locale_name, $checked_size)" \
          "$value" "$limit"
        ;;
      memory)
        read -r baseline limit <<<"$rest"
        value=$(ratio "${max_rss_kb[$key tallyrix]}" "${max_rss_kb[$key $baseline]}")
        target_line "peak memory <= $limit x ${baseline/-/ -} ($locale_name, $checked_size)" \
          "$value" "$limit"
        ;;
      bytes-per-file)
        limit=$rest
        value=$(per_file_bytes "${max_rss_kb[$key tallyrix]}" "${names_bytes[$checked_size]}" \
          "$checked_size")
        target_line "peak memory beyond the names <= $limit B/file ($locale_name, $checked_size)" \
          "$value" "$limit"
        ;;
      growth)
        limit=$rest
        value=$(awk -v big="${median_seconds[$key tallyrix]}" -v bn="$checked_size" \
          -v small="${median_seconds[$smallest $locale_name tallyrix]}" -v sn="$smallest" \
          'BEGIN { printf "%.2f", (big / bn) / (small / sn) }')
        target_line "time per file at $checked_size <= $limit x at $smallest ($locale_name)" \
          "$value" "$limit"
        ;;
    esac
  done
}

{
  echo "tallyrix-report at $(source_state "$checkout"); $(nproc) CPUs, $runs runs after $warmup warm-up"
  print_table
} | tee "$results/table.txt"
echo
print_targets | tee "$results/targets.txt"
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
  "UTF-8 to UTF-16|u_strFromUTF8|SortKeyArena::toUtf16"
  "ICU sort keys (ucol_getSortKey)|ucol_getSortKey|icu_[0-9]+::(Collation|RuleBasedCollator|SortKeyByteSink|UTF16CollationIterator)|SortKeyArena|@libicui18n"
  "lower-casing the extension|appendLowerCaseUtf8|u_tolower|ucase_tolower"
  "tally: hash and lookup|ExtensionTally::|_Hash_bytes"
  "tally: full path and extension per file|getfileext|selectedFullPath|extensionOf|selectItem|itemCount"
  "sorting by the keys|sortByKeys|KeySorter|keyWord|__introsort_loop|__insertion_sort|__unguarded_|__adjust_heap|__strcmp|compareKeys"
  "Collation::sort itself (ties, copying names)|Collation::sort"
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
