#!/usr/bin/python3
"""Lumette started with standard descriptors closed, as some launchers and
daemons start programs: 0, 1 or 2 alone, and all three, each time with
XDG_RUNTIME_DIR unset (the toolkit then has a warning to write). The frame
shows within seconds, the menus answer, and Exit ends it with status 0:
nothing it writes goes into its display connection.
    standard_fds.py LUMETTE
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402

lumette = sys.argv[1]


def frame_within(xd, seconds):
    """Looks for the frame every 10 ms: the program maps it within tens of
    milliseconds, and it starts four times here."""
    deadline = time.monotonic() + seconds
    while not xd.find_frame():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.01)
    return True


with xdrive.Session(prefix="lumette-e2e-standard-fds-") as xd:
    env = dict(os.environ)
    env.pop("XDG_RUNTIME_DIR", None)
    for closed in ((0,), (1,), (2,), (0, 1, 2)):
        # The descriptors not closed go to files; the closed ones are closed
        # in the child just before it becomes the program.
        name = "".join(map(str, closed))
        said = " ".join(map(str, closed))
        out = [open(os.path.join(xd.work, "fd%d.%s" % (fd, name)), "wb") for fd in (1, 2)]
        try:
            xd.start([lumette], env=env, stdout=out[0], stderr=out[1],
                     preexec_fn=lambda: [os.close(fd) for fd in closed])
        finally:
            for f in out:
                f.close()
        frame_within(xd, 15) or xd.fail("with descriptor(s) %s closed: no frame within 15 s" % said)
        xd.keys("alt+w", "n")
        xd.keys("alt+f", "x")
        if xd.wait_exit(15) is None:
            xd.fail("with descriptor(s) %s closed: Exit did not end the program" % said)
        xd.status == 0 or xd.fail("with descriptor(s) %s closed: status %d" % (said, xd.status))
        print("ok: started and ended with descriptor(s) %s closed" % said)
    print("ok: standard_fds")
