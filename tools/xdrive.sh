# shellcheck shell=bash
# xdrive.sh: drives Lumette on a virtual X display as a person would, for
# the tour (tools/tour.sh) and the end-to-end tests (tests/e2e/). Source it;
# it defines xd_* functions and XD_* variables.
#
#   xd_begin WORKDIR            start Xvfb on a free display; a trap on EXIT
#                               kills everything started here
#   xd_start_wm                 start a window manager (openbox) on it
#   xd_start_lumette BIN        start the program, wait for its frame, find
#                               the menu bar's titles and the MDI area
#   xd_measure                  find the frame and its MDI area again
#   xd_geometry WINDOW          X Y WIDTH HEIGHT: its place and size
#   xd_outer WINDOW             XD_OX XD_OY XD_OW XD_OH: its rectangle with
#                               the window manager's decorations
#   xd_keys KEY...              keys to the frame (xdotool key names)
#   xd_menu TITLE ITEM          click menu TITLE (1-based), then its ITEM-th
#                               entry (separators not counted)
#   xd_menu_count TITLE         XD_N = the number of entries of menu TITLE
#   xd_drop X Y FILE...         drag files from outside onto a screen point
#   xd_wait_window NAME         wait for a window titled NAME (XD_DIALOG)
#   xd_dialog_type TEXT         type into XD_DIALOG and press Return
#   xd_shot FILE                screenshot of the whole screen
#   xd_pixel FILE X Y           one pixel, as "r,g,b"
#   xd_box FILE COLOUR [GEOM]   bounding box "x0 y0 x1 y1" of the pixels of
#                               exactly that colour; fails when there are none
#   xd_wait_box SECS COLOUR     screenshots until the colour shows; its box
#   xd_wait_gone SECS COLOUR    screenshots until the colour is gone
#   xd_same FILE1 FILE2 GEOM    the two agree in every pixel of GEOM
#   xd_arrow_upright FILE       the arrow sample shows upright, unmirrored
#   xd_until SECS COMMAND...    polls COMMAND until it succeeds
#   xd_wait_exit SECS           wait for the program to end; XD_STATUS
#
# The program runs with its frame 50 px in from the edges of a 1280 x 800
# screen (XD_SCREEN_W and XD_SCREEN_H, set before xd_begin, change that). Pictures are found by colour: the sample pictures use pure colours
# and a view draws them unfiltered, so their pixels arrive exactly.
# XD_VERBOSE=1 says what was found where; XD_TRACE=1 traces every command
# with its time.
# The XD_* variables set here are results for the scripts that source this
# file, which read them.
# shellcheck disable=SC2034
if [ -n "${XD_TRACE:-}" ]; then
  PS4='+ ${EPOCHREALTIME} '
  set -x
fi

XD_SCREEN_W=${XD_SCREEN_W:-1280}
XD_SCREEN_H=${XD_SCREEN_H:-800}
XD_WORK=""
XD_XVFB_PID=""
XD_WM_PID=""
XD_PID=""
XD_STATUS=""
XD_FRAME=""

# The colours of the sample pictures.
XD_RED='rgb(255,0,0)'
XD_GREEN='rgb(0,255,0)'
XD_BLUE='rgb(0,0,255)'
XD_YELLOW='rgb(255,255,0)'
XD_MAGENTA='rgb(255,0,255)'

xd_fail() {
  echo "FAIL: $*" >&2
  if [ -n "$XD_WORK" ] && [ -s "$XD_WORK/lumette.err" ]; then
    echo "--- the program's errors:" >&2
    tail -20 "$XD_WORK/lumette.err" >&2
  fi
  if [ -n "$XD_WORK" ] && [ -n "${DISPLAY:-}" ] && [ -n "$XD_XVFB_PID" ]; then
    import -window root "$XD_WORK/failure.png" 2>/dev/null && echo "--- screen at the failure: $XD_WORK/failure.png" >&2
  fi
  exit 1
}

xd_log() { [ -n "${XD_VERBOSE:-}" ] && echo "$(date +%T.%N | cut -c1-12) $*" >&2; return 0; }

