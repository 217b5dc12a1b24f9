#!/usr/bin/env bash
# Under a window manager (openbox): the frame's window rectangle, its
# decorations included, stands 50 px in from the screen's edges; resizes
# made by the window manager reach the MDI area, a resize back to a size the
# frame had before among them, from wmctrl and from a drag of the frame's
# corner alike.
#   wm.sh LUMETTE
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-wm-XXXXXX)"
work=$XD_WORK
xd_start_wm
xd_start_lumette "$lumette"

# 1280 x 800 screen: the frame from 50,50 to 1230,750, decorations and all.
outer_is() {
  xd_outer "$XD_FRAME" && [ "$XD_OX $XD_OY $XD_OW $XD_OH" = "$1" ]
}
xd_until 5 outer_is "50 50 1180 700" ||
  xd_fail "the frame's rectangle with its decorations is ${XD_OW}x$XD_OH at $XD_OX,$XD_OY, not 1180x700 at 50,50"
xd_measure
first_w=$XD_FW first_h=$XD_FH
xd_shot "$work/placed.png"

# The MDI area fills the frame's client area below the menu bar: no strip of
# bare frame background at its right or bottom edge.
fills() {
  xd_geometry "$XD_FRAME" || return 1
  [ "$WIDTH $HEIGHT" = "$1 $2" ] || return 1
  xd_shot "$work/fills.png"
  [ "$(xd_pixel "$work/fills.png" $((X + WIDTH - 3)) $((Y + HEIGHT - 3)))" = "$XD_MDI_COLOUR" ] &&
    [ "$(xd_pixel "$work/fills.png" $((X + WIDTH - 3)) $((Y + HEIGHT / 2)))" = "$XD_MDI_COLOUR" ] &&
    [ "$(xd_pixel "$work/fills.png" $((X + WIDTH / 2)) $((Y + HEIGHT - 3)))" = "$XD_MDI_COLOUR" ]
}
resize() {  # by the window manager, as wmctrl asks it to
  wmctrl -i -r "$XD_FRAME" -e "0,-1,-1,$1,$2" || xd_fail "wmctrl could not resize the frame"
  xd_until 5 fills "$1" "$2" || xd_fail "after the window manager resized the frame to $1 x $2, the MDI area does not fill it"
}
resize $((first_w - 200)) $((first_h - 150))
resize "$first_w" "$first_h"
resize $((first_w - 100)) $((first_h - 100))
resize "$first_w" "$first_h"

# Dragging the frame's bottom right corner 100 px in and back out.
xd_outer "$XD_FRAME"
corner_x=$((XD_OX + XD_OW - 2)) corner_y=$((XD_OY + XD_OH - 2))
xdotool mousemove "$corner_x" "$corner_y" mousedown 1
for step in 25 50 75 100 75 50 25 0; do
  xdotool mousemove $((corner_x - step)) $((corner_y - step))
  sleep 0.05
done
xdotool mouseup 1
xd_until 5 fills "$first_w" "$first_h" ||
  xd_fail "after a drag of the frame's corner in and back out, the MDI area does not fill the frame"
xd_shot "$work/dragged.png"
echo "ok: wm"
