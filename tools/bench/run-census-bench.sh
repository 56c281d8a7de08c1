#!/usr/bin/env bash
# The census of a tree, beside the tools people use for it, in one run:
#   tools/bench/run-census-bench.sh [--help]
# On generated trees of SIZES files (about one folder per ten files, most 4 to 8 levels
# deep, with the refresh benchmark's realistic names), it times under hyperfine, side by
# side: tallyrix-report -r (with and without --sizes), fd -u -t f (listing only), the
# tally of find ! -type d -printf '%f\n' | awk, and a one-thread getdents64 walk (the
# floor on one core); then tallyrix-report -r and find | awk again on 2 cores (taskset -c
# 0,1), and tallyrix-report's peak memory. It checks first that its figures are find's.
# Prints every figure and every target, PASS or FAIL; exits 0 whatever the figures are,
# non-zero only when it could not measure. The raw figures stay in SCRATCH/census-DATE.
#
# The trees take about 70 bytes of disk a file and one inode each: 4,000,000 files do not
# fit a default /dev/shm, so they go to SCRATCH on the disk, made once and reused. The
# machine may be shared: only ratios within one run mean much.
set -euo pipefail

checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

setting() { local name=TALLYRIX_BENCH_$1; printf -v "$1" '%s' "${!name-$2}"; }
setting BUILD_DIR "$checkout/build-bench-census"  # the Release build
setting SCRATCH /var/tmp/tallyrix-bench           # the trees (made once) and the results
setting CENSUS_SIZES "1000000 4000000"            # files in the trees
setting RUNS 5                                    # timed runs of each command, after
setting WARMUP 1                                  # untimed warm-up runs
setting SEED 20261222                             # the tree generator's seed
setting CMAKE_ARGS ""                             # more arguments for the configure step

if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
  echo "Settings (TALLYRIX_BENCH_NAME, default):"
  sed -n 's/^setting \([A-Z_]*\) \(.*\)$/  \1 \2/p' "$0"
  exit 0
fi
read -r -a sizes <<<"$CENSUS_SIZES"

say() { printf '%s\n' "$*" >&2; }
die() { say "run-census-bench.sh: $*"; exit 1; }

