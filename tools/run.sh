#!/usr/bin/env bash
# make run: starts Lumette on the desktop it finds. With no display at all
# (no X11, no Wayland, no Qt platform named), it takes a short tour of the
# program on a virtual X display instead and prints where its screenshots
# are (tools/tour.py).
set -eu
cd "$(dirname "$0")/.."
bin=build/bin/lumette
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$bin"
fi
if [ -x tools/tour.py ]; then
  tools/deps.sh tour
  cmake --build build --target xdnd_drag >/dev/null  # the tour drops files with it
  echo "lumette: no display (DISPLAY and WAYLAND_DISPLAY are unset); touring it on a virtual one" >&2
  exec tools/tour.py build
fi
echo "lumette: no display (DISPLAY and WAYLAND_DISPLAY are unset)" >&2
exit 1
