#!/usr/bin/env bash
# The accessible tree over AT-SPI, as a screen reader walks it, on a private
# D-Bus session with its own accessibility bus (skipped where none can be
# started): the frame, its menu bar and MDI area, three views told apart by
# their numbers, the active one and the minimised one marked; with ten views,
# the "Select Window" dialog numbers them (accessible_tree.py checks).
#   accessible.sh LUMETTE
set -u
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "skipped: $*"; exit 77; }
for tool in dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
  [ -x "$(command -v "$tool")" ] || skip "no $tool (tools/deps.sh test installs dbus-daemon, at-spi2-core, python3-pyatspi)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "no pyatspi for /usr/bin/python3 (python3-pyatspi)"
# A session bus of its own, ended with the test.
if [ -z "${LUMETTE_A11Y_SESSION:-}" ]; then
  LUMETTE_A11Y_SESSION=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
. "$here/../../tools/xdrive.sh"
lumette=$1
XD_SCRATCH=1
xd_begin "$(mktemp -d /tmp/lumette-e2e-accessible-XXXXXX)"
work=$XD_WORK
# The accessibility bus, its launcher started here (and stopped at the
# end), and its registry answering before the program starts: Qt's bridge
# waits for the registry at start-up.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/a11y-bus.log" 2>&1 &
bus=$!
a11y_cleanup() {
  local status=$?
  kill "$bus" 2>/dev/null
  wait "$bus" 2>/dev/null
  (exit "$status")
  xd_cleanup
}
trap a11y_cleanup EXIT
# (Asked without starting one: a second launcher would race this one.)
bus_owned() {
  kill -0 "$bus" 2>/dev/null || skip "the accessibility bus did not start: $(tail -1 "$work/a11y-bus.log")"
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
xd_until 20 bus_owned || skip "no accessibility bus came up on the private session"
timeout 30 /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' >>"$work/a11y-bus.log" 2>&1 ||
  skip "the accessibility registry did not answer: $(tail -1 "$work/a11y-bus.log")"
# Accessibility switched on as a screen reader switches it on.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null ||
  xd_fail "could not switch accessibility on"
xd_start_wm
xd_start_lumette "$lumette"

# Three views; the second made active from the window list and minimised
# from its system menu, then the first made active.
xd_keys alt+w n alt+w n alt+w n
xd_keys alt+f 2
sleep 0.3
xd_keys alt+minus n
sleep 0.3
xd_keys alt+f 1
/usr/bin/python3 "$here/accessible_tree.py" views 3 2 1 || xd_fail "the accessible tree of three views"

# Ten views in all: the tenth in the dialog the window list offers.
for _ in 1 2 3 4 5 6 7; do xd_keys alt+w n; done
xd_keys alt+f m
xd_wait_window "Select Window" 10 || xd_fail "Alt+F, M opened no 'Select Window' dialog"
/usr/bin/python3 "$here/accessible_tree.py" list 10 || xd_fail "the 'Select Window' list"
xdotool key Escape
echo "ok: accessible"
