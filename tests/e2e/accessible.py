#!/usr/bin/python3
"""The accessible tree over AT-SPI, as a screen reader walks it, on a private
D-Bus session with its own accessibility bus (skipped, status 77, where none
can be started): the frame, its menu bar and MDI area, three views told
apart by their numbers, the active one and the minimised one marked; with
ten views, the "Select Window" dialog numbers them.
    accessible.py LUMETTE

Each look at the tree is a process of its own, so that nothing the
accessibility library kept from an earlier look stands in for the tree as
it is now:
    accessible.py --tree views N MINIMISED ACTIVE
        the application "lumette" holds one frame, "Lumette Example", whose
        children are its menu bar and the MDI area (a layered pane), nothing
        unnamed between; the area holds N frames named "Lumette Client",
        described "Window K of N" in the order of the window list, view
        MINIMISED (1-based) also ", minimised"; exactly one of them, view
        ACTIVE, is marked active; each holds the canvas it draws in.
    accessible.py --tree list N
        the "Select Window" dialog lists "1 Lumette Client" to "N Lumette
        Client".
It waits up to 10 s for the tree to say so; it prints what it saw and
exits with 1 when it never does.
"""
import os
import shutil
import subprocess
import sys
import time

PYTHON = "/usr/bin/python3"
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


# ---- looking at the tree (accessible.py --tree ...)

def tree_check(argv):
    import pyatspi

    def app():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == "lumette":
                return a
        return None

    def children(acc):
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]

    def states(acc):
        return {pyatspi.stateToString(s) for s in acc.getState().getStates()}

    def check_views(n, minimised, active_view):
        a = app()
        if a is None:
            return "no application named lumette on the bus"
        frames = [c for c in children(a) if c.getRoleName() == "frame" and c.name == "Lumette Example"]
        if len(frames) != 1:
            return f"the application's children are {[(c.getRoleName(), c.name) for c in children(a)]}"
        frame = frames[0]
        kids = [(c.getRoleName(), c.name) for c in children(frame)]
        if kids != [("menu bar", ""), ("layered pane", "")]:
            return f"the frame holds {kids}, not its menu bar and the MDI area"
        area = children(frame)[1]
        views = children(area)
        seen = [(v.getRoleName(), v.name, v.description, sorted(states(v) & {"active"})) for v in views]
        want = []
        for k in range(1, n + 1):
            d = f"Window {k} of {n}" + (", minimised" if k == minimised else "")
            want.append(("frame", "Lumette Client", d))
        if [s[:3] for s in seen] != want:
            return f"the MDI area holds {seen}, not {want}"
        active = [k + 1 for k, v in enumerate(views) if "active" in states(v)]
        if active != [active_view]:
            return f"views {active} are marked active, not view {active_view} alone ({seen})"
        for v in views:
            if "focusable" not in states(v):
                return f"view {v.description} is not focusable"
            inside = [c.getRoleName() for c in children(v)]
            if inside != ["canvas"]:
                return f"view {v.description} holds {inside}, not the canvas it draws in"
        return None

    def find(acc, role, depth=0):
        if acc.getRoleName() == role:
            yield acc
        if depth < 12:
            for c in children(acc):
                if c is not None:
                    yield from find(c, role, depth + 1)

    def check_list(n):
        a = app()
        if a is None:
            return "no application named lumette on the bus"
        dialogs = [c for c in children(a) if c.name == "Select Window"]
        if not dialogs:
            return f"no window named 'Select Window' among {[(c.getRoleName(), c.name) for c in children(a)]}"
        items = [i.name for lst in find(dialogs[0], "list") for i in children(lst)]
        want = [f"{k} Lumette Client" for k in range(1, n + 1)]
        if items != want:
            return f"the dialog lists {items}, not {want}"
        return None

    if argv[0] == "views":
        def check():
            return check_views(int(argv[1]), int(argv[2]), int(argv[3]))
    else:
        def check():
            return check_list(int(argv[1]))
    why = "not checked"
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            why = check()
        except Exception as e:  # the tree changes while it is read
            why = f"{type(e).__name__}: {e}"
        if why is None:
            return 0
        time.sleep(0.2)
    print(f"FAIL: {why}", file=sys.stderr)
    return 1


# ---- the scenario

