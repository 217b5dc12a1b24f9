#!/usr/bin/python3
"""File, Load Bitmap through the open-file dialog with a typed path: with no
view open it opens one (a file that does not load leaves it black); on the
open view it puts the picture (the 8-bit arrow, upright and unmirrored),
then replaces it; Cancel changes nothing.
    dialog.py LUMETTE SAMPLES_DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import BLACK, RED, MAGENTA  # noqa: E402

lumette, samples = sys.argv[1], os.path.abspath(sys.argv[2])
TITLE = "BMP FILE TO LOAD"

with xdrive.Session(prefix="lumette-e2e-dialog-") as xd:
    xd.start_lumette(lumette)

    # By the keyboard, with no view open, a file that is not a bitmap: a
    # view opens for it and stays black.
    broken = os.path.join(xd.work, "broken.bmp")
    with open(broken, "w") as f:
        f.write("not a bitmap\n")
    xd.keys("alt+f", "l")
    xd.wait_window(TITLE) or xd.fail("Alt+F, L opened no window titled '%s'" % TITLE)
    xd.dialog_type(broken)
    view_x, view_y = xd.fx + xd.fw // 3, xd.mdi_top + xd.mdi_h // 3
    xd.until(5, lambda: xd.shot().pixel(view_x, view_y) == BLACK) or \
        xd.fail("no black view opened for a file that does not load")
    n = xd.menu_count(1)
    n == 3 or xd.fail("Load Bitmap with no view open made %d views, not 1" % (n - 2))

    # The 8-bit arrow onto that view, upright and unmirrored.
    xd.keys("alt+f", "l")
    xd.wait_window(TITLE) or xd.fail("the dialog did not open a second time")
    xd.dialog_type(samples + "/arrow-8bit.bmp")
    xd.wait_box(5, RED) or xd.fail("the arrow picked in the dialog does not show")
    upright, why = xd.shot().arrow_upright()
    upright or xd.fail("the 8-bit arrow is not upright and unmirrored: " + why)

    # By the pointer: the checker takes the arrow's place on the same view.
    xd.menu(1, 1)
    xd.wait_window(TITLE) or xd.fail("File, Load Bitmap opened no dialog")
    xd.dialog_type(samples + "/checker-24bit.bmp")
    xd.wait_box(5, MAGENTA) or xd.fail("the checker picked in the dialog does not show")
    xd.poll.none(RED) or xd.fail("the arrow still shows beside the checker")
    xd.menu_count(1) == 3 or xd.fail("Load Bitmap on an open view opened another one")

    # Cancel: the dialog goes and the picture stays.
    xd.keys("alt+f", "l")
    xd.wait_window(TITLE) or xd.fail("the dialog did not open a fourth time")
    xd.xdotool("windowfocus", "--sync", xd.dialog, "key", "Escape")
    xd.until(5, lambda: not xd.search("--onlyvisible", "--name", "^%s$" % TITLE)) or \
        xd.fail("Escape did not close the dialog")
    # The screen under the dialog shows again once the frame has repainted
    # it.
    xd.wait_box(5, MAGENTA) or xd.fail("cancelling the dialog took the checker away")
    xd.menu_count(1) == 3 or xd.fail("a cancelled Load Bitmap changed the number of views")

    xd.keys("alt+f", "x")
    if xd.wait_exit(2) is None:
        xd.fail("the program was still running 2 s after Alt+F, X")
    xd.status == 0 or xd.fail("Exit ended the program with status %d" % xd.status)
    print("ok: dialog")
