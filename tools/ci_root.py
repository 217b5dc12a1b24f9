#!/usr/bin/env python3
"""CI on a machine with nothing on it.

Makes a clean Debian 12 root (mmdebstrap, from this machine's own apt
sources, holding nothing but apt, git and make), copies the source tree and
../shared into it, and there, as root, runs what a new user and CI run:

    make run                 (no display: the tour on a virtual one)
    make test WERROR=1       (the whole suite, warnings as errors)
    make lint                (layout, shell scripts, clang-tidy)
    make package             (the Debian package, built the way Debian does)

Nothing but the make targets installs a package in that root, so a package
missing from tools/deps.sh fails here, whatever this machine has installed.

Then a second clean root installs the package with apt from the archive,
runs the installed program on a virtual display through a dropped picture
and File, Exit, shows both man pages, purges the package and checks that
nothing of it is left behind.

    tools/ci_root.py [--keep] [--only STEP,...]

Run as root (it makes roots, mounts and chroots). What outlives a run (the
root tarball, made once a day; the apt archives; clang-tidy's stamps) lives
in LUMETTE_CI_CACHE (/var/cache/lumette-ci by default), outside the tree,
and can be thrown away at any time: only the run's time depends on it.
"""

import argparse
import datetime
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
SOURCE = Path(__file__).resolve().parent.parent
CACHE = Path(os.environ.get("LUMETTE_CI_CACHE", "/var/cache/lumette-ci"))
# Where the tree and ../shared stand inside a root.
INSIDE_TREE = "/work/lumette"
INSIDE_SHARED = "/work/shared"
INSIDE_TIDY = "/var/cache/lumette-tidy"
# What the root holds before the project's files add anything.
ROOT_PACKAGES = "git,make"
SUITE = "bookworm"

STEPS = [
    ("run", "make run"),
    ("test", "make test WERROR=1"),
    ("lint", "make lint"),
    ("package", "make package"),
]


def say(text):
    print(f"ci: {text}", flush=True)


def fail(text):
    say(f"FAIL: {text}")
    sys.exit(1)


def host_sources():
    """This machine's apt sources (the lists apt reads), as files mmdebstrap
    reads."""
    found = sorted(Path("/etc/apt/sources.list.d").glob("*.sources"))
    found += sorted(Path("/etc/apt/sources.list.d").glob("*.list"))
    plain = Path("/etc/apt/sources.list")
    if plain.is_file() and plain.read_text().strip():
        found.insert(0, plain)
    if not found:
        fail("no apt sources in /etc/apt to make a root from")
    return found


def host_apt_options():
    """The few apt settings of this machine that its archive needs (an
    archive snapshot older than its Valid-Until date, say)."""
    opts = []
    for conf in sorted(Path("/etc/apt/apt.conf.d").glob("*")):
        try:
            text = conf.read_text()
        except OSError:
            continue
        for line in text.splitlines():
            line = line.strip()
            if line.startswith(("Acquire::Check-Valid-Until", "Acquire::Check-Date")):
                opts.append(line.rstrip(";"))
    return opts


def root_tarball():
    """Today's clean root, made once and kept in the cache."""
    CACHE.mkdir(parents=True, exist_ok=True)
    day = datetime.date.today().strftime("%Y%m%d")
    tarball = CACHE / f"root-{SUITE}-{day}.tar"
    if tarball.is_file():
        return tarball
    for old in CACHE.glob(f"root-{SUITE}-*.tar"):
        old.unlink()
    if shutil.which("mmdebstrap") is None:
        say("installing mmdebstrap on this machine, which makes the roots")
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "update", "-q"], check=True, stdout=subprocess.DEVNULL, env=env)
        subprocess.run(["apt-get", "install", "-y", "-q", "--no-install-recommends", "mmdebstrap"],
                       check=True, stdout=subprocess.DEVNULL, env=env)
    say(f"making a clean {SUITE} root ({ROOT_PACKAGES.replace(',', ', ')} and apt)")
    partial = tarball.with_suffix(".partial.tar")
    cmd = ["mmdebstrap", "--quiet", "--variant=apt", f"--include={ROOT_PACKAGES}"]
    for opt in host_apt_options():
        cmd.append(f"--aptopt={opt}")
    cmd += [SUITE, str(partial)] + [str(s) for s in host_sources()]
    subprocess.run(cmd, check=True)
    partial.rename(tarball)
    return tarball


