#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the window's start-up and one more refresh under valgrind's memcheck, on a small
# folder made here, and fails on any memory error or definite leak that the checked-in
# suppressions (system libraries' noise only) do not cover.
#   run_memcheck.sh DRIVER SUPPRESSIONS
# Exits 77 (a skip for CTest) where valgrind is not installed, unless
# TALLYRIX_MEMCHECK_REQUIRED is set, which makes that a failure. The window runs on Qt's
# offscreen platform, or on the one TALLYRIX_MEMCHECK_PLATFORM names (xcb under Xvfb).
set -euo pipefail

driver=$(realpath "$1")
suppressions=$(realpath "$2")

if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed (Debian package valgrind): memcheck not run"
  [ -n "${TALLYRIX_MEMCHECK_REQUIRED:-}" ] && exit 1
  exit 77
fi

fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
mkdir -p "$fixture/work" "$fixture/docs" "$fixture/home"
mkdir -m 700 "$fixture/runtime"
# Names that take the text code its longer ways: not UTF-8, Cyrillic, no dot, a last dot.
for name in a.doc b.DOC c.txt README memo. $'bad\xff.Txt' 'отчёт.ДОК'; do
  touch "$fixture/work/$name"
done
touch "$fixture/docs/one.txt" "$fixture/docs/two.TXT" "$fixture/docs/three.md"
docs=$(cd "$fixture/docs" && pwd -P)

cd "$fixture/work"
# A home of its own, so that nothing of the user's settings (fonts included) comes into
# the run and nothing is left in the user's home; no symbol server is asked for
# debugging information, so the run stays off the network. The program itself never
# forks; a child that a library forks only to run another program (libdbus's autolaunch
# on xcb) is left unchecked.
env -u DEBUGINFOD_URLS -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME \
  -u XDG_STATE_HOME HOME="$fixture/home" XDG_RUNTIME_DIR="$fixture/runtime" \
  QT_QPA_PLATFORM="${TALLYRIX_MEMCHECK_PLATFORM:-offscreen}" \
  valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
  --errors-for-leak-kinds=definite --show-leak-kinds=definite \
  --child-silent-after-fork=yes \
  --suppressions="$suppressions" --gen-suppressions=all --num-callers=40 \
  "$driver" "$docs"
