#!/usr/bin/env bash
# The sample pictures, read by a decoder that is not ours (ImageMagick): the
# end-to-end tests take the arrow for the truth about which way is up, so it
# must be right on its own. Red top left, green top right, blue bottom left,
# yellow bottom right, the arrow's tip white at the top; each 8-bit file the
# same picture as its 24-bit twin, and truly palette-based.
#   samples.sh SAMPLES_DIR
set -u
dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
pixel() { convert "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info:; }

for bits in 24 8; do
  f=$dir/arrow-${bits}bit.bmp
  [ "$(identify -format '%wx%h' "$f")" = 128x128 ] || fail "$f is not 128 x 128"
  while read -r x y want where; do
    got=$(pixel "$f" "$x" "$y")
    [ "$got" = "$want" ] || fail "$f at $x,$y ($where) is $got, not $want"
  done <<'TABLE'
4 4 255,0,0 top left
123 4 0,255,0 top right
4 123 0,0,255 bottom left
123 123 255,255,0 bottom right
64 10 255,255,255 the arrow's tip
50 110 0,0,0 the F's stem, left of the middle
TABLE
done
for name in arrow checker; do
  a=$dir/$name-24bit.bmp b=$dir/$name-8bit.bmp
  [ "$(compare -metric AE "$a" "$b" null: 2>&1)" = 0 ] || fail "$b differs from $a"
  head -c 30 "$b" | od -An -tu2 -j28 -N2 | grep -qw 8 || fail "$b is not 8 bits a pixel"
  head -c 30 "$a" | od -An -tu2 -j28 -N2 | grep -qw 24 || fail "$a is not 24 bits a pixel"
done
echo "ok: samples"
