#!/usr/bin/env bash
# Lumette under a small file-descriptor limit (prlimit --nofile): with too
# few to start it says so on one line and ends with status 1; with a few
# more it starts, opens views, takes a drop, refuses the open-file dialog it
# has no room for, keeps answering and ends with status 0 on Exit. Never a
# signal, never a hang.
#   descriptors.sh LUMETTE SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1 samples=$(cd "$2" && pwd)
# Descriptors this script was started with (beyond the standard three and
# bash's own) would count against the program's limit: closed.
for fd in "/proc/$$/fd"/*; do
  n=${fd##*/}
  if [ "$n" -gt 2 ] && [ "$n" -ne 255 ]; then eval "exec $n>&-"; fi
done
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-descriptors-XXXXXX)"
work=$XD_WORK

# Too few to start: one line naming the cause, status 1, within seconds.
timeout 30 prlimit --nofile=8 "$lumette" >"$work/few.out" 2>"$work/few.err"
status=$?
[ "$status" -eq 1 ] || xd_fail "with 8 descriptors: status $status, expected 1 ($(tail -2 "$work/few.err"))"
if [ "$(wc -l <"$work/few.err")" -ne 1 ] || ! grep -q "file descriptors" "$work/few.err"; then
  xd_fail "with 8 descriptors: expected one line about file descriptors, got: $(cat "$work/few.err")"
fi

# Enough to start (9 free), to open views and take a drop, not enough for
# the dialog's threads.
cat >"$work/limited.sh" <<EOF
#!/bin/sh
exec prlimit --nofile=13 "$lumette"
EOF
chmod +x "$work/limited.sh"
xd_start_lumette "$work/limited.sh"
xd_keys alt+w n
xd_keys alt+w n
xd_menu_count 1
[ "$XD_N" -eq 4 ] || xd_fail "two New OpenGL window under the limit made $((XD_N - 2)) views, not 2"

# A drop on the frame's empty area opens a view with the picture.
xd_drop $((XD_FX + XD_FW - 40)) $((XD_FY + XD_FH - 40)) "$samples/checker-24bit.bmp"
xd_wait_box 10 "$XD_MAGENTA" >/dev/null || xd_fail "the checker dropped under the limit does not show"

# Load Bitmap: the dialog is refused or, where there is room after all,
# shown; either way the program goes on.
xd_keys alt+f l
if xd_wait_window "BMP FILE TO LOAD" 3; then
  xdotool windowfocus --sync "$XD_DIALOG" key Escape
fi
kill -0 "$XD_PID" 2>/dev/null || xd_fail "the program ended at Load Bitmap: $(tail -2 "$work/lumette.err")"
xd_menu_count 1
[ "$XD_N" -eq 5 ] || xd_fail "after Load Bitmap the File menu lists $((XD_N - 2)) views, not 3"

xd_keys alt+f x
xd_wait_exit 20 || xd_fail "Exit did not end the program"
[ "$XD_STATUS" -eq 0 ] || xd_fail "Exit under the limit ended with status $XD_STATUS"
echo "ok: descriptors"
