#!/usr/bin/env bash
# make package's Debian package, built the same way (tools/package.sh:
# dpkg-buildpackage on a copy of the source tree) into a scratch folder:
# lintian's verdict, its fields, what it holds (the two programs, stripped
# and hardened, and nothing of the tests or benchmarks), and the program
# unpacked into a scratch root and started from there on a virtual display,
# up to a picture drawn. The package's build runs with nocheck: the tests it
# would run are this suite's in-process ones, which run beside this test,
# and building them again would only double the time. Skipped (77), after
# all the other checks, where lintian is not installed (tools/deps.sh
# package installs it, with debhelper).
#   package.sh SOURCE_DIR BUILD_DIR SAMPLES_DIR
set -u
src=$1 build=$2 samples=$(cd "$3" && pwd)
. "$src/tools/xdrive.sh"
if ! command -v dpkg-buildpackage >/dev/null || ! command -v dh >/dev/null; then
  echo "skipped: no dpkg-buildpackage or debhelper (tools/deps.sh package installs them)"
  exit 77
fi
lintian=1
command -v lintian >/dev/null || lintian=0
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-package-XXXXXX)"
work=$XD_WORK

no_lintian=()
[ $lintian = 1 ] || no_lintian=(--no-lintian)
DEB_BUILD_OPTIONS=nocheck JOBS=${CMAKE_BUILD_PARALLEL_LEVEL:-2} \
  "$src/tools/package.sh" "${no_lintian[@]}" "$work/out" >"$work/package.out" 2>"$work/package.err" ||
  { cat "$work/package.err" >&2; xd_fail "tools/package.sh failed"; }
deb=$(tail -1 "$work/package.out")
debs=("$work"/out/lumette_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ "${debs[0]}" != "$deb" ] || [ ! -f "$deb" ]; then
  xd_fail "tools/package.sh made no single lumette_*.deb, or names another: ${debs[*]} (it printed '$deb')"
fi
if [ $lintian = 1 ]; then
  # tools/package.sh has failed on any error or warning; none is shown
  # either. Of its informational tags, none says that the programs miss
  # Debian's hardening or carry sections a stripped program does not.
  if grep -E '^[EW]: |^I: .*(hardening-|binary-has-unneeded-section)' "$work/package.err" >&2; then
    xd_fail "lintian reports the tags above"
  fi
fi

# The fields. The version is the one the build knows (project(), read off
# debian/changelog), and the package's file name carries it.
field() { dpkg-deb --field "$deb" "$1"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || xd_fail "no CMAKE_PROJECT_VERSION in $build/CMakeCache.txt"
[ "$(field Package)" = lumette ] || xd_fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || xd_fail "Version is '$(field Version)', the build says $version"
[ "$(field Maintainer)" = "Lumette developers <lumette@lists.lumette.org>" ] || xd_fail "Maintainer is '$(field Maintainer)'"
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

# Unpacked into a scratch root: stripped programs, linked to bind all
# symbols at start (Debian's hardening, with relro), and a copyright file
# in Debian's machine-readable form holding the MIT licence, word for word.
root=$work/root
dpkg -x "$deb" "$root" || xd_fail "dpkg -x failed"
for p in lumette bmpdump; do
  sections=$(readelf -S -W "$root/usr/bin/$p") || xd_fail "$p is not an ELF program"
  case $sections in *" .symtab "* | *" .debug_info "* | *" .comment "*) xd_fail "/usr/bin/$p is not stripped" ;; esac
  dynamic=$(readelf -d -W "$root/usr/bin/$p")
  grep -q 'FLAGS.*BIND_NOW\|FLAGS_1.*NOW' <<<"$dynamic" || xd_fail "/usr/bin/$p is not linked with -z now"
  readelf -l -W "$root/usr/bin/$p" | grep -q GNU_RELRO || xd_fail "/usr/bin/$p has no RELRO segment"
done
copyright=$root/usr/share/doc/lumette/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  xd_fail "the copyright file is not in the machine-readable format: $(head -1 "$copyright")"
# The licence's text, past its title and copyright line, as the stand-alone
# paragraph "License: Expat" holds it (one space in, "." for a blank line).
awk 'on { print; next } prev == "" && $0 == "License: Expat" { on = 1 } { prev = $0 }' "$copyright" |
  sed 's/^ //; s/^\.$//' >"$work/licence"
tail -n +5 "$src/LICENSE" | diff - "$work/licence" >&2 || xd_fail "the copyright file does not hold the text of LICENSE"
"$root/usr/bin/bmpdump" "$samples/arrow-24bit.bmp" | head -c 2 | grep -qx P6 || xd_fail "the unpacked bmpdump writes no PPM"

# The unpacked program starts, paints its frame, and draws a picture
# dropped on it.
xd_start_lumette "$root/usr/bin/lumette"
xd_drop $((XD_FX + XD_FW / 2)) $((XD_MDI_TOP + XD_MDI_H / 2)) "$samples/arrow-24bit.bmp"
xd_wait_box 5 "$XD_RED" >/dev/null || xd_fail "the unpacked program did not draw the dropped picture"
xd_keys alt+f x
xd_wait_exit 5 || xd_fail "the unpacked program was still running 5 s after Alt+F, X"
[ "$XD_STATUS" -eq 0 ] || xd_fail "Exit ended the unpacked program with status $XD_STATUS"
if [ $lintian = 0 ]; then
  rm -rf "$work/out"
  echo "skipped: the package passed its checks, but lintian is not installed (tools/deps.sh package installs it)"
  exit 77
fi
echo "ok: package $(basename "$deb")"
