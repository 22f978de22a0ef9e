#!/bin/sh
# The Makefile's front-door rules, on build directories inside WORK_DIR:
# make help names every target and variable; CMAKE_ARGS reconfigure a
# configured tree; a tree whose configure failed is configured again; clean
# removes the build directory that BUILD_DIR names and nothing that is not a
# build directory; install uses a build directory of its own unless
# BUILD_DIR is given, and refuses two different prefixes.
#
#   makefile-check.sh SOURCE_DIR WORK_DIR
set -u
source_dir=$1
work=$2
. "$(dirname "$0")/checks.sh"
unset MAKEFLAGS MFLAGS MAKELEVEL BUILD_DIR PRESET CMAKE_ARGS DESTDIR
front() { make -C "$source_dir" INSTALL_DEPS=no "$@"; }

rm -rf "$work"
mkdir -p "$work"

front help > "$work/help" 2>&1 || fail "make help"
for word in build run check bench install uninstall deb clean help \
            PRESET BUILD_DIR INSTALL_BUILD_DIR JOBS ARGS CMAKE_ARGS CTEST_ARGS PREFIX LOCALEDIR DESTDIR \
            INSTALL_DEPS CFLAGS; do
  grep -qw -e "$word" "$work/help" || fail "make help does not name $word"
done

tree="$work/tree"
front configure BUILD_DIR="$tree" CMAKE_ARGS=-DBUILD_TESTING=OFF > "$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "make configure"; }
front configure BUILD_DIR="$tree" CMAKE_ARGS=-DVELL_PACKAGER=Makefile-check > "$work/reconfigure.log" 2>&1 ||
  fail "make configure CMAKE_ARGS=..."
grep -qx 'VELL_PACKAGER:STRING=Makefile-check' "$tree/CMakeCache.txt" ||
  fail "CMAKE_ARGS did not reconfigure $tree"

# A first configure that fails leaves a cache and no build system; the next
# make configures the tree again rather than building in it.
broken="$work/broken"
front configure BUILD_DIR="$broken" CMAKE_ARGS="-DBUILD_TESTING=OFF -DCMAKE_TOOLCHAIN_FILE=$work/missing.cmake" \
  > "$work/broken.log" 2>&1 && fail "make configure with a missing toolchain file succeeded"
[ -f "$broken/CMakeCache.txt" ] || fail "the failed configure left no cache in $broken"
front configure BUILD_DIR="$broken" > "$work/recovered.log" 2>&1 ||
  { cat "$work/recovered.log" >&2; fail "make configure after a failed configure"; }
cmake --build "$broken" --target help > /dev/null 2>&1 || fail "no build system in $broken after make configure"

mkdir -p "$work/not-a-build"
touch "$work/not-a-build/keep"
front clean BUILD_DIR="$work/not-a-build" > /dev/null 2>&1 && fail "make clean removed a directory that is no build"
[ -f "$work/not-a-build/keep" ] || fail "make clean emptied a directory that is no build"
mkdir -p "$work/other"
front clean BUILD_DIR="$tree" > /dev/null 2>&1 || fail "make clean BUILD_DIR=..."
[ -e "$tree" ] && fail "make clean left $tree"
[ -d "$work/other" ] || fail "make clean removed more than BUILD_DIR"
front -n clean PRESET=sanitize | grep -q "rm -rf 'build/sanitize'" || fail "make clean PRESET=sanitize"

front -n install PREFIX="$work/prefix" | grep -q 'cmake --install build/install-release' ||
  fail "make install does not use a build directory of its own"
front -n install PREFIX="$work/prefix" BUILD_DIR="$work/given" | grep -q "cmake --install $work/given" ||
  fail "make install BUILD_DIR=... does not use BUILD_DIR"
front -n install PREFIX=/a prefix=/b > "$work/two-prefixes" 2>&1 && fail "make install PREFIX=/a prefix=/b did not refuse"
grep -q 'PREFIX=/a and prefix=/b differ' "$work/two-prefixes" || fail "the refusal of two prefixes does not name them"

finish "make help, CMAKE_ARGS, clean and install's build directory as expected"
