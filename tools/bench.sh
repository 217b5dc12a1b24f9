#!/usr/bin/env bash
# make bench: runs the benchmarks and prints one table, every figure beside
# its reference measured in the same run, with its goal and whether it met
# it. Every figure is the median of repetitions interleaved with those of
# its reference (in a random order), printed with its spread (lowest to
# highest); a ratio's spread is that of the repetitions' own ratios. A
# figure whose spread reaches both sides of its goal says "straddles": it
# is no pass. Takes about eleven minutes; LUMETTE_BENCH=short about five,
# with shorter windows (the table says which).
#
#   LUMETTE_BUILD       build folder to take the programs from (default: build)
#   LUMETTE_BENCH       short: the quick form
#   LUMETTE_BENCH_ONLY  some sections alone, comma-separated: decode, frame,
#                       startup, idle, views, memory
#   LUMETTE_BENCH_JSON  a file to write every raw figure to, as JSON lines
#
# Start-up, idle wake-ups and the views are measured on private Xvfb
# servers: the real program from outside (startup_probe), and the program's
# own frame and views in its own loop beside the plain Qt peer (bench_views,
# qt_peer). The rest in-process. Exits 0 when every figure was measured,
# whether or not it met its goal; 1 when something could not run.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
build=${LUMETTE_BUILD:-build}
bin=$build/bin
short=0
[ "${LUMETTE_BENCH:-}" = short ] && short=1
only=",${LUMETTE_BENCH_ONLY:-decode,frame,startup,idle,views,memory},"
wanted() { [[ $only == *",$1,"* ]]; }

for tool in jq shuf; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (tools/deps.sh bench installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/lumette-bench-XXXXXX)
# The private X servers, one pid a line. A file, not a variable: start_xvfb
# runs in a command substitution, whose variables die with it.
xvfb_pids=$work/xvfb.pids
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  local pid i
  if [ -f "$xvfb_pids" ]; then
    while read -r pid; do
      kill "$pid" 2>/dev/null || continue
      for ((i = 0; i < 50; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    done <"$xvfb_pids"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ $short = 1 ]; then
  reps=3 gb_min_time=0.1 startup_rounds=5 idle_s=5 view_reps=3 view_s=3 view_warmup=1
else
  reps=5 gb_min_time=0.3 startup_rounds=11 idle_s=10 view_reps=3 view_s=8 view_warmup=2
fi

load() { cut -d' ' -f1-3 /proc/loadavg; }
load_before=$(load)
failed=0
rows=() # figure|measured|reference|ratio|goal|result
notes=()
raw=$work/raw.jsonl
: >"$raw"

row() { rows+=("$1|$2|$3|$4|$5|$6"); }
note() { notes+=("$1"); }
progress() { printf 'bench: %s (load %s)\n' "$1" "$(load)" >&2; }
fmt() { awk -v x="$1" -v f="$2" 'BEGIN { printf f, x }'; }
missing() {
  row "$1" "-" "-" "-" "$2" "not run"
  note "$1: $3"
  failed=1
}

# "median lowest highest" of the numbers on standard input, one a line.
stats() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) exit 1
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    print m, v[1], v[NR] }'
}
# A figure and its spread: "12.3 (11.9..13.0)", with the awk format $2.
spread() {
  local m lo hi
  read -r m lo hi <<<"$1"
  printf '%s (%s..%s)' "$(fmt "$m" "$2")" "$(fmt "$lo" "$2")" "$(fmt "$hi" "$2")"
}
# Verdict on a spread "median lowest highest": at_most G, at_least G, or
# within A B. A spread on both sides of its goal straddles it.
judge() {
  local m lo hi
  read -r m lo hi <<<"$1"
  awk -v lo="$lo" -v hi="$hi" -v k="$2" -v a="$3" -v b="${4:-0}" 'BEGIN {
    if (k == "at_most") r = hi <= a ? "pass" : lo > a ? "MISS" : "straddles"
    else if (k == "at_least") r = lo >= a ? "pass" : hi < a ? "MISS" : "straddles"
    else r = lo >= a && hi <= b ? "pass" : hi < a || lo > b ? "MISS" : "straddles"
    print r }'
}
# Per-repetition ratios of two lists of "index value" lines (files $1, $2).
ratios() { awk 'NR == FNR { a[$1] = $2; next } ($1 in a) && $2 > 0 { print a[$1] / $2 }' "$1" "$2"; }

