#!/usr/bin/env bash
# Builds the native Windows program (and the Wine test's probe) into
# BINARY_DIR, as make windows does; skips (77) without the cross compiler.
#   build.sh SOURCE_DIR BINARY_DIR
set -eu
source=$1 binary=$2
if ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
  echo "skipped: no MinGW-w64 cross compiler (tools/deps.sh windows installs it)"
  exit 77
fi
cmake --preset windows -S "$source" -B "$binary" >/dev/null
cmake --build "$binary"
