#!/usr/bin/env bash
# View windows as a user makes and arranges them: New OpenGL window by the
# pointer and by the keyboard, Tile, pictures dropped on each view (the
# arrow upright and unmirrored), Cascade, the window list in the File menu,
# Ctrl+F4, and Exit from the menu ending the program with status 0.
#   windows.sh LUMETTE SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tools/xdrive.sh
. "$here/../../tools/xdrive.sh"
lumette=$1 samples=$(cd "$2" && pwd)
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-windows-XXXXXX)"
work=$XD_WORK
xd_start_lumette "$lumette"

# File: Load Bitmap, Exit. Windows: New OpenGL window, Tile, Cascade.
xd_menu_count 1
[ "$XD_N" -eq 2 ] || xd_fail "the File menu has $XD_N entries with no view open, not 2"

xd_menu 3 1                  # Windows, New OpenGL window
xd_keys alt+w n              # and again by the keyboard
xd_menu_count 1
[ "$XD_N" -eq 4 ] || xd_fail "the File menu lists $((XD_N - 2)) view windows after two New OpenGL window, not 2"

xd_menu 3 2                  # Windows, Tile
half=$((XD_FW / 2))
left_x=$((XD_FX + half / 2)) right_x=$((XD_FX + half + half / 2)) mid_y=$((XD_MDI_TOP + XD_MDI_H / 2))
left="${half}x${XD_MDI_H}+$XD_FX+$XD_MDI_TOP" right="${half}x${XD_MDI_H}+$((XD_FX + half))+$XD_MDI_TOP"
# Side by side, the two views fill the MDI area, its far corner too, which
# views at their first places leave free.
tiled() {
  xd_shot "$work/tiled.png"
  [ "$(xd_pixel "$work/tiled.png" "$left_x" "$mid_y")" = "0,0,0" ] &&
    [ "$(xd_pixel "$work/tiled.png" "$right_x" "$mid_y")" = "0,0,0" ] &&
    [ "$(xd_pixel "$work/tiled.png" $((XD_FX + XD_FW - 30)) $((XD_FY + XD_FH - 30)))" = "0,0,0" ]
}
xd_until 5 tiled || xd_fail "after Tile the two views do not stand side by side"

# A picture dropped on each view goes onto that view's cube.
xd_drop "$left_x" "$mid_y" "$samples/arrow-24bit.bmp"
xd_wait_box 5 "$XD_RED" "$left" >/dev/null || xd_fail "the arrow dropped on the left view does not show there"
xd_drop "$right_x" "$mid_y" "$samples/checker-24bit.bmp"
xd_wait_box 5 "$XD_MAGENTA" "$right" >/dev/null || xd_fail "the checker dropped on the right view does not show there"
xd_shot "$work/dropped.png"
xd_arrow_upright "$work/dropped.png" "$left" || xd_fail "the arrow is not upright and unmirrored: $XD_WHY"
xd_none "$work/dropped.png" "$XD_MAGENTA" "$left" || xd_fail "the checker shows on the left view too"
xd_none "$work/dropped.png" "$XD_RED" "$right" || xd_fail "the arrow shows on the right view too"
xd_menu_count 1
[ "$XD_N" -eq 4 ] || xd_fail "a drop on a view changed the number of views"

# Cascade: the views overlap and the active one hides the other's cube.
xd_keys alt+w c
front() {  # sets on_top to the picture that shows alone
  xd_shot "$work/front.png"
  local arrow=0 checker=0
  xd_box "$work/front.png" "$XD_RED" >/dev/null && arrow=1
  xd_box "$work/front.png" "$XD_MAGENTA" >/dev/null && checker=1
  on_top=""
  [ $((arrow + checker)) -eq 1 ] || return 1
  [ $arrow -eq 1 ] && on_top=arrow || on_top=checker
}
xd_until 5 front || xd_fail "after Cascade both pictures still show (or none)"

# The window list at the foot of the File menu brings the view chosen to
# the front: its two entries show the two pictures, by the keyboard (Alt+F
# and the entry's digit) and by the pointer alike.
xd_keys alt+f 1
xd_until 3 front || xd_fail "after Alt+F 1 no single picture shows"
first=$on_top
xd_keys alt+f 2
{ xd_until 3 front && [ "$on_top" != "$first" ]; } || xd_fail "Alt+F 2 left the $first in front"
second=$on_top
xd_menu 1 3
{ xd_until 3 front && [ "$on_top" = "$first" ]; } || xd_fail "the first window list entry, clicked, did not bring back the $first"
xd_menu 1 4
{ xd_until 3 front && [ "$on_top" = "$second" ]; } || xd_fail "the second window list entry, clicked, did not bring back the $second"

# Tile again: both pictures side by side once more.
xd_menu 3 2
{ xd_wait_box 5 "$XD_RED" >/dev/null && xd_wait_box 5 "$XD_MAGENTA" >/dev/null; } ||
  xd_fail "after Tile the two pictures do not both show"

# Ctrl+F4 closes the active view, then the other one.
closed=$on_top
xd_keys ctrl+F4
colour=$XD_RED other=$XD_MAGENTA
[ "$closed" = checker ] && colour=$XD_MAGENTA other=$XD_RED
xd_wait_gone 5 "$colour" || xd_fail "Ctrl+F4 did not close the view with the $closed"
xd_box "$XD_WORK/poll.png" "$other" >/dev/null || xd_fail "Ctrl+F4 closed the other view as well"
xd_keys ctrl+F4
xd_wait_gone 5 "$other" || xd_fail "a second Ctrl+F4 did not close the last view"
xd_menu_count 1
[ "$XD_N" -eq 2 ] || xd_fail "the File menu still lists $((XD_N - 2)) views after both were closed"

# Exit, by the pointer: the program ends at once with status 0.
xd_menu 1 2
xd_wait_exit 2 || xd_fail "the program was still running 2 s after File, Exit"
[ "$XD_STATUS" -eq 0 ] || xd_fail "File, Exit ended the program with status $XD_STATUS"
echo "ok: windows"
