#!/usr/bin/env bash
# The shell's way to count a folder's files by extension, timed beside tallyrix-report:
#   find DIR -maxdepth 1 ! -type d -printf '%f\n' | awk -F. ... | sort | uniq -c
# The extension is what tallyrix counts: the text after the last ".", lower-cased, and ""
# for a name without a dot. gawk lower-cases by the locale's characters (Cyrillic too),
# as tallyrix does; another awk lower-cases ASCII only.
#
#   count-by-extension.sh DIR
#
# With TALLYRIX_BENCH_STAGE_RSS=PREFIX, each stage runs under `/usr/bin/time -f %M` and
# writes its peak resident set (KB) to PREFIX.find, PREFIX.awk, PREFIX.sort, PREFIX.uniq:
# the stages run at the same time, so the pipeline's peak is at most their sum.
set -eo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: count-by-extension.sh DIR" >&2
  exit 2
fi
folder=$1

awk_program="gawk"
command -v gawk >/dev/null || awk_program="awk"

# shellcheck disable=SC2016  # the program is awk's, not the shell's
extension_of_each='{ print (NF > 1) ? tolower($NF) : "" }'

stage() { # stage NAME COMMAND...
  local name=$1
  shift
  if [[ -n ${TALLYRIX_BENCH_STAGE_RSS:-} ]]; then
    /usr/bin/time -f %M -o "$TALLYRIX_BENCH_STAGE_RSS.$name" "$@"
  else
    "$@"
  fi
}

stage find find "$folder" -maxdepth 1 ! -type d -printf '%f\n' |
  stage awk "$awk_program" -F. "$extension_of_each" |
  stage sort sort |
  stage uniq uniq -c
