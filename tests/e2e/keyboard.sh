#!/usr/bin/env bash
# The keyboard, under a window manager (openbox), as the platform has it:
# F10 and a lone Alt put the menu bar in keyboard mode, which shows (its
# first title marked), Down opens that menu, Esc closes it and leaves the
# title marked, Esc again leaves keyboard mode; Alt+- opens the active
# view's system menu (Restore, Move, Size, Minimize, Maximize, Close, Next),
# and each of its entries works from the keyboard: Move and Size with the
# arrow keys and Enter, Esc putting the view back.
#   keyboard.sh LUMETTE
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-keyboard-XXXXXX)"
work=$XD_WORK
xd_start_wm
xd_start_lumette "$lumette"
# (the frame's last pixels, at its edge, are dark)
area="$((XD_FW - 3))x$((XD_MDI_H - 3))+${XD_FX}+${XD_MDI_TOP}"
bar="$((XD_FW / 3))x$((XD_MDI_TOP - XD_FY))+${XD_FX}+${XD_FY}"
xd_shot "$work/plain.png"

# ---- keyboard mode of the menu bar
bar_is() { xd_shot "$work/bar.png" && xd_same "$work/bar.png" "$work/plain.png" "$bar"; }
marked() { ! bar_is; }
for k in F10 Alt_L; do
  xd_keys "$k"
  xd_until 5 marked || xd_fail "$k did not mark the menu bar's first title"
  xd_shot "$work/marked-$k.png"
  xdotool key Down
  xd_until 5 _xd_find_popup || xd_fail "Down after $k opened no menu"
  xdotool key Escape
  xd_until 5 _xd_popup_closed || xd_fail "Esc did not close the menu opened from keyboard mode"
  xd_shot "$work/after-esc.png"
  xd_same "$work/after-esc.png" "$work/marked-$k.png" "$bar" ||
    xd_fail "after Esc closed the menu, the menu bar does not show keyboard mode as after $k"
  xdotool key Escape
  xd_until 5 bar_is || xd_fail "a second Esc did not leave keyboard mode"
done
# The same key once more leaves keyboard mode too.
for k in F10 Alt_L; do
  xd_keys "$k"
  xd_until 5 marked || xd_fail "$k did not mark the menu bar's first title"
  xdotool key "$k"
  xd_until 5 bar_is || xd_fail "$k a second time did not leave keyboard mode"
done

