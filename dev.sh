#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tallyrix on a fresh Debian machine, from a clone:
#   ./dev.sh run [FOLDER]   install what is missing, build, and open the window on FOLDER
#                           (default: the directory you run it from); with no display, run
#                           it under Xvfb, save a screenshot and print what it shows
#   ./dev.sh test           install what is missing, build, and pass every test: a build
#                           with warnings as errors, a build with AddressSanitizer and
#                           UndefinedBehaviorSanitizer, one with ThreadSanitizer, a 32-bit
#                           build of the layers without Qt, the logic alone without ICU or
#                           Qt, the fuzzers, and the formatting check
# Each installs only the Debian packages it needs (sudo where not root). Both build and
# test with CMAKE_BUILD_PARALLEL_LEVEL jobs where it is set, else one a core.
set -euo pipefail

start_dir=$PWD
cd "$(dirname "$0")"
source_dir=$PWD
# CMAKE_BUILD_PARALLEL_LEVEL, where set, is how many jobs build and test at once.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# What building and showing the window needs.
run_packages=(
  cmake g++ make pkg-config
  libicu-dev zlib1g-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev libfontconfig-dev
  fonts-liberation
)
# What showing it needs where there is no display.
headless_packages=(xvfb xauth imagemagick)
# Everything the tests use: the validators, the package check (dpkg-dev, file), the shells
# that load the completions, valgrind, the FUSE and ext4 fixtures, the fuzzers' clang,
# OpenMPI's mpirun (a census split over 4 ranks), and the 32-bit build's i386 libraries.
test_packages=(
  "${run_packages[@]}"
  libgtest-dev googletest libbenchmark-dev
  fonts-dejavu-core
  clang-format
  desktop-file-utils appstream appstream-util groff-base
  dpkg-dev file
  bash-completion zsh fish
  xvfb xauth libxcb1-dev
  dbus-x11 util-linux mount e2fsprogs
  clang libclang-rt-14-dev
  valgrind
  openmpi-bin
  g++-multilib libicu-dev:i386 libgtest-dev:i386 zlib1g-dev:i386
)

install_missing() {  # install_missing PACKAGE...
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "dev.sh: these Debian packages are missing and there is no sudo to install them:" >&2
      echo "  ${missing[*]}" >&2
      echo "Install them as root (apt-get install --no-install-recommends PACKAGE...), or" >&2
      echo "install sudo and give yourself the right to use it, then run dev.sh again." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  # The 32-bit build takes its libraries from Debian's i386 architecture.
  if [[ " ${missing[*]}" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386
  then
    "${sudo[@]}" dpkg --add-architecture i386
  fi
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {  # build DIR [CMAKE OPTIONS...]
  local dir=$1
  shift
  cmake -S "$source_dir" -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}

run_tests() {  # run_tests DIR: every test of the build in DIR
  if ! ctest --test-dir "$1" --output-on-failure --timeout 300 -j "$jobs"; then
    # The failing tests once more, one at a time, so that what they say ends the log.
    echo "Failing tests in $1, run again one at a time:"
    ctest --test-dir "$1" --rerun-failed --output-on-failure --timeout 300 -j 1 || true
    return 1
  fi
}

check_format() {
  local files
  mapfile -t files < <(find src tests tools fuzz -name '*.cpp' -o -name '*.h' | sort)
  clang-format --dry-run --Werror "${files[@]}"
  echo "Formatting: ${#files[@]} files as .clang-format wants them"
}

case "${1:-}" in
  run)
    install_missing "${run_packages[@]}"
    build build-release -DCMAKE_BUILD_TYPE=Release -DTALLYRIX_BUILD_TESTS=OFF \
      -DTALLYRIX_BUILD_BENCHMARKS=OFF
    program=$source_dir/build-release/src/ui/tallyrix
    cd "$start_dir" && cd "${2:-.}"
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec "$program"
    fi
    install_missing "${headless_packages[@]}"
    shot=$source_dir/build-release/tallyrix-window.png
    echo "There is no display here: running the window under Xvfb for a few seconds"
    echo "and saving a screenshot of it, then printing what it shows as text."
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
      '"$1" & pid=$!; sleep 4; import -window root -crop 592x531+192+108 +repage "$2"; kill $pid' \
      _ "$program" "$shot"
    echo "Screenshot of the window: $shot"
    exec "$source_dir/build-release/tools/tallyrix-report"
    ;;
  test)
    install_missing "${test_packages[@]}"
    check_format
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYRIX_WERROR=ON
    # valgrind's memcheck over the window is one of these tests, and must run here; so is
    # the window beside a network drive that hangs (a FUSE mount: root and /dev/fuse).
    TALLYRIX_MEMCHECK_REQUIRED=1 TALLYRIX_FUSE_REQUIRED=1 run_tests build
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTALLYRIX_WERROR=ON -DTALLYRIX_SANITIZE=ON \
      -DTALLYRIX_BUILD_BENCHMARKS=OFF
    run_tests build-sanitize
    # The same tests under ThreadSanitizer: the workers, the parallel read and sort, and
    # what they hand the window's thread (tests/tsan.supp: Qt's own reports, by library).
    build build-tsan -DCMAKE_BUILD_TYPE=Debug -DTALLYRIX_WERROR=ON -DTALLYRIX_SANITIZE_THREAD=ON \
      -DTALLYRIX_BUILD_BENCHMARKS=OFF
    run_tests build-tsan
    # The logic, the platform's plain C++ part, the report and their tests as a 32-bit
    # program, as on Debian's i386: no Qt there, ICU, zlib and GoogleTest from the i386
    # packages.
    build build-m32 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLYRIX_WERROR=ON -DCMAKE_CXX_FLAGS=-m32 \
      -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu -DTALLYRIX_BUILD_GUI=OFF \
      -DTALLYRIX_BUILD_BENCHMARKS=OFF
    run_tests build-m32
    # The logic alone, where neither ICU nor Qt can be found.
    build build-logic -DTALLYRIX_WERROR=ON -DTALLYRIX_LOGIC_ONLY=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_ICU=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
    # Every fuzzer for 45 seconds, side by side, from the corpus in fuzz/corpus; a crash
    # fails the run (longer runs: tools/fuzz/run-fuzzers.sh SECONDS).
    TALLYRIX_FUZZ_JOBS=$jobs tools/fuzz/run-fuzzers.sh 45
    echo "All tests passed."
    ;;
  *)
    sed -n '3,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
