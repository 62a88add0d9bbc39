#!/usr/bin/env bash
# Builds the asan preset (AddressSanitizer, LeakSanitizer and UBSan) and runs tests under it
# on a private Xvfb, then prints each sanitizer report the test programs, and the programs
# they start, wrote. Fails when a test fails or any report was written.
#
#   scripts/sanitize.sh                  every test (an hour or more; ./test does not run it)
#   scripts/sanitize.sh tools app/files  the tests of these folders and the folders in them
#   scripts/sanitize.sh --changed        the tests of each folder a change touched: the
#                                        commits since this branch left main, and what is
#                                        not committed yet; --changed=REV counts from REV
#
# Only the test programs that run are built. Arguments after "--", and any that start with
# "-", go to ctest, e.g. scripts/sanitize.sh app/chat -R ChatStore
# JOBS sets the build and test parallelism (default: the number of cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

usage() {
    sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

folders=()
ctest_args=()
changed=0
since=
while [ $# -gt 0 ]; do
    case "$1" in
        --changed) changed=1 ;;
        --changed=*) changed=1 since=${1#--changed=} ;;
        -h | --help) usage ;;
        --)
            shift
            ctest_args+=("$@")
            break
            ;;
        -*) ctest_args+=("$1") ;;
        *)
            # A folder, or the value of the ctest option before it.
            if [ ${#ctest_args[@]} -gt 0 ] && [[ ${ctest_args[-1]} =~ ^-[A-Za-z]$|^--(tests-regex|exclude-regex|label-regex|label-exclude|repeat|timeout|parallel)$ ]]; then
                ctest_args+=("$1")
            else
                folder=${1%/}
                [ -d "$folder" ] || { echo "sanitize: $1 is no folder of the checkout" >&2; exit 2; }
                folders+=("$folder")
            fi
            ;;
    esac
    shift
done

scripts/setup.sh
for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "sanitize: $tool is missing (scripts/packages.txt lists its package)" >&2
        exit 1
    }
done
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build="$root/build/asan"

# The whole build takes about 9 GB (line tables only, compressed and split out of the
# programs); a folder's share less. What is built already counts.
budget_kb=$((12 * 1024 * 1024))
mkdir -p "$root/build"
used_kb=$(du -sk "$build" 2>/dev/null | cut -f1 || echo 0)
need_kb=$((budget_kb - ${used_kb:-0}))
[ "$need_kb" -lt $((1024 * 1024)) ] && need_kb=$((1024 * 1024))
free_kb=$(df -Pk "$root/build" | awk 'NR == 2 { print $4 }')
if [ "$free_kb" -lt "$need_kb" ]; then
    printf 'sanitize: the sanitizer build needs about %d GB free under %s; %d GB are\n' \
        $((need_kb / 1024 / 1024)) "$root/build" $((free_kb / 1024 / 1024)) >&2
    exit 1
fi

cmake --preset asan >/dev/null

# Which test programs run: all of them, or those of the folders asked for.
test_dirs=()
targets=()
if [ "$changed" -eq 1 ]; then
    if [ -z "$since" ]; then
        since=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)
    fi
    git rev-parse --verify --quiet "$since^{commit}" >/dev/null || {
        echo "sanitize: $since is no commit" >&2
        exit 2
    }
    mapfile -t touched < <({ git diff --name-only "$since" --; git ls-files --others --exclude-standard; } | sort -u)
    if [ ${#touched[@]} -eq 0 ]; then
        echo "sanitize: nothing changed since $(git rev-parse --short "$since"); name a start with --changed=REV"
        exit 0
    fi
fi
if [ "$changed" -eq 1 ] || [ ${#folders[@]} -gt 0 ]; then
    declare -A program_dirs=() chosen=()
    while read -r dir program; do
        program_dirs[$dir]+="$program "
    done <"$build/test_programs.txt"
    # A changed file counts for the nearest folder above it that has tests.
    if [ "$changed" -eq 1 ]; then
        for file in "${touched[@]}"; do
            dir=$(dirname "$file")
            while [ "$dir" != "." ]; do
                if [ -n "${program_dirs[$dir]:-}" ]; then chosen[$dir]=1 && break; fi
                if [ -n "${program_dirs[$dir/tests]:-}" ]; then chosen[$dir/tests]=1 && break; fi
                dir=$(dirname "$dir")
            done
        done
    fi
    for folder in "${folders[@]}"; do
        found=0
        for dir in "${!program_dirs[@]}"; do
            if [ "$folder" = "." ] || [ "$dir" = "$folder" ] || [[ $dir == "$folder"/* ]]; then
                chosen[$dir]=1
                found=1
            fi
        done
        [ "$found" -eq 1 ] || { echo "sanitize: $folder has no tests" >&2; exit 2; }
    done
    if [ ${#chosen[@]} -eq 0 ]; then
        echo "sanitize: the change touches no folder with tests"
        exit 0
    fi
    mapfile -t test_dirs < <(printf '%s\n' "${!chosen[@]}" | sort)
    for dir in "${test_dirs[@]}"; do
        read -r -a programs <<<"${program_dirs[$dir]}"
        targets+=("${programs[@]}")
    done
    echo "sanitize: the tests of ${test_dirs[*]}"
    cmake --build --preset asan -j "$jobs" --target "${targets[@]}"
else
    cmake --build --preset asan -j "$jobs"
fi

# Every sanitized process writes its reports to a file of its own here, also those
# whose output a test captures or throws away.
reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
suppressions="$root/scripts/sanitize/lsan.supp"
# The leak check does not follow the dynamic TLS of libraries opened at run time (the GL
# driver and LLVM, whose memory is suppressed below anyway): its record of those blocks,
# kept from __tls_get_addr, came out corrupt (a block of about 96 GiB at 0x1390), and its
# thread stopper then crashed at the final check of a renderer test that had passed. Ours
# lies in the static TLS and on stacks, which the check still reads.
export ASAN_OPTIONS="detect_leaks=1:log_path=$reports/report:strict_init_order=1:intercept_tls_get_addr=0"
# Allocation stacks keep the fast unwinder: the slow one, entered from malloc while the
# driver's LLVM registers freshly compiled code with the unwinder, deadlocks on its lock.
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/report"
# Window tests always draw with Mesa's software renderer: the suppressions describe it.
unset WAYLAND_DISPLAY DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1

status=0
logs=()
# A session bus of the run's own: without one, the D-Bus library SDL starts leaks in
# its failed attempt to launch a bus, and no test talks to the desktop's real one.
if [ ${#test_dirs[@]} -eq 0 ]; then
    dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" \
        ctest --preset asan -j "$jobs" "${ctest_args[@]}" || status=$?
    logs+=("$build/Testing/Temporary/LastTest.log")
else
    for dir in "${test_dirs[@]}"; do
        dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" \
            ctest --test-dir "$build/$dir" --output-on-failure -j "$jobs" "${ctest_args[@]}" || status=$?
        logs+=("$build/$dir/Testing/Temporary/LastTest.log")
    done
fi

# A report file that holds only the suppression summary is no finding.
pattern='ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)|runtime error:'
mapfile -t found < <(grep -lE "$pattern" "$reports"/report.* 2>/dev/null || true)
for file in "${found[@]}"; do
    printf '\n===== %s =====\n' "$file"
    cat "$file"
done
# Programs started with an environment of their own write to their standard error.
stray=0
for log in "${logs[@]}"; do
    if [ -f "$log" ] && grep -qE "$pattern" "$log"; then
        stray=1
        printf '\n===== reports in %s =====\n' "$log"
        grep -nE -A30 "$pattern" "$log"
    fi
done

# A clean run leaves no report file at all.
suppressed=$({ cat "$reports"/report.* 2>/dev/null || true; } |
    awk '/^Suppressions used:/ { on = 1; next } on && $1 == "count" { next } on && $1 ~ /^[0-9]+$/ { n[$3] += $1; next } { on = 0 }
         END { for (t in n) printf "  %6d  %s\n", n[t], t }' | sort -k2)
if [ -n "$suppressed" ]; then
    printf '\nLeaks suppressed by %s (count, pattern):\n%s\n' "$suppressions" "$suppressed"
fi
printf 'sanitize: the build takes %s on disk\n' "$(du -sh "$build" | cut -f1)"

if [ "${#found[@]}" -gt 0 ] || [ "$stray" -ne 0 ]; then
    echo "sanitize: sanitizer reports found (above)" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "sanitize: tests failed" >&2
    exit "$status"
fi
echo "sanitize: every test passed, no sanitizer report"