start_xvfb() { # WIDTHxHEIGHT: starts a private server, prints its display
  command -v Xvfb >/dev/null || return 1
  local fd_file n='' i pid
  fd_file=$(mktemp "$work/display.XXXXXX")
  # Xvfb picks a free display and writes its number to fd 3.
  Xvfb -displayfd 3 -br -nolisten tcp -screen 0 "${1}x24" 3>"$fd_file" >>"$work/xvfb.log" 2>&1 &
  pid=$!
  echo "$pid" >>"$xvfb_pids"
  for ((i = 0; i < 100; i++)); do
    n=$(tr -dc 0-9 <"$fd_file")
    [ -n "$n" ] && break
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -n "$n" ] && echo ":$n"
}
mkdir -m 700 "$work/xdg"
export XDG_RUNTIME_DIR=$work/xdg
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# --- Google Benchmark programs -----------------------------------------------
# Repetitions of a figure and of its reference are interleaved at random.
run_gb() { # program json-out [args...]
  local program=$1 out=$2
  shift 2
  [ -x "$bin/$program" ] || return 1
  "$bin/$program" --benchmark_out="$out" --benchmark_out_format=json --benchmark_repetitions=$reps \
    --benchmark_enable_random_interleaving=true "$@" >/dev/null 2>"$work/$program.err" || {
    sed 's/^/  /' "$work/$program.err" >&2
    return 1
  }
  jq -c --arg p "$program" '.benchmarks[] | select(.run_type == "iteration")
    | {bench: $p, name, repetition_index, real_time, time_unit}' "$out" >>"$raw" 2>/dev/null
}
# "repetition milliseconds" of the runs whose name starts with $2.
gb_runs() {
  jq -r --arg p "$2" '
    def ms: .real_time * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[.time_unit]);
    .benchmarks[] | select(.run_type == "iteration" and (.name | startswith($p)) and (.error_occurred | not))
    | "\(.repetition_index // 0) \(ms)"' "$1"
}
# A row of a figure against its reference: label, json, figure's prefix,
# reference's prefix and name, ratio goal (at_most G, or "-" for none).
gb_row() {
  local label=$1 json=$2 ours=$3 theirs=$4 name=$5 goal=$6 a b s r
  if ! gb_runs "$json" "$ours" >"$work/a" || ! gb_runs "$json" "$theirs" >"$work/b" ||
    ! a=$(awk '{ print $2 }' "$work/a" | stats) || ! b=$(awk '{ print $2 }' "$work/b" | stats) ||
    ! r=$(ratios "$work/a" "$work/b" | stats); then
    missing "$label" "$goal" "no figure from $(basename "$json" .json)"
    return
  fi
  if [ "$goal" = - ]; then s=-; else s=$(judge "$r" at_most "$goal"); fi
  row "$label" "$(spread "$a" '%.3f') ms" "$name $(spread "$b" '%.3f') ms" "$(spread "$r" '%.2f') x" \
    "$([ "$goal" = - ] && echo "(reference)" || echo "<= $goal x")" "$s"
}

if wanted decode; then
  progress "bitmap decode (bench_bmp)"
  if run_gb bench_bmp "$work/bmp.json" --benchmark_min_time=$gb_min_time; then
    gb_row "decode 4096x4096 24-bit to 24-bit rows" "$work/bmp.json" BM_Lumette_24bit BM_Stb_24bit stb_image 1
    gb_row "  same, against memcpy of the file" "$work/bmp.json" BM_Lumette_24bit BM_Memcpy_24bit memcpy 3
    gb_row "decode 4096x4096 8-bit palette to 24-bit rows" "$work/bmp.json" BM_Lumette_8bit BM_Stb_8bit stb_image 1
  else
    missing "decode 4096x4096" "< 1 x stb_image" "bench_bmp did not run"
  fi
