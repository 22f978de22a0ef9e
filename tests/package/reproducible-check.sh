#!/bin/sh
# Configures and builds what `make install` installs twice, in two build
# directories, with SOURCE_DATE_EPOCH and flags such as dpkg-buildflags gives
# (CPPFLAGS, CFLAGS, CXXFLAGS, LDFLAGS with -z now) in the environment, the
# second without the tests, and checks that:
#   - the command, the manual page and the info manual are byte-identical,
#     and the page is dated from SOURCE_DATE_EPOCH;
#   - every flag of the environment reaches the compiler or the linker, and
#     the project's own flags stay, but for an optimisation level that the
#     environment's flags choose;
#   - the command is bound at start, as the linker flags ask, and the
#     build-contract test of that build expects just that.
#
#   reproducible-check.sh SOURCE_DIR WORK_DIR
set -u
source_dir=$1
work=$2
. "$(dirname "$0")/checks.sh"

unset MAKEFLAGS MFLAGS MAKELEVEL DESTDIR
export SOURCE_DATE_EPOCH=1700000000 # 14 November 2023
export CPPFLAGS="-Wdate-time -DVELL_FROM_CPPFLAGS"
export CFLAGS="-fstack-protector-strong -Wformat -DVELL_FROM_CFLAGS"
export CXXFLAGS="-fstack-protector-strong -Wformat -Werror=format-security -DVELL_FROM_CXXFLAGS"
export LDFLAGS="-Wl,-z,relro -Wl,-z,now -Wl,--hash-style=gnu"

# build DIR CONFIGURE-OPTIONS TARGETS: package_files and TARGETS in DIR.
build() {
  dir=$1 options=$2 targets=$3
  rm -rf "$dir"
  # shellcheck disable=SC2086
  cmake -S "$source_dir" -B "$dir" --preset release -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $options \
    > "$dir.log" 2>&1 &&
    cmake --build "$dir" -j 2 --target package_files $targets >> "$dir.log" 2>&1 ||
    { cat "$dir.log" >&2; fail "build in $dir"; return 1; }
}

mkdir -p "$work"
build "$work/first" "" build_contract_test || exit 1
# A packager's build: without the tests, GoogleTest and Google Benchmark are
# not even looked for, and what is installed is the same.
build "$work/second-build-directory" \
  "-DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON" "" || exit 1

for file in vell doc/vell.1 doc/stavel.info; do
  cmp "$work/first/$file" "$work/second-build-directory/$file" || fail "$file differs between the builds"
done
grep -q '^\.TH VELL "1" "November 2023"' "$work/first/doc/vell.1" ||
  fail "vell.1 is not dated from SOURCE_DATE_EPOCH: $(grep '^\.TH' "$work/first/doc/vell.1")"

# One C++ source of the library, and the command's link (by the C driver).
compile=$(grep -m1 '"command": .*lib/alloc.cpp' "$work/first/compile_commands.json")
for flag in -DVELL_FROM_CPPFLAGS -DVELL_FROM_CXXFLAGS -Werror=format-security -Wdate-time -O2 -Werror; do
  case " $compile " in
    *" $flag "*) ;;
    *) fail "$flag is not in the compile command: $compile" ;;
  esac
done
link=$(cat "$work/first/CMakeFiles/vell.dir/link.txt")
for flag in -DVELL_FROM_CFLAGS -Wl,-z,now -Wl,--hash-style=gnu -pie; do
  case " $link " in
    *" $flag "*) ;;
    *) fail "$flag is not in the link command: $link" ;;
  esac
done
# A packager's noopt: the level of the environment's flags is the one used,
# and without optimisation nothing asks for fortified headers.
noopt="$work/noopt"
rm -rf "$noopt"
if CFLAGS="$CFLAGS -O0" CXXFLAGS="$CXXFLAGS -O0" cmake -S "$source_dir" -B "$noopt" --preset release \
    -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > "$noopt.log" 2>&1; then
  compile=$(grep -m1 '"command": .*lib/alloc.cpp' "$noopt/compile_commands.json")
  case " $compile " in
    *" -O0 "*) ;;
    *) fail "-O0 of the environment is not in the compile command: $compile" ;;
  esac
  case " $compile " in
    *" -O2 "* | *_FORTIFY_SOURCE*) fail "-O2 or _FORTIFY_SOURCE with the environment's -O0: $compile" ;;
  esac
else
  cat "$noopt.log" >&2
  fail "configure with -O0 in the environment's flags"
fi

readelf -dW "$work/first/vell" | grep -Eq 'BIND_NOW|FLAGS.* NOW' || fail "vell is not bound at start"

"$work/first/tests/build_contract_test" --gtest_brief=1 || fail "the build-contract test of that build"

finish "two builds byte-identical; the environment's flags used, its -O0 too; binding as asked"
