#!/usr/bin/env bash
# make bench: runs the benchmarks and prints one table, every figure beside
# its reference measured in the same run, with its goal and whether it met
# it. Takes about three minutes; LUMETTE_BENCH=short about one, with fewer
# repetitions and shorter windows (the table says which).
#
#   LUMETTE_BUILD   build folder to take the programs from (default: build)
#   LUMETTE_BENCH   short: the quick form
#   LUMETTE_BENCH_JSON  a file to write every raw figure to, as JSON lines
#
# Start-up and idle wake-ups are measured on the real program under a
# private Xvfb; the rest in-process (bench_*). Exits 0 when every figure was
# measured, whether or not it met its goal; 1 when something could not run.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${LUMETTE_BUILD:-build}
bin=$build/bin
short=0
[ "${LUMETTE_BENCH:-}" = short ] && short=1

for tool in jq; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (tools/deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/lumette-bench-XXXXXX)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ $short = 1 ]; then
  reps=3 timer_s=5 idle_s=5 startup_runs=3 bench_min_time=0.2
else
  reps=5 timer_s=30 idle_s=10 startup_runs=7 bench_min_time=0.5
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
failed=0
rows=()       # figure|measured|reference|ratio|goal|result
notes=()
raw=$work/raw.jsonl
: >"$raw"

row() { rows+=("$1|$2|$3|$4|$5|$6"); }
note() { notes+=("$1"); }
progress() { printf 'bench: %s\n' "$1" >&2; }
# pass/miss from an awk condition on the variable x
verdict() { awk -v x="$1" "BEGIN { exit !($2) }" && echo pass || echo MISS; }
fmt() { awk -v x="$1" -v f="$2" 'BEGIN { printf f, x }'; }
missing() {
  row "$1" "-" "-" "-" "$2" "not run"
  note "$1: $3"
  failed=1
}

# Median real time in milliseconds of the Google Benchmark runs whose name
# starts with $2, from the JSON file $1: the median aggregate when there
# are repetitions, else the one run.
gb_ms() {
  jq -r --arg p "$2" '
    def ms: .real_time * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[.time_unit]);
    [.benchmarks[] | select(.name | startswith($p)) | select(.error_occurred | not)] as $b
    | ([$b[] | select(.run_type == "aggregate" and .aggregate_name == "median")] | first)
      // ([$b[] | select(.run_type == "iteration")] | first)
    | if . == null then "" else ms end' "$1"
}

run_gb() {  # program json-out [args...]
  local program=$1 out=$2
  shift 2
  [ -x "$bin/$program" ] || return 1
  "$bin/$program" --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null 2>"$work/$program.err" || {
    sed 's/^/  /' "$work/$program.err" >&2
    return 1
  }
  jq -c --arg p "$program" '.benchmarks[] | {bench: $p, name, run_type, aggregate_name, real_time, time_unit}' \
    "$out" >>"$raw" 2>/dev/null
}

# --- Bitmap decode -----------------------------------------------------------
progress "bitmap decode (bench_bmp)"
# Repetitions of the figure and of its reference are interleaved at random,
# so that a change of load while they run touches both alike.
interleave=--benchmark_enable_random_interleaving=true
if run_gb bench_bmp "$work/bmp.json" --benchmark_repetitions=$reps --benchmark_report_aggregates_only=true \
  --benchmark_min_time=$bench_min_time $interleave; then
  for depth in 24 8; do
    ours=$(gb_ms "$work/bmp.json" "BM_Lumette_${depth}bit")
    stb=$(gb_ms "$work/bmp.json" "BM_Stb_${depth}bit")
    copy=$(gb_ms "$work/bmp.json" "BM_Memcpy_${depth}bit")
    if [ -z "$ours" ] || [ -z "$stb" ] || [ -z "$copy" ]; then
      missing "decode 4096x4096 ${depth}-bit" "faster than stb_image" "bench_bmp gave no figure"
      continue
    fi
    r=$(awk -v a="$ours" -v b="$stb" 'BEGIN { print a / b }')
    row "decode 4096x4096 ${depth}-bit to 24-bit rows" "$(fmt "$ours" '%.1f ms')" "stb_image $(fmt "$stb" '%.1f ms')" \
      "$(fmt "$r" '%.2f x')" "< 1 x stb_image" "$(verdict "$r" 'x < 1')"
    r=$(awk -v a="$ours" -v b="$copy" 'BEGIN { print a / b }')
    if [ "$depth" = 24 ]; then
      row "  same, against memcpy" "$(fmt "$ours" '%.1f ms')" "memcpy $(fmt "$copy" '%.1f ms')" \
        "$(fmt "$r" '%.2f x')" "<= 3 x memcpy" "$(verdict "$r" 'x <= 3')"
    else
      row "  same, against memcpy" "$(fmt "$ours" '%.1f ms')" "memcpy $(fmt "$copy" '%.1f ms')" \
        "$(fmt "$r" '%.2f x')" "(none)" "-"
    fi
  done
