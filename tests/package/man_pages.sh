#!/usr/bin/env bash
# The man pages as man shows them (man ./lumette.1): groff reads them
# without a warning, and their NAME line is one that whatis and apropos
# can index.
#   man_pages.sh DATA_DIR
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
for page in lumette bmpdump; do
  file=$1/$page.1
  [ -f "$file" ] || fail "no $file"
  warnings=$(MANWIDTH=80 man --warnings=w -E UTF-8 -l "$file" 2>&1 >/dev/null) || fail "man cannot show $file"
  [ -z "$warnings" ] || fail "man warns about $file: $warnings"
  name=$(lexgrog "$file") || fail "lexgrog finds no NAME section in $file"
  case $name in *"\"$page - "?*) ;; *) fail "$file's NAME line is not '$page - what it does': $name" ;; esac
  MANWIDTH=80 man -E UTF-8 -l "$file" 2>/dev/null | grep -q "SYNOPSIS" || fail "$file shows no SYNOPSIS"
done
echo "ok: man pages"