fi

if wanted frame; then
  progress "one frame (bench_frame)"
  if run_gb bench_frame "$work/frame.json" --benchmark_min_time=$gb_min_time; then
    for size in 256/256 1024/768; do
      gb_row "one frame ${size/\//x} (cube, swap, shown)" "$work/frame.json" "LayerFrame/$size/" \
        "BareEglFrame/$size/" "bare EGL" 1.10
    done
  else
    missing "one frame" "<= 1.10 x bare EGL" "bench_frame did not run"
  fi
fi

# --- Start-up and idle wake-ups, on the real program under Xvfb --------------
probe=$bin/startup_probe
if wanted startup || wanted idle; then
  if [ ! -x "$probe" ] || [ ! -x "$bin/lumette" ] || [ ! -x "$bin/qt_empty_window" ]; then
    missing "start-up and wake-ups" "-" "startup_probe, qt_empty_window or lumette is not built"
  elif ! display=$(start_xvfb 1280x800); then
    missing "start-up and wake-ups" "-" "Xvfb could not be started"
  else
    export DISPLAY=$display
    if wanted startup; then
      progress "start-up to first paint, $startup_rounds rounds of three programs in random order (Xvfb $DISPLAY)"
      # The empty main window (the least a Qt program shows), plain Qt with
      # the frame's own widgets (menu bar, MDI area, the program's icon), and
      # Lumette, in a new random order each round.
      : >"$work/su.empty" && : >"$work/su.mdi" && : >"$work/su.lumette"
      ok=1
      for ((i = 0; i < startup_rounds && ok; i++)); do
        for who in $(printf 'empty\nmdi\nlumette\n' | shuf); do
          case $who in
            empty) cmd=("$bin/qt_empty_window") ;;
            mdi) cmd=("$bin/qt_empty_window" --mdi-frame) ;;
            lumette) cmd=("$bin/lumette") ;;
          esac
          out=$("$probe" --runs 1 -- "${cmd[@]}" 2>>"$work/probe.err") || { ok=0; break; }
          echo "$out" | jq -c --arg w "$who" '{probe: "startup", who: $w} + .' >>"$raw"
          echo "$i $(echo "$out" | jq -r .median_ms)" >>"$work/su.$who"
        done
      done
      if [ $ok = 1 ]; then
        ours=$(awk '{ print $2 }' "$work/su.lumette" | stats)
        for ref in mdi empty; do
          theirs=$(awk '{ print $2 }' "$work/su.$ref" | stats)
          r=$(ratios "$work/su.lumette" "$work/su.$ref" | stats)
          if [ $ref = mdi ]; then
            row "start-up to the frame's first paint" "$(spread "$ours" '%.0f') ms" \
              "plain Qt, same frame widgets $(spread "$theirs" '%.0f') ms" "$(spread "$r" '%.2f') x" "<= 1.10 x" \
              "$(judge "$r" at_most 1.10)"
          else
            row "  same, against an empty Qt main window" "$(spread "$ours" '%.0f') ms" \
              "empty main window $(spread "$theirs" '%.0f') ms" "$(spread "$r" '%.2f') x" "<= 1.3 x" \
              "$(judge "$r" at_most 1.3)"
          fi
        done
      else
        sed 's/^/  /' "$work/probe.err" >&2
        missing "start-up to first paint" "<= 1.10 x" "startup_probe failed"
      fi
    fi

    if wanted idle; then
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
        label="wake-ups with no timer running, ${idle_s} s"
        [ $scene = frame ] && label="$label (frame only)" || label="$label (a view, timer stopped)"
        row "$label" "$n" "empty Qt main window $nref" "-" "0" "$([ "$n" = 0 ] && echo pass || echo MISS)"
        [ "$n" != 0 ] && note "wake-ups ($scene): $(echo "$out" | jq -c .busy_threads)"
      done
    fi
  fi