else
  missing "decode 4096x4096" "faster than stb_image" "bench_bmp did not run"
fi

# --- One frame ---------------------------------------------------------------
progress "one frame (bench_frame)"
if run_gb bench_frame "$work/frame.json" --benchmark_min_time=0.5 $interleave; then
  for size in 256/256 1024/768; do
    ours=$(gb_ms "$work/frame.json" "LayerFrame/$size/")
    bare=$(gb_ms "$work/frame.json" "BareEglFrame/$size/")
    label="one frame ${size/\//x} (cube, swap, shown)"
    if [ -z "$ours" ] || [ -z "$bare" ]; then
      missing "$label" "<= 1.10 x bare EGL" "bench_frame gave no figure"
      continue
    fi
    r=$(awk -v a="$ours" -v b="$bare" 'BEGIN { print a / b }')
    row "$label" "$(fmt "$ours" '%.3f ms')" "bare EGL $(fmt "$bare" '%.3f ms')" "$(fmt "$r" '%.2f x')" \
      "<= 1.10 x" "$(verdict "$r" 'x <= 1.10')"
  done
else
  missing "one frame" "<= 1.10 x bare EGL" "bench_frame did not run"
fi

# --- Start-up and idle wake-ups, on the real program under Xvfb --------------
start_xvfb() {
  command -v Xvfb >/dev/null || return 1
  # Xvfb picks a free display and writes its number to fd 3.
  Xvfb -displayfd 3 -br -nolisten tcp -screen 0 1280x800x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local n= i
  for ((i = 0; i < 100; i++)); do
    n=$(tr -dc 0-9 <"$work/display")
    [ -n "$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -n "$n" ] || return 1
  export DISPLAY=:$n
  mkdir -m 700 "$work/xdg" && export XDG_RUNTIME_DIR=$work/xdg
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}

probe=$bin/startup_probe
if [ ! -x "$probe" ] || [ ! -x "$bin/lumette" ] || [ ! -x "$bin/qt_empty_window" ]; then
  missing "start-up to first paint" "<= 1.3 x" "startup_probe, qt_empty_window or lumette is not built"
  missing "wake-ups a second, idle" "0" "startup_probe or lumette is not built"
elif ! start_xvfb; then
  missing "start-up to first paint" "<= 1.3 x" "Xvfb could not be started"
  missing "wake-ups a second, idle" "0" "Xvfb could not be started"
else
  progress "start-up to first paint, $startup_runs runs each, alternating (Xvfb $DISPLAY)"
  # Three programs in turn, so that a change of load touches them alike: the
  # empty main window (the goal's reference), plain Qt with the frame's own
  # widgets (menu bar, MDI area, theme icon), and Lumette.
  ours_runs=() ref_runs=() mdi_runs=()
  ok=1
  for ((i = 0; i < startup_runs; i++)); do
    for who in empty mdi lumette; do
      case $who in
        empty) cmd=("$bin/qt_empty_window") ;;
        mdi) cmd=("$bin/qt_empty_window" --mdi-frame) ;;
        lumette) cmd=("$bin/lumette") ;;
      esac
      out=$("$probe" --runs 1 -- "${cmd[@]}" 2>>"$work/probe.err") || { ok=0; break 2; }
      echo "$out" | jq -c --arg w "$who" '{probe: "startup", who: $w} + .' >>"$raw"
      ms=$(echo "$out" | jq -r .median_ms)
      case $who in
        empty) ref_runs+=("$ms") ;;
        mdi) mdi_runs+=("$ms") ;;
        lumette) ours_runs+=("$ms") ;;
      esac
    done
  done
  median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  if [ $ok = 1 ]; then
    ours=$(median "${ours_runs[@]}")
    ref=$(median "${ref_runs[@]}")
    mdi=$(median "${mdi_runs[@]}")
    r=$(awk -v a="$ours" -v b="$ref" 'BEGIN { print a / b }')
    row "start-up to the frame's first paint" "$(fmt "$ours" '%.0f ms')" "empty Qt main window $(fmt "$ref" '%.0f ms')" \
      "$(fmt "$r" '%.2f x')" "<= 1.3 x" "$(verdict "$r" 'x <= 1.3')"
    r=$(awk -v a="$ours" -v b="$mdi" 'BEGIN { print a / b }')
    row "  same, against plain Qt with the frame's widgets" "$(fmt "$ours" '%.0f ms')" \
      "menu bar, MDI area, icon $(fmt "$mdi" '%.0f ms')" "$(fmt "$r" '%.2f x')" "(reference)" "-"
    if awk -v a="$ours" -v b="$ref" 'BEGIN { exit !(a > 1.3 * b) }'; then
      why="plain Qt alone takes $(fmt "$mdi" '%.0f') ms to show the frame's menu bar, MDI area and theme icon, against $(fmt "$ref" '%.0f') ms for the empty window"
      if awk -v a="$ours" -v b="$mdi" 'BEGIN { exit !(a <= 1.1 * b) }'; then
        note "start-up: $why, and Lumette is within 1.1 x of that: the miss is Qt's own cost of those widgets"
      else
        note "start-up: $why; Lumette adds $(awk -v a="$ours" -v b="$mdi" 'BEGIN { printf "%.0f", a - b }') ms beyond it"
      fi
    fi
  else
    sed 's/^/  /' "$work/probe.err" >&2
    missing "start-up to first paint" "<= 1.3 x" "startup_probe failed"
  fi

  # Idle: the frame alone; then a view opened from the Windows menu, its
  # timer started and stopped again from the Timers menu, before counting.
  keys='xdotool windowfocus --sync WID && xdotool key alt+w && sleep 0.3 && xdotool key n && sleep 0.5 &&
        xdotool key alt+t && sleep 0.3 && xdotool key s && sleep 1 &&
        xdotool key alt+t && sleep 0.3 && xdotool key t'
  for scene in frame view; do
    progress "wake-ups over ${idle_s} s with no timer running ($scene)"
    args=(--runs 1 --idle "$idle_s")
    if [ $scene = view ]; then
      command -v xdotool >/dev/null || { missing "wake-ups, a view open" "0" "xdotool is missing"; continue; }
      args+=(--after-paint "$keys")
    fi
    out=$("$probe" "${args[@]}" -- "$bin/lumette" 2>>"$work/probe.err") || {
      missing "wake-ups a second ($scene)" "0" "startup_probe failed"
      continue
    }
    ref=$("$probe" --runs 1 --idle "$idle_s" -- "$bin/qt_empty_window" 2>>"$work/probe.err") || ref='{}'
    echo "$out" | jq -c --arg s "$scene" '{probe: "idle", scene: $s} + .' >>"$raw"
    if [ "$(echo "$out" | jq -r '.scene_changed // true')" != true ]; then
      missing "wake-ups a second ($scene)" "0" "the keys did not open a view (the screen centre did not change)"
      continue
    fi
    n=$(echo "$out" | jq -r .wakeups)
    nref=$(echo "$ref" | jq -r '.wakeups // "?"')
    label="wake-ups a second, no timer, ${idle_s} s"
    [ $scene = frame ] && label="$label (frame only)" || label="$label (a view, timer stopped)"
    row "$label" "$(fmt "$n" '%d')/${idle_s} s = $(echo "$out" | jq -r .wakeups_per_s)/s" \
      "empty Qt main window ${nref}/${idle_s} s" "-" "0" "$(verdict "$n" 'x == 0')"
    [ "$n" != 0 ] && note "wake-ups ($scene): $(echo "$out" | jq -c .busy_threads)"
  done
