#!/usr/bin/env bash
# make package's Debian package, built from the build folder into a scratch
# one: its fields, what it holds (the two programs, stripped, and nothing of
# the tests or benchmarks), and the program unpacked into a scratch root
# and started from there on a virtual display, up to a picture drawn.
#   package.sh SOURCE_DIR BUILD_DIR SAMPLES_DIR
set -u
src=$1 build=$2 samples=$(cd "$3" && pwd)
. "$src/tools/xdrive.sh"
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-package-XXXXXX)"
work=$XD_WORK

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; xd_fail "cpack failed"; }
debs=("$work"/out/lumette_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  xd_fail "cpack made no single lumette_*.deb: ${debs[*]}"
fi
deb=${debs[0]}

# The fields. The version is the one project() names, and the package's
# file name carries it.
field() { dpkg-deb --field "$deb" "$1"; }
version=$(sed -n 's/^project(lumette VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || xd_fail "no version in the project() line of CMakeLists.txt"
[ "$(field Package)" = lumette ] || xd_fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || xd_fail "Version is '$(field Version)', project() says $version"
case $deb in */lumette_"${version}"_*.deb) ;; *) xd_fail "the file name $deb does not carry the version" ;; esac
[ "$(field Section)" = graphics ] || xd_fail "Section is '$(field Section)'"
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || xd_fail "the description has no long part: $description"
# Read off the binaries (Qt, GLU), and what is loaded without being linked.
field Depends | tr ',|' '\n' | sed 's/(.*//; s/ //g' >"$work/depends"
for p in libqt6widgets6 libglu1-mesa qt6-qpa-plugins qt6-wayland libegl-mesa0 libgl1-mesa-dri; do
  grep -qx "$p" "$work/depends" || xd_fail "Depends does not name $p: $(field Depends)"
done

# What it holds.
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$work/contents"
for f in /usr/bin/lumette /usr/bin/bmpdump /usr/share/applications/lumette.desktop \
  /usr/share/icons/hicolor/scalable/apps/lumette.svg /usr/share/metainfo/org.lumette.Lumette.metainfo.xml \
  /usr/share/man/man1/lumette.1.gz /usr/share/man/man1/bmpdump.1.gz /usr/share/doc/lumette/copyright; do
  grep -qx "$f" "$work/contents" || xd_fail "the package does not hold $f"
done
programs=$(grep -E '^/usr/(s?bin|lib|libexec)/.+[^/]$' "$work/contents" | sort | tr '\n' ' ')
[ "$programs" = "/usr/bin/bmpdump /usr/bin/lumette " ] || xd_fail "the package holds programs beyond lumette and bmpdump: $programs"

# Unpacked into a scratch root: stripped programs, a licence that is MIT.
root=$work/root
dpkg -x "$deb" "$root" || xd_fail "dpkg -x failed"
for p in lumette bmpdump; do
  sections=$(readelf -S -W "$root/usr/bin/$p") || xd_fail "$p is not an ELF program"
  case $sections in *" .symtab "* | *" .debug_info "*) xd_fail "/usr/bin/$p is not stripped" ;; esac
done
grep -q '^MIT License' "$root/usr/share/doc/lumette/copyright" || xd_fail "the copyright file is not the MIT licence"
"$root/usr/bin/bmpdump" "$samples/arrow-24bit.bmp" | head -c 2 | grep -qx P6 || xd_fail "the unpacked bmpdump writes no PPM"

# The unpacked program starts, paints its frame, and draws a picture
# dropped on it.
xd_start_lumette "$root/usr/bin/lumette"
xd_drop $((XD_FX + XD_FW / 2)) $((XD_MDI_TOP + XD_MDI_H / 2)) "$samples/arrow-24bit.bmp"
xd_wait_box 5 "$XD_RED" >/dev/null || xd_fail "the unpacked program did not draw the dropped picture"
xd_keys alt+f x
xd_wait_exit 5 || xd_fail "the unpacked program was still running 5 s after Alt+F, X"
[ "$XD_STATUS" -eq 0 ] || xd_fail "Exit ended the unpacked program with status $XD_STATUS"
echo "ok: package $(basename "$deb")"
