#!/usr/bin/python3
"""On screens too small for the frame's 50-pixel margins (100 x 800,
800 x 100, 200 x 200), bare and under openbox: the frame is mapped, no
smaller than its caption, menu bar and a little client area, on the screen,
still 50 pixels in from the edges along the side that has room for it; its
menu answers the keyboard and Exit ends the program with status 0.
    small_screens.py LUMETTE
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import BLACK  # noqa: E402

lumette = sys.argv[1]
top = tempfile.mkdtemp(prefix="lumette-e2e-small-screens-", dir="/tmp")

# Each screen with the rule for the frame's rectangle (decorations
# included) on it: x, y, width, height, a number standing for itself and
# None for "not fixed".
SCREENS = [
    ((100, 800), (0, 50, None, 700)),    # too narrow: from the left edge; 50 in from top and foot
    ((800, 100), (50, None, 700, None)),  # too low: 50 in from either side
    ((200, 200), (None, 50, None, 100)),  # too narrow; 50 in from top and foot
]


def run(screen, wm, rule):
    sw, sh = screen
    label = "%dx%d, %s" % (sw, sh, wm)
    with xdrive.Session(work=os.path.join(top, "%dx%d-%s" % (sw, sh, wm)), scratch=False,
                        screen=screen) as xd:
        if wm == "openbox":
            xd.start_wm()
        xd.start([lumette])
        xd.until(15, xd.find_frame) or xd.fail("%s: no frame is mapped" % label)
        got = [None]

        def fits():
            got[0] = r = xd.outer(xd.frame)
            if r is None or any(want is not None and want != g for want, g in zip(rule, r)):
                return False
            x, y, w, h = r
            # On the screen, and big enough to use: 150 across at least,
            # and room below the caption and menu bar for some of the MDI
            # area.
            return (x >= 0 and y >= 0 and w >= 150 and h >= 60 and y + h <= sh
                    and (w > sw or x + w <= sw))

        if not xd.until(5, fits):
            x, y, w, h = got[0] or ("", "", "", "")
            xd.fail("%s: the frame is %sx%s at %s,%s; expected \"%s\" (- for any), on the screen and usable"
                    % (label, w, h, x, y, " ".join("-" if v is None else str(v) for v in rule)))
        x, y, w, h = got[0]
        # Its client area shows near its foot (the bare screen is black).
        px, py = x + w // 2, y + h - 8
        if px >= sw:
            px = sw - 8
        if not xd.until(5, lambda: xd.shot().pixel(px, py) not in (None, BLACK)):
            xd.fail("%s: no client area shows at %d,%d" % (label, px, py))
        xd.keys("alt+f", "x")
        if xd.wait_exit(15) is None:
            xd.fail("%s: Exit from the keyboard did not end the program" % label)
        xd.status == 0 or xd.fail("%s: status %d" % (label, xd.status))
        print("ok: %s: %dx%d at %d,%d" % (label, w, h, x, y))


for wm in ("bare", "openbox"):
    for screen, rule in SCREENS:
        run(screen, wm, rule)
shutil.rmtree(top, ignore_errors=True)
print("ok: small_screens")
