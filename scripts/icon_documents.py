#!/usr/bin/env python3
"""Turns the icon table (fs/icons/icons.tsv) into the C++ source that carries every icon
document as static text, checking on the way that each document is one the program can
tint with a single colour.

  icon_documents.py --table T --npm DIR --own DIR --out FILE.cpp
  icon_documents.py --table T --npm DIR --own DIR --list      (the source files, one a line)

Brand marks get the table's title and lose any colour of their own; every other document
must already be painted only in currentColor. Reads local files only."""

import argparse
import html
import json
import os
import re
import sys

WEIGHTS = ("Light", "Regular", "Fill")
# The notice text names these packages; their licence texts ship with the program.
MIT_PACKAGE = "@phosphor-icons/core"
CC0_PACKAGE = "simple-icons"

# Attributes and style properties that carry a colour.
PAINT_NAMES = ("fill", "stroke", "color", "stop-color", "flood-color", "lighting-color")
PAINT_ATTR = re.compile(r'\s(' + "|".join(PAINT_NAMES) + r')\s*=\s*("[^"]*"|\'[^\']*\')')
STYLE_ATTR = re.compile(r'\sstyle\s*=\s*("[^"]*"|\'[^\']*\')')
COLOUR_FREE = {"currentcolor", "none", "inherit"}


class TableError(Exception):
    pass


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) not in (4, 5):
                raise TableError(f"{path}:{number}: expected 4 or 5 tab-separated fields")
            name, sources, title = fields[0], fields[1:4], (fields[4] if len(fields) == 5 else None)
            if not re.fullmatch(r"[A-Z][A-Za-z0-9]*", name):
                raise TableError(f"{path}:{number}: bad icon name {name!r}")
            if title is not None and len(set(sources)) != 1:
                raise TableError(f"{path}:{number}: a brand mark has one document for all weights")
            rows.append((number, name, sources, title))
    names = [row[1] for row in rows]
    if len(set(names)) != len(names):
        raise TableError(f"{path}: an icon is listed twice")
    return rows


def resolve(source, npm_dir, own_dir):
    kind, _, rel = source.partition(":")
    if kind == "npm":
        return os.path.join(npm_dir, rel)
    if kind == "own":
        return os.path.join(own_dir, rel)
    raise TableError(f"unknown source kind in {source!r} (npm: or own:)")


def root_tag(document):
    match = re.search(r"<svg\b[^>]*>", document)
    if not match:
        raise TableError("no <svg> root element")
    return match


def attribute(tag, name):
    match = re.search(r'\s' + re.escape(name) + r'\s*=\s*("([^"]*)"|\'([^\']*)\')', tag)
    if not match:
        return None
    return match.group(2) if match.group(2) is not None else match.group(3)


def colours_in(document):
    """Every painted value other than currentColor or none, as (property, value)."""
    found = []
    for match in PAINT_ATTR.finditer(document):
        value = match.group(2)[1:-1].strip()
        if value.lower() not in COLOUR_FREE:
            found.append((match.group(1), value))
    for match in STYLE_ATTR.finditer(document):
        for declaration in match.group(1)[1:-1].split(";"):
            prop, _, value = declaration.partition(":")
            if prop.strip().lower() in PAINT_NAMES and value.strip().lower() not in COLOUR_FREE:
                found.append((prop.strip(), value.strip()))
    if re.search(r"<style\b", document):
        found.append(("style", "<style> element"))
    return found


def strip_colours(document):
    def paint(match):
        value = match.group(2)[1:-1].strip()
        return match.group(0) if value.lower() in COLOUR_FREE else ""

    def style(match):
        kept = [d for d in match.group(1)[1:-1].split(";")
                if d.strip() and not (d.partition(":")[0].strip().lower() in PAINT_NAMES
                                      and d.partition(":")[2].strip().lower() not in COLOUR_FREE)]
        return f' style="{";".join(kept)}"' if kept else ""

    document = PAINT_ATTR.sub(paint, document)
    document = STYLE_ATTR.sub(style, document)
    return re.sub(r"<style\b.*?</style>", "", document, flags=re.S)


def compact(document):
    document = re.sub(r"<\?xml.*?\?>", "", document, flags=re.S)
    document = re.sub(r"<!--.*?-->", "", document, flags=re.S)
    document = re.sub(r">\s+<", "><", document)
    return document.strip()


