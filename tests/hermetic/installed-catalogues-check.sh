#!/bin/sh
# Installs the package's catalogues (cmake --install, component catalogues)
# under ROOT, where COMMAND, a build of vell, looks for its catalogues; shows
# that the command then speaks German; and runs the test programs on that
# command, from another directory and an environment that asks for German
# everywhere and names no LOCPATH: the test programs must decide on their own
# what the command sees.
#
#   installed-catalogues-check.sh BUILD_DIR ROOT COMMAND LOCALE_DIR TEST_LOCALE_DIR PROGRAM...
set -u
build=$1 root=$2 command=$3 locale_dir=$4 test_locales=$5
shift 5

rm -rf "$root"
if ! DESTDIR="$root" cmake --install "$build" --component catalogues > "$root.log" 2>&1; then
  cat "$root.log" >&2
  echo "FAIL: could not install the catalogues under $root" >&2
  exit 1
fi
[ -f "$locale_dir/de/LC_MESSAGES/stavel.mo" ] || { echo "FAIL: no $locale_dir/de/LC_MESSAGES/stavel.mo" >&2; exit 1; }

# Without this the check below would pass for want of catalogues.
german=$(env -u LANGUAGE LOCPATH="$test_locales" LC_ALL=de_DE.UTF-8 "$command" --help)
case $german in
  Aufruf:*) ;;
  *) echo "FAIL: $command does not find the installed German catalogue:" >&2
     echo "$german" >&2
     exit 1 ;;
esac

failures=0
cd "$root"
for program in "$@"; do
  if ! env -u LOCPATH LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LC_MESSAGES=de_DE.UTF-8 LANGUAGE=de:fr \
       VELL_TEST_COMMAND="$command" VELL_TEST_COMMAND_LOCALE_DIR="$locale_dir" \
       "$program" --gtest_brief=1; then
    echo "FAIL: ${program##*/} on a command with the package's catalogues installed" >&2
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || exit 1
echo "untranslated output stays untranslated with the package's catalogues installed"