class Root:
    """A clean root unpacked from the tarball into a scratch folder; each
    command runs in it in a mount and PID namespace of its own, so that
    nothing it starts outlives it and no mount is left behind."""

    def __init__(self, tarball, name, keep):
        self.dir = Path(tempfile.mkdtemp(prefix=f"lumette-ci-{name}-", dir="/var/tmp"))
        self.keep = keep
        subprocess.run(["tar", "-C", str(self.dir), "-xf", str(tarball)], check=True)
        for f in ("/etc/resolv.conf", "/etc/hosts"):
            if Path(f).exists():
                shutil.copyfile(f, self.dir / f.lstrip("/"), follow_symlinks=True)
        self.binds = []

    def bind(self, host_dir, inside):
        host_dir = Path(host_dir)
        host_dir.mkdir(parents=True, exist_ok=True)
        (self.dir / inside.lstrip("/")).mkdir(parents=True, exist_ok=True)
        self.binds.append((str(host_dir), inside))

    def path(self, inside):
        return self.dir / inside.lstrip("/")

    def run(self, command, cwd="/", env=None, check=True):
        root = shlex.quote(str(self.dir))
        mounts = [
            f"mount --rbind /dev {root}/dev",
            f"mount -t proc proc {root}/proc",
            f"mount -t sysfs sysfs {root}/sys",
            # This machine's own /tmp: the X servers the tests start take
            # their display numbers by lock files there, so that none takes
            # a number a server outside the root already has (the servers'
            # abstract sockets are shared with this machine).
            f"mount --bind /tmp {root}/tmp",
        ]
        for host_dir, inside in self.binds:
            mounts.append(f"mount --bind {shlex.quote(host_dir)} {root}{shlex.quote(inside)}")
        variables = {"PATH": ROOT_PATH, "HOME": "/root", "LANG": "C.UTF-8", "TERM": "dumb",
                     "DEBIAN_FRONTEND": "noninteractive"}
        if os.environ.get("CI"):
            variables["CI"] = os.environ["CI"]
        variables.update(env or {})
        inner = "cd {} && {}".format(shlex.quote(cwd), command)
        enter = "exec chroot {} /usr/bin/env -i {} /bin/bash -c {}".format(
            root, " ".join(shlex.quote(f"{k}={v}") for k, v in variables.items()), shlex.quote(inner))
        script = "set -e; mount --make-rprivate /; " + "; ".join(mounts) + "; " + enter
        result = subprocess.run(["unshare", "--mount", "--pid", "--fork", "/bin/sh", "-c", script])
        if check and result.returncode != 0:
            raise StepFailed(command, result.returncode)
        return result.returncode

    def remove(self):
        if self.keep:
            say(f"root kept in {self.dir}")
            return
        subprocess.run(["rm", "-rf", "--one-file-system", str(self.dir)], check=False)


class StepFailed(Exception):
    def __init__(self, command, status):
        super().__init__(f"'{command}' failed with status {status}")


def copy_tree(root):
    """The tree as git sees it (tracked and new files, not what is ignored,
    so no build folder), with its .git, and ../shared beside it."""
    dest = root.path(INSIDE_TREE)
    dest.mkdir(parents=True)
    listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z", "-co", "--exclude-standard"],
                            check=True, capture_output=True).stdout.split(b"\0")
    for name in listed:
        if not name:
            continue
        src = SOURCE / os.fsdecode(name)
        if not src.is_file() and not src.is_symlink():
            continue  # deleted in the work tree
        target = dest / os.fsdecode(name)
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(src, target, follow_symlinks=False)
    # The history comes as a clone (the tree may be a worktree, whose .git
    # is a pointer); its index then takes the files as copied, new ones too.
    clone = root.path("/work/clone")
    subprocess.run(["git", "clone", "--quiet", "--no-checkout", "--no-local", str(SOURCE), str(clone)],
                   check=True)
    (clone / ".git").rename(dest / ".git")
    clone.rmdir()
    subprocess.run(["git", "-C", str(dest), "add", "-A"], check=True)
    shared = SOURCE.parent / "shared"
    if shared.is_dir():
        shutil.copytree(shared, root.path(INSIDE_SHARED), symlinks=True)
    else:
        say("no ../shared beside the tree: the tests that need it will be skipped")


def timed(name, action):
    start = time.monotonic()
    say(f"--- {name}")
    action()
    minutes = (time.monotonic() - start) / 60
    say(f"--- {name}: done in {minutes:.1f} min")
    return minutes


