#!/usr/bin/env python3
"""make mutate: does the suite notice when the application is wrong?

    mutate.py run [--all] [--in-process] [TEXT]
    mutate.py list SOURCE_DIR              the changes' names, one a line
    mutate.py generate SOURCE_DIR OUT_DIR  OUT_DIR/list.tsv (number, file and
                                           name of each change) and, for each
                                           change, OUT_DIR/<number>: the whole
                                           file as the change leaves it
    mutate.py explained SOURCE_DIR LIST    the names LIST (tools/mutate.explained)
                                           explains; complains of a name under
                                           no comment or no longer made

`run` makes single-fault changes to shell/, view/ and texture/ and tries each
one alone in a scratch copy of the tree: rebuilt incrementally, then the
tests that can see the application, until one fails. It prints every change
that no test caught, every change that did not compile, and last one line
with each count: caught by a test, caught by a hang (a part of the suite
that ran out of time), not caught, did not compile, explained. A change
that does not compile is never counted as caught. It exits with 0 when
nothing was left not caught.

TEXT tries only the changes whose name holds it (a file, a routine, ...).
--in-process runs only the first part of the suite (below): a quick look for
gaps, whose survivors the rest of the suite may still catch. The changes
that tools/mutate.explained explains (a comment there says why no user or
caller could tell them apart from the program as it is) are not tried;
--all tries them too, and names any that a test catches.

The suite, in the order it runs, each part only if the one before passed:
  1. the application in-process (test_app, test_app_nogl: label app), then
     test_app again built with AddressSanitizer and UBSan (app_asan), where a
     write past a buffer shows;
  2. the built program under Xvfb (label e2e: every scenario that starts it,
     so not e2e.install, e2e.samples and the driver's own e2e.xdrive);
  3. the Windows build under Wine (label windows; skips without MinGW-w64 or
     Wine).
Left out: the platform layer's own tests, which never run the application;
fuzzing, endurance and the other sanitized tests; and the checks of the
installation and the package, which look at files and not at behaviour.

The copies live in build/mutate/ (MUTATE_DIR), one tree and two builds
(plain and sanitized) for each worker, built without optimisation for speed
and kept for the next run.
JOBS (default 2) is the number of cores to use: JOBS / 2 workers (at least
one; MUTATE_WORKERS sets it), each trying its own changes and building and
testing with the rest of the cores shared out. MUTATE_TIMEOUT (default 15)
is the seconds an in-process test program may take.

Every change is one of:
  - a number:      0 becomes 1, 1 becomes 0, any other n becomes n + 1
                   (in code, in tables and in #define lines);
  - a comparison:  ==, !=, <, <=, >, >= negated (== to !=, < to >= ...),
                   and a logical ! dropped;
  - a logic:       && for ||, || for &&;
  - an operator:   a binary + - * / % << >>, a compound += -= *= /= and
                   ++ -- each for its opposite (+ for -, * for / ...; % for *);
  - a truth:       TRUE for FALSE, FALSE for TRUE (and true, false);
  - a constant:    a named constant for another of its family (FAMILIES:
                   MDITILE_VERTICAL for MDITILE_HORIZONTAL, one WM_ message for
                   another, ...);
  - a flag:        one name of an `A | B | ...` expression dropped;
  - a condition:   an if's condition negated;
  - a string:      its last character dropped ("" becomes "x");
  - a statement:   a statement of a routine (a call, an assignment, a return,
                   a break, a whole if, for or while, a block; never a
                   declaration) replaced by an empty block;
  - a swap:        two call statements next to each other in one block,
                   exchanged.
A change's name says what it does and where, without a line number, so that
it stays the same while the code around it moves: the file, the routine or
table it is in, and the text it changes.
"""
import os
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

FOLDERS = ("shell", "view", "texture")
SUFFIXES = (".cpp", ".h")

NUMBER = r"(?:0[xX][0-9a-fA-F]+|(?:[0-9]+\.[0-9]*|\.[0-9]+|[0-9]+)(?:[eE][+-]?[0-9]+)?)[uUlLfF]*"
TOKEN = re.compile(
    r"""
    (?P<ws>[ \t\r\n]+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<pp>(?<![^\n])[ \t]*\#(?:\\\n|[^\n])*)
  | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])*')
  | (?P<number>""" + NUMBER + r""")
  | (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<punct>->|::|\+\+|--|<<=|>>=|<=|>=|==|!=|&&|\|\||<<|>>|[-+*/%&|^!=<>]=?|[{}()\[\];,.?:~])
    """,
    re.X | re.S,
)

