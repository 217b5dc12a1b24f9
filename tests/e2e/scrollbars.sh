#!/usr/bin/env bash
# The MDI area has scroll bars: a view that the frame, made smaller, leaves
# partly outside the area can be scrolled to with them, on both axes, and
# back; with the view maximised there are none.
#   scrollbars.sh LUMETTE SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1 samples=$(cd "$2" && pwd)
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-scrollbars-XXXXXX)"
work=$XD_WORK
xd_start_lumette "$lumette"

# One view, the arrow on its cube, in its first place at the area's top left.
xd_drop $((XD_FX + XD_FW / 3)) $((XD_MDI_TOP + XD_MDI_H / 3)) "$samples/arrow-24bit.bmp"
xd_wait_box 5 "$XD_YELLOW" >/dev/null || xd_fail "the arrow dropped on the frame does not show"
xd_shot "$work/whole.png"
xd_arrow_upright "$work/whole.png" || xd_fail "the arrow does not show whole before the frame shrinks: $XD_WHY"
read -r -a yellow <<<"$(xd_box "$work/whole.png" "$XD_YELLOW")"

# The frame shrinks until the picture's bottom right quadrant lies outside
# the MDI area, well clear of it.
small_w=$((yellow[0] - XD_FX - 40)) small_h=$((yellow[1] - XD_FY - 40))
xdotool windowsize "$XD_FRAME" "$small_w" "$small_h" || xd_fail "could not resize the frame"
area="${small_w}x$((small_h - (XD_MDI_TOP - XD_FY)))+$XD_FX+$XD_MDI_TOP"
shrunk() { xd_shot "$work/shrunk.png" && xd_none "$work/shrunk.png" "$XD_YELLOW" && xd_box "$work/shrunk.png" "$XD_RED" "$area" >/dev/null; }
xd_until 5 shrunk || xd_fail "after the frame shrank to $small_w x $small_h, the arrow's bottom right quadrant still shows (or its top left is gone)"

# The wheel over the bottom and the right edge of the area turns the
# scroll bars there, to their far end: the view's part that lay outside
# comes into sight, the picture's bottom right corner (that of its yellow
# quadrant, black beyond) inside the area.
right=$((XD_FX + small_w - 6)) bottom=$((XD_FY + small_h - 6))
xdotool mousemove $((XD_FX + small_w / 2)) "$bottom" click --repeat 30 --delay 20 5
xdotool mousemove "$right" $((XD_MDI_TOP + (small_h - (XD_MDI_TOP - XD_FY)) / 2)) click --repeat 30 --delay 20 5
scrolled() {
  xd_shot "$work/scrolled.png"
  local box
  local -a b
  box=$(xd_box "$work/scrolled.png" "$XD_YELLOW" "$area") || return 1
  read -r -a b <<<"$box"
  [ "${b[2]}" -lt $((XD_FX + small_w - 20)) ] && [ "${b[3]}" -lt $((XD_FY + small_h - 20)) ] &&
    [ "$(xd_pixel "$work/scrolled.png" $((b[2] + 1)) $((b[3] - 3)))" = "0,0,0" ] &&
    [ "$(xd_pixel "$work/scrolled.png" $((b[2] - 3)) $((b[3] + 1)))" = "0,0,0" ]
}
xd_until 5 scrolled || xd_fail "scrolling to the bottom right did not bring the picture's far corner into sight"

# Scrolled back, and maximised by a double click on its caption, the view
# fills the area: no scroll bar takes its bottom rows or right columns.
xdotool mousemove $((XD_FX + small_w / 2)) "$bottom" click --repeat 30 --delay 20 4
xdotool mousemove "$right" $((XD_MDI_TOP + (small_h - (XD_MDI_TOP - XD_FY)) / 2)) click --repeat 30 --delay 20 4
xd_until 5 shrunk || xd_fail "scrolling back to the top left did not bring the view back to its place"

# Scrolled away again, then Tile: the view fills the area, which needs no
# scroll bars then (a scroll bar left over would have shifted it).
xdotool mousemove $((XD_FX + small_w / 2)) "$bottom" click --repeat 2 --delay 50 5
xd_keys alt+w t
tiled() {
  xd_shot "$work/tiled.png"
  [ "$(xd_pixel "$work/tiled.png" "$right" "$bottom")" = "0,0,0" ] && xd_box "$work/tiled.png" "$XD_RED" "$area" >/dev/null &&
    [ "$(xd_pixel "$work/tiled.png" $((XD_FX + 1)) $(((XD_MDI_TOP + bottom) / 2)))" != "$XD_MDI_COLOUR" ]
}
xd_until 5 tiled || xd_fail "after scrolling and Tile the view does not fill the MDI area from its top left"
xdotool mousemove $((XD_FX + small_w / 2)) $((XD_MDI_TOP + 8)) click --repeat 2 --delay 80 1
maximised() {
  xd_shot "$work/maximised.png"
  [ "$(xd_pixel "$work/maximised.png" "$right" "$bottom")" = "0,0,0" ] &&
    [ "$(xd_pixel "$work/maximised.png" $((XD_FX + 3)) "$bottom")" = "0,0,0" ] &&
    [ "$(xd_pixel "$work/maximised.png" "$right" $((XD_MDI_TOP + 3)))" = "0,0,0" ]
}
xd_until 5 maximised || xd_fail "the maximised view does not fill the MDI area to its edges"
echo "ok: scrollbars"
