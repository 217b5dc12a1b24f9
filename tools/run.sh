#!/usr/bin/env bash
# make run: starts Lumette on the desktop it finds.
set -eu
cd "$(dirname "$0")/.."
bin=build/bin/lumette
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$bin"
fi
if [ -x tools/tour.sh ]; then
  exec tools/tour.sh
fi
echo "lumette: no display (DISPLAY and WAYLAND_DISPLAY are unset)" >&2
exit 1
