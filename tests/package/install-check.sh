#!/bin/sh
# Installs the package through `make install` into a prefix inside the build
# tree, from a build of its own configured for that prefix, and checks what a
# user of the installed package sees: translated messages in German and
# French, the manual page, the info manual, and that `make uninstall` and
# DESTDIR staging put down and take away exactly the installed files.
#
#   install-check.sh SOURCE_DIR WORK_DIR TEST_LOCALE_DIR
set -u
# The outer make's job server, flags and variables (make check
# CMAKE_ARGS=-DVELL_LOCALEDIR=..., PRESET=sanitize) do not reach through CTest:
# this install is configured by its own command lines alone.
unset MAKEFLAGS MFLAGS MAKELEVEL LANGUAGE LC_ALL LC_MESSAGES LANG DESTDIR \
  CMAKE_ARGS PRESET PREFIX prefix LOCALEDIR localedir INSTALL_BUILD_DIR

source_dir=$1
work=$2
export LOCPATH=$3
build="$work/build"
prefix="$work/prefix"
stage="$work/stage"
. "$(dirname "$0")/checks.sh"

# contains WHAT FILE TEXT: FILE holds TEXT (bytes, as printf renders them).
contains() {
  text=$(printf "$3")
  grep -qF -e "$text" "$2" || { fail "$1: missing \"$3\" in:"; cat "$2" >&2; }
}

# A clean prefix every run; the build directory is kept to save time.
rm -rf "$prefix" "$stage"
mkdir -p "$work"

if ! make -C "$source_dir" install PREFIX="$prefix" BUILD_DIR="$build" INSTALL_DEPS=no > "$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: make install" >&2
  exit 1
fi

# make install says where it installs.
grep -qxF "installing into $prefix, catalogues in $prefix/share/locale" "$work/install.log" ||
  fail "make install does not name its prefix and catalogue directory: $(grep '^installing' "$work/install.log")"

for file in bin/vell share/man/man1/vell.1 share/info/stavel.info \
            share/locale/de/LC_MESSAGES/stavel.mo share/locale/de/LC_MESSAGES/pelfra.mo \
            share/locale/fr/LC_MESSAGES/stavel.mo share/locale/fr/LC_MESSAGES/pelfra.mo; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done

# The installed command, started by its plain name as a user would.
run() {
  locale=$1
  shift
  env PATH="$prefix/bin:$PATH" LC_ALL="$locale" vell "$@"
}

run de_DE.UTF-8 --help > "$work/de-help" 2>&1
contains "German help" "$work/de-help" 'Aufruf: vell [ignorierte Befehlszeilenargumente]'
contains "German help" "$work/de-help" '  oder:  vell OPTION'
contains "German help" "$work/de-help" 'Mit einem Status beenden, der Erfolg anzeigt.'
contains "German help" "$work/de-help" 'Melden Sie Übersetzungsfehler bitte an <'
contains "German help" "$work/de-help" "oder lokal verfügbar mit: info '(stavel) vell invocation'"
run de_DE.UTF-8 --version > "$work/de-version" 2>&1
contains "German banner" "$work/de-version" 'Paketiert von '
contains "German banner" "$work/de-version" 'Copyright © '
contains "German banner" "$work/de-version" 'Es gibt KEINE GARANTIE'
contains "German banner" "$work/de-version" 'Geschrieben von Björn Lindqvist.'
run de_DE.UTF-8 --version > /dev/full 2> "$work/de-full"
status=$?
[ $status -eq 1 ] || fail "German write error: exit status $status, not 1"
contains "German write error" "$work/de-full" 'vell: Schreibfehler: '

# The French catalogues are UTF-8; a Latin-1 locale gets them converted.
run fr_FR.ISO-8859-1 --help > "$work/fr-help" 2>&1
contains "French help" "$work/fr-help" 'Utilisation : vell [arguments de la ligne de commande ignor\351s]'
contains "French help" "$work/fr-help" 'Signalez toute erreur de traduction \340 <'
run fr_FR.ISO-8859-1 --version > "$work/fr-version" 2>&1
contains "French banner" "$work/fr-version" 'Empaquet\351 par '
contains "French banner" "$work/fr-version" 'Copyright \251 '
contains "French banner" "$work/fr-version" '\311crit par Bj\366rn Lindqvist.'
run fr_FR.ISO-8859-1 --help > /dev/full 2> "$work/fr-full"
status=$?
[ $status -eq 1 ] || fail "French write error: exit status $status, not 1"
contains "French write error" "$work/fr-full" "vell: erreur d'\351criture: "

# English and the C locale stay untranslated: no catalogue leaks into them.
run C --version > "$work/c-version" 2>&1
contains "untranslated banner" "$work/c-version" 'Copyright (C) '
contains "untranslated banner" "$work/c-version" 'Written by Bjorn Lindqvist.'

INFOPATH="$prefix/share/info" info '(stavel) vell invocation' --output=- > "$work/info" 2>&1 \
  || fail "info could not open (stavel) vell invocation"
contains "info node" "$work/info" 'Node: vell invocation'
contains "info node" "$work/info" 'does nothing except exit with a status code indicating'
contains "info dir entry" "$prefix/share/info/dir" '* vell: (stavel)vell invocation.'

MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/vell.1" > "$work/man" 2> "$work/man-warnings" \
  || fail "man -l could not format vell.1"
