"""xdrive: drives Lumette on a virtual X display as a person would, for the
tour (tools/tour.py) and the end-to-end tests (tests/e2e/).

    with xdrive.Session(prefix="lumette-e2e-timer-") as xd:
        xd.start_lumette(binary)
        ...

A Session owns a private Xvfb, and whatever it starts there; leaving the
`with` block (normally, through fail(), an exception, SIGINT or SIGTERM)
stops all of it by its pid.

  Session(work=None, prefix=..., scratch=None, screen=(1280, 800),
          verbose=None, trace=None)
                        start Xvfb on a free display; work is the work folder
                        (a fresh one under /tmp named prefix... when None);
                        a scratch folder (the default for a fresh one) goes
                        when all went well, and stays after a failure
  xd.start_wm()         start a window manager (openbox, stock configuration)
  xd.start_lumette(binary, args=(), cwd=None, env=None)
                        start the program, wait for its frame, find the
                        menu bar's titles and the MDI area
  xd.start(argv, cwd=None, env=None, **popen)
                        start a program as the one driven (xd.proc, xd.pid),
                        its output in work/lumette.out and lumette.err
                        (unless popen names other streams)
  xd.stop_program()     stop the program driven, if it still runs
  xd.find_frame()       True once the frame is mapped (xd.frame)
  xd.measure()          find the frame and its MDI area again: xd.fx, fy,
                        fw, fh (its client area), xd.mdi_top, mdi_h,
                        mdi_colour, xd.titles, title_y
  xd.geometry(win)      (x, y, width, height) on the screen, or None
  xd.outer(win)         the same with the window manager's decorations
                        (its _NET_FRAME_EXTENTS), or None
  xd.focus()            the keyboard focus to the frame
  xd.keys(*keys)        keys to the frame (xdotool key names)
  xd.click(x, y)        the pointer there, and a click of its first button
  xd.menu(title, item)  click menu title (1-based), then its item-th entry
                        (separators not counted)
  xd.open_menu(title)   open it with a click: xd.popup, xd.popup_rect, and
                        the entries' vertical centres (returned, xd.items)
  xd.menu_count(title)  the number of entries of that menu, opened with the
                        pointer and closed again
  xd.popups()           the program's visible top-level windows but its frame
  xd.find_popup()       True when there is one (xd.popup)
  xd.popup_closed()     True once xd.popup is no longer shown
  xd.menu_rows(shot, rect)
                        the vertical centres of the rows of dark text
  xd.drop(x, y, *files) drag files from outside onto a screen point
  xd.wait_window(name, secs=10)
                        wait for a window titled exactly name (xd.dialog)
  xd.dialog_type(text)  type into xd.dialog and press Return
  xd.shot()             one capture of the screen (a Shot); xd.poll is the
                        last one the wait_* calls took
  xd.window_shot(win)   one capture of a window's own contents (a Shot in
                        its coordinates; one redirected off the screen too,
                        as Wine's OpenGL child windows are), or None
  xd.tree(win=None)     every window below win (the root), parents first
  xd.wait_box(secs, colour, rect=None), xd.wait_gone(secs, colour, rect=None)
                        captures until the colour shows (its box) or is gone
  xd.until(secs, fn, *args)
                        polls fn until it returns something true
  xd.wait_exit(secs)    wait for the program to end: its status, or None
                        (xd.status: 128 + the signal when one ended it)
  xd.stop()             stop everything started, as leaving the block does
  xd.fail(message)      "FAIL: message" on stderr, the tail of the program's
                        stderr, a screenshot of the screen kept in the work
                        folder, and exit status 1
  xd.log(message)       said with XD_VERBOSE=1 (or verbose=True)
  xd.xdotool(*args, check=True), xd.run(argv, timeout=30, check=False)
                        run a command to its end (a CompletedProcess, its
                        output as text); with check, a failure fails
  xd.search(*args)      the windows `xdotool search` finds with those options
  xd.window_property(win, name)
                        the value of a window's property, or None

  Shot(rgb=None, packed=None)
                        one capture, answered in memory; made from an
                        (h, w, 3) array of r, g, b (shot.rgb) or an (h, w)
                        one of 0xRRGGBB numbers (shot.packed):
    shot.pixel(x, y)    (r, g, b)
    shot.box(colour, rect=None)
                        (x0, y0, x1, y1) of the pixels of exactly that
                        colour within rect, right and bottom exclusive, or
                        None when there are none
    shot.none(colour, rect=None)
    shot.count(colour, rect=None)
                        how many pixels of rect have exactly that colour
    shot.same(other, rect)
                        the two agree in every pixel of rect
    shot.arrow_upright(rect=None)
                        (True, "") when the arrow sample shows upright and
                        unmirrored, else (False, what it saw)
    shot.dark(rect)     which pixels of rect are darker than half grey: a
                        boolean array, and its top left corner on the screen
    shot.save(path)     as a PNG
    shot.dark_rows(rect, gap)
                        the vertical centres of the runs of rows of rect
                        that hold a pixel darker than half grey, rows more
                        than gap apart starting a new run
    shot.regions(colour, rect=None)
                        the boxes of the 4-connected regions of exactly
                        that colour within rect, in the order of their top
                        left pixels, row by row
  centre(box), around(box, margin), near(a, b, tolerance)
  last_line(path)       the last line of a log, or ""
  end(proc)             stops a subprocess that still runs (SIGTERM, then
                        SIGKILL after 10 s)
  RED, GREEN, BLUE, YELLOW, MAGENTA, BLACK: the sample pictures' colours

A rect is (x, y, width, height) on the screen, as geometry() gives it;
colours are (r, g, b). The program runs with its frame 50 px in from the
edges of the screen. Pictures are found by colour: the sample pictures use
pure colours and a view draws them unfiltered, so their pixels arrive
exactly. XD_VERBOSE=1 says what was found where; XD_TRACE=1 traces every
call and every command run, with its time.
"""

