#!/usr/bin/env python3
"""make bench: runs the benchmarks and prints one table, every figure beside
its reference measured in the same run, with its goal and whether it met it.

Every figure is the median of repetitions interleaved with those of its
reference (in a random order), printed with its spread (lowest to highest);
a ratio's spread is that of the repetitions' own ratios. A figure whose
spread reaches both sides of its goal says "straddles": it is no pass.
Takes about eleven minutes; LUMETTE_BENCH=short about five, with shorter
windows (the table says which).

  LUMETTE_BUILD       build folder to take the programs from (default: build)
  LUMETTE_BENCH       short: the quick form
  LUMETTE_BENCH_ONLY  some sections alone, comma-separated: decode, frame,
                      startup, idle, views, memory
  LUMETTE_BENCH_JSON  a file to write every raw figure to, as JSON lines

Start-up, idle wake-ups and the views are measured on private Xvfb servers:
the real program from outside (startup_probe), and the program's own frame
and views in its own loop beside the plain Qt peer (bench_views, qt_peer).
The rest in-process. Exits 0 when every figure was measured, whether or not
it met its goal; 1 when something could not run.
"""
import json
import math
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timezone

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1048576


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def progress(what):
    print(f"bench: {what} (load {load()})", file=sys.stderr, flush=True)


def stats(values):
    """(median, lowest, highest) of the numbers, or None when there are none."""
    v = sorted(values)
    if not v:
        return None
    n = len(v)
    median = v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
    return median, v[0], v[-1]


def spread(s, fmt):
    """A figure and its spread: "12.3 (11.9..13.0)"."""
    m, lo, hi = s
    return f"{fmt % m} ({fmt % lo}..{fmt % hi})"


def judge(s, kind, a, b=0.0):
    """Verdict on a spread: at_most A, at_least A, or within A B. A spread on
    both sides of its goal straddles it."""
    _, lo, hi = s
    if kind == "at_most":
        return "pass" if hi <= a else "MISS" if lo > a else "straddles"
    if kind == "at_least":
        return "pass" if lo >= a else "MISS" if hi < a else "straddles"
    return "pass" if lo >= a and hi <= b else "MISS" if hi < a or lo > b else "straddles"


def ratios(ours, theirs):
    """Per-repetition ratios of two lists of (repetition, value)."""
    by_rep = dict(ours)
    return [by_rep[rep] / value for rep, value in theirs if rep in by_rep and value > 0]


def compact(obj):
    return json.dumps(obj, separators=(",", ":"))


