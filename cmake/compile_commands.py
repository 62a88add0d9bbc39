"""Adds the test sources compiled in batches to compile_commands.json.

Usage: compile_commands.py <compile_commands.json>

A batch (<program>_batch_<n>.cpp, written by unity_batches.py) includes its sources after
its headers, so the generator lists only the batch. Tools that read the database (clangd,
clang-tidy) then know nothing of those sources: each is given its batch's command, with
the batch's path swapped for its own. Run after every configure; it keeps what is there
and writes the file only when it changes.
"""

import json
import os
import re
import sys

BATCH = re.compile(r"_batch_\d+\.cpp$")
SOURCE = re.compile(r'^#include "([^"]+\.cpp)"$')


def batched_sources(batch_path):
    with open(batch_path, encoding="utf-8") as text:
        lines = text.read().splitlines()
    # The sources follow the headers after the batch's last blank line.
    tail = lines[len(lines) - lines[::-1].index(""):] if "" in lines else lines
    return [m.group(1) for m in map(SOURCE.match, tail) if m]


def main():
    database = sys.argv[1]
    with open(database, encoding="utf-8") as text:
        entries = json.load(text)
    known = {os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries}
    checkout = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    added = []
    for entry in entries:
        batch = os.path.join(entry["directory"], entry["file"])
        if not BATCH.search(batch) or not os.path.exists(batch):
            continue
        for relative in batched_sources(batch):
            source = os.path.normpath(os.path.join(checkout, relative))
            if source in known:
                continue
            known.add(source)
            swapped = dict(entry)
            swapped["file"] = source
            for key in ("command", "arguments"):
                if key in swapped:
                    value = swapped[key]
                    swapped[key] = value.replace(batch, source) if isinstance(value, str) else \
                        [source if part == batch else part for part in value]
            added.append(swapped)
    if not added:
        return
    temporary = database + ".tmp"
    with open(temporary, "w", encoding="utf-8") as out:
        json.dump(entries + added, out, indent=2)
        out.write("\n")
    os.replace(temporary, database)


if __name__ == "__main__":
    main()
