#!/usr/bin/env bash
# The native Windows program under Wine, driven by the keyboard on a private
# X display with a private Wine prefix (made here, removed after): the frame
# titled "Lumette Example"; Windows, New OpenGL window twice; both views in
# the window list at the foot of File (Alt+F and an entry's digit activates
# that view); Tile and Cascade moving them; File, Load Bitmap opening the
# modal dialog titled "BMP FILE TO LOAD", the picture picked there drawn
# upright and unmirrored on the active view alone; File, Exit ending with
# status 0. Window facts come from lumette_probe, a Windows program asking
# from the same session; the picture from the views' OpenGL drawables, since
# Wine renders a child window's OpenGL off screen (see the README).
#   wine.sh WINDOWS_BUILD_DIR SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tools/xdrive.sh
. "$here/../../tools/xdrive.sh"
build=$(cd "$1" 2>/dev/null && pwd) || build=$1
samples=$(cd "$2" && pwd)
# Without the cross compiler windows.build was skipped: nothing to run.
for tool in x86_64-w64-mingw32-g++ wine wineboot wineserver; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: no $tool (tools/deps.sh windows wine installs the cross compiler and Wine)"
    exit 77
  fi
done
if [ ! -f "$build/lumette.exe" ] || [ ! -f "$build/lumette_probe.exe" ]; then
  xd_fail "no lumette.exe and lumette_probe.exe in $build: the test windows.build makes them"
fi

XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-wine-XXXXXX)"
work=$XD_WORK
# Nothing of this run outside its folder: its own prefix and home, no menu
# entries for the desktop, no offer to install Mono or Gecko.
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=${LUMETTE_WINEDEBUG:--all} HOME="$work/home"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
wine_cleanup() {
  local status=$?
  if [ -n "$XD_PID" ] && kill -0 "$XD_PID" 2>/dev/null; then
    kill "$XD_PID" 2>/dev/null
    wait "$XD_PID" 2>/dev/null
  fi
  XD_PID=""
  # The prefix's own server ends every process of this prefix, and nothing else.
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$WINEPREFIX"
  (exit "$status")
  xd_cleanup
}
trap wine_cleanup EXIT

