#!/usr/bin/env python3
"""Measures the structure of the application's sources under app/ and prints a short table.

  scripts/app_structure.py [--build DIR] [--rebuilt HEADER]
  scripts/app_structure.py --check [LIMITS] [--build DIR]
  scripts/app_structure.py --write-limits [LIMITS] [--build DIR]

The figures, each with its goal:
  state_h_lines          lines of app/window/state.h                          (goal: under 150)
  window_members         non-static data members QuillonWindow declares itself,
                         public and private, one per declarator (a, b; counts
                         two); its bases' members are shown beside it          (goal: under 25)
  window_downcasts       static_cast, dynamic_cast and reinterpret_cast to
                         QuillonWindow& or QuillonWindow* (const or not, any
                         namespace qualification) in code under app/           (goal: 0)
  mutual_folder_pairs    pairs of folders inside app/ that include each other  (goal: at most 5)
  widest_header_fan_in   the most .cpp files of app/ (its tests included) and
                         bench/ behind one header under app/                   (goal: at most 120)
  window_header_fan_in   the .cpp files behind app/window/state.h, counted the same
                         way: each view or area that still takes the whole
                         window instead of the records it reads               (goal: at most 120)
  tests_linking_all_app  test programs whose link brings in every library
                         built from app/; needs --build                        (goal: under 20)
  numbered_commands      commands written as numbers in code under app/ (its
                         tests included): a `case 21:` in a switch on a
                         command, a command compared with a number, a number
                         cast to a CommandId                                  (goal: 0)
  unknown_command_names  names given to command_call or command_named under
                         app/ (its tests included) that no row of the command
                         table has                                            (goal: 0)
  command_names_fan_in   the .cpp files behind app/settings/command_ids.h, the
                         list of named commands: what adding a command (a row
                         and its handler) recompiles                          (goal: at most 40)
  curl_clients           files that make curl handles: one HTTP client        (goal: 1)
  secret_store_callers   files calling libsecret outside its one wrapper
                         (lumenforge-core/lf-providers/secret_items.cpp)       (goal: 0)
  editor_name_tables     files spelling the code editors' names ("VS Code")    (goal: 1)
  version_by_hand        version numbers ("0.1.0", "Quillon/0…") written in a
                         source instead of taken from QUILLON_VERSION          (goal: 0)
  largest_folder_root    the most modules at the root of one folder of app/ (a
                         module: a .h and its .cpp, or a lone source); every
                         folder over the goal is listed                       (goal: about 30 at most)
  window_includes_from_areas  #include lines of app/window/ in the areas' sources
                         (app/ outside app/window, app/ui and tests), its
                         forward headers fwd.h and records_fwd.h aside         (goal: 0)
  window_refs_in_area_headers  QuillonWindow& in the areas' headers: a
                         declaration that takes the whole window               (goal: 0)
  window_updates_from_areas  updates in the areas that hand the window to a
                         lambda (a handle's, link's or async context's update,
                         a link's with or with_jobs): work reaching back into
                         the window instead of its area's own entity          (goal: 0)
  area_folders_in_cycles  folders outside app/window and app/ui on a cycle of
                         includes between folders (grouped as for the pairs),
                         each listed                                          (goal: 0)

How they are counted:
  - The last four read every source of the repository outside test folders and bench/;
    comments never count, and texts count only for the two figures that look for one.
  - A folder is the directory a file sits in (app/browse and app/browse/thumbnails are two).
    For the folder pairs, the folders below app/window are the window's own groups of
    modules and count as app/window: the window's entity and its parts include each other.
    The folders of the assistant's sheet and request models (AI_MODEL_FOLDERS) count as
    app/ai the same way: they are built with its root into the application's library.
    Test folders (any folder named tests, and what lies below one) are left out of the
    folder pairs, as includers and as included: nothing outside them includes them, and
    their includes are the tests' own business. Only the #include "app/..." lines of
    sources (.h, .hpp, .cpp, .cc, .inc) count, resolved against the repository root.
  - A header's fan-in follows quoted includes transitively through every header of the
    repository (resolved beside the including file, then against the root, then by a
    unique path suffix). The precompiled header the build adds to app's sources is not an
    include of theirs and is left out.
  - The test programs are those the build lists in test_programs.txt; the libraries built
    from app/ are those compiling at least one source under the checkout's app/ outside
    its test folders.
  - --rebuilt HEADER (with --build) counts the compile steps ninja would run after HEADER
    changes, from the build's recorded dependencies (ninja -t deps) and build.ninja:
    the steps whose sources include it, and after them those reading an output rebuilt
    first (the precompiled headers). Nothing is touched: the checkout and the build are
    left as they are. HEADER is relative to the build's source folder.

--check compares each figure with its ceiling in LIMITS (default
scripts/app_structure_limits.txt, lines "name = value") and fails, one line per figure,
when one grows past its ceiling. --write-limits writes the current figures as the new
ceilings, keeping the ceiling of a figure that was not measured (no --build). Lower the
ceilings as the figures come down.
"""

import argparse
import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_LIMITS = os.path.join(ROOT, "scripts", "app_structure_limits.txt")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
HEADER_SUFFIXES = (".h", ".hpp", ".inc")
SKIPPED_TOP = {"build", "node_modules"}
WINDOW_HEADER = "app/window/state.h"
COMMAND_NAMES = "app/settings/command_ids.h"
WINDOW_FOLDER = "app/window"
AI_FOLDER = "app/ai"
AI_MODEL_FOLDERS = ("app/ai/cleanup", "app/ai/intent", "app/ai/organize", "app/ai/provider_form", "app/ai/rename")
FOLDER_ROOT_GOAL = 30

