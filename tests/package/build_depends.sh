#!/usr/bin/env bash
# debian/control's Build-Depends are what tools/deps.sh installs for make
# package: the build set (less g++ and make, which Debian's build-essential
# holds: the package set names it), and the check set for the tests, each marked <!nocheck>; besides
# debhelper-compat, nothing more and nothing less. A package added to one
# but not the other fails here, before a clean machine finds it.
#   build_depends.sh SOURCE_DIR
set -eu
src=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
# The field, its continuation lines joined, one dependency a line.
deps=$(sed -n '/^Build-Depends:/,/^[^ ]/{/^Build-Depends:/{s/^Build-Depends://;p;d};/^ /p}' "$src/debian/control" |
  tr '\n' ' ' | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -v '^$')
[ -n "$deps" ] || fail "no Build-Depends in debian/control"
grep -qx 'debhelper-compat (= 13)' <<<"$deps" || fail "Build-Depends does not name debhelper-compat (= 13)"
# Alternatives or versions would need more than a name to compare.
if grep -v '^debhelper-compat ' <<<"$deps" | grep -E '\||\(' >&2; then fail "a Build-Depends above has an alternative or a version"; fi
plain=$(grep -v '^debhelper-compat ' <<<"$deps" | grep -v '<!nocheck>$' | sort)
check=$(grep '<!nocheck>$' <<<"$deps" | sed 's/ *<!nocheck>$//' | sort)
if grep '<' <<<"$plain" >&2; then fail "a Build-Depends above has a profile other than <!nocheck>"; fi
want_plain=$("$src/tools/deps.sh" --list build | grep -vx 'g++\|make' | sort)
want_check=$("$src/tools/deps.sh" --list check | sort)
diff <(echo "$want_plain") <(echo "$plain") >&2 || fail "Build-Depends (>) differ from the build set of tools/deps.sh (<)"
diff <(echo "$want_check") <(echo "$check") >&2 || fail "Build-Depends <!nocheck> (>) differ from the check set of tools/deps.sh (<)"
"$src/tools/deps.sh" --list package | grep -qx build-essential || fail "the package set does not name build-essential"
echo "ok: Build-Depends match the build and check sets"