def find_deb(root):
    debs = sorted(root.path(f"{INSIDE_TREE}/build/package").glob("lumette_*.deb"))
    if len(debs) != 1:
        fail(f"make package left no single build/package/lumette_*.deb: {[str(d) for d in debs]}")
    return debs[0]


def check_installed(tarball, root1, keep):
    """A second clean root: the package installed from the archive, run,
    its man pages shown, purged, and nothing of it left."""
    deb = find_deb(root1)
    root = Root(tarball, "install", keep)
    try:
        check = "/opt/lumette-check"
        dest = root.path(check)
        dest.mkdir(parents=True)
        shutil.copy2(deb, dest)
        # The harness: the drop tool the tests use, a sample picture, this
        # script and the package set it needs, all from the first root.
        shutil.copy2(root1.path(f"{INSIDE_TREE}/build/bin/xdnd_drag"), dest)
        shutil.copy2(root1.path(f"{INSIDE_TREE}/build/samples/arrow-24bit.bmp"), dest)
        shutil.copy2(Path(__file__), dest / "ci_root.py")
        shutil.copy2(SOURCE / "tools/deps.sh", dest / "deps.sh")
        root.bind(CACHE / "apt", "/var/cache/apt/archives")
        (CACHE / "apt" / "partial").mkdir(exist_ok=True)
        root.run(f"{check}/deps.sh installcheck", cwd=check)
        root.run(f"python3 {check}/ci_root.py --inside-install-check {check}/{deb.name}", cwd=check)
    finally:
        root.remove()


# --- inside the second root ---------------------------------------------

# What the package's files may leave in a root that no package owns: the
# package manager's own records and caches, logs, and scratch places.
VOLATILE = ("/proc", "/sys", "/dev", "/run", "/tmp", "/var/tmp", "/var/cache", "/var/log",
            "/var/lib/apt", "/var/lib/dpkg", "/root", "/opt/lumette-check", "/etc/ld.so.cache")


def file_list():
    found = set()
    for top, dirs, files in os.walk("/"):
        if top.startswith(VOLATILE) or top in VOLATILE:
            dirs[:] = []
            continue
        dirs[:] = [d for d in dirs if os.path.join(top, d) not in VOLATILE]
        for name in files + [d for d in dirs if os.path.islink(os.path.join(top, d))]:
            found.add(os.path.join(top, name))
        found.add(top)
    return found


def sh(*cmd, **kw):
    return subprocess.run(list(cmd), check=True, **kw)


