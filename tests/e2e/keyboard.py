#!/usr/bin/python3
"""The keyboard, under a window manager (openbox), as the platform has it:
F10 and a lone Alt put the menu bar in keyboard mode, which shows (its
first title marked), Down opens that menu, Esc closes it and leaves the
title marked, Esc again leaves keyboard mode; Alt+- opens the active
view's system menu (Restore, Move, Size, Minimize, Maximize, Close, Next),
and each of its entries works from the keyboard: Move and Size with the
arrow keys and Enter, Esc putting the view back.
    keyboard.py LUMETTE
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import BLACK  # noqa: E402

lumette = sys.argv[1]

with xdrive.Session(prefix="lumette-e2e-keyboard-") as xd:
    xd.start_wm()
    xd.start_lumette(lumette)
    # (the frame's last pixels, at its edge, are dark)
    area = (xd.fx, xd.mdi_top, xd.fw - 3, xd.mdi_h - 3)
    bar = (xd.fx, xd.fy, xd.fw // 3, xd.mdi_top - xd.fy)
    plain = xd.shot()

    def key(*keys):
        """Keys to whatever has the keyboard now (a menu, a move)."""
        xd.xdotool("key", "--delay", "60", *keys)

    # ---- keyboard mode of the menu bar
    def bar_is():
        return xd.shot().same(plain, bar)

    def marked():
        return not bar_is()

    for k in ("F10", "Alt_L"):
        xd.keys(k)
        xd.until(5, marked) or xd.fail("%s did not mark the menu bar's first title" % k)
        marked_shot = xd.shot()
        key("Down")
        xd.until(5, xd.find_popup) or xd.fail("Down after %s opened no menu" % k)
        key("Escape")
        xd.until(5, xd.popup_closed) or xd.fail("Esc did not close the menu opened from keyboard mode")
        if not xd.shot().same(marked_shot, bar):
            xd.fail("after Esc closed the menu, the menu bar does not show keyboard mode as after %s" % k)
        key("Escape")
        xd.until(5, bar_is) or xd.fail("a second Esc did not leave keyboard mode")
    # The same key once more leaves keyboard mode too.
    for k in ("F10", "Alt_L"):
        xd.keys(k)
        xd.until(5, marked) or xd.fail("%s did not mark the menu bar's first title" % k)
        key(k)
        xd.until(5, bar_is) or xd.fail("%s a second time did not leave keyboard mode" % k)

    # ---- the view's system menu
    # A new view is black all over: its client area is the black box in
    # the MDI area. The last box found stays for the messages (and for the
    # checks that compare it while no black shows).
    seen = {"box": None}

    def view_box():
        found = xd.shot().box(BLACK, area)
        if found is not None:
            seen["box"] = found
        return found

    def box_is(want):
        return view_box() == want

    def settled_box():
        """The new view's box once it has settled: two readings apart
        agree (on a busy machine the first frames can show the view before
        its final size)."""
        first = view_box()
        if first is None:
            return None
        time.sleep(0.5)
        return first if view_box() == first else None

    def box_text(box):
        return "none" if box is None else " ".join(map(str, box))

    xd.keys("alt+w", "n")
    start = xd.until(10, settled_box) or xd.fail("Alt+W, N opened no view")
    x0, y0, x1, y1 = start

    def sysmenu(*keys):
        """Alt+-, then the keys in the menu."""
        xd.keys("alt+minus")
        xd.until(5, xd.find_popup) or xd.fail("Alt+- opened no system menu")
        if keys:
            key(*keys)

    # Its entries, read as a menu's are (text in black): six, Restore being
    # grayed on a view in its normal state.
    sysmenu()
    menu = xd.geometry(xd.popup) or xd.fail("the system menu has no geometry")
    time.sleep(0.3)
    rows = xd.menu_rows(xd.shot(), menu)
    len(rows) == 6 or xd.fail("the system menu shows %d entries in black, not 6" % len(rows))
    px, py = menu[0], menu[1]
    if not ((xd.fx <= px < x0) or px < x0 + 40):
        xd.fail("the system menu opened at %d,%d, not at the view's corner (%d,%d)" % (px, py, x0, y0))
    key("Escape")
    xd.until(5, xd.popup_closed) or xd.fail("Esc did not close the system menu")

    # Move: three steps right and two down, 8 pixels each; Enter keeps them.
    sysmenu("m", "Right", "Right", "Right", "Down", "Down", "Return")
    moved = (x0 + 24, y0 + 16, x1 + 24, y1 + 16)
    xd.until(5, box_is, moved) or xd.fail(
        "Move, 3 x Right, 2 x Down, Enter: the view's client is at %s, not %s"
        % (box_text(seen["box"]), box_text(moved)))
    # Esc puts it back where the move began.
    sysmenu("m", "Left", "Left", "Up", "Escape")
    time.sleep(0.5)
    box_is(moved) or xd.fail("Move ended with Esc left the view at %s, not at %s"
                             % (box_text(seen["box"]), box_text(moved)))
    # Size: Right picks the right edge, two more move it; Down the bottom
    # edge, one more moves it.
    sysmenu("s", "Right", "Right", "Right", "Down", "Down", "Return")
    sized = (x0 + 24, y0 + 16, x1 + 40, y1 + 24)
    xd.until(5, box_is, sized) or xd.fail(
        "Size, Right x 3, Down x 2, Enter: the view's client is at %s, not %s"
        % (box_text(seen["box"]), box_text(sized)))

    def changed():
        view_box()
        return seen["box"] != sized

    def grayed_then_restore(letter, grayed, restored):
        """The entry of that letter is grayed, so the letter does nothing
        and the menu stays; Restore, in it, brings the view back to its
        size."""
        sysmenu(letter)
        time.sleep(0.5)
        xd.popup in xd.popups() or xd.fail(grayed)
        key("r")
        xd.until(5, box_is, sized) or xd.fail("%s %s (it is at %s)"
                                              % (restored, box_text(sized), box_text(seen["box"])))

    # Minimize, then Restore, from the menu; Maximize fills the area.
    sysmenu("n")
    xd.until(5, changed) or xd.fail("Minimize from the system menu left the view as it was")
    # Minimised: Size is grayed.
    grayed_then_restore("s", "Size was not grayed on a minimised view: its letter closed the menu",
                        "Restore from the system menu did not bring the view back to")
    sysmenu("x")

    def full():
        b = view_box()
        return (b is not None and b[0] <= xd.fx + 2 and b[2] >= xd.fx + xd.fw - 5
                and b[3] >= xd.fy + xd.fh - 5)

    xd.until(5, full) or xd.fail("Maximize from the system menu did not make the view fill the area (%s)"
                                 % box_text(seen["box"]))
    # Maximised: its system menu opens from the menu bar; Move is grayed.
    grayed_then_restore("m", "Move was not grayed on a maximised view",
                        "Restore of the maximised view did not bring it back to")

    # Next: with a second view open (the active one), tiled, the active one
    # on the left (Tile takes the topmost first); Next activates the other,
    # which then moves.
    def views(shot):
        """The top left corner of each view's client in the area, relative
        to the area, left to right."""
        return sorted((b[0] - area[0], b[1] - area[1]) for b in shot.regions(BLACK, area)
                      if b[2] - b[0] > 100 and b[3] - b[1] > 100)

    def views_text(found):
        return " ".join("%d %d" % v for v in found)

    xd.keys("alt+w", "n")
    xd.until(5, changed) or xd.fail("the second view did not open")
    xd.keys("alt+w", "t")
    shown = {"views": []}

    def count(n):
        shown["views"] = views(xd.shot())
        return len(shown["views"]) == n

    xd.until(5, count, 2) or xd.fail("after Tile, %d views show, not 2" % len(shown["views"]))
    (left_x, left_y), (right_x, right_y) = shown["views"]
    sysmenu("t")
    sysmenu("m", "Down", "Return")
    want = [(left_x, left_y), (right_x, right_y + 8)]

    def nexted():
        shown["views"] = views(xd.shot())
        return shown["views"] == want

    xd.until(5, nexted) or xd.fail(
        "after Next, Move, Down, Enter the views are at %s, not the right one 8 pixels lower"
        % views_text(shown["views"]))
    # Close: the active view goes.
    sysmenu("c")
    xd.until(5, count, 1) or xd.fail("Close from the system menu did not close the view")
    print("ok: keyboard")
