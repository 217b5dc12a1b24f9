#!/usr/bin/env bash
# Builds the native Windows program (and the Wine test's probe) into
# BINARY_DIR, as make windows does, and checks that the lumette.exe handed
# to users is stripped: no .debug_* section left in it. Skips (77) without
# the cross compiler.
#   build.sh SOURCE_DIR BINARY_DIR
set -eu
source=$1 binary=$2
if ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
  echo "skipped: no MinGW-w64 cross compiler (tools/deps.sh windows installs it)"
  exit 77
fi
# LUMETTE_NO_WERROR=1 (make mutate) builds a change whose warnings would
# stop the build, so that what the program then does can be tried.
cmake --preset windows -S "$source" -B "$binary" ${LUMETTE_NO_WERROR:+--compile-no-warning-as-error} >/dev/null
cmake --build "$binary"
headers=$(x86_64-w64-mingw32-objdump -h "$binary/lumette.exe")
# objdump names each section on a line of its own: " 1 .text  ..."
grep -q '^ *[0-9]\+ \.text ' <<<"$headers" || { echo "FAIL: objdump lists no .text in lumette.exe" >&2; exit 1; }
if debug=$(grep -o '\.debug[_a-z]*' <<<"$headers"); then
  echo "FAIL: lumette.exe is not stripped; it carries $(tr '\n' ' ' <<<"$debug")" >&2
  exit 1
fi
echo "ok: lumette.exe built, with no .debug section"
