#!/usr/bin/env python3
"""Writes the order in which the linker lays out the program's start-up code.

  startup_order.py [--build DIR] [--out FILE]

A start runs a few megabytes of the program's code, spread over all of its text: every
page it touches (and the pages the kernel maps around it) stays resident for as long as
the program runs. Laid out together, the functions a start runs fill as few pages as they
can. This script starts the bench build's program under Valgrind's callgrind twice, each time
on a fresh home whose settings hold a window's place as every closed window leaves them:
first on an empty folder, until its window has been on screen for a while; then on a
large folder of many kinds of files, until the folder has been on screen for a while, and
then it opens and closes the settings page and the shortcut map and goes to a small folder
by its path, as most sessions do early on. It writes the program's functions that ran, by
their linker names, one a line, to app/startup/startup_order.txt (the build hands that
file to the linker): first those of the bare start, then those a large listing added, then
those the rest added. A start that shows few entries then touches only the first pages of
the order, and a large listing the pages after them. Functions the file does not name keep
the compiler's order, and names the program no longer has are passed over: a file made
before later changes costs only some of what it saves.

Run it under an X server, from a bench build (cmake --preset bench && cmake --build
--preset bench --target quillon):
  xvfb-run -a -s "-screen 0 1280x800x24" python3 scripts/startup_order.py
"""

import argparse
import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ON_SCREEN = "start-up: the folder was on screen after"
ON_SCREEN_FOR_S = 10
# An empty folder logs no listing: its start is over a while after its window shows, as
# slow as the program runs under callgrind.
BARE_SHOWN_FOR_S = 60
TIMEOUT_S = 900
# The start's folder: large enough for the listing to come in batches and be sorted more
# than once, with folders and files of the kinds the icons and the columns tell apart.
ENTRIES = 20000
WORDS = ["report", "photo", "Notes", "draft", "invoice", "backup", "Résumé", "data", "song", "clip", "test",
         "main", "archive", "plan", "日本語", "budget"]
EXTENSIONS = ["txt", "pdf", "docx", "xlsx", "png", "jpg", "mp3", "flac", "mp4", "cpp", "py", "json", "md", "zip",
              "csv", "tar.gz", ""]

HEADER = """\
# The functions a start of the program runs, in the order the linker lays them out first;
# written by scripts/startup_order.py, which says how to make it again.
"""