KEYWORDS = {
    "if", "else", "for", "while", "do", "switch", "case", "default", "return", "break", "continue",
    "sizeof", "static_cast", "reinterpret_cast", "const_cast", "dynamic_cast", "const", "static",
    "struct", "namespace", "using", "typedef", "auto", "extern", "inline", "constexpr", "true", "false",
}
# Words that name a type: a `*` after one declares a pointer.
TYPE_WORDS = {"void", "char", "int", "bool", "float", "double", "long", "short", "unsigned", "signed", "auto"}
TEMPLATES = {"static_cast", "reinterpret_cast", "const_cast", "dynamic_cast", "numeric_limits"}
NEGATED = {"==": "!=", "!=": "==", "<": ">=", ">=": "<", ">": "<=", "<=": ">"}
LOGIC = {"&&": "||", "||": "&&"}
ARITHMETIC = {
    "+": "-", "-": "+", "*": "/", "/": "*", "%": "*", "<<": ">>", ">>": "<<",
    "+=": "-=", "-=": "+=", "*=": "/=", "/=": "*=", "++": "--", "--": "++",
}
TRUTH = {"TRUE": "FALSE", "FALSE": "TRUE", "true": "false", "false": "true"}

# Named constants and the family each belongs to: a use of one becomes the
# next of its family (the first after the last). Every name here exists on
# both platforms. A case label becomes the next one that labels no other case
# in its file, so that the switch still compiles.
FAMILIES = [
    ["WM_CREATE", "WM_DESTROY", "WM_PAINT", "WM_TIMER", "WM_ERASEBKGND", "WM_DROPFILES",
     "WM_WINDOWPOSCHANGED", "WM_COMMAND", "WM_SIZE", "WM_CLOSE"],
    ["WM_MDITILE", "WM_MDICASCADE", "WM_MDIICONARRANGE"],
    ["WM_MDIGETACTIVE", "WM_MDINEXT"],
    ["MDITILE_VERTICAL", "MDITILE_HORIZONTAL"],
    ["CS_HREDRAW", "CS_VREDRAW"],
    ["WS_VSCROLL", "WS_HSCROLL"],
    ["WS_CLIPCHILDREN", "WS_CLIPSIBLINGS"],
    ["WS_CHILD", "WS_POPUP"],
    ["WS_EX_MDICHILD", "WS_EX_ACCEPTFILES"],
    ["SWP_NOSIZE", "SWP_NOMOVE"],
    ["MF_SEPARATOR", "MF_POPUP", "MF_STRING"],
    ["IDM_LOAD_BITMAP", "IDM_EXIT", "IDM_START_TIMER", "IDM_STOP_TIMER", "IDM_NEW_WINDOW", "IDM_TILE",
     "IDM_CASCADE", "IDM_FIRST_CHILD"],
    ["NULL_BRUSH", "WHITE_BRUSH"],
    ["OFN_FILEMUSTEXIST", "OFN_PATHMUSTEXIST"],
    ["OFN_LONGNAMES", "OFN_NOCHANGEDIR"],
    ["PFD_TYPE_RGBA", "PFD_TYPE_COLORINDEX"],
    ["PFD_DOUBLEBUFFER", "PFD_STEREO"],
    ["IMAGE_BITMAP", "IMAGE_ICON"],
    ["DIB_RGB_COLORS", "DIB_PAL_COLORS"],
    ["BI_RGB", "BI_BITFIELDS"],
    ["HEAP_ZERO_MEMORY", "HEAP_NO_SERIALIZE"],
    ["ICC_BAR_CLASSES", "ICC_DATE_CLASSES", "ICC_COOL_CLASSES", "ICC_TAB_CLASSES"],
    ["GL_TEXTURE_MAG_FILTER", "GL_TEXTURE_MIN_FILTER"],
    ["GL_NEAREST", "GL_LINEAR"],
    ["GL_LEQUAL", "GL_LESS"],
    ["GL_SMOOTH", "GL_FLAT"],
    ["GL_PROJECTION", "GL_MODELVIEW"],
    ["GL_QUADS", "GL_QUAD_STRIP"],
    ["GL_BGR_EXT", "GL_RGB"],
    ["GL_UNSIGNED_BYTE", "GL_BYTE"],
    ["GL_COLOR_BUFFER_BIT", "GL_DEPTH_BUFFER_BIT"],
    ["GL_TEXTURE_2D", "GL_TEXTURE_1D"],
    ["GL_DEPTH_TEST", "GL_CULL_FACE"],
    ["GL_NICEST", "GL_FASTEST"],
    ["GL_PERSPECTIVE_CORRECTION_HINT", "GL_POLYGON_SMOOTH_HINT"],
    ["GL_UNPACK_ALIGNMENT", "GL_PACK_ALIGNMENT"],
]
FAMILY_OF = {name: family for family in FAMILIES for name in family}


class Token:
    __slots__ = ("kind", "text", "start", "end", "line")

    def __init__(self, kind, text, start, end, line):
        self.kind, self.text, self.start, self.end, self.line = kind, text, start, end, line


