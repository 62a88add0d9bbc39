#!/usr/bin/env python3
"""From start to the first drawn folder: the release program against the bare stack.

Run under Xvfb with Mesa's software rasteriser, from the bench build:
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x800x24" \\
      python3 bench/window_first_frame/program_first_frame.py

Generates a folder of 10,000 entries, then, round after round in one run, starts:
  - window_gl_floor: a bare SDL window with an EGL context, cleared and swapped, the least
    any program can do on this stack (its first presented frame);
  - window_gl_floor --first-frame-work: the same window whose first frame does the GL work
    of the program's first frame of the folder (as many programs of the same kinds, their
    binaries kept from the first round as the program's cache keeps its own, the same
    atlas uploads, the same size of target), done one step after another on one thread;
  - window_first_frame_bench: the UI layer's own first frame (fonts, GPU context, a page);
  - quillon on the generated folder, once with its program cache emptied (a first start)
    and once with it filled (every later start). Its time is read from its own start-up
    marks: `listing_presented`, the first presented frame that shows the folder's rows.
Prints the median of each, the ratios to the floor (goals: the layer at most 1.5, the
program's later starts at most 1.5), the program's ratios to the floor doing the same GL
work (for comparison only) and the program's phases, mark by mark.
Every run starts in the same fresh home and cache folders, which Mesa's own shader cache
shares; a first round that is not counted fills that cache for all three.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import bench_support  # noqa: E402

BUILD = bench_support.BUILD

WORDS = bench_support.WORDS[:38]
EXTS = ["txt", "pdf", "docx", "xlsx", "png", "jpg", "mp3", "mp4", "cpp", "h", "json", "md", "zip", "csv"]


def make_folder(path, entries, seed=7):
    rng = random.Random(seed)
    os.makedirs(path)
    names = set()
    while len(names) < entries:
        w = lambda: rng.choice(WORDS)
        if rng.randrange(20) == 0:
            names.add(f"{w().capitalize()} {rng.randrange(1000)}")
        else:
            names.add(f"{w()}_{w()}_{rng.randrange(100000)}.{rng.choice(EXTS)}")
    for i, name in enumerate(sorted(names)):
        full = os.path.join(path, name)
        if "." not in name:
            os.mkdir(full)
        else:
            with open(full, "wb") as f:
                f.write(b"x" * (i % 4096))


def run(cmd, env, timeout=60):
    done = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=timeout)
    return done.stdout + done.stderr


def first_frame_ms(output, what):
    found = re.search(r"start to first presented frame: ([0-9.]+) ms", output)
    if not found:
        sys.exit(f"{what} printed no first frame:\n{output}")
    return float(found.group(1))


START_LINE = re.compile(r"start-up: the folder was on screen after [0-9]+ ms \((.*)\)")


def program_marks(program, env, log_file, timeout=60):
    """Starts the program, waits for its start-up line in the log, then ends it; answers
    the marks of that line as (name, ms since start), in order."""
    if os.path.exists(log_file):
        os.remove(log_file)
    child = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + timeout
    line = None
    try:
        while line is None and time.monotonic() < deadline and child.poll() is None:
            time.sleep(0.05)
            if os.path.exists(log_file):
                with open(log_file, encoding="utf-8", errors="replace") as f:
                    found = START_LINE.search(f.read())
                line = found.group(1) if found else None
    finally:
        child.terminate()
        try:
            _, err = child.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            _, err = child.communicate()
    if line is None:
        sys.exit(f"quillon logged no start-up line (exit {child.returncode}):\n{err[-4000:]}")
    return [(name, float(ms)) for name, ms in re.findall(r"(\w+) ([0-9.]+)", line)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--entries", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--build", default=BUILD, help="the bench build folder")
    args = parser.parse_args()
    floor_bin = os.path.join(args.build, "bench", "window_first_frame", "window_gl_floor")
    layer_bin = os.path.join(args.build, "bench", "window_first_frame", "window_first_frame_bench")
    program_bin = os.path.join(args.build, "app", "quillon")
    for path in (floor_bin, layer_bin, program_bin):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: cmake --preset bench && cmake --build --preset bench")
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run under xvfb-run (see the top of this file)")

    work = tempfile.mkdtemp(prefix="quillon-first-frame-")
    try:
        folder = os.path.join(work, "folder")
        make_folder(folder, args.entries)
        home = os.path.join(work, "home")
        cache = os.path.join(work, "cache")
        os.makedirs(os.path.join(home, ".config", "quillon"))
        os.makedirs(cache)
        env = dict(os.environ)
        env.update({
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": cache,
        })
        program_env = dict(env)
        program_env.update({
            # A QUILLON_ variable keeps the program off the session bus: it runs alone.
            "QUILLON_SETTINGS_PATH": os.path.join(home, ".config", "quillon", "settings.toml"),
            "QUILLON_START_DIR": folder,
            "QUILLON_LOGS_DIR": os.path.join(work, "logs"),
            # The start-up line is an info line, which the log keeps in debug mode only; its
            # cost counts against the program.
            "QUILLON_DEBUG": "1",
        })
        program_cache = os.path.join(cache, "quillon")

        def program_run(empty_cache):
            if empty_cache:
                shutil.rmtree(program_cache, ignore_errors=True)
            marks = program_marks(program_bin, program_env, os.path.join(work, "logs", "quillon.log"))
            names = [name for name, _ in marks]
            if "listing_presented" not in names:
                sys.exit(f"quillon never presented its listing: {names}")
            return marks

        floor_programs = os.path.join(work, "floor-programs")
        floor, work_floor, layer, first, later = [], [], [], [], []
        for round_number in range(args.runs + 1):
            f = first_frame_ms(run([floor_bin, "0"], env), "window_gl_floor")
            wf = first_frame_ms(run([floor_bin, "--first-frame-work", floor_programs, "0"], env),
                                "window_gl_floor --first-frame-work")
            l = first_frame_ms(run([layer_bin, "--benchmark_filter=^$"], env), "window_first_frame_bench")
            c = program_run(True)
            w = program_run(False)
            if round_number == 0:
                continue  # fills Mesa's own cache for every later round
            floor.append(f)
            work_floor.append(wf)
            layer.append(l)
            first.append(c)
            later.append(w)

        def at(marks, name):
            return dict(marks)[name]

        floor_ms = statistics.median(floor)
        layer_ms = statistics.median(layer)
        first_ms = statistics.median(at(m, "listing_presented") for m in first)
        later_ms = statistics.median(at(m, "listing_presented") for m in later)
        print(f"{args.entries} entries, median of {args.runs} rounds (ms)")
        print(f"floor (window_gl_floor) first presented frame: {floor_ms:.1f}")
        print(f"layer (window_first_frame_bench) first presented frame: {layer_ms:.1f}  "
              f"ratio {layer_ms / floor_ms:.2f} (goal 1.5)")
        print(f"program, first start (program cache empty): {first_ms:.1f}  ratio {first_ms / floor_ms:.2f}")
        print(f"program, later start (program cache filled): {later_ms:.1f}  "
              f"ratio {later_ms / floor_ms:.2f} (goal 1.5)")
        work_floor_ms = statistics.median(work_floor)
        print(f"floor doing the first frame's GL work (programs loaded): {work_floor_ms:.1f}  "
              f"ratio to the floor {work_floor_ms / floor_ms:.2f}")
        print(f"  program to it: first start {first_ms / work_floor_ms:.2f}, later start {later_ms / work_floor_ms:.2f}")
        print("program phases: median time since start (step from the mark before), ms")
        print(f"  {'mark':<26}{'first start':>22}{'later start':>22}")
        order = [name for name, _ in later[0]]
        previous = {"first": 0.0, "later": 0.0}
        for name in order:
            cells = []
            for key, runs in (("first", first), ("later", later)):
                times = [at(m, name) for m in runs if name in dict(m)]
                value = statistics.median(times) if times else float("nan")
                cells.append(f"{value:.1f} ({value - previous[key]:+.1f})")
                previous[key] = value
            print(f"  {name:<26}{cells[0]:>22}{cells[1]:>22}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
