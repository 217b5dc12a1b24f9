#!/usr/bin/python3
"""Under a window manager (openbox): the frame's window rectangle, its
decorations included, stands 50 px in from the screen's edges; resizes made
by the window manager reach the MDI area, a resize back to a size the frame
had before among them, from wmctrl and from a drag of the frame's corner
alike.
    wm.py LUMETTE
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402

lumette = sys.argv[1]

with xdrive.Session(prefix="lumette-e2e-wm-") as xd:
    xd.start_wm()
    xd.start_lumette(lumette)

    # 1280 x 800 screen: the frame from 50,50 to 1230,750, decorations and
    # all.
    if not xd.until(5, lambda: xd.outer(xd.frame) == (50, 50, 1180, 700)):
        ox, oy, ow, oh = xd.outer(xd.frame) or (0, 0, 0, 0)
        xd.fail("the frame's rectangle with its decorations is %dx%d at %d,%d, not 1180x700 at 50,50"
                % (ow, oh, ox, oy))
    xd.measure()
    first_w, first_h = xd.fw, xd.fh

    # The MDI area fills the frame's client area below the menu bar: no
    # strip of bare frame background at its right or bottom edge.
    def fills(width, height):
        g = xd.geometry(xd.frame)
        if g is None or g[2:] != (width, height):
            return False
        x, y = g[0], g[1]
        shot = xd.shot()
        return all(shot.pixel(px, py) == xd.mdi_colour for px, py in (
            (x + width - 3, y + height - 3), (x + width - 3, y + height // 2),
            (x + width // 2, y + height - 3)))

    def resize(width, height):
        """By the window manager, as wmctrl asks it to."""
        if xd.run(["wmctrl", "-i", "-r", xd.frame, "-e", "0,-1,-1,%d,%d" % (width, height)]).returncode:
            xd.fail("wmctrl could not resize the frame")
        xd.until(5, fills, width, height) or \
            xd.fail("after the window manager resized the frame to %d x %d, the MDI area does not fill it"
                    % (width, height))

    resize(first_w - 200, first_h - 150)
    resize(first_w, first_h)
    resize(first_w - 100, first_h - 100)
    resize(first_w, first_h)

    # Dragging the frame's bottom right corner 100 px in and back out.
    ox, oy, ow, oh = xd.outer(xd.frame)
    corner_x, corner_y = ox + ow - 2, oy + oh - 2
    xd.xdotool("mousemove", corner_x, corner_y, "mousedown", "1")
    for step in (25, 50, 75, 100, 75, 50, 25, 0):
        xd.xdotool("mousemove", corner_x - step, corner_y - step)
        time.sleep(0.05)
    xd.xdotool("mouseup", "1")
    xd.until(5, fills, first_w, first_h) or \
        xd.fail("after a drag of the frame's corner in and back out, the MDI area does not fill the frame")
    print("ok: wm")