def tokenize(src):
    tokens, pos, line = [], 0, 1
    while pos < len(src):
        m = TOKEN.match(src, pos)
        if not m:
            raise SyntaxError(f"line {line}: cannot read {src[pos:pos + 20]!r}")
        kind, text = m.lastgroup, m.group()
        if kind == "pp":
            # #define NAME number: the number is a constant like any other.
            d = re.match(r"[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)[ \t]+(\S+)[ \t]*$", text)
            if d and re.fullmatch(NUMBER, d.group(2)):
                s = m.start() + d.start(2)
                tokens.append(Token("define", d.group(1), m.start(), s, line))
                tokens.append(Token("number", d.group(2), s, s + len(d.group(2)), line))
        elif kind not in ("ws", "comment"):
            tokens.append(Token(kind, text, m.start(), m.end(), line))
        line += text.count("\n")
        pos = m.end()
    return tokens


def matching(tokens, i):
    """Index of the bracket that closes tokens[i]."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    open_, close, depth = tokens[i].text, pairs[tokens[i].text], 0
    for j in range(i, len(tokens)):
        if tokens[j].text == open_:
            depth += 1
        elif tokens[j].text == close:
            depth -= 1
            if depth == 0:
                return j
    raise SyntaxError(f"line {tokens[i].line}: unclosed {open_}")


class Stmt:
    """A statement from token `first` to token `last`. `bodies` are the lists
    of statements it holds: a block's own statements, or the branches and
    bodies of if, for, while, do and switch, each a list of its own."""

    def __init__(self, first, last, kind, bodies=()):
        self.first, self.last, self.kind, self.bodies = first, last, kind, list(bodies)


def is_call_statement(tokens, first, last):
    """An expression statement (not a declaration) that calls something:
    `F(...);`, `a.b = F(...);`, `p->q = static_cast<T>(F(...));`."""
    t = tokens[first:last]  # without the ';'
    if len(t) < 3 or t[0].kind != "ident" or t[0].text in KEYWORDS:
        return False
    if t[1].text not in ("(", "=", ".", "->", "["):
        return False  # a declaration: a type, then a name
    for k in range(len(t) - 1):
        if t[k].kind == "ident" and t[k + 1].text == "(" and t[k].text not in KEYWORDS:
            return True
    return False


def is_declaration(tokens, first, last):
    """A statement that declares something: `T name ...;`, `const ...`,
    `std::T name`, `T* name`."""
    t = tokens[first:last]
    if not t:
        return True  # an empty statement: nothing to delete
    if t[0].text in ("const", "static", "auto", "constexpr", "struct", "using", "typedef"):
        return True
    if t[0].kind == "ident" and t[0].text not in KEYWORDS and len(t) > 1:
        return t[1].kind == "ident" or t[1].text in ("::", "<") or (
            t[1].text in ("*", "&") and len(t) > 2 and t[2].kind == "ident")
    return False


def parse_statement(tokens, i, end):
    t = tokens[i].text
    if t == "{":
        j = matching(tokens, i)
        return Stmt(i, j, "block", [parse_block(tokens, i + 1, j)]), j + 1
    if t in ("if", "for", "while", "switch"):
        j = matching(tokens, i + 1)
        body, nxt = parse_statement(tokens, j + 1, end)
        bodies = [[body]]
        if t == "if" and nxt < end and tokens[nxt].text == "else":
            other, nxt = parse_statement(tokens, nxt + 1, end)
            bodies.append([other])
        return Stmt(i, nxt - 1, t, bodies), nxt
    if t == "do":
        body, nxt = parse_statement(tokens, i + 1, end)
        j = matching(tokens, nxt + 1)
        return Stmt(i, j + 1, "do", [[body]]), j + 2
    if t in ("case", "default"):
        j = i
        while tokens[j].text != ":":
            j += 1
        return Stmt(i, j, "label"), j + 1
    # Up to the ';' outside any bracket.
    j, depth = i, 0
    while j < end:
        x = tokens[j].text
        if x in "([{":
            depth += 1
        elif x in ")]}":
            depth -= 1
        elif x == ";" and depth == 0:
            break
        j += 1
    if is_call_statement(tokens, i, j):
        kind = "call"
    elif is_declaration(tokens, i, j):
        kind = "declaration"
    else:
        kind = "other"
    return Stmt(i, j, kind), j + 1


def parse_block(tokens, i, end):
    out = []
    while i < end:
        s, i = parse_statement(tokens, i, end)
        out.append(s)
    return out


def function_bodies(tokens):
    """(name, index of '{') of every function body, at file scope or in a
    namespace; and the name of the table or constant each other top-level
    token belongs to."""
    bodies, scopes = [], [""] * len(tokens)
    i, name = 0, ""
    while i < len(tokens):
        tok = tokens[i]
        if tok.kind == "define":
            scopes[i] = scopes[i + 1] = tok.text
            i += 2
            continue
        if tok.text == "namespace":
            j = i
            while tokens[j].text != "{":
                j += 1
            i = j + 1
            continue
        if tok.text == "{" and i > 0 and tokens[i - 1].text == ")":
            # The name before the parameter list.
            depth, k = 0, i - 1
            while True:
                if tokens[k].text == ")":
                    depth += 1
                elif tokens[k].text == "(":
                    depth -= 1
                    if depth == 0:
                        break
                k -= 1
            fname = tokens[k - 1].text
            j = matching(tokens, i)
            bodies.append((fname, i))
            for x in range(i, j + 1):
                scopes[x] = fname
            i = j + 1
            continue
        if tok.kind == "ident" and i + 1 < len(tokens) and tokens[i + 1].text in ("[", "=", ";") and not name:
            name = tok.text
        if tok.text == "{":
            if not name and i > 0 and tokens[i - 1].kind == "ident":
                name = tokens[i - 1].text  # struct NAME {
            j = matching(tokens, i)
            for x in range(i, j + 1):
                scopes[x] = name
            i = j + 1
            continue
        scopes[i] = name
        if tok.text == ";":
            name = ""
        i += 1
    return bodies, scopes


def squeeze(text, limit=None):
    s = " ".join(text.split())
    if limit and len(s) > limit:
        s = s[: limit - 3] + "..."
    return s


def new_number(text):
    m = re.fullmatch(r"(0[xX][0-9a-fA-F]+|[0-9.eE+-]+?)([uUlLfF]*)", text)
    body, suffix = m.group(1), m.group(2)
    if body.lower().startswith("0x"):
        v = int(body, 16)
        return "0x%X" % (1 if v == 0 else 0 if v == 1 else v + 1) + suffix
    if re.fullmatch(r"[0-9]+", body):
        v = int(body)
        return str(1 if v == 0 else 0 if v == 1 else v + 1) + suffix
    v = float(body)
    w = 1.0 if v == 0 else 0.0 if v == 1 else v + 1
    decimals = len(body.split(".")[1]) if "." in body and "e" not in body.lower() else 1
    return ("%.*f" % (max(decimals, 1), w)) + suffix


def is_binary(tokens, i):
    """Whether the operator at i has an operand on its left: not a sign, a
    dereference or a pointer declarator."""
    if i == 0:
        return False
    prev = tokens[i - 1]
    if prev.kind == "number" or prev.text in (")", "]"):
        return True
    if prev.kind != "ident" or prev.text in KEYWORDS:
        return False
    if tokens[i].text == "*":
        # `T* name`: a type (capitalised, or a word of the language) then a name.
        return not (prev.text in TYPE_WORDS or prev.text[0].isupper())
    return True


def family_replacement(name, in_case, case_labels):
    family = FAMILY_OF[name]
    k = family.index(name)
    for step in range(1, len(family)):
        other = family[(k + step) % len(family)]
        if not in_case or other not in case_labels:
            return other
    return None


def changes_of(path, rel):
    src = open(path, encoding="utf-8").read()
    tokens = tokenize(src)
    lines = src.split("\n")
    bodies, scopes = function_bodies(tokens)
    out = []  # (name, start, end, replacement)

    def line_of(tok):
        return squeeze(lines[tok.line - 1])

    def where(i):
        return f"{rel} {scopes[i] or 'top'}: "

    # One token each: numbers, comparisons, logic, operators, truths,
    # constants, strings. The k-th of a kind on a line tells equal ones
    # apart.
    template_closers = set()
    for i, tok in enumerate(tokens):
        if tok.text == "<" and i > 0 and tokens[i - 1].text in TEMPLATES:
            depth = 0
            for j in range(i, len(tokens)):
                if tokens[j].text == "<":
                    depth += 1
                elif tokens[j].text == ">":
                    depth -= 1
                    if depth == 0:
                        template_closers.update((i, j))
                        break
    case_labels = {tokens[i + 1].text for i, t in enumerate(tokens[:-1]) if t.text == "case"}
    seen = {}
    in_body = set()
    for _, brace in bodies:
        in_body.update(range(brace, matching(tokens, brace) + 1))

    def add(i, what, start, end, repl):
        tok = tokens[i]
        key = (tok.line, what)
        seen[key] = seen.get(key, 0) + 1
        nth = f" (#{seen[key]} on its line)" if seen[key] > 1 else ""
        out.append((f'{where(i)}{what}{nth} in "{line_of(tok)}"', start, end, repl))

    for i, tok in enumerate(tokens):
        repl = None
        if tok.kind == "number":
            what, repl = f"{tok.text} -> {new_number(tok.text)}", new_number(tok.text)
        elif tok.text in NEGATED and i not in template_closers:
            what, repl = f"{tok.text} -> {NEGATED[tok.text]}", NEGATED[tok.text]
        elif tok.text == "!":
            what, repl = "! dropped", ""
        elif tok.text in LOGIC:
            what, repl = f"{tok.text} -> {LOGIC[tok.text]}", LOGIC[tok.text]
        elif tok.text in ARITHMETIC and tok.kind == "punct" and i not in template_closers and (
                tok.text in ("++", "--") or is_binary(tokens, i)):
            what, repl = f"{tok.text} -> {ARITHMETIC[tok.text]}", ARITHMETIC[tok.text]
        elif tok.kind == "ident" and tok.text in TRUTH:
            what, repl = f"{tok.text} -> {TRUTH[tok.text]}", TRUTH[tok.text]
        elif tok.kind == "ident" and tok.text in FAMILY_OF:
            other = family_replacement(tok.text, i > 0 and tokens[i - 1].text == "case", case_labels)
            if other is None:
                continue
            what, repl = f"{tok.text} -> {other}", other
        elif tok.kind == "string":
            body = tok.text[tok.text.index('"') + 1 : -1]
            new = body[:-2] if body.endswith(("\\0", "\\n", "\\t")) else body[:-1] if body else "x"
            prefix = tok.text[: tok.text.index('"')]
            repl = f'{prefix}"{new}"'
            what = f'"{body}" -> "{new}"'
        if repl is None:
            continue
        add(i, what, tok.start, tok.end, repl)

    # Flags: one name of `A | B | C` dropped, with its `|`.
    i = 0
    while i < len(tokens):
        if tokens[i].kind == "ident" and i + 2 < len(tokens) and tokens[i + 1].text == "|" \
                and tokens[i + 2].kind == "ident" and (i == 0 or tokens[i - 1].text != "|"):
            chain = [i]
            while chain[-1] + 2 < len(tokens) and tokens[chain[-1] + 1].text == "|" \
                    and tokens[chain[-1] + 2].kind == "ident":
                chain.append(chain[-1] + 2)
            for k, j in enumerate(chain):
                if k == 0:
                    start, end = tokens[j].start, tokens[chain[1]].start
                else:
                    start, end = tokens[chain[k - 1]].end, tokens[j].end
                add(j, f"| {tokens[j].text} dropped", start, end, "")
            i = chain[-1] + 1
            continue
        i += 1

    # Conditions: each if's negated.
    for i, tok in enumerate(tokens):
        if tok.text == "if" and i in in_body:
            j = matching(tokens, i + 1)
            inner = src[tokens[i + 1].end : tokens[j].start]
            add(i, "if negated", tokens[i + 1].start, tokens[j].end, f"(!({inner}))")

    # Statements deleted, and neighbouring calls swapped.
    def text(s):
        return src[tokens[s.first].start : tokens[s.last].end]

    def walk(stmts, parent=None):
        for a, b in zip(stmts, stmts[1:]):
            if a.kind == b.kind == "call" and squeeze(text(a)) != squeeze(text(b)):
                ta, tb = text(a), text(b)
                gap = src[tokens[a.last].end : tokens[b.first].start]
                out.append((
                    f'{where(a.first)}swap "{squeeze(ta, 70)}" with "{squeeze(tb, 70)}"',
                    tokens[a.first].start, tokens[b.last].end, tb + gap + ta,
                ))
        for s in stmts:
            # The block that is a loop's or a switch's whole body goes with it.
            loop_body = s.kind == "block" and parent in ("for", "while", "do", "switch")
            if s.kind not in ("label", "declaration") and not loop_body and not (s.kind == "block" and not s.bodies[0]):
                out.append((f'{where(s.first)}delete "{squeeze(text(s), 110)}"',
                            tokens[s.first].start, tokens[s.last].end, "{}"))
            for body in s.bodies:
                walk(body, s.kind)

    for _, brace in bodies:
        walk(parse_block(tokens, brace + 1, matching(tokens, brace)))

    # Names are unique: the second and later of equal ones are numbered.
    count, named = {}, []
    for name, start, end, repl in sorted(out, key=lambda c: c[1]):
        count[name] = count.get(name, 0) + 1
        if count[name] > 1:
            name += f" (#{count[name]})"
        named.append((name, start, end, repl))
    return src, named


def sources(root):
    out = []
    for folder in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for f in files:
                if f.endswith(SUFFIXES):
                    out.append(os.path.relpath(os.path.join(dirpath, f), root))
    # Sources first, headers last: a changed header rebuilds every test.
    return sorted(out, key=lambda p: (p.endswith(".h"), p))


def all_changes(root):
    out = []
    for rel in sources(root):
        src, changes = changes_of(os.path.join(root, rel), rel)
        for name, start, end, repl in changes:
            out.append((rel, name, src[:start] + repl + src[end:]))
    return out


def read_explained(path):
    """The names a list explains, each under a comment that says why."""
    names, problems, commented = [], [], False
    for n, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.rstrip("\n")
        if not line.strip():
            commented = False
        elif line.lstrip().startswith("#"):
            commented = True
        elif not commented:
            problems.append(f"{path}:{n}: no comment above it says why it makes no difference: {line}")
        else:
            names.append(line.strip())
    return names, problems


def explained_names(source_root, path):
    names, problems = read_explained(path)
    generated = {name for _, name, _ in all_changes(source_root)}
    for name in names:
        if name not in generated:
            problems.append(f"{path}: explains a change that is no longer made: {name}")
    return names, problems


# --- The run ---------------------------------------------------------------

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = ["test_app", "test_app_nogl", "lumette"]
# What the scenarios need besides the program, which no change touches:
# built once, in the first build.
FIRST_TARGETS = TARGETS + ["samples", "xdnd_drag", "draw_counter"]


class Hang(Exception):
    pass


def elapsed(started):
    s = int(time.time() - started)
    return f"{s // 60}m{s % 60:02d}s"


def sync_tree(tree):
    """Every file of the tree but build/ and .git, rewritten only where it
    differs, so that the build after it stays incremental."""

    def files(top):
        out = set()
        for dirpath, dirnames, filenames in os.walk(top):
            if dirpath == top:
                dirnames[:] = [d for d in dirnames if d not in ("build", ".git")]
            for f in filenames:
                out.add(os.path.relpath(os.path.join(dirpath, f), top))
        return out

    os.makedirs(tree, exist_ok=True)
    new, old = files(ROOT), files(tree)
    for f in old - new:
        os.remove(os.path.join(tree, f))
    for f in new:
        a, b = os.path.join(ROOT, f), os.path.join(tree, f)
        if os.path.islink(a):
            continue
        if not os.path.exists(b) or not same_file(a, b):
            os.makedirs(os.path.dirname(b), exist_ok=True)
            shutil.copyfile(a, b)


def same_file(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


class Worker:
    """One copy of the tree and its build, trying one change at a time."""

    def __init__(self, work, k, jobs, timeout, in_process):
        self.k = k
        self.tree = os.path.join(work, f"tree{k}")
        self.build_dir = os.path.join(work, f"build{k}")
        self.asan_dir = os.path.join(work, f"asan{k}")
        self.log = os.path.join(work, f"suite{k}.log")
        self.build_log = os.path.join(work, f"build{k}.log")
        self.jobs, self.timeout, self.in_process = jobs, timeout, in_process
        self.current = None  # the file of the tree that holds a change

    def prepare(self):
        sync_tree(self.tree)
        # The application's files anew: a run that was stopped may have left
        # a change built in from a file since put back.
        for rel in sources(ROOT):
            shutil.copyfile(os.path.join(ROOT, rel), os.path.join(self.tree, rel))
        for build_dir, options in ((self.build_dir, ["-DCMAKE_BUILD_TYPE=None", "-DCMAKE_C_FLAGS=-O0",
                                                     "-DCMAKE_CXX_FLAGS=-O0"]),
                                   (self.asan_dir, ["-DCMAKE_BUILD_TYPE=Debug", "-DLUMETTE_SANITIZE=ON"])):
            if os.path.exists(os.path.join(build_dir, "build.ninja")):
                continue
            with open(build_dir + ".configure.log", "w") as log:
                r = subprocess.run(["cmake", "-S", self.tree, "-B", build_dir, "-G", "Ninja", *options,
                                    "-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold", "-DLUMETTE_BENCH=OFF"],
                                   stdout=log, stderr=subprocess.STDOUT)
            if r.returncode != 0:
                return f"cannot configure {build_dir} (see {log.name})"
        if not self.build(FIRST_TARGETS) or not self.build(["test_app"], self.asan_dir):
            return f"the copy does not build (see {self.build_log})"
        return None

    def build(self, targets, build_dir=None):
        with open(self.build_log, "w") as log:
            return subprocess.run(["cmake", "--build", build_dir or self.build_dir, "-j", str(self.jobs),
                                   "--target", *targets], stdout=log, stderr=subprocess.STDOUT).returncode == 0

    def put(self, pristine, rel, text):
        if self.current and self.current != rel:
            shutil.copyfile(os.path.join(pristine, self.current), os.path.join(self.tree, self.current))
        self.current = rel
        with open(os.path.join(self.tree, rel), "w", encoding="utf-8") as f:
            f.write(text)

    def restore(self, pristine):
        if self.current:
            shutil.copyfile(os.path.join(pristine, self.current), os.path.join(self.tree, self.current))
            self.current = None

    def run(self, argv, env=None, timeout=None):
        """Runs a part of the suite into the log; its exit status, 124 when it
        ran out of time."""
        with open(self.log, "a") as log:
            log.write(f"$ {' '.join(argv)}\n")
            log.flush()
            p = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=env, start_new_session=True)
            try:
                return p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, 9)
                p.wait()
                log.write(f"mutate: timed out after {timeout} s\n")
                return 124

    def gtest(self, program, pattern, asan=False):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        if asan:
            env.update(ASAN_OPTIONS="detect_leaks=1:halt_on_error=1", UBSAN_OPTIONS="halt_on_error=1")
        return self.run([os.path.join(self.asan_dir if asan else self.build_dir, "bin", program),
                         f"--gtest_filter={pattern}", "--gtest_fail_fast", "--gtest_brief=1"], env=env,
                        timeout=self.timeout * (3 if asan else 1))

    def ctest(self, label, exclude=None, per_test=120, stop=True):
        argv = ["ctest", "--test-dir", self.build_dir, "-L", label, "-j", str(self.jobs), "--timeout", str(per_test),
                "--output-on-failure"]
        if exclude:
            argv += ["-E", exclude]
        if stop:
            argv.append("--stop-on-failure")
        start = os.path.getsize(self.log) if os.path.exists(self.log) else 0
        # A warning of the Windows build is an error there: here the change
        # is to be tried, not judged by its warnings.
        status = self.run(argv, env=dict(os.environ, LUMETTE_NO_WERROR="1"), timeout=per_test * 12)
        with open(self.log, errors="replace") as f:
            f.seek(start)
            out = f.read()
        if status == 124 or "***Timeout" in out:
            status = 124
        return status

    def failed_tests(self):
        try:
            with open(os.path.join(self.build_dir, "Testing", "Temporary", "LastTestsFailed.log")) as f:
                return " ".join(line.strip().split(":", 1)[-1] for line in f if line.strip())
        except OSError:
            return ""

    def first_failure(self, status):
        with open(self.log, errors="replace") as f:
            m = None
            for line in f:
                m = re.match(r"\[  FAILED  \] ([A-Za-z0-9_./]+)", line)
                if m:
                    return m.group(1)
        return "timed out" if status == 124 else f"ended with {status}"

    def asan_failure(self, status):
        with open(self.log, errors="replace") as f:
            for line in f:
                m = re.search(r"ERROR: (AddressSanitizer: [\w-]+|LeakSanitizer: [\w ]+)|runtime error: .*", line)
                if m:
                    return m.group(0)[:100]
        return self.first_failure(status)

    def suite(self):
        """(verdict, flaked): verdict is None when every part passes, else
        ("test" or "hang", what failed). The in-process tests but one run on
        a clock the test moves by hand: a failure there is the change's. The
        whole program on the Qt backend, the end-to-end scenarios and Wine
        run on the real clock, so a failure of theirs counts only if the
        part fails again when run a second time."""
        open(self.log, "w").close()
        flaked = []
        for program, pattern in (("test_app", "-DesktopTest.*"), ("test_app_nogl", "*")):
            status = self.gtest(program, pattern)
            if status != 0:
                return ("hang" if status == 124 else "test", f"{program} ({self.first_failure(status)})"), flaked
        # The same tests built with the sanitizers: built only for a change
        # that got this far.
        if not self.build(["test_app"], self.asan_dir):
            return ("build", "app_asan"), flaked
        status = self.gtest("test_app", "-DesktopTest.*", asan=True)
        if status != 0:
            return ("hang" if status == 124 else "test", f"app_asan ({self.asan_failure(status)})"), flaked
        # The Qt backend's test comes last of the in-process ones: it waits
        # for ticks in real time, so it is the slowest to fail.
        if self.gtest("test_app", "DesktopTest.*") != 0:
            status = self.gtest("test_app", "DesktopTest.*")
            if status != 0:
                return ("hang" if status == 124 else "test", f"test_app ({self.first_failure(status)})"), flaked
            flaked.append("DesktopTest")
        if self.in_process:
            return None, flaked
        for part, label, exclude, per_test in (("e2e", "^e2e$", r"^e2e\.(install|samples|xdrive)$", 120),
                                               ("windows", "^windows$", None, 300)):
            if self.ctest(label, exclude, per_test, stop=part == "e2e") != 0:
                failed = self.failed_tests()
                if "windows.build" in failed.split():
                    return ("build", "the Windows build"), flaked
                status = self.ctest(label, exclude, per_test, stop=part == "e2e")
                if status != 0:
                    return ("hang" if status == 124 else "test", f"{part} ({self.failed_tests() or failed})"), flaked
                flaked.append(failed)
        return None, flaked


def run(argv):
    all_, in_process, pattern = False, False, ""
    for a in argv:
        if a == "--all":
            all_ = True
        elif a == "--in-process":
            in_process = True
        elif a in ("-h", "--help"):
            print(__doc__)
            return 0
        elif a.startswith("-"):
            print(f"mutate: unknown option {a}", file=sys.stderr)
            return 2
        else:
            pattern = a
    started = time.time()
    jobs = max(1, int(os.environ.get("JOBS", "2")))
    workers_n = max(1, int(os.environ.get("MUTATE_WORKERS", str(max(1, jobs // 2)))))
    per_worker = max(1, jobs // workers_n)
    timeout = int(os.environ.get("MUTATE_TIMEOUT", "15"))
    work = os.environ.get("MUTATE_DIR", os.path.join(ROOT, "build", "mutate"))
    os.makedirs(work, exist_ok=True)
    say = lambda s: print(s, flush=True)  # noqa: E731

    workers = [Worker(work, k, per_worker, timeout, in_process) for k in range(workers_n)]
    say(f"mutate: {workers_n} workers of {per_worker} cores; copying the tree to {work}/tree*")
    problems = [None] * workers_n

    def prepare(w):
        problems[w.k] = w.prepare()

    threads = [threading.Thread(target=prepare, args=(w,)) for w in workers]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for p in problems:
        if p:
            print(f"mutate: {p}", file=sys.stderr)
            return 2
    say(f"mutate: the suite on the program as it is ({elapsed(started)})")
    verdict, _ = workers[0].suite()
    if verdict:
        with open(workers[0].log, errors="replace") as f:
            sys.stderr.write("".join(f.readlines()[-60:]))
        print(f"mutate: the suite fails on the program as it is ({verdict[1]}): nothing to learn from changes",
              file=sys.stderr)
        return 2

    pristine = os.path.join(work, "pristine")
    shutil.rmtree(pristine, ignore_errors=True)
    for folder in FOLDERS:
        shutil.copytree(os.path.join(workers[0].tree, folder), os.path.join(pristine, folder))
    changes = all_changes(pristine)
    names, problems = explained_names(pristine, os.path.join(ROOT, "tools", "mutate.explained"))
    for p in problems:
        print(f"mutate: {p}", file=sys.stderr)
    explained = set(names)
    say(f"mutate: {len(changes)} changes made from the source ({elapsed(started)})")

    logs = os.path.join(work, "logs")
    shutil.rmtree(logs, ignore_errors=True)
    os.makedirs(logs)
    results = {}  # n -> (verdict, name)
    counts = dict(test=0, hang=0, not_caught=0, unbuilt=0, explained=0, stale=0, tried=0)
    lock = threading.Lock()
    todo = queue.Queue()
    for n, (rel, name, text) in enumerate(changes, 1):
        if pattern and pattern not in name:
            continue
        if name in explained and not all_:
            counts["explained"] += 1
            results[n] = ("explained", name)
            continue
        todo.put((n, rel, name, text))

    def work_on(w):
        while True:
            try:
                n, rel, name, text = todo.get_nowait()
            except queue.Empty:
                w.restore(pristine)
                return
            w.put(pristine, rel, text)
            flaked = []
            if not w.build(TARGETS):
                verdict = "did not compile"
                shutil.copy(w.build_log, os.path.join(logs, f"{n}.log"))
            else:
                found, flaked = w.suite()
                if found is None:
                    verdict = "not caught"
                elif found[0] == "build":
                    verdict = "did not compile"
                elif found[0] == "hang":
                    verdict = f"caught by a hang in {found[1]}"
                else:
                    verdict = f"caught by {found[1]}"
                shutil.copy(w.log, os.path.join(logs, f"{n}.log"))
            with lock:
                counts["tried"] += 1
                results[n] = (verdict, name)
                for f in flaked:
                    say(f"mutate: {f} failed once, then passed, with: {name}")
                if verdict == "did not compile":
                    counts["unbuilt"] += 1
                    say(f"did not compile: {name}")
                elif verdict == "not caught":
                    if name in explained:
                        counts["explained"] += 1
                    else:
                        counts["not_caught"] += 1
                        say(f"not caught: {name}")
                else:
                    counts["hang" if verdict.startswith("caught by a hang") else "test"] += 1
                    if name in explained:
                        counts["stale"] += 1
                        say(f"caught, but explained as making no difference: {name}")
                if counts["tried"] % 50 == 0:
                    say(f"mutate: {counts['tried']} tried, {counts['not_caught']} not caught so far "
                        f"({elapsed(started)})")

    threads = [threading.Thread(target=work_on, args=(w,)) for w in workers]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    with open(os.path.join(work, "results.tsv"), "w", encoding="utf-8") as f:
        for n in sorted(results):
            f.write(f"{results[n][0]}\t{n}\t{results[n][1]}\n")
    c = counts
    say(f"mutate: {c['tried']} changes tried in {elapsed(started)}; results in {work}/results.tsv, "
        f"each one's log in {logs}/")
    if c["stale"]:
        say(f"{c['stale']} explained changes were caught: their explanations are out of date")
    say(f"{c['test'] + c['hang']} caught ({c['test']} by a test, {c['hang']} by a hang), "
        f"{c['not_caught']} not caught, {c['unbuilt']} did not compile, {c['explained']} explained")
    return 0 if c["not_caught"] == 0 else 1


def main(argv):
    if argv and argv[0] == "run":
        return run(argv[1:])
    if len(argv) == 2 and argv[0] == "list":
        for _, name, _ in all_changes(argv[1]):
            print(name)
        return 0
    if len(argv) == 3 and argv[0] == "generate":
        os.makedirs(argv[2], exist_ok=True)
        with open(os.path.join(argv[2], "list.tsv"), "w", encoding="utf-8") as index:
            for n, (rel, name, text) in enumerate(all_changes(argv[1]), 1):
                with open(os.path.join(argv[2], str(n)), "w", encoding="utf-8") as f:
                    f.write(text)
                index.write(f"{n}\t{rel}\t{name}\n")
        return 0
    if len(argv) == 3 and argv[0] == "explained":
        names, problems = explained_names(argv[1], argv[2])
        for p in problems:
            print(p, file=sys.stderr)
        for name in names:
            print(name)
        return 1 if problems else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
