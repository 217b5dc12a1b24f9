#!/usr/bin/python3
"""Pictures dropped on the frame open views of their own; Start Timer turns
the active view's cube while the other view stays still; Stop Timer stops
it; Exit from the keyboard ends the program with status 0.
    timer.py LUMETTE SAMPLES_DIR
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import RED, MAGENTA  # noqa: E402

lumette, samples = sys.argv[1], os.path.abspath(sys.argv[2])

with xdrive.Session(prefix="lumette-e2e-timer-") as xd:
    xd.start_lumette(lumette)

    # Onto the empty MDI area: the frame opens a view for each picture. The
    # second goes to the area's far corner, which the first view leaves free.
    xd.drop(xd.fx + xd.fw // 2, xd.mdi_top + xd.mdi_h // 2, samples + "/arrow-24bit.bmp")
    xd.wait_box(5, RED) or xd.fail("the arrow dropped on the frame does not show")
    corner_x, corner_y = xd.fx + xd.fw - 10, xd.fy + xd.fh - 10
    if xd.poll.pixel(corner_x, corner_y) != xd.mdi_colour:
        xd.fail("the first view covers the MDI area's bottom right corner")
    xd.drop(corner_x, corner_y, samples + "/checker-8bit.bmp")
    xd.wait_box(5, MAGENTA) or xd.fail("the checker dropped on the frame does not show")

    xd.keys("alt+w", "t")

    def both():
        tiled = xd.shot()
        arrow, checker = tiled.box(RED), tiled.box(MAGENTA)
        return (arrow, checker) if arrow and checker else None

    found = xd.until(5, both) or xd.fail("after Tile the two pictures do not both show")
    # What is compared: each picture with a margin for the turning cube,
    # well below the menus, whose popups leave the frame's top to be
    # repainted.
    arrow_area, checker_area = xdrive.around(found[0], 40), xdrive.around(found[1], 40)

    # A click on the arrow's view makes it the active one; Start Timer, by
    # the pointer, then turns that cube and no other.
    xd.click(*xdrive.centre(found[0]))
    xd.menu(2, 1)
    a = xd.shot()
    shots = {}

    def turned():
        shots["b"] = xd.shot()
        return not a.same(shots["b"], arrow_area)

    xd.until(3, turned) or xd.fail("the arrow's view did not change after Start Timer")
    b = shots["b"]
    a.same(b, checker_area) or xd.fail("the checker's view changed too")
    a = b
    xd.until(3, turned) or xd.fail("the arrow's cube turned once and stopped")
    b = shots["b"]
    time.sleep(1)
    c = xd.shot()
    a.same(c, checker_area) or xd.fail("the checker's view changed while only the arrow's timer ran")
    if b.same(c, arrow_area):
        xd.fail("the arrow's cube stood still for a second with its timer running")

    # Stop Timer, by the keyboard: once the last tick has shown, nothing
    # moves.
    xd.keys("alt+t", "t")

    def still():
        first = xd.shot()
        time.sleep(0.3)
        return first if first.same(xd.shot(), arrow_area) else None

    a = xd.until(3, still) or xd.fail("the arrow's cube went on turning after Stop Timer")
    time.sleep(1)
    a.same(xd.shot(), arrow_area) or xd.fail("the arrow's cube moved again after Stop Timer")

    xd.keys("alt+f", "x")
    if xd.wait_exit(2) is None:
        xd.fail("the program was still running 2 s after Alt+F, X")
    xd.status == 0 or xd.fail("Exit ended the program with status %d" % xd.status)
    print("ok: timer")
