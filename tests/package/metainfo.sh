#!/usr/bin/env bash
# The AppStream metadata passes appstreamcli's validation (offline), and
# names the desktop entry that is installed as its launchable. Exits 77
# (skipped) without appstreamcli.
#   metainfo.sh DATA_DIR
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v appstreamcli >/dev/null || { echo "skip: no appstreamcli"; exit 77; }
file=$1/lumette.metainfo.xml
out=$(appstreamcli validate --no-net "$file" 2>&1) || fail "appstreamcli validate: $out"
launchable=$(sed -n 's#.*<launchable type="desktop-id">\(.*\)</launchable>.*#\1#p' "$file")
if [ -z "$launchable" ] || [ ! -f "$1/$launchable" ]; then
  fail "the launchable '$launchable' is not a desktop entry in $1"
fi
echo "ok: metainfo"