# A callgrind record naming an object or a function, first by number and name, later by
# number alone: "ob=(3) /usr/lib/libc.so.6", "fn=(12)", "cfn=(14) main".
NAME_RECORD = re.compile(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$")


def executed_functions(lines, program):
    """The functions of `program` (a path ending) that ran, in the order callgrind lists
    them, each once."""
    objects, functions = {}, {}
    current = None
    ran, seen = [], set()
    for line in lines:
        matched = NAME_RECORD.match(line.rstrip("\n"))
        if not matched:
            continue
        kind, number, name = matched.groups()
        if kind in ("ob", "cob"):
            if name:
                objects[number] = name
            if kind == "ob":
                current = objects.get(number)
            continue
        if name:
            functions[number] = name
        # A callee named under "cfn" belongs to the object of the "cob" before it, which
        # this list does not follow: it appears under "fn" too once it has run.
        if kind == "fn" and current is not None and current.endswith(program):
            function = functions.get(number)
            if function is not None and function not in seen:
                seen.add(function)
                ran.append(function)
    return ran


def linker_names(nm_plain, nm_demangled):
    """The linker names of each function's readable name, from the lines `nm` prints
    for one binary without and with demangling (the same symbols in the same order)."""
    names = collections.defaultdict(list)
    for plain, readable in zip(nm_plain, nm_demangled):
        plain_fields = plain.split(" ", 2)
        readable_fields = readable.split(" ", 2)
        if len(plain_fields) != 3 or len(readable_fields) != 3:
            continue
        if plain_fields[1] not in "tTwW":
            continue
        if plain_fields[2] not in names[readable_fields[2]]:
            names[readable_fields[2]].append(plain_fields[2])
    return names


def ordering(ran, names):
    """The linker names to lay out first: every one of each function that ran, in order."""
    out, seen = [], set()
    for function in ran:
        for name in names.get(function, []):
            if name not in seen:
                seen.add(name)
                out.append(name)
    return out


def keys(window, *strokes, pause=8.0):
    """Sends key strokes to the window, each followed by a pause the program under
    callgrind needs to answer it."""
    for stroke in strokes:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", stroke], check=True)
        time.sleep(pause)


def window_of(pid):
    """The program's visible window, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                           text=True).stdout.split()
    return found[-1] if found else None


def session(pid, folder):
    """What most sessions do early on: the settings page and the shortcut map opened and
    closed, and Go to Path to a folder."""
    window = window_of(pid)
    if window is None:
        sys.exit("the program's window was not found")
    keys(window, "ctrl+comma", "Escape", "ctrl+slash", "Escape", "ctrl+shift+g")
    keys(window, "ctrl+a", pause=2.0)
    subprocess.run(["xdotool", "type", "--delay", "50", folder], check=True)
    keys(window, "Return")


def make_folders(work):
    """The large folder the program starts in and the small one it goes to."""
    large = os.path.join(work, "large")
    small = os.path.join(work, "small")
    os.makedirs(large)
    os.makedirs(small)
    for i in range(ENTRIES):
        word = WORDS[i % len(WORDS)]
        if i % 50 == 0:
            os.makedirs(os.path.join(large, f"{word} folder {i}"))
            continue
        extension = EXTENSIONS[i % len(EXTENSIONS)]
        name = f"{word} {i}.{extension}" if extension else f"{word} {i}"
        with open(os.path.join(large, name), "w") as out:
            out.write("x" * (i % 7))
    for i in range(10):
        with open(os.path.join(small, f"file {i}.txt"), "w") as out:
            out.write("text\n")
    return large, small


def run_start(program, work, name, folder, small=None):
    """Starts `program` under callgrind on a fresh home and `folder`; answers the paths of
    callgrind's outputs: the start, until the folder was on screen for a while, and, with
    `small`, the session after it, which ends by going to that folder."""
    home = os.path.join(work, name, "home")
    config = os.path.join(home, ".config", "quillon")
    os.makedirs(config)
    settings = os.path.join(config, "settings.toml")
    with open(settings, "w") as out:
        out.write('view = "details"\ndefault_manager_asked = true\n')
        out.write('window = { x = 0.0, y = 0.0, width = 1280.0, height = 800.0, state = "windowed" }\n')
    with open(os.path.join(config, "state.toml"), "w") as out:
        out.write('tour = "done"\nai_tour = "done"\n')
    logs = os.path.join(home, "logs")
    env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1", HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_STATE_HOME=os.path.join(home, ".local", "state"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               QUILLON_SETTINGS_PATH=settings, QUILLON_START_DIR=folder, QUILLON_LOGS_DIR=logs,
               # The start-up line that tells the folder is on screen is kept in debug mode only.
               QUILLON_DEBUG="1")
    output = os.path.join(work, name, "callgrind.out")
    process = subprocess.Popen(["valgrind", "--tool=callgrind", f"--callgrind-out-file={output}",
                                "--dump-instr=no", program, folder], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    log = os.path.join(logs, "quillon.log")
    deadline = time.monotonic() + TIMEOUT_S
    shown = False
    while time.monotonic() < deadline and process.poll() is None:
        if small is None:
            shown = window_of(process.pid) is not None
        elif os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as f:
                shown = ON_SCREEN in f.read()
        if shown:
            break
        time.sleep(1)
    if shown:
        time.sleep(ON_SCREEN_FOR_S if small is not None else BARE_SHOWN_FOR_S)
        if small is not None:
            # The start's part: callgrind writes what ran so far to its output file, with ".1".
            subprocess.run(["callgrind_control", "--dump", str(process.pid)], capture_output=True, check=True)
            session(process.pid, small)
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
    process.wait()
    if not shown:
        sys.exit(f"the folder was not on screen within {TIMEOUT_S} s under callgrind")
    parts = [output + ".1", output] if small is not None else [output]
    for part in parts:
        if not os.path.exists(part):
            sys.exit(f"callgrind did not write {part}")
    return parts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"), help="the bench build folder")
    parser.add_argument("--out", default=os.path.join(ROOT, "app", "startup", "startup_order.txt"), help="the file to write")
    args = parser.parse_args()
    program = os.path.join(args.build, "app", "quillon")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} is missing: cmake --preset bench && cmake --build --preset bench --target quillon")
    for tool in ("valgrind", "callgrind_control", "xdotool", "nm"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed")
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run under xvfb-run (see the top of this file)")
    work = tempfile.mkdtemp(prefix="quillon-startup-order-")
    try:
        empty = os.path.join(work, "empty")
        os.makedirs(empty)
        large, small = make_folders(work)
        parts = run_start(program, work, "bare", empty) + run_start(program, work, "listing", large, small)
        ran = []
        for part in parts:
            with open(part, encoding="utf-8", errors="replace") as f:
                ran += executed_functions(f, "/app/quillon")
        nm = lambda *extra: subprocess.run(["nm", "--defined-only", *extra, program], capture_output=True, text=True,
                                           check=True).stdout.splitlines()
        names = ordering(ran, linker_names(nm(), nm("-C")))
        with open(args.out, "w") as out:
            out.write(HEADER)
            out.write("\n".join(names) + "\n")
        print(f"{len(names)} functions of {len(ran)} that ran written to {args.out}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
