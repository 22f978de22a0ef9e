#!/bin/sh
# The check of a test program on a command with the package's catalogues
# installed, in two steps:
#
#   installed-catalogues-check.sh install BUILD_DIR ROOT COMMAND LOCALE_DIR TEST_LOCALE_DIR
#     installs the package's catalogues (cmake --install, component
#     catalogues) under ROOT, where COMMAND, a build of vell, looks for its
#     catalogues, and shows that the command then speaks German;
#   installed-catalogues-check.sh run COMMAND LOCALE_DIR RUN_DIR PROGRAM
#     runs the test program PROGRAM on that command, from RUN_DIR, a fresh
#     directory of this run's own that is also its TMPDIR and its scratch
#     directory, and an environment that asks for German everywhere and names
#     no LOCPATH: the test program must decide on its own what the command
#     sees.
set -u
step=$1
shift

install_catalogues() {
  build=$1 root=$2 command=$3 locale_dir=$4 test_locales=$5
  rm -rf "$root"
  if ! DESTDIR="$root" cmake --install "$build" --component catalogues > "$root.log" 2>&1; then
    cat "$root.log" >&2
    echo "FAIL: could not install the catalogues under $root" >&2
    exit 1
  fi
  [ -f "$locale_dir/de/LC_MESSAGES/stavel.mo" ] || { echo "FAIL: no $locale_dir/de/LC_MESSAGES/stavel.mo" >&2; exit 1; }

  # Without this the runs of the test programs would pass for want of
  # catalogues.
  german=$(env -u LANGUAGE LOCPATH="$test_locales" LC_ALL=de_DE.UTF-8 "$command" --help)
  case $german in
    Aufruf:*) ;;
    *) echo "FAIL: $command does not find the installed German catalogue:" >&2
       echo "$german" >&2
       exit 1 ;;
  esac
  echo "the command speaks German with the package's catalogues installed under $root"
}

run_program() {
  command=$1 locale_dir=$2 run_dir=$3 program=$4
  [ -f "$locale_dir/de/LC_MESSAGES/stavel.mo" ] || { echo "FAIL: no $locale_dir/de/LC_MESSAGES/stavel.mo" >&2; exit 1; }
  rm -rf "$run_dir"
  mkdir -p "$run_dir" && cd "$run_dir" || exit 1
  if ! env -u LOCPATH LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LC_MESSAGES=de_DE.UTF-8 LANGUAGE=de:fr \
       TMPDIR="$run_dir" VELL_TEST_SCRATCH_DIR="$run_dir" \
       VELL_TEST_COMMAND="$command" VELL_TEST_COMMAND_LOCALE_DIR="$locale_dir" \
       "$program" --gtest_brief=1; then
    echo "FAIL: ${program##*/} on a command with the package's catalogues installed" >&2
    exit 1
  fi
  echo "untranslated output stays untranslated with the package's catalogues installed"
}

case $step in
  install) install_catalogues "$@" ;;
  run) run_program "$@" ;;
  *) echo "usage: $0 install BUILD_DIR ROOT COMMAND LOCALE_DIR TEST_LOCALE_DIR | run COMMAND LOCALE_DIR RUN_DIR PROGRAM" >&2
     exit 2 ;;
esac