fi

# --- Timer ticks and CPU per view --------------------------------------------
cpu1=
for views in 1 16 64; do
  progress "timers: $views view$([ $views = 1 ] || echo s) turning for $timer_s s (bench_timers, Qt offscreen)"
  if [ ! -x "$bin/bench_timers" ]; then
    missing "timer ticks, $views views" "10.0 +- 0.1" "bench_timers is not built"
    continue
  fi
  out=$(QT_QPA_PLATFORM=offscreen "$bin/bench_timers" --views $views --seconds $timer_s 2>>"$work/timers.err") || {
    sed 's/^/  /' "$work/timers.err" >&2
    missing "timer ticks, $views views" "10.0 +- 0.1" "bench_timers failed"
    continue
  }
  echo "$out" | jq -c '{bench: "bench_timers"} + .' >>"$raw"
  lo=$(echo "$out" | jq -r .min_rate)
  hi=$(echo "$out" | jq -r .max_rate)
  late=$(echo "$out" | jq -r .worst_late_ms)
  cpu=$(echo "$out" | jq -r .cpu_ms_per_view_s)
  # Every tick must also have been painted, on a cube that has its picture.
  painted=$(echo "$out" | jq -r 'if .textured and .paints >= .ticks then "yes" else "no" end')
  result=$(verdict "$lo $hi" 'split(x, v, " ") && v[1] >= 9.9 && v[2] <= 10.1')
  if [ "$painted" != yes ]; then
    result=MISS
    note "timers, $views views: $(echo "$out" | jq -r '"\(.paints) paints for \(.ticks) ticks, textured: \(.textured)"')"
  fi
  row "timer ticks a second, $views view$([ $views = 1 ] || echo s) turning, ${timer_s} s" \
    "$(fmt "$lo" '%.3f')..$(fmt "$hi" '%.3f') (late <= ${late} ms)" "10 a second" "-" "every view 10.0 +- 0.1" "$result"
  if [ $views = 1 ]; then
    cpu1=$cpu
    row "  CPU per view, 1 view" "$(fmt "$cpu" '%.1f ms/s')" "-" "-" "flat as views are added" "-"
  elif [ -n "$cpu1" ]; then
    r=$(awk -v a="$cpu" -v b="$cpu1" 'BEGIN { print a / b }')
    row "  CPU per view, $views views" "$(fmt "$cpu" '%.1f ms/s')" "1 view $(fmt "$cpu1" '%.1f ms/s')" \
      "$(fmt "$r" '%.2f x')" "<= 1.25 x (flat)" "$(verdict "$r" 'x <= 1.25')"
  fi
