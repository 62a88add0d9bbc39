#!/usr/bin/env python3
"""Scrolling a folder of 100,000 entries in the real program, one run per view.

Generates a folder of 100,000 entries (mixed names, 1 % of them small PNG pictures), then
runs `quillon` on it under `xvfb-run` on Mesa's software rasteriser at 1100 x 720, once
per view (details, compact, preview, grid), each with a settings file of its own, the
scripted scroll of the measuring harness (`QUILLON_PERF=10`) and its report written to
`QUILLON_PERF_OUT`. Prints each view's "PERF frames" and "PERF list_closure" lines.
In the same run, under the same X server command, `window_gl_floor` gives the bare SDL +
EGL clear-and-swap time of a 1100 x 720 window on this stack.

The floor that does the same drawing work is `scroll_replay_floor`: for each view, one run
of the program first writes what its window draws (every scene, the atlas tiles its painting
made, the surface's size; `QUILLON_RECORD_FRAMES`), and the floor draws those frames again
through the program's own window renderer, programs, atlas and present path, with no views,
layout or text shaping, timing each frame as the harness times the program's (from one
frame's start on the loop's thread to the next's) over the frames the recorded run measured.
Then rounds (`--rounds`, default 5) alternate which goes first: the program, the replay
floor and the plain clear-and-swap floor (`window_gl_floor`); each view prints the medians of
the program's p95, the replay floor's p95 and their ratio, the plain floor's frame time and
p95 beside them, and the load average over its rounds.

Goal: each view's 95th-percentile frame time is at most 1.25 times the replay floor's.

With `--scenarios` (what `bench/perf_runs.sh` runs), also the settings-page and shortcut-map
runs (goals: p95 within 1.25 and the max within 2.5 times the floor's frame) and the wake
probe (goal: its p95 at most its printed bound_ms, the display's frame interval plus 2 ms, or
one floor frame when the display reports no refresh rate).

The programs come from the bench build (`cmake --preset bench && cmake --build --preset
bench --target quillon window_gl_floor scroll_replay_floor`), built here when missing;
`--program`, `--floor` and `--replay-floor` name others.
"""
import argparse
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import bench_support  # noqa: E402

PROGRAM = os.path.join(bench_support.BUILD, "app", "quillon")
FLOOR = os.path.join(bench_support.BUILD, "bench", "window_first_frame", "window_gl_floor")
REPLAY_FLOOR = os.path.join(bench_support.BUILD, "bench", "scroll_100k", "scroll_replay_floor")
VIEWS = ("details", "compact", "preview", "grid")
WIDTH, HEIGHT = 1100, 720
XVFB = ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24"]
GOAL = 1.25

WORDS = bench_support.WORDS[:39]
UNICODE = bench_support.UNICODE[:8]
EXTS = ["txt", "pdf", "docx", "xlsx", "mp3", "flac", "mp4", "rs", "py", "cpp", "json", "md", "zip", "csv"]


