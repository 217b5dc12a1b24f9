#!/usr/bin/env bash
# Lumette started with standard descriptors closed, as some launchers and
# daemons start programs: 0, 1 or 2 alone, and all three, each time with
# XDG_RUNTIME_DIR unset (the toolkit then has a warning to write). The frame
# shows within seconds, the menus answer, and Exit ends it with status 0:
# nothing it writes goes into its display connection.
#   standard_fds.sh LUMETTE
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/xdrive.sh"
lumette=$1
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-standard-fds-XXXXXX)"
work=$XD_WORK
# The X server resets when its last client leaves, and refuses connections
# while it does: one client stays connected from run to run.
xprop -root -spy >/dev/null 2>&1 &
keeper=$!
trap 'status=$?; kill "$keeper" 2>/dev/null; (exit "$status"); xd_cleanup' EXIT

for closed in 0 1 2 "0 1 2"; do
  # The descriptors not closed go to files; the closed ones are closed in
  # the shell that then becomes the program.
  redirections="" name=${closed// /}
  for fd in 0 1 2; do
    case " $closed " in
      *" $fd "*) redirections+=" $fd>&-" ;;
      *) [ "$fd" -eq 0 ] && redirections+=" 0</dev/null" || redirections+=" $fd>$work/fd$fd.$name" ;;
    esac
  done
  env -u XDG_RUNTIME_DIR bash -c "exec $redirections; exec \"\$0\"" "$lumette" &
  XD_PID=$!
  xd_until 15 _xd_find_frame || xd_fail "with descriptor(s) $closed closed: no frame within 15 s"
  xd_keys alt+w n
  xd_keys alt+f x
  xd_wait_exit 15 || xd_fail "with descriptor(s) $closed closed: Exit did not end the program"
  [ "$XD_STATUS" -eq 0 ] || xd_fail "with descriptor(s) $closed closed: status $XD_STATUS"
  echo "ok: started and ended with descriptor(s) $closed closed"
done
echo "ok: standard_fds"
