#!/usr/bin/env bash
# Makes sure the Debian packages of the named sets are installed. As root it
# installs what is missing; as anyone else it prints the one apt-get line to
# run and fails (with --advise it only prints the line and succeeds).
#
#   tools/deps.sh [--advise] SET...     e.g. tools/deps.sh build run
#   tools/deps.sh --list SET...         print the sets' packages, one a line
#
# Each make target names the sets it needs (see the Makefile), so that
# installing the program asks for no test tool. To add a package, put its
# Debian name in the set of the purpose it serves, in the table below: one
# set a line, packages separated by spaces. A new set needs only a new line
# here and its name where a make target calls this script.
set -eu

declare -A sets=(
  # compiling and linking the program, its tools and the sample pictures
  [build]="cmake ninja-build g++ make pkg-config qt6-base-dev qt6-svg-dev libgl-dev libegl-dev libglu1-mesa-dev libx11-dev libxcb1-dev"
  # what the program loads at run time without linking it: Qt's platform
  # plugins, its Wayland plugin, Mesa's EGL and OpenGL drivers
  [run]="qt6-qpa-plugins qt6-wayland libegl-mesa0 libgl1-mesa-dri"
  # make run's tour on a virtual X display, where there is no display; the
  # driver behind it (tools/xdrive.py) reads the screen with python3-xlib
  # and answers its questions about the pixels with python3-numpy
  [tour]="xvfb xdotool python3-xlib python3-numpy"
  # the in-process tests, which the Debian package's build runs too (they
  # are its Build-Depends marked <!nocheck>): GoogleTest, stb_image (the BMP
  # Suite test compares against it), Mesa's EGL and its software OpenGL
  # (llvmpipe)
  [check]="libgtest-dev libgmock-dev libstb-dev libegl-mesa0 libgl1-mesa-dri"
  # make test beyond the check set: the fuzz target (clang, libFuzzer), the
  # end-to-end tests under Xvfb (some under a window manager, openbox,
  # driven with wmctrl), the checks of the desktop entry, the AppStream
  # metadata, the man pages and the package, and the accessible tree read
  # over AT-SPI (its bus in a private D-Bus session, walked with pyatspi);
  # the driver of the end-to-end tests (tools/xdrive.py) reads the screen
  # with python3-xlib and looks at its pixels with python3-numpy
  [test]="clang libclang-rt-14-dev xvfb xdotool imagemagick adwaita-icon-theme libx11-dev desktop-file-utils appstream man-db groff-base dpkg-dev file openbox wmctrl at-spi2-core dbus-daemon python3-pyatspi python3-xlib python3-numpy"
  # make bench: Google Benchmark, stb_image (the decoder's reference), Qt's
  # OpenGL widgets (the plain Qt peer), the start-up probe and the views
  # under Xvfb, the keys that open a view for the wake-ups, and the script
  # that runs them all and prints the table (tools/bench.py)
  [bench]="libbenchmark-dev libstb-dev libqt6opengl6-dev xvfb xdotool x11-utils imagemagick adwaita-icon-theme libx11-dev python3"
  # make lint's checks of the sources: layout, clang-tidy (which reads the
  # build's compile commands with jq; the benchmarks' sources need the bench
  # set besides) and shellcheck
  [lint]="clang-format clang-tidy jq shellcheck"
  # make mutate: the script that makes the changes (the suite it runs needs
  # the test set besides)
  [mutate]="python3"
  # make package: dpkg-buildpackage with debhelper (debian/rules), and
  # lintian; build-essential, which every Debian package build takes for
  # granted (dpkg-buildpackage checks it); its Build-Depends are the build
  # set and, unless nocheck, the check set
  [package]="build-essential dpkg-dev debhelper fakeroot lintian"
  # make windows: the MinGW-w64 cross compiler, with the Windows headers
  # and libraries it builds against
  [windows]="g++-mingw-w64-x86-64"
  # the Windows build's test under Wine (make test installs it; the test is
  # skipped, reported as such, without it), with the fonts Wine draws its
  # caption buttons' symbols in, and the X Composite library Wine draws a
  # child window's OpenGL with (off the screen; only recommended by Wine's
  # package, so without it no view has a drawable)
  [wine]="wine wine64 fonts-wine libxcomposite1"
  # CI's check of the installed package in a clean root (tools/ci_root.py):
  # a virtual display to run it on, a screenshot, keys, man to show its
  # pages
  [installcheck]="python3 xvfb xdotool x11-apps man-db"
)

advise=0 list=0
case "${1:-}" in
  --advise) advise=1; shift ;;
  --list) list=1; shift ;;
esac
if [ $# -eq 0 ]; then
  echo "usage: tools/deps.sh [--advise|--list] SET... (sets: ${!sets[*]})" >&2
  exit 2
fi

wanted=()
for set in "$@"; do
  if [ -z "${sets[$set]+x}" ]; then
    echo "lumette: no package set '$set' (sets: ${!sets[*]})" >&2
    exit 2
  fi
  read -r -a words <<<"${sets[$set]}"
  wanted+=("${words[@]}")
done
# Each package once, in the order first named.
packages=()
declare -A seen=()
for p in "${wanted[@]}"; do
  [ -n "${seen[$p]+x}" ] && continue
  seen[$p]=1
  packages+=("$p")
done
if [ $list = 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ $advise = 1 ]; then
  echo "lumette: for $*, also install: sudo apt-get install ${missing[*]}" >&2
  exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "lumette: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null
  apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "lumette: missing packages for $*; run:" >&2
  echo "sudo apt-get install ${missing[*]}"
  exit 1
fi
