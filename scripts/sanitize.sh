#!/usr/bin/env bash
# Builds the asan preset (AddressSanitizer, LeakSanitizer and UBSan) and runs every test
# under it on a private Xvfb, then prints each sanitizer report the test programs, and
# the programs they start, wrote. Fails when a test fails or any report was written.
# Run it before landing changes to code that handles memory; it is slow, so ./test does
# not run it. Extra arguments go to ctest, e.g. scripts/sanitize.sh -R ChatStore
# JOBS sets the build and test parallelism (default: the number of cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

scripts/setup.sh
for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "sanitize: $tool is missing (scripts/packages.txt lists its package)" >&2
        exit 1
    }
done
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"

# Every sanitized process writes its reports to a file of its own here, also those
# whose output a test captures or throws away.
reports="$root/build/asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
suppressions="$root/scripts/sanitize/lsan.supp"
export ASAN_OPTIONS="detect_leaks=1:log_path=$reports/report:strict_init_order=1"
# Allocation stacks keep the fast unwinder: the slow one, entered from malloc while the
# driver's LLVM registers freshly compiled code with the unwinder, deadlocks on its lock.
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/report"
# Window tests always draw with Mesa's software renderer: the suppressions describe it.
unset WAYLAND_DISPLAY DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1

status=0
# A session bus of the run's own: without one, the D-Bus library SDL starts leaks in
# its failed attempt to launch a bus, and no test talks to the desktop's real one.
dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset asan -j "$jobs" "$@" || status=$?

# A report file that holds only the suppression summary is no finding.
pattern='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:'
mapfile -t found < <(grep -lE "$pattern" "$reports"/report.* 2>/dev/null || true)
for file in "${found[@]}"; do
    printf '\n===== %s =====\n' "$file"
    cat "$file"
done
# Programs started with an environment of their own write to their standard error.
log="$root/build/asan/Testing/Temporary/LastTest.log"
stray=0
if [ -f "$log" ] && grep -qE "$pattern" "$log"; then
    stray=1
    printf '\n===== reports in %s =====\n' "$log"
    grep -nE -A30 "$pattern" "$log"
fi

# A clean run leaves no report file at all.
suppressed=$({ cat "$reports"/report.* 2>/dev/null || true; } |
    awk '/^Suppressions used:/ { on = 1; next } on && $1 == "count" { next } on && $1 ~ /^[0-9]+$/ { n[$3] += $1; next } { on = 0 }
         END { for (t in n) printf "  %6d  %s\n", n[t], t }' | sort -k2)
if [ -n "$suppressed" ]; then
    printf '\nLeaks suppressed by %s (count, pattern):\n%s\n' "$suppressions" "$suppressed"
fi

if [ "${#found[@]}" -gt 0 ] || [ "$stray" -ne 0 ]; then
    echo "sanitize: sanitizer reports found (above)" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "sanitize: tests failed" >&2
    exit "$status"
fi
echo "sanitize: every test passed, no sanitizer report"
