"""Groups a test program's sources into batches compiled as one translation unit each.

Usage: unity_batches.py <batch size> <checkout> <output prefix> <source>...

Writes <output prefix>_<n>.cpp for each batch of two or more (only when its text changes)
and prints what the program compiles, one per line: those files and the sources left
alone.

Test sources keep their helpers in anonymous namespaces, which merge when sources share a
translation unit; two sources that define the same name at file scope (a helper, a
fixture, an alias, a macro) would then clash or, worse, one would quietly pick up the
other's. So two sources never share a batch when
  - both declare a name, unless it is the same alias or using-declaration;
  - one uses a name the other declares (it expects another one: its own header's, or a
    used namespace's);
  - the headers of one open a namespace whose name the other uses to qualify (a nested
    "testing" found before the one meant);
  - they include different C libraries that fill the global namespace (Window, Display).
The scan is deliberately generous: a false clash only costs a smaller batch.

A batch includes the headers its sources start with before any of the sources, so an
alias or a using-declaration in one source never reaches a header first read by a later
one.
"""

import glob
import os
import re
import sys

SKIP = re.compile(r"^(//|/\*|\*|}|#(?!define)|namespace\s+\w*\s*\{|namespace\s*\{|using namespace|extern \"C\"\s*\{|TEST|TYPED_TEST|INSTANTIATE|REGISTER_TYPED)")
DEFINE = re.compile(r"^#define\s+(\w+)")
TYPE = re.compile(r"^(?:template\s*<.*>\s*)?(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)")
ALIAS = re.compile(r"^(?:using|namespace)\s+(\w+)\s*=\s*(.*?);?$")
USING = re.compile(r"^using\s+((?:[\w]+::)+)(\w+)\s*;")
OPENS = re.compile(r"^(?:inline\s+)?namespace\s+([\w:]+)\s*\{")
MATCHER = re.compile(r"^(?:MATCHER\w*|ACTION\w*)\(\s*(\w+)")
NAME_BEFORE = re.compile(r"(~?\w+)\s*(?:<[^<>]*>)?\s*$")
QUALIFIER = re.compile(r"(?<![\w:])(\w+)::")
HEADER_CACHE = {}
TEXTS = {}
INCLUDES = {}
# A batch's compile needs about as much memory as its largest source plus a share of the
# others: past this many lines the largest batches went over 2 GB.
LINE_BUDGET = 1100
# C libraries that put plain names such as Window, Display or Bool in the global namespace,
# where a source's using-directive meets them.
GLOBAL_NAMES = re.compile(r"^\s*#include\s+<((?:X11|GL|GLES\d?|EGL|SDL2?|xcb|wayland|glib|gio)[/\-.][^>]*)>", re.M)


def read(path):
    if path not in TEXTS:
        try:
            TEXTS[path] = open(path, encoding="utf-8", errors="replace").read()
        except OSError:
            TEXTS[path] = ""
    return TEXTS[path]


def scan(path):
    """What a source declares at file scope: name -> what it stands for (the source itself
    for a definition, the target for an alias or a using-declaration)."""
    found = {}
    for line in read(path).splitlines():
        if not line or line[0].isspace() or OPENS.match(line):
            continue
        alias = ALIAS.match(line)
        if alias:
            found[alias.group(1)] = "alias " + alias.group(2).strip()
            continue
        using = USING.match(line)
        if using:
            found[using.group(2)] = "alias " + using.group(1) + using.group(2)
            continue
        if SKIP.match(line):
            continue
        for pattern in (DEFINE, TYPE, MATCHER):
            match = pattern.match(line)
            if match:
                found[match.group(1)] = path
                break
        else:
            cut = re.search(r"[(={\[;]", line)
            if not cut:
                continue
            match = NAME_BEFORE.search(line[: cut.start()])
            if match and match.group(1) not in ("const", "constexpr", "static", "inline", "operator"):
                found[match.group(1)] = path
    return found


def search_folders(root):
    """Where a quoted include may be found besides its source's folder: the checkout and
    every tests folder (test programs add some to their include path)."""
    folders = [root]
    for depth in range(1, 5):
        folders += sorted(glob.glob(os.path.join(root, *(["*"] * depth), "tests")))
    return [f for f in folders if "/build/" not in f and "/node_modules/" not in f]


def direct_headers(path, folders):
    """The headers of ours a file includes itself."""
    if path not in INCLUDES:
        found = []
        for name in re.findall(r'^\s*#include\s+"([^"]+)"', read(path), re.M):
            for folder in [os.path.dirname(path)] + folders:
                candidate = os.path.normpath(os.path.join(folder, name))
                if os.path.isfile(candidate):
                    found.append(candidate)
                    break
        INCLUDES[path] = found
    return INCLUDES[path]