xd_cleanup() {
  local status=$?
  if [ -n "$XD_PID" ] && kill -0 "$XD_PID" 2>/dev/null; then
    kill "$XD_PID" 2>/dev/null
    wait "$XD_PID" 2>/dev/null
  fi
  local pid
  for pid in "$XD_WM_PID" "$XD_XVFB_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  XD_PID="" XD_WM_PID="" XD_XVFB_PID=""
  # A scratch folder (XD_SCRATCH set) goes when all went well; after a
  # failure it stays for its screenshots.
  [ -n "${XD_SCRATCH:-}" ] && [ "$status" -eq 0 ] && rm -rf "$XD_WORK"
  return "$status"
}

xd_begin() {
  XD_WORK=$1
  mkdir -p "$XD_WORK"
  trap xd_cleanup EXIT
  trap 'exit 130' INT TERM
  local i number="$XD_WORK/display"
  rm -f "$number"
  # Xvfb writes the number of the free display it took to descriptor 3. It
  # does not reset when its last client leaves (a reset refuses the
  # connections that come meanwhile).
  exec 3>"$number"
  Xvfb -displayfd 3 -noreset -screen 0 "${XD_SCREEN_W}x${XD_SCREEN_H}x24" -nolisten tcp >"$XD_WORK/xvfb.log" 2>&1 &
  XD_XVFB_PID=$!
  exec 3>&-
  for ((i = 0; i < 100; i++)); do
    [ -s "$number" ] && break
    kill -0 "$XD_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$number" ] || xd_fail "Xvfb did not start ($(tail -1 "$XD_WORK/xvfb.log"))"
  DISPLAY=":$(head -1 "$number")"
  export DISPLAY
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  export XDG_RUNTIME_DIR="$XD_WORK/runtime"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  xd_log "Xvfb on $DISPLAY"
}

