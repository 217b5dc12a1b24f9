#!/usr/bin/env bash
# make install, into a scratch prefix: the program, a desktop entry that a
# desktop's menu and a file manager accept (offered for .bmp files), and the
# icon it names.
#   install.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d /tmp/lumette-e2e-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || { cat "$prefix/install.log" >&2; fail "cmake --install failed"; }
[ -x "$prefix/bin/lumette" ] || fail "no bin/lumette"
entry=$prefix/share/applications/lumette.desktop
[ -f "$entry" ] || fail "no share/applications/lumette.desktop"
out=$(desktop-file-validate "$entry" 2>&1) || fail "the desktop entry is not valid: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Exec)" = lumette ] || fail "Exec is '$(value Exec)': the program takes no arguments, so it should start it bare"
case ";$(value MimeType)" in *";image/bmp;"*) ;; *) fail "MimeType does not list image/bmp" ;; esac
grep -qE '^image/bmp=(.*;)?lumette\.desktop;' "$prefix/share/applications/mimeinfo.cache" 2>/dev/null ||
  fail "the folder's MIME cache does not offer lumette.desktop for image/bmp"
icon=$prefix/share/icons/hicolor/scalable/apps/$(value Icon).svg
[ -f "$icon" ] || fail "the icon named by the entry is not at $icon"
grep -q '<svg' "$icon" || fail "the icon is not an SVG picture"
echo "ok: install"
