#!/usr/bin/env python3
"""Finds lambdas that capture by value inside the expression of a co_await (or co_yield).

  scripts/await_captures.py [--root DIR] [--all]
  scripts/await_captures.py --check [--root DIR] [--quiet]

g++ 12 destroys some temporaries of an awaited full-expression twice: a lambda's closure
and a braced aggregate (a class with a constructor of its own is destroyed once). So a
lambda written inside a co_await whose captures own something (a moved vector, a copied
string, a shared pointer) frees them twice:

    auto rows = co_await cx.background().spawn([paths = std::move(paths)] { ... });  // refused

The sound shape makes the task a named local first and awaits the name; the lambda then
ends with the statement that made it, outside any suspension:

    auto job = cx.background().spawn([paths = std::move(paths)] { ... });
    auto rows = co_await job;

What is counted: a lambda whose introducer stands in the full-expression of a co_await or
co_yield (the statement around it, or the condition of an if, while, for or switch) and
not in the body of another lambda, with at least one capture by value: an init-capture
that is not a reference (`x = ...`, `x{...}`, `...x = ...`), a plain copy (`x`), a default
copy (`=`) or `*this`. Lambdas capturing only by reference or `this` own nothing and are
left alone. Comments and string literals are skipped. Every source under the root (.h,
.hpp, .cpp, .cc, .inc) is read, build and node_modules folders and hidden ones excepted.

--all also lists, for the record, the coroutine lambdas (their own body awaits or
returns with co_return) that have an init-capture. They are sound and not refused: the
executor's spawn keeps the lambda, captures and all, for as long as its task lives, and
frees it once.
--check prints each refused lambda as file:line and fails (exit 1) when there is one.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_structure import ROOT, Failure, Tree, strip_code  # noqa: E402

AWAIT = re.compile(r"\b(?:co_await|co_yield)\b")
SUSPENDS = re.compile(r"\b(?:co_await|co_yield|co_return)\b")
WORD_BEFORE = re.compile(r"(\w+)\s*$")
# Words after which a `[` opens a lambda, not a subscript.
LAMBDA_AFTER_WORDS = {"return", "co_return", "co_await", "co_yield", "throw", "case", "else", "do", "and", "or", "not"}
LAMBDA_FOLLOWERS = re.compile(r"\s*(?:[({<]|->|\[\[|mutable\b|constexpr\b|consteval\b|noexcept\b|static\b)")
CONDITION_WORDS = {"if", "while", "for", "switch", "catch"}
BLOCK_AFTER_WORDS = {"else", "do", "try", "const", "noexcept", "override", "final", "mutable"}
OPENERS = {"(": ")", "[": "]", "{": "}"}
CLOSERS = {")": "(", "]": "[", "}": "{"}


def match_brackets(text):
    """Each bracket's partner, by position; unbalanced ones are left out."""
    partner, stack = {}, []
    for i, c in enumerate(text):
        if c in OPENERS:
            stack.append(i)
        elif c in CLOSERS:
            while stack and text[stack[-1]] != CLOSERS[c]:
                stack.pop()
            if stack:
                j = stack.pop()
                partner[i], partner[j] = j, i
    return partner


def word_before(text, at):
    found = WORD_BEFORE.search(text, max(0, at - 40), at)
    return found.group(1) if found else None


def capture_kinds(captures):
    """The kinds of the captures between a lambda's brackets: init, copy, default-copy,
    copy-this, ref or this."""
    kinds, pieces, depth, start = [], [], 0, 0
    for i, c in enumerate(captures):
        if c in "([{<":
            depth += 1
        elif c in ")]}>" and depth > 0 and captures[i - 1 : i] != "-":
            depth -= 1
        elif c == "," and depth == 0:
            pieces.append(captures[start:i])
            start = i + 1
    pieces.append(captures[start:])
    for piece in (p.strip() for p in pieces):
        if not piece:
            continue
        if piece == "=":
            kinds.append("default-copy")
        elif piece == "&":
            kinds.append("ref")
        elif piece == "this":
            kinds.append("this")
        elif re.fullmatch(r"\*\s*this", piece):
            kinds.append("copy-this")
        elif piece.startswith("&"):
            kinds.append("ref")
        elif re.match(r"(?:\.\.\.\s*)?\w+\s*[={(]", piece):
            kinds.append("init")
        else:
            kinds.append("copy")
    return kinds


class Lambda:
    def __init__(self, text, partner, at):
        self.at = at
        self.close = partner[at]
        self.kinds = capture_kinds(text[at + 1 : self.close])
        self.body = None
        i = self.close + 1
        while i < len(text):
            c = text[i]
            if c == "{":
                self.body = (i, partner.get(i, len(text)))
                break
            if c == ";" or c in CLOSERS:
                break
            if c in "([" and i in partner:
                i = partner[i]
            i += 1

    @property
    def by_value(self):
        return [k for k in self.kinds if k in ("init", "copy", "default-copy", "copy-this")]

    def holds(self, pos):
        return self.body is not None and self.body[0] < pos < self.body[1]