def header_closure(path, folders, seen):
    """Every header of ours a file includes, directly or through one another."""
    for header in direct_headers(path, folders):
        if header not in seen:
            seen.add(header)
            header_closure(header, folders, seen)


def opened_namespaces(text):
    """The full names of the namespaces a file opens, nested ones included (namespaces
    are not indented here, and each closes with a "}  // namespace" line)."""
    opened, stack = set(), []
    for line in text.splitlines():
        opening = re.match(r"^(?:inline\s+)?namespace\s*([\w:]*)\s*\{\s*(}?)", line)
        if opening:
            if opening.group(2):
                continue
            stack.append(opening.group(1))
            named = [part for part in stack if part]
            if opening.group(1):
                opened.add("::".join(named))
        elif re.match(r"^}\s*//\s*namespace", line) and stack:
            stack.pop()
    return opened


def namespace_facts(source, folders):
    """The namespaces a source and the headers it includes open, and the names the source
    itself uses as unqualified qualifiers (the "n" of "n::x")."""
    seen = set()
    header_closure(source, folders, seen)
    opened = set()
    for path in [source] + sorted(seen):
        if path not in HEADER_CACHE:
            HEADER_CACHE[path] = opened_namespaces(read(path))
        opened |= HEADER_CACHE[path]
    return opened, set(QUALIFIER.findall(read(source)))


def shadows(a, b):
    """Whether a namespace that one side's headers open, and the other's do not, has the
    name the other side uses to qualify: within one translation unit it could be found
    first and change what that qualified name means."""

    def last(names):
        return {name.rsplit("::", 1)[-1] for name in names}

    return bool(last(a["opened"] - b["opened"]) & b["qualifiers"]) or bool(last(b["opened"] - a["opened"]) & a["qualifiers"])


def clash(a, b):
    """Two sources clash where a name one declares means something else to the other:
    declared by both in different ways (the same alias or using-declaration twice is
    allowed), or used by the other, which expects it from elsewhere."""
    for one, other in ((a, b), (b, a)):
        for name, meaning in one["names"].items():
            if name in other["names"]:
                if other["names"][name] != meaning or not meaning.startswith("alias "):
                    return True
            elif name in other["words"]:
                return True
    return False


def leading_includes(path, root):
    """The includes a source starts with, spelled so that they resolve from anywhere: a
    header beside the source by its path in the checkout, every other one as written. The
    scan stops at the first line that is not an include, a comment or blank, since a
    header after a definition may depend on it."""
    lines = []
    folder = os.path.dirname(path)
    for line in read(path).splitlines():
        stripped = line.strip()
        if not stripped or stripped.startswith("//") or stripped.startswith("#pragma once"):
            continue
        quoted = re.match(r'#include\s+"([^"]+)"', stripped)
        if quoted:
            beside = os.path.join(folder, quoted.group(1))
            if os.path.isfile(beside):
                stripped = '#include "%s"' % os.path.relpath(beside, root)
            lines.append(stripped)
        elif re.match(r"#include\s+<[^>]+>", stripped):
            lines.append(stripped)
        else:
            break
    return lines


def write_if_changed(path, text):
    try:
        if open(path, encoding="utf-8").read() == text:
            return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    size = max(1, int(sys.argv[1]))
    root, prefix = sys.argv[2], sys.argv[3]
    folders = search_folders(root)
    batches = []
    for source in sys.argv[4:]:
        opened, qualifiers = namespace_facts(source, folders)
        text = read(source)
        words = set(re.findall(r"\w+", text))
        c_headers = frozenset(GLOBAL_NAMES.findall(text))
        lines = text.count("\n")
        facts = {"names": scan(source), "words": words, "opened": opened, "qualifiers": qualifiers}
        for batch in batches:
            if (len(batch["sources"]) < size and batch["lines"] + lines <= LINE_BUDGET
                    and batch["c_headers"] == c_headers and not clash(batch, facts) and not shadows(batch, facts)):
                batch["sources"].append(source)
                batch["names"].update(facts["names"])
                batch["lines"] += lines
                for key in ("words", "opened", "qualifiers"):
                    batch[key] |= facts[key]
                break
        else:
            batches.append({"sources": [source], "c_headers": c_headers, "lines": lines, **facts})
    index = 0
    for batch in batches:
        if len(batch["sources"]) == 1:
            print(batch["sources"][0])
            continue
        index += 1
        headers = []
        for source in batch["sources"]:
            for line in leading_includes(source, root):
                if line not in headers:
                    headers.append(line)
        text = "// Generated by quillon_test(): sources compiled together; do not edit.\n"
        text += "\n".join(headers) + "\n\n"
        text += "".join('#include "%s"\n' % os.path.relpath(s, root) for s in batch["sources"])
        unit = "%s_%d.cpp" % (prefix, index)
        write_if_changed(unit, text)
        print(unit)


if __name__ == "__main__":
    main()
