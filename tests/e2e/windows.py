#!/usr/bin/python3
"""View windows as a user makes and arranges them: New OpenGL window by the
pointer and by the keyboard, Tile, pictures dropped on each view (the arrow
upright and unmirrored), Cascade, the window list in the File menu, Ctrl+F4,
and Exit from the menu ending the program with status 0.
    windows.py LUMETTE SAMPLES_DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import BLACK, RED, MAGENTA  # noqa: E402

lumette, samples = sys.argv[1], os.path.abspath(sys.argv[2])

with xdrive.Session(prefix="lumette-e2e-windows-") as xd:
    xd.start_lumette(lumette)

    # File: Load Bitmap, Exit. Windows: New OpenGL window, Tile, Cascade.
    n = xd.menu_count(1)
    n == 2 or xd.fail("the File menu has %d entries with no view open, not 2" % n)

    xd.menu(3, 1)            # Windows, New OpenGL window
    xd.keys("alt+w", "n")    # and again by the keyboard
    n = xd.menu_count(1)
    n == 4 or xd.fail("the File menu lists %d view windows after two New OpenGL window, not 2" % (n - 2))

    xd.menu(3, 2)            # Windows, Tile
    half = xd.fw // 2
    left_x, right_x = xd.fx + half // 2, xd.fx + half + half // 2
    mid_y = xd.mdi_top + xd.mdi_h // 2
    left = (xd.fx, xd.mdi_top, half, xd.mdi_h)
    right = (xd.fx + half, xd.mdi_top, half, xd.mdi_h)

    # Side by side, the two views fill the MDI area, its far corner too,
    # which views at their first places leave free.
    def tiled():
        shot = xd.shot()
        return (shot.pixel(left_x, mid_y) == BLACK and shot.pixel(right_x, mid_y) == BLACK
                and shot.pixel(xd.fx + xd.fw - 30, xd.fy + xd.fh - 30) == BLACK)

    xd.until(5, tiled) or xd.fail("after Tile the two views do not stand side by side")

    # A picture dropped on each view goes onto that view's cube.
    xd.drop(left_x, mid_y, samples + "/arrow-24bit.bmp")
    xd.wait_box(5, RED, left) or xd.fail("the arrow dropped on the left view does not show there")
    xd.drop(right_x, mid_y, samples + "/checker-24bit.bmp")
    xd.wait_box(5, MAGENTA, right) or xd.fail("the checker dropped on the right view does not show there")
    dropped = xd.shot()
    upright, why = dropped.arrow_upright(left)
    upright or xd.fail("the arrow is not upright and unmirrored: " + why)
    dropped.none(MAGENTA, left) or xd.fail("the checker shows on the left view too")
    dropped.none(RED, right) or xd.fail("the arrow shows on the right view too")
    xd.menu_count(1) == 4 or xd.fail("a drop on a view changed the number of views")

    # Cascade: the views overlap and the active one hides the other's cube.
    xd.keys("alt+w", "c")

    def front():
        """The picture that shows alone, or None."""
        shot = xd.shot()
        arrow, checker = shot.box(RED) is not None, shot.box(MAGENTA) is not None
        if arrow == checker:
            return None
        return "arrow" if arrow else "checker"

    on_top = xd.until(5, front) or xd.fail("after Cascade both pictures still show (or none)")

    # The window list at the foot of the File menu brings the view chosen
    # to the front: its two entries show the two pictures, by the keyboard
    # (Alt+F and the entry's digit) and by the pointer alike.
    xd.keys("alt+f", "1")
    first = xd.until(3, front) or xd.fail("after Alt+F 1 no single picture shows")
    xd.keys("alt+f", "2")
    second = xd.until(3, front)
    second not in (None, first) or xd.fail("Alt+F 2 left the %s in front" % first)
    xd.menu(1, 3)
    on_top = xd.until(3, front)
    on_top == first or xd.fail("the first window list entry, clicked, did not bring back the %s" % first)
    xd.menu(1, 4)
    on_top = xd.until(3, front)
    on_top == second or xd.fail("the second window list entry, clicked, did not bring back the %s" % second)

    # Tile again: both pictures side by side once more.
    xd.menu(3, 2)
    if not (xd.wait_box(5, RED) and xd.wait_box(5, MAGENTA)):
        xd.fail("after Tile the two pictures do not both show")

    # Ctrl+F4 closes the active view, then the other one.
    closed = on_top
    xd.keys("ctrl+F4")
    colour, other = (MAGENTA, RED) if closed == "checker" else (RED, MAGENTA)
    xd.wait_gone(5, colour) or xd.fail("Ctrl+F4 did not close the view with the %s" % closed)
    xd.poll.box(other) or xd.fail("Ctrl+F4 closed the other view as well")
    xd.keys("ctrl+F4")
    xd.wait_gone(5, other) or xd.fail("a second Ctrl+F4 did not close the last view")
    n = xd.menu_count(1)
    n == 2 or xd.fail("the File menu still lists %d views after both were closed" % (n - 2))

    # Exit, by the pointer: the program ends at once with status 0.
    xd.menu(1, 2)
    if xd.wait_exit(2) is None:
        xd.fail("the program was still running 2 s after File, Exit")
    xd.status == 0 or xd.fail("File, Exit ended the program with status %d" % xd.status)
    print("ok: windows")
