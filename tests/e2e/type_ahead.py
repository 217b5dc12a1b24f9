#!/usr/bin/python3
"""Keys typed while the program is busy all count, in order, each going to
the view active in its turn: five views, the program stopped (SIGSTOP)
while Ctrl+F4 is pressed three times, then continued: three views close.
Then a picture that takes a while to load (16384 x 4096, the largest the
loader takes) dropped on the frame opens a third view, and Ctrl+F4 three
times during the load closes all three. Last, a click among the keys counts
in its turn: three views tiled, the program stopped while Ctrl+F4 and then
a click on the arrow's view come: the empty view, active before, closes,
and the arrow's becomes active, so the next Ctrl+F4 closes it.
    type_ahead.py LUMETTE SAMPLES_DIR
"""
import os
import signal
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import RED, MAGENTA  # noqa: E402

lumette, samples = sys.argv[1], os.path.abspath(sys.argv[2])


def write_large(path):
    """An RLE picture of one colour: small on disk, 67 million pixels to
    decode and turn into a texture."""
    w, h = 16384, 4096
    row = bytes([255, 1]) * (w // 255) + bytes([w % 255, 1]) + b"\0\0"
    pixels = row * h + b"\0\1"
    palette = bytes([0, 0, 0, 0, 255, 0, 0, 0]) + bytes(4 * 254)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1, len(pixels), 2835, 2835, 256, 0)
    offset = 14 + len(header) + len(palette)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
                + header + palette + pixels)


with xdrive.Session(prefix="lumette-e2e-type-ahead-") as xd:
    xd.start_lumette(lumette)
    views = [0]

    def views_are(n):
        """The File menu lists the views below its two entries. The Escape
        that closes it leaves the menu bar in keyboard mode, which would
        take the keys that follow: a second one leaves that too."""
        views[0] = xd.menu_count(1) - 2
        xd.xdotool("key", "Escape")
        return views[0] == n

    def typed_while_stopped(*steps):
        """Each step (an xdotool command) sent while the program is
        stopped; it goes on after the last."""
        xd.focus()
        os.kill(xd.pid, signal.SIGSTOP)
        try:
            for step in steps:
                xd.xdotool(*step)
        finally:
            os.kill(xd.pid, signal.SIGCONT)

    for _ in range(5):
        xd.keys("alt+w", "n")
    xd.until(10, views_are, 5) or xd.fail("five New OpenGL window made %d views" % views[0])

    typed_while_stopped(("key", "--delay", "80", "ctrl+F4", "ctrl+F4", "ctrl+F4"))
    if not xd.until(10, views_are, 2):
        xd.fail("three Ctrl+F4 typed while the program was stopped left %d of five views, not 2"
                % views[0])

    large = os.path.join(xd.work, "large.bmp")
    write_large(large)
    xd.drop(xd.fx + xd.fw - 40, xd.fy + xd.fh - 40, large)
    xd.focus()
    xd.xdotool("key", "--delay", "80", "ctrl+F4", "ctrl+F4", "ctrl+F4")
    if not xd.until(20, views_are, 0):
        xd.fail("three Ctrl+F4 typed during a long load left %d of three views, not 0" % views[0])
    xd.proc.poll() is None or xd.fail("the program ended")

    xd.drop(xd.fx + xd.fw // 2, xd.mdi_top + xd.mdi_h // 2, samples + "/arrow-24bit.bmp")
    xd.wait_box(10, RED) or xd.fail("the arrow dropped on the frame does not show")
    xd.drop(xd.fx + xd.fw - 10, xd.fy + xd.fh - 10, samples + "/checker-24bit.bmp")
    xd.wait_box(10, MAGENTA) or xd.fail("the checker dropped on the frame does not show")
    xd.keys("alt+w", "n")
    xd.keys("alt+w", "t")

    def tiled():
        shot = xd.shot()
        a, c = shot.box(RED), shot.box(MAGENTA)
        # Side by side: the boxes do not overlap.
        return a if a and c and (a[2] <= c[0] or c[2] <= a[0]) else None

    arrow = xd.until(10, tiled) or xd.fail("after Tile the arrow and the checker do not stand side by side")
    xd.until(10, views_are, 3) or xd.fail("two drops and New OpenGL window made %d views, not 3" % views[0])
    ax, ay = xdrive.centre(arrow)
    typed_while_stopped(("key", "--delay", "80", "ctrl+F4"),
                        ("mousemove", ax, ay, "click", "1"))
    if not xd.until(10, views_are, 2):
        xd.fail("Ctrl+F4 and a click typed while stopped left %d of three views, not 2" % views[0])
    left = xd.shot()
    if left.none(MAGENTA) or left.none(RED):
        xd.fail("Ctrl+F4 closed a picture's view: the click on the arrow's view came first")
    # The click made the arrow's view active: the next Ctrl+F4 closes it.
    xd.keys("ctrl+F4")
    xd.wait_gone(5, RED) or xd.fail("Ctrl+F4 after the click did not close the arrow's view")
    xd.poll.none(MAGENTA) and xd.fail("the checker's view went with the arrow's")

    xd.keys("alt+f", "x")
    xd.wait_exit(20) is not None or xd.fail("Exit did not end the program")
    xd.status == 0 or xd.fail("Exit ended the program with status %d" % xd.status)
    print("ok: type_ahead")
