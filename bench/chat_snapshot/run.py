#!/usr/bin/env python3
"""The chat body's per-frame copy of the hub beside a plain copy and the GL floor.

Runs `window_gl_floor` (a bare SDL + EGL window of 1100 x 720 cleared and swapped) under
`xvfb-run` on Mesa's software rasteriser, then `chat_snapshot_bench` (the snapshot of a
chat of 1,000 messages beside a plain copy of the same chat), then the floor again.

Goals: the snapshot takes at most 1.2 times the plain copy, and at most a quarter of the
floor's frame time (the faster of its two runs).

Both programs come from the bench build (`cmake --preset bench && cmake --build --preset
bench --target chat_snapshot_bench window_gl_floor`), built here when missing.
"""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import bench_support  # noqa: E402

BENCH = os.path.join(bench_support.BUILD, "bench", "chat_snapshot", "chat_snapshot_bench")
FLOOR = os.path.join(bench_support.BUILD, "bench", "window_first_frame", "window_gl_floor")
XVFB = ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24"]
COPY_GOAL = 1.2
FLOOR_SHARE = 0.25


def floor_ms():
    out = subprocess.run(XVFB + [FLOOR, "300"], env=dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1"),
                         capture_output=True, text=True, check=True).stdout
    match = re.search(r"clear and swap of 1100x720: ([0-9.]+) ms a frame", out)
    if not match:
        sys.exit("window_gl_floor printed no frame time:\n" + out)
    return float(match.group(1))


def bench_ms():
    out = subprocess.run([BENCH, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True).stdout
    medians = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[run["time_unit"]]
            medians[run["run_name"]] = run["real_time"] * scale
    return medians["BM_ChatBodySnapshot"], medians["BM_PlainChatCopy"]


def main():
    missing = [t for t, p in (("chat_snapshot_bench", BENCH), ("window_gl_floor", FLOOR)) if not os.path.exists(p)]
    if missing:
        bench_support.build_targets(missing)
    before = floor_ms()
    snapshot, plain = bench_ms()
    after = floor_ms()
    floor = min(before, after)
    print(f"GL floor, clear and swap of 1100x720: {before:.2f} ms before, {after:.2f} ms after")
    print(f"chat_body_snapshot of 1,000 messages: {snapshot:.3f} ms; plain copy of the chat: {plain:.3f} ms")
    copy_ratio = snapshot / plain
    floor_ratio = snapshot / floor
    print(f"snapshot / plain copy: {copy_ratio:.2f} (goal at most {COPY_GOAL})")
    print(f"snapshot / floor frame: {floor_ratio:.3f} (goal at most {FLOOR_SHARE})")
    ok = copy_ratio <= COPY_GOAL and floor_ratio <= FLOOR_SHARE
    print("goals met" if ok else "goals missed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