class Bench:
    def __init__(self):
        build = os.environ.get("LUMETTE_BUILD", "build")
        self.bin = os.path.join(build, "bin")
        self.short = os.environ.get("LUMETTE_BENCH", "") == "short"
        only = os.environ.get("LUMETTE_BENCH_ONLY", "") or "decode,frame,startup,idle,views,memory"
        self.only = set(only.split(","))
        if self.short:
            self.reps, self.gb_min_time, self.startup_rounds, self.idle_s = 3, "0.1", 5, 5
            self.view_reps, self.view_s, self.view_warmup = 3, 3, 1
            self.decode_reps = 5
        else:
            self.reps, self.gb_min_time, self.startup_rounds, self.idle_s = 5, "0.3", 11, 10
            self.view_reps, self.view_s, self.view_warmup = 3, 8, 2
            self.decode_reps = 11
        self.work = tempfile.mkdtemp(prefix="lumette-bench-", dir="/tmp")
        self.xvfbs = []  # the private X servers started here
        self.failed = False
        self.rows = []  # (figure, measured, reference, ratio, goal, result)
        self.notes = []
        self.raw = []  # JSON lines
        self.views = []  # the views' runs: their JSON objects
        self.renderer = ""
        os.mkdir(os.path.join(self.work, "xdg"), 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(self.work, "xdg"))
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            self.env.pop(name, None)

    def wanted(self, section):
        return section in self.only

    def program(self, name):
        return os.path.join(self.bin, name)

    def built(self, *names):
        return all(os.access(self.program(n), os.X_OK) for n in names)

    def row(self, *cells):
        self.rows.append(cells)

    def missing(self, figure, goal, why):
        self.row(figure, "-", "-", "-", goal, "not run")
        self.notes.append(f"{figure}: {why}")
        self.failed = True

    def err_file(self, name):
        return os.path.join(self.work, name)

    def tail_of(self, name, lines):
        try:
            with open(self.err_file(name)) as f:
                return " ".join(f.read().splitlines()[-lines:]) + " "
        except OSError:
            return ""

    def echo_indented(self, name):
        try:
            with open(self.err_file(name)) as f:
                for line in f.read().splitlines():
                    print("  " + line, file=sys.stderr)
        except OSError:
            pass

    # --- private X servers --------------------------------------------------
    def start_xvfb(self, geometry):
        """Starts a private server of WIDTHxHEIGHT; its display, or None."""
        if not shutil.which("Xvfb"):
            return None
        read_end, write_end = os.pipe()
        with open(self.err_file("xvfb.log"), "a") as log:
            server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-br", "-nolisten", "tcp", "-screen", "0", f"{geometry}x24"],
                stdout=log, stderr=log, pass_fds=(write_end,), env=self.env)
        os.close(write_end)
        self.xvfbs.append(server)
        number = b""
        deadline = time.monotonic() + 10
        os.set_blocking(read_end, False)
        while time.monotonic() < deadline:
            try:
                number += os.read(read_end, 64)
            except BlockingIOError:
                pass
            if number.strip().isdigit() and number.endswith(b"\n"):
                break
            if server.poll() is not None:
                break
            time.sleep(0.1)
        os.close(read_end)
        number = number.strip()
        return f":{number.decode()}" if number.isdigit() else None

    def stop(self):
        for server in self.xvfbs:
            if server.poll() is None:
                server.terminate()
                try:
                    server.wait(5)
                except subprocess.TimeoutExpired:
                    pass
        shutil.rmtree(self.work, ignore_errors=True)

    # --- Google Benchmark programs ------------------------------------------
    def run_gb(self, program, *args):
        """Runs a benchmark program, repetitions interleaved at random; its
        JSON, or None."""
        if not self.built(program):
            return None
        out = os.path.join(self.work, program + ".json")
        with open(self.err_file(program + ".err"), "w") as err:
            done = subprocess.run(
                [self.program(program), f"--benchmark_out={out}", "--benchmark_out_format=json",
                 f"--benchmark_repetitions={self.reps}", "--benchmark_enable_random_interleaving=true", *args],
                stdout=subprocess.DEVNULL, stderr=err, env=self.env)
        if done.returncode != 0:
            self.echo_indented(program + ".err")
            return None
        try:
            with open(out) as f:
                result = json.load(f)
        except (OSError, ValueError):
            return None
        for b in result.get("benchmarks", []):
            if b.get("run_type") == "iteration":
                self.raw.append(compact({"bench": program, "name": b.get("name"),
                                         "repetition_index": b.get("repetition_index"),
                                         "real_time": b.get("real_time"), "time_unit": b.get("time_unit")}))
        return result

    @staticmethod
    def gb_runs(result, prefix):
        """(repetition, milliseconds) of the runs whose name starts with prefix."""
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}
        return [(b.get("repetition_index") or 0, b["real_time"] * unit[b["time_unit"]])
                for b in result.get("benchmarks", [])
                if b.get("run_type") == "iteration" and b.get("name", "").startswith(prefix)
                and not b.get("error_occurred")]

    def gb_row(self, label, result, program, ours, theirs, name, goal):
        """A row of a figure against its reference; goal: at most that
        ratio (as printed), or None for a reference row."""
        a, b = self.gb_runs(result, ours), self.gb_runs(result, theirs)
        sa, sb, r = stats(v for _, v in a), stats(v for _, v in b), stats(ratios(a, b))
        if not (sa and sb and r):
            self.missing(label, "-" if goal is None else str(goal), f"no figure from {program}")
            return
        self.row(label, f"{spread(sa, '%.3f')} ms", f"{name} {spread(sb, '%.3f')} ms", f"{spread(r, '%.2f')} x",
                 "(reference)" if goal is None else f"<= {goal} x",
                 "-" if goal is None else judge(r, "at_most", float(goal)))

    def decode(self):
        progress("bitmap decode (bench_bmp)")
        self.section_load("decode")
        result = self.run_gb("bench_bmp", f"--benchmark_min_time={self.gb_min_time}")
        if not result:
            self.missing("decode 4096x4096", "<= 0.5 x stb_image", "bench_bmp did not run")
        else:
            self.gb_row("decode 4096x4096 24-bit to 24-bit rows, in-process", result, "bmp", "BM_Lumette_24bit",
                        "BM_Stb_24bit", "stb_image", "0.5")
            self.gb_row("  same, against memcpy of the decoded bytes", result, "bmp", "BM_Lumette_24bit",
                        "BM_Memcpy_24bit", "memcpy", "1.5")
            self.gb_row("decode 4096x4096 8-bit palette to 24-bit rows, in-process", result, "bmp",
                        "BM_Lumette_8bit", "BM_Stb_8bit", "stb_image", "0.5")
        self.decode_processes()

    @staticmethod
    def write_picture(bits, path, side=4096):
        """A side x side bitmap of `bits` (24, or 8 with a palette), gradients in it."""
        stride = (side * bits // 8 + 3) // 4 * 4
        palette = b""
        if bits == 8:
            palette = b"".join(struct.pack("<I", i | (255 - i) << 8 | (i * 7 & 0xFF) << 16) for i in range(256))
        offset = 14 + 40 + len(palette)
        head = b"BM" + struct.pack("<IHHI", offset + stride * side, 0, 0, offset)
        head += struct.pack("<IiiHHIIiiII", 40, side, side, 1, bits, 0, 0, 0, 0, 256 if bits == 8 else 0, 0)
        ramp = bytes(x & 0xFF for x in range(stride + 256))
        with open(path, "wb") as f:
            f.write(head + palette)
            for y in range(side):
                start = (y * 7) & 0xFF
                f.write(ramp[start:start + stride])

    def time_process(self, command):
        """(exit status, wall s, cpu s, peak resident KiB) of one run, its
        output thrown away. Run from peak_run, a small process: a program
        started straight from this Python would count Python's own pages
        in its peak, which the kernel carries across exec."""
        with open(os.devnull, "wb") as sink:
            done = subprocess.run([self.program("peak_run"), *command], stdin=subprocess.DEVNULL, stdout=sink,
                                  stderr=subprocess.PIPE, check=False)
        try:
            code, wall, cpu, peak = done.stderr.decode(errors="replace").splitlines()[-1].split()
            return int(code), float(wall), float(cpu), int(peak)
        except (IndexError, ValueError):
            return done.returncode or -1, 0.0, 0.0, 0

    def decode_processes(self):
        """bmpdump against the same job done with stb_image (stb_dump), whole
        processes, each writing the picture as a PPM to /dev/null."""
        if not self.built("bmpdump", "stb_dump", "peak_run"):
            self.missing("bmpdump against stb_dump", "<= 0.5 x", "bmpdump, stb_dump or peak_run is not built")
            return
        progress(f"bmpdump against stb_dump, whole processes, {self.decode_reps} rounds a picture")
        for bits in (24, 8):
            path = os.path.join(self.work, f"picture{bits}.bmp")
            self.write_picture(bits, path)
            runs = {"lumette": [], "stb": []}
            commands = {"lumette": [self.program("bmpdump"), path], "stb": [self.program("stb_dump"), path]}
            failed = None
            for rep in range(self.decode_reps):
                for who in random.sample(sorted(commands), 2):
                    code, wall, cpu, peak = self.time_process(commands[who])
                    if code != 0:
                        failed = f"{who} exited with {code}"
                        break
                    runs[who].append((rep, wall, peak))
                    self.raw.append(compact({"probe": "dump", "bits": bits, "who": who, "rep": rep, "wall_s": wall,
                                             "cpu_s": cpu, "peak_kib": peak}))
                if failed:
                    break
            os.unlink(path)
            if failed:
                self.missing(f"bmpdump, {bits}-bit picture", "<= 0.5 x", failed)
                continue
            for k, label, unit, fmt, scale, goal in (
                    (1, f"bmpdump 4096x4096 {bits}-bit to PPM, whole process, wall", "s", "%.3f", 1, 0.5),
                    (2, "  same, peak resident memory", "MiB", "%.1f", 1 / 1024, 1.0)):
                a = [(r[0], r[k] * scale) for r in runs["lumette"]]
                b = [(r[0], r[k] * scale) for r in runs["stb"]]
                ratio = stats(ratios(a, b))
                self.row(label, f"{spread(stats(v for _, v in a), fmt)} {unit}",
                         f"stb_dump {spread(stats(v for _, v in b), fmt)} {unit}",
                         f"{spread(ratio, '%.3f' if k == 2 else '%.2f')} x", f"<= {goal} x",
                         judge(ratio, "at_most", goal))

    def section_load(self, section):
        self.notes.append(f"load average as {section} began: {load()}")

    def frame(self):
        progress("one frame (bench_frame)")
        result = self.run_gb("bench_frame", f"--benchmark_min_time={self.gb_min_time}")
        if not result:
            self.missing("one frame", "<= 1.10 x bare EGL", "bench_frame did not run")
            return
        for size in ("256/256", "1024/768"):
            self.gb_row(f"one frame {size.replace('/', 'x')} (cube, swap, shown)", result, "frame",
                        f"LayerFrame/{size}/", f"BareEglFrame/{size}/", "bare EGL", "1.10")

    # --- Start-up and idle wake-ups, on the real program under Xvfb ----------
    def probe(self, *args):
        """startup_probe's JSON object, or None when it failed."""
        with open(self.err_file("probe.err"), "a") as err:
            done = subprocess.run([self.program("startup_probe"), *args], stdout=subprocess.PIPE, stderr=err,
                                  text=True, env=self.env)
        if done.returncode != 0:
            return None
        try:
            return json.loads(done.stdout)
        except ValueError:
            return None

    def startup_and_idle(self):
        if not self.built("startup_probe", "lumette", "qt_empty_window"):
            self.missing("start-up and wake-ups", "-", "startup_probe, qt_empty_window or lumette is not built")
            return
        display = self.start_xvfb("1280x800")
        if not display:
            self.missing("start-up and wake-ups", "-", "Xvfb could not be started")
            return
        self.env["DISPLAY"] = display
        if self.wanted("startup"):
            self.startup(display)
        if self.wanted("idle"):
            self.idle()

    def startup(self, display):
        progress(f"start-up to first paint, {self.startup_rounds} rounds of three programs in random order "
                 f"(Xvfb {display})")
        # The empty main window (the least a Qt program shows), plain Qt with
        # the frame's own widgets (the same menu bar, menus and items, MDI
        # area, drops, the program's icon), and Lumette, in a new random
        # order each round. Against plain Qt with the same widgets the goal is
        # 1.0 with the spread: no round's Lumette slower than its plain Qt.
        commands = {"empty": [self.program("qt_empty_window")],
                    "mdi": [self.program("qt_empty_window"), "--mdi-frame"],
                    "lumette": [self.program("lumette")]}
        times = {who: [] for who in commands}
        ok = True
        for i in range(self.startup_rounds):
            for who in random.sample(list(commands), len(commands)):
                out = self.probe("--runs", "1", "--", *commands[who])
                if out is None:
                    ok = False
                    break
                self.raw.append(compact({"probe": "startup", "who": who, **out}))
                times[who].append((i, out["median_ms"]))
            if not ok:
                break
        if not ok:
            self.echo_indented("probe.err")
            self.missing("start-up to first paint", "<= 1.0 x", "startup_probe failed")
            return
        ours = stats(v for _, v in times["lumette"])
        for ref in ("mdi", "empty"):
            theirs = stats(v for _, v in times[ref])
            r = stats(ratios(times["lumette"], times[ref]))
            if ref == "mdi":
                self.row("start-up to the frame's first paint", f"{spread(ours, '%.0f')} ms",
                         f"plain Qt, same frame widgets {spread(theirs, '%.0f')} ms", f"{spread(r, '%.2f')} x",
                         "<= 1.0 x", judge(r, "at_most", 1.0))
            else:
                self.row("  same, against an empty Qt main window", f"{spread(ours, '%.0f')} ms",
                         f"empty main window {spread(theirs, '%.0f')} ms", f"{spread(r, '%.2f')} x", "<= 1.3 x",
                         judge(r, "at_most", 1.3))

    def idle(self):
        # Idle: the frame alone; then a view opened from the Windows menu, its
        # timer started and stopped again from the Timers menu, before counting.
        keys = ("xdotool windowfocus --sync WID && xdotool key alt+w && sleep 0.3 && xdotool key n && sleep 0.5 && "
                "xdotool key alt+t && sleep 0.3 && xdotool key s && sleep 1 && "
                "xdotool key alt+t && sleep 0.3 && xdotool key t")
        for scene in ("frame", "view"):
            progress(f"wake-ups over {self.idle_s} s with no timer running ({scene})")
            args = ["--runs", "1", "--idle", str(self.idle_s)]
            if scene == "view":
                if not shutil.which("xdotool"):
                    self.missing("wake-ups, a view open", "0", "xdotool is missing")
                    continue
                args += ["--after-paint", keys]
            out = self.probe(*args, "--", self.program("lumette"))
            if out is None:
                self.missing(f"wake-ups a second ({scene})", "0", "startup_probe failed")
                continue
            ref = self.probe("--runs", "1", "--idle", str(self.idle_s), "--", self.program("qt_empty_window")) or {}
            self.raw.append(compact({"probe": "idle", "scene": scene, **out}))
            if out.get("scene_changed") is False:
                self.missing(f"wake-ups a second ({scene})", "0",
                             "the keys did not open a view (the screen centre did not change)")
                continue
            n = out.get("wakeups")
            label = f"wake-ups with no timer running, {self.idle_s} s"
            label += " (frame only)" if scene == "frame" else " (a view, timer stopped)"
            self.row(label, str(n), f"empty Qt main window {ref.get('wakeups', '?')}", "-", "0",
                     "pass" if n == 0 else "MISS")
            if n != 0:
                self.notes.append(f"wake-ups ({scene}): {compact(out.get('busy_threads'))}")

    # --- Views at real size, against the plain Qt peer ------------------------
    # Both programs on a private Xvfb of 1600x1000, their frames 50 pixels in
    # from every edge; views opened at the size the Windows menu gives them
    # (three quarters of the MDI area, cascaded), each with a 64x64 picture
    # and its timer running. Then, on a 3272x2648 screen, views opened there
    # and tiled, for the memory of views opened large and made small, beside
    # views opened at that small size to begin with (a screen whose default
    # view is the tiled size).
    def view_run(self, who, display, rep, scene, *args, pin=None):
        """One run; its JSON object kept. `pin`: the processors to keep it
        on (taskset -c), as "0,1"."""
        program = self.program("bench_views" if who == "lumette" else "qt_peer")
        prefix = ["taskset", "-c", pin] if pin else []
        with open(self.err_file("views.err"), "a") as err:
            try:
                done = subprocess.run(
                    [*prefix, program, "--seconds", str(self.view_s), "--warmup", str(self.view_warmup), *args],
                    stdout=subprocess.PIPE, stderr=err, text=True, env=dict(self.env, DISPLAY=display), timeout=900)
            except subprocess.TimeoutExpired:
                return
        if done.returncode != 0:
            return
        try:
            self.views.append({**json.loads(done.stdout), "rep": rep, "scene": scene})
        except ValueError:
            pass

    def view_values(self, who, scene, value):
        """(rep, value(run)) of one program's runs in one scene."""
        return [(v["rep"], value(v)) for v in self.views if v.get("who") == who and v.get("scene") == scene]

    def first_view(self, scene, who="lumette"):
        return next((v for v in self.views if v.get("who") == who and v.get("scene") == scene), None)

    def peer_ratio_row(self, views, scene, label, field, divisor, fmt, unit, goal):
        """The views' figure beside the peer's, and their ratio: judged
        against at most GOAL x at 64 views, a reference at fewer."""
        a = self.view_values("lumette", scene, lambda v: v[field])
        b = self.view_values("peer", scene, lambda v: v[field])
        r = stats(ratios(a, b))
        self.row(label, f"{spread(stats(x / divisor for _, x in a), fmt)} {unit}",
                 f"Qt peer {spread(stats(x / divisor for _, x in b), fmt)} {unit}", f"{spread(r, '%.2f')} x",
                 f"<= {goal} x" if views == 64 else "(reference)", judge(r, "at_most", goal) if views == 64 else "-")

    def interleaved(self, display, scene, who_list, *args, pin=None):
        for i in range(self.view_reps):
            for who in random.sample(who_list, len(who_list)):
                self.view_run(who, display, i, scene, *args, pin=pin)

    def views_section(self):
        if not self.built("bench_views", "qt_peer"):
            self.missing("views at real size", "-",
                         "bench_views or qt_peer is not built (tools/deps.sh bench installs Qt's OpenGL widgets)")
            return
        display = self.start_xvfb("1600x1000")
        if not display:
            self.missing("views at real size", "-", "Xvfb could not be started")
            return
        for views in (1, 16, 64):
            scene = f"cascade-{views}"
            progress(f"{views} view(s) turning, {self.view_reps} rounds of Lumette and the Qt peer in random order, "
                     f"{self.view_s} s each")
            self.interleaved(display, scene, ["lumette", "peer"], "--views", str(views))
            ours = self.view_values("lumette", scene, lambda v: v["min_fps"])
            theirs = self.view_values("peer", scene, lambda v: v["min_fps"])
            if not ours or not theirs:
                self.missing(f"{views} views turning", "-",
                             f"bench_views or qt_peer failed: {self.tail_of('views.err', 3)}")
                continue
            first = self.first_view(scene)
            label = f"{views} view{'' if views == 1 else 's'} of {first['client'][0]}x{first['client'][1]}"
            hidden = first.get("hidden", 0)
            if hidden:
                label += f" ({hidden} wholly covered, not drawn)"
            ours, theirs = stats(x for _, x in ours), stats(x for _, x in theirs)
            self.row(f"frames drawn a second, slowest view, {label}", spread(ours, "%.2f"),
                     f"Qt peer {spread(theirs, '%.2f')}", "-", ">= 9.5", judge(ours, "at_least", 9.5))
            ours = stats(x for _, x in self.view_values("lumette", scene, lambda v: v["min_angle_s"]))
            theirs = stats(x for _, x in self.view_values("peer", scene, lambda v: v["min_angle_s"]))
            self.row("  cube's angle a second, slowest view", spread(ours, "%.2f"), f"Qt peer {spread(theirs, '%.2f')}",
                     "-", "10.0 +- 0.1", judge(ours, "within", 9.9, 10.1))
            self.peer_ratio_row(views, scene, "  CPU per frame drawn, all threads", "cpu_ms_per_frame", 1, "%.1f",
                                "ms", 0.5)
            self.peer_ratio_row(views, scene, "  resident memory with the views open", "rss_open", MIB, "%.0f", "MiB",
                                1)
            # RssAnon after closing every view, less before the first: all of
            # it, and without the pages of the driver's libraries written to
            # when they were loaded with the first context (these may stay).
            kept = stats(x for _, x in self.view_values(
                "lumette", scene, lambda v: (v["anon_after"] - v["anon_before"]) / MIB))
            kept_heap = stats(x for _, x in self.view_values(
                "lumette", scene,
                lambda v: ((v["anon_after"] - v["anon_files_after"]) - (v["anon_before"] - v["anon_files_before"])) / MIB))
            theirs = stats(x for _, x in self.view_values(
                "peer", scene, lambda v: (v["anon_after"] - v["anon_before"]) / MIB))
            self.row("  anonymous memory kept after closing them all, less the driver's loaded libraries",
                     f"{spread(kept_heap, '%.1f')} MiB", f"Qt peer {spread(theirs, '%.1f')} MiB", "-", "<= 10 MiB",
                     judge(kept_heap, "at_most", 10))
            self.notes.append(
                f"memory kept after closing {views} view(s): RssAnon {spread(kept, '%.1f')} MiB above its figure "
                "before the first view, of which the rest are pages of the GL driver's libraries (mapped from their "
                "files) written to when the first context loaded them")
        self.maximised(display)
        self.two_cores(display)
        self.tiled()

    def maximised(self, display):
        """One view maximised over 63 others, every timer running, against one
        view alone, maximised too (the same frames to draw): the hidden views
        cost only their ticks."""
        progress(f"64 views, one maximised over the others, against one view alone, {self.view_reps} rounds")
        self.section_load("the maximised view")
        for i in range(self.view_reps):
            for which in random.sample(["alone", "maximised"], 2):
                if which == "alone":
                    self.view_run("lumette", display, i, "alone-1", "--views", "1", "--maximise")
                else:
                    self.view_run("lumette", display, i, "maximised-64", "--views", "64", "--maximise")
        a = self.view_values("lumette", "maximised-64", lambda v: v["cpu_s"] / v["seconds"] * 100)
        b = self.view_values("lumette", "alone-1", lambda v: v["cpu_s"] / v["seconds"] * 100)
        r = stats(ratios(a, b))
        if not r:
            self.missing("64 views, one maximised", "<= 1.5 x", f"bench_views failed: {self.tail_of('views.err', 3)}")
            return
        self.row("CPU, 64 views turning, one maximised over the others", f"{spread(stats(v for _, v in a), '%.1f')} %",
                 f"1 view alone, maximised {spread(stats(v for _, v in b), '%.1f')} %", f"{spread(r, '%.2f')} x", "<= 1.5 x",
                 judge(r, "at_most", 1.5))
        angle = stats(x for _, x in self.view_values("lumette", "maximised-64", lambda v: v["min_angle_s"]))
        self.row("  cube's angle a second, slowest view (a hidden one)", spread(angle, "%.2f"), "-", "-",
                 "10.0 +- 0.1", judge(angle, "within", 9.9, 10.1))

    def two_cores(self, display):
        """16 and 64 views with both programs kept on processors 0 and 1."""
        for views in (16, 64):
            scene = f"two-cores-{views}"
            progress(f"{views} views on two cores (taskset -c 0,1), {self.view_reps} rounds of Lumette and the Qt peer")
            self.section_load(f"{views} views on two cores")
            self.interleaved(display, scene, ["lumette", "peer"], "--views", str(views), pin="0,1")
            ours = self.view_values("lumette", scene, lambda v: v["min_fps"])
            theirs = self.view_values("peer", scene, lambda v: v["min_fps"])
            if not ours or not theirs:
                self.missing(f"{views} views on two cores", "-",
                             f"bench_views or qt_peer failed: {self.tail_of('views.err', 3)}")
                continue
            angle = stats(x for _, x in self.view_values("lumette", scene, lambda v: v["min_angle_s"]))
            peer_angle = stats(x for _, x in self.view_values("peer", scene, lambda v: v["min_angle_s"]))
            if views == 16:
                self.row(f"cube's angle a second, slowest view, {views} views on two cores", spread(angle, "%.2f"),
                         f"Qt peer {spread(peer_angle, '%.2f')}", "-", "10.0 +- 0.1",
                         judge(angle, "within", 9.9, 10.1))
            else:
                r = stats(ratios(ours, theirs))
                self.row(f"frames drawn a second, slowest view, {views} views on two cores",
                         spread(stats(x for _, x in ours), "%.2f"), f"Qt peer {spread(stats(x for _, x in theirs), '%.2f')}",
                         f"{spread(r, '%.2f')} x", "> 1 x (ahead)", judge(r, "at_least", 1.0001))
                self.row("  cube's angle a second, slowest view", spread(angle, "%.2f"),
                         f"Qt peer {spread(peer_angle, '%.2f')}", "-", "(reference)", "-")
            a = self.view_values("lumette", scene, lambda v: v["cpu_ms_per_frame"])
            b = self.view_values("peer", scene, lambda v: v["cpu_ms_per_frame"])
            self.row("  CPU per frame drawn, all threads", f"{spread(stats(x for _, x in a), '%.1f')} ms",
                     f"Qt peer {spread(stats(x for _, x in b), '%.1f')} ms", f"{spread(stats(ratios(a, b)), '%.2f')} x",
                     "(reference)", "-")

    def tiled(self):
        # Views opened on a large screen, then tiled.
        big = self.start_xvfb("3272x2648")
        if not big:
            self.missing("64 views opened large and tiled", "<= 1 x", "a 3272x2648 Xvfb could not be started")
            return
        progress(f"64 views opened on 3272x2648 and tiled, {self.view_reps} rounds")
        self.interleaved(big, "tiled", ["lumette", "peer"], "--views", "64", "--tile", "--still")
        # A screen whose MDI area gives new views the tiled views' outer size.
        first = self.first_view("tiled")
        if first:
            small = (f"{first['screen'][0] - first['area'][0] + math.ceil(first['outer'][0] * 4 / 3)}x"
                     f"{first['screen'][1] - first['area'][1] + math.ceil(first['outer'][1] * 4 / 3)}")
            little = self.start_xvfb(small)
            if little:
                progress(f"64 views opened small on {small}, {self.view_reps} rounds")
                self.interleaved(little, "small", ["lumette"], "--views", "64", "--still")
        a = self.view_values("lumette", "tiled", lambda v: v["rss_open"])
        b = self.view_values("peer", "tiled", lambda v: v["rss_open"])
        if not a or not b:
            self.missing("64 views opened large and tiled", "<= 1 x",
                         f"bench_views or qt_peer failed: {self.tail_of('views.err', 3)}")
            return
        r = stats(ratios(a, b))
        self.row(f"resident memory, 64 views opened on 3272x2648 and tiled to {first['client'][0]}x{first['client'][1]}",
                 f"{spread(stats(x / MIB for _, x in a), '%.0f')} MiB",
                 f"Qt peer {spread(stats(x / MIB for _, x in b), '%.0f')} MiB", f"{spread(r, '%.2f')} x", "<= 1 x",
                 judge(r, "at_most", 1))
        if not self.view_values("lumette", "small", lambda v: v["rss_open"]):
            return
        per_view = lambda v: (v["rss_open"] - v["rss_before"]) / v["views"]  # noqa: E731
        a = self.view_values("lumette", "tiled", per_view)
        b = self.view_values("lumette", "small", per_view)
        r = stats(ratios(a, b))
        small_view = next(v for v in self.views if v.get("scene") == "small")
        self.row("  memory a view costs there", f"{spread(stats(x / MIB for _, x in a), '%.2f')} MiB",
                 f"opened at {small_view['client'][0]}x{small_view['client'][1]} "
                 f"{spread(stats(x / MIB for _, x in b), '%.2f')} MiB",
                 f"{spread(r, '%.2f')} x", "<= 1.10 x", judge(r, "at_most", 1.10))

    # --- Resident memory of a loaded picture ----------------------------------
    def memory(self):
        progress("resident memory of a 4096x4096 picture (bench_memory)")
        out = None
        if self.built("bench_memory"):
            with open(self.err_file("memory.err"), "w") as err:
                done = subprocess.run([self.program("bench_memory")], stdout=subprocess.PIPE, stderr=err, text=True,
                                      env=self.env)
            if done.returncode == 0:
                try:
                    out = json.loads(done.stdout)
                except ValueError:
                    out = None
        if out is None:
            self.echo_indented("memory.err")
            self.missing("resident memory of a 4096x4096 picture", "<= 1.1 x", "bench_memory did not run")
            return
        self.raw.append(compact({"bench": "bench_memory", **out}))
        added, tex, driver = out["added_bytes"], out["texture_bytes"], out["driver_bytes"]
        r = added / tex
        self.row("resident memory added by a 4096x4096 picture", f"{added / MIB:.0f} MiB",
                 f"texture, 3 bytes a texel {tex / MIB:.0f} MiB", f"{r:.2f} x", "<= 1.1 x",
                 "pass" if r <= 1.1 else "MISS")
        r = added / driver if driver > 0 else 0
        self.row("  same, against the driver's storage", f"{added / MIB:.0f} MiB",
                 f"bare glTexImage2D {driver / MIB:.0f} MiB", f"{r:.2f} x", "(reference)", "-")
        if added > 1.1 * tex and driver > 0 and added <= 1.1 * driver:
            self.notes.append("memory: the loader keeps nothing after the load; the driver itself stores the 3-byte "
                              f"texels at {3 * driver / tex:.0f} bytes each (one load: no repetitions)")
        self.renderer = out.get("renderer") or ""

    # --- The table ---------------------------------------------------------------
    def table(self, load_before):
        cpu = ""
        try:
            lscpu = subprocess.run(["lscpu"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
            cpu = next((line.split(":", 1)[1].strip() for line in lscpu.splitlines()
                        if line.startswith("Model name:")), "")
        except OSError:
            pass
        mesa = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libgl1-mesa-dri"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout
        now = datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
        print()
        print(f"Lumette benchmarks{' (short form)' if self.short else ''}, {now}")
        print(f"machine: {cpu or 'unknown CPU'}, {len(os.sched_getaffinity(0))} cores; Mesa {mesa or '?'}"
              f"{', ' + self.renderer if self.renderer else ''}; load average {load_before} before, {load()} after")
        print("each figure: median (lowest..highest) of the repetitions; ratios: of each repetition against its "
              "reference")
        print()
        lines = [("figure", "measured", "reference (same run)", "ratio", "goal", "result")] + self.rows
        widths = [max(len(line[i]) for line in lines) for i in range(6)]
        for n, line in enumerate(lines):
            print("  ".join(cell.ljust(w) for cell, w in zip(line, widths)))
            if n == 0:
                print("  ".join("-" * w for w in widths))
        if self.notes:
            print()
            for note in self.notes:
                print(f"note: {note}")

    def run(self):
        load_before = load()
        if self.wanted("decode"):
            self.decode()
        if self.wanted("frame"):
            self.section_load("frame")
            self.frame()
        if self.wanted("startup") or self.wanted("idle"):
            self.section_load("start-up and wake-ups")
            self.startup_and_idle()
        if self.wanted("views"):
            self.section_load("the views")
            self.views_section()
            self.raw.extend(compact(v) for v in self.views)
            self.notes.append("views: the slowest view's figure in each run; CPU is the whole process's, all threads "
                              "(the GL driver's too), over the frames all views drew")
        if self.wanted("memory"):
            self.section_load("memory")
            self.memory()
        self.table(load_before)
        if os.environ.get("LUMETTE_BENCH_JSON"):
            with open(os.environ["LUMETTE_BENCH_JSON"], "w") as f:
                f.write("".join(line + "\n" for line in self.raw))
        return 1 if self.failed else 0


def main():
    os.chdir(ROOT)
    bench = Bench()

    def interrupted(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupted)
    try:
        return bench.run()
    except KeyboardInterrupt:
        return 130
    finally:
        bench.stop()


if __name__ == "__main__":
    sys.exit(main())