def prepare(name, weight, path, title):
    try:
        with open(path, "rb") as source:
            document = source.read().decode("utf-8")
    except OSError as error:
        raise TableError(f"{name} {weight}: cannot read {path}: {error.strerror}")
    except UnicodeDecodeError:
        raise TableError(f"{name} {weight}: {path} is not UTF-8")
    document = compact(document)
    root = root_tag(document).group(0)

    if title is not None:
        if attribute(root, "viewBox") != "0 0 24 24":
            raise TableError(f"{name}: a brand mark must be on the view box 0 0 24 24 ({path})")
        if attribute(root, "role") != "img":
            raise TableError(f"{name}: a brand mark must carry role=\"img\" ({path})")
        document = strip_colours(document)
        document = re.sub(r"<title>.*?</title>", "", document, flags=re.S)
        end = root_tag(document).end()
        document = document[:end] + "<title>" + html.escape(title, quote=False) + "</title>" + document[end:]
    else:
        if attribute(root, "viewBox") != "0 0 256 256":
            raise TableError(f"{name} {weight}: must be on the view box 0 0 256 256 ({path})")
        fill, stroke = attribute(root, "fill"), attribute(root, "stroke")
        if fill != "currentColor" and not (fill == "none" and stroke == "currentColor"):
            raise TableError(f"{name} {weight}: the root must fill with currentColor, or stroke with it "
                             f"and fill nothing ({path})")
    stray = colours_in(document)
    if stray:
        raise TableError(f"{name} {weight}: colour of its own {stray[0]} ({path})")
    return document


def cpp_string(text):
    out = []
    for byte in text.encode("utf-8"):
        char = chr(byte)
        if char in '"\\':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F and char != "?":
            out.append(char)
        else:
            out.append(f"\\{byte:03o}")
    return '"' + "".join(out) + '"'


def package_version(npm_dir, package):
    with open(os.path.join(npm_dir, package, "package.json"), encoding="utf-8") as manifest:
        return json.load(manifest)["version"]


def notice(npm_dir):
    with open(os.path.join(npm_dir, MIT_PACKAGE, "LICENSE"), encoding="utf-8") as licence:
        mit = licence.read().strip()
    return (f"Icons: Phosphor Icons ({MIT_PACKAGE} {package_version(npm_dir, MIT_PACKAGE)}), "
            f"and drawings of ours after them\n\n{mit}\n\n"
            f"Brand marks: Simple Icons ({CC0_PACKAGE} {package_version(npm_dir, CC0_PACKAGE)}), "
            f"dedicated to the public domain under CC0 1.0 Universal. The brands they show belong to "
            f"their owners.\n")


def generate(rows, npm_dir, own_dir):
    constants = []
    index_of = {}
    table = []
    for number, name, sources, title in rows:
        refs = []
        for weight, source in zip(WEIGHTS, sources):
            path = resolve(source, npm_dir, own_dir)
            document = prepare(name, weight, path, title)
            if document not in index_of:
                index_of[document] = len(constants)
                constants.append(document)
            refs.append(f"d{index_of[document]}")
        table.append(f'    {{"{name}", {{{", ".join(refs)}}}}},')
    lines = [
        "// Generated from fs/icons/icons.tsv by scripts/icon_documents.py; do not edit.",
        '#include "fs/icons_table.h"',
        "",
        "namespace quillon::fs::icons_table {",
        "namespace {",
    ]
    for index, document in enumerate(constants):
        lines.append(f"constexpr std::string_view d{index} = {cpp_string(document)};")
    lines += [
        "}  // namespace",
        "",
        f"static_assert({len(rows)} == kIconCount, \"fs/icons/icons.tsv must list every Icon\");",
        "",
        "const Row rows[kIconCount] = {",
        *table,
        "};",
        "",
        f"const std::string_view artwork_notice = {cpp_string(notice(npm_dir))};",
        "",
        "}  // namespace quillon::fs::icons_table",
        "",
    ]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", required=True)
    parser.add_argument("--npm", required=True, help="the node_modules folder")
    parser.add_argument("--own", required=True, help="the folder of our own drawings")
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--out")
    action.add_argument("--list", action="store_true")
    args = parser.parse_args()
    try:
        rows = read_table(args.table)
        if args.list:
            paths = {resolve(s, args.npm, args.own) for _, _, sources, _ in rows for s in sources}
            paths |= {os.path.join(args.npm, p) for p in (f"{MIT_PACKAGE}/LICENSE", f"{MIT_PACKAGE}/package.json",
                                                           f"{CC0_PACKAGE}/package.json")}
            print("\n".join(sorted(os.path.abspath(p) for p in paths)))
            return 0
        text = generate(rows, args.npm, args.own)
    except (TableError, OSError) as error:
        print(f"icon_documents.py: {error}", file=sys.stderr)
        return 1
    temporary = args.out + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(temporary, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