fi

# --- Views at real size, against the plain Qt peer ---------------------------
# Both programs on a private Xvfb of 1600x1000, their frames 50 pixels in
# from every edge; views opened at the size the Windows menu gives them
# (three quarters of the MDI area, cascaded), each with a 64x64 picture and
# its timer running. Then, on a 3272x2648 screen, views opened there and
# tiled, for the memory of views opened large and made small, beside views
# opened at that small size to begin with (a screen whose default view is
# the tiled size).
views_json=$work/views.jsonl
: >"$views_json"
view_run() { # who display rep [args...]: one run, its JSON line kept
  local who=$1 display=$2 rep=$3 program out
  shift 3
  case $who in
    lumette) program=$bin/bench_views ;;
    peer) program=$bin/qt_peer ;;
  esac
  out=$(DISPLAY=$display timeout 900 "$program" --seconds $view_s --warmup $view_warmup "$@" 2>>"$work/views.err") &&
    echo "$out" | jq -c --argjson rep "$rep" --arg scene "$scene" '. + {rep: $rep, scene: $scene}' >>"$views_json"
}
# "rep value" lines of a field for one program in one scene.
view_values() { jq -r --arg w "$1" --arg s "$2" "select(.who == \$w and .scene == \$s) | \"\\(.rep) \\($3)\"" "$views_json"; }
view_stats() { view_values "$@" | awk '{ print $2 }' | stats; }
# A row of the views' figure FIELD (divided by DIVISOR) beside the peer's,
# and their ratio: judged against at most GOAL x at 64 views, a reference
# at fewer. Reads $scene and $views.
peer_ratio_row() { # LABEL FIELD DIVISOR FORMAT UNIT GOAL
  local r
  view_values lumette "$scene" "$2" >"$work/a"
  view_values peer "$scene" "$2" >"$work/b"
  r=$(ratios "$work/a" "$work/b" | stats)
  row "$1" "$(spread "$(awk -v d="$3" '{ print $2 / d }' "$work/a" | stats)" "$4") $5" \
    "Qt peer $(spread "$(awk -v d="$3" '{ print $2 / d }' "$work/b" | stats)" "$4") $5" "$(spread "$r" '%.2f') x" \
    "$([ "$views" = 64 ] && echo "<= $6 x" || echo "(reference)")" "$([ "$views" = 64 ] && judge "$r" at_most "$6" || echo -)"
}
mib() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1048576 }'; }