import functools
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

import numpy
from Xlib import X, display as xdisplay, error as xerror

RED = (255, 0, 0)
GREEN = (0, 255, 0)
BLUE = (0, 0, 255)
YELLOW = (255, 255, 0)
MAGENTA = (255, 0, 255)
BLACK = (0, 0, 0)

FRAME_NAME = "Lumette Example"


def centre(box):
    """The centre (x, y) of a box (x0, y0, x1, y1)."""
    return ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)


def around(box, margin):
    """The rect (x, y, w, h) of a box (x0, y0, x1, y1) and a margin."""
    return (box[0] - margin, box[1] - margin,
            box[2] - box[0] + 2 * margin, box[3] - box[1] + 2 * margin)


def near(a, b, tolerance):
    return abs(a - b) <= tolerance


def last_line(path):
    """The last line of a file (a log), or "" when it has none."""
    try:
        with open(path, errors="replace") as f:
            lines = f.read().splitlines()
        return lines[-1] if lines else ""
    except OSError:
        return ""


def end(proc):
    """Stops a process started with subprocess, if it still runs: SIGTERM,
    and SIGKILL after 10 s."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def _runs(indices, gap, offset):
    """Centres of the runs of indices closer together than gap + 1."""
    centres = []
    start = last = None
    for i in indices:
        if start is None or i - last > gap:
            if start is not None:
                centres.append(offset + (start + last) // 2)
            start = i
        last = i
    if start is not None:
        centres.append(offset + (start + last) // 2)
    return centres


def _png(path, rgb):
    """Writes an (h, w, 3) array of bytes as an 8-bit RGB PNG."""
    height, width = rgb.shape[:2]
    rows = numpy.zeros((height, width * 3 + 1), numpy.uint8)  # filter 0
    rows[:, 1:] = rgb.reshape(height, width * 3)

    def chunk(kind, data):
        body = kind + data
        return (len(data).to_bytes(4, "big") + body
                + (zlib.crc32(body) & 0xFFFFFFFF).to_bytes(4, "big"))

    header = (width.to_bytes(4, "big") + height.to_bytes(4, "big")
              + bytes([8, 2, 0, 0, 0]))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                  + chunk(b"IDAT", zlib.compress(rows.tobytes(), 3))
                  + chunk(b"IEND", b""))


def _key(colour):
    """A colour (r, g, b) as the one number a Shot keeps for a pixel."""
    r, g, b = colour
    return (r << 16) | (g << 8) | b


class Shot:
    """One capture of the screen: each pixel one number, 0xRRGGBB, in an
    (h, w) array; as an (h, w, 3) array of r, g, b too (rgb)."""

    def __init__(self, rgb=None, packed=None):
        if packed is None:
            rgb = numpy.asarray(rgb, numpy.uint8)
            packed = ((rgb[:, :, 0].astype(numpy.uint32) << 16)
                      | (rgb[:, :, 1].astype(numpy.uint32) << 8) | rgb[:, :, 2])
        self.packed = packed
        self._rgb = rgb
        self.height, self.width = packed.shape

    @property
    def rgb(self):
        if self._rgb is None:
            p = self.packed
            self._rgb = numpy.stack([(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF],
                                    axis=2).astype(numpy.uint8)
        return self._rgb

    def _clip(self, rect):
        """The packed pixels in the rect, cut to the screen, and its top
        left corner."""
        if rect is None:
            rect = (0, 0, self.width, self.height)
        x, y, w, h = rect
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + w, self.width), min(y + h, self.height)
        if x1 <= x0 or y1 <= y0:
            return None, x0, y0
        return self.packed[y0:y1, x0:x1], x0, y0

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        p = int(self.packed[y, x])
        return (p >> 16, (p >> 8) & 0xFF, p & 0xFF)

    def box(self, colour, rect=None):
        area, ox, oy = self._clip(rect)
        if area is None:
            return None
        mask = area == _key(colour)
        rows = numpy.flatnonzero(mask.any(axis=1))
        if rows.size == 0:
            return None
        cols = numpy.flatnonzero(mask.any(axis=0))
        return (ox + int(cols[0]), oy + int(rows[0]),
                ox + int(cols[-1]) + 1, oy + int(rows[-1]) + 1)

    def none(self, colour, rect=None):
        return self.box(colour, rect) is None

    def count(self, colour, rect=None):
        area, _, _ = self._clip(rect)
        if area is None:
            return 0
        return int(numpy.count_nonzero(area == _key(colour)))

    def same(self, other, rect):
        a, _, _ = self._clip(rect)
        b, _, _ = other._clip(rect)
        if a is None or b is None:
            return a is None and b is None
        return bool(numpy.array_equal(a, b))

    def dark(self, rect):
        """Which pixels of rect are darker than half grey (luma)."""
        area, ox, oy = self._clip(rect)
        if area is None:
            return numpy.zeros((0, 0), bool), ox, oy
        luma = (((area >> 16) & 0xFF) * 0.299 + ((area >> 8) & 0xFF) * 0.587
                + (area & 0xFF) * 0.114)
        return luma < 127.5, ox, oy

    def dark_rows(self, rect, gap):
        dark, _, oy = self.dark(rect)
        return _runs(numpy.flatnonzero(dark.any(axis=1)).tolist(), gap, oy)

    def regions(self, colour, rect=None):
        area, ox, oy = self._clip(rect)
        if area is None:
            return []
        mask = area == _key(colour)
        # The runs of the colour in each row; a run joins the region of
        # every run it touches in the row above.
        edges = numpy.diff(numpy.pad(mask, ((0, 0), (1, 1))).astype(numpy.int8), axis=1)
        rows, starts = numpy.nonzero(edges == 1)
        _, stops = numpy.nonzero(edges == -1)
        parent = list(range(len(rows)))

        def root(i):
            while parent[i] != i:
                parent[i] = parent[parent[i]]
                i = parent[i]
            return i

        above = []  # the runs of the row before: (start, stop, index)
        here = []
        row = None
        for i, (y, x0, x1) in enumerate(zip(rows.tolist(), starts.tolist(), stops.tolist())):
            if y != row:
                above = here if row == y - 1 else []
                here, row = [], y
            for a0, a1, j in above:
                if a0 < x1 and x0 < a1:
                    ri, rj = root(i), root(j)
                    if ri != rj:
                        parent[max(ri, rj)] = min(ri, rj)
            here.append((x0, x1, i))
        boxes = {}
        for i, (y, x0, x1) in enumerate(zip(rows.tolist(), starts.tolist(), stops.tolist())):
            r = root(i)
            b = boxes.get(r)
            boxes[r] = ((x0, y, x1, y + 1) if b is None
                        else (min(b[0], x0), b[1], max(b[2], x1), y + 1))
        return [(ox + b[0], oy + b[1], ox + b[2], oy + b[3]) for _, b in sorted(boxes.items())]

    def arrow_upright(self, rect=None):
        """The arrow picture upright and unmirrored within rect: red top
        left, green top right, blue bottom left, yellow bottom right, the
        four quadrants of one size and meeting at one corner."""
        boxes = [self.box(c, rect) for c in (RED, GREEN, BLUE, YELLOW)]
        if None in boxes:
            return False, "not all four quadrants show"
        qr, qg, qb, qy = boxes
        why = "red %s, green %s, blue %s, yellow %s" % tuple(
            " ".join(map(str, b)) for b in boxes)
        cx, cy, side, t = qr[2], qr[3], qr[2] - qr[0], 3
        ok = (side > 20
              and near(qg[0], cx, t) and near(qg[3], cy, t)
              and near(qb[2], cx, t) and near(qb[1], cy, t)
              and near(qy[0], cx, t) and near(qy[1], cy, t)
              and near(qg[2] - qg[0], side, t)
              and near(qb[3] - qb[1], qr[3] - qr[1], t)
              and near(qg[1], qr[1], t) and near(qb[0], qr[0], t))
        return ok, ("" if ok else why)

    def save(self, path):
        _png(path, self.rgb)


class _Stop(BaseException):
    """A signal asking the session to end."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def _traced(method):
    @functools.wraps(method)
    def wrapper(self, *args, **kwargs):
        if self.trace:
            def said(a):
                return a.__name__ if callable(a) and hasattr(a, "__name__") else repr(a)
            shown = ", ".join([said(a) for a in args]
                              + ["%s=%s" % (k, said(v)) for k, v in kwargs.items()])
            print("+ %.6f %s(%s)" % (time.time(), method.__name__, shown),
                  file=sys.stderr)
        return method(self, *args, **kwargs)
    return wrapper


