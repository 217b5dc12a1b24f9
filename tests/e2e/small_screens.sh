#!/usr/bin/env bash
# On screens too small for the frame's 50-pixel margins (100 x 800,
# 800 x 100, 200 x 200), bare and under openbox: the frame is mapped, no
# smaller than its caption, menu bar and a little client area, on the
# screen, still 50 pixels in from the edges along the side that has room for
# it; its menu answers the keyboard and Exit ends the program with status 0.
#   small_screens.sh LUMETTE
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1
top=$(mktemp -d /tmp/lumette-e2e-small-screens-XXXXXX)

# Rules for the frame's rectangle (decorations included) on each screen:
# "x y width height", a number standing for itself and "-" for "not fixed".
check() {
  local want=$1 got w g
  xd_outer "$XD_FRAME" || return 1
  got="$XD_OX $XD_OY $XD_OW $XD_OH"
  read -r -a w <<<"$want"
  read -r -a g <<<"$got"
  local i
  for i in 0 1 2 3; do
    [ "${w[i]}" = - ] || [ "${w[i]}" = "${g[i]}" ] || return 1
  done
  # On the screen, and big enough to use: 150 across at least, and room
  # below the caption and menu bar for some of the MDI area.
  [ "$XD_OX" -ge 0 ] && [ "$XD_OY" -ge 0 ] && [ "$XD_OW" -ge 150 ] && [ "$XD_OH" -ge 60 ] &&
    [ $((XD_OY + XD_OH)) -le "$XD_SCREEN_H" ] && { [ "$XD_OW" -gt "$XD_SCREEN_W" ] || [ $((XD_OX + XD_OW)) -le "$XD_SCREEN_W" ]; }
}

_shows() {
  xd_shot "$XD_WORK/frame.png"
  local p
  p=$(xd_pixel "$XD_WORK/frame.png" "$1" "$2")
  [ -n "$p" ] && [ "$p" != "0,0,0" ]
}

run() {  # run SCREEN WM RULE
  local screen=$1 wm=$2 rule=$3
  XD_SCREEN_W=${screen%x*} XD_SCREEN_H=${screen#*x}
  xd_begin "$top/$screen-$wm"
  [ "$wm" = openbox ] && xd_start_wm
  "$lumette" >"$XD_WORK/lumette.out" 2>"$XD_WORK/lumette.err" &
  XD_PID=$!
  xd_until 15 _xd_find_frame || xd_fail "$screen, $wm: no frame is mapped"
  xd_until 5 check "$rule" ||
    xd_fail "$screen, $wm: the frame is ${XD_OW}x$XD_OH at $XD_OX,$XD_OY; expected \"$rule\" (- for any), on the screen and usable"
  # Its client area shows near its foot (the bare screen is black).
  local x=$((XD_OX + XD_OW / 2)) y=$((XD_OY + XD_OH - 8))
  [ "$x" -lt "$XD_SCREEN_W" ] || x=$((XD_SCREEN_W - 8))
  xd_until 5 _shows "$x" "$y" || xd_fail "$screen, $wm: no client area shows at $x,$y"
  xd_keys alt+f x
  xd_wait_exit 15 || xd_fail "$screen, $wm: Exit from the keyboard did not end the program"
  [ "$XD_STATUS" -eq 0 ] || xd_fail "$screen, $wm: status $XD_STATUS"
  echo "ok: $screen, $wm: ${XD_OW}x$XD_OH at $XD_OX,$XD_OY"
  true
  xd_cleanup
}

for wm in bare openbox; do
  run 100x800 $wm "0 50 - 700"     # too narrow: from the left edge; 50 in from top and foot
  run 800x100 $wm "50 - 700 -"     # too low: 50 in from either side
  run 200x200 $wm "- 50 - 100"     # too narrow; 50 in from top and foot
done
rm -rf "$top"
echo "ok: small_screens"
