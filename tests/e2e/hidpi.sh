#!/usr/bin/env bash
# At a scale factor (QT_SCALE_FACTOR 2 and 1.5) the frame stands 50 screen
# pixels in from the screen's edges, and a view draws its cube at the
# screen's own resolution: not a picture made at Qt's logical size and
# enlarged, whose rows and columns repeat in a fixed rhythm (at 2 every
# even row equals the next; at 1.5 one row in three repeats the one above),
# and not smoothed into colours the picture does not have. The arrow still
# stands upright and unmirrored.
#   hidpi.sh LUMETTE SAMPLES_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1 samples=$(cd "$2" && pwd)
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-hidpi-XXXXXX)"
work=$XD_WORK

# repeats FILE GEOMETRY AXIS: one line per row (AXIS y) or column (x) of
# GEOMETRY after its first, "position same", where same is 1 when it
# equals the one before it, pixel for pixel.
repeats() {
  local file=$1 geometry=$2 axis=$3 roll scale w h x y
  w=${geometry%%x*} h=${geometry#*x} h=${h%%+*}
  x=${geometry#*+} y=${x#*+} x=${x%%+*}
  if [ "$axis" = y ]; then roll=+0+1 scale="1x$h!"; else roll=+1+0 scale="${w}x1!"; fi
  convert "$file" -crop "$geometry" +repage -alpha off \( +clone -roll "$roll" \) \
    -compose difference -composite -colorspace gray -scale "$scale" txt:- 2>/dev/null |
    awk -F'[,: ]+' -v axis="$axis" -v x0="$x" -v y0="$y" '
      NR > 1 { i = axis == "y" ? $2 : $1; if (i > 0) print (axis == "y" ? y0 : x0) + i, ($0 ~ /gray\(0\)|#000000/) ? 1 : 0 }'
}
# enlarged FILE GEOMETRY AXIS PERIOD: succeeds when for some phase every
# row (column) at that phase of the period repeats the one before it.
enlarged() {
  repeats "$1" "$2" "$3" | awk -v p="$4" '
    { k = $1 % p; n[k]++; if ($2 == 1) same[k]++ }
    END { for (k = 0; k < p; k++) if (n[k] > 0 && same[k] == n[k]) found = 1; exit found ? 0 : 1 }'
}

for case in "2 2" "1.5 3"; do
  read -r scale period <<<"$case"
  export QT_SCALE_FACTOR=$scale
  xd_start_lumette "$lumette"
  # The frame 50 px in from the screen's edges, in the screen's own pixels
  # (to a pixel: Qt places windows in whole logical pixels).
  { _xd_near "$XD_FX" 50 1 && _xd_near "$XD_FY" 50 1 && _xd_near "$XD_FW" 1180 1 && _xd_near "$XD_FH" 700 1; } ||
    xd_fail "at scale $scale the frame is ${XD_FW}x$XD_FH at $XD_FX,$XD_FY, not 1180x700 at 50,50"
  xd_drop $((XD_FX + XD_FW / 3)) $((XD_MDI_TOP + XD_MDI_H / 3)) "$samples/arrow-24bit.bmp"
  xd_wait_box 5 "$XD_YELLOW" >/dev/null || xd_fail "at scale $scale the arrow dropped on the frame does not show"
  xd_shot "$work/scale-$scale.png"
  xd_arrow_upright "$work/scale-$scale.png" || xd_fail "at scale $scale the arrow is not upright and unmirrored: $XD_WHY"
  read -r -a r <<<"$(xd_box "$work/scale-$scale.png" "$XD_RED")"
  read -r -a y <<<"$(xd_box "$work/scale-$scale.png" "$XD_YELLOW")"
  face="$((y[2] - r[0]))x$((y[3] - r[1]))+${r[0]}+${r[1]}"
  [ $((y[3] - r[1])) -gt 100 ] || xd_fail "at scale $scale the arrow is only $((y[3] - r[1])) px high"
  for axis in y x; do
    ! enlarged "$work/scale-$scale.png" "$face" "$axis" "$period" ||
      xd_fail "at scale $scale the picture is enlarged: along $axis one line in $period repeats the one before it"
  done
  colours=$(convert "$work/scale-$scale.png" -crop "$face" +repage -alpha off -unique-colors -format '%w' info:)
  [ "$colours" -le 6 ] || xd_fail "at scale $scale the picture shows $colours colours, more than its own 6 with black"
  xd_keys alt+f x
  xd_wait_exit 5 || xd_fail "at scale $scale the program did not end on Alt+F, X"
done
echo "ok: hidpi"
