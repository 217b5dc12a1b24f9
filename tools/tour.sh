#!/usr/bin/env bash
# A short tour of Lumette on a virtual X display, for a machine without one
# (make run calls it there): two new views, a sample picture loaded through
# the open-file dialog, another dropped on the frame, a timer started, the
# views tiled. Screenshots go to build/tour/; their paths are printed.
#   tools/tour.sh [BUILD_DIR]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd) || exit 1
# shellcheck source=xdrive.sh
. "$root/tools/xdrive.sh"
[ -x "$build/bin/lumette" ] || { echo "tour: no $build/bin/lumette; run make first" >&2; exit 1; }
export PATH="$build/bin:$PATH"
samples=$build/samples
out=$build/tour
mkdir -p "$out"
rm -f "$out"/*.png

XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-tour-XXXXXX)"
shots=()
shot() {
  xd_shot "$out/$1.png"
  shots+=("$out/$1.png")
  echo "  $1: $2" >&2
}

echo "tour: Lumette on a virtual display ($DISPLAY)" >&2
# Started in the samples' folder, where the open-file dialog then opens.
cd "$samples" || exit 1
xd_start_lumette "$build/bin/lumette"
shot 01-start "the frame, empty"

xd_menu 3 1         # Windows, New OpenGL window, with the pointer
xd_keys alt+w n     # and once more with the keyboard
xd_menu_count 1
[ "$XD_N" -eq 4 ] || xd_fail "two New OpenGL window did not make two views"
shot 02-two-views "Windows, New OpenGL window, twice"

xd_keys alt+f l
xd_wait_window "BMP FILE TO LOAD" || xd_fail "File, Load Bitmap opened no dialog"
xdotool windowfocus --sync "$XD_DIALOG" type --delay 10 "$samples/arrow-24bit.bmp"
sleep 0.2
shot 03-dialog "File, Load Bitmap, a sample's path typed"
xdotool key Return
xd_wait_box 5 "$XD_RED" >/dev/null || xd_fail "the picture did not show"
shot 04-loaded "the picture on the active view's cube"

corner_x=$((XD_FX + XD_FW - 10)) corner_y=$((XD_FY + XD_FH - 10))
xd_drop $corner_x $corner_y "$samples/checker-24bit.bmp"
xd_wait_box 5 "$XD_MAGENTA" >/dev/null || xd_fail "the dropped picture did not show"
shot 05-dropped "another sample dropped on the frame: a view of its own"

xd_menu 2 1         # Timers, Start Timer
sleep 1.5
shot 06-timer "Timers, Start Timer: the cube turns 10 degrees a second"

xd_menu 3 2         # Windows, Tile
sleep 1
shot 07-tile "Windows, Tile"

xd_menu 1 2         # File, Exit
xd_wait_exit 2 || xd_fail "the program did not end after File, Exit"
echo "tour: done; the program ended with status $XD_STATUS. Screenshots:" >&2
printf '%s\n' "${shots[@]}"
