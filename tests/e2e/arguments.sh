#!/usr/bin/env bash
# Lumette ignores its command line, Qt's own options among it: started with
# "-platform offscreen -display :4242 -reverse -qwindowtitle Other" it still
# shows its frame, titled "Lumette Example", on the display of its
# environment, with its menu bar's titles from the left.
#   arguments.sh LUMETTE
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-arguments-XXXXXX)"
work=$XD_WORK
# xd_start_lumette starts a program without arguments: this one execs
# Lumette with them, under the same process id.
cat >"$work/with-arguments" <<SCRIPT
#!/bin/sh
exec "$lumette" -platform offscreen -display :4242 -reverse -qwindowtitle Other
SCRIPT
chmod +x "$work/with-arguments"
# It finds the frame on this display by its title, and the menu titles in
# the left half of the menu bar (or fails).
xd_start_lumette "$work/with-arguments"
xd_keys alt+f x
xd_wait_exit 10 || xd_fail "the program was still running 10 s after Alt+F, X"
[ "$XD_STATUS" -eq 0 ] || xd_fail "Exit ended the program with status $XD_STATUS"
echo "ok: arguments"
