#!/usr/bin/python3
"""The MDI area has scroll bars: a view that the frame, made smaller, leaves
partly outside the area can be scrolled to with them, on both axes, and
back; with the view maximised there are none.
    scrollbars.py LUMETTE SAMPLES_DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import BLACK, RED, YELLOW  # noqa: E402

lumette, samples = sys.argv[1], os.path.abspath(sys.argv[2])

with xdrive.Session(prefix="lumette-e2e-scrollbars-") as xd:
    xd.start_lumette(lumette)

    # One view, the arrow on its cube, in its first place at the area's top
    # left.
    xd.drop(xd.fx + xd.fw // 3, xd.mdi_top + xd.mdi_h // 3, samples + "/arrow-24bit.bmp")
    xd.wait_box(5, YELLOW) or xd.fail("the arrow dropped on the frame does not show")
    whole = xd.shot()
    upright, why = whole.arrow_upright()
    upright or xd.fail("the arrow does not show whole before the frame shrinks: " + why)
    yellow = whole.box(YELLOW)

    # The frame shrinks until the picture's bottom right quadrant lies
    # outside the MDI area, well clear of it.
    small_w, small_h = yellow[0] - xd.fx - 40, yellow[1] - xd.fy - 40
    if xd.xdotool("windowsize", xd.frame, small_w, small_h, check=False).returncode:
        xd.fail("could not resize the frame")
    area = (xd.fx, xd.mdi_top, small_w, small_h - (xd.mdi_top - xd.fy))

    def shrunk():
        shot = xd.shot()
        return shot.none(YELLOW) and shot.box(RED, area) is not None

    xd.until(5, shrunk) or xd.fail(
        "after the frame shrank to %d x %d, the arrow's bottom right quadrant still shows (or its top left is gone)"
        % (small_w, small_h))

    # The wheel over the bottom and the right edge of the area turns the
    # scroll bars there, to their far end: the view's part that lay outside
    # comes into sight, the picture's bottom right corner (that of its
    # yellow quadrant, black beyond) inside the area.
    right, bottom = xd.fx + small_w - 6, xd.fy + small_h - 6
    middle = xd.mdi_top + (small_h - (xd.mdi_top - xd.fy)) // 2

    def clicks(x, y, button, times, delay):  # the wheel is buttons 4 and 5
        xd.xdotool("mousemove", x, y, "click", "--repeat", times, "--delay", delay, button)

    clicks(xd.fx + small_w // 2, bottom, 5, 30, 20)
    clicks(right, middle, 5, 30, 20)

    def scrolled():
        shot = xd.shot()
        b = shot.box(YELLOW, area)
        return (b is not None and b[2] < xd.fx + small_w - 20 and b[3] < xd.fy + small_h - 20
                and shot.pixel(b[2] + 1, b[3] - 3) == BLACK and shot.pixel(b[2] - 3, b[3] + 1) == BLACK)

    xd.until(5, scrolled) or xd.fail("scrolling to the bottom right did not bring the picture's far corner into sight")

    # Scrolled back, and maximised by a double click on its caption, the
    # view fills the area: no scroll bar takes its bottom rows or right
    # columns.
    clicks(xd.fx + small_w // 2, bottom, 4, 30, 20)
    clicks(right, middle, 4, 30, 20)
    xd.until(5, shrunk) or xd.fail("scrolling back to the top left did not bring the view back to its place")

    # Scrolled away again, then Tile: the view fills the area, which needs
    # no scroll bars then (a scroll bar left over would have shifted it).
    clicks(xd.fx + small_w // 2, bottom, 5, 2, 50)
    xd.keys("alt+w", "t")

    def tiled():
        shot = xd.shot()
        return (shot.pixel(right, bottom) == BLACK and shot.box(RED, area) is not None
                and shot.pixel(xd.fx + 1, (xd.mdi_top + bottom) // 2) != xd.mdi_colour)

    xd.until(5, tiled) or xd.fail("after scrolling and Tile the view does not fill the MDI area from its top left")
    clicks(xd.fx + small_w // 2, xd.mdi_top + 8, 1, 2, 80)  # a double click on the caption

    def maximised():
        shot = xd.shot()
        return (shot.pixel(right, bottom) == BLACK and shot.pixel(xd.fx + 3, bottom) == BLACK
                and shot.pixel(right, xd.mdi_top + 3) == BLACK)

    xd.until(5, maximised) or xd.fail("the maximised view does not fill the MDI area to its edges")
    print("ok: scrollbars")