def skip(why):
    print("skipped: " + why)
    sys.stdout.flush()
    raise SystemExit(77)


def in_own_session():
    """Runs this script again on a session bus of its own, ended with the
    test; dbus-daemon's complaint that it cannot raise its descriptor
    limit is left out of the output."""
    read_end, write_end = os.pipe()
    subprocess.Popen(["grep", "--line-buffered", "-v", "Failed to set fd limit"],
                     stdin=read_end, stdout=2)
    os.close(read_end)
    os.dup2(write_end, 2)
    os.close(write_end)
    os.environ["LUMETTE_A11Y_SESSION"] = "1"
    os.execvp("dbus-run-session",
              ["dbus-run-session", "--", PYTHON, os.path.abspath(__file__)] + sys.argv[1:])


def scenario(lumette):
    for tool in ("dbus-run-session", LAUNCHER, PYTHON):
        if shutil.which(tool) is None:
            skip("no %s (tools/deps.sh test installs dbus-daemon, at-spi2-core, python3-pyatspi)" % tool)
    if subprocess.run([PYTHON, "-c", "import pyatspi"], stdin=subprocess.DEVNULL,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        skip("no pyatspi for %s (python3-pyatspi)" % PYTHON)
    if not os.environ.get("LUMETTE_A11Y_SESSION"):
        in_own_session()

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
    import xdrive

    def tree(*args):
        """The tree looked at by a process of its own."""
        try:
            done = subprocess.run([PYTHON, os.path.abspath(__file__), "--tree"] + [str(a) for a in args],
                                  stdin=subprocess.DEVNULL, timeout=60)
        except subprocess.TimeoutExpired:
            print("FAIL: the accessibility bus did not answer in 60 s", file=sys.stderr)
            return False
        return done.returncode == 0

    with xdrive.Session(prefix="lumette-e2e-accessible-") as xd:
        log_path = os.path.join(xd.work, "a11y-bus.log")
        # The accessibility bus, its launcher started here (and stopped at
        # the end), and its registry answering before the program starts:
        # Qt's bridge waits for the registry at start-up.
        with open(log_path, "ab") as log:
            bus = subprocess.Popen([LAUNCHER, "--launch-immediately"], stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log)
        try:
            def bus_owned():
                # (Asked without starting one: a second launcher would race
                # this one.)
                if bus.poll() is not None:
                    skip("the accessibility bus did not start: " + xdrive.last_line(log_path))
                done = xd.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                               "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                               "string:org.a11y.Bus"])
                return "boolean true" in done.stdout

            xd.until(20, bus_owned) or skip("no accessibility bus came up on the private session")
            with open(log_path, "ab") as log:
                try:
                    answered = subprocess.run(
                        [PYTHON, "-c", "import pyatspi; pyatspi.Registry.getDesktop(0).childCount"],
                        stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=30).returncode == 0
                except subprocess.TimeoutExpired:
                    answered = False
            answered or skip("the accessibility registry did not answer: " + xdrive.last_line(log_path))
            # Accessibility switched on as a screen reader switches it on.
            done = xd.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                           "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                           "string:IsEnabled", "variant:boolean:true"])
            done.returncode == 0 or xd.fail("could not switch accessibility on")
            xd.start_wm()
            xd.start_lumette(lumette)

            # Three views; the second made active from the window list and
            # minimised from its system menu, then the first made active.
            xd.keys("alt+w", "n", "alt+w", "n", "alt+w", "n")
            xd.keys("alt+f", "2")
            time.sleep(0.3)
            xd.keys("alt+minus", "n")
            time.sleep(0.3)
            xd.keys("alt+f", "1")
            tree("views", 3, 2, 1) or xd.fail("the accessible tree of three views")

            # Ten views in all: the tenth in the dialog the window list
            # offers.
            for _ in range(7):
                xd.keys("alt+w", "n")
            xd.keys("alt+f", "m")
            xd.wait_window("Select Window", 10) or xd.fail("Alt+F, M opened no 'Select Window' dialog")
            tree("list", 10) or xd.fail("the 'Select Window' list")
            xd.xdotool("key", "Escape", check=False)
        finally:
            xdrive.end(bus)
    print("ok: accessible")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--tree":
        sys.exit(tree_check(sys.argv[2:]))
    scenario(sys.argv[1])
