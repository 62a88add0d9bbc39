#!/usr/bin/env python3
"""Resident memory of the program beside the bare SDL + EGL window, in one run.

Run under Xvfb with Mesa's software rasteriser, from the bench build:
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x800x24" python3 bench/memory/run.py

Generates a folder of 100,000 empty files (mixed names) and a folder of 10, then, one after
the other on the same X server, measures the resident memory (VmRSS), its peak (VmHWM) and
the thread count of:
  (a) window_gl_floor: a bare SDL window with an EGL context, cleared and swapped, the least
      any program shows on this stack; beside it the same floor drawing a page of 3,000
      glyphs (one shader program and an atlas), what the driver costs once anything is drawn;
  (b) quillon on an empty folder, and again in the same home: a later start, which finds
      the compiled shaders and linked programs the first start left in its cache;
  (c) quillon on the 100,000 entries, and beside it Thunar, a peer file manager, on the same
      entries in a home and on a session bus of its own, measured once its memory held
      still for 3 s (when thunar and dbus-run-session are installed);
  (d) quillon on them after scrolling to the end and back, in the details and in the grid
      view (the measuring harness's scripted scroll), measured as the scroll ends;
  (e) quillon on the empty folder after the settings page and the shortcut map were each
      opened and closed ten times (keys sent with xdotool);
each 6 s after its start (and, for the folders, 2 s after its listing was on screen).
Then quillon opened on the 100,000 entries and sent to the folder of 10 (Go to Path) by way
of eight folders of one file, beside quillon started on the folder of 10 alone and beside
quillon sent there the same way from the empty folder (what the road itself leaves, apart
from the large listing). The window keeps the listings of the last eight folders it left,
for Back, so the 100,000 are let go of only once eight more folders were left after them:
what is measured is what stays once nothing is meant to keep them (a sorted copy, an undo
step, pictures, text or frames made for them).

Prints each, our share (minus the floor), bytes per entry ((c) - (b) over the entries) and
checks the goals: (b) at most the floor + 60 MB; at most 250 bytes per entry; (e) within
5 % of (b); the folder of 10 after the 100,000 within 10 % of the folder of 10 alone.
Then prints the resident memory of the floor, (b), (c), the folder of 10 alone and after the
100,000, and the peer by where it lives: the heap (mimalloc's segments, which hold every
malloc and new of the process: ours and the GL driver's programs, textures and buffers),
the GL driver's code and its compiled shaders, frames shared with the X server, fonts,
the picture decoders' code, our code pages and the other libraries', thread stacks (the
mappings the threads' stack pointers are in), and the rest. The goal (c) at most half the
peer's resident memory is checked too. With `--smaps` it also prints, for each program
run, the resident memory by mapping.

Both programs come from the bench build (`cmake --preset bench && cmake --build --preset
bench --target quillon window_gl_floor`); `--build` names another build folder.
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import bench_support  # noqa: E402

WIDTH, HEIGHT = 1280, 800
SETTLE_S = 6.0
AFTER_LISTING_S = 2.0
MB = 1024 * 1024
PEER = "thunar"
# The listings of folders left that a window keeps for Back (its listing cache).
LISTINGS_KEPT = 8
START_LINE = re.compile(r"start-up: the folder was on screen after")

WORDS = bench_support.WORDS[:39]
UNICODE = bench_support.UNICODE[:8]
EXTS = ["txt", "pdf", "docx", "xlsx", "mp3", "flac", "mp4", "rs", "py", "cpp", "json", "md", "zip", "csv"]


def entry_name(rng, i):
    w = lambda: rng.choice(WORDS)
    kind = i % 6
    if kind == 0:
        return f"{w().capitalize()} {w()} {rng.randrange(2000, 2027)} (v{i}).{rng.choice(EXTS)}"
    if kind == 1:
        return f"{w()}_{w()}_{i}.{rng.choice(EXTS)}"
    if kind == 2:
        return f"{rng.choice(UNICODE)} {w()} {i}.{rng.choice(EXTS)}"
    return f"{w()}-{i}.{rng.choice(EXTS)}"


def generate(folder, count, seed=7):
    os.makedirs(folder)
    rng = random.Random(seed)
    for i in range(count):
        open(os.path.join(folder, entry_name(rng, i)), "wb").close()


def status(pid):
    """VmRSS and VmHWM in bytes and the thread count of a running process, or None."""
    try:
        with open(f"/proc/{pid}/status") as f:
            text = f.read()
    except OSError:
        return None
    values = dict(re.findall(r"^(VmRSS|VmHWM|Threads):\s+(\d+)", text, re.MULTILINE))
    if "VmRSS" not in values:
        return None
    return {"rss": int(values["VmRSS"]) * 1024, "peak": int(values["VmHWM"]) * 1024,
            "threads": int(values["Threads"])}


def read_smaps(pid):
    """The mappings of a process: start, end, permissions, path (empty when anonymous) and
    resident bytes."""
    rows = []
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                head = line.split()
                if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                    start, end = (int(x, 16) for x in head[0].split("-"))
                    rows.append({"start": start, "end": end, "perms": head[1],
                                 "path": " ".join(head[5:]) if len(head) > 5 else "", "rss": 0})
                elif head and head[0] == "Rss:" and rows:
                    rows[-1]["rss"] = int(head[1]) * 1024
    except OSError:
        return []
    return rows


def stack_pointers(pid):
    """The stack pointer of each thread that is not running at this instant."""
    pointers = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return pointers
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/syscall") as f:
                fields = f.read().split()
        except OSError:
            continue
        if len(fields) >= 3 and fields[0] != "running":
            pointers.append(int(fields[-2], 16))
    return pointers


def smaps_by_kind(pid):
    """Resident bytes by kind of mapping: heap and anonymous, each library and file, GPU and
    shared memory."""
    kinds = {}
    for row in read_smaps(pid):
        name = row["path"] or "[anonymous]"
        name = os.path.basename(name) if name.startswith("/") else name
        kinds[name] = kinds.get(name, 0) + row["rss"]
    return kinds


# The allocator (mimalloc) places its segments at addresses it picks in this range, apart
# from everything the system places; everything malloc and new hand out, ours and the GL
# driver's (its programs, textures and buffers), lives there.
ALLOCATOR_RANGE = (2 << 40, 32 << 40)
GL_DRIVER = re.compile(r"^(libLLVM|libgallium|libglapi|libEGL_mesa|libGLX_mesa|libgbm|libdrm|libz3|libelf|"
                       r"libsensors|libxshmfence|libvulkan_lvp)|_dri\.so")
PICTURES = re.compile(r"^(librsvg|libcairo|libpixman|libgdk_pixbuf|libpng|libjpeg|libturbojpeg|libwebp|libtiff|"
                      r"libgif|libheif|libavif|libjxl|libxml2|libpango|libfribidi|libthai|libdatrie)")
FONTS = re.compile(r"^(libfreetype|libharfbuzz|libfontconfig|libgraphite2|libbrotli)|\.(ttf|otf|ttc|pcf|woff2?)$")
BREAKDOWN = (
    "heap: ours and the GL driver's (malloc)",
    "GL driver: code (LLVM, Mesa)",
    "GL driver: compiled shader code",
    "frames shared with the X server",
    "fonts: code and files",
    "icons and pictures: decoders' code",
    "code pages: the program",
    "code pages: other libraries",
    "thread stacks",
    "other anonymous (glibc's malloc mmaps)",
    "other files",
)


def breakdown(pid, binary_name):
    """Resident bytes by where they live (the kinds of BREAKDOWN)."""
    rows = read_smaps(pid)
    stacks = set()
    for pointer in stack_pointers(pid):
        for i, row in enumerate(rows):
            if row["start"] <= pointer < row["end"]:
                stacks.add(i)
    parts = dict.fromkeys(BREAKDOWN, 0)
    for i, row in enumerate(rows):
        path, size = row["path"], row["rss"]
        base = os.path.basename(path)
        if i in stacks or path == "[stack]":
            kind = "thread stacks"
        elif not path or path == "[heap]":
            if path == "[heap]" or ALLOCATOR_RANGE[0] <= row["start"] < ALLOCATOR_RANGE[1]:
                kind = "heap: ours and the GL driver's (malloc)"
            elif "x" in row["perms"]:
                kind = "GL driver: compiled shader code"
            else:
                kind = BREAKDOWN[9]
        elif path.startswith("/memfd:") or path.startswith("/dev/shm") or path.startswith("/SYSV"):
            kind = "frames shared with the X server"
        elif not path.startswith("/"):
            kind = BREAKDOWN[9]  # [vdso], [vvar] and the like
        elif GL_DRIVER.search(base):
            kind = "GL driver: code (LLVM, Mesa)"
        elif FONTS.search(base):
            kind = "fonts: code and files"
        elif PICTURES.search(base):
            kind = "icons and pictures: decoders' code"
        elif base == binary_name:
            kind = "code pages: the program"
        elif ".so" in base:
            kind = "code pages: other libraries"
        else:
            kind = "other files"
        parts[kind] += size
    return parts


class Run:
    """One started program: its process, what it printed, and its samples."""

    def __init__(self, argv, env, log_file=None):
        self.log_file = log_file
        self.binary_name = os.path.basename(argv[0])
        self.printed = []
        self.process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        start_new_session=True)
        self.started = time.monotonic()
        self.report_sample = None
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stderr:
            line = raw.decode(errors="replace")
            # The measuring harness prints its report as the run ends, right before it quits:
            # the memory then is the memory after the scroll.
            if line.startswith("PERF rows=") and self.report_sample is None:
                self.report_sample = self.sample()
            self.printed.append(line)

    def listed(self):
        if self.log_file is None or not os.path.exists(self.log_file):
            return False
        with open(self.log_file, encoding="utf-8", errors="replace") as f:
            return START_LINE.search(f.read()) is not None

    def wait_settled(self, timeout, need_listing):
        """Waits 6 s from the start and, with `need_listing`, until 2 s after the listing showed."""
        deadline = self.started + timeout
        listed_at = None
        while time.monotonic() < deadline and self.process.poll() is None:
            now = time.monotonic()
            if need_listing and listed_at is None and self.listed():
                listed_at = now
            if now - self.started >= SETTLE_S and (not need_listing or
                                                  (listed_at is not None and now - listed_at >= AFTER_LISTING_S)):
                return True
            time.sleep(0.1)
        return False

    def sample(self):
        pid = self.process.pid
        return status(pid), smaps_by_kind(pid), breakdown(pid, self.binary_name)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.reader.join(timeout=5)


class Program:
    """Starts quillon with a home, settings and logs of its own for each run, or again in
    the home of the last run (`again`), whose caches that run filled."""

    def __init__(self, binary, work, timeout):
        self.binary = binary
        self.work = work
        self.timeout = timeout
        self.count = 0

    def start(self, folder, view="details", extra=None, again=False):
        if not again:
            self.count += 1
        home = os.path.join(self.work, f"home{self.count}")
        config = os.path.join(home, ".config", "quillon")
        os.makedirs(config, exist_ok=again)
        settings = os.path.join(config, "settings.toml")
        with open(settings, "w") as out:
            out.write(f'view = "{view}"\n')
            out.write("default_manager_asked = true\n")
            out.write(f'window = {{ x = 0.0, y = 0.0, width = {WIDTH}.0, height = {HEIGHT}.0, state = "windowed" }}\n')
        with open(os.path.join(config, "state.toml"), "w") as out:
            out.write('tour = "done"\nai_tour = "done"\n')
        logs = os.path.join(home, "logs")
        env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1", HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   # A QUILLON_ variable keeps the program off the session bus: it runs alone.
                   QUILLON_SETTINGS_PATH=settings, QUILLON_START_DIR=folder, QUILLON_LOGS_DIR=logs,
                   # The start-up line that tells the listing is on screen is kept in debug mode only.
                   QUILLON_DEBUG="1")
        env.update(extra or {})
        return Run([self.binary, folder], env, os.path.join(logs, "quillon.log"))


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(child) for child in f.read().split()]
    except OSError:
        return []


class PeerRun(Run):
    """Thunar on a folder, in a home and on a session bus of its own (dbus-run-session):
    sampled is the file manager's process, not the bus around it."""

    def __init__(self, folder, home):
        os.makedirs(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        super().__init__(["dbus-run-session", "--", PEER, folder], env)
        self.binary_name = PEER
        self.peer_pid = None

    def find(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            for child in children(self.process.pid):
                try:
                    with open(f"/proc/{child}/comm") as f:
                        if f.read().strip() == PEER:
                            self.peer_pid = child
                            return True
                except OSError:
                    pass
            time.sleep(0.2)
        return False

    def wait_settled(self, timeout, need_listing=False):
        """Waits 6 s from the start, then until its resident memory changed by less than
        half a percent over 3 s (it lists a large folder in steps)."""
        if not self.find(timeout):
            return False
        deadline = self.started + timeout
        window_of(self.peer_pid, timeout)
        history = []
        while time.monotonic() < deadline and self.process.poll() is None:
            st = status(self.peer_pid)
            if st is None:
                return False
            now = time.monotonic()
            history.append((now, st["rss"]))
            recent = [v for t, v in history if now - t <= 3.0]
            if (now - self.started >= SETTLE_S and now - history[0][0] >= 3.0 and
                    max(recent) - min(recent) <= 0.005 * st["rss"]):
                return True
            time.sleep(0.25)
        return False

    def sample(self):
        return status(self.peer_pid), smaps_by_kind(self.peer_pid), breakdown(self.peer_pid, PEER)


def window_of(pid, timeout=20):
    """The X window of the process, found by its _NET_WM_PID."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                               text=True).stdout.split()
        if found:
            return found[-1]
        time.sleep(0.2)
    sys.exit(f"no window of process {pid}")


def keys(window, *strokes, pause=0.6):
    for stroke in strokes:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", stroke], check=True)
        time.sleep(pause)


def type_text(window, text):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)
    time.sleep(0.4)


def row(name, sample, floor=None, note=""):
    st = sample[0]
    if st is None:
        print(f"{name:<44} (no sample: the process had ended)")
        return
    ours = f"{(st['rss'] - floor) / MB:9.1f}" if floor is not None else f"{'':>9}"
    print(f"{name:<44} {st['rss'] / MB:8.1f} {st['peak'] / MB:8.1f} {st['threads']:8d} {ours}  {note}")


def print_smaps(name, sample, top=14):
    kinds = sample[1]
    if not kinds:
        return
    print(f"  {name}: resident by mapping (MB)")
    for kind, size in sorted(kinds.items(), key=lambda kv: -kv[1])[:top]:
        print(f"    {size / MB:7.1f}  {kind}")


def print_breakdown(samples, names):
    """The resident memory of the named runs by where it lives, side by side."""
    shown = [(label, samples[name]) for name, label in names if name in samples and samples[name][0]]
    if not shown:
        return
    print("resident memory by where it lives (MB)")
    print(f"{'':<42}" + "".join(f"{label:>10}" for label, _ in shown))
    for kind in BREAKDOWN:
        print(f"  {kind:<40}" + "".join(f"{sample[2][kind] / MB:10.1f}" for _, sample in shown))
    print(f"  {'total resident':<40}" + "".join(f"{sample[0]['rss'] / MB:10.1f}" for _, sample in shown))


def judge(what, value, limit, unit, digits=1):
    verdict = "meets" if value <= limit else "misses"
    print(f"goal: {what}: {value:.{digits}f} {unit}, at most {limit:.{digits}f} {unit} ({verdict})")
    return value <= limit


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--entries", type=int, default=100_000)
    parser.add_argument("--build", default=bench_support.BUILD, help="the bench build folder")
    parser.add_argument("--timeout", type=int, default=180, help="seconds per run")
    parser.add_argument("--smaps", action="store_true", help="print the resident memory by mapping")
    parser.add_argument("--only", choices=("floor", "empty", "entries", "peer", "scroll", "pages", "return"),
                        action="append", help="only this run (for a profiler); may be given more than once")
    args = parser.parse_args()
    floor_bin = os.path.join(args.build, "bench", "window_first_frame", "window_gl_floor")
    program_bin = os.path.join(args.build, "app", "quillon")
    for path in (floor_bin, program_bin):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: cmake --preset bench && cmake --build --preset bench "
                     "--target quillon window_gl_floor")
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run under xvfb-run (see the top of this file)")
    if not shutil.which("xdotool"):
        sys.exit("xdotool is needed")

    work = tempfile.mkdtemp(prefix="quillon-memory-")
    program = Program(program_bin, work, args.timeout)
    wanted = lambda name: not args.only or name in args.only
    ok = True
    try:
        empty = os.path.join(work, "empty")
        os.makedirs(empty)
        big = os.path.join(work, "entries")
        if any(wanted(name) for name in ("entries", "peer", "scroll", "return")):
            generate(big, args.entries)
        ten = os.path.join(work, "ten")
        generate(ten, 10, seed=11)
        # The folders on the way from the 100,000 to the 10: as many as the window's cache
        # of listings left keeps, so that the 100,000 are the oldest and go.
        steps = [os.path.join(work, f"step-{i}") for i in range(1, LISTINGS_KEPT + 1)]
        for i, step in enumerate(steps):
            generate(step, 1, seed=20 + i)
        os.sync()
        print(f"{args.entries} entries in {big}; resident memory 6 s after start (MB)")
        print(f"{'run':<44} {'resident':>8} {'peak':>8} {'threads':>8} {'ours':>9}")
        samples = {}

        def measure(name, folder, need_listing, view="details", extra=None, then=None, again=False):
            run = program.start(folder, view, extra, again)
            try:
                if not run.wait_settled(args.timeout, need_listing):
                    print(f"{name}: the program ended or showed no listing in {args.timeout} s")
                    print("".join(run.printed)[-2000:])
                    return (None, {}, {})
                if then is not None:
                    return then(run)
                return run.sample()
            finally:
                run.stop()

        floor_bytes = None
        if wanted("floor"):
            floor = Run([floor_bin, "1000000"], dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1"))
            time.sleep(SETTLE_S)
            samples["floor"] = floor.sample()
            floor.stop()
            row("(a) floor: window_gl_floor", samples["floor"])
            floor_bytes = samples["floor"][0]["rss"] if samples["floor"][0] else None
            # Beside it, the floor drawing a page of glyphs each frame: one shader program
            # and an atlas, what the GL driver costs as soon as anything at all is drawn.
            drawing = Run([floor_bin, "1000000", "1", "3000"], dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1"))
            time.sleep(SETTLE_S)
            samples["floor_drawing"] = drawing.sample()
            drawing.stop()
            row("    the floor drawing 3,000 glyphs", samples["floor_drawing"], floor_bytes)

        if wanted("empty"):
            samples["empty"] = measure("(b)", empty, False)
            row("(b) quillon, empty folder", samples["empty"], floor_bytes)
            # Every start but the first finds the GL driver's compiled shaders and the
            # program's linked ones in the cache the first left.
            samples["empty_later"] = measure("(b) later", empty, False, again=True)
            row("    the same, a later start in that home", samples["empty_later"], floor_bytes)

        if wanted("entries"):
            samples["entries"] = measure("(c)", big, True)
            note = ""
            if samples.get("empty", (None,))[0] and samples["entries"][0]:
                per_entry = (samples["entries"][0]["rss"] - samples["empty"][0]["rss"]) / args.entries
                samples["per_entry"] = per_entry
                note = f"{per_entry:.0f} bytes per entry"
            row(f"(c) quillon, {args.entries:,} entries", samples["entries"], floor_bytes, note)

        if wanted("peer") and shutil.which(PEER) and shutil.which("dbus-run-session"):
            peer = PeerRun(big, os.path.join(work, "peer-home"))
            try:
                if peer.wait_settled(args.timeout):
                    samples["peer"] = peer.sample()
                    row(f"    {PEER}, the same {args.entries:,} entries", samples["peer"], floor_bytes,
                        "once its memory held still for 3 s")
                else:
                    print(f"{PEER}: it ended or did not settle in {args.timeout} s")
            finally:
                peer.stop()

        if wanted("scroll"):
            for view in ("details", "grid"):
                # The harness scrolls to row r = t x speed, down to the last row and back up:
                # the whole way in 8 s, reported as it ends.
                extra = {"QUILLON_PERF": "8", "QUILLON_PERF_SETTLE_MS": "500",
                         "QUILLON_PERF_ROWS_PER_SEC": str(2 * args.entries / 8)}

                def after_scroll(run):
                    run.process.wait(timeout=args.timeout)
                    run.reader.join(timeout=5)
                    return run.report_sample or (None, {}, {})

                samples[f"scroll-{view}"] = measure("(d)", big, True, view, extra, after_scroll)
                row(f"(d) after scrolling to the end and back, {view}", samples[f"scroll-{view}"], floor_bytes)

        if wanted("pages"):
            def pages(run):
                window = window_of(run.process.pid)
                peak = 0
                for _ in range(10):
                    keys(window, "ctrl+comma")
                    peak = max(peak, status(run.process.pid)["rss"])
                    keys(window, "Escape")
                    keys(window, "ctrl+slash")
                    peak = max(peak, status(run.process.pid)["rss"])
                    keys(window, "Escape")
                time.sleep(3)
                sample = run.sample()
                if sample[0]:
                    sample[0]["open_peak"] = peak
                return sample

            samples["pages"] = measure("(e)", empty, False, then=pages)
            opened = samples["pages"][0]
            note = f"{opened['open_peak'] / MB:.1f} MB with a page open" if opened else ""
            row("(e) empty folder, settings and map x10", samples["pages"], floor_bytes, note)

        if wanted("return"):
            samples["ten"] = measure("ten", ten, True)
            row("    quillon, the folder of 10 alone", samples["ten"], floor_bytes)

            def go_to_ten(run):
                window = window_of(run.process.pid)
                for folder in steps + [ten]:
                    keys(window, "ctrl+shift+g")
                    # The field opens on the shown folder's path: typing replaces it.
                    keys(window, "ctrl+a", pause=0.2)
                    type_text(window, folder)
                    keys(window, "Return", pause=1.0)
                time.sleep(3.0)
                return run.sample()

            samples["return"] = measure("return", big, True, then=go_to_ten)
            row(f"    quillon, {args.entries:,} entries, then the 10", samples["return"], floor_bytes)
            # The same road from a folder with nothing in it: what Go to Path itself leaves
            # (its dialog, the images and text it drew) apart from the large listing.
            samples["road"] = measure("road", empty, False, then=go_to_ten)
            row("    quillon, an empty folder, then the 10", samples["road"], floor_bytes)

        print_breakdown(samples, (("floor", "floor"), ("floor_drawing", "drawing"), ("empty", "(b)"),
                                  ("entries", "(c)"), ("ten", "ten"), ("return", "100k->10"), ("peer", PEER)))
        if args.smaps:
            for name, sample in samples.items():
                if isinstance(sample, tuple):
                    print_smaps(name, sample)

        def rss(name):
            sample = samples.get(name)
            return sample[0]["rss"] if sample and sample[0] else None

        if floor_bytes is not None and rss("empty") is not None:
            ok &= judge("(b) ours over the floor", (rss("empty") - floor_bytes) / MB, 60.0, "MB")
        if "per_entry" in samples:
            ok &= judge("bytes per entry", samples["per_entry"], 250.0, "bytes")
        if rss("empty") is not None and rss("pages") is not None:
            ok &= judge("(e) over (b)", 100.0 * (rss("pages") / rss("empty") - 1.0), 5.0, "%")
        if rss("ten") is not None and rss("return") is not None:
            ok &= judge("the 10 after the 100,000 over the 10 alone", 100.0 * (rss("return") / rss("ten") - 1.0),
                        10.0, "%")
        if rss("ten") is not None and rss("entries") is not None:
            # What any listing costs once, apart from its entries: the frames of a page of
            # rows, its icons and text. Over it, the entries' own share.
            print(f"beside it: (c) over the folder of 10, per entry: "
                  f"{(rss('entries') - rss('ten')) / (args.entries - 10):.0f} bytes")
        if rss("road") is not None and rss("return") is not None:
            print(f"beside it: the 10 after the 100,000 over the 10 after an empty folder, the same road: "
                  f"{100.0 * (rss('return') / rss('road') - 1.0):.1f} %")
        if rss("entries") is not None and rss("peer") is not None:
            ok &= judge(f"(c) against {PEER} on the same entries", rss("entries") / rss("peer"), 0.5, "times", 2)
        elif wanted("peer") and rss("peer") is None:
            print(f"(c) against a peer file manager: not measured ({PEER} or dbus-run-session is missing, "
                  "or it did not settle)")
        return 0 if ok else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
