#!/usr/bin/python3
"""The program's own icon (data/lumette.svg), built in: the frame hands the
window system, for its task bar, the sizes one asks for, each showing the
icon's colours; each view's caption shows it too. No icon theme is needed.
    icon.py LUMETTE
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402

lumette = sys.argv[1]

# The colours of the icon: the dark window body, the blue title bar and the
# red quadrant of its picture, as _NET_WM_ICON's ARGB numbers.
BODY, TITLE, RED = 0xFF23272E, 0xFF3584E4, 0xFFE01B24


def icons(value):
    """{(width, height): (body, title, red)}: for each icon in a
    _NET_WM_ICON value, the count of pixels of each colour."""
    found, i = {}, 0
    value = [v & 0xFFFFFFFF for v in value]
    while i + 2 <= len(value):
        w, h = value[i], value[i + 1]
        pixels = value[i + 2:i + 2 + w * h]
        found[(w, h)] = (pixels.count(BODY), pixels.count(TITLE), pixels.count(RED))
        i += 2 + w * h
    return found


with xdrive.Session(prefix="lumette-e2e-icon-") as xd:
    # No theme to fall back on: the icon must come from the program itself.
    empty = os.path.join(xd.work, "empty")
    os.environ["XDG_DATA_DIRS"] = os.environ["XDG_DATA_HOME"] = empty
    xd.start_lumette(lumette)

    value = xd.window_property(xd.frame, "_NET_WM_ICON")
    value is not None and len(value) or xd.fail("the frame has no _NET_WM_ICON")
    found = icons(value)
    for size in (16, 24, 32, 48, 64):
        if (size, size) not in found:
            xd.fail("_NET_WM_ICON has no %d x %d icon (it has: %s)"
                    % (size, size, ",".join("%d %d" % k for k in found)))
        body, title, red = found[(size, size)]
        if not (body >= size * size // 8 and title >= size // 2):
            xd.fail("the %d x %d icon does not show Lumette's icon (%d pixels of its body colour, %d of its title bar)"
                    % (size, size, body, title))
        if size >= 32 and red == 0:
            xd.fail("the %d x %d icon shows no red quadrant" % (size, size))

    # A view's caption: the icon at its left end, its body colour among the
    # pixels there.
    xd.keys("alt+w", "n")
    caption = (xd.fx, xd.mdi_top, 30, 26)
    xd.until(5, lambda: xd.shot().count((35, 39, 46), caption) >= 20) or \
        xd.fail("the view's caption does not show Lumette's icon")
    print("ok: icon")
