#!/usr/bin/python3
"""Lumette under a small file-descriptor limit (prlimit --nofile): with too
few to start it says so on one line and ends with status 1; with a few more
it starts, opens views, takes a drop, refuses the open-file dialog it has no
room for, keeps answering and ends with status 0 on Exit. Never a signal,
never a hang.
    descriptors.py LUMETTE SAMPLES_DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import MAGENTA  # noqa: E402

lumette, samples = sys.argv[1], os.path.abspath(sys.argv[2])


def tail(text, n):
    return "\n".join(text.splitlines()[-n:])


# The programs started here get the standard three descriptors and no other
# of this process's (subprocess closes the rest), so that none counts
# against the program's limit.
with xdrive.Session(prefix="lumette-e2e-descriptors-") as xd:
    # Too few to start: one line naming the cause, status 1, within seconds.
    few = xd.run(["prlimit", "--nofile=8", lumette], timeout=30)
    status = few.returncode if few.returncode >= 0 else 128 - few.returncode
    if status != 1:
        xd.fail("with 8 descriptors: status %d, expected 1 (%s)" % (status, tail(few.stderr, 2)))
    if few.stderr.count("\n") != 1 or "file descriptors" not in few.stderr:
        xd.fail("with 8 descriptors: expected one line about file descriptors, got: " + few.stderr.rstrip("\n"))

    # Enough to start (9 free), to open views and take a drop, not enough
    # for the dialog's threads. prlimit becomes the program, under the same
    # process id.
    xd.start_lumette("prlimit", args=["--nofile=13", lumette])
    xd.keys("alt+w", "n")
    xd.keys("alt+w", "n")
    n = xd.menu_count(1)
    n == 4 or xd.fail("two New OpenGL window under the limit made %d views, not 2" % (n - 2))

    # A drop on the frame's empty area opens a view with the picture.
    xd.drop(xd.fx + xd.fw - 40, xd.fy + xd.fh - 40, samples + "/checker-24bit.bmp")
    xd.wait_box(10, MAGENTA) or xd.fail("the checker dropped under the limit does not show")

    # Load Bitmap: the dialog is refused or, where there is room after all,
    # shown; either way the program goes on.
    xd.keys("alt+f", "l")
    if xd.wait_window("BMP FILE TO LOAD", 3):
        xd.xdotool("windowfocus", "--sync", xd.dialog, "key", "Escape", check=False)
    xd.proc.poll() is None or xd.fail("the program ended at Load Bitmap")
    n = xd.menu_count(1)
    n == 5 or xd.fail("after Load Bitmap the File menu lists %d views, not 3" % (n - 2))

    xd.keys("alt+f", "x")
    xd.wait_exit(20) is not None or xd.fail("Exit did not end the program")
    xd.status == 0 or xd.fail("Exit under the limit ended with status %d" % xd.status)
    print("ok: descriptors")
