#!/usr/bin/env python3
"""Natural sort of a million realistic file names against `sort -V` and `LC_ALL=C sort`.

Builds the bench preset when needed, writes the names to a temporary file, times each
program on the same file (best of three, output to /dev/null) and prints the ratios.
Goal: our natural sort takes at most half the wall time of `sort -V`. Then runs the
folder model benchmark, which reports scans in entries per second.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import bench_support  # noqa: E402

BUILD = os.path.join(bench_support.BUILD, "bench", "natural_sort")

WORDS = bench_support.WORDS
ARTISTS = ["The Beatles", "Ólafur Arnalds", "Sigur Rós", "坂本龍一", "Daft Punk", "Björk", "Nina Simone"]
UNICODE = bench_support.UNICODE
EXTS = ["txt", "pdf", "docx", "xlsx", "png", "jpg", "JPG", "mp3", "flac", "mp4", "mkv", "rs", "py",
        "cpp", "h", "json", "toml", "md", "zip", "tar.gz", "iso", "svg", "csv", "log"]


def realistic_name(rng):
    w = lambda: rng.choice(WORDS)
    kind = rng.randrange(16)
    if kind == 0:
        return f"IMG_{rng.randrange(10000):04d}.{rng.choice(['JPG', 'HEIC', 'jpg'])}"
    if kind == 1:
        return f"DSC{rng.randrange(100000):05d}.{rng.choice(['NEF', 'ARW', 'JPG'])}"
    if kind == 2:
        y, m, d = rng.randrange(2010, 2027), rng.randrange(1, 13), rng.randrange(1, 29)
        return f"Screenshot {y}-{m:02d}-{d:02d} at {rng.randrange(24)}.{rng.randrange(60):02d}.{rng.randrange(60):02d}.png"
    if kind == 3:
        return f"PXL_{rng.randrange(2018, 2027)}{rng.randrange(1, 13):02d}{rng.randrange(1, 29):02d}_{rng.randrange(10**9):09d}.jpg"
    if kind == 4:
        return f"{w().capitalize()} {w()} {rng.randrange(2000, 2027)} (v{rng.randrange(1, 30)}).{rng.choice(EXTS)}"
    if kind == 5:
        return f"{w()}_{w()}_{rng.randrange(1000)}.{rng.choice(EXTS)}"
    if kind == 6:
        return f"{rng.randrange(1, 30):02d} - {rng.choice(ARTISTS)} - {w().capitalize()} {w()}.mp3"
    if kind == 7:
        return f"{w()}-{rng.randrange(10)}.{rng.randrange(30)}.{rng.randrange(200)}.tar.gz"
    if kind == 8:
        return f"lib{w()}.so.{rng.randrange(10)}.{rng.randrange(40)}"
    if kind == 9:
        return f".{w()}{rng.choice(['rc', '_history', '.conf', ''])}{rng.randrange(100)}"
    if kind == 10:
        return f"{rng.choice(UNICODE)} {rng.randrange(5000)}.{rng.choice(EXTS)}"
    if kind == 11:
        return f"backup-{rng.randrange(1_500_000_000, 1_800_000_000)}{rng.randrange(10**9):09d}.bak"
    if kind == 12:
        return f"{rng.getrandbits(128):032x}"
    if kind == 13:
        return f"Season {rng.randrange(1, 12)} Episode {rng.randrange(1, 25)} - {w().capitalize()}.mkv"
    if kind == 14:
        return f"{w().upper()}_{w()}{rng.randrange(100)}_{w()}.{rng.choice(EXTS)}"
    return f"{w()}{rng.randrange(100000)}"


def generate(path, count, seed):
    rng = random.Random(seed)
    names = set()
    while len(names) < count:
        names.add(realistic_name(rng))
    with open(path, "w", encoding="utf-8") as f:
        for name in names:  # set order: unsorted input
            f.write(name + "\n")


def best_time(argv, env=None, runs=3):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True, env=env)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=1_000_000, help="number of names (default 1,000,000)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--no-build", action="store_true", help="use the programs already built")
    args = parser.parse_args()

    if not args.no_build:
        bench_support.build_targets(["natural_sort", "folder_model_bench"], quiet=True)
    ours = os.path.join(BUILD, "natural_sort")
    c_env = dict(os.environ, LC_ALL="C")

    with tempfile.TemporaryDirectory() as tmp:
        names = os.path.join(tmp, "names.txt")
        generate(names, args.count, args.seed)
        size_mb = os.path.getsize(names) / 1e6
        print(f"{args.count:,} names, {size_mb:.1f} MB")

        natural = best_time([ours, "--print", names])
        bytewise = best_time([ours, "--bytewise", "--print", names])
        version_sort = best_time(["sort", "-V", names])
        c_sort = best_time(["sort", names], env=c_env)

    print(f"  natural_sort --print            {natural:7.3f} s")
    print(f"  natural_sort --bytewise --print {bytewise:7.3f} s")
    print(f"  sort -V                         {version_sort:7.3f} s")
    print(f"  LC_ALL=C sort                   {c_sort:7.3f} s")
    print(f"natural vs sort -V:        {natural / version_sort:.2f}x (goal <= 0.50x)")
    print(f"natural vs LC_ALL=C sort:  {natural / c_sort:.2f}x")
    print(f"bytewise vs LC_ALL=C sort: {bytewise / c_sort:.2f}x")
    goal_met = natural <= 0.5 * version_sort

    print("\nfolder model: begin_scan + 1,000,000 apply_scan_batch + finish_scan")
    sys.stdout.flush()
    subprocess.run([os.path.join(BUILD, "folder_model_bench"), "--benchmark_counters_tabular=true"], check=True)
    return 0 if goal_met else 1


if __name__ == "__main__":
    sys.exit(main())