done
note "timers: views of 256x256 pixels with a 256x256 picture, each started from Timers > Start Timer; the real GetMessageW loop on the Qt backend, offscreen; CPU is the whole process (all threads) per view per second"

# --- Resident memory of a loaded picture -------------------------------------
progress "resident memory of a 4096x4096 picture (bench_memory)"
if [ -x "$bin/bench_memory" ] && out=$("$bin/bench_memory" 2>"$work/memory.err"); then
  echo "$out" | jq -c '{bench: "bench_memory"} + .' >>"$raw"
  added=$(echo "$out" | jq -r .added_bytes)
  tex=$(echo "$out" | jq -r .texture_bytes)
  driver=$(echo "$out" | jq -r .driver_bytes)
  mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
  r=$(awk -v a="$added" -v b="$tex" 'BEGIN { print a / b }')
  row "resident memory added by a 4096x4096 picture" "$(mib "$added")" "texture, 3 bytes a texel $(mib "$tex")" \
    "$(fmt "$r" '%.2f x')" "<= 1.1 x" "$(verdict "$r" 'x <= 1.1')"
  r=$(awk -v a="$added" -v b="$driver" 'BEGIN { print (b > 0 ? a / b : 0) }')
  row "  same, against the driver's storage" "$(mib "$added")" "bare glTexImage2D $(mib "$driver")" \
    "$(fmt "$r" '%.2f x')" "(reference)" "-"
  awk -v a="$added" -v b="$tex" -v d="$driver" 'BEGIN { exit !(a > 1.1 * b && d > 0 && a <= 1.1 * d) }' &&
    note "memory: the loader keeps nothing after the load; the driver itself stores the 3-byte texels at $(awk -v d="$driver" -v b="$tex" 'BEGIN { printf "%.0f", 3 * d / b }') bytes each"
  renderer=$(echo "$out" | jq -r '.renderer // empty')
else
  sed 's/^/  /' "$work/memory.err" >&2 2>/dev/null
  missing "resident memory of a 4096x4096 picture" "<= 1.1 x" "bench_memory did not run"
fi

# --- The table ---------------------------------------------------------------
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
cpu_model=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1)
mesa=$(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null)
echo
echo "Lumette benchmarks$([ $short = 1 ] && echo ' (short form)'), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: ${cpu_model:-unknown CPU}, $(nproc) cores; Mesa ${mesa:-?}${renderer:+, $renderer}; load average $load_before before, $load_after after"
echo
{
  echo "figure|measured|reference (same run)|ratio|goal|result"
  printf '%s\n' "${rows[@]}"
} | awk -F'|' '
  { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR; c = NF }
  END {
    for (r = 1; r <= n; r++) {
      line = ""
      for (i = 1; i <= c; i++) line = line sprintf("%-" w[i] "s", cell[r, i]) (i < c ? "  " : "")
      print line
      if (r == 1) { line = ""; for (i = 1; i <= c; i++) { s = sprintf("%" w[i] "s", ""); gsub(/ /, "-", s); line = line s (i < c ? "  " : "") } print line }
    }
  }'
if [ ${#notes[@]} -gt 0 ]; then
  echo
  printf 'note: %s\n' "${notes[@]}"
fi
[ -n "${LUMETTE_BENCH_JSON:-}" ] && cp "$raw" "$LUMETTE_BENCH_JSON"
exit $failed
