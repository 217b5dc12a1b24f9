#!/usr/bin/env bash
# make install, into a scratch prefix: the two programs, stripped; a desktop
# entry that a desktop's menu accepts and that offers the program for no
# file type (it opens none from its command line); the icon it names; the
# AppStream metadata, the man pages and the licence.
#   install.sh BUILD_DIR
set -u
build=$1
prefix=$(mktemp -d /tmp/lumette-e2e-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# As the Makefile's install does it.
cmake --install "$build" --prefix "$prefix" --strip >"$prefix/install.log" 2>&1 ||
  { cat "$prefix/install.log" >&2; fail "cmake --install failed"; }
for p in lumette bmpdump; do
  [ -x "$prefix/bin/$p" ] || fail "no bin/$p"
  sections=$(readelf -S -W "$prefix/bin/$p") || fail "bin/$p is not an ELF program"
  case $sections in *" .symtab "* | *" .debug_info "*) fail "bin/$p is not stripped" ;; esac
done

entry=$prefix/share/applications/lumette.desktop
[ -f "$entry" ] || fail "no share/applications/lumette.desktop"
out=$(desktop-file-validate "$entry" 2>&1) || fail "the desktop entry is not valid: $out"
[ -z "$out" ] || fail "desktop-file-validate warns: $out"
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Exec)" = lumette ] || fail "Exec is '$(value Exec)': the program takes no arguments, so it should start it bare"
[ -z "$(value MimeType)" ] || fail "the entry offers Lumette for '$(value MimeType)', but it opens no file it is given"
case ";$(value Categories)" in *";Graphics;"*) ;; *) fail "the entry is not in the Graphics menu: $(value Categories)" ;; esac
[ ! -e "$prefix/share/applications/mimeinfo.cache" ] || fail "the install wrote a MIME cache"
icon=$prefix/share/icons/hicolor/scalable/apps/$(value Icon).svg
[ -f "$icon" ] || fail "the icon named by the entry is not at $icon"
grep -q '<svg' "$icon" || fail "the icon is not an SVG picture"

for page in lumette bmpdump; do
  man=$prefix/share/man/man1/$page.1.gz
  [ -f "$man" ] || fail "no share/man/man1/$page.1.gz"
  MANWIDTH=80 man -l "$man" 2>/dev/null | grep -q "^NAME" || fail "man cannot show the installed $page(1)"
done
grep -q '^MIT License' "$prefix/share/doc/lumette/copyright" || fail "no MIT licence at share/doc/lumette/copyright"
metainfo=$prefix/share/metainfo/org.lumette.Lumette.metainfo.xml
[ -f "$metainfo" ] || fail "no AppStream metadata at $metainfo"
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || fail "appstreamcli validate-tree: $out"
fi
echo "ok: install"
