#!/usr/bin/python3
"""The native Windows program under Wine, driven by the keyboard on a private
X display with a private Wine prefix (made here, removed after): the frame
titled "Lumette Example"; Windows, New OpenGL window twice; both views in
the window list at the foot of File (Alt+F and an entry's digit activates
that view); Tile and Cascade moving them; File, Load Bitmap opening the
modal dialog titled "BMP FILE TO LOAD", the picture picked there drawn
upright and unmirrored on the active view alone; File, Exit ending with
status 0. Window facts come from lumette_probe, a Windows program asking
from the same session; the picture from the views' OpenGL drawables, since
Wine renders a child window's OpenGL off screen (see the README).
    wine.py WINDOWS_BUILD_DIR SAMPLES_DIR
"""
import glob
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import xdrive  # noqa: E402
from xdrive import RED, near  # noqa: E402

build, samples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

# Without the cross compiler windows.build was skipped: nothing to run.
for tool in ("x86_64-w64-mingw32-g++", "wine", "wineboot", "wineserver"):
    if shutil.which(tool) is None:
        print("skipped: no %s (tools/deps.sh windows wine installs the cross compiler and Wine)" % tool)
        sys.exit(77)
lumette_exe, probe_exe = os.path.join(build, "lumette.exe"), os.path.join(build, "lumette_probe.exe")
if not (os.path.isfile(lumette_exe) and os.path.isfile(probe_exe)):
    print("FAIL: no lumette.exe and lumette_probe.exe in %s: the test windows.build makes them" % build,
          file=sys.stderr)
    sys.exit(1)


class Probe:
    """What lumette_probe said last (see probe.cpp), a field an attribute;
    the values are its words, as text."""
    DEFAULTS = dict(frame="0", foreground="0", enabled="0", client="0,0", views="0", active="0",
                    dialog="0", dialog_owner="0", id1="", id2="", rect1="", rect2="", size1="", size2="")

    def __init__(self):
        self.__dict__.update(self.DEFAULTS)

    def read(self, xd):
        """Asks the probe again; False when it gave no answer."""
        try:
            done = subprocess.run(["wine", probe_exe], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=30)
        except subprocess.TimeoutExpired:
            return False
        line = done.stdout.decode(errors="replace").replace("\r", "").strip()
        if not line.startswith("frame="):
            return False
        self.__dict__.update(self.DEFAULTS)
        self.__dict__.update(word.split("=", 1) for word in line.split() if "=" in word)
        xd.log("probe: " + line)
        return True

    def rect(self, k):
        """View k's outer rectangle in the MDI client, (l, t, r, b), or None."""
        try:
            l, t, r, b = map(int, getattr(self, "rect%d" % k).split(","))
        except ValueError:
            return None
        return l, t, r, b