def read_xwd(data):
    """Width, height and an rgb lookup of an xwd -root dump (ZPixmap, 24 or
    32 bits a pixel, as Xvfb gives)."""
    be = lambda off: int.from_bytes(data[off:off + 4], "big")
    header_size, _version, _fmt, _depth, width, height = (be(i * 4) for i in range(6))
    byte_order, bits_per_pixel, bytes_per_line = be(28), be(44), be(48)
    red_mask, green_mask, blue_mask = be(60), be(64), be(68)
    ncolors = be(76)
    pixels = data[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = (shift(red_mask), shift(green_mask), shift(blue_mask))

    def rgb(x, y):
        off = y * bytes_per_line + x * step
        value = int.from_bytes(pixels[off:off + step], order)
        return tuple((value & m) >> s for m, s in zip((red_mask, green_mask, blue_mask), shifts))

    return width, height, rgb


def red_pixels(box):
    x0, y0, x1, y1 = box
    width, height, rgb = read_xwd(subprocess.run(["xwd", "-root", "-silent"], check=True,
                                                 capture_output=True).stdout)
    count = 0
    for y in range(max(0, y0), min(height, y1), 2):
        for x in range(max(0, x0), min(width, x1), 2):
            r, g, b = rgb(x, y)
            if r > 200 and g < 50 and b < 50:
                count += 1
    return count


def until(seconds, probe):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = probe()
        if value:
            return value
        time.sleep(0.25)
    return None


def inside_install_check(deb):
    check = os.path.dirname(deb)
    before = file_list()
    say(f"apt-get install {os.path.basename(deb)}")
    sh("apt-get", "install", "-y", "-q", "--no-install-recommends", deb, stdout=subprocess.DEVNULL)
    package_files = subprocess.run(["dpkg-query", "-L", "lumette"], check=True, capture_output=True,
                                   text=True).stdout.split()
    for page in ("lumette", "bmpdump"):
        shown = subprocess.run(["man", "-P", "cat", page], capture_output=True, text=True,
                               env=dict(os.environ, MANWIDTH="80"))
        if shown.returncode != 0 or "SYNOPSIS" not in shown.stdout or page not in shown.stdout:
            fail(f"man {page} shows no page: {shown.stderr.strip()}")
    say("man lumette and man bmpdump show their pages")

    # The installed program on a virtual display, through a dropped picture
    # and File, Exit.
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-noreset", "-screen", "0",
                             "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = os.read(read_fd, 16).decode().strip()
    os.close(read_fd)
    if not number:
        fail("Xvfb did not start")
    os.environ["DISPLAY"] = f":{number}"
    log = open("/tmp/lumette.log", "w")
    program = subprocess.Popen(["/usr/bin/lumette"], cwd="/tmp", stdout=log, stderr=log)
    try:
        def frame():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lumette Example$"],
                                 capture_output=True, text=True).stdout.split()
            return out[0] if out else None

        window = until(30, frame)
        if not window:
            fail("the installed program showed no frame")
        geometry = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], check=True, capture_output=True,
            text=True).stdout.split())
        x, y, w, h = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        box = (x, y, x + w, y + h)
        if red_pixels(box):
            fail("the frame shows red before anything was dropped")
        out = subprocess.run(["timeout", "15", f"{check}/xdnd_drag", str(x + w // 2), str(y + h * 2 // 3),
                              f"{check}/arrow-24bit.bmp"], capture_output=True, text=True)
        if out.returncode != 0:
            fail(f"the drop failed: {out.stdout}{out.stderr}")
        if not until(15, lambda: red_pixels(box) > 50):
            fail("the installed program did not draw the dropped picture")
        say("the installed program drew a dropped picture")
        sh("xdotool", "windowfocus", "--sync", window)
        sh("xdotool", "key", "--delay", "100", "alt+f", "x")
        try:
            status = program.wait(15)
        except subprocess.TimeoutExpired:
            fail("the installed program was still running 15 s after File, Exit")
        if status != 0:
            fail(f"File, Exit ended the installed program with status {status}")
        say("File, Exit ended it with status 0")
    finally:
        if program.poll() is None:
            program.kill()
        xvfb.terminate()
        xvfb.wait()
        log.close()

    sh("apt-get", "purge", "-y", "-q", "lumette", stdout=subprocess.DEVNULL)
    sh("apt-get", "autoremove", "--purge", "-y", "-q", stdout=subprocess.DEVNULL)
    left = sorted(f for f in package_files if os.path.lexists(f) and not os.path.isdir(f))
    if left:
        fail(f"apt-get purge lumette left its files: {left}")
    new = sorted(file_list() - before)
    if new:
        fail(f"after the purge, the root holds {len(new)} files it did not before: {new[:40]}")
    say("apt-get purge lumette left nothing behind")


# --- the run ----------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--keep", action="store_true", help="keep the roots (for a look inside)")
    parser.add_argument("--only", help="only these steps, e.g. test,package (and install)")
    parser.add_argument("--inside-install-check", metavar="DEB", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.inside_install_check:
        inside_install_check(args.inside_install_check)
        return
    if os.geteuid() != 0:
        fail("run as root: it makes Debian roots and enters them (sudo tools/ci_root.py)")
    wanted = args.only.split(",") if args.only else [name for name, _ in STEPS] + ["install"]

    times = {}
    tarball = root_tarball()
    root = Root(tarball, "build", args.keep)
    passed = failed = 0
    try:
        copy_tree(root)
        root.bind(CACHE / "apt", "/var/cache/apt/archives")
        (CACHE / "apt" / "partial").mkdir(exist_ok=True)
        root.bind(CACHE / "tidy", INSIDE_TIDY)
        for name, command in STEPS:
            if name not in wanted:
                continue
            try:
                times[name] = timed(command, lambda: root.run(
                    command, cwd=INSIDE_TREE, env={"LUMETTE_TIDY_STAMPS": INSIDE_TIDY}))
                passed += 1
            except StepFailed as e:
                say(f"FAIL: {e}")
                failed += 1
                break
        if not failed and "install" in wanted:
            try:
                times["install"] = timed("install, run and purge the package in a second clean root",
                                         lambda: check_installed(tarball, root, args.keep))
                passed += 1
            except (StepFailed, SystemExit) as e:
                say(f"FAIL: the install check: {e}")
                failed += 1
    finally:
        root.remove()
    for name, minutes in times.items():
        say(f"{name}: {minutes:.1f} min")
    print(f"ci: {passed} passed, {failed} failed", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
