#!/usr/bin/env bash
# The program's own icon (data/lumette.svg), built in: the frame hands the
# window system, for its task bar, the sizes one asks for, each showing the
# icon's colours; each view's caption shows it too. No icon theme is needed.
#   icon.sh LUMETTE
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-icon-XXXXXX)"
work=$XD_WORK
# No theme to fall back on: the icon must come from the program itself.
export XDG_DATA_DIRS="$work/empty" XDG_DATA_HOME="$work/empty"
xd_start_lumette "$lumette"

# The colours of the icon: the dark window body, the blue title bar and
# the red quadrant of its picture, as _NET_WM_ICON's ARGB numbers.
body=$((0xff23272e)) title=$((0xff3584e4)) red=$((0xffe01b24))
# One line per icon in _NET_WM_ICON: "width height body title red", the
# count of pixels of each colour.
icons() {
  xprop -id "$XD_FRAME" -notype 32c _NET_WM_ICON 2>/dev/null | sed 's/^[^=]*= //' | tr -d ' ' | tr , '\n' |
    awk -v b="$body" -v t="$title" -v r="$red" '
      left == 0 { if (w != "") print w, h, nb, nt, nr; w = $1; getline; h = $1; left = w * h; nb = nt = nr = 0; next }
      { left--; nb += ($1 == b); nt += ($1 == t); nr += ($1 == r) }
      END { if (w != "") print w, h, nb, nt, nr }'
}
out=$(icons)
[ -n "$out" ] || xd_fail "the frame has no _NET_WM_ICON"
for size in 16 24 32 48 64; do
  read -r w h nb nt nr < <(grep "^$size $size " <<<"$out") || xd_fail "_NET_WM_ICON has no $size x $size icon (it has: $(cut -d' ' -f1,2 <<<"$out" | tr '\n' ,))"
  { [ "$nb" -ge $((size * size / 8)) ] && [ "$nt" -ge $((size / 2)) ]; } ||
    xd_fail "the $size x $size icon does not show Lumette's icon ($nb pixels of its body colour, $nt of its title bar)"
  if [ "$size" -ge 32 ]; then [ "$nr" -gt 0 ] || xd_fail "the $size x $size icon shows no red quadrant"; fi
done

# A view's caption: the icon at its left end, its body colour among the
# pixels there.
xd_keys alt+w n
caption_icon() {
  xd_shot "$work/view.png"
  local n
  n=$(convert "$work/view.png" -crop "30x26+$XD_FX+$XD_MDI_TOP" +repage -alpha off -fill black +opaque 'rgb(35,39,46)' \
    -fill white -opaque 'rgb(35,39,46)' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
  [ "${n:-0}" -ge 20 ]
}
xd_until 5 caption_icon || xd_fail "the view's caption does not show Lumette's icon"
echo "ok: icon"