[ -s "$work/man-warnings" ] && { fail "vell.1 has formatting warnings:"; cat "$work/man-warnings" >&2; }
contains "manual page" "$work/man" 'vell - do nothing, successfully'
contains "manual page" "$work/man" 'Exit with a status code indicating success.'
contains "manual page" "$work/man" "info '(stavel) vell invocation'"
contains "manual page" "$work/man" 'Written by Bjorn Lindqvist.'
grep -qx 'COPYRIGHT' "$work/man" || fail "vell.1 has no COPYRIGHT section"
sed -n '/^DESCRIPTION$/,/^EXIT STATUS$/p' "$work/man" | grep -q 'Copyright' &&
  fail "vell.1 has the copyright lines in its DESCRIPTION"
# Each documentation pointer is a paragraph of its own.
for pointer in ' online help: <' 'Report any translation bugs' 'Full documentation <'; do
  [ "$(grep -A1 -F -e "$pointer" "$prefix/share/man/man1/vell.1" | sed -n 2p)" = .PP ] ||
    fail "vell.1: no paragraph ends after \"$pointer\""
done

manifest="$build/install_manifest.txt"
make -C "$source_dir" uninstall BUILD_DIR="$build" INSTALL_DEPS=no > "$work/uninstall.log" 2>&1 || fail "make uninstall"
while IFS= read -r file; do
  [ -e "$file" ] && fail "left behind by make uninstall: $file"
done < "$manifest"
grep -qF 'stavel' "$prefix/share/info/dir" && fail "make uninstall left the info dir entry"

# DESTDIR stages the same files under another root and nothing elsewhere,
# without the info directory's menu, which belongs to the installed system;
# the manifest names them as they will be installed, without the root.
if make -C "$source_dir" install PREFIX="$prefix" BUILD_DIR="$build" DESTDIR="$stage" INSTALL_DEPS=no > "$work/stage.log" 2>&1; then
  [ -f "$stage$prefix/bin/vell" ] || fail "DESTDIR: no $stage$prefix/bin/vell"
  while IFS= read -r file; do
    [ -f "$stage$file" ] || fail "DESTDIR: not staged: $stage$file"
  done < "$manifest"
  [ -e "$stage$prefix/share/info/dir" ] && fail "DESTDIR: staged the info directory's menu"
  outside=$(find "$prefix" -type f ! -path "$prefix/share/info/dir")
  [ -z "$outside" ] || fail "DESTDIR: installed into the prefix itself: $outside"
  # Without the same DESTDIR the manifest would name the live system's files.
  if make -C "$source_dir" uninstall BUILD_DIR="$build" INSTALL_DEPS=no > "$work/unstage.log" 2>&1; then
    fail "make uninstall without the install's DESTDIR did not refuse"
  fi
  grep -q "DESTDIR='$stage'" "$work/unstage.log" || fail "the refusal does not name the install's DESTDIR"
  [ -f "$stage$prefix/bin/vell" ] || fail "the refused uninstall removed staged files"
  make -C "$source_dir" uninstall BUILD_DIR="$build" DESTDIR="$stage" INSTALL_DEPS=no > /dev/null 2>&1
  [ -e "$stage$prefix/bin/vell" ] && fail "DESTDIR: make uninstall left the staged files"
else
  cat "$work/stage.log" >&2
  fail "make install DESTDIR=..."
fi

# Without PREFIX, an install goes to the default prefix whatever the
# earlier installs from that build directory were (staged here, so that
# nothing reaches /usr/local); prefix= is PREFIX's other spelling, LOCALEDIR
# moves the catalogues alone.
defaults="$work/defaults"
rm -rf "$defaults"
if make -C "$source_dir" install BUILD_DIR="$build" DESTDIR="$defaults" INSTALL_DEPS=no > "$work/defaults.log" 2>&1; then
  [ -f "$defaults/usr/local/bin/vell" ] || fail "make install without PREFIX: no $defaults/usr/local/bin/vell"
  [ -f "$defaults/usr/share/locale/de/LC_MESSAGES/stavel.mo" ] ||
    fail "make install without PREFIX: no catalogue in $defaults/usr/share/locale"
  [ -e "$defaults$prefix" ] && fail "make install without PREFIX used the earlier install's prefix $prefix"
  grep -qxF "installing into /usr/local (staged under $defaults), catalogues in /usr/share/locale" "$work/defaults.log" ||
    fail "make install without PREFIX names: $(grep '^installing' "$work/defaults.log")"
  make -C "$source_dir" uninstall BUILD_DIR="$build" DESTDIR="$defaults" INSTALL_DEPS=no > /dev/null 2>&1
else
  cat "$work/defaults.log" >&2
  fail "make install DESTDIR=... without PREFIX"
fi
if make -C "$source_dir" install prefix="$prefix" LOCALEDIR="$prefix/catalogues" BUILD_DIR="$build" \
    DESTDIR="$stage" INSTALL_DEPS=no > "$work/aliases.log" 2>&1; then
  [ -f "$stage$prefix/bin/vell" ] || fail "make install prefix=...: no $stage$prefix/bin/vell"
  [ -f "$stage$prefix/catalogues/de/LC_MESSAGES/stavel.mo" ] ||
    fail "make install LOCALEDIR=...: no catalogue in $stage$prefix/catalogues"
  [ -n "$(find "$stage$prefix/share/locale" -type f 2>/dev/null)" ] &&
    fail "make install LOCALEDIR=... also installed into $prefix/share/locale"
  make -C "$source_dir" uninstall BUILD_DIR="$build" DESTDIR="$stage" INSTALL_DEPS=no > /dev/null 2>&1
else
  cat "$work/aliases.log" >&2
  fail "make install prefix=... LOCALEDIR=..."
fi

finish "installed, translated, documented and uninstalled as expected"
