#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shell's way to count a tree's files by extension, timed beside tallyrix-report -r:
#   find TREE ! -type d -printf '%f\n' | awk -F. '{ c[tolower($NF)]++ } ...'
# The key is what tallyrix counts: the text after the last ".", lower-cased, and "" for a
# name without a dot. gawk lower-cases by the locale's characters (Cyrillic too), as
# tallyrix does; another awk lower-cases ASCII only. Prints "COUNT KEY" per key.
#
#   find-awk-census.sh TREE
set -eo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: find-awk-census.sh TREE" >&2
  exit 2
fi

awk_program="gawk"
command -v gawk >/dev/null || awk_program="awk"

# shellcheck disable=SC2016  # the program is awk's, not the shell's
tally='{ c[NF > 1 ? tolower($NF) : ""]++ } END { for (k in c) print c[k], k }'

find "$1" ! -type d -printf '%f\n' | "$awk_program" -F. "$tally"
