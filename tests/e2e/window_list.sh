#!/usr/bin/env bash
# The window list with ten views: the foot of the File menu lists nine and
# then "More Windows...", which opens a dialog that lists all ten, the
# active one selected; the one chosen there comes to the front.
#   window_list.sh LUMETTE SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1 samples=$(cd "$2" && pwd)
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-window-list-XXXXXX)"
work=$XD_WORK
xd_start_lumette "$lumette"

# The first view shows the checker; nine empty ones open over it.
xd_drop $((XD_FX + XD_FW / 3)) $((XD_MDI_TOP + XD_MDI_H / 3)) "$samples/checker-24bit.bmp"
alone=$(xd_wait_box 5 "$XD_MAGENTA") || xd_fail "the checker dropped on the frame does not show"
for i in 2 3 4 5 6 7 8 9 10; do xd_keys alt+w n; done
covered() { xd_shot "$work/covered.png" && [ "$(xd_box "$work/covered.png" "$XD_MAGENTA")" != "$alone" ]; }
xd_until 5 covered || xd_fail "the nine new views do not cover the checker's view"

# Load Bitmap, Exit, nine views and More Windows...
xd_menu_count 1
[ "$XD_N" -eq 12 ] || xd_fail "with ten views the File menu has $XD_N entries, not 12 (two commands, nine views, More Windows...)"
xd_menu 1 12
xd_wait_window "Select Window" || xd_fail "More Windows... opened no window titled 'Select Window'"
xd_geometry "$XD_DIALOG" || xd_fail "the dialog has no geometry"
dx=$X dy=$Y dw=$WIDTH dh=$HEIGHT

# Ten entries, the last (the active view) selected: a band of the
# selection's colour with nine lines of text above it.
listed() {
  xd_shot "$work/dialog.png"
  local box
  box=$(xd_box "$work/dialog.png" 'rgb(48,141,200)' "${dw}x${dh}+$dx+$dy") || return 1
  read -r -a band <<<"$box"
  mapfile -t rows < <(convert "$work/dialog.png" -crop "60x$((dh - 50))+$((dx + 15))+$dy" +repage -colorspace gray -threshold 50% \
    -scale "1x$((dh - 50))!" txt:- 2>/dev/null | awk -F'[,: ]+' -v oy="$dy" '
      NR > 1 && $0 !~ /gray\(255\)|#FFFFFF/ {
        if (start == "" || $2 - last > 3) { if (start != "") print oy + int((start + last) / 2); start = $2 }
        last = $2
      }
      END { if (start != "") print oy + int((start + last) / 2) }')
  above=0
  for r in "${rows[@]}"; do [ "$r" -lt "${band[1]}" ] && above=$((above + 1)); done
  [ ${#rows[@]} -eq 10 ] && [ "$above" -eq 9 ]
}
xd_until 5 listed || xd_fail "the dialog does not list ten views with the last one selected (${#rows[@]} lines, $above above the selection)"

# The first entry, by the keyboard: the checker's view comes to the front.
xdotool windowfocus --sync "$XD_DIALOG" key Home Return
xd_until 5 eval '! xdotool search --onlyvisible --name "^Select Window\$" >/dev/null' || xd_fail "the dialog did not close on Return"
front() { xd_shot "$work/front.png" && [ "$(xd_box "$work/front.png" "$XD_MAGENTA")" = "$alone" ]; }
xd_until 5 front || xd_fail "choosing the first view in the dialog did not bring the checker's view to the front"
echo "ok: window_list"
