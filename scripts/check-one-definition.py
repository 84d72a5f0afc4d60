#!/usr/bin/env python3
"""Fails when two different files define a class, struct, union or enum of
one qualified name with external linkage.

The static libraries all link into one program. Two classes of one name in
two libraries break the one-definition rule without a word from the linker:
it keeps one vtable and one type info for both, and the program crashes the
first time the other class is built (two `GlassSwatch` classes once crashed
the space editor). The test programs link only parts of the program, so they
cannot see it; this check reads the sources instead: the program's, and the
tests', benchmarks' and fuzzers' too, since those programs link the same
libraries (a test's own class named like a library's is mixed with it just
the same). Folders named "fixtures" below a folder given are data and are
skipped.

Usage: check-one-definition.py FOLDER...   (exit 0: none; exit 1: duplicates)
       check-one-definition.py --expect NAME[,NAME...] FOLDER...
           (exit 0 only when exactly these names are duplicated: the
           check's own test on a folder of deliberate duplicates)

The reader is a small tokenizer, not a compiler: it strips comments, strings
and preprocessor lines, follows namespaces and class bodies by their braces,
and records a type only where every enclosing scope is a named namespace or
a class (types in anonymous namespaces and inside functions have no linkage),
under the names of all of them: a type in "namespace a { namespace detail {"
is a::detail::X. The parameters of a template ("template<class T>") are not
types of the scope.
One file defining a name twice (say, under two #if branches) is not counted.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

TOKEN = re.compile(
    r"""
      (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
    | (?P<scope>::)
    | (?P<attr>\[\[)
    | (?P<punct>[{}();:<>,=\[\]])
    | (?P<other>\S)
    """,
    re.VERBOSE,
)


def strip(text):
    """Removes comments, string and character literals and preprocessor lines,
    keeping line breaks so that reported lines stay right."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        if c == "\n":
            out.append(c)
            at_line_start = True
            i += 1
            continue
        if c in " \t\r":
            out.append(c)
            i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(', text[i:i + 40])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append(' "" ' + "\n" * text.count("\n", i, end))
            i = end
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            # A digit separator (1'000) is not a character literal.
            quote = c
            j = i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(' "" ')
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def tokens(text):
    line = 1
    pos = 0
    for match in TOKEN.finditer(text):
        line += text.count("\n", pos, match.start())
        pos = match.start()
        yield match.group(0), match.lastgroup, line


def definitions(path):
    """The qualified names of the types this file defines with linkage."""
    with open(path, encoding="utf-8", errors="replace") as handle:
        toks = list(tokens(strip(handle.read())))
    found = {}
    # Each scope: (kind, qualified-name parts) with kind one of
    # "namespace", "class", "hidden" (anonymous namespace, function body,
    # initialiser, lambda: nothing inside has linkage) or "extern".
    scopes = [("namespace", [])]
    pending = None  # what the next "{" opens
    i, n = 0, len(toks)
    while i < n:
        text, kind, line = toks[i]
        if text == "template" and i + 1 < n and toks[i + 1][0] == "<":
            # A template's parameter list: the "class" of "template<class T>"
            # names a parameter, not a type of the scope.
            j = i + 1
            depth = 0
            parentheses = 0
            while j < n:
                t = toks[j][0]
                if t == "(":
                    parentheses += 1
                elif t == ")":
                    parentheses -= 1
                elif parentheses == 0 and t == "<":
                    depth += 1
                elif parentheses == 0 and t == ">":
                    depth -= 1
                    if depth == 0:
                        break
                elif t in ("{", ";"):
                    break  # not a parameter list after all
                j += 1
            i = j + 1 if j < n and toks[j][0] == ">" else i + 1
            continue
        if text == "namespace":
            j = i + 1
            parts = []
            while j < n and toks[j][1] in ("ident", "scope"):
                if toks[j][1] == "ident" and toks[j][0] != "inline":
                    parts.append(toks[j][0])
                j += 1
            if j < n and toks[j][0] == "{":
                if parts and all(s[0] != "hidden" for s in scopes):
                    # A nested block names its types with every enclosing
                    # namespace: "namespace a { namespace detail {" is a::detail.
                    enclosing = next(s[1] for s in reversed(scopes) if s[0] != "extern")
                    pending = ("namespace", enclosing + parts)
                else:
                    pending = ("hidden", None)
                i = j
                continue
            i = j  # a namespace alias or using-directive
            continue
        if text == "extern" and i + 2 < n and toks[i + 1][0] == '""' and toks[i + 2][0] == "{":
            pending = ("extern", None)
            i += 2
            continue
        if text in ("class", "struct", "union", "enum"):
            j = i + 1
            if text == "enum" and j < n and toks[j][0] in ("class", "struct"):
                j += 1
            # Attributes and alignas between the key and the name.
            while j < n and (toks[j][1] == "attr" or toks[j][0] == "alignas"):
                depth = 0
                while j < n:
                    if toks[j][0] in ("[", "[[", "("):
                        depth += 2 if toks[j][0] == "[[" else 1
                    elif toks[j][0] in ("]", ")"):
                        depth -= 1
                    j += 1
                    if depth <= 0:
                        break
            name = []
            while j < n and (toks[j][1] == "ident" or toks[j][1] == "scope"):
                if toks[j][1] == "ident":
                    if name and toks[j - 1][1] != "scope":
                        break
                    name.append(toks[j][0])
                j += 1
            if name and name[-1] == "final":
                name.pop()
            # A specialisation is named with its arguments: hash<Uuid> is
            # not hash<Favorite>.
            if name and j < n and toks[j][0] == "<":
                depth = 0
                arguments = []
                while j < n:
                    t = toks[j][0]
                    depth += (t == "<") - (t == ">")
                    arguments.append(t)
                    j += 1
                    if depth == 0:
                        break
                name[-1] += "".join(arguments)
            # A definition reaches "{" before ";", ")", "," or "=" at its level.
            k = j
            depth = 0
            while k < n:
                t = toks[k][0]
                if t == "<":
                    depth += 1
                elif t == ">":
                    depth -= 1
                elif depth <= 0 and t in (";", ")", ",", "=", "{", "("):
                    break
                k += 1
            if name and k < n and toks[k][0] == "{":
                outer = scopes[-1]
                if outer[0] in ("namespace", "class", "extern") and all(s[0] != "hidden" for s in scopes):
                    base = next(s[1] for s in reversed(scopes) if s[0] != "extern")
                    qualified = "::".join(base + name)
                    found.setdefault(qualified, line)
                    pending = ("class", base + name)
                else:
                    pending = ("hidden", None)
                i = k
                continue
            i = j
            continue
        if text == "{":
            if pending is not None:
                scopes.append(pending)
            else:
                scopes.append(("hidden", None))
            pending = None
        elif text == "}":
            if len(scopes) > 1:
                scopes.pop()
            pending = None
        elif text == ";":
            pending = None
        i += 1
    return found


def main(folders, expected=None):
    where = {}
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            # Fixtures are data the tests read, not code any program links
            # (the check's own fixture holds deliberate duplicates).
            dirs[:] = sorted(d for d in dirs if d != "fixtures")
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, name)
                for qualified, line in definitions(path).items():
                    where.setdefault(qualified, []).append(f"{path}:{line}")
    duplicates = {name: places for name, places in where.items() if len(places) > 1}
    for name in sorted(duplicates):
        print(f"{name} is defined in more than one place:")
        for place in duplicates[name]:
            print(f"    {place}")
    if expected is not None:
        if set(duplicates) == expected:
            print(f"Found exactly the expected duplicates: {', '.join(sorted(expected))}.")
            return 0
        print(f"Expected the duplicates {', '.join(sorted(expected))}.")
        return 1
    if duplicates:
        print(f"{len(duplicates)} type name(s) defined twice; rename one of each pair.")
        return 1
    print(f"One definition for each of {len(where)} type names.")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    arguments = sys.argv[1:]
    expected = None
    if arguments[0] == "--expect" and len(arguments) >= 3:
        expected = set(arguments[1].split(","))
        arguments = arguments[2:]
    sys.exit(main(arguments, expected))
