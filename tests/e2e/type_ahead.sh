#!/usr/bin/env bash
# Keys typed while the program is busy all count, in order, each going to
# the view active in its turn: five views, the program stopped (SIGSTOP)
# while Ctrl+F4 is pressed three times, then continued: three views close.
# Then a picture that takes a while to load (16384 x 4096, the largest the
# loader takes) dropped on the frame opens a third view, and Ctrl+F4 three
# times during the load closes all three. Last, a click among the keys
# counts in its turn: three views tiled, the program stopped while Ctrl+F4
# and then a click on the arrow's view come: the empty view, active before,
# closes, and the arrow's becomes active, so the next Ctrl+F4 closes it.
#   type_ahead.sh LUMETTE SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1 samples=$(cd "$2" && pwd)
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-type-ahead-XXXXXX)"
work=$XD_WORK
xd_start_lumette "$lumette"

# The File menu lists the views below its two entries. The Escape that
# closes it leaves the menu bar in keyboard mode, which would take the keys
# that follow: a second one leaves that too.
views_are() {
  xd_menu_count 1
  xdotool key Escape
  [ $((XD_N - 2)) -eq "$1" ]
}
# within SECONDS COMMAND...: COMMAND again until it succeeds, for so long.
within() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

for _ in 1 2 3 4 5; do xd_keys alt+w n; done
within 10 views_are 5 || xd_fail "five New OpenGL window made $((XD_N - 2)) views"

xd_focus
kill -STOP "$XD_PID"
xdotool key --delay 80 ctrl+F4 ctrl+F4 ctrl+F4
kill -CONT "$XD_PID"
within 10 views_are 2 ||
  xd_fail "three Ctrl+F4 typed while the program was stopped left $((XD_N - 2)) of five views, not 2"

# An RLE picture of one colour: small on disk, 67 million pixels to decode
# and turn into a texture.
python3 - "$work/large.bmp" <<'PY'
import struct, sys
w, h = 16384, 4096
row = b"".join(bytes([255, 1]) for _ in range(w // 255)) + bytes([w % 255, 1]) + b"\0\0"
pixels = row * h + b"\0\1"
palette = bytes([0, 0, 0, 0, 255, 0, 0, 0]) + bytes(4 * 254)
header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1, len(pixels), 2835, 2835, 256, 0)
offset = 14 + len(header) + len(palette)
with open(sys.argv[1], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + palette + pixels)
PY
xd_drop $((XD_FX + XD_FW - 40)) $((XD_FY + XD_FH - 40)) "$work/large.bmp"
xd_focus
xdotool key --delay 80 ctrl+F4 ctrl+F4 ctrl+F4
within 20 views_are 0 ||
  xd_fail "three Ctrl+F4 typed during a long load left $((XD_N - 2)) of three views, not 0"
kill -0 "$XD_PID" 2>/dev/null || xd_fail "the program ended"

xd_drop $((XD_FX + XD_FW / 2)) $((XD_MDI_TOP + XD_MDI_H / 2)) "$samples/arrow-24bit.bmp"
xd_wait_box 10 "$XD_RED" >/dev/null || xd_fail "the arrow dropped on the frame does not show"
xd_drop $((XD_FX + XD_FW - 10)) $((XD_FY + XD_FH - 10)) "$samples/checker-24bit.bmp"
xd_wait_box 10 "$XD_MAGENTA" >/dev/null || xd_fail "the checker dropped on the frame does not show"
xd_keys alt+w n
xd_keys alt+w t
tiled() {
  xd_shot "$work/tiled.png"
  local arrow checker
  arrow=$(xd_box "$work/tiled.png" "$XD_RED") && checker=$(xd_box "$work/tiled.png" "$XD_MAGENTA") || return 1
  read -r -a a <<<"$arrow"
  read -r -a c <<<"$checker"
  # Side by side: the boxes do not overlap.
  [ "${a[2]}" -le "${c[0]}" ] || [ "${c[2]}" -le "${a[0]}" ]
}
within 10 tiled || xd_fail "after Tile the arrow and the checker do not stand side by side"
within 10 views_are 3 || xd_fail "two drops and New OpenGL window made $((XD_N - 2)) views, not 3"
read -r ax ay <<<"$(xd_centre "${a[*]}")"
xd_focus
kill -STOP "$XD_PID"
xdotool key --delay 80 ctrl+F4
xdotool mousemove "$ax" "$ay" click 1
kill -CONT "$XD_PID"
within 10 views_are 2 || xd_fail "Ctrl+F4 and a click typed while stopped left $((XD_N - 2)) of three views, not 2"
xd_shot "$work/left.png"
if ! xd_box "$work/left.png" "$XD_MAGENTA" >/dev/null || ! xd_box "$work/left.png" "$XD_RED" >/dev/null; then
  xd_fail "Ctrl+F4 closed a picture's view: the click on the arrow's view came first"
fi
# The click made the arrow's view active: the next Ctrl+F4 closes it.
xd_keys ctrl+F4
xd_wait_gone 5 "$XD_RED" || xd_fail "Ctrl+F4 after the click did not close the arrow's view"
xd_none "$XD_WORK/poll.png" "$XD_MAGENTA" && xd_fail "the checker's view went with the arrow's"

xd_keys alt+f x
xd_wait_exit 20 || xd_fail "Exit did not end the program"
[ "$XD_STATUS" -eq 0 ] || xd_fail "Exit ended the program with status $XD_STATUS"
echo "ok: type_ahead"