def lambdas_in(text, partner):
    found = []
    for i, c in enumerate(text):
        if c != "[" or i not in partner or text[i + 1 : i + 2] == "[" or text[i - 1 : i] == "[":
            continue
        j = i
        while j > 0 and text[j - 1].isspace():
            j -= 1
        last = text[j - 1] if j > 0 else ""
        if last.isalnum() or last == "_":
            if word_before(text, j) not in LAMBDA_AFTER_WORDS:
                continue
        elif last in ")]" or (last == ">" and text[j - 2 : j] != "->"):
            continue
        if not LAMBDA_FOLLOWERS.match(text, partner[i] + 1):
            continue
        found.append(Lambda(text, partner, i))
    return found


def opens_block(text, brace, bodies):
    """Whether the `{` at `brace` opens a block (not a lambda's body, not a braced list)."""
    if brace in bodies:
        return False
    j = brace
    while j > 0 and text[j - 1].isspace():
        j -= 1
    last = text[j - 1] if j > 0 else ";"
    if last.isalnum() or last == "_":
        return word_before(text, j) in BLOCK_AFTER_WORDS
    return last not in "=(,[<>"


def full_expression(text, partner, at, bodies=frozenset()):
    """The span of the full-expression around the awaiting word at `at`; `bodies` holds
    where the lambdas' bodies open."""
    i = at - 1
    while i >= 0:
        c = text[i]
        if c in CLOSERS and i in partner:
            if c == "}" and opens_block(text, partner[i], bodies):
                break  # the end of the statement before
            i = partner[i] - 1
            continue
        if c in ";{}" or c in CLOSERS:
            break
        if c == "(" and word_before(text, i) in CONDITION_WORDS:
            break
        i -= 1
    start = i + 1
    i = at
    while i < len(text):
        c = text[i]
        if c in OPENERS and i in partner:
            i = partner[i] + 1
            continue
        if c == ";" or c in CLOSERS or c == "{":
            break
        i += 1
    return start, i


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def scan_text(raw):
    """(refused, coroutine_inits): lists of (line, kinds) for one source."""
    text = strip_code(raw)
    partner = match_brackets(text)
    lambdas = lambdas_in(text, partner)
    bodies = {lam.body[0] for lam in lambdas if lam.body}
    refused = {}
    for match in AWAIT.finditer(text):
        start, end = full_expression(text, partner, match.start(), bodies)
        inside = [lam for lam in lambdas if start <= lam.at < end]
        for lam in inside:
            if not lam.by_value or any(other is not lam and other.holds(lam.at) for other in inside):
                continue
            if lam.holds(match.start()):
                continue
            refused[lam.at] = (line_of(text, lam.at), lam.by_value)
    coroutine_inits = []
    for lam in lambdas:
        if lam.body is None or "init" not in lam.kinds:
            continue
        nested = [o for o in lambdas if o is not lam and lam.holds(o.at) and o.body]
        own = [
            m
            for m in SUSPENDS.finditer(text, lam.body[0], lam.body[1])
            if not any(o.body[0] < m.start() < o.body[1] for o in nested)
        ]
        if own:
            coroutine_inits.append((line_of(text, lam.at), lam.kinds))
    return [refused[k] for k in sorted(refused)], coroutine_inits


def scan(root):
    tree = Tree(root)
    refused, coroutine_inits = [], []
    for rel in sorted(tree.files):
        text = tree.text(rel)
        if "co_await" not in text and "co_yield" not in text:
            continue
        found, inits = scan_text(text)
        refused += [(rel, line, kinds) for line, kinds in found]
        coroutine_inits += [(rel, line, kinds) for line, kinds in inits]
    return refused, coroutine_inits


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="scripts/await_captures.py",
        description=__doc__.split("\n\n", 1)[1],
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("--root", default=ROOT, help="the repository to read (default: this one)")
    parser.add_argument("--check", action="store_true", help="fail when a lambda captures by value in a co_await")
    parser.add_argument("--all", action="store_true", help="also list coroutine lambdas with an init-capture")
    parser.add_argument("--quiet", action="store_true", help="print only what fails")
    args = parser.parse_args(argv)
    try:
        refused, coroutine_inits = scan(os.path.abspath(args.root))
    except Failure as error:
        print(f"await_captures: {error}", file=sys.stderr)
        return 2
    out = sys.stderr if args.check else sys.stdout
    for rel, line, kinds in refused:
        print(f"{rel}:{line}: lambda capturing by value ({', '.join(kinds)}) inside a co_await", file=out)
    if args.all:
        for rel, line, _ in coroutine_inits:
            print(f"{rel}:{line}: coroutine lambda with an init-capture")
    if not args.quiet:
        print(f"lambdas capturing by value inside a co_await: {len(refused)}")
        if args.all:
            print(f"coroutine lambdas with an init-capture: {len(coroutine_inits)}")
    if args.check and refused:
        print(
            "await_captures: g++ 12 frees these captures twice; make the task a named local "
            "outside the co_await and await the name",
            file=sys.stderr,
        )
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