missing=()
need() { command -v "$1" >/dev/null || missing+=("$2"); }
need hyperfine hyperfine
need gawk gawk
need fdfind fd-find
need taskset util-linux
need /usr/bin/time time
if [[ ${#missing[@]} -gt 0 ]]; then
  [[ $(id -u) -eq 0 ]] || die "please install the Debian packages: ${missing[*]}"
  apt-get update >&2 || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2 ||
    die "could not install ${missing[*]}"
fi

mkdir -p "$SCRATCH"
scratch=$(cd "$SCRATCH" && pwd -P)
results=$scratch/census-$(date +%Y%m%d-%H%M%S)
mkdir -p "$results"

read -r -a extra <<<"$CMAKE_ARGS"
cmake -S "$checkout" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DTALLYRIX_BUILD_TESTS=OFF \
  -DTALLYRIX_BUILD_GUI=OFF -DTALLYRIX_BUILD_BENCHMARKS=ON "${extra[@]}" >&2
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tallyrix-report tallyrix-bench-make-tree \
  tallyrix-bench-getdents-walk >&2
report=$BUILD_DIR/tools/tallyrix-report
walk=$BUILD_DIR/tools/bench/census/tallyrix-bench-getdents-walk

tree() { # tree SIZE: the path of the generated tree of SIZE files, made where needed
  local path=$scratch/tree-$1 stamp
  stamp=$(cat "$checkout"/tools/bench/census/make_bench_tree.cpp \
    "$checkout"/tools/bench/refresh/*.{cpp,h} | sha256sum)
  stamp="seed $SEED, generator ${stamp%% *}"
  if [[ ! -d $path || $(cat "$path.made" 2>/dev/null) != "$stamp" ]]; then
    rm -rf "$path" "$path.made"
    say "making $path"
    "$BUILD_DIR/tools/bench/census/tallyrix-bench-make-tree" --seed "$SEED" "$path" "$1" >&2
    printf '%s\n' "$stamp" >"$path.made"
  fi
  printf '%s' "$path"
}

find_awk=$checkout/tools/bench/census/find-awk-census.sh

line() { printf '%-44s %10s  %s\n' "$1" "$2" "${3:-}" >>"$results/census.txt"; }
target() { # target DESCRIPTION VALUE LIMIT: PASS where VALUE <= LIMIT
  local verdict
  verdict=$(awk -v v="$2" -v l="$3" 'BEGIN {
    if (v !~ /^[0-9.eE+-]+$/) print "-"; else print (v + 0 <= l + 0) ? "PASS" : "FAIL" }')
  printf '%-68s %8s  %s\n' "$1" "$2" "$verdict" >>"$results/targets.txt"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }'; }
median_of() { # median_of CSV NAME: hyperfine's median, in s
  awk -F, -v n="$2" 'NR > 1 && $1 == n { print $4 }' "$1"
}

: >"$results/census.txt"
: >"$results/targets.txt"
{
  echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' \
    /proc/meminfo), $(uname -r), tree on $(df --output=fstype "$scratch" | tail -n 1)"
  echo "commit: $(git -C "$checkout" rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo
} >>"$results/census.txt"

for size in "${sizes[@]}"; do
  path=$(tree "$size")
  folders=$(find "$path" -type d | wc -l)
  say "checking the census of $path against find | awk"
  ours=$(LC_ALL=C.UTF-8 "$report" -r --format=tsv "$path" | awk -F'\t' 'NR > 1 {
    print $5, $4 }' | LC_ALL=C sort)
  theirs=$(LC_ALL=C.UTF-8 bash "$find_awk" "$path" | LC_ALL=C sort)
  [[ $ours == "$theirs" ]] || die "find | awk counts otherwise than tallyrix-report -r in $path"

  say "timing $size files in $folders folders"
  csv=$results/census-$size.csv
  names=(tallyrix-report-r tallyrix-report-r-sizes fd find-awk getdents-1-thread
    tallyrix-report-r-2-cores find-awk-2-cores)
  commands=("$report -r $path" "$report -r --sizes $path" "fdfind -u -t f . $path"
    "bash $find_awk $path" "$walk $path" "taskset -c 0,1 $report -r $path"
    "taskset -c 0,1 bash $find_awk $path")
  arguments=()
  for i in "${!names[@]}"; do arguments+=(-n "${names[$i]}" "${commands[$i]}"); done
  (cd "$scratch" && LC_ALL=C.UTF-8 hyperfine -N --output=null --warmup "$WARMUP" \
    --runs "$RUNS" --export-csv "$csv" --export-json "${csv%.csv}.json" "${arguments[@]}" >&2)
  peak=$(cd "$scratch" && LC_ALL=C.UTF-8 /usr/bin/time -f %M "$report" -r "$path" 2>&1 \
    >/dev/null | tail -n 1)
  peak_sizes=$(cd "$scratch" && LC_ALL=C.UTF-8 /usr/bin/time -f %M "$report" -r --sizes \
    "$path" 2>&1 >/dev/null | tail -n 1)

  ours=$(median_of "$csv" tallyrix-report-r)
  {
    echo "$size files in $folders folders (medians of $RUNS runs, s)"
    for name in "${names[@]}"; do
      printf '  %-30s %8.3f  x %s\n' "$name" "$(median_of "$csv" "$name")" \
        "$(ratio "$(median_of "$csv" "$name")" "$ours")"
    done
    printf '  %-30s %8.1f MB (with --sizes %.1f MB)\n' "peak memory, tallyrix-report -r" \
      "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
      "$(awk -v k="$peak_sizes" 'BEGIN { print k / 1024 }')"
    echo
  } >>"$results/census.txt"

  target "census <= 0.5 x fd -u -t f ($size)" \
    "$(ratio "$ours" "$(median_of "$csv" fd)")" 0.5
  target "census <= 0.25 x find | awk ($size)" \
    "$(ratio "$ours" "$(median_of "$csv" find-awk)")" 0.25
  target "census --sizes <= 1.5 x census ($size)" \
    "$(ratio "$(median_of "$csv" tallyrix-report-r-sizes)" "$ours")" 1.5
  target "census on 2 cores <= 1.0 x find | awk on 2 cores ($size)" \
    "$(ratio "$(median_of "$csv" tallyrix-report-r-2-cores)" \
      "$(median_of "$csv" find-awk-2-cores)")" 1.0
  target "census peak memory < 64 MB ($size)" "$(awk -v k="$peak" \
    'BEGIN { printf "%.1f", k / 1024 }')" 64
done

cat "$results/census.txt"
echo "targets:"
cat "$results/targets.txt"
echo "raw figures: $results"
