#!/usr/bin/python3
"""A short tour of Lumette on a virtual X display, for a machine without one
(make run calls it there): two new views, a sample picture loaded through
the open-file dialog, another dropped on the frame, a timer started, the
views tiled. Screenshots go to build/tour/; their paths are printed.
    tools/tour.py [BUILD_DIR]
"""
import glob
import os
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tools"))
import xdrive  # noqa: E402
from xdrive import RED, MAGENTA  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
lumette = os.path.join(build, "bin", "lumette")
if not os.access(lumette, os.X_OK):
    sys.exit("tour: no %s; run make first" % lumette)
os.environ["PATH"] = os.path.join(build, "bin") + os.pathsep + os.environ.get("PATH", "")
samples = os.path.join(build, "samples")
out = os.path.join(build, "tour")
os.makedirs(out, exist_ok=True)
for old in glob.glob(os.path.join(out, "*.png")):
    os.remove(old)

with xdrive.Session(prefix="lumette-tour-") as xd:
    shots = []

    def shot(name, what):
        path = os.path.join(out, name + ".png")
        xd.shot().save(path)
        shots.append(path)
        print("  %s: %s" % (name, what), file=sys.stderr)

    print("tour: Lumette on a virtual display (%s)" % os.environ["DISPLAY"], file=sys.stderr)
    # Started in the samples' folder, where the open-file dialog then opens.
    xd.start_lumette(lumette, cwd=samples)
    shot("01-start", "the frame, empty")

    xd.menu(3, 1)            # Windows, New OpenGL window, with the pointer
    xd.keys("alt+w", "n")    # and once more with the keyboard
    xd.menu_count(1) == 4 or xd.fail("two New OpenGL window did not make two views")
    shot("02-two-views", "Windows, New OpenGL window, twice")

    xd.keys("alt+f", "l")
    xd.wait_window("BMP FILE TO LOAD") or xd.fail("File, Load Bitmap opened no dialog")
    xd.xdotool("windowfocus", "--sync", xd.dialog, "type", "--delay", "10",
               os.path.join(samples, "arrow-24bit.bmp"))
    time.sleep(0.2)
    shot("03-dialog", "File, Load Bitmap, a sample's path typed")
    xd.xdotool("key", "Return")
    xd.wait_box(5, RED) or xd.fail("the picture did not show")
    shot("04-loaded", "the picture on the active view's cube")

    xd.drop(xd.fx + xd.fw - 10, xd.fy + xd.fh - 10, os.path.join(samples, "checker-24bit.bmp"))
    xd.wait_box(5, MAGENTA) or xd.fail("the dropped picture did not show")
    shot("05-dropped", "another sample dropped on the frame: a view of its own")

    xd.menu(2, 1)            # Timers, Start Timer
    time.sleep(1.5)
    shot("06-timer", "Timers, Start Timer: the cube turns 10 degrees a second")

    xd.menu(3, 2)            # Windows, Tile
    time.sleep(1)
    shot("07-tile", "Windows, Tile")

    xd.menu(1, 2)            # File, Exit
    if xd.wait_exit(2) is None:
        xd.fail("the program did not end after File, Exit")
    print("tour: done; the program ended with status %d. Screenshots:" % xd.status, file=sys.stderr)
    print("\n".join(shots))