# name, label, goal text, whether the figure meets its goal.
FIGURES = [
    ("state_h_lines", "app/window/state.h lines", "under 150", lambda v: v < 150),
    ("window_members", "QuillonWindow data members", "under 25", lambda v: v < 25),
    ("window_downcasts", "downcasts to QuillonWindow", "0", lambda v: v == 0),
    ("mutual_folder_pairs", "mutually-including folder pairs", "at most 5", lambda v: v <= 5),
    ("widest_header_fan_in", "widest header fan-in (.cpp files)", "at most 120", lambda v: v <= 120),
    ("window_header_fan_in", "app/window/state.h fan-in", "at most 120", lambda v: v <= 120),
    ("tests_linking_all_app", "test programs linking all of app/", "under 20", lambda v: v < 20),
    ("numbered_commands", "commands written as numbers", "0", lambda v: v == 0),
    ("unknown_command_names", "commands named outside the table", "0", lambda v: v == 0),
    ("command_names_fan_in", "app/settings/command_ids.h fan-in", "at most 40", lambda v: v <= 40),
    ("curl_clients", "files that make curl handles", "1", lambda v: v == 1),
    ("secret_store_callers", "files calling libsecret outside its wrapper", "0", lambda v: v == 0),
    ("editor_name_tables", "files spelling the code editors' names", "1", lambda v: v == 1),
    ("version_by_hand", "version numbers written by hand", "0", lambda v: v == 0),
    ("largest_folder_root", "largest app folder root (modules)", "about 30 at most", lambda v: v <= FOLDER_ROOT_GOAL),
    ("window_includes_from_areas", "includes of app/window/ from areas", "0", lambda v: v == 0),
    ("window_refs_in_area_headers", "QuillonWindow& in areas' headers", "0", lambda v: v == 0),
    ("window_updates_from_areas", "updates of QuillonWindow from areas", "0", lambda v: v == 0),
    ("area_folders_in_cycles", "area folders in an include cycle", "0", lambda v: v == 0),
    ("area_records_in_window", "area records held as plain window values", "0", lambda v: v == 0),
    ("window_runs_from_areas", "background runs of areas on the window", "0", lambda v: v == 0),
    ("digit_cases_in_app", "`case <digit>:` labels in app/", "0", lambda v: v == 0),
    ("command_dispatch_paths", "ways a command is dispatched", "1", lambda v: v == 1),
    ("menu_action_types", "menu action types outside the command table", "0", lambda v: v == 0),
]

# The folders that may know the window entity; every other folder of app/ is an area's.
WINDOW_KNOWERS = (WINDOW_FOLDER, "app/ui")
# What an area may include of the window: the names it declares, and nothing of the entity.
WINDOW_FORWARD_HEADERS = ("app/window/fwd.h", "app/window/records_fwd.h")
WINDOW_REFERENCE = re.compile(r"\bQuillonWindow\s*&")
# An update that hands the window to a lambda (a handle's, a link's or an async context's
# `update`, a link's `with` or `with_jobs`): work that reaches back into the window entity.
WINDOW_UPDATE = re.compile(
    r"\.(?:update|with|with_jobs)\s*\((?:[^()]|\([^()]*\))*?\[[^\]]*\]\s*\(\s*"
    r"(?:(?:quillon\s*::\s*)?(?:app\s*::\s*)?window\s*::\s*)?QuillonWindow\s*&",
    re.S,
)

# The areas whose records are entities of their own: their records are not plain values
# of the window (a boxed member or a base), and their background work runs on their own
# entity, never through a link's `with` or `with_jobs` on a host the window gives. The
# job link's `with` runs on the job board, not the window. The listeners the links'
# headers build for an area's elements are the window's own input, and are not counted.
OWNING_AREAS = ("files", "places", "browse", "ai", "startup")
PLAIN_RECORD = re.compile(r"\bRecordBox\s*<\s*(?:(?:quillon|app)\s*::\s*)*(\w+)\s*::\s*(\w+)")
AREA_BASE = re.compile(r"(?:(?:quillon|app)\s*::\s*)*(\w+)\s*::\s*(\w+)")
WINDOW_HOSTS = r"(?:FilesHost|PlacesHost|BrowseHost|AiHost|StartupHost|ServerHost|TabHost)"
WINDOW_RUN = re.compile(
    r"(?:\.(?:with|with_jobs)|\b\w*link)\s*\((?:[^()]|\([^()]*\))*?\[[^\]]*\]\s*\(\s*(?:const\s+)?"
    r"(?:(?:\w+\s*::\s*)*" + WINDOW_HOSTS + r"|auto)\s*&",
    re.S,
)
# The parts of the assistant that already hand back to its hub entity, not the window.
HUB_FOLDERS = ("app/ai/hub/", "app/ai/knowledge/")

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"\n]+)"', re.M)
NOISE = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])\'', re.S
)
DOWNCAST = re.compile(
    r"\b(?:static|dynamic|reinterpret)_cast\s*<\s*(?:const\s+)?(?:::\s*)?(?:\w+\s*::\s*)*"
    r"QuillonWindow\s*(?:const\s*)?[&*]"
)

# A switch whose subject names a command, and what betrays a number standing for one.
COMMAND_SWITCH = re.compile(r"\bswitch\s*\(([^;{]*?[Cc]ommand[^;{]*?)\)\s*\{")
NUMBER_CASE = re.compile(r"\bcase\s+\d+\s*:")
NUMBER_COMPARISON = re.compile(
    r"\b\w*[Cc]ommand(?:\(\))?(?:(?:\.|->)(?:command|code|id)(?:\(\))?)*\s*(?:==|!=|<=|>=|<(?!<)|>(?!>))\s*\d"
    r"|\b\d+\s*(?:==|!=|<=|>=)\s*(?:\w+(?:\.|->))*\w*[Cc]ommand\b"
)
NUMBER_CAST = re.compile(r"\b(?:static_cast\s*<\s*(?:\w+\s*::\s*)*CommandId\s*>\s*\(|CommandId\s*[({])\s*\d")


