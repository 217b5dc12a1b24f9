#!/usr/bin/env bash
# Drives the probe program under Xvfb as a person would.
#   xdnd.sh XDND_DRAG PROBE drop    files dragged onto a view window
#                                   and onto the empty MDI area
#   xdnd.sh XDND_DRAG PROBE dialog  the open-file dialog by keyboard alone
#   xdnd.sh XDND_DRAG PROBE stall   a drag source that never hands
#                                   over its data
# Starts its own Xvfb on a free display and stops everything it started.
set -u
export LC_ALL=C
drag=$1 probe=$2 mode=$3

work=$(mktemp -d /tmp/lumette-xvfb-XXXXXX)
xvfb_pid="" probe_pid=""
cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null && wait "$probe_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- probe output:" >&2; cat "$work/out" >&2 2>/dev/null
  echo "--- probe errors:" >&2; tail -20 "$work/err" >&2 2>/dev/null
  exit 1
}

# Waits up to $2 seconds for a line of the probe's output that matches the
# fixed string $1 exactly.
wait_line() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    grep -qxF -- "$1" "$work/out" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
wait_prefix() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    grep -q -- "^$1" "$work/out" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Xvfb picks a free display and writes its number to the descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for ((i = 0; i < 100; i++)); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb

# A 2 x 1 BMP, 24 bits a pixel.
write_bmp() {
  printf 'BM\076\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000\002\000\000\000\001\000\000\000\001\000\030\000\000\000\000\000\010\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\377\000\000\000\377\000\000\000' >"$1"
}

# O on the probe's frame opens its open-file dialog; sets dialog_id.
open_dialog() {
  local frame_id
  frame_id=$(xdotool search --sync --name '^Lumette probe$' | head -1)
  xdotool windowfocus --sync "$frame_id" key o || fail "could not press O"
  wait_line "dialog" 10 || fail "the key did not reach the probe"
  dialog_id=$(timeout 10 xdotool search --sync --name '^Probe open$' | head -1)
  [ -n "$dialog_id" ] || fail "no dialog window titled 'Probe open'"
  sleep 0.5
}

"$probe" >"$work/out" 2>"$work/err" &
probe_pid=$!
wait_prefix "ready " 30 || fail "the probe did not come up"
read -r _ _ fl _ _ fb _ vl vt vr vb < <(grep '^ready ' "$work/out")

case "$mode" in
drop)
  # A name with a space, '#', '%' and a byte that is not UTF-8.
  name=$(printf 'a b#c%%d\377.bmp')
  file="$work/$name"
  write_bmp "$file"
  other="$work/second.bmp"
  write_bmp "$other"

  out=$("$drag" $(((vl + vr) / 2)) $(((vt + vb) / 2)) "$file" "$other") || fail "drag onto the view: $out"
  wait_line "drop view 1/2 $file loaded 2x1" 10 || fail "the view did not get the first name"
  wait_line "drop view 2/2 $other loaded 2x1" 5 || fail "the view did not get the second name"

  # The same list handed over in pieces of 7 bytes (INCR) arrives whole.
  before=$(grep -c '^drop ' "$work/out")
  out=$("$drag" --incr 7 $(((vl + vr) / 2)) $(((vt + vb) / 2)) "$other" "$file") ||
    fail "a drag handing its data over in pieces: $out"
  wait_line "drop view 2/2 $file loaded 2x1" 10 || fail "a list handed over in pieces did not arrive whole"
  [ "$(grep -c '^drop ' "$work/out")" -eq $((before + 2)) ] || fail "a list handed over in pieces: not two names"

  # The empty MDI area, left of the view: the frame takes it.
  out=$("$drag" $((fl + 20)) $((fb - 20)) "$file") || fail "drag onto the MDI area: $out"
  wait_line "drop frame 1/1 $file loaded 2x1" 10 || fail "a drop on the empty MDI area did not reach the frame"

  # Nothing local to drop: refused, and nothing posted.
  before=$(grep -c '^drop ' "$work/out")
  "$drag" --uri "https://example.com/picture.bmp" $(((vl + vr) / 2)) $(((vt + vb) / 2)) >/dev/null
  [ $? -eq 2 ] || fail "a drag of a web link was not refused"
  sleep 0.5
  [ "$(grep -c '^drop ' "$work/out")" -eq "$before" ] || fail "a drag of a web link posted a drop"
  ;;
stall)
  # A source that offers a file list and never answers for the data. The
  # target must answer every position at once (it decides from the offered
  # formats) and refuse the drop within its bound, well inside the 3 s this
  # source waits for each answer; a target that asked for the data on the
  # way in would be stuck in the toolkit's 5 s wait.
  file="$work/picture.bmp"
  write_bmp "$file"
  for at in "$(((vl + vr) / 2)) $(((vt + vb) / 2))" "$((fl + 20)) $((fb - 20))"; do
    # shellcheck disable=SC2086 # two words, x and y
    out=$("$drag" --silent --timeout 3000 $at "$file")
    status=$?
    if [ "$status" -ne 2 ] || [ "$out" != "refused at drop" ]; then
      fail "a silent drag source at $at: '$out' (status $status), expected 'refused at drop' (2)"
    fi
  done
  ! grep -q '^drop ' "$work/out" || fail "a drop whose data never came was posted"
  # The program goes on: a source that answers is taken.
  out=$("$drag" $(((vl + vr) / 2)) $(((vt + vb) / 2)) "$file") || fail "a drag after the silent ones: $out"
  wait_line "drop view 1/1 $file loaded 2x1" 10 || fail "the view did not get a drop after the silent ones"

  # Over the open-file dialog's side bar of places (its left column), which
  # takes no drops: refused at once.
  open_dialog
  eval "$(xdotool getwindowgeometry --shell "$dialog_id" | grep -E '^(X|Y)=')"
  out=$("$drag" --silent --timeout 3000 $((X + 50)) $((Y + 100)) "$file")
  status=$?
  if [ "$status" -ne 2 ] || [ "$out" != "refused" ]; then
    fail "a silent drag source over the dialog's places: '$out' (status $status), expected 'refused' (2)"
  fi
  xdotool windowfocus --sync "$dialog_id" key Escape
  wait_prefix "open cancel" 10 || fail "the dialog did not close on Escape"
  ;;
dialog)
  mkdir "$work/pictures"
  write_bmp "$work/pictures/photo.bmp"
  open_dialog
  # The name box starts with the pattern selected; typing replaces it. The
  # name has no extension: the default one finds photo.bmp.
  xdotool windowfocus --sync "$dialog_id" type --delay 30 "$work/pictures/photo"
  xdotool key --window "$dialog_id" Return
  wait_prefix "open " 10 || fail "the dialog did not close"
  line=$(grep '^open ' "$work/out")
  case "$line" in
  "open ok $work/pictures/photo.bmp error 0 ticks "*" cwd $work/pictures") ;;
  *) fail "unexpected result: $line" ;;
  esac
  ticks=${line#* ticks }
  ticks=${ticks%% *}
  [ "$ticks" -ge 2 ] || fail "the frame's timer did not tick while the dialog was open ($ticks)"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
[ -n "${LUMETTE_TEST_VERBOSE:-}" ] && cat "$work/out"
echo "ok: $mode"
