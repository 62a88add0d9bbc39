#!/usr/bin/env bash
# Coverage-guided fuzzing of the readers of outside input (fuzz/), under AddressSanitizer
# and UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh                  list the targets
#   scripts/fuzz.sh TARGET [SECONDS] fuzz one target (default 600 s)
#   scripts/fuzz.sh all [SECONDS]    fuzz every target in turn
#
# Builds the "fuzz" preset first (clang 15). A run starts from the committed corpus
# (fuzz/corpus/TARGET) and grows a working copy in build/fuzz/corpus/TARGET; a crash, a
# leak, an input slower than 10 s or one needing more than 2 GB is a finding, written to
# build/fuzz/findings/TARGET/. Keep a finding by copying it into fuzz/corpus/TARGET once
# mended: ./test replays that folder on every run. The last lines of each run's log
# (build/fuzz/logs/TARGET.log) give its executions and coverage.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

if ! command -v clang++-15 >/dev/null; then
    echo "clang-15 is missing: run scripts/setup.sh (or apt-get install clang-15)" >&2
    exit 1
fi

targets() { sed -n 's/^quillon_fuzz_target(\([a-z0-9_]*\).*/\1/p' fuzz/targets.cmake; }

if [[ $# -eq 0 ]]; then
    targets
    exit 0
fi
target="$1"
seconds="${2:-600}"
if [[ "$target" != all ]] && ! targets | grep -qx "$target"; then
    echo "no fuzz target '$target'; the targets are:" >&2
    targets >&2
    exit 2
fi

[[ -f build/fuzz/build.ninja ]] || cmake --preset fuzz >/dev/null
if [[ "$target" == all ]]; then
    cmake --build --preset fuzz -j4
else
    cmake --build --preset fuzz -j4 --target "fuzz_$target"
fi

run() {
    local name="$1"
    local work="build/fuzz/corpus/$name" findings="build/fuzz/findings/$name" log="build/fuzz/logs/$name.log"
    mkdir -p "$work" "$findings" "$(dirname "$log")"
    echo "fuzzing $name for ${seconds}s (log: $log)"
    local status=0
    # Leaks are looked for too; a run stops at its first finding.
    "build/fuzz/fuzz/fuzz_$name" "$work" "fuzz/corpus/$name" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
    grep -E '^(#[0-9]+.*(DONE|INITED)|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" | tail -4 || true
    if [[ $status -ne 0 ]]; then
        echo "FINDING in $name (exit $status): see $log and $findings/" >&2
        return 1
    fi
}

if [[ "$target" == all ]]; then
    failed=0
    for name in $(targets); do run "$name" || failed=1; done
    exit $failed
fi
run "$target"
