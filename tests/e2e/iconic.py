#!/usr/bin/python3
"""A minimised view: its small bar at the foot of the MDI area carries the
buttons of an iconic MDI child, restore, maximise and close (not minimise
again); restore puts it back at its old place and size, maximise fills the
area with it.
    iconic.py LUMETTE SAMPLES_DIR
"""
import os
import sys
import time

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import BLACK, RED  # noqa: E402

lumette, samples = sys.argv[1], os.path.abspath(sys.argv[2])


def marks(shot, rect):
    """The caption buttons' marks: the near-white pixels of the last three
    runs of columns with white in rect. For each mark its left edge and top
    on the screen, and its points relative to the last mark's (the close
    button's) left edge and top; None when there are not three."""
    x, y, w, h = rect
    area = shot.rgb[max(y, 0):y + h, max(x, 0):x + w].astype(float)
    luma = area[:, :, 0] * 0.2126 + area[:, :, 1] * 0.7152 + area[:, :, 2] * 0.0722
    white = luma > 0.85 * 255
    columns = numpy.flatnonzero(white.any(axis=0)).tolist()
    runs = []
    for c in columns:
        if runs and c == runs[-1][1] + 1:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    # (a run narrower than 4 columns is a light edge of the frame, no mark)
    runs = [r for r in runs if r[1] - r[0] >= 3]
    if len(runs) < 3:
        return None
    ys, xs = numpy.nonzero(white)
    left = runs[-1][0]
    top = int(ys[xs >= left].min())
    found = []
    for start, stop in runs[-3:]:
        inside = (xs >= start) & (xs <= stop)
        points = sorted(zip((xs[inside] - left).tolist(), (ys[inside] - top).tolist()))
        found.append((x + start, y + int(ys[inside].min()), points))
    return found


with xdrive.Session(prefix="lumette-e2e-iconic-") as xd:
    xd.start_lumette(lumette)

    def away():
        """The frame has the keyboard, so the active view's caption shows
        white marks on its buttons."""
        xd.focus()
        xd.xdotool("mousemove", xd.fx + xd.fw - 5, xd.mdi_top + 5)

    # One view with the arrow, at its first place in the area's top left.
    xd.drop(xd.fx + xd.fw // 3, xd.mdi_top + xd.mdi_h // 3, samples + "/arrow-24bit.bmp")
    xd.wait_box(5, RED) or xd.fail("the arrow dropped on the frame does not show")
    away()
    time.sleep(0.3)
    normal = xd.shot()
    placed = normal.box(RED)
    caption = (xd.fx, xd.mdi_top, xd.fw, 30)
    normal_marks = marks(normal, caption) or xd.fail("found no three caption buttons on the view")

    # Minimised with its own minimise button, the first of the three.
    def minimise():
        xd.click(normal_marks[0][0] + 3, normal_marks[0][1])
        away()

    bar = (xd.fx, xd.fy + xd.fh - 40, xd.fw // 2, 40)

    def iconic():
        """The bar's buttons, once two readings 0.3 s apart agree. (The
        pointer on a button within a tenth of a second of the bar's showing
        loses the click that follows, however late; a person's pointer
        takes longer to get there.)"""
        shot = xd.shot()
        first = shot.none(RED) and marks(shot, bar)
        if not first:
            return None
        time.sleep(0.3)
        shot = xd.shot()
        return first if shot.none(RED) and marks(shot, bar) == first else None

    minimise()
    iconic_marks = xd.until(5, iconic) or xd.fail(
        "after its minimise button the view did not become a small bar with three buttons at the foot of the area")
    if iconic_marks[0][2] == normal_marks[0][2]:
        xd.fail("the minimised view's first button is still a minimise button")
    if iconic_marks[1][2] != normal_marks[1][2]:
        xd.fail("the minimised view's second button is not a maximise button")
    if iconic_marks[2][2] != normal_marks[2][2]:
        xd.fail("the minimised view's third button is not a close button")

    # Restore: the view at its old place and size, the picture exactly
    # where it was.
    xd.click(iconic_marks[0][0] + 3, iconic_marks[0][1] + 2)
    away()
    xd.until(5, lambda: xd.shot().box(RED) == placed) or xd.fail(
        "the restore button did not bring the view back to its old place and size")

    # Minimised again; now its maximise button: the view fills the area.
    minimise()
    iconic_marks = xd.until(5, iconic) or xd.fail("the view did not minimise a second time")
    xd.click(iconic_marks[1][0] + 3, iconic_marks[1][1] + 2)
    away()
    corners = ((xd.fx + 2, xd.fy + xd.fh - 2), (xd.fx + xd.fw - 2, xd.mdi_top + 2),
               (xd.fx + xd.fw - 2, xd.fy + xd.fh - 2))

    def maximised():
        shot = xd.shot()
        return all(shot.pixel(x, y) == BLACK for x, y in corners) and shot.box(RED) is not None

    xd.until(5, maximised) or xd.fail(
        "the maximise button of the minimised view did not make it fill the MDI area")
    print("ok: iconic")
