#!/usr/bin/python3
"""make package's Debian package, built the same way (tools/package.sh:
dpkg-buildpackage on a copy of the source tree) into a scratch folder:
lintian's verdict, its fields, what it holds (the two programs, stripped and
hardened, and nothing of the tests or benchmarks), and the program unpacked
into a scratch root and started from there on a virtual display, up to a
picture drawn. The package's build runs with nocheck: the tests it would run
are this suite's in-process ones, which run beside this test, and building
them again would only double the time. Skipped (77), after all the other
checks, where lintian is not installed (tools/deps.sh package installs it,
with debhelper).
    package.py SOURCE_DIR BUILD_DIR SAMPLES_DIR
"""
import difflib
import glob
import os
import re
import shutil
import subprocess
import sys

src, build, samples = (os.path.abspath(a) for a in sys.argv[1:4])
sys.path.insert(0, os.path.join(src, "tools"))
import xdrive  # noqa: E402
from xdrive import RED  # noqa: E402

if shutil.which("dpkg-buildpackage") is None or shutil.which("dh") is None:
    print("skipped: no dpkg-buildpackage or debhelper (tools/deps.sh package installs them)")
    sys.exit(77)
lintian = shutil.which("lintian") is not None


def output(argv):
    """What a command writes, as text; None when it fails."""
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else None


