#!/usr/bin/env python3
"""The single-fault changes of tools/mutate.sh, generated from the source of
the application (shell/, view/, texture/).

    mutate.py list SOURCE_DIR              the changes' names, one a line
    mutate.py generate SOURCE_DIR OUT_DIR  OUT_DIR/list.tsv (number, file and
                                           name of each change) and, for each
                                           change, OUT_DIR/<number>: the whole
                                           file as the change leaves it
    mutate.py explained SOURCE_DIR LIST    the names LIST (tools/mutate.explained)
                                           explains; complains of a name under
                                           no comment or no longer made

Every change is one of:
  - a number:      0 becomes 1, 1 becomes 0, any other n becomes n + 1
                   (in code, in tables and in #define lines);
  - a comparison:  ==, !=, <, <=, >, >= negated (== to !=, < to >= ...),
                   and a logical ! dropped;
  - a string:      its last character dropped ("" becomes "x");
  - a call:        a statement that calls something (and perhaps assigns
                   the result) replaced by an empty block;
  - a swap:        two such statements next to each other in one block,
                   exchanged.
A change's name says what it does and where, without a line number, so that
it stays the same while the code around it moves: the file, the routine or
table it is in, and the text it changes.
"""
import os
import re
import sys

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
TEMPLATES = {"static_cast", "reinterpret_cast", "const_cast", "dynamic_cast", "numeric_limits"}
NEGATED = {"==": "!=", "!=": "==", "<": ">=", ">=": "<", ">": "<=", "<=": ">"}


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
    kind = "call" if is_call_statement(tokens, i, j) else "other"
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

    # Numbers, comparisons, strings: one token each. The k-th of a kind on a
    # line tells equal ones apart.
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
    seen = {}
    for i, tok in enumerate(tokens):
        if tok.kind == "number":
            what = f"{tok.text} -> {new_number(tok.text)}"
            repl = new_number(tok.text)
        elif tok.text in NEGATED and i not in template_closers:
            what = f"{tok.text} -> {NEGATED[tok.text]}"
            repl = NEGATED[tok.text]
        elif tok.text == "!":
            what, repl = "! dropped", ""
        elif tok.kind == "string":
            body = tok.text[tok.text.index('"') + 1 : -1]
            new = body[:-2] if body.endswith(("\\0", "\\n", "\\t")) else body[:-1] if body else "x"
            prefix = tok.text[: tok.text.index('"')]
            repl = f'{prefix}"{new}"'
            what = f'"{body}" -> "{new}"'
        else:
            continue
        key = (tok.line, what)
        seen[key] = seen.get(key, 0) + 1
        nth = f" (#{seen[key]} on its line)" if seen[key] > 1 else ""
        out.append((f'{where(i)}{what}{nth} in "{line_of(tok)}"', tok.start, tok.end, repl))

    # Call statements deleted, and neighbours swapped.
    def text(s):
        return src[tokens[s.first].start : tokens[s.last].end]

    def walk(stmts):
        for a, b in zip(stmts, stmts[1:]):
            if a.kind == b.kind == "call" and squeeze(text(a)) != squeeze(text(b)):
                ta, tb = text(a), text(b)
                gap = src[tokens[a.last].end : tokens[b.first].start]
                out.append((
                    f'{where(a.first)}swap "{squeeze(ta, 70)}" with "{squeeze(tb, 70)}"',
                    tokens[a.first].start, tokens[b.last].end, tb + gap + ta,
                ))
        for s in stmts:
            if s.kind == "call":
                out.append((f'{where(s.first)}delete "{squeeze(text(s), 110)}"',
                             tokens[s.first].start, tokens[s.last].end, "{}"))
            for body in s.bodies:
                walk(body)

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


def main(argv):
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
        names, problems = read_explained(argv[2])
        generated = {name for _, name, _ in all_changes(argv[1])}
        for name in names:
            if name not in generated:
                problems.append(f"{argv[2]}: explains a change that is no longer made: {name}")
        for p in problems:
            print(p, file=sys.stderr)
        for name in names:
            print(name)
        return 1 if problems else 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
