#!/usr/bin/python3
"""The end-to-end driver's answers about pixels, on pictures made here: the
box of a colour (right and bottom exclusive, within a rectangle that may
reach off the screen), two captures agreeing, the arrow upright, the rows of
dark text, the regions of a colour, and the PNG it keeps of a failure, read back by ImageMagick."""
import os
import subprocess
import sys
import tempfile
import unittest

import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402


def picture(w=64, h=48, fill=(159, 159, 159)):
    rgb = numpy.zeros((h, w, 3), numpy.uint8)
    rgb[:, :] = fill
    return rgb


def arrow(mirrored=False, flipped=False, side=30):
    """The arrow sample's four quadrants at 10,5 on a black screen."""
    rgb = picture(100, 80, (0, 0, 0))
    top = [xdrive.RED, xdrive.GREEN]
    bottom = [xdrive.BLUE, xdrive.YELLOW]
    if mirrored:
        top, bottom = top[::-1], bottom[::-1]
    if flipped:
        top, bottom = bottom, top
    for row, colours in enumerate((top, bottom)):
        for col, colour in enumerate(colours):
            y, x = 5 + row * side, 10 + col * side
            rgb[y:y + side, x:x + side] = colour
    return xdrive.Shot(rgb)


class ShotTest(unittest.TestCase):
    def test_box(self):
        rgb = picture()
        rgb[10:20, 30:34] = xdrive.RED   # x 30..33, y 10..19
        rgb[0, 0] = xdrive.BLUE          # at the screen's own corner
        shot = xdrive.Shot(rgb)
        cases = [
            (xdrive.RED, None, (30, 10, 34, 20)),
            (xdrive.RED, (32, 15, 10, 10), (32, 15, 34, 20)),    # cut by the rect
            (xdrive.RED, (30, 10, 1, 1), (30, 10, 31, 11)),      # at the rect's corner
            (xdrive.RED, (0, 0, 30, 48), None),                  # left of it
            (xdrive.RED, (20, -5, 100, 100), (30, 10, 34, 20)),  # a rect off the screen
            (xdrive.RED, (100, 100, 5, 5), None),                # all of it off
            (xdrive.BLUE, None, (0, 0, 1, 1)),
            (xdrive.GREEN, None, None),
        ]
        for colour, rect, want in cases:
            with self.subTest(colour=colour, rect=rect):
                self.assertEqual(shot.box(colour, rect), want)
                self.assertEqual(shot.none(colour, rect), want is None)
        self.assertEqual(shot.count(xdrive.RED), 40)
        self.assertEqual(shot.count(xdrive.RED, (32, 0, 64, 48)), 20)
        self.assertEqual(shot.pixel(31, 11), (255, 0, 0))
        self.assertEqual(shot.pixel(63, 47), (159, 159, 159))
        self.assertEqual(shot.pixel(64, 0), None)

    def test_same(self):
        a = picture()
        b = a.copy()
        b[40, 60] = (158, 159, 159)   # one step of one channel
        a, b = xdrive.Shot(a), xdrive.Shot(b)
        self.assertTrue(a.same(b, (0, 0, 60, 48)))
        self.assertTrue(a.same(b, (0, 0, 64, 40)))
        self.assertFalse(a.same(b, (60, 40, 1, 1)))
        self.assertFalse(a.same(b, None))

    def test_arrow_upright(self):
        cases = [
            ({}, True),
            ({"mirrored": True}, False),
            ({"flipped": True}, False),
            ({"mirrored": True, "flipped": True}, False),
            ({"side": 15}, False),    # too small to tell
        ]
        for kwargs, want in cases:
            with self.subTest(**kwargs):
                ok, why = arrow(**kwargs).arrow_upright()
                self.assertEqual(ok, want)
                self.assertEqual(why == "", want)
        ok, why = arrow().arrow_upright((0, 0, 40, 80))   # the left half only
        self.assertFalse(ok)
        self.assertEqual(why, "not all four quadrants show")

    def test_menu_rows(self):
        # A menu 100 x 60 at 200,100: text rows at y 110..114 and 130..133
        # (with a gap of 2 inside), a light separator at 122, a highlighted
        # entry (a dark band, its text light) at 145..152.
        rgb = picture(400, 200, (240, 240, 240))
        rgb[110:115, 230:260] = (20, 20, 20)
        rgb[130:132, 230:260] = (20, 20, 20)
        rgb[133:134, 230:260] = (20, 20, 20)
        rgb[122, 200:300] = (200, 200, 200)
        rgb[145:153, 200:300] = (40, 60, 120)
        rgb[100:160, 205:215] = (0, 0, 0)    # the margin, not read
        rows = xdrive.Session.menu_rows(xdrive.Shot(rgb), (200, 100, 100, 60))
        self.assertEqual(rows, [112, 131, 148])

    def test_dark_rows(self):
        # Dark text at y 10..12 and 15..16 (3 rows apart), and at 30.
        rgb = picture(60, 40, (240, 240, 240))
        rgb[10:13, 5:9] = (20, 20, 20)
        rgb[15:17, 20:22] = (20, 20, 20)
        rgb[30, 40] = (20, 20, 20)
        shot = xdrive.Shot(rgb)
        self.assertEqual(shot.dark_rows((0, 0, 60, 40), 3), [13, 30])
        self.assertEqual(shot.dark_rows((0, 0, 60, 40), 2), [11, 15, 30])
        self.assertEqual(shot.dark_rows((10, 0, 50, 40), 3), [15, 30])   # the first text left of it

    def test_regions(self):
        rgb = picture(40, 30, (159, 159, 159))
        rgb[2:5, 2:6] = xdrive.BLACK      # a block,
        rgb[4, 6:12] = xdrive.BLACK       # a bar leaving its last row,
        rgb[5, 12] = xdrive.BLACK         # and only a corner of a pixel below that: apart
        rgb[10:15, 20] = xdrive.BLACK     # a U, its arms joined in its last row only
        rgb[10:15, 24] = xdrive.BLACK
        rgb[14, 20:25] = xdrive.BLACK
        rgb[16, 22] = xdrive.BLACK        # a row below its foot: apart
        rgb[20:30, 30:40] = xdrive.BLACK  # at the screen's corner
        shot = xdrive.Shot(rgb)
        self.assertEqual(shot.regions(xdrive.BLACK), [
            (2, 2, 12, 5), (12, 5, 13, 6), (20, 10, 25, 15), (22, 16, 23, 17), (30, 20, 40, 30)])
        self.assertEqual(shot.regions(xdrive.BLACK, (0, 0, 40, 14)), [   # the U without its foot
            (2, 2, 12, 5), (12, 5, 13, 6), (20, 10, 21, 14), (24, 10, 25, 14)])
        self.assertEqual(shot.regions(xdrive.RED), [])
        self.assertEqual(shot.regions(xdrive.BLACK, (100, 100, 5, 5)), [])


class PngTest(unittest.TestCase):
    def test_read_back(self):
        # As a capture holds it: one number a pixel, 0xRRGGBB.
        rgb = numpy.random.default_rng(7).integers(0, 256, (37, 53, 3), numpy.uint8)
        packed = (rgb[:, :, 0].astype(numpy.uint32) * 65536 + rgb[:, :, 1].astype(numpy.uint32) * 256
                  + rgb[:, :, 2])
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "shot.png")
            xdrive.Shot(packed=packed).save(path)
            raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                 capture_output=True).stdout
        self.assertEqual(raw, rgb.tobytes())


if __name__ == "__main__":
    unittest.main()