with xdrive.Session(prefix="lumette-package-") as xd:
    work = xd.work
    out_dir = os.path.join(work, "out")
    env = dict(os.environ, DEB_BUILD_OPTIONS="nocheck",
               JOBS=os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or "2")
    argv = [os.path.join(src, "tools", "package.sh")] + ([] if lintian else ["--no-lintian"]) + [out_dir]
    with open(os.path.join(work, "package.out"), "wb") as out, \
            open(os.path.join(work, "package.err"), "wb") as err:
        built = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err).returncode == 0
    with open(os.path.join(work, "package.out"), errors="replace") as f:
        printed = f.read().splitlines()
    with open(os.path.join(work, "package.err"), errors="replace") as f:
        said = f.read()
    if not built:
        sys.stderr.write(said)
        xd.fail("tools/package.sh failed")
    deb = printed[-1] if printed else ""
    debs = sorted(glob.glob(os.path.join(out_dir, "lumette_*.deb")))
    if len(debs) != 1 or debs[0] != deb or not os.path.isfile(deb):
        xd.fail("tools/package.sh made no single lumette_*.deb, or names another: %s (it printed '%s')"
                % (" ".join(debs), deb))
    if lintian:
        # tools/package.sh has failed on any error or warning; none is shown
        # either. Of its informational tags, none says that the programs
        # miss Debian's hardening or carry sections a stripped program does
        # not.
        tags = [line for line in said.splitlines()
                if re.search(r"^[EW]: |^I: .*(hardening-|binary-has-unneeded-section)", line)]
        if tags:
            print("\n".join(tags), file=sys.stderr)
            xd.fail("lintian reports the tags above")

    # The fields. The version is the one the build knows (project(), read
    # off debian/changelog), and the package's file name carries it.
    def field(name):
        return (output(["dpkg-deb", "--field", deb, name]) or "").rstrip("\n")

    with open(os.path.join(build, "CMakeCache.txt"), errors="replace") as f:
        version = next((line.split("=", 1)[1].strip() for line in f
                        if line.startswith("CMAKE_PROJECT_VERSION:STATIC=")), "")
    version or xd.fail("no CMAKE_PROJECT_VERSION in %s/CMakeCache.txt" % build)
    field("Package") == "lumette" or xd.fail("Package is '%s'" % field("Package"))
    field("Version") == version or xd.fail("Version is '%s', the build says %s" % (field("Version"), version))
    maintainer = "Lumette developers <lumette@lists.lumette.org>"
    field("Maintainer") == maintainer or xd.fail("Maintainer is '%s'" % field("Maintainer"))
    if not re.search(r"/lumette_%s_[^/]*\.deb$" % re.escape(version), deb):
        xd.fail("the file name %s does not carry the version" % deb)
    field("Section") == "graphics" or xd.fail("Section is '%s'" % field("Section"))
    description = field("Description")
    if len(description.split("\n")) < 3:
        xd.fail("the description has no long part: " + description)
    # Read off the binaries (Qt, GLU), and what is loaded without being
    # linked.
    depends = field("Depends")
    named = {re.sub(r"\(.*", "", p).replace(" ", "") for p in re.split(r"[,|]", depends)}
    for p in ("libqt6widgets6", "libglu1-mesa", "qt6-qpa-plugins", "qt6-wayland", "libegl-mesa0",
              "libgl1-mesa-dri"):
        p in named or xd.fail("Depends does not name %s: %s" % (p, depends))

    # What it holds.
    contents = []
    for line in (output(["dpkg-deb", "--contents", deb]) or "").splitlines():
        words = line.split()
        if len(words) >= 6:
            contents.append(re.sub(r"^\./", "/", words[5]))
    for f in ("/usr/bin/lumette", "/usr/bin/bmpdump", "/usr/share/applications/lumette.desktop",
              "/usr/share/icons/hicolor/scalable/apps/lumette.svg",
              "/usr/share/metainfo/org.lumette.Lumette.metainfo.xml", "/usr/share/man/man1/lumette.1.gz",
              "/usr/share/man/man1/bmpdump.1.gz", "/usr/share/doc/lumette/copyright"):
        f in contents or xd.fail("the package does not hold " + f)
    programs = sorted(f for f in contents if re.match(r"^/usr/(s?bin|lib|libexec)/.+[^/]$", f))
    if programs != ["/usr/bin/bmpdump", "/usr/bin/lumette"]:
        xd.fail("the package holds programs beyond lumette and bmpdump: " + " ".join(programs) + " ")

    # Unpacked into a scratch root: stripped programs, linked to bind all
    # symbols at start (Debian's hardening, with relro), and a copyright
    # file in Debian's machine-readable form holding the MIT licence, word
    # for word.
    root = os.path.join(work, "root")
    subprocess.run(["dpkg", "-x", deb, root], stdin=subprocess.DEVNULL).returncode == 0 \
        or xd.fail("dpkg -x failed")
    for p in ("lumette", "bmpdump"):
        program = os.path.join(root, "usr", "bin", p)
        sections = output(["readelf", "-S", "-W", program])
        sections is not None or xd.fail("%s is not an ELF program" % p)
        if any(s in sections for s in (" .symtab ", " .debug_info ", " .comment ")):
            xd.fail("/usr/bin/%s is not stripped" % p)
        dynamic = output(["readelf", "-d", "-W", program]) or ""
        if not re.search(r"FLAGS.*BIND_NOW|FLAGS_1.*NOW", dynamic):
            xd.fail("/usr/bin/%s is not linked with -z now" % p)
        "GNU_RELRO" in (output(["readelf", "-l", "-W", program]) or "") \
            or xd.fail("/usr/bin/%s has no RELRO segment" % p)
    with open(os.path.join(root, "usr", "share", "doc", "lumette", "copyright"), errors="replace") as f:
        copyright = f.read().splitlines()
    first = copyright[0] if copyright else ""
    if first != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
        xd.fail("the copyright file is not in the machine-readable format: " + first)
    # The licence's text, past its title and copyright line, as the
    # stand-alone paragraph "License: Expat" holds it (one space in, "."
    # for a blank line).
    start = next((i + 1 for i, line in enumerate(copyright)
                  if line == "License: Expat" and (i == 0 or copyright[i - 1] == "")), len(copyright))
    licence = [re.sub(r"^\.$", "", re.sub(r"^ ", "", line)) for line in copyright[start:]]
    with open(os.path.join(src, "LICENSE"), errors="replace") as f:
        want = f.read().splitlines()[4:]
    if licence != want:
        sys.stderr.writelines(line + "\n" for line in difflib.unified_diff(
            want, licence, "LICENSE", "copyright", lineterm=""))
        xd.fail("the copyright file does not hold the text of LICENSE")
    dump = subprocess.run([os.path.join(root, "usr", "bin", "bmpdump"), samples + "/arrow-24bit.bmp"],
                          stdin=subprocess.DEVNULL, capture_output=True)
    dump.stdout[:2] == b"P6" or xd.fail("the unpacked bmpdump writes no PPM")

    # The unpacked program starts, paints its frame, and draws a picture
    # dropped on it.
    xd.start_lumette(os.path.join(root, "usr", "bin", "lumette"))
    xd.drop(xd.fx + xd.fw // 2, xd.mdi_top + xd.mdi_h // 2, samples + "/arrow-24bit.bmp")
    xd.wait_box(5, RED) or xd.fail("the unpacked program did not draw the dropped picture")
    xd.keys("alt+f", "x")
    if xd.wait_exit(5) is None:
        xd.fail("the unpacked program was still running 5 s after Alt+F, X")
    xd.status == 0 or xd.fail("Exit ended the unpacked program with status %d" % xd.status)

# All checked; the scratch folder has gone with the session.
if not lintian:
    print("skipped: the package passed its checks, but lintian is not installed (tools/deps.sh package installs it)")
    sys.exit(77)
print("ok: package " + os.path.basename(deb))