if wanted views; then
  if [ ! -x "$bin/bench_views" ] || [ ! -x "$bin/qt_peer" ]; then
    missing "views at real size" "-" "bench_views or qt_peer is not built (tools/deps.sh bench installs Qt's OpenGL widgets)"
  elif ! display=$(start_xvfb 1600x1000); then
    missing "views at real size" "-" "Xvfb could not be started"
  else
    for views in 1 16 64; do
      scene="cascade-$views"
      progress "$views view(s) turning, $view_reps rounds of Lumette and the Qt peer in random order, ${view_s} s each"
      for ((i = 0; i < view_reps; i++)); do
        for who in $(printf 'lumette\npeer\n' | shuf); do view_run "$who" "$display" $i --views $views; done
      done
      if [ "$(view_values lumette "$scene" .min_fps | wc -l)" -lt 1 ] || [ "$(view_values peer "$scene" .min_fps | wc -l)" -lt 1 ]; then
        missing "$views views turning" "-" "bench_views or qt_peer failed: $(tail -3 "$work/views.err" | tr '\n' ' ')"
        continue
      fi
      size=$(jq -r --arg s "$scene" 'select(.who == "lumette" and .scene == $s) | "\(.client[0])x\(.client[1])"' "$views_json" | head -1)
      label="$views view$([ $views = 1 ] || echo s) of ${size}"
      ours=$(view_stats lumette "$scene" .min_fps)
      theirs=$(view_stats peer "$scene" .min_fps)
      row "frames drawn a second, slowest view, $label" "$(spread "$ours" '%.2f')" "Qt peer $(spread "$theirs" '%.2f')" \
        "-" ">= 9.5" "$(judge "$ours" at_least 9.5)"
      ours=$(view_stats lumette "$scene" .min_angle_s)
      theirs=$(view_stats peer "$scene" .min_angle_s)
      row "  cube's angle a second, slowest view" "$(spread "$ours" '%.2f')" "Qt peer $(spread "$theirs" '%.2f')" \
        "-" "10.0 +- 0.1" "$(judge "$ours" within 9.9 10.1)"
      peer_ratio_row "  CPU per frame drawn, all threads" .cpu_ms_per_frame 1 '%.1f' ms 0.5
      peer_ratio_row "  resident memory with the views open" .rss_open 1048576 '%.0f' MiB 1
      # RssAnon after closing every view, less before the first: all of it,
      # and without the pages of the driver's libraries written to when
      # they were loaded with the first context (these may stay).
      kept=$(view_values lumette "$scene" '(.anon_after - .anon_before) / 1048576' | awk '{ print $2 }' | stats)
      kept_heap=$(view_values lumette "$scene" '((.anon_after - .anon_files_after) - (.anon_before - .anon_files_before)) / 1048576' |
        awk '{ print $2 }' | stats)
      theirs=$(view_values peer "$scene" '(.anon_after - .anon_before) / 1048576' | awk '{ print $2 }' | stats)
      row "  anonymous memory kept after closing them all, less the driver's loaded libraries" \
        "$(spread "$kept_heap" '%.1f') MiB" "Qt peer $(spread "$theirs" '%.1f') MiB" "-" "<= 10 MiB" \
        "$(judge "$kept_heap" at_most 10)"
      note "memory kept after closing $views view(s): RssAnon $(spread "$kept" '%.1f') MiB above its figure before the first view, of which the rest are pages of the GL driver's libraries (mapped from their files) written to when the first context loaded them"
    done

    # Views opened on a large screen, then tiled.
    if big=$(start_xvfb 3272x2648); then
      scene=tiled
      progress "64 views opened on 3272x2648 and tiled, $view_reps rounds"
      for ((i = 0; i < view_reps; i++)); do
        for who in $(printf 'lumette\npeer\n' | shuf); do view_run "$who" "$big" $i --views 64 --tile --still; done
      done
      # A screen whose MDI area gives new views the tiled views' outer size.
      small=$(jq -r 'select(.who == "lumette" and .scene == "tiled") |
        "\(.screen[0] - .area[0] + (.outer[0] * 4 / 3 | ceil))x\(.screen[1] - .area[1] + (.outer[1] * 4 / 3 | ceil))"' \
        "$views_json" | head -1)
      if [ -n "$small" ] && little=$(start_xvfb "$small"); then
        scene=small
        progress "64 views opened small on $small, $view_reps rounds"
        for ((i = 0; i < view_reps; i++)); do view_run lumette "$little" $i --views 64 --still; done
      fi
      if [ "$(view_values lumette tiled .rss_open | wc -l)" -ge 1 ] && [ "$(view_values peer tiled .rss_open | wc -l)" -ge 1 ]; then
        size=$(jq -r 'select(.who == "lumette" and .scene == "tiled") | "\(.client[0])x\(.client[1])"' "$views_json" | head -1)
        view_values lumette tiled .rss_open >"$work/a"
        view_values peer tiled .rss_open >"$work/b"
        r=$(ratios "$work/a" "$work/b" | stats)
        row "resident memory, 64 views opened on 3272x2648 and tiled to $size" \
          "$(spread "$(awk '{ print $2 / 1048576 }' "$work/a" | stats)" '%.0f') MiB" \
          "Qt peer $(spread "$(awk '{ print $2 / 1048576 }' "$work/b" | stats)" '%.0f') MiB" "$(spread "$r" '%.2f') x" \
          "<= 1 x" "$(judge "$r" at_most 1)"
        if [ "$(view_values lumette small .rss_open | wc -l)" -ge 1 ]; then
          per_view='(.rss_open - .rss_before) / .views'
          view_values lumette tiled "$per_view" >"$work/a"
          view_values lumette small "$per_view" >"$work/b"
          r=$(ratios "$work/a" "$work/b" | stats)
          small_size=$(jq -r 'select(.scene == "small") | "\(.client[0])x\(.client[1])"' "$views_json" | head -1)
          row "  memory a view costs there" "$(spread "$(awk '{ print $2 / 1048576 }' "$work/a" | stats)" '%.2f') MiB" \
            "opened at ${small_size} $(spread "$(awk '{ print $2 / 1048576 }' "$work/b" | stats)" '%.2f') MiB" \
            "$(spread "$r" '%.2f') x" "<= 1.10 x" "$(judge "$r" at_most 1.10)"
        fi
      else
        missing "64 views opened large and tiled" "<= 1 x" "bench_views or qt_peer failed: $(tail -3 "$work/views.err" | tr '\n' ' ')"
      fi
    else
      missing "64 views opened large and tiled" "<= 1 x" "a 3272x2648 Xvfb could not be started"
    fi
  fi
  cat "$views_json" >>"$raw"
  note "views: the slowest view's figure in each run; CPU is the whole process's, all threads (the GL driver's too), over the frames all views drew"
fi

# --- Resident memory of a loaded picture -------------------------------------
if wanted memory; then
  progress "resident memory of a 4096x4096 picture (bench_memory)"
  if [ -x "$bin/bench_memory" ] && out=$("$bin/bench_memory" 2>"$work/memory.err"); then
    echo "$out" | jq -c '{bench: "bench_memory"} + .' >>"$raw"
    added=$(echo "$out" | jq -r .added_bytes)
    tex=$(echo "$out" | jq -r .texture_bytes)
    driver=$(echo "$out" | jq -r .driver_bytes)
    r=$(awk -v a="$added" -v b="$tex" 'BEGIN { print a / b }')
    row "resident memory added by a 4096x4096 picture" "$(mib "$added") MiB" "texture, 3 bytes a texel $(mib "$tex") MiB" \
      "$(fmt "$r" '%.2f') x" "<= 1.1 x" "$(awk -v x="$r" 'BEGIN { print x <= 1.1 ? "pass" : "MISS" }')"
    r=$(awk -v a="$added" -v b="$driver" 'BEGIN { print (b > 0 ? a / b : 0) }')
    row "  same, against the driver's storage" "$(mib "$added") MiB" "bare glTexImage2D $(mib "$driver") MiB" \
      "$(fmt "$r" '%.2f') x" "(reference)" "-"
    awk -v a="$added" -v b="$tex" -v d="$driver" 'BEGIN { exit !(a > 1.1 * b && d > 0 && a <= 1.1 * d) }' &&
      note "memory: the loader keeps nothing after the load; the driver itself stores the 3-byte texels at $(awk -v d="$driver" -v b="$tex" 'BEGIN { printf "%.0f", 3 * d / b }') bytes each (one load: no repetitions)"
    renderer=$(echo "$out" | jq -r '.renderer // empty')
  else
    sed 's/^/  /' "$work/memory.err" >&2 2>/dev/null
    missing "resident memory of a 4096x4096 picture" "<= 1.1 x" "bench_memory did not run"
  fi
fi

# --- The table ---------------------------------------------------------------
cpu_model=$(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -1)
mesa=$(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null)
echo
echo "Lumette benchmarks$([ $short = 1 ] && echo ' (short form)'), $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: ${cpu_model:-unknown CPU}, $(nproc) cores; Mesa ${mesa:-?}${renderer:+, ${renderer}}; load average $load_before before, $(load) after"
echo "each figure: median (lowest..highest) of the repetitions; ratios: of each repetition against its reference"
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