# ---- the view's system menu
# A new view is black all over: its client area is the black box in the
# MDI area.
# The black pixels white, all others black.
black_mask=(-fill red -opaque "rgb(0,0,0)" -fill black +opaque red -fill white -opaque red)
# (Measured here rather than with xd_box: the view stands in the area's
# corner, where the trimming that finds a box takes its background from.)
view_box() {
  xd_shot "$work/view.png" || return 1
  local out w h x y
  out=$(convert "$work/view.png" -crop "$area" +repage -alpha off "${black_mask[@]}" -bordercolor black -border 1 \
    -format '%[fx:maxima] %@' info: 2>/dev/null) || return 1
  [ "${out%% *}" = 1 ] || return 1
  out=${out#* }
  w=${out%%x*} out=${out#*x}
  h=${out%%+*} out=${out#*+}
  x=${out%%+*} y=${out#*+}
  XD_BOX="$((XD_FX + x - 1)) $((XD_MDI_TOP + y - 1)) $((XD_FX + x - 1 + w)) $((XD_MDI_TOP + y - 1 + h))"
}
box_is() { view_box && [ "$XD_BOX" = "$1" ]; }
# The new view's box once it has settled: two readings apart agree (on a
# busy machine the first frames can show the view before its final size).
settled_box() {
  view_box || return 1
  local first=$XD_BOX
  sleep 0.5
  view_box && [ "$XD_BOX" = "$first" ]
}
xd_keys alt+w n
xd_until 10 settled_box || xd_fail "Alt+W, N opened no view"
start=$XD_BOX
read -r x0 y0 x1 y1 <<<"$start"
# sysmenu KEYS...: Alt+-, then the keys in the menu.
sysmenu() {
  xd_keys alt+minus
  xd_until 5 _xd_find_popup || xd_fail "Alt+- opened no system menu"
  [ $# -gt 0 ] && xdotool key --delay 60 "$@"
}

# Its entries, read as xd_open_menu reads a menu's (text in black): six,
# Restore being grayed on a view in its normal state.
sysmenu
g=$(xdotool getwindowgeometry --shell "$XD_POPUP")
eval "$(echo "$g" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
XD_PX=$X XD_PY=$Y XD_PW=$WIDTH XD_PH=$HEIGHT
sleep 0.3
xd_shot "$work/menu.png"
_xd_menu_rows
[ ${#XD_ITEMS[@]} = 6 ] || xd_fail "the system menu shows ${#XD_ITEMS[@]} entries in black, not 6"
[ "$XD_PX" -ge "$XD_FX" ] && [ "$XD_PX" -lt "$x0" ] || [ "$XD_PX" -lt $((x0 + 40)) ] ||
  xd_fail "the system menu opened at $XD_PX,$XD_PY, not at the view's corner ($x0,$y0)"
xdotool key Escape
xd_until 5 _xd_popup_closed || xd_fail "Esc did not close the system menu"

# Move: three steps right and two down, 8 pixels each; Enter keeps them.
sysmenu m Right Right Right Down Down Return
moved="$((x0 + 24)) $((y0 + 16)) $((x1 + 24)) $((y1 + 16))"
xd_until 5 box_is "$moved" || xd_fail "Move, 3 x Right, 2 x Down, Enter: the view's client is at $XD_BOX, not $moved"
# Esc puts it back where the move began.
sysmenu m Left Left Up Escape
sleep 0.5
box_is "$moved" || xd_fail "Move ended with Esc left the view at $XD_BOX, not at $moved"
# Size: Right picks the right edge, two more move it; Down the bottom edge, one more moves it.
sysmenu s Right Right Right Down Down Return
sized="$((x0 + 24)) $((y0 + 16)) $((x1 + 40)) $((y1 + 24))"
xd_until 5 box_is "$sized" || xd_fail "Size, Right x 3, Down x 2, Enter: the view's client is at $XD_BOX, not $sized"

# Minimize, then Restore, from the menu; Maximize fills the area.
sysmenu n
mini() { view_box; [ "$XD_BOX" != "$sized" ]; }
xd_until 5 mini || xd_fail "Minimize from the system menu left the view as it was"
# Minimised: Size is grayed, so its letter does nothing and the menu stays.
sysmenu s
sleep 0.5
_xd_popups | grep -qx "$XD_POPUP" || xd_fail "Size was not grayed on a minimised view: its letter closed the menu"
xdotool key r
xd_until 5 box_is "$sized" || xd_fail "Restore from the system menu did not bring the view back to $sized (it is at $XD_BOX)"
sysmenu x
full() {
  view_box || return 1
  local -a b
  read -r -a b <<<"$XD_BOX"
  [ "${b[0]}" -le $((XD_FX + 2)) ] && [ "${b[2]}" -ge $((XD_FX + XD_FW - 5)) ] && [ "${b[3]}" -ge $((XD_FY + XD_FH - 5)) ]
}
xd_until 5 full || xd_fail "Maximize from the system menu did not make the view fill the area ($XD_BOX)"
# Maximised: its system menu opens from the menu bar; Move is grayed.
sysmenu m
sleep 0.5
_xd_popups | grep -qx "$XD_POPUP" || xd_fail "Move was not grayed on a maximised view"
xdotool key r
xd_until 5 box_is "$sized" || xd_fail "Restore of the maximised view did not bring it back to $sized (it is at $XD_BOX)"

# Next: with a second view open (the active one), tiled, the active one on
# the left (Tile takes the topmost first); Next activates the other, which
# then moves.
# views FILE: "x y" of each view's client in the area, left to right.
views() {
  convert "$1" -crop "$area" +repage "${black_mask[@]}" -negate -define connected-components:verbose=true \
    -connected-components 4 null: 2>/dev/null |
    awk '$NF ~ /\(0,0,0\)|gray\(0\)/ { split($2, g, /[x+]/); if (g[1] > 100 && g[2] > 100) print g[3], g[4] }' | sort -n
}
xd_keys alt+w n
second() { view_box; [ "$XD_BOX" != "$sized" ]; }
xd_until 5 second || xd_fail "the second view did not open"
xd_keys alt+w t
tiled() { xd_shot "$work/tiled.png" && [ "$(views "$work/tiled.png" | wc -l)" = 2 ]; }
xd_until 5 tiled || xd_fail "after Tile, $(views "$work/tiled.png" | wc -l) views show, not 2"
views "$work/tiled.png" >"$work/views.txt"
{ read -r left_x left_y && read -r right_x right_y; } <"$work/views.txt"
sysmenu t
sysmenu m Down Return
nexted() {
  xd_shot "$work/next.png"
  [ "$(views "$work/next.png" | tr '\n' ' ')" = "$left_x $left_y $right_x $((right_y + 8)) " ]
}
xd_until 5 nexted ||
  xd_fail "after Next, Move, Down, Enter the views are at $(views "$work/next.png" | tr '\n' ' '), not the right one 8 pixels lower"
# Close: the active view goes.
sysmenu c
one() { xd_shot "$work/closed.png" && [ "$(views "$work/closed.png" | wc -l)" = 1 ]; }
xd_until 5 one || xd_fail "Close from the system menu did not close the view"
echo "ok: keyboard"
