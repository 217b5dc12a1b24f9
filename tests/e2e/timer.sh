#!/usr/bin/env bash
# Pictures dropped on the frame open views of their own; Start Timer turns
# the active view's cube while the other view stays still; Stop Timer stops
# it; Exit from the keyboard ends the program with status 0.
#   timer.sh LUMETTE SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tools/xdrive.sh
. "$here/../../tools/xdrive.sh"
lumette=$1 samples=$(cd "$2" && pwd)
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-timer-XXXXXX)"
work=$XD_WORK
xd_start_lumette "$lumette"

# Onto the empty MDI area: the frame opens a view for each picture. The
# second goes to the area's far corner, which the first view leaves free.
xd_drop $((XD_FX + XD_FW / 2)) $((XD_MDI_TOP + XD_MDI_H / 2)) "$samples/arrow-24bit.bmp"
xd_wait_box 5 "$XD_RED" >/dev/null || xd_fail "the arrow dropped on the frame does not show"
corner_x=$((XD_FX + XD_FW - 10)) corner_y=$((XD_FY + XD_FH - 10))
[ "$(xd_pixel "$XD_WORK/poll.png" $corner_x $corner_y)" = "$XD_MDI_COLOUR" ] ||
  xd_fail "the first view covers the MDI area's bottom right corner"
xd_drop $corner_x $corner_y "$samples/checker-8bit.bmp"
xd_wait_box 5 "$XD_MAGENTA" >/dev/null || xd_fail "the checker dropped on the frame does not show"

xd_keys alt+w t
both() {
  xd_shot "$work/tiled.png"
  arrow=$(xd_box "$work/tiled.png" "$XD_RED") && checker=$(xd_box "$work/tiled.png" "$XD_MAGENTA")
}
xd_until 5 both || xd_fail "after Tile the two pictures do not both show"
# What is compared: each picture with a margin for the turning cube, well
# below the menus, whose popups leave the frame's top to be repainted.
around() {
  local -a b
  local m=40
  read -r -a b <<<"$1"
  echo "$((b[2] - b[0] + 2 * m))x$((b[3] - b[1] + 2 * m))+$((b[0] - m))+$((b[1] - m))"
}
arrow_area=$(around "$arrow") checker_area=$(around "$checker")
read -r ax ay < <(xd_centre "$arrow")

# A click on the arrow's view makes it the active one; Start Timer, by the
# pointer, then turns that cube and no other.
xdotool mousemove "$ax" "$ay" click 1
xd_menu 2 1
xd_shot "$work/a.png"
turned() { xd_shot "$work/b.png" && ! xd_same "$work/a.png" "$work/b.png" "$arrow_area"; }
xd_until 3 turned || xd_fail "the arrow's view did not change after Start Timer"
xd_same "$work/a.png" "$work/b.png" "$checker_area" || xd_fail "the checker's view changed too"
cp "$work/b.png" "$work/a.png"
xd_until 3 turned || xd_fail "the arrow's cube turned once and stopped"
sleep 1
xd_shot "$work/c.png"
xd_same "$work/a.png" "$work/c.png" "$checker_area" || xd_fail "the checker's view changed while only the arrow's timer ran"
! xd_same "$work/b.png" "$work/c.png" "$arrow_area" || xd_fail "the arrow's cube stood still for a second with its timer running"

# Stop Timer, by the keyboard: once the last tick has shown, nothing moves.
xd_keys alt+t t
still() { xd_shot "$work/a.png" && sleep 0.3 && xd_shot "$work/b.png" && xd_same "$work/a.png" "$work/b.png" "$arrow_area"; }
xd_until 3 still || xd_fail "the arrow's cube went on turning after Stop Timer"
sleep 1
xd_shot "$work/c.png"
xd_same "$work/a.png" "$work/c.png" "$arrow_area" || xd_fail "the arrow's cube moved again after Stop Timer"

xd_keys alt+f x
xd_wait_exit 2 || xd_fail "the program was still running 2 s after Alt+F, X"
[ "$XD_STATUS" -eq 0 ] || xd_fail "Exit ended the program with status $XD_STATUS"
echo "ok: timer"