with xdrive.Session(prefix="lumette-wine-") as xd:
    work = xd.work
    # Nothing of this run outside its folder: its own prefix and home, no
    # menu entries for the desktop, no offer to install Mono or Gecko.
    prefix, home = os.path.join(work, "prefix"), os.path.join(work, "home")
    os.environ.update(WINEPREFIX=prefix, WINEARCH="win64", HOME=home,
                      WINEDEBUG=os.environ.get("LUMETTE_WINEDEBUG", "-all"),
                      WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                      XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                      XDG_CACHE_HOME=home + "/.cache")
    os.makedirs(home, exist_ok=True)
    p = Probe()

    def probe_until(seconds, holds):
        """Probes until holds(), a test of the probe's answer, is true."""
        return xd.until(seconds, lambda: p.read(xd) and holds())

    def keys(*names):
        """Keys to the frame once Wine has made it the foreground window."""
        xd.focus()
        if not probe_until(5, lambda: p.foreground == "1"):
            xd.fail("the frame did not come to the foreground for " + " ".join(names))
        if xd.xdotool("key", "--delay", "60", *names, check=False).returncode != 0:
            xd.fail("xdotool key " + " ".join(names))

    try:
        # A new prefix takes its time once; wineboot returns when it is
        # ready. Its output goes to a file (the Wine server it starts would
        # hold a pipe open after it), and it runs in a process group of its
        # own, as under timeout(1): the processes it leaves to the prefix's
        # server end apart from this test's group.
        log = os.path.join(work, "wineboot.log")
        with open(log, "wb") as out:
            try:
                booted = subprocess.run(["wineboot", "-i"], stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=subprocess.STDOUT, timeout=90, process_group=0).returncode == 0
            except subprocess.TimeoutExpired:
                booted = False
        if not booted:
            with open(log, errors="replace") as f:
                xd.fail("wineboot could not make a prefix: " + "\n".join(f.read().splitlines()[-3:]))
        # Wine 8 as Debian 12 builds it looks for its own fonts (fonts-wine)
        # beside its data folder, not in it, and draws the MDI caption
        # buttons' symbols as the letters "0 1 r" without Marlett: they go
        # where it looks first.
        fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
        for font in glob.glob("/usr/share/wine/fonts/*.ttf"):
            link = os.path.join(fonts, os.path.basename(font))
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(font, link)

        xd.start(["wine", lumette_exe], cwd=work)
        if not xd.until(60, lambda: xd.find_frame() and p.read(xd) and p.frame == "1"
                        and p.client != "0,0"):
            xd.fail("no window named 'Lumette Example' with an MDI client appeared")
        p.views == "0" or xd.fail("%s views open at start, not none" % p.views)
        cw, ch = map(int, p.client.split(","))

        def views(n, active):
            return p.views == str(n) and p.active == str(active)

        keys("alt+w", "n")
        probe_until(5, lambda: views(1, 1)) or xd.fail("Alt+W, N opened no view (%s views)" % p.views)
        keys("alt+w", "n")
        if not probe_until(5, lambda: views(2, 2)):
            xd.fail("a second Alt+W, N: %s views, active %s" % (p.views, p.active))
        # The window list numbers its entries from identifier 50000.
        if p.id1 != "50000" or p.id2 != "50001":
            xd.fail("window list identifiers %s and %s, not 50000 and 50001" % (p.id1, p.id2))

        # Both views are at the foot of File: its entries 1 and 2 bring each
        # forward.
        keys("alt+f", "1")
        if not probe_until(5, lambda: p.active == "1"):
            xd.fail("Alt+F, 1 left view %s active, not the first" % p.active)
        keys("alt+f", "2")
        if not probe_until(5, lambda: p.active == "2"):
            xd.fail("Alt+F, 2 left view %s active, not the second" % p.active)

        def tiled():
            """Side by side, each the MDI client's full height, together its
            width."""
            a, b = p.rect(1), p.rect(2)
            if a is None or b is None:
                return False
            if not (a[1] <= 0 and b[1] <= 0 and a[3] >= ch and b[3] >= ch):
                return False
            if a[0] > b[0]:
                a, b = b, a
            return a[0] <= 0 and near(a[2], b[0], 2) and b[2] >= cw and near(a[2] - a[0], b[2] - b[0], 2)

        keys("alt+w", "t")
        if not probe_until(5, tiled):
            xd.fail("after Tile the views are not side by side: %s and %s in %dx%d" % (p.rect1, p.rect2, cw, ch))

        def cascaded():
            """One size, the second stepped down and right from the first."""
            a, b = p.rect(1), p.rect(2)
            if a is None or b is None:
                return False
            dx, dy = b[0] - a[0], b[1] - a[1]
            return (abs(dx) > 0 and dx == dy and a[2] - a[0] == b[2] - b[0] and a[3] - a[1] == b[3] - b[1]
                    and abs(dx) < b[2] - b[0])

        keys("alt+w", "c")
        if not probe_until(5, cascaded):
            xd.fail("after Cascade the views do not overlap stepwise: %s and %s" % (p.rect1, p.rect2))
        xd.shot().save(os.path.join(work, "cascaded.png"))
        target = p.active
        size = p.size1 if target == "1" else p.size2

        # File, Load Bitmap: the modal dialog, owned by the frame; the file
        # picked there goes onto the active view.
        keys("alt+f", "l")
        if not xd.wait_window("BMP FILE TO LOAD", 10):
            xd.fail("Alt+F, L opened no window titled 'BMP FILE TO LOAD'")
        if not probe_until(5, lambda: (p.dialog, p.dialog_owner, p.enabled) == ("1", "1", "0")):
            xd.fail("the dialog is not modal to the frame (shown %s, owned %s, frame enabled %s)"
                    % (p.dialog, p.dialog_owner, p.enabled))
        xd.shot().save(os.path.join(work, "dialog.png"))
        # The samples' folder first, then the file's name in it: the program
        # opens the name alone, in the folder the dialog leaves current
        # (Wine's dialog moves there only when the user goes to a folder,
        # not for a whole path).
        xd.dialog_type("Z:" + samples.replace("/", "\\"))
        xd.dialog_type("arrow-8bit.bmp")
        if not probe_until(5, lambda: (p.dialog, p.dialog_owner, p.enabled) == ("0", "0", "1")):
            xd.fail("the dialog did not close on Return")
        if not probe_until(5, lambda: views(2, target)):
            xd.fail("Load Bitmap changed the views: %s, active %s" % (p.views, p.active))

        # The picture, from the views' OpenGL drawables: Wine keeps one X
        # window for each, of the view's client size, made in the order the
        # views were (so their identifiers rise in that order). On the
        # target view the arrow, upright and unmirrored; on the other,
        # nothing of it.
        want = tuple(map(int, size.split(",")))
        why = [""]

        def view_pictures():
            drawables = sorted(w for w in xd.tree() if (xd.geometry(w) or (0, 0, 0, 0))[2:] == want)
            why[0] = "%d drawables of %dx%d, not 2" % ((len(drawables),) + want)
            if len(drawables) != 2:
                return False
            ok, said = True, ""
            for k, w in enumerate(drawables, 1):
                shot = xd.window_shot(w)
                if shot is None:
                    why[0] = "view %d could not be read" % k
                    return False
                shot.save(os.path.join(work, "view-%d.png" % k))
                if str(k) == target:
                    upright, seen = shot.arrow_upright()
                    if not upright:
                        ok, said = False, "view %d: %s" % (k, seen)
                elif not shot.none(RED):
                    ok, said = False, "the arrow's red on view %d too" % k
            why[0] = said
            return ok

        if not xd.until(10, view_pictures):
            xd.fail("the arrow is not on view %s alone, upright and unmirrored: %s" % (target, why[0]))

        keys("alt+f", "x")
        if xd.wait_exit(10) is None:
            xd.fail("the program was still running 10 s after Alt+F, X")
        xd.status == 0 or xd.fail("Exit ended the program with status %d" % xd.status)
        print("ok: windows under Wine")
    finally:
        xd.stop_program()
        # The prefix's own server ends every process of this prefix, and
        # nothing else.
        for how in ("-k", "-w"):
            try:
                subprocess.run(["wineserver", how], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=30)
            except subprocess.TimeoutExpired:
                pass
        shutil.rmtree(prefix, ignore_errors=True)
