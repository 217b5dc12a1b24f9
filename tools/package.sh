#!/usr/bin/env bash
# Builds the Debian package as Debian does, with dpkg-buildpackage -us -uc -b
# (debian/rules), on a copy of the source tree in OUT_DIR/lumette-<version>,
# so that neither the packaging's build nor its files in debian/ mix with
# the developer's tree. dpkg-buildpackage writes its results beside that
# copy: OUT_DIR/lumette_<version>_<arch>.deb (with its -dbgsym package, the
# .buildinfo and the .changes). Then lintian checks them: any error or
# warning fails. make package runs this with OUT_DIR build/package.
#
#   tools/package.sh [--no-lintian] OUT_DIR
#
# DEB_BUILD_OPTIONS passes through: nocheck builds no tests (and, through
# the nocheck profile, needs none of their packages), parallel=N sets the
# jobs (JOBS, else all cores, when it is not given). The last line printed
# is the path of the .deb.
set -euo pipefail
lint=1
if [ "${1:-}" = --no-lintian ]; then lint=0; shift; fi
[ $# -eq 1 ] || { echo "usage: tools/package.sh [--no-lintian] OUT_DIR" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
tree=$out/lumette-$version
rm -rf "$tree" "$out"/lumette_* "$out"/lumette-dbgsym_*
mkdir -p "$tree"

# The copy: in a git checkout the files git knows of or would take (tracked
# or new, not ignored) as they stand in the working tree, uncommitted
# changes included; otherwise everything but the build folders.
if [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$src" ]; then
  # (A file deleted but not yet committed is listed, and left out.)
  git -C "$src" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do if [ -e "$src/$f" ]; then printf '%s\0' "$f"; fi; done |
    tar -C "$src" --null -T - -cf - | tar -C "$tree" -xf -
else
  tar -C "$src" --exclude=./build --exclude='./build-*' --exclude-vcs -cf - . | tar -C "$tree" -xf -
fi

options=${DEB_BUILD_OPTIONS:-}
case " $options " in *" parallel="*) ;; *) options="$options parallel=${JOBS:-$(nproc)}" ;; esac
profiles=()
case " $options " in *" nocheck "*) profiles=(-Pnocheck) ;; esac
log=$out/lumette_${version}_${arch}.build.log
echo "lumette: dpkg-buildpackage -us -uc -b${profiles:+ ${profiles[*]}} in $tree (DEB_BUILD_OPTIONS=${options# }; log: $log)" >&2
# debian/rules is a makefile: what a make above this script was given on
# its command line (make package DEB_BUILD_OPTIONS=nocheck JOBS=5) would
# reach it through MAKEFLAGS and override what is set here, parallel=N
# among it. It starts afresh.
unset MAKEFLAGS MFLAGS MAKEOVERRIDES MAKELEVEL
if ! (cd "$tree" && DEB_BUILD_OPTIONS=${options# } dpkg-buildpackage -us -uc -b "${profiles[@]}") >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "lumette: dpkg-buildpackage failed; the whole log is $log, the tree $tree" >&2
  exit 1
fi
deb=$out/lumette_${version}_${arch}.deb
changes=$out/lumette_${version}_${arch}.changes
[ -f "$deb" ] || { echo "lumette: dpkg-buildpackage made no $deb" >&2; exit 1; }
# The copy has done its work (the log keeps what happened in it).
rm -rf "$tree"

if [ $lint = 1 ]; then
  # The .changes names the .buildinfo and both packages: lintian checks them
  # all. Its informational tags show too (-I), though only an error or a
  # warning fails.
  # (Its note that it runs as root is left out: CI and make package as root
  # run it so.)
  status=0
  lintian -I --fail-on error,warning "$changes" >"$out/lintian.log" 2>&1 || status=$?
  grep -vx 'running with root privileges is not recommended!' "$out/lintian.log" >&2 || true
  [ $status -eq 0 ] || { echo "lumette: lintian reports errors or warnings on $changes" >&2; exit 1; }
fi
echo "$deb"