# Pieces with one home each, and what betrays a copy of one outside it, in the sources
# outside tests: (figure, pattern, the home's files, whether texts count).
COPIES = [
    ("curl_clients", re.compile(r"\bcurl_easy_init\s*\("), (), False),
    (
        "secret_store_callers",
        re.compile(r"\bsecret_(?:password|item|service|collection|value|retrievable)_\w+\s*\("),
        ("lumenforge-core/lf-providers/secret_items.cpp",),
        False,
    ),
    ("editor_name_tables", re.compile(r'"VS Code"'), (), True),
    ("version_by_hand", re.compile(r'"\d+\.\d+\.\d+"|"Quillon/\d'), (), True),
]
COMMENTS = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)

class Failure(Exception):
    pass


def blank(match):
    """A comment or literal as blanks, its line breaks kept so line numbers hold."""
    text = match.group(0)
    if text.startswith('"') or text.startswith("R"):
        return '""' + "\n" * text.count("\n")
    if text.startswith("'"):
        return "' '"
    return re.sub(r"[^\n]", " ", text)


def strip_code(text):
    return NOISE.sub(blank, text)


def in_tests(rel):
    return "tests" in rel.split("/")[:-1]


class Tree:
    """The repository's sources and their quoted includes."""

    def __init__(self, root):
        self.root = root
        self.files = set()
        for folder, dirs, names in os.walk(root):
            rel_folder = os.path.relpath(folder, root)
            if rel_folder == ".":
                dirs[:] = [d for d in dirs if d not in SKIPPED_TOP and not d.startswith(".")]
            else:
                dirs[:] = [d for d in dirs if d != "node_modules" and not d.startswith(".")]
            for name in names:
                if name.endswith(SOURCE_SUFFIXES):
                    rel = name if rel_folder == "." else rel_folder.replace(os.sep, "/") + "/" + name
                    self.files.add(rel)
        self.by_name = collections.defaultdict(list)
        for rel in self.files:
            self.by_name[rel.rsplit("/", 1)[-1]].append(rel)
        self._text = {}
        self._includes = {}

    def text(self, rel):
        if rel not in self._text:
            try:
                with open(os.path.join(self.root, rel), encoding="utf-8", errors="replace") as f:
                    self._text[rel] = f.read()
            except OSError as error:
                raise Failure(f"cannot read {rel}: {error.strerror}")
        return self._text[rel]

    def under(self, top):
        return sorted(f for f in self.files if f.startswith(top + "/"))

    def resolve(self, including, spec):
        beside = os.path.normpath(os.path.join(os.path.dirname(including), spec)).replace(os.sep, "/")
        if beside in self.files:
            return beside
        rooted = os.path.normpath(spec).replace(os.sep, "/")
        if rooted in self.files:
            return rooted
        candidates = [f for f in self.by_name.get(spec.rsplit("/", 1)[-1], []) if f.endswith("/" + rooted)]
        return candidates[0] if len(candidates) == 1 else None

    def includes(self, rel):
        """The repository files `rel` includes with quotes, resolved; unknown ones dropped."""
        if rel not in self._includes:
            found = []
            for spec in INCLUDE.findall(self.text(rel)):
                target = self.resolve(rel, spec)
                if target is not None and target != rel:
                    found.append(target)
            self._includes[rel] = found
        return self._includes[rel]


# ---- The window entity.


def find_class(text, name):
    """The body of `class name ... { ... }` in stripped text and the names of its bases,
    or (None, [])."""
    for match in re.finditer(r"\b(?:class|struct)\s+" + name + r"\b([^;{()]*)\{", text):
        start = match.end()
        end = matching_brace(text, start - 1)
        head = match.group(1).split(":", 1)[1] if re.search(r"(?<!:):(?!:)", match.group(1)) else ""
        bases = [re.sub(r"<.*", "", b).split("::")[-1].strip() for b in head.split(",") if b.strip()]
        return text[start:end], [b.split()[-1] for b in bases if b]
    return None, []


