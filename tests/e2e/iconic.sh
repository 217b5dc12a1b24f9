#!/usr/bin/env bash
# A minimised view: its small bar at the foot of the MDI area carries the
# buttons of an iconic MDI child, restore, maximise and close (not minimise
# again); restore puts it back at its old place and size, maximise fills
# the area with it.
#   iconic.sh LUMETTE SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1 samples=$(cd "$2" && pwd)
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-iconic-XXXXXX)"
work=$XD_WORK
xd_start_lumette "$lumette"
# The frame has the keyboard, so the active view's caption shows white
# marks on its buttons.
away() { xd_focus; xdotool mousemove $((XD_FX + XD_FW - 5)) $((XD_MDI_TOP + 5)); }

# One view with the arrow, at its first place in the area's top left.
xd_drop $((XD_FX + XD_FW / 3)) $((XD_MDI_TOP + XD_MDI_H / 3)) "$samples/arrow-24bit.bmp"
xd_wait_box 5 "$XD_RED" >/dev/null || xd_fail "the arrow dropped on the frame does not show"
away
sleep 0.3
xd_shot "$work/normal.png"
placed=$(xd_box "$work/normal.png" "$XD_RED")

# The caption buttons' marks: the near-white pixels of the last three runs of
# columns with white in a strip of the screen. One line for each mark: its
# left edge and top on the screen, then its points relative to the last
# mark's (the close button's) left edge and top.
marks() {
  local ox=${2#*+} oy
  oy=${ox#*+} ox=${ox%%+*}
  convert "$1" -crop "$2" +repage -alpha off -colorspace gray -threshold 85% txt:- 2>/dev/null |
    awk -F'[,: ]+' -v ox="$ox" -v oy="$oy" '
    NR > 1 && /#FFFFFF|gray\(255\)/ { x[n] = $1; y[n] = $2; n++; seen[$1] = 1 }
    END {
      # (a run narrower than 4 columns is a light edge of the frame, no mark)
      for (c = 0; c <= 4096; c++)
        if (c in seen) { if (!((c - 1) in seen)) start[++runs] = c; stop[runs] = c }
        else if (runs > 0 && c - 1 == stop[runs] && stop[runs] - start[runs] < 3) runs--
      if (runs < 3) exit 1
      top = 1e9
      for (i = 0; i < n; i++) if (x[i] >= start[runs] && y[i] < top) top = y[i]
      for (k = runs - 2; k <= runs; k++) {
        line = ""; t = 1e9
        for (i = 0; i < n; i++)
          if (x[i] >= start[k] && x[i] <= stop[k]) {
            line = line " " (x[i] - start[runs]) ":" (y[i] - top)
            if (y[i] < t) t = y[i]
          }
        print ox + start[k], oy + t, line
      }
    }'
}
# FILE GEOMETRY NAME: NAME_X[1..3] and NAME_Y[1..3] the marks' places,
# NAME_M[1..3] their shapes.
read_marks() {
  local out k=1 x y rest
  out=$(marks "$1" "$2") || return 1
  [ "$(wc -l <<<"$out")" -eq 3 ] || return 1
  while read -r x y rest; do
    eval "$3_X[$k]=$x $3_Y[$k]=$y"
    eval "$3_M[$k]=\"$(tr ' ' '\n' <<<"$rest" | sort | tr '\n' ' ')\""
    k=$((k + 1))
  done <<<"$out"
}
normal_X=() normal_Y=() normal_M=() iconic_X=() iconic_Y=() iconic_M=()  # read_marks fills them
caption="${XD_FW}x30+$XD_FX+$XD_MDI_TOP"
read_marks "$work/normal.png" "$caption" normal || xd_fail "found no three caption buttons on the view"

# Minimised with its own minimise button, the first of the three.
xdotool mousemove $((normal_X[1] + 3)) $((normal_Y[1])) click 1
away
bar="$((XD_FW / 2))x40+$XD_FX+$((XD_FY + XD_FH - 40))"
iconic() { xd_shot "$work/iconic.png" && xd_none "$work/iconic.png" "$XD_RED" && read_marks "$work/iconic.png" "$bar" iconic; }
xd_until 5 iconic || xd_fail "after its minimise button the view did not become a small bar with three buttons at the foot of the area"
[ "${iconic_M[1]}" != "${normal_M[1]}" ] || xd_fail "the minimised view's first button is still a minimise button"
[ "${iconic_M[2]}" = "${normal_M[2]}" ] || xd_fail "the minimised view's second button is not a maximise button"
[ "${iconic_M[3]}" = "${normal_M[3]}" ] || xd_fail "the minimised view's third button is not a close button"

# Restore: the view at its old place and size, the picture exactly where it was.
xdotool mousemove $((iconic_X[1] + 3)) $((iconic_Y[1] + 2)) click 1
away
restored() { xd_shot "$work/restored.png" && [ "$(xd_box "$work/restored.png" "$XD_RED")" = "$placed" ]; }
xd_until 5 restored || xd_fail "the restore button did not bring the view back to its old place and size"

# Minimised again; now its maximise button: the view fills the area.
xdotool mousemove $((normal_X[1] + 3)) $((normal_Y[1])) click 1
away
xd_until 5 iconic || xd_fail "the view did not minimise a second time"
xdotool mousemove $((iconic_X[2] + 3)) $((iconic_Y[2] + 2)) click 1
away
maximised() {
  xd_shot "$work/maximised.png"
  local p px py
  for p in "$((XD_FX + 2)) $((XD_FY + XD_FH - 2))" "$((XD_FX + XD_FW - 2)) $((XD_MDI_TOP + 2))" \
    "$((XD_FX + XD_FW - 2)) $((XD_FY + XD_FH - 2))"; do
    read -r px py <<<"$p"
    [ "$(xd_pixel "$work/maximised.png" "$px" "$py")" = "0,0,0" ] || return 1
  done
  xd_box "$work/maximised.png" "$XD_RED" >/dev/null
}
xd_until 5 maximised || xd_fail "the maximise button of the minimised view did not make it fill the MDI area"
echo "ok: iconic"