# Starts openbox, with its stock configuration rather than the user's, and
# waits until it manages the screen.
xd_start_wm() {
  mkdir -p "$XD_WORK/config"
  XDG_CONFIG_HOME="$XD_WORK/config" openbox --sm-disable >"$XD_WORK/wm.log" 2>&1 &
  XD_WM_PID=$!
  xd_until 10 _xd_wm_ready || xd_fail "openbox did not start ($(tail -1 "$XD_WORK/wm.log"))"
  xd_log "openbox manages $DISPLAY"
}
_xd_wm_ready() {
  kill -0 "$XD_WM_PID" 2>/dev/null || xd_fail "openbox ended at start-up ($(tail -1 "$XD_WORK/wm.log"))"
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# Polls a command until it succeeds: xd_until SECONDS COMMAND...
xd_until() {
  local tries=$(($1 * 20)) i
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

xd_shot() { import -window root "$1" 2>/dev/null || xd_fail "no screenshot"; }

# The colour of one pixel, as "r,g,b".
xd_pixel() { convert "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info: 2>/dev/null; }

# xd_box FILE COLOUR [GEOMETRY]: the bounding box of that exact colour,
# within GEOMETRY (WxH+X+Y) when given, in screen coordinates, right and
# bottom exclusive.
xd_box() {
  local file=$1 colour=$2 geometry=${3:-} ox=0 oy=0 out count w h x y
  local crop=()
  if [ -n "$geometry" ]; then
    crop=(-crop "$geometry" +repage)
    ox=${geometry#*+}
    oy=${ox#*+}
    ox=${ox%%+*}
  fi
  out=$(convert "$file" "${crop[@]}" -alpha off -fill black +opaque "$colour" -fill white -opaque "$colour" \
    -format '%[fx:round(mean*w*h)] %@' info: 2>/dev/null) || return 1
  count=${out%% *}
  [ "$count" -gt 0 ] 2>/dev/null || return 1
  out=${out#* }
  w=${out%%x*} out=${out#*x}
  h=${out%%+*} out=${out#*+}
  x=${out%%+*} y=${out#*+}
  echo "$((x + ox)) $((y + oy)) $((x + ox + w)) $((y + oy + h))"
}

# xd_same FILE1 FILE2 GEOMETRY: succeeds when the two screenshots agree in
# every pixel of GEOMETRY.
xd_same() {
  local same
  same=$(convert "$1" "$2" -crop "$3" +repage -compose difference -composite -alpha off \
    -format '%[fx:maxima==0]' info: 2>/dev/null) || return 1
  [ "$same" = 1 ]
}

# Succeeds when FILE shows no pixel of COLOUR (within GEOMETRY).
xd_none() { ! xd_box "$@" >/dev/null; }

# xd_wait_box SECONDS COLOUR [GEOMETRY]: screenshots until the colour shows.
xd_wait_box() {
  local seconds=$1
  shift
  xd_until "$seconds" _xd_shot_has "$@" || return 1
  xd_box "$XD_WORK/poll.png" "$@"
}
_xd_shot_has() { xd_shot "$XD_WORK/poll.png" && xd_box "$XD_WORK/poll.png" "$@" >/dev/null; }

# xd_wait_gone SECONDS COLOUR [GEOMETRY]: screenshots until the colour is gone.
xd_wait_gone() {
  local seconds=$1
  shift
  xd_until "$seconds" _xd_shot_lacks "$@"
}
_xd_shot_lacks() { xd_shot "$XD_WORK/poll.png" && xd_none "$XD_WORK/poll.png" "$@"; }

# Centre of a box "x0 y0 x1 y1" as "x y".
xd_centre() {
  local -a box
  read -r -a box <<<"$1"
  echo "$(((box[0] + box[2]) / 2)) $(((box[1] + box[3]) / 2))"
}

# Starts the program and waits for its frame to show its MDI area.
xd_start_lumette() {
  "$1" >"$XD_WORK/lumette.out" 2>"$XD_WORK/lumette.err" &
  XD_PID=$!
  xd_until 20 _xd_find_frame || xd_fail "no window named 'Lumette Example' appeared"
  xd_measure
}

# The frame's place and size (its client area, without the window manager's
# decorations), the MDI area below its menu bar, the menu bar's titles.
xd_measure() {
  xd_geometry "$XD_FRAME" || xd_fail "the frame has no geometry"
  XD_FX=$X XD_FY=$Y XD_FW=$WIDTH XD_FH=$HEIGHT
  # The MDI area's colour, from the frame's bottom right corner once it has
  # painted, and then the menu bar's height: the first row that has it.
  xd_until 20 _xd_frame_painted || xd_fail "the frame did not paint its MDI area"
  XD_MDI_TOP=$(convert "$XD_WORK/poll.png" -crop "1x$((XD_FH / 2))+$((XD_FX + XD_FW - 3))+$XD_FY" +repage \
    -fill black +opaque "rgb($XD_MDI_COLOUR)" -fill white -opaque "rgb($XD_MDI_COLOUR)" -format '%@' info: 2>/dev/null)
  XD_MDI_TOP=$((XD_FY + ${XD_MDI_TOP##*+}))
  XD_MDI_H=$((XD_FY + XD_FH - XD_MDI_TOP))
  { [ "$XD_MDI_TOP" -gt "$XD_FY" ] && [ "$XD_MDI_TOP" -lt $((XD_FY + 60)) ]; } ||
    xd_fail "could not find the menu bar's lower edge (MDI area from y $XD_MDI_TOP)"
  xd_log "frame $XD_FRAME at $XD_FX,$XD_FY ${XD_FW}x$XD_FH, MDI area from y $XD_MDI_TOP, colour $XD_MDI_COLOUR"
  _xd_find_titles
}

# xd_geometry WINDOW: X, Y, WIDTH, HEIGHT become its place on the screen
# and its size. (xdotool's own getwindowgeometry gets the place wrong under
# a window manager that reparents.)
xd_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
  [ -n "$X" ] && [ -n "$Y" ] && [ -n "$WIDTH" ] && [ -n "$HEIGHT" ]
}

# xd_outer WINDOW: XD_OX, XD_OY, XD_OW, XD_OH become the window's rectangle
# on the screen, the decorations the window manager puts around it (as it
# states them in _NET_FRAME_EXTENTS) included.
xd_outer() {
  local e l=0 r=0 t=0 b=0
  xd_geometry "$1" || return 1
  e=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ,)
  [ -n "$e" ] && read -r l r t b <<<"$e"
  XD_OX=$((X - l)) XD_OY=$((Y - t)) XD_OW=$((WIDTH + l + r)) XD_OH=$((HEIGHT + t + b))
}

_xd_find_frame() {
  kill -0 "$XD_PID" 2>/dev/null || xd_fail "the program ended at start-up"
  XD_FRAME=$(xdotool search --onlyvisible --name '^Lumette Example$' 2>/dev/null | head -1)
  [ -n "$XD_FRAME" ]
}

_xd_frame_painted() {
  xd_shot "$XD_WORK/poll.png"
  XD_MDI_COLOUR=$(xd_pixel "$XD_WORK/poll.png" $((XD_FX + XD_FW - 3)) $((XD_FY + XD_FH - 3)))
  local menu
  menu=$(xd_pixel "$XD_WORK/poll.png" $((XD_FX + XD_FW - 3)) $((XD_FY + 2)))
  [ -n "$XD_MDI_COLOUR" ] && [ "$XD_MDI_COLOUR" != "$menu" ] && [ "$XD_MDI_COLOUR" != "0,0,0" ]
}

# The horizontal centres of the menu bar's titles, from the dark pixels of
# their text: runs of dark columns closer than 8 px form one title.
_xd_find_titles() {
  local h=$((XD_MDI_TOP - XD_FY))
  mapfile -t XD_TITLES < <(convert "$XD_WORK/poll.png" -crop "$((XD_FW / 2))x$((h - 4))+$XD_FX+$((XD_FY + 2))" +repage \
    -colorspace gray -threshold 50% -scale "$((XD_FW / 2))x1!" txt:- 2>/dev/null |
    awk -F'[,: ]+' -v ox="$XD_FX" '
      NR > 1 && $0 !~ /gray\(255\)|#FFFFFF/ {
        if (start == "" || $1 - last > 8) { if (start != "") print ox + int((start + last) / 2); start = $1 }
        last = $1
      }
      END { if (start != "") print ox + int((start + last) / 2) }')
  XD_TITLE_Y=$(((XD_FY + XD_MDI_TOP) / 2))
  [ ${#XD_TITLES[@]} -ge 3 ] || xd_fail "found ${#XD_TITLES[@]} menu titles in the menu bar, not 3"
  xd_log "menu titles at x ${XD_TITLES[*]}, y $XD_TITLE_Y"
}

xd_focus() { xdotool windowfocus --sync "$XD_FRAME" 2>/dev/null || xd_fail "could not focus the frame"; }

xd_keys() {
  xd_focus
  xdotool key --delay 60 "$@" || xd_fail "xdotool key $*"
}

# The visible top-level windows of the program other than its frame.
_xd_popups() {
  xdotool search --onlyvisible --pid "$XD_PID" --class . 2>/dev/null | grep -vx "$XD_FRAME"
}

_xd_find_popup() {
  XD_POPUP=$(_xd_popups | head -1)
  [ -n "$XD_POPUP" ]
}

# Opens menu TITLE (1-based) with a click and sets XD_ITEMS to the vertical
# centres of its entries, found from the rows that hold dark text.
xd_open_menu() {
  local title=$1 g
  xdotool mousemove "${XD_TITLES[title - 1]}" "$XD_TITLE_Y" click 1
  xd_until 5 _xd_find_popup || xd_fail "menu $title did not open"
  # Read the entries once two readings in a row agree on the popup's place
  # and size and on its entries, so that a popup still being laid out or
  # painted (the window list's entries come in as it opens) is not taken at
  # its word.
  local before="" now i
  XD_ITEMS=()
  for ((i = 0; i < 40; i++)); do
    g=$(xdotool getwindowgeometry --shell "$XD_POPUP")
    eval "$(echo "$g" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    XD_PX=$X XD_PY=$Y XD_PW=$WIDTH XD_PH=$HEIGHT
    xd_shot "$XD_WORK/menu.png"
    _xd_menu_rows
    now="$XD_PX,$XD_PY ${XD_PW}x$XD_PH: ${XD_ITEMS[*]}"
    [ ${#XD_ITEMS[@]} -gt 0 ] && [ "$now" = "$before" ] && break
    before=$now
    sleep 0.05
  done
  xd_log "menu $title at $XD_PX,$XD_PY ${XD_PW}x$XD_PH, entries at y ${XD_ITEMS[*]}"
  [ ${#XD_ITEMS[@]} -gt 0 ] || xd_fail "menu $title shows no entries"
}

# Text is darker than half grey, a separator line is not; a highlighted
# entry is a dark band of its own height, so it still counts once.
_xd_menu_rows() {
  mapfile -t XD_ITEMS < <(convert "$XD_WORK/menu.png" -crop "$((XD_PW - 40))x$((XD_PH - 4))+$((XD_PX + 20))+$((XD_PY + 2))" +repage \
    -colorspace gray -threshold 50% -scale "1x$((XD_PH - 4))!" txt:- 2>/dev/null |
    awk -F'[,: ]+' -v oy="$((XD_PY + 2))" '
      NR > 1 && $0 !~ /gray\(255\)|#FFFFFF/ {
        if (start == "" || $2 - last > 2) { if (start != "") print oy + int((start + last) / 2); start = $2 }
        last = $2
      }
      END { if (start != "") print oy + int((start + last) / 2) }')
}

xd_menu() {
  local title=$1 item=$2
  xd_open_menu "$title"
  [ "$item" -le ${#XD_ITEMS[@]} ] || xd_fail "menu $title has ${#XD_ITEMS[@]} entries, not $item"
  xdotool mousemove $((XD_PX + XD_PW / 2)) "${XD_ITEMS[item - 1]}" click 1
  xd_until 5 _xd_popup_closed || xd_fail "menu $title did not close after a click on entry $item"
}
_xd_popup_closed() { ! _xd_popups | grep -qx "$XD_POPUP"; }

# Sets XD_N to the number of entries of menu TITLE, opened with the pointer
# and closed again.
xd_menu_count() {
  xd_open_menu "$1"
  xdotool key Escape
  xd_until 5 _xd_popup_closed || xd_fail "menu $1 did not close on Escape"
  XD_N=${#XD_ITEMS[@]}
}

xd_drop() {
  local out
  out=$(timeout 15 xdnd_drag "$@" 2>&1) || xd_fail "the drop at $1,$2 failed: $out"
}

# Waits for a window of the program titled exactly NAME; sets XD_DIALOG.
xd_wait_window() {
  local name=$1 seconds=${2:-10}
  xd_until "$seconds" _xd_find_named "$name"
}
_xd_find_named() {
  XD_DIALOG=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$XD_DIALOG" ]
}

# Types into the dialog XD_DIALOG and presses Return.
xd_dialog_type() {
  xdotool windowfocus --sync "$XD_DIALOG" 2>/dev/null || xd_fail "could not focus the dialog"
  { xdotool type --delay 15 "$1" && xdotool key Return; } || xd_fail "could not type into the dialog"
}

xd_wait_exit() {
  local seconds=$1
  xd_until "$seconds" _xd_ended || return 1
  wait "$XD_PID"
  XD_STATUS=$?
  XD_PID=""
}
# Ended, or a zombie waiting to be reaped (the third field of its stat).
_xd_ended() {
  local stat
  stat=$(cat "/proc/$XD_PID/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  [ "${stat:0:1}" = Z ]
}

# xd_arrow_upright FILE [GEOMETRY]: FILE shows the arrow picture upright and
# unmirrored within GEOMETRY: red top left, green top right, blue bottom
# left, yellow bottom right, the four quadrants of one size and meeting at
# one corner. Otherwise fails with XD_WHY saying what it saw.
xd_arrow_upright() {
  local file=$1 geometry=${2:-}
  local red green blue yellow
  XD_WHY="not all four quadrants show"
  red=$(xd_box "$file" "$XD_RED" "$geometry") && green=$(xd_box "$file" "$XD_GREEN" "$geometry") &&
    blue=$(xd_box "$file" "$XD_BLUE" "$geometry") && yellow=$(xd_box "$file" "$XD_YELLOW" "$geometry") || return 1
  local -a qr qg qb qy
  local t=3
  read -r -a qr <<<"$red"
  read -r -a qg <<<"$green"
  read -r -a qb <<<"$blue"
  read -r -a qy <<<"$yellow"
  local cx=${qr[2]} cy=${qr[3]} side=$((qr[2] - qr[0]))
  XD_WHY="red $red, green $green, blue $blue, yellow $yellow"
  [ "$side" -gt 20 ] || return 1
  _xd_near "${qg[0]}" "$cx" $t && _xd_near "${qg[3]}" "$cy" $t &&
    _xd_near "${qb[2]}" "$cx" $t && _xd_near "${qb[1]}" "$cy" $t &&
    _xd_near "${qy[0]}" "$cx" $t && _xd_near "${qy[1]}" "$cy" $t &&
    _xd_near $((qg[2] - qg[0])) "$side" $t && _xd_near $((qb[3] - qb[1])) $((qr[3] - qr[1])) $t &&
    _xd_near "${qg[1]}" "${qr[1]}" $t && _xd_near "${qb[0]}" "${qr[0]}" $t
}
_xd_near() { local d=$(($1 - $2)); [ "${d#-}" -le "$3" ]; }