def matching_brace(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        c = text[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return i
    raise Failure("unbalanced braces")


def split_top(text, separators):
    """Splits at separators outside (), [], {} and <>; also returns where the first
    top-level '=' or '{' stands in the first piece (None: none)."""
    pieces, depth, angle, start = [], 0, 0, 0
    i = 0
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "<" and depth == 0:
            angle += 1
        elif c == ">" and depth == 0 and angle > 0 and text[i - 1 : i] != "-":
            angle -= 1
        elif c in separators and depth == 0 and angle == 0:
            pieces.append(text[start:i])
            start = i + 1
        i += 1
    pieces.append(text[start:])
    return pieces


def declarator_part(piece):
    """The part of a declaration before its initializer."""
    depth = angle = 0
    for i, c in enumerate(piece):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "<" and depth == 0:
            angle += 1
        elif c == ">" and depth == 0 and angle > 0:
            angle -= 1
        elif c in "={" and depth == 0 and angle == 0:
            return piece[:i]
    return piece


def is_function(text):
    if re.search(r"\boperator\b", text):
        return True
    head = declarator_part(text)
    if re.search(r"\(\s*\*\s*\w+\s*\)\s*\(", head):  # a pointer to a function
        return False
    angle = 0
    for c in head:
        if c == "<":
            angle += 1
        elif c == ">" and angle > 0:
            angle -= 1
        elif c == "(" and angle == 0:
            return True
    return False


def member_declarations(body):
    """The data member declarators of a class body (stripped of comments and literals)."""
    body = re.sub(r"^[ \t]*#[^\n]*", "", body, flags=re.M)
    body = re.sub(r"\[\[.*?\]\]", " ", body, flags=re.S)
    body = re.sub(r"\b(?:public|protected|private)\s*:(?!:)", ";", body)
    statements, start, i = [], 0, 0
    while i < len(body):
        c = body[i]
        if c == "{":
            before = body[start:i]
            end = matching_brace(body, i)
            init_list = re.search(r"\)\s*(?:noexcept\s*)?:(?!:)", before)
            body_brace = is_function(before) and (not init_list or before.rstrip()[-1:] in ")}")
            if body_brace and not re.match(r"\s*(?:struct|class|enum|union)\b", before):
                statements.append(None)  # an inline function
                start = end + 1
            i = end + 1
            continue
        if c == ";":
            statements.append(body[start:i])
            start = i + 1
        i += 1
    names = []
    for statement in statements:
        if statement is None:
            continue
        text = " ".join(statement.split())
        text = re.sub(r"^template\s*<.*?>\s*", "", text)
        if not text:
            continue
        first = re.match(r"\w+", text)
        if first and first.group(0) in {
            "using", "typedef", "friend", "static_assert", "enum", "struct", "class", "union"
        }:
            continue
        if re.match(r"(?:(?:inline|constexpr|mutable|thread_local)\s+)*static\b", text):
            continue
        if is_function(text):
            continue
        for piece in split_top(text, ","):
            head = declarator_part(piece).strip()
            name = re.search(r"\(\s*\*\s*(\w+)\s*\)\s*\(", head) or re.search(
                r"(\w+)\s*(?:\[[^\]]*\]\s*)*(?::\s*\w+\s*)?$", head
            )
            if name:
                names.append(name.group(1))
    return names


def window_figures(tree):
    state = WINDOW_HEADER
    if state not in tree.files:
        raise Failure(f"{state} is missing")
    lines = len(tree.text(state).splitlines())
    owner, (body, bases) = state, find_class(strip_code(tree.text(state)), "QuillonWindow")
    if body is None:
        owner, body, bases = class_in_app(tree, "QuillonWindow")
    if body is None:
        raise Failure("no header under app/ defines class QuillonWindow")
    inherited = 0
    for base in bases:
        _, base_body, _ = class_in_app(tree, base)
        inherited += len(member_declarations(base_body)) if base_body is not None else 0
    return lines, member_declarations(body), owner, inherited


def class_in_app(tree, name):
    """The header under app/ that defines class `name`, its body and bases."""
    for rel in tree.under("app"):
        if rel.endswith(HEADER_SUFFIXES) and name in tree.text(rel):
            body, bases = find_class(strip_code(tree.text(rel)), name)
            if body is not None:
                return rel, body, bases
    return None, None, []


def downcasts(tree):
    found = []
    for rel in tree.under("app"):
        raw = tree.text(rel)
        if "QuillonWindow" not in raw or "_cast" not in raw:
            continue
        code = strip_code(raw)
        for match in DOWNCAST.finditer(code):
            found.append((rel, code.count("\n", 0, match.start()) + 1))
    return found


# A command named in code by its row name, as the menus' rows and the tests name them: a
# name outside the table is a programming error found only when that code runs.
NAMED_COMMAND = re.compile(r'\b(?:command_call|command_named)\s*\(\s*"([a-z0-9_]+)"\s*[,)]')
TABLE_ROW_NAME = re.compile(r'\b(?:window|list|field|unkeyed|keyed)\s*\(\s*C::\w+\s*,\s*"([a-z0-9_]+)"')
COMMAND_TABLE = "app/settings/command_table.cpp"


def unknown_command_names(tree):
    """Where code under app/ (its tests included) names a command the table does not
    have: (file, line, name) of each. None without the table."""
    if COMMAND_TABLE not in tree.files:
        return []
    names = set(TABLE_ROW_NAME.findall(tree.text(COMMAND_TABLE)))
    found = []
    for rel in tree.under("app"):
        if not rel.endswith(SOURCE_SUFFIXES):
            continue
        raw = tree.text(rel)
        if "command_call" not in raw and "command_named" not in raw:
            continue
        for match in NAMED_COMMAND.finditer(raw):
            if match.group(1) not in names:
                found.append((rel, raw.count("\n", 0, match.start()) + 1, match.group(1)))
    return found


def numbered_commands(tree):
    """Where code under app/ writes a command as a number: (file, line) of each."""
    found = []
    for rel in tree.under("app"):
        if not rel.endswith(SOURCE_SUFFIXES):
            continue
        raw = tree.text(rel)
        if "ommand" not in raw:
            continue
        code = strip_code(raw)
        at = []
        for match in COMMAND_SWITCH.finditer(code):
            open_at = match.end() - 1
            close_at = matching_brace(code, open_at)
            body = code[open_at:close_at]
            at += [open_at + m.start() for m in NUMBER_CASE.finditer(body)]
        at += [m.start() for m in NUMBER_COMPARISON.finditer(code)]
        at += [m.start() for m in NUMBER_CAST.finditer(code)]
        found += [(rel, code.count("\n", 0, position) + 1) for position in sorted(set(at))]
    return found


# ---- Folders and headers.


def copies(tree):
    """For each piece with one home, the files outside it that spell a copy."""
    found = {name: [] for name, _, _, _ in COPIES}
    for rel in sorted(tree.files):
        if in_tests(rel) or rel.startswith("bench/"):
            continue
        text = None
        for name, pattern, homes, in_texts in COPIES:
            if rel in homes:
                continue
            if text is None:
                raw = tree.text(rel)
                text = (COMMENTS.sub("", raw), strip_code(raw))
            if pattern.search(text[0] if in_texts else text[1]):
                found[name].append(rel)
    return found
def pair_folder(rel):
    folder = rel.rsplit("/", 1)[0]
    if any(folder == model or folder.startswith(model + "/") for model in AI_MODEL_FOLDERS):
        return AI_FOLDER
    return WINDOW_FOLDER if folder.startswith(WINDOW_FOLDER + "/") else folder


def mutual_pairs(tree):
    arrows = collections.Counter()
    for rel in tree.under("app"):
        if in_tests(rel):
            continue
        folder = pair_folder(rel)
        for spec in INCLUDE.findall(tree.text(rel)):
            if not spec.startswith("app/"):
                continue
            target = os.path.normpath(spec).replace(os.sep, "/")
            if target not in tree.files or in_tests(target):
                continue
            other = pair_folder(target)
            if other != folder:
                arrows[(folder, other)] += 1
    pairs = []
    for (a, b), there in arrows.items():
        back = arrows.get((b, a), 0)
        if a < b and back:
            pairs.append((a, b, there, back))
    pairs.sort(key=lambda p: (-(p[2] + p[3]), p[0], p[1]))
    return pairs


# The program's entry: it makes the window's services and hands them to the start, so it
# is the one source beside the window and the views that may name the window.
PROGRAM_ENTRY = "app/main.cpp"


def in_area(rel):
    """Whether `rel` is an area's source: under app/, outside the window, the views, the
    tests and the program's entry."""
    return (
        rel.startswith("app/")
        and rel != PROGRAM_ENTRY
        and not in_tests(rel)
        and not any(rel.startswith(folder + "/") for folder in WINDOW_KNOWERS)
    )


def window_reach(tree):
    """What the areas know of the window entity: the files including app/window/ (its
    forward headers aside) with how many such includes each has, and per area the
    `QuillonWindow&` its headers declare and the updates that hand the window to a lambda."""
    including = {}
    references = collections.Counter()
    updates = collections.Counter()
    for rel in tree.under("app"):
        if not in_area(rel):
            continue
        raw = tree.text(rel)
        code = strip_code(raw)
        named = [
            spec
            for spec in INCLUDE.findall(COMMENTS.sub("", raw))
            if spec.startswith(WINDOW_FOLDER + "/") and spec not in WINDOW_FORWARD_HEADERS
        ]
        if named:
            including[rel] = len(named)
        area = rel.split("/")[1] if rel.count("/") > 1 else "app"
        if rel.endswith(HEADER_SUFFIXES):
            references[area] += len(WINDOW_REFERENCE.findall(code))
        updates[area] += len(WINDOW_UPDATE.findall(code))
    return including, +references, +updates


def area_ownership(tree):
    """The owning areas' records the window holds as plain values (boxed members, and bases
    of the window from those areas that box a record), sorted, and per owning area the background runs on a
    host the window gives."""
    text = strip_code(tree.text(WINDOW_HEADER))
    plain = set()
    match = re.search(r"\b(?:class|struct)\s+QuillonWindow\b([^;{()]*)\{", text)
    if match:
        body = text[match.end() : matching_brace(text, match.end() - 1)]
        head = match.group(1).split(":", 1)[1] if re.search(r"(?<!:):(?!:)", match.group(1)) else ""
        plain = {f"{area}::{name}" for area, name in PLAIN_RECORD.findall(body) if area in OWNING_AREAS}
        # A base from an owning area holds the area's state in the window when it boxes a
        # record of its own (an owned entity in it is the area's, not the window's).
        for area, base in (m for b in head.split(",") for m in AREA_BASE.findall(b)):
            _, base_body, _ = class_in_app(tree, base) if area in OWNING_AREAS else (None, None, None)
            if base_body is not None and re.search(r"\bRecordBox\s*<", base_body):
                plain.add(f"{area}::{base}")
    runs = collections.Counter()
    for rel in tree.under("app"):
        if not in_area(rel) or not rel.endswith(".cpp") or rel.startswith(HUB_FOLDERS):
            continue
        area = rel.split("/")[1] if rel.count("/") > 1 else "app"
        if area in OWNING_AREAS:
            runs[area] += len(WINDOW_RUN.findall(strip_code(tree.text(rel))))
    return sorted(plain), +runs


def digit_cases(tree):
    """The `case <digit>:` labels of the sources under app/ outside tests, as (file, line):
    a switch over named values names them."""
    found = []
    for rel in tree.under("app"):
        if in_tests(rel) or not rel.endswith(SOURCE_SUFFIXES):
            continue
        code = strip_code(tree.text(rel))
        found += [(rel, code.count("\n", 0, m.start()) + 1) for m in NUMBER_CASE.finditer(code)]
    return found


# The menus' own action types: the alternatives of this variant, each a second name for
# what a command of the table does, and the values of this enum of the menu bar's items,
# each a second name for an action the table's commands name.
MENU_ACTIONS = ("app/menus/command_types.h", "Command")
MENU_ITEM_ACTIONS = re.compile(r"\benum\s+class\s+AppAction\b[^{;]*\{(.*?)\}", re.S)
# A way to run a command: a function of app/ outside tests declared in a header under one
# of these names.
DISPATCHERS = re.compile(r"^\s*(?:bool|void)\s+(dispatch_command|run_command)\s*\(", re.M)


def command_paths(tree):
    """The names of the functions that dispatch a command (sorted, each once) and the
    number of the menus' own action types."""
    paths = set()
    for rel in tree.under("app"):
        if rel.endswith(HEADER_SUFFIXES) and not in_tests(rel):
            paths.update(DISPATCHERS.findall(strip_code(tree.text(rel))))
    rel, name = MENU_ACTIONS
    actions = 0
    if rel in tree.files:
        found = re.search(r"\busing\s+" + name + r"\s*=\s*std::variant\s*<(.*?)>\s*;", strip_code(tree.text(rel)), re.S)
        actions = len([piece for piece in found.group(1).split(",") if piece.strip()]) if found else 0
    for rel in tree.under("app"):
        if rel.endswith(HEADER_SUFFIXES) and not in_tests(rel):
            for enum in MENU_ITEM_ACTIONS.finditer(strip_code(tree.text(rel))):
                actions += len([piece for piece in enum.group(1).split(",") if piece.strip()])
    return sorted(paths), actions


def folders_in_cycles(tree):
    """The folders of app/ (grouped as for the pairs, tests left out) that lie on a cycle of
    includes between folders, outside the window and the views, sorted."""
    arrows = collections.defaultdict(set)
    for rel in tree.under("app"):
        if in_tests(rel):
            continue
        for target in tree.includes(rel):
            if target.startswith("app/") and not in_tests(target):
                a, b = pair_folder(rel), pair_folder(target)
                if a != b:
                    arrows[a].add(b)
    # A folder lies on a cycle when it can reach itself; the graph holds a few dozen folders.
    found = []
    for start in arrows:
        seen, todo = set(), list(arrows[start])
        while todo:
            folder = todo.pop()
            if folder not in seen:
                seen.add(folder)
                todo.extend(arrows.get(folder, ()))
        if start in seen:
            found.append(start)
    knowers = lambda folder: any(folder == f or folder.startswith(f + "/") for f in WINDOW_KNOWERS)
    return sorted(folder for folder in found if not knowers(folder))


def folder_roots(tree):
    """Each folder of app/ outside the test folders with the number of modules at its root,
    largest first."""
    modules = collections.defaultdict(set)
    for rel in tree.under("app"):
        if not in_tests(rel):
            folder, name = rel.rsplit("/", 1)
            modules[folder].add(name.rsplit(".", 1)[0])
    return sorted(((folder, len(stems)) for folder, stems in modules.items()), key=lambda item: (-item[1], item[0]))


def fan_in(tree):
    """Each header under app/ with the number of .cpp files behind it."""
    counts = collections.Counter()
    sources = [f for f in tree.under("app") + tree.under("bench") if f.endswith((".cpp", ".cc"))]
    for source in sources:
        seen = set()
        todo = list(tree.includes(source))
        while todo:
            header = todo.pop()
            if header in seen:
                continue
            seen.add(header)
            todo.extend(tree.includes(header))
        for header in seen:
            if header.startswith("app/") and header.endswith(HEADER_SUFFIXES):
                counts[header] += 1
    for header in tree.under("app"):
        if header.endswith(HEADER_SUFFIXES):
            counts.setdefault(header, 0)
    return sorted(counts.items(), key=lambda item: (-item[1], item[0]))


# ---- The build.


def unescape(path):
    return re.sub(r"\$(.)", r"\1", path)


def split_paths(text):
    return [unescape(p) for p in re.split(r"(?<!\$) +", text.strip()) if p]


class Ninja:
    """The build statements of a build.ninja: outputs, rule, inputs and variables."""

    def __init__(self, build):
        self.build = os.path.abspath(build)
        path = os.path.join(self.build, "build.ninja")
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read().replace("$\n", "")
        except OSError as error:
            raise Failure(f"cannot read {path}: {error.strerror} (configure the build first)")
        self.source = self._source_dir()
        self.edges = []
        current = None
        for line in text.split("\n"):
            if line.startswith("build "):
                match = re.match(r"build (.*?)(?<!\$): (\S+)(.*)$", line)
                if not match:
                    current = None
                    continue
                outs = split_paths(match.group(1).replace(" | ", " "))
                inputs = match.group(3)
                order_cut = re.split(r"(?<!\$) \|\| ", inputs)[0]
                parts = re.split(r"(?<!\$) \| ", order_cut)
                current = {
                    "outs": [self.norm(p) for p in outs if p != "|"],
                    "rule": match.group(2),
                    "explicit": [self.norm(p) for p in split_paths(parts[0])],
                    "implicit": [self.norm(p) for p in split_paths(" ".join(parts[1:]))],
                    "vars": {},
                }
                self.edges.append(current)
            elif current is not None and line.startswith("  "):
                key, _, value = line.strip().partition(" = ")
                current["vars"][key] = value
            elif line and not line.startswith(" "):
                current = None
        self.by_out = {}
        for edge in self.edges:
            for out in edge["outs"]:
                self.by_out[out] = edge

    def _source_dir(self):
        try:
            with open(os.path.join(self.build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("CMAKE_HOME_DIRECTORY:"):
                        return os.path.normpath(line.split("=", 1)[1].strip())
        except OSError:
            pass
        return ROOT

    def norm(self, path):
        return os.path.normpath(path if os.path.isabs(path) else os.path.join(self.build, path))

    def is_link(self, edge, kind):
        return re.search(kind + r"_LINKER__", edge["rule"]) is not None

    def app_libraries(self):
        app = os.path.join(self.source, "app") + os.sep
        libraries = set()
        for edge in self.edges:
            if not (self.is_link(edge, "STATIC_LIBRARY") or self.is_link(edge, "SHARED_LIBRARY")):
                continue
            for obj in edge["explicit"]:
                compile_edge = self.by_out.get(obj)
                if not compile_edge or not compile_edge["explicit"]:
                    continue
                source = compile_edge["explicit"][0]
                if source.startswith(app) and not in_tests(os.path.relpath(source, self.source).replace(os.sep, "/")):
                    libraries.update(edge["outs"])
                    break
        return libraries

    def linked_libraries(self, out):
        found, todo = set(), [out]
        while todo:
            edge = self.by_out.get(todo.pop())
            if edge is None:
                continue
            libs = edge["explicit"] + edge["implicit"]
            libs += [self.norm(p) for p in split_paths(edge["vars"].get("LINK_LIBRARIES", "")) if not p.startswith("-")]
            for lib in libs:
                if lib not in found and lib in self.by_out and re.search(r"\.(a|so)(\.[\d.]+)?$", lib):
                    found.add(lib)
                    todo.append(lib)
        return found

    def test_programs(self):
        listed = os.path.join(self.build, "test_programs.txt")
        programs = []
        if os.path.exists(listed):
            with open(listed, encoding="utf-8") as f:
                for line in f:
                    parts = line.split()
                    if len(parts) == 2:
                        programs.append(self.norm(parts[0] + "/" + parts[1]))
        else:
            programs = [
                out for e in self.edges if self.is_link(e, "EXECUTABLE") for out in e["outs"] if out.endswith("_tests")
            ]
        return [p for p in programs if p in self.by_out]

    def rebuilt(self, header):
        """The compile steps that would run after `header` changes."""
        target = os.path.normpath(os.path.join(self.source, header))
        deps = collections.defaultdict(list)
        try:
            listing = subprocess.run(
                ["ninja", "-C", self.build, "-t", "deps"], capture_output=True, text=True, check=True
            ).stdout
        except (OSError, subprocess.CalledProcessError) as error:
            raise Failure(f"ninja -t deps failed in {self.build}: {error}")
        current = None
        for line in listing.split("\n"):
            if line and not line.startswith(" "):
                current = self.norm(line.split(":", 1)[0])
            elif line.strip() and current:
                deps[self.norm(line.strip())].append(current)
        users = collections.defaultdict(set)
        for edge in self.edges:
            for inp in edge["explicit"] + edge["implicit"]:
                users[inp].update(edge["outs"])
        for dep, outs in deps.items():
            users[dep].update(outs)
        if target not in users:
            raise Failure(f"no compile step of {self.build} depends on {header} (built yet?)")
        dirty, todo = set(), [target]
        while todo:
            for out in users.get(todo.pop(), ()):
                if out not in dirty:
                    dirty.add(out)
                    todo.append(out)
        return sum(
            1 for out in dirty if out in self.by_out and re.search(r"_COMPILER__", self.by_out[out]["rule"])
        )


def link_figure(build):
    ninja = Ninja(build)
    app = ninja.app_libraries()
    if not app:
        raise Failure(f"no library of {build} compiles sources of app/")
    programs = ninja.test_programs()
    linking = [p for p in programs if app <= ninja.linked_libraries(p)]
    return len(linking), len(programs), len(app)


# ---- Limits and the report.


def read_limits(path):
    limits = {}
    try:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                name, sep, value = (part.strip() for part in line.partition("="))
                if not sep or not value.isdigit():
                    raise Failure(f"{path}:{number}: expected 'name = number', got '{line}'")
                limits[name] = int(value)
    except OSError as error:
        raise Failure(f"cannot read the limits {path}: {error.strerror}")
    return limits


def write_limits(path, figures, previous):
    lines = [
        "# Ceilings of scripts/app_structure.py --check: the figures of the tree when they were",
        "# last written. Lower them as the figures come down; raising one needs a reason.",
    ]
    for name, _, goal, _ in FIGURES:
        value = figures.get(name, previous.get(name))
        if value is not None:
            lines.append(f"{name} = {value}  # goal: {goal}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def measure(root, build):
    tree = Tree(root)
    lines, members, owner, inherited = window_figures(tree)
    casts = downcasts(tree)
    numbered = numbered_commands(tree)
    unknown = unknown_command_names(tree)
    pairs = mutual_pairs(tree)
    widths = fan_in(tree)
    roots = folder_roots(tree)
    including, references, updates = window_reach(tree)
    cycles = folders_in_cycles(tree)
    plain_records, area_runs = area_ownership(tree)
    numbered_cases = digit_cases(tree)
    dispatchers, menu_actions = command_paths(tree)
    figures = {
        "state_h_lines": lines,
        "window_members": len(members),
        "window_downcasts": len(casts),
        "mutual_folder_pairs": len(pairs),
        "widest_header_fan_in": widths[0][1] if widths else 0,
        "window_header_fan_in": dict(widths).get(WINDOW_HEADER, 0),
        "numbered_commands": len(numbered),
        "unknown_command_names": len(unknown),
        "command_names_fan_in": dict(widths).get(COMMAND_NAMES, 0),
        "largest_folder_root": roots[0][1] if roots else 0,
        "window_includes_from_areas": sum(including.values()),
        "window_refs_in_area_headers": sum(references.values()),
        "window_updates_from_areas": sum(updates.values()),
        "area_folders_in_cycles": len(cycles),
        "area_records_in_window": len(plain_records),
        "window_runs_from_areas": sum(area_runs.values()),
        "digit_cases_in_app": len(numbered_cases),
        "command_dispatch_paths": len(dispatchers),
        "menu_action_types": menu_actions,
    }
    copied = copies(tree)
    for name, files in copied.items():
        figures[name] = len(files)
    notes = {"window_members": f"its own; its bases hold {inherited} more"}
    by_area = lambda counts: ", ".join(f"{area} {n}" for area, n in sorted(counts.items(), key=lambda i: (-i[1], i[0])))
    if including:
        notes["window_includes_from_areas"] = f"from {len(including)} files"
    if references:
        notes["window_refs_in_area_headers"] = by_area(references)
    if updates:
        notes["window_updates_from_areas"] = by_area(updates)
    if plain_records:
        notes["area_records_in_window"] = ", ".join(plain_records)
    if area_runs:
        notes["window_runs_from_areas"] = by_area(area_runs)
    if dispatchers:
        notes["command_dispatch_paths"] = ", ".join(dispatchers)
    if numbered_cases:
        notes["digit_cases_in_app"] = ", ".join(f"{rel}:{line}" for rel, line in numbered_cases[:4])
    if roots:
        notes["largest_folder_root"] = roots[0][0]
    crowded = [(folder, count) for folder, count in roots if count > FOLDER_ROOT_GOAL]
    if owner != WINDOW_HEADER:
        notes["window_members"] += f"; defined in {owner}"
    if build:
        linking, programs, libraries = link_figure(build)
        figures["tests_linking_all_app"] = linking
        notes["tests_linking_all_app"] = f"of {programs} test programs; {libraries} app libraries"
    else:
        notes["tests_linking_all_app"] = "skipped: needs --build DIR"
    found = casts + [(rel, line, "numbered command") for rel, line in numbered]
    found += [(rel, line, f"no command named {name}") for rel, line, name in unknown]
    return figures, notes, found, pairs, widths, members, crowded, cycles


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="scripts/app_structure.py",
        description=__doc__.split("\n\n", 1)[1],
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("--root", default=ROOT, help="the repository to measure (default: this one)")
    parser.add_argument("--build", metavar="DIR", help="a configured build folder, e.g. build/dev")
    parser.add_argument("--rebuilt", metavar="HEADER", help="count the compile steps after HEADER changes")
    parser.add_argument("--members", action="store_true", help="also list QuillonWindow's data members")
    parser.add_argument("--quiet", action="store_true", help="print only what fails or may be lowered")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", nargs="?", const=DEFAULT_LIMITS, metavar="LIMITS", help="fail past a ceiling")
    mode.add_argument(
        "--write-limits", nargs="?", const=DEFAULT_LIMITS, metavar="LIMITS", help="write the figures as ceilings"
    )
    args = parser.parse_args(argv)
    if args.rebuilt and not args.build:
        parser.error("--rebuilt needs --build DIR")
    build = args.build
    if build and not os.path.isabs(build) and not os.path.isdir(build):
        build = os.path.join(args.root, build)

    try:
        figures, notes, casts, pairs, widths, members, crowded, cycles = measure(os.path.abspath(args.root), build)
        limits = read_limits(args.check) if args.check else {}
        if args.write_limits and os.path.exists(args.write_limits):
            limits = read_limits(args.write_limits)
        rebuilt = Ninja(build).rebuilt(args.rebuilt) if args.rebuilt else None
    except Failure as error:
        print(f"app_structure: {error}", file=sys.stderr)
        return 2

    show = (lambda *_, **__: None) if args.quiet else print
    show(f"{'figure':<36}{'now':>7}{'ceiling':>9}   goal")
    for name, label, goal, met in FIGURES:
        value = figures.get(name)
        ceiling = limits.get(name)
        shown = "-" if value is None else str(value)
        if value is not None and met(value):
            goal += ", met"
        show(f"{label:<36}{shown:>7}{'' if ceiling is None else ceiling:>9}   {goal}", end="")
        show(f"   ({notes[name]})" if name in notes else "")
    if rebuilt is not None:
        show(f"compile steps after touching {args.rebuilt}: {rebuilt}")
    if args.members:
        show("QuillonWindow data members: " + " ".join(members))
    for rel, line, *kind in casts:
        show(f"  {kind[0] if kind else 'downcast'}: {rel}:{line}")
    show("mutual folder pairs (includes each way):")
    for a, b, there, back in pairs:
        show(f"  {a} <-> {b}  {there}/{back}")
    show(f"folders of app/ with more than {FOLDER_ROOT_GOAL} modules at their root:")
    for folder, count in crowded:
        show(f"  {count:>5}  {folder}")
    show("area folders on a cycle of includes between folders:")
    if cycles:
        show("  " + " ".join(cycles))
    show("widest headers (.cpp files behind each):")
    for header, count in widths[:5]:
        show(f"  {count:>5}  {header}")

    if args.write_limits:
        try:
            write_limits(args.write_limits, figures, limits)
        except OSError as error:
            print(f"app_structure: cannot write {args.write_limits}: {error.strerror}", file=sys.stderr)
            return 2
        print(f"wrote {os.path.relpath(args.write_limits)}")
    if args.check:
        over, lower = [], []
        for name, label, goal, _ in FIGURES:
            if name not in figures:
                continue
            if name not in limits:
                over.append(f"app_structure: {name} ({label}) has no ceiling in {args.check}")
            elif figures[name] > limits[name]:
                over.append(
                    f"app_structure: {name} ({label}) is {figures[name]}, above its ceiling "
                    f"{limits[name]} (goal: {goal})"
                )
            elif figures[name] < limits[name]:
                lower.append(name)
        for line in over:
            print(line, file=sys.stderr)
        if over and args.quiet:
            print("app_structure: scripts/app_structure.py prints the whole table", file=sys.stderr)
        if lower:
            print(f"app_structure: now below their ceilings: {', '.join(lower)} (lower them with --write-limits)")
        if over:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
