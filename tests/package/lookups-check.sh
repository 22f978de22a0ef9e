#!/bin/sh
# Runs po/update-templates on the small tree in lookups/, which holds every
# form of lookup the templates must catch, and compares the ids found for
# each domain, in order, with lookups/expected-<domain>; then that a lookup in
# another domain is refused.
#
#   lookups-check.sh SOURCE_DIR WORK_DIR
set -eu

source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/po"
cp -R "$source_dir/tests/package/lookups/." "$work/"
cp "$source_dir/po/update-templates" "$source_dir/po/lookup-calls.pl" "$work/po/"
sh "$work/po/update-templates" "$work/configured" > /dev/null

status=0
for domain in stavel pelfra; do
  grep '^msgid "..*"$' "$work/po/$domain.pot" > "$work/found-$domain"
  if ! diff -u "$work/expected-$domain" "$work/found-$domain"; then
    echo "FAIL: the ids found for $domain differ (- expected, + found)" >&2
    status=1
  fi
done
grep -q '^#\. TRANSLATORS: This is a proper name' "$work/po/stavel.pot" || {
  echo "FAIL: the person's name has no note for translators" >&2
  status=1
}

# A lookup in a domain that is neither stavel nor pelfra stops the extraction.
printf '%s\n' '#include <libintl.h>' 'void f() { dcgettext("other", "x", 5); }' > "$work/lib/other.cpp"
if sh "$work/po/update-templates" "$work/configured" > /dev/null 2> "$work/unknown-domain.err"; then
  echo "FAIL: a lookup in the domain \"other\" was accepted" >&2
  status=1
fi
grep -q 'unknown domains: other' "$work/unknown-domain.err" || {
  echo "FAIL: no word of the unknown domain:" >&2
  cat "$work/unknown-domain.err" >&2
  status=1
}
exit $status