def png(width, height, seed):
    """A small RGB picture, its rows a gradient of its own colour."""
    rows = b"".join(b"\0" + b"".join(bytes(((x * 7 + seed) % 256, (y * 5) % 256, seed % 256)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def entry_name(rng, i):
    w = lambda: rng.choice(WORDS)
    kind = i % 8
    if kind == 0:
        return f"{w().capitalize()} {w()} {rng.randrange(2000, 2027)} (v{i}).{rng.choice(EXTS)}"
    if kind == 1:
        return f"{w()}_{w()}_{i}.{rng.choice(EXTS)}"
    if kind == 2:
        return f"{rng.choice(UNICODE)} {w()} {i}.{rng.choice(EXTS)}"
    if kind == 3:
        return f".{w()}rc{i}"
    return f"{w()}-{i}.{rng.choice(EXTS)}"


def generate(folder, count, seed):
    """`count` entries: 1 % pictures, 2 % folders, files of a few bytes otherwise."""
    rng = random.Random(seed)
    pictures = [png(64 + 16 * k, 48 + 8 * k, k * 37) for k in range(8)]
    for i in range(count):
        if i % 100 == 0:
            with open(os.path.join(folder, f"IMG_{i:06d}.png"), "wb") as out:
                out.write(pictures[(i // 100) % len(pictures)])
        elif i % 50 == 1:
            os.mkdir(os.path.join(folder, f"{rng.choice(WORDS)} folder {i}"))
        else:
            with open(os.path.join(folder, entry_name(rng, i)), "wb") as out:
                out.write(b"x" * (i % 97))


def ensure_built(program, floor, replay_floor):
    missing = [target for target, path in (("quillon", program), ("window_gl_floor", floor),
                                           ("scroll_replay_floor", replay_floor)) if not os.path.exists(path)]
    if not missing:
        return
    bench_support.build_targets(missing)


def run_program(program, name, folder, work, timeout, view="details", extra=None, prepare=None):
    """One run of the program in `view` with the harness variables `extra`: its PERF report
    file (or None) and what it printed on standard error. `prepare(config)` may add files
    to the run's settings folder first and answers variables of its own."""
    config = os.path.join(work, name)
    os.makedirs(config, exist_ok=True)
    settings = os.path.join(config, "settings.toml")
    with open(settings, "w") as out:
        out.write(f'view = "{view}"\n')
        out.write("default_manager_asked = true\n")
        out.write(f'window = {{ x = 0.0, y = 0.0, width = {WIDTH}.0, height = {HEIGHT}.0, state = "windowed" }}\n')
    with open(os.path.join(config, "state.toml"), "w") as out:
        out.write('tour = "done"\n')
    report = os.path.join(config, "perf.txt")
    errors = os.path.join(config, "stderr.txt")
    env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1", QUILLON_PERF_OUT=report, QUILLON_SETTINGS_PATH=settings,
               QUILLON_START_DIR=folder, QUILLON_LOGS_DIR=config, HOME=config)
    env.update(extra if extra is not None else {"QUILLON_PERF": "10"})
    if prepare is not None:
        env.update(prepare(config))
    # In a session of its own, so that a run past its time ends with the X server and
    # the program that xvfb-run started.
    with open(errors, "wb") as err:
        run = subprocess.Popen(XVFB + [program, folder], env=env, stdout=subprocess.DEVNULL, stderr=err,
                               start_new_session=True)
        try:
            run.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
            print(f"  {name}: no report within {timeout} s")
    with open(errors, errors="replace") as text:
        printed = text.read()
    if not os.path.exists(report):
        return None, printed
    with open(report) as text:
        return text.read(), printed


def run_view(program, view, folder, work, timeout):
    """The PERF report of one list run of the program in `view`, or None."""
    return run_program(program, view, folder, work, timeout, view)[0]


def p95_ms(report, name):
    match = re.search(rf"^PERF {name} n=\d+ .*?p95=([0-9.]+)ms", report, re.MULTILINE)
    return float(match.group(1)) if match else None


def max_ms(report, name):
    match = re.search(rf"^PERF {name} n=\d+ .*?max=([0-9.]+)ms", report, re.MULTILINE)
    return float(match.group(1)) if match else None


def floor_ms(floor, runs=3):
    """The median of `runs` runs of the floor: one run can catch the machine busy (right
    after the folder was written, say) and make every ratio look better than it is."""
    times = sorted(floor_run_ms(floor) for _ in range(runs))
    print("GL floor runs: " + ", ".join(f"{t:.2f}" for t in times) + " ms a frame")
    return times[len(times) // 2]


def floor_run_ms(floor):
    return plain_floor_run(floor)[0]


def plain_floor_run(floor):
    """One run of the clear-and-swap floor: its time a frame and the p95 of its single frames."""
    out = subprocess.run(XVFB + [floor, "300"], env=dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1"),
                         capture_output=True, text=True, check=True).stdout
    match = re.search(r"clear and swap of 1100x720: ([0-9.]+) ms a frame", out)
    if not match:
        sys.exit("window_gl_floor printed no frame time:\n" + out)
    p95 = re.search(r"GL floor frames: median [0-9.]+ ms, p95 ([0-9.]+) ms", out)
    return float(match.group(1)), (float(p95.group(1)) if p95 else None)


def record_view(program, view, folder, work, timeout, seconds):
    """A run of the program in `view` that writes what its window draws: the recording's
    path and the number of frames that run measured, or None."""
    # In memory where there is a /dev/shm: written to disk, the file's writeback slows the
    # recorded run and the runs after it.
    recording = os.path.join(SHM_WORK or work, f"{view}.frames")
    report, printed = run_program(program, f"record-{view}", folder, work, timeout, view,
                                  extra={"QUILLON_PERF": str(seconds), "QUILLON_RECORD_FRAMES": recording})
    match = re.search(r"^PERF frames n=(\d+)", report or "", re.MULTILINE)
    if not match or int(match.group(1)) == 0 or not os.path.exists(recording):
        print(f"{view}: the recording run measured no frames:\n" + printed[-2000:])
        return None
    return recording, int(match.group(1))


def replay_floor_run(replay_floor, recording, frames):
    """One run of the replay floor over `recording`, timing its last `frames` frames: its p95
    and what it printed, or None and what it printed."""
    run = subprocess.run(XVFB + [replay_floor, recording, str(frames)], env=dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1"),
                         capture_output=True, text=True)
    match = re.search(r"replay floor frames: median [0-9.]+ ms, p95 ([0-9.]+) ms", run.stdout)
    return (float(match.group(1)) if match else None), (run.stdout + run.stderr).strip()


def median(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def measure_view(args, view, folder, work):
    """The recording run, then rounds of the program, the replay floor and the plain floor
    in alternating order; prints the medians and answers whether the goal was missed."""
    recorded = record_view(args.program, view, folder, work, args.timeout, args.record_seconds)
    if recorded is None:
        return True
    recording, frames = recorded
    program_p95, replay_p95, plain_ms, plain_p95, ratios = [], [], [], [], []
    load_before = os.getloadavg()
    for round_ in range(args.rounds):
        steps = ["program", "replay", "plain"]
        if round_ % 2:
            steps.reverse()
        results = {}
        for step in steps:
            if step == "program":
                report = run_view(args.program, view, folder, work, args.timeout)
                results[step] = p95_ms(report or "", "frames")
                if report and round_ == 0:
                    print_lines(view, report, ("PERF frames ", "PERF list_closure "))
            elif step == "replay":
                results[step], printed = replay_floor_run(args.replay_floor, recording, frames)
                if round_ == 0 or results[step] is None:
                    for line in printed.splitlines()[-3:]:
                        print(f"{view} replay floor: {line}")
            else:
                results[step] = plain_floor_run(args.floor)
        program_p95.append(results["program"])
        replay_p95.append(results["replay"])
        plain_ms.append(results["plain"][0])
        plain_p95.append(results["plain"][1])
        if results["program"] is not None and results["replay"]:
            ratios.append(results["program"] / results["replay"])
        print(f"{view} round {round_ + 1} (order: {', '.join(steps)}): program p95 "
              f"{fmt(results['program'])} ms, replay floor p95 {fmt(results['replay'])} ms, plain floor "
              f"{fmt(results['plain'][0])} ms a frame (p95 {fmt(results['plain'][1])} ms)")
    load_after = os.getloadavg()
    os.remove(recording)
    program, replay, plain = median(program_p95), median(replay_p95), median(plain_ms)
    print(f"{view}: load average {load_before[0]:.1f} before, {load_after[0]:.1f} after its rounds "
          f"({os.cpu_count()} cores)")
    if program is None or replay is None:
        print(f"{view}: no frame times from the program or the replay floor")
        return True
    ratio = program / replay
    verdict = "meets" if ratio <= GOAL else "misses"
    print(f"{view}: median of {args.rounds}: program p95 {program:.2f} ms, same-work floor p95 {replay:.2f} ms, "
          f"ratio {ratio:.2f} ({verdict} the goal of {GOAL} x; per-round ratios median {fmt(median(ratios))}); "
          f"plain floor {plain:.2f} ms a frame (p95 {fmt(median(plain_p95))} ms), program p95 = "
          f"{program / plain:.2f} x its frame")
    return ratio > GOAL


def fmt(value):
    return "n/a" if value is None else f"{value:.2f}"


# Where the recordings go, when the machine has a /dev/shm; set by main.
SHM_WORK = None

# The scenarios beside the list runs: name, harness variables, and whether the max has a goal.
SCENARIOS = (
    ("settings", {"QUILLON_PERF": "10", "QUILLON_PERF_SETTINGS": "1"}),
    ("shortcut-map", {"QUILLON_PERF": "10", "QUILLON_PERF_MAP": "1"}),
)
MAX_GOAL = 2.5

# The apps sheet run: an overlay of this many pdf apps, each with a cached icon, and this
# many of them installed as desktop entries of the run's data folder.
APPS, INSTALLED = 150, 120
APPS_KINDS = ("open-source", "free", "freemium", "paid")


def app_key(name):
    """The name key of an ASCII name: its letters and digits, lower-cased."""
    return "".join(c for c in name.lower() if c.isascii() and c.isalnum())


def prepare_apps(config):
    """The apps run's settings folder: privacy mode on (nothing downloads), the overlay of
    APPS pdf apps with an icon each in ai/app-icons, and INSTALLED desktop entries for pdf
    files in the data folder. Answers the data folder's variable."""
    with open(os.path.join(config, "settings.toml"), "a") as out:
        out.write("ai_enabled = true\n")
    ai = os.path.join(config, "ai")
    icons = os.path.join(ai, "app-icons")
    os.makedirs(icons, exist_ok=True)
    with open(os.path.join(config, "ai.toml"), "w") as out:
        out.write("version = 1\nproviders = []\nprivacy_mode = true\n")
    data = os.path.join(config, "data")
    entries = os.path.join(data, "applications")
    os.makedirs(entries, exist_ok=True)
    picture = png(32, 32, 11)
    with open(os.path.join(ai, "apps-overlay.toml"), "w") as out:
        for i in range(APPS):
            name = f"{WORDS[i % len(WORDS)].capitalize()} Reader {i}"
            kind = APPS_KINDS[i % len(APPS_KINDS)]
            out.write(f'[[app]]\nname = "{name}"\nkind = "{kind}"\n'
                      f'url = "https://{app_key(name)}.example.org/download?from=list"\n'
                      f'description = "Reads, marks up and prints documents ({i})."\n')
            if i % 3 == 0:
                out.write('license = "GPL-3.0"\n')
            out.write('types = ["pdf"]\n\n')
            with open(os.path.join(icons, f"{app_key(name)}.png"), "wb") as icon:
                icon.write(picture)
            if i < INSTALLED:
                with open(os.path.join(entries, f"{app_key(name)}.desktop"), "w") as entry:
                    entry.write(f"[Desktop Entry]\nType=Application\nName={name}\nExec=true %f\n"
                                "MimeType=application/pdf;\n")
    return {"XDG_DATA_HOME": data}


def floor_glyph_p95(floor, glyphs):
    """The p95 of one frame of the floor drawing `glyphs` glyph quads, and its printed lines."""
    out = subprocess.run(XVFB + [floor, "300", "1", str(glyphs)], env=dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1"),
                         capture_output=True, text=True, check=True).stdout
    match = re.search(r"GL floor frames: median [0-9.]+ ms, p95 ([0-9.]+) ms", out)
    return (float(match.group(1)) if match else None), out.strip()


def print_lines(name, report, prefixes):
    """The report's lines that begin with one of `prefixes`, each after the run's name."""
    for line in report.splitlines():
        if line.startswith(prefixes):
            print(f"{name}: {line}")


def judge(name, value, limit, what):
    verdict = "meets" if value <= limit else "misses"
    print(f"{name}: {what} {value:.2f} ms, goal at most {limit:.2f} ms ({verdict})")
    return value > limit


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--entries", type=int, default=100_000)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--timeout", type=int, default=300, help="seconds per run")
    parser.add_argument("--views", nargs="*", default=list(VIEWS), choices=VIEWS)
    parser.add_argument("--scenarios", action="store_true",
                        help="also the settings and shortcut-map runs and the wake probe")
    parser.add_argument("--program", default=PROGRAM, help="the quillon program to measure")
    parser.add_argument("--floor", default=FLOOR, help="the window_gl_floor program")
    parser.add_argument("--replay-floor", default=REPLAY_FLOOR, help="the scroll_replay_floor program")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of program and floors per view")
    parser.add_argument("--record-seconds", type=float, default=3,
                        help="seconds of scrolling the recording run measures (its file takes about 80 MB a second)")
    args = parser.parse_args()
    for tool in ("xvfb-run",):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed")
    ensure_built(args.program, args.floor, args.replay_floor)

    global SHM_WORK
    work = tempfile.mkdtemp(prefix="quillon-scroll-")
    if os.path.isdir("/dev/shm"):
        SHM_WORK = tempfile.mkdtemp(prefix="quillon-scroll-", dir="/dev/shm")
    try:
        folder = os.path.join(work, "folder")
        os.mkdir(folder)
        generate(folder, args.entries, args.seed)
        os.sync()  # the folder's writeback would otherwise run beside the first measurements
        print(f"{args.entries} entries in {folder}")
        floor = floor_ms(args.floor)
        print(f"GL floor: {floor:.2f} ms a frame")
        failed = False
        for view in args.views:
            failed |= measure_view(args, view, folder, work)
        if args.scenarios:
            failed |= run_scenarios(args, folder, work, floor)
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if SHM_WORK:
            shutil.rmtree(SHM_WORK, ignore_errors=True)


def run_scenarios(args, folder, work, floor):
    """The settings and shortcut-map runs and the wake probe; answers whether one missed."""
    failed = False
    for name, extra in SCENARIOS:
        report, _ = run_program(args.program, name, folder, work, args.timeout, extra=extra)
        p95 = p95_ms(report or "", "frames")
        worst = max_ms(report or "", "frames")
        if p95 is None or worst is None:
            print(f"{name}: the program wrote no frame times")
            failed = True
            continue
        print_lines(name, report, ("PERF frames ", "PERF map_render "))
        failed |= judge(name, p95, GOAL * floor, "p95")
        failed |= judge(name, worst, MAX_GOAL * floor, "max")
    failed |= run_apps_scenario(args, folder, work)
    _, printed = run_program(args.program, "wake", folder, work, args.timeout,
                             extra={"QUILLON_PERF_WAKE": "1"})
    match = re.search(r"^PERF wake n=(\d+) .*?p95=([0-9.]+)ms .*refresh_ms=(\S+) bound_ms=(\S+)$", printed,
                      re.MULTILINE)
    if not match or int(match.group(1)) == 0:
        print("wake: the probe printed no samples:\n" + printed[-2000:])
        return True
    print("wake: " + match.group(0))
    p95 = float(match.group(2))
    if match.group(4) == "NaN":
        # No refresh rate reported (as under Xvfb): one frame of the floor is the bound.
        failed |= judge("wake", p95, floor, "p95 (no refresh rate: one floor frame)")
    else:
        failed |= judge("wake", p95, float(match.group(4)), "p95")
    return failed


def run_apps_scenario(args, folder, work):
    """The apps sheet scrolled for 10 s against the floor drawing as many glyph quads as the
    sheet's mean frame; answers whether the goal (p95 at most the floor's p95) was missed."""
    report, _ = run_program(args.program, "apps", folder, work, args.timeout,
                            extra={"QUILLON_PERF": "10", "QUILLON_PERF_APPS": "1"}, prepare=prepare_apps)
    p95 = p95_ms(report or "", "frames")
    glyphs = re.search(r"^PERF glyphs n=(\d+) mean=(\d+)", report or "", re.MULTILINE)
    if p95 is None or not glyphs:
        print("apps: the program wrote no frame times or glyph counts")
        return True
    print_lines("apps", report, ("PERF frames ", "PERF glyphs "))
    floor_p95, printed = floor_glyph_p95(args.floor, int(glyphs.group(2)))
    for line in printed.splitlines():
        print(f"apps floor: {line}")
    _, empty = floor_glyph_p95(args.floor, 0)
    for line in empty.splitlines():
        print(f"apps empty floor: {line}")
    if floor_p95 is None:
        print("apps: the floor printed no p95")
        return True
    ratio = p95 / floor_p95
    verdict = "meets" if ratio <= 1.0 else "misses"
    print(f"apps: p95 {p95:.2f} ms = {ratio:.2f} x the glyph floor's p95 {floor_p95:.2f} ms ({verdict} the goal of 1.0 x)")
    return ratio > 1.0


if __name__ == "__main__":
    sys.exit(main())