class Session:
    def __init__(self, work=None, prefix="lumette-xdrive-", scratch=None,
                 screen=(1280, 800), verbose=None, trace=None):
        self.verbose = bool(os.environ.get("XD_VERBOSE")) if verbose is None else verbose
        self.trace = bool(os.environ.get("XD_TRACE")) if trace is None else trace
        if work is None:
            work = tempfile.mkdtemp(prefix=prefix, dir="/tmp")
            scratch = True if scratch is None else scratch
        os.makedirs(work, exist_ok=True)
        self.work = os.path.abspath(work)
        self.scratch = bool(scratch)
        self.screen_w, self.screen_h = screen
        self.xvfb = self.wm = self.proc = None
        self.pid = None
        self.status = None
        self.x = None
        self.frame = None
        self.fx = self.fy = self.fw = self.fh = None
        self.mdi_top = self.mdi_h = self.mdi_colour = None
        self.titles = []
        self.title_y = None
        self.popup = None
        self.popup_rect = None
        self.items = []
        self.dialog = None
        self.poll = None
        self._files = []
        self._handlers = {}
        self._failed = False
        self._stopping = False

    # ---- the session's life

    def __enter__(self):
        for signum in (signal.SIGINT, signal.SIGTERM):
            self._handlers[signum] = signal.signal(signum, self._on_signal)
        try:
            self._begin()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _on_signal(self, signum, _frame):
        # Once: a second signal, while the first one's cleaning up runs,
        # would cut it short.
        if not self._stopping:
            self._stopping = True
            raise _Stop(signum)

    def __exit__(self, kind, value, tb):
        self._stopping = True
        ok = kind is None or (kind is SystemExit and value.code in (0, None))
        replace = None
        if kind is not None and not ok and not self._failed:
            if issubclass(kind, (_Stop, KeyboardInterrupt)):
                replace = SystemExit(130)
            elif not issubclass(kind, SystemExit):
                traceback.print_exception(kind, value, tb)
                self._report("an error in the driver: %s: %s" % (kind.__name__, value))
                replace = SystemExit(1)
        self.stop()
        for signum, handler in self._handlers.items():
            signal.signal(signum, handler)
        self._handlers = {}
        if ok and self.scratch:
            shutil.rmtree(self.work, ignore_errors=True)
        if replace is not None:
            raise replace
        return False

    def _begin(self):
        # Xvfb writes the number of the free display it took to the
        # descriptor named. It does not reset when its last client leaves
        # (a reset refuses the connections that come meanwhile).
        read_end, write_end = os.pipe()
        log = self._open("xvfb.log")
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0",
                 "%dx%dx24" % (self.screen_w, self.screen_h), "-nolisten", "tcp"],
                stdout=log, stderr=log, pass_fds=(write_end,), stdin=subprocess.DEVNULL)
        finally:
            os.close(write_end)
        number = b""
        deadline = time.monotonic() + 10
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([pipe], [], [], 0.1)
                if ready:
                    got = pipe.read(64)
                    if not got:
                        break
                    number += got
                elif self.xvfb.poll() is not None:
                    break
        number = number.strip().decode()
        if not number.isdigit():
            self.fail("Xvfb did not start (%s)" % self._last_line("xvfb.log"))
        os.environ["DISPLAY"] = ":" + number
        os.environ["QT_QPA_PLATFORM"] = "xcb"
        os.environ.pop("WAYLAND_DISPLAY", None)
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, exist_ok=True)
        os.chmod(runtime, 0o700)
        os.environ["XDG_RUNTIME_DIR"] = runtime
        self.x = xdisplay.Display(os.environ["DISPLAY"])
        self.root = self.x.screen().root
        self.log("Xvfb on %s" % os.environ["DISPLAY"])

    def _open(self, name):
        f = open(os.path.join(self.work, name), "wb")
        self._files.append(f)
        return f

    def _last_line(self, name):
        return last_line(os.path.join(self.work, name))

    def stop_program(self):
        """Stops the program driven, if it still runs."""
        end(self.proc)
        self.proc = None
        self.pid = None

    def stop(self):
        """Stops the program, the window manager and Xvfb, by their pids."""
        self.stop_program()
        if self.x is not None:
            try:
                self.x.close()
            except Exception:  # the server may have gone first
                pass
            self.x = None
        for proc in (self.wm, self.xvfb):
            end(proc)
        self.wm = self.xvfb = None
        for f in self._files:
            f.close()
        self._files = []

    def log(self, message):
        if self.verbose:
            print("%s %s" % (time.strftime("%H:%M:%S")
                             + (".%03d" % (time.time() % 1 * 1000)), message),
                  file=sys.stderr)

    def _report(self, message):
        print("FAIL: " + message, file=sys.stderr)
        try:
            with open(os.path.join(self.work, "lumette.err"), errors="replace") as f:
                lines = f.read().splitlines()
        except OSError:
            lines = []
        if lines:
            print("--- the program's errors:", file=sys.stderr)
            print("\n".join(lines[-20:]), file=sys.stderr)
        if self.x is not None and self.xvfb is not None and self.xvfb.poll() is None:
            path = os.path.join(self.work, "failure.png")
            try:
                self.shot().save(path)
                print("--- screen at the failure: " + path, file=sys.stderr)
            except Exception:  # a failure of its own: the report stands
                pass
        sys.stderr.flush()

    def fail(self, message):
        self._report(message)
        self._failed = True
        raise SystemExit(1)

    # ---- commands

    def run(self, argv, timeout=30, check=False):
        """Runs a command to its end; its CompletedProcess (text output)."""
        if self.trace:
            print("+ %.6f %s" % (time.time(), " ".join(map(str, argv))), file=sys.stderr)
        try:
            done = subprocess.run([str(a) for a in argv], capture_output=True, text=True,
                                  timeout=timeout, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired as e:
            # What it wrote until then comes as bytes, text=True or not.
            def text(out):
                return out.decode(errors="replace") if isinstance(out, bytes) else (out or "")
            done = subprocess.CompletedProcess(argv, 124, text(e.stdout), text(e.stderr))
        if check and done.returncode != 0:
            self.fail("%s: %s" % (" ".join(map(str, argv)), done.stderr.strip()))
        return done

    def xdotool(self, *args, check=True):
        return self.run(["xdotool"] + list(args), check=check)

    @_traced
    def until(self, seconds, fn, *args):
        """Polls fn(*args) every 50 ms until it returns something true,
        which it returns; None when seconds pass first."""
        deadline = time.monotonic() + seconds
        while True:
            got = fn(*args)
            if got:
                return got
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.05)

    # ---- the X server

    @_traced
    def start_wm(self):
        """Starts openbox, with its stock configuration rather than the
        user's, and waits until it manages the screen."""
        config = os.path.join(self.work, "config")
        os.makedirs(config, exist_ok=True)
        log = self._open("wm.log")
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=log, stderr=log,
                                   stdin=subprocess.DEVNULL,
                                   env=dict(os.environ, XDG_CONFIG_HOME=config))
        if not self.until(10, self._wm_ready):
            self.fail("openbox did not start (%s)" % self._last_line("wm.log"))
        self.log("openbox manages %s" % os.environ["DISPLAY"])

    def _wm_ready(self):
        if self.wm.poll() is not None:
            self.fail("openbox ended at start-up (%s)" % self._last_line("wm.log"))
        return self.window_property(self.root, "_NET_SUPPORTING_WM_CHECK") is not None

    def _window(self, win):
        return self.x.create_resource_object("window", int(win))

    def window_property(self, win, name):
        if not hasattr(win, "get_full_property"):
            win = self._window(win)
        try:
            got = win.get_full_property(self.x.intern_atom(name), X.AnyPropertyType)
        except xerror.XError:
            return None
        return None if got is None else got.value

    @_traced
    def shot(self):
        """One capture of the whole screen."""
        return self._capture(self.root, self.screen_w, self.screen_h)

    def _capture(self, win, width, height):
        """A Shot of a window's contents, 24 or 32 bits deep."""
        reply = win.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        # 32 bits a pixel, in the server's byte order: 0xXXRRGGBB as a
        # number, the top byte unused.
        order = "<u4" if self.x.display.info.image_byte_order == X.LSBFirst else ">u4"
        words = numpy.frombuffer(reply.data, order).reshape(height, -1)
        return Shot(packed=words[:, :width].astype(numpy.uint32) & 0xFFFFFF)

    @_traced
    def window_shot(self, win):
        """One capture of a window's own contents, in its own coordinates
        (those of a window redirected off the screen too), or None when
        the server gives none (the window gone, or not viewable)."""
        w = self._window(win)
        try:
            g = w.get_geometry()
            if g.depth not in (24, 32):
                return None
            return self._capture(w, g.width, g.height)
        except xerror.XError:
            return None

    def tree(self, win=None):
        """Every window below win (the root when None), each before its
        children, as numbers."""
        found = []
        try:
            children = (self.root if win is None else self._window(win)).query_tree().children
        except xerror.XError:
            return found
        for child in children:
            found.append(child.id)
            found.extend(self.tree(child.id))
        return found

    def _poll(self):
        self.poll = self.shot()
        return self.poll

    @_traced
    def wait_box(self, seconds, colour, rect=None):
        """Captures until the colour shows (within rect): its box, or None."""
        return self.until(seconds, lambda: self._poll().box(colour, rect))

    @_traced
    def wait_gone(self, seconds, colour, rect=None):
        """Captures until the colour is gone (within rect)."""
        return bool(self.until(seconds, lambda: self._poll().none(colour, rect)))

    @_traced
    def geometry(self, win):
        """(x, y, width, height): the window's place on the screen and its
        size, or None when it is not there."""
        try:
            w = self._window(win)
            g = w.get_geometry()
            t = self.root.translate_coords(w, -g.border_width, -g.border_width)
        except xerror.XError:
            return None
        return (t.x, t.y, g.width, g.height)

    @_traced
    def outer(self, win):
        """The window's rectangle with the decorations the window manager
        puts around it (as it states them in _NET_FRAME_EXTENTS)."""
        g = self.geometry(win)
        if g is None:
            return None
        e = self.window_property(win, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = list(e)[:4] if e is not None and len(e) >= 4 else (0, 0, 0, 0)
        return (g[0] - left, g[1] - top, g[2] + left + right, g[3] + top + bottom)

    def search(self, *args):
        """The windows xdotool search finds with these options."""
        done = self.xdotool("search", *args, check=False)
        return [line.strip() for line in done.stdout.splitlines() if line.strip()]

    # ---- the program

    @_traced
    def start(self, argv, cwd=None, env=None, **popen):
        """Starts argv as the program driven; its output goes to the work
        folder's lumette.out and lumette.err. env is its whole environment
        (this one's when None); further keywords go to subprocess.Popen,
        and may name other standard streams."""
        streams = {"stdin": subprocess.DEVNULL}
        if "stdout" not in popen:
            streams["stdout"] = self._open("lumette.out")
        if "stderr" not in popen:
            streams["stderr"] = self._open("lumette.err")
        streams.update(popen)
        self.proc = subprocess.Popen([str(a) for a in argv], cwd=cwd, env=env, **streams)
        self.pid = self.proc.pid
        self.status = None
        return self.proc

    @_traced
    def start_lumette(self, binary, args=(), cwd=None, env=None):
        """Starts the program and waits for its frame to show its MDI area."""
        self.start([binary] + list(args), cwd=cwd, env=env)
        if not self.until(20, self.find_frame):
            self.fail("no window named '%s' appeared" % FRAME_NAME)
        self.measure()

    def find_frame(self):
        if self.proc.poll() is not None:
            self.fail("the program ended at start-up")
        found = self.search("--onlyvisible", "--name", "^%s$" % FRAME_NAME)
        self.frame = found[0] if found else None
        return self.frame is not None

    @_traced
    def measure(self):
        """The frame's place and size (its client area, without the window
        manager's decorations), the MDI area below its menu bar, the menu
        bar's titles."""
        g = self.geometry(self.frame)
        if g is None:
            self.fail("the frame has no geometry")
        self.fx, self.fy, self.fw, self.fh = g
        # The MDI area's colour, from the frame's bottom right corner once
        # it has painted, and then the menu bar's height: the first row
        # that has it.
        if not self.until(20, self._frame_painted):
            self.fail("the frame did not paint its MDI area")
        column = self.poll.packed[self.fy:self.fy + self.fh // 2, self.fx + self.fw - 3]
        rows = numpy.flatnonzero(column == _key(self.mdi_colour))
        self.mdi_top = self.fy + (int(rows[0]) if rows.size else 0)
        self.mdi_h = self.fy + self.fh - self.mdi_top
        if not self.fy < self.mdi_top < self.fy + 60:
            self.fail("could not find the menu bar's lower edge (MDI area from y %d)" % self.mdi_top)
        self.log("frame %s at %d,%d %dx%d, MDI area from y %d, colour %s"
                 % (self.frame, self.fx, self.fy, self.fw, self.fh, self.mdi_top,
                    ",".join(map(str, self.mdi_colour))))
        self._find_titles()

    def _frame_painted(self):
        shot = self._poll()
        right = self.fx + self.fw - 3
        self.mdi_colour = shot.pixel(right, self.fy + self.fh - 3)
        menu = shot.pixel(right, self.fy + 2)
        return self.mdi_colour is not None and self.mdi_colour != menu and self.mdi_colour != BLACK

    def _find_titles(self):
        """The horizontal centres of the menu bar's titles, from the dark
        pixels of their text: runs of dark columns closer than 8 px form
        one title."""
        h = self.mdi_top - self.fy
        dark, ox, _ = self.poll.dark((self.fx, self.fy + 2, self.fw // 2, h - 4))
        self.titles = _runs(numpy.flatnonzero(dark.any(axis=0)).tolist(), 8, ox)
        self.title_y = (self.fy + self.mdi_top) // 2
        if len(self.titles) < 3:
            self.fail("found %d menu titles in the menu bar, not 3" % len(self.titles))
        self.log("menu titles at x %s, y %d" % (" ".join(map(str, self.titles)), self.title_y))

    @_traced
    def focus(self):
        if self.xdotool("windowfocus", "--sync", self.frame, check=False).returncode != 0:
            self.fail("could not focus the frame")

    @_traced
    def keys(self, *keys):
        """Keys to the frame, as xdotool names them."""
        self.focus()
        if self.xdotool("key", "--delay", "60", *keys, check=False).returncode != 0:
            self.fail("xdotool key " + " ".join(keys))

    @_traced
    def click(self, x, y):
        self.xdotool("mousemove", x, y, "click", "1")

    def popups(self):
        """The visible top-level windows of the program other than its frame."""
        return [w for w in self.search("--onlyvisible", "--pid", str(self.pid), "--class", ".")
                if w != self.frame]

    def find_popup(self, exclude=()):
        """True when one of the program's windows but its frame shows (one
        not in exclude): xd.popup."""
        found = [w for w in self.popups() if w not in exclude]
        self.popup = found[0] if found else None
        return self.popup is not None

    def popup_closed(self):
        return self.popup not in self.popups()

    @staticmethod
    def menu_rows(shot, rect):
        """The vertical centres of the entries of a menu shown in rect:
        text is darker than half grey, a separator line is not; a
        highlighted entry is a dark band of its own height, so it still
        counts once."""
        x, y, w, h = rect
        return shot.dark_rows((x + 20, y + 2, w - 40, h - 4), 2)

    @_traced
    def open_menu(self, title):
        """Opens menu title (1-based) with a click; the vertical centres of
        its entries, found from the rows that hold dark text."""
        # A window that is going (a dialog just closed, the last menu) is
        # let go first, and never taken for the menu: the menu is the
        # window that comes with the click.
        self.until(5, lambda: not self.popups())
        showing = set(self.popups())
        self.click(self.titles[title - 1], self.title_y)
        if not self.until(5, self.find_popup, showing):
            self.fail("menu %d did not open" % title)
        # Read the entries once two readings in a row agree on the popup's
        # place and size and on its entries, so that a popup still being
        # laid out or painted (the window list's entries come in as it
        # opens) is not taken at its word.
        before = None
        self.items = []
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            self.popup_rect = self.geometry(self.popup)
            if self.popup_rect is None:
                self.items = []
                break
            shot = self.shot()
            # A popup mapped but not yet painted shows dark throughout, one
            # dark band that would read as one entry; a menu is light.
            dark, _, _ = shot.dark(self.popup_rect)
            if dark.size == 0 or dark.mean() >= 0.5:
                before = None
                time.sleep(0.05)
                continue
            self.items = self.menu_rows(shot, self.popup_rect)
            now = (self.popup_rect, self.items)
            if self.items and now == before:
                break
            before = now
            time.sleep(0.05)
        self.log("menu %d at %s, entries at y %s"
                 % (title, self.popup_rect, " ".join(map(str, self.items))))
        if not self.items:
            self.fail("menu %d shows no entries" % title)
        return self.items

    @_traced
    def menu(self, title, item):
        """Clicks menu title (1-based), then its item-th entry."""
        self.open_menu(title)
        if item > len(self.items):
            self.fail("menu %d has %d entries, not %d" % (title, len(self.items), item))
        x, _, w, _ = self.popup_rect
        self.click(x + w // 2, self.items[item - 1])
        if not self.until(5, self.popup_closed):
            self.fail("menu %d did not close after a click on entry %d" % (title, item))

    @_traced
    def menu_count(self, title):
        """The number of entries of menu title, opened with the pointer and
        closed again."""
        self.open_menu(title)
        self.xdotool("key", "Escape")
        if not self.until(5, self.popup_closed):
            self.fail("menu %d did not close on Escape" % title)
        return len(self.items)

    @_traced
    def drop(self, x, y, *files):
        """Drags files from outside onto a screen point."""
        done = self.run(["xdnd_drag", x, y] + list(files), timeout=15)
        if done.returncode != 0:
            self.fail("the drop at %d,%d failed: %s" % (x, y, (done.stdout + done.stderr).strip()))

    @_traced
    def wait_window(self, name, seconds=10):
        """Waits for a window titled exactly name; sets xd.dialog."""
        def named():
            found = self.search("--onlyvisible", "--name", "^%s$" % name)
            self.dialog = found[0] if found else None
            return self.dialog
        return self.until(seconds, named)

    @_traced
    def dialog_type(self, text):
        """Types into xd.dialog and presses Return."""
        if self.xdotool("windowfocus", "--sync", self.dialog, check=False).returncode != 0:
            self.fail("could not focus the dialog")
        if (self.xdotool("type", "--delay", "15", text, check=False).returncode != 0
                or self.xdotool("key", "Return", check=False).returncode != 0):
            self.fail("could not type into the dialog")

    @_traced
    def wait_exit(self, seconds):
        """Waits for the program to end; its status (xd.status), or None."""
        proc = self.proc
        if proc is None or not self.until(seconds, lambda: proc.poll() is not None):
            return None
        code = proc.returncode
        self.status = code if code >= 0 else 128 - code
        self.proc = None
        self.pid = None
        return self.status