# A new prefix takes its time once; wineboot returns when it is ready.
timeout 90 wineboot -i >"$work/wineboot.log" 2>&1 || xd_fail "wineboot could not make a prefix: $(tail -3 "$work/wineboot.log")"
# Wine 8 as Debian 12 builds it looks for its own fonts (fonts-wine) beside
# its data folder, not in it, and draws the MDI caption buttons' symbols
# as the letters "0 1 r" without Marlett: they go where it looks first.
for font in /usr/share/wine/fonts/*.ttf; do
  [ -f "$font" ] && ln -sf "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
done

# within SECONDS COMMAND...: like xd_until, for a command that takes long
# itself: tries until the time is up.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# probe: sets P_<name> to each value of lumette_probe's line (see probe.cpp).
probe() {
  local line
  line=$(wine "$build/lumette_probe.exe" 2>/dev/null | tr -d '\r')
  [[ $line == frame=* ]] || return 1
  P_frame=0 P_foreground=0 P_enabled=0 P_client=0,0 P_views=0 P_active=0 P_dialog=0 P_dialog_owner=0
  P_id1="" P_id2="" P_rect1="" P_rect2="" P_size1="" P_size2=""
  eval "$(sed -E 's/(^| )([a-z_0-9]+)=/\1P_\2=/g' <<<"$line")"
  xd_log "probe: $line"
}
# probe_until SECONDS COMMAND...: probes until COMMAND, a test of P_*, holds.
_probe_holds() { probe && "$@"; }
probe_until() {
  local seconds=$1
  shift
  within "$seconds" _probe_holds "$@"
}
# Tests of the probe's answer.
in_front() { [ "$P_foreground" = 1 ]; }
views() { [ "$P_views" = "$1" ] && [ "$P_active" = "$2" ]; }
active() { [ "$P_active" = "$1" ]; }
dialog() { [ "$P_dialog" = "$1" ] && [ "$P_dialog_owner" = "$2" ] && [ "$P_enabled" = "$3" ]; }
# Keys to the frame once Wine has made it the foreground window.
keys() {
  xd_focus
  probe_until 5 in_front || xd_fail "the frame did not come to the foreground for $*"
  xdotool key --delay 60 "$@" || xd_fail "xdotool key $*"
}
# rect K: sets L T R B to view K's outer rectangle in the MDI client.
rect() {
  local name="P_rect$1"
  IFS=, read -r L T R B <<<"${!name}"
}

(cd "$work" && exec wine "$build/lumette.exe") >"$work/lumette.out" 2>"$work/lumette.err" &
XD_PID=$!
started() {
  kill -0 "$XD_PID" 2>/dev/null || xd_fail "the program ended at start-up"
  XD_FRAME=$(xdotool search --onlyvisible --name '^Lumette Example$' 2>/dev/null | head -1)
  [ -n "$XD_FRAME" ] && probe && [ "$P_frame" = 1 ] && [ "$P_client" != 0,0 ]
}
within 60 started || xd_fail "no window named 'Lumette Example' with an MDI client appeared"
[ "$P_views" = 0 ] || xd_fail "$P_views views open at start, not none"
IFS=, read -r CW CH <<<"$P_client"

keys alt+w n
probe_until 5 views 1 1 || xd_fail "Alt+W, N opened no view ($P_views views)"
keys alt+w n
probe_until 5 views 2 2 || xd_fail "a second Alt+W, N: $P_views views, active $P_active"
# The window list numbers its entries from identifier 50000.
if [ "$P_id1" != 50000 ] || [ "$P_id2" != 50001 ]; then
  xd_fail "window list identifiers $P_id1 and $P_id2, not 50000 and 50001"
fi

# Both views are at the foot of File: its entries 1 and 2 bring each forward.
keys alt+f 1
probe_until 5 active 1 || xd_fail "Alt+F, 1 left view $P_active active, not the first"
keys alt+f 2
probe_until 5 active 2 || xd_fail "Alt+F, 2 left view $P_active active, not the second"

# Tile: side by side, each the MDI client's full height, together its width.
tiled() {
  rect 1
  local l1=$L t1=$T r1=$R b1=$B
  rect 2
  [ "$t1" -le 0 ] && [ "$T" -le 0 ] && [ "$b1" -ge "$CH" ] && [ "$B" -ge "$CH" ] || return 1
  if [ "$l1" -gt "$L" ]; then
    local swap=$l1
    l1=$L L=$swap swap=$r1 r1=$R R=$swap
  fi
  [ "$l1" -le 0 ] && _xd_near "$r1" "$L" 2 && [ "$R" -ge "$CW" ] && _xd_near $((r1 - l1)) $((R - L)) 2
}
keys alt+w t
probe_until 5 tiled || xd_fail "after Tile the views are not side by side: $P_rect1 and $P_rect2 in ${CW}x$CH"

# Cascade: one size, the second stepped down and right from the first.
cascaded() {
  rect 1
  local l1=$L t1=$T r1=$R b1=$B
  rect 2
  local dx=$((L - l1)) dy=$((T - t1))
  [ "${dx#-}" -gt 0 ] && [ "$dx" = "$dy" ] && [ $((r1 - l1)) = $((R - L)) ] && [ $((b1 - t1)) = $((B - T)) ] &&
    [ "${dx#-}" -lt $((R - L)) ]
}
keys alt+w c
probe_until 5 cascaded || xd_fail "after Cascade the views do not overlap stepwise: $P_rect1 and $P_rect2"
xd_shot "$work/cascaded.png"
target=$P_active size=$P_size2
[ "$target" = 1 ] && size=$P_size1

# File, Load Bitmap: the modal dialog, owned by the frame; the file picked
# there goes onto the active view.
keys alt+f l
xd_wait_window "BMP FILE TO LOAD" 10 || xd_fail "Alt+F, L opened no window titled 'BMP FILE TO LOAD'"
probe_until 5 dialog 1 1 0 ||
  xd_fail "the dialog is not modal to the frame (shown $P_dialog, owned $P_dialog_owner, frame enabled $P_enabled)"
xd_shot "$work/dialog.png"
# The samples' folder first, then the file's name in it: the program opens
# the name alone, in the folder the dialog leaves current (Wine's dialog
# moves there only when the user goes to a folder, not for a whole path).
xd_dialog_type "Z:${samples//\//\\}"
xd_dialog_type "arrow-8bit.bmp"
probe_until 5 dialog 0 0 1 || xd_fail "the dialog did not close on Return"
probe_until 5 views 2 "$target" || xd_fail "Load Bitmap changed the views: $P_views, active $P_active"

# The picture, from the views' OpenGL drawables: Wine keeps one X window
# for each, of the view's client size, made in the order the views were
# (so their identifiers rise in that order). On the target view the arrow,
# upright and unmirrored; on the other, nothing of it.
view_pictures() {
  local w k=0 ok=1 drawables=()
  for w in $(xwininfo -root -tree | awk -v s="${size/,/x}" '$0 ~ " " s "\\+" { print $1 }'); do
    drawables+=("$((w)) $w")
  done
  mapfile -t drawables < <(printf '%s\n' "${drawables[@]}" | sort -n | cut -d' ' -f2)
  XD_WHY="${#drawables[@]} drawables of ${size/,/x}, not 2"
  [ ${#drawables[@]} = 2 ] || return 1
  for w in "${drawables[@]}"; do
    k=$((k + 1))
    import -window "$w" "$work/view-$k.png" 2>/dev/null || return 1
    if [ "$k" = "$target" ]; then
      xd_arrow_upright "$work/view-$k.png" || { ok=0 why="view $k: $XD_WHY"; }
    elif ! xd_none "$work/view-$k.png" "$XD_RED"; then
      ok=0 why="the arrow's red on view $k too"
    fi
  done
  XD_WHY=${why:-}
  [ $ok = 1 ]
}
within 10 view_pictures || xd_fail "the arrow is not on view $target alone, upright and unmirrored: $XD_WHY"

keys alt+f x
xd_wait_exit 10 || xd_fail "the program was still running 10 s after Alt+F, X"
[ "$XD_STATUS" -eq 0 ] || xd_fail "Exit ended the program with status $XD_STATUS"
echo "ok: windows under Wine"
