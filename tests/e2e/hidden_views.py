#!/usr/bin/python3
"""Sixty-four views, each with a picture and its timer running, tiled; one
of them maximised over the others. While it is, the program draws that one
view alone, ten times a second, and the timers of the views under it go on
ticking; restored, every view it uncovered is drawn at once, at its current
angle, before a tick of its own could have done it, and the screen shows
all 64 cubes turned on from where they stood.
    hidden_views.py LUMETTE SAMPLES_DIR [DRAW_COUNTER]

What the program draws is seen through DRAW_COUNTER (tests/e2e/
draw_counter.c built; LUMETTE_DRAW_COUNTER names it when it is not given),
loaded with LD_PRELOAD: it logs every cube drawn with its time, its EGL
context (one per view) and its angle, and every viewport a view sets.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import BLACK, BLUE, GREEN, MAGENTA, RED, YELLOW  # noqa: E402

lumette, samples = sys.argv[1], os.path.abspath(sys.argv[2])
counter = sys.argv[3] if len(sys.argv) > 3 else os.environ.get("LUMETTE_DRAW_COUNTER", "")
VIEWS = 64
TICK = 0.1  # a running timer's period: ten ticks a second
PICTURE_COLOURS = (RED, GREEN, BLUE, YELLOW, MAGENTA)


class DrawLog:
    """The draw counter's log, read as it grows: each cube drawn as
    (seconds, context, angle), each viewport set as (seconds, context), on
    the clock of time.monotonic()."""

    def __init__(self, path):
        self.path = path
        self.rows = []
        self.viewports = []
        self._done = 0

    def read(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._done)
                data = f.read()
        except FileNotFoundError:
            return self.rows
        whole = data[:data.rfind(b"\n") + 1]  # a line still being written waits
        self._done += len(whole)
        for line in whole.decode().splitlines():
            us, context, what, value = line.split()
            if what == "turn":
                self.rows.append((int(us) / 1e6, context, float(value)))
            else:
                self.viewports.append((int(us) / 1e6, context))
        return self.rows

    def between(self, t0, t1=float("inf")):
        """{context: [(seconds, angle), ...]} of the draws from t0 to t1."""
        got = {}
        for t, context, angle in self.read():
            if t0 <= t < t1:
                got.setdefault(context, []).append((t, angle))
        return got


def turning(draws, seconds):
    """The contexts that drew about ten times a second over that many
    seconds, each angle a degree on from the one before (or two or three,
    where a stall of the loaded machine merged ticks)."""
    return [c for c, d in draws.items()
            if len(d) >= 5 * seconds
            and all(1 <= (b - a) % 360 <= 3 for (_, a), (_, b) in zip(d, d[1:]))]


def tick_phase(times):
    """Where in the period a view's ticks come due, from the times it was
    drawn on them: the start of the shortest stretch of the period that
    holds every one of those frames (a frame drawn on a tick is never
    early, and some are late). In seconds."""
    phases = sorted(t % TICK for t in times)
    gaps = [((phases[(i + 1) % len(phases)] - p) % TICK, i) for i, p in enumerate(phases)]
    _, i = max(gaps)
    return phases[(i + 1) % len(phases)]


if not counter or not os.path.exists(counter):
    print("FAIL: no draw counter (give its path, or set LUMETTE_DRAW_COUNTER)", file=sys.stderr)
    sys.exit(1)

# A screen on which 64 tiled views each show their cube whole.
with xdrive.Session(prefix="lumette-e2e-hidden-views-", screen=(1920, 1200)) as xd:
    log = DrawLog(os.path.join(xd.work, "draws.log"))
    env = dict(os.environ, LUMETTE_DRAW_LOG=log.path,
               LD_PRELOAD=" ".join(filter(None, [counter, os.environ.get("LD_PRELOAD")])),
               # (a sanitized build's runtime would want to be loaded first)
               ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                   "verify_asan_link_order=0"])))
    xd.start_lumette(lumette, env=env)

    # Each picture dropped on the frame's menu bar opens a view of its own.
    pictures = [samples + "/arrow-24bit.bmp", samples + "/checker-24bit.bmp"]
    for i in range(VIEWS):
        xd.drop(xd.fx + xd.fw - 60, xd.title_y, pictures[i % 2])
    xd.keys("alt+w", "t")  # Tile
    # Start Timer for the active view, then Ctrl+F6 to the next, round all
    # of them. (Started one by one as they came, on a loaded machine, the
    # timers of views that turn large would fall into step with each other:
    # each key waits for the frames before it.)
    xd.focus()
    for i in range(VIEWS):
        xd.xdotool("key", "--delay", "20", *(["alt+t", "s"] + (["ctrl+F6"] if i < VIEWS - 1 else [])))

    # An 8 x 8 grid of views, every one of them drawn ten times a second.
    tile_w, tile_h = xd.fw // 8, xd.mdi_h // 8
    tiles = [(xd.fx + c * tile_w + 6, xd.mdi_top + r * tile_h + 26, tile_w - 12, tile_h - 32)
             for r in range(8) for c in range(8)]

    def all_turning():
        start = time.monotonic()
        time.sleep(1.0)
        draws = log.between(start)
        return draws if len(turning(draws, 1.0)) == VIEWS else None

    draws = xd.until(30, all_turning)
    if not draws:
        draws = log.between(time.monotonic() - 1.0)
        xd.fail("of %d views opened with their timers started, %d were drawn turning ten times a second "
                "(%d drew at all)" % (VIEWS, len(turning(draws, 1.0)), len(draws)))
    if len(log.between(0)) != VIEWS:
        xd.fail("the program drew in %d contexts, not one for each of %d views"
                % (len(log.between(0)), VIEWS))

    def bare(shot):
        """The tiles that show none of the pictures' colours."""
        return [i for i, t in enumerate(tiles) if not any(shot.box(c, t) for c in PICTURE_COLOURS)]

    tiled = xd.until(10, lambda: (lambda shot: None if bare(shot) else shot)(xd.shot()))
    tiled or xd.fail("after Tile not all 64 views show a cube in their place of an 8 x 8 grid")

    # Maximised, by the keyboard: the active view, the last one opened,
    # fills the MDI area, its caption out of sight.
    xd.keys("alt+minus", "x")
    corners = [(xd.fx + 2, xd.fy + xd.fh - 2), (xd.fx + xd.fw - 3, xd.mdi_top + 2),
               (xd.fx + xd.fw - 3, xd.fy + xd.fh - 2)]

    def maximised():
        shot = xd.shot()
        return all(shot.pixel(x, y) == BLACK for x, y in corners)

    xd.until(10, maximised) or xd.fail("Alt+-, X did not maximise the active view over the others")
    hidden_from = time.monotonic() + 0.3  # what was drawn before it was, put on the screen
    time.sleep(3.3)
    hidden_to = time.monotonic()
    seconds = hidden_to - hidden_from
    draws = log.between(hidden_from, hidden_to)
    if len(draws) != 1:
        xd.fail("%d hidden views were drawn while one view was maximised over them "
                "(%d contexts drew in %.1f s)" % (len(draws) - 1, len(draws), seconds))
    front, frames = next(iter(draws.items()))
    rate = len(frames) / seconds
    if not 5 <= rate <= 13:
        xd.fail("the maximised view was drawn %.1f times a second, not about 10" % rate)
    if turning(draws, seconds) != [front]:
        xd.fail("the maximised view's angle did not go on a degree a frame")
    before = {c: d[-1] for c, d in log.between(0, hidden_from).items() if c != front}
    if len(before) != VIEWS - 1:
        xd.fail("%d views under the maximised one had been drawn, not %d" % (len(before), VIEWS - 1))

    # Restored, by the keyboard (its system menu, from the menu bar). The
    # program carries it out where the view in front takes its new size:
    # the moment it sets its new viewport.
    restore = time.monotonic()
    xd.keys("alt+minus", "r")

    def all_drawn():
        return set(before) <= set(log.between(restore))

    xd.until(10, all_drawn) or xd.fail(
        "%d of the %d views the restore uncovered were not drawn in 10 s"
        % (len(set(before) - set(log.between(restore))), VIEWS - 1))
    restored = xd.shot()
    # Then a second and a half of their ticks, to find where in the period
    # each view's ticks fall.
    time.sleep(1.6)
    after = log.between(restore)
    resized = [t for t, c in log.viewports if c == front and t >= restore]
    resized or xd.fail("the maximised view took no new size when it was restored")
    restored_at = resized[0]
    front_frames = log.between(0)[front]

    def front_angle(t):
        """The angle of the view in front at a moment: its last frame's."""
        return [a for u, a in front_frames if u <= t][-1]

    stale, at_once, late, report = [], 0, [], []
    for context, (t0, a0) in before.items():
        (t1, a1), (t2, _) = after[context][:2]
        # The first frame of each uncovered view carries its current angle:
        # it has gone on from the one it was last drawn at by as many
        # degrees as the view in front turned meanwhile (a tick or two
        # either way: every timer has its own phase).
        expected = a0 + front_angle(t1) - front_angle(t0)
        missing = (expected - a1 + 180) % 360 - 180
        if not -2 <= missing <= 2:
            stale.append("%.0f, not %.0f" % (a1, expected % 360))
        # Drawn at once, not by a tick of its own. A program that leaves an
        # uncovered view to its timer draws it once a tick, from the first
        # tick after the restore on, each frame on its tick. Here the view
        # is drawn before any tick of its after the restore (early); or a
        # tick of its fell due first, and that tick, held back behind the
        # paints, comes in a frame of its own after this one: before the
        # view's next tick (held), or, where the paints took longer than a
        # period, late after it, the two ticks made one (merged).
        ticks = [t for t, _ in after[context] if t1 + 0.35 <= t]
        if len(ticks) < 8:
            late.append(context)
            continue
        # (A frame up to 3 ms before where the ticks seem to fall is on its
        # tick; one that fell due up to 10 ms before the restore may have
        # waited for the restore to be carried out.)
        last_due = t1 - ((t1 - tick_phase(ticks) + 0.003) % TICK - 0.003)
        next_due = last_due + TICK
        how = ("early" if last_due < restored_at - 0.010 else
               "held" if t2 < next_due - 0.003 else
               "merged" if t2 > next_due + 0.010 else "")
        at_once += bool(how)
        # (kept with the log after a failure)
        report.append("%s %.1f ms after the restore, %.1f ms after a tick of its, again %.1f ms later %s"
                      % (context, (t1 - restored_at) * 1000, (t1 - last_due) * 1000, (t2 - t1) * 1000, how))
    with open(os.path.join(xd.work, "first_frames.txt"), "w") as f:
        f.write("\n".join(sorted(report, key=lambda line: float(line.split()[1]))) + "\n")
    if late:
        xd.fail("%d uncovered views were drawn fewer than 8 times in the second after the restore"
                % len(late))
    if stale:
        xd.fail("%d uncovered views first showed an angle that was not their current one (%s)"
                % (len(stale), "; ".join(stale[:5])))
    if at_once < (VIEWS - 1) // 2:
        xd.fail("only %d of the %d uncovered views were drawn at once; the others waited for a tick of "
                "their own" % (at_once, VIEWS - 1))

    # On the screen right after: every view shows its cube (not the MDI
    # area's background, not a black view) turned on from where it stood.
    empty = bare(restored)
    empty and xd.fail("after the restore %d views show no cube (the first: number %d of the grid)"
                      % (len(empty), empty[0] + 1))
    same = [i for i, t in enumerate(tiles) if restored.same(tiled, t)]
    same and xd.fail("after the restore %d views show the frame they showed before the maximise"
                     % len(same))
    xd.log("uncovered views drawn at once: %d of %d" % (at_once, VIEWS - 1))
    print("ok: hidden_views")
