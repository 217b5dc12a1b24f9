#!/usr/bin/env bash
# Counts how often an idle program wakes up: starts it on a private Xvfb,
# lets it settle, then counts the voluntary context switches of each of its
# threads over a period (each one is the thread going back to sleep, so one
# wake-up). With no timer running the message loop should not wake at all.
#
#   tools/idle_wakeups.sh [--seconds N] [--max N] [program [args...]]
#
# The program defaults to build/bin/platform_demo. Exits 1 when the main
# thread woke more than --max times (default 2), 2 when it could not run.
set -eu
seconds=10
max=2
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --max) max=$2; shift 2 ;;
    *) break ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 0 ] && set -- "$root/build/bin/platform_demo"
[ -x "$1" ] || { echo "idle_wakeups: $1 is not built" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "idle_wakeups: Xvfb is not installed" >&2; exit 2; }

display=
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "idle_wakeups: no free display number" >&2; exit 2; }

Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

DISPLAY=":$display" "$@" >/dev/null 2>&1 &
app=$!
sleep 2  # start-up, first paints
kill -0 "$app" 2>/dev/null || { echo "idle_wakeups: $1 exited early" >&2; exit 2; }

# thread id -> voluntary context switches
snapshot() {
  for status in /proc/"$app"/task/*/status; do
    awk -v t="$(basename "$(dirname "$status")")" '/^voluntary_ctxt_switches/ {print t, $2}' "$status" 2>/dev/null
  done
}
before=$(snapshot)
sleep "$seconds"
after=$(snapshot)

main_woke=0
total=0
while read -r tid count; do
  prev=$(printf '%s\n' "$before" | awk -v t="$tid" '$1 == t {print $2}')
  [ -n "$prev" ] || prev=0
  delta=$((count - prev))
  total=$((total + delta))
  name=$(cat "/proc/$app/task/$tid/comm" 2>/dev/null || echo '?')
  if [ "$tid" = "$app" ]; then
    main_woke=$delta
    name="$name (main)"
  fi
  printf '%8d %-24s %d\n' "$tid" "$name" "$delta"
done <<<"$after"
echo "idle_wakeups: over ${seconds}s the main thread woke $main_woke times, all threads $total"
[ "$main_woke" -le "$max" ]
