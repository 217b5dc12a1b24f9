#!/usr/bin/env bash
# File, Load Bitmap through the open-file dialog with a typed path: with no
# view open it opens one (a file that does not load leaves it black); on the
# open view it puts the picture (the 8-bit arrow, upright and unmirrored),
# then replaces it; Cancel changes nothing.
#   dialog.sh LUMETTE SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tools/xdrive.sh
. "$here/../../tools/xdrive.sh"
lumette=$1 samples=$(cd "$2" && pwd)
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-dialog-XXXXXX)"
work=$XD_WORK
xd_start_lumette "$lumette"
title="BMP FILE TO LOAD"

# By the keyboard, with no view open, a file that is not a bitmap: a view
# opens for it and stays black.
printf 'not a bitmap\n' >"$work/broken.bmp"
xd_keys alt+f l
xd_wait_window "$title" || xd_fail "Alt+F, L opened no window titled '$title'"
xd_dialog_type "$work/broken.bmp"
view_x=$((XD_FX + XD_FW / 3)) view_y=$((XD_MDI_TOP + XD_MDI_H / 3))
black_view() { xd_shot "$work/broken.png" && [ "$(xd_pixel "$work/broken.png" $view_x $view_y)" = "0,0,0" ]; }
xd_until 5 black_view || xd_fail "no black view opened for a file that does not load"
xd_menu_count 1
[ "$XD_N" -eq 3 ] || xd_fail "Load Bitmap with no view open made $((XD_N - 2)) views, not 1"

# The 8-bit arrow onto that view, upright and unmirrored.
xd_keys alt+f l
xd_wait_window "$title" || xd_fail "the dialog did not open a second time"
xd_dialog_type "$samples/arrow-8bit.bmp"
xd_wait_box 5 "$XD_RED" >/dev/null || xd_fail "the arrow picked in the dialog does not show"
xd_shot "$work/arrow.png"
xd_arrow_upright "$work/arrow.png" || xd_fail "the 8-bit arrow is not upright and unmirrored: $XD_WHY"

# By the pointer: the checker takes the arrow's place on the same view.
xd_menu 1 1
xd_wait_window "$title" || xd_fail "File, Load Bitmap opened no dialog"
xd_dialog_type "$samples/checker-24bit.bmp"
xd_wait_box 5 "$XD_MAGENTA" >/dev/null || xd_fail "the checker picked in the dialog does not show"
xd_none "$XD_WORK/poll.png" "$XD_RED" || xd_fail "the arrow still shows beside the checker"
xd_menu_count 1
[ "$XD_N" -eq 3 ] || xd_fail "Load Bitmap on an open view opened another one"

# Cancel: the dialog goes and the picture stays.
xd_keys alt+f l
xd_wait_window "$title" || xd_fail "the dialog did not open a fourth time"
xdotool windowfocus --sync "$XD_DIALOG" key Escape
# shellcheck disable=SC2016  # $title is expanded by eval, on every try
xd_until 5 eval '! xdotool search --onlyvisible --name "^$title\$" >/dev/null' || xd_fail "Escape did not close the dialog"
# The screen under the dialog shows again once the frame has repainted it.
xd_wait_box 5 "$XD_MAGENTA" >/dev/null || xd_fail "cancelling the dialog took the checker away"
xd_menu_count 1
[ "$XD_N" -eq 3 ] || xd_fail "a cancelled Load Bitmap changed the number of views"

xd_keys alt+f x
xd_wait_exit 2 || xd_fail "the program was still running 2 s after Alt+F, X"
[ "$XD_STATUS" -eq 0 ] || xd_fail "Exit ended the program with status $XD_STATUS"
echo "ok: dialog"
