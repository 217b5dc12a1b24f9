#!/usr/bin/python3
"""Lumette ignores its command line, Qt's own options among it: started with
"-platform offscreen -display :4242 -reverse -qwindowtitle Other" it still
shows its frame, titled "Lumette Example", on the display of its
environment, with its menu bar's titles from the left.
    arguments.py LUMETTE
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402

lumette = sys.argv[1]

with xdrive.Session(prefix="lumette-e2e-arguments-") as xd:
    # It finds the frame on this display by its title, and the menu titles
    # in the left half of the menu bar (or fails).
    xd.start_lumette(lumette, args=["-platform", "offscreen", "-display", ":4242",
                                    "-reverse", "-qwindowtitle", "Other"])
    xd.keys("alt+f", "x")
    if xd.wait_exit(10) is None:
        xd.fail("the program was still running 10 s after Alt+F, X")
    xd.status == 0 or xd.fail("Exit ended the program with status %d" % xd.status)
    print("ok: arguments")
