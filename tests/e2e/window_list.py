#!/usr/bin/python3
"""The window list with ten views: the foot of the File menu lists nine and
then "More Windows...", which opens a dialog that lists all ten, the active
one selected; the one chosen there comes to the front.
    window_list.py LUMETTE SAMPLES_DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import MAGENTA  # noqa: E402

lumette, samples = sys.argv[1], os.path.abspath(sys.argv[2])
SELECTION = (48, 141, 200)

with xdrive.Session(prefix="lumette-e2e-window-list-") as xd:
    xd.start_lumette(lumette)

    # The first view shows the checker; nine empty ones open over it.
    xd.drop(xd.fx + xd.fw // 3, xd.mdi_top + xd.mdi_h // 3, samples + "/checker-24bit.bmp")
    alone = xd.wait_box(5, MAGENTA) or xd.fail("the checker dropped on the frame does not show")
    for _ in range(9):
        xd.keys("alt+w", "n")
    xd.until(5, lambda: xd.shot().box(MAGENTA) != alone) or xd.fail(
        "the nine new views do not cover the checker's view")

    # Load Bitmap, Exit, nine views and More Windows...
    n = xd.menu_count(1)
    if n != 12:
        xd.fail("with ten views the File menu has %d entries, not 12 (two commands, nine views, More Windows...)" % n)
    xd.menu(1, 12)
    xd.wait_window("Select Window") or xd.fail("More Windows... opened no window titled 'Select Window'")
    dialog = xd.geometry(xd.dialog) or xd.fail("the dialog has no geometry")
    dx, dy, dw, dh = dialog

    # Ten entries, the last (the active view) selected: a band of the
    # selection's colour with nine lines of text above it.
    seen = {"rows": [], "above": 0}

    def listed():
        shot = xd.shot()
        band = shot.box(SELECTION, dialog)
        if band is None:
            return False
        rows = shot.dark_rows((dx + 15, dy, 60, dh - 50), 3)
        seen["rows"], seen["above"] = rows, sum(1 for r in rows if r < band[1])
        return len(rows) == 10 and seen["above"] == 9

    xd.until(5, listed) or xd.fail(
        "the dialog does not list ten views with the last one selected (%d lines, %d above the selection)"
        % (len(seen["rows"]), seen["above"]))

    # The first entry, by the keyboard: the checker's view comes to the front.
    xd.xdotool("windowfocus", "--sync", xd.dialog, "key", "Home", "Return")
    xd.until(5, lambda: not xd.search("--onlyvisible", "--name", "^Select Window$")) or xd.fail(
        "the dialog did not close on Return")
    xd.until(5, lambda: xd.shot().box(MAGENTA) == alone) or xd.fail(
        "choosing the first view in the dialog did not bring the checker's view to the front")
    print("ok: window_list")
