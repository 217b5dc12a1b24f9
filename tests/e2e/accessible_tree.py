#!/usr/bin/python3
"""Reads Lumette's accessible tree over AT-SPI, as a screen reader does, and
checks it: accessible_tree.py views N MINIMISED ACTIVE, or accessible_tree.py
list N.

views: the application "lumette" holds one frame, "Lumette Example", whose
children are its menu bar and the MDI area (a layered pane), nothing
unnamed between; the area holds N frames named "Lumette Client", described
"Window K of N" in the order of the window list, view MINIMISED (1-based)
also ", minimised"; exactly one of them, view ACTIVE, is marked active;
each holds the canvas it draws in.

list: the "Select Window" dialog lists "1 Lumette Client" to "N Lumette
Client".

Waits up to 10 s for the tree to say so; prints what it saw and exits with
1 when it never does."""
import sys
import time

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


def main():
    what = sys.argv[1]
    check = (lambda: check_views(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))) if what == "views" else (
        lambda: check_list(int(sys.argv[2])))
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


if __name__ == "__main__":
    sys.exit(main())
