#!/usr/bin/python3
"""At a scale factor (QT_SCALE_FACTOR 2 and 1.5) the frame stands 50 screen
pixels in from the screen's edges, and a view draws its cube at the
screen's own resolution: not a picture made at Qt's logical size and
enlarged, whose rows and columns repeat in a fixed rhythm (at 2 every even
row equals the next; at 1.5 one row in three repeats the one above), and
not smoothed into colours the picture does not have. The arrow still
stands upright and unmirrored.
    hidpi.py LUMETTE SAMPLES_DIR
"""
import os
import sys

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import RED, YELLOW, near  # noqa: E402

lumette, samples = sys.argv[1], os.path.abspath(sys.argv[2])


def enlarged(shot, rect, axis, period):
    """True when, for some phase of the period, every row (axis "y") or
    column ("x") of rect at that phase repeats the one before it, pixel for
    pixel."""
    x, y, w, h = rect
    face = shot.rgb[y:y + h, x:x + w]
    if axis == "y":
        same = (face[1:] == face[:-1]).all(axis=(1, 2))
        first = y + 1
    else:
        same = (face[:, 1:] == face[:, :-1]).all(axis=(0, 2))
        first = x + 1
    phase = (numpy.arange(same.size) + first) % period
    return any(same[phase == k].all() for k in range(period) if (phase == k).any())


with xdrive.Session(prefix="lumette-e2e-hidpi-") as xd:
    for scale, period in (("2", 2), ("1.5", 3)):
        os.environ["QT_SCALE_FACTOR"] = scale
        xd.start_lumette(lumette)
        # The frame 50 px in from the screen's edges, in the screen's own
        # pixels (to a pixel: Qt places windows in whole logical pixels).
        if not (near(xd.fx, 50, 1) and near(xd.fy, 50, 1) and near(xd.fw, 1180, 1) and near(xd.fh, 700, 1)):
            xd.fail("at scale %s the frame is %dx%d at %d,%d, not 1180x700 at 50,50"
                    % (scale, xd.fw, xd.fh, xd.fx, xd.fy))
        xd.drop(xd.fx + xd.fw // 3, xd.mdi_top + xd.mdi_h // 3, samples + "/arrow-24bit.bmp")
        xd.wait_box(5, YELLOW) or xd.fail("at scale %s the arrow dropped on the frame does not show" % scale)
        shot = xd.shot()
        upright, why = shot.arrow_upright()
        upright or xd.fail("at scale %s the arrow is not upright and unmirrored: %s" % (scale, why))
        r, y = shot.box(RED), shot.box(YELLOW)
        face = (r[0], r[1], y[2] - r[0], y[3] - r[1])
        if face[3] <= 100:
            xd.fail("at scale %s the arrow is only %d px high" % (scale, face[3]))
        for axis in ("y", "x"):
            if enlarged(shot, face, axis, period):
                xd.fail("at scale %s the picture is enlarged: along %s one line in %d repeats the one before it"
                        % (scale, axis, period))
        x0, y0, w, h = face
        colours = len(numpy.unique(shot.rgb[y0:y0 + h, x0:x0 + w].reshape(-1, 3), axis=0))
        if colours > 6:
            xd.fail("at scale %s the picture shows %d colours, more than its own 6 with black" % (scale, colours))
        xd.keys("alt+f", "x")
        xd.wait_exit(5) is not None or xd.fail("at scale %s the program did not end on Alt+F, X" % scale)
    print("ok: hidpi")
