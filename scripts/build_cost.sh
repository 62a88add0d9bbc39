#!/usr/bin/env bash
# What a build of Quillon costs, measured on this machine:
#   - the CPU time (user + system) of a cold dev build with the compiler cache off;
#   - the peak resident memory of the largest single compile, and which one it is;
#   - the number of test programs;
#   - the wall time of .ci/run in a second clean clone, in another folder, on two cores
#     (taskset -c 0,1), with the compiler cache warmed by a first clone, and that build's
#     cache hit rate;
#   - for each area record header (each *_record.h under app/, the assistant's among them),
#     the compile steps ninja runs after it changes, against the build's compile steps in
#     all (the cold build's recorded dependencies, read by scripts/app_structure.py);
#   - the same for app/settings/command_ids.h, the list of named commands: what adding a
#     command recompiles (its name there, its row in command_table.cpp and its handler in
#     app/window/commands/command_dispatch.cpp, both of which include it).
# The current tree is the checkout's HEAD with its uncommitted changes and new files.
#
#   scripts/build_cost.sh [--base COMMIT] [--no-base-ci] [--keep]
#   scripts/build_cost.sh --rebuilds BUILD
#
# --base also measures COMMIT, built the same way in temporary clones, and prints both
# side by side. --no-base-ci skips the base's .ci/run, which for a tree whose cache is
# keyed on absolute folders is a cold build on two cores. --rebuilds prints only the
# record headers' rebuild counts of an existing build of the checkout (e.g. build/dev).
# Everything happens under a temporary folder with a private compiler cache (removed
# afterwards unless --keep); the checkout and the user's cache are not touched.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
say() { printf 'build_cost: %s\n' "$*" >&2; }
fail() { say "$*"; exit 1; }

base=""
base_ci=yes
keep=no
rebuilds=""
while [ $# -gt 0 ]; do
    case "$1" in
        --base) [ $# -ge 2 ] || fail "--base needs a commit"; base=$2; shift 2 ;;
        --no-base-ci) base_ci=no; shift ;;
        --keep) keep=yes; shift ;;
        --rebuilds) [ $# -ge 2 ] || fail "--rebuilds needs a build folder"; rebuilds=$2; shift 2 ;;
        -h|--help) sed -n '2,22p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) fail "unknown argument: $1 (see --help)" ;;
    esac
done

# The area record headers of a tree: each *_record.h under app/.
record_headers() {
    git -C "$1" ls-files 'app/*_record.h' | grep -v '/tests/' | sort
}

# Prints the compile steps of a build, then per record header, and for the list of named
# commands, "<header> <steps after touching it>".
rebuild_counts() {
    local tree=$1 build=$2 header count
    python3 -c '
import re, sys
sys.path.insert(0, sys.argv[1])
import app_structure
print(sum(1 for e in app_structure.Ninja(sys.argv[2]).edges if re.search(r"_COMPILER__", e["rule"])))
' "$root/scripts" "$build" || fail "cannot read the build in $build"
    for header in $(record_headers "$tree"; git -C "$tree" ls-files app/settings/command_ids.h); do
        count=$(python3 "$root/scripts/app_structure.py" --build "$build" --rebuilt "$header" 2>/dev/null |
            sed -n 's/.*compile steps after touching [^:]*: \([0-9][0-9]*\).*/\1/p')
        echo "$header ${count:--}"
    done
}

if [ -n "$rebuilds" ]; then
    [ -f "$rebuilds/build.ninja" ] || fail "no ninja build in $rebuilds"
    rebuilds=$(cd "$rebuilds" && pwd)
    counts=$(rebuild_counts "$root" "$rebuilds")
    total=$(head -n 1 <<<"$counts")
    printf 'compile steps after touching each record header and the command names, of %s in %s\n' "$total" "$rebuilds"
    tail -n +2 <<<"$counts" | while read -r header count; do
        printf '  %-48s %6s %7s\n' "$header" "$count" \
            "$(awk -v c="$count" -v t="$total" 'BEGIN {if (c ~ /^[0-9]+$/) printf "%.1f%%", 100 * c / t}')"
    done
    exit 0
fi

for tool in git ccache taskset python3 /usr/bin/time; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is needed (scripts/setup.sh installs it)"
done
if [ -n "$base" ]; then
    base=$(git -C "$root" rev-parse --verify "$base^{commit}") || fail "no such commit: $base"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-build-cost.XXXXXX")
cleanup() {
    if [ "$keep" = yes ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
say "working in $work"

# Runs the compiler under GNU time and records, per compile, its peak memory (KiB), its
# user and system seconds and the object it made.
meter="$work/meter.sh"
cat >"$meter" <<'EOF'
#!/usr/bin/env bash
out=""; prev=""
for arg in "$@"; do [ "$prev" = -o ] && out=$arg; prev=$arg; done
exec /usr/bin/time -a -o "$QUILLON_COST_LOG" -f "%M %U %S $out" "$@"
EOF
chmod +x "$meter"

# A clean clone of the current tree (HEAD plus what is not committed yet) or of a commit.
clone_tree() {
    local what=$1 dest=$2
    git clone -q --no-hardlinks "$root" "$dest"
    if [ "$what" = current ]; then
        git -C "$dest" checkout -q --detach "$(git -C "$root" rev-parse HEAD)"
        (cd "$root" && git diff HEAD --binary) | (cd "$dest" && git apply --allow-empty)
        (cd "$root" && git ls-files --others --exclude-standard -z) |
            (cd "$root" && xargs -0 -r cp --parents -t "$dest")
    else
        git -C "$dest" checkout -q --detach "$what"
    fi
}

# The cold build: cache off, every compile measured. Prints "<cpu s> <peak KiB> <object>
# <test programs> <wall s>".
cold_build() {
    local tree=$1
    (
        cd "$tree"
        scripts/setup.sh >/dev/null
        export CCACHE_DISABLE=1 QUILLON_COST_LOG="$tree/compiles.log"
        : >"$QUILLON_COST_LOG"
        cmake --preset dev -B "$tree/build/cold" -DQUILLON_CCACHE="$meter" >"$tree/cold.log" 2>&1
        /usr/bin/time -o "$tree/cold.time" -f "%U %S %e" cmake --build "$tree/build/cold" >>"$tree/cold.log" 2>&1
    ) || fail "the cold build of $tree failed: see $tree/cold.log"
    local cpu wall programs largest
    cpu=$(awk '{printf "%.0f", $1 + $2}' "$tree/cold.time")
    wall=$(awk '{printf "%.0f", $3}' "$tree/cold.time")
    largest=$(sort -n "$tree/compiles.log" | tail -n 1 | awk '{n = split($4, part, "/"); print $1, part[n]}')
    programs=$(cd "$tree/build/cold" && ctest -N --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin).get("tests", [])
print(len({t["command"][0] for t in tests if t.get("command")}))')
    echo "$cpu $largest $programs $wall"
}

# Warms the private cache from a first clone, then times .ci/run in a second clone in
# another folder on two cores. Prints "<wall s> <hit %> <hits> <misses> <result>".
ci_run() {
    local first=$1 second=$2
    export CCACHE_DIR="$work/ccache" CCACHE_MAXSIZE=50G
    (
        cd "$first"
        cmake --preset dev >"$first/warm.log" 2>&1
        cmake --build --preset dev >>"$first/warm.log" 2>&1
    ) || fail "warming the cache from $first failed: see $first/warm.log"
    ccache -z >/dev/null
    local start end status=passed
    start=$(date +%s)
    (cd "$second" && taskset -c 0,1 .ci/run) >"$second/ci.log" 2>&1 || status=failed
    end=$(date +%s)
    local stats hits misses
    stats=$(ccache --print-stats)
    hits=$(awk -F'\t' '$1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" {n += $2} END {print n + 0}' <<<"$stats")
    misses=$(awk -F'\t' '$1 == "cache_miss" {n += $2} END {print n + 0}' <<<"$stats")
    echo "$((end - start)) $(awk -v h="$hits" -v m="$misses" 'BEGIN {printf "%.1f", (h + m) ? 100 * h / (h + m) : 0}') $hits $misses $status"
}

trees=(current)
[ -n "$base" ] && trees+=(base)
declare -A cold ci
for t in "${trees[@]}"; do
    what=current
    [ "$t" = base ] && what=$base
    say "cloning the $t tree"
    clone_tree "$what" "$work/$t/a/quillon"
    clone_tree "$what" "$work/$t/second-clone/quillon"
done

# One after the other: two at once could run out of memory on a small machine.
for t in "${trees[@]}"; do
    say "cold build with the cache off: $t"
    cold[$t]=$(cold_build "$work/$t/a/quillon")
done

declare -A rebuilt
for t in "${trees[@]}"; do
    say "rebuild counts of the record headers: $t"
    rebuilt[$t]=$(rebuild_counts "$work/$t/a/quillon" "$work/$t/a/quillon/build/cold")
done

for t in "${trees[@]}"; do
    if [ "$t" = base ] && [ "$base_ci" = no ]; then
        ci[$t]="- - - - skipped"
        continue
    fi
    say ".ci/run on two cores with a warm cache: $t"
    ci[$t]=$(ci_run "$work/$t/a/quillon" "$work/$t/second-clone/quillon")
done

row() {
    local label=$1 field=$2 source=$3
    printf '%-44s' "$label"
    for t in "${trees[@]}"; do
        local values
        if [ "$source" = cold ]; then read -ra values <<<"${cold[$t]}"; else read -ra values <<<"${ci[$t]}"; fi
        printf '%24s' "${values[$field]}"
    done
    printf '\n'
}

echo
printf '%-44s' ""
for t in "${trees[@]}"; do
    if [ "$t" = base ]; then printf '%24s' "base ${base:0:10}"; else printf '%24s' "current"; fi
done
printf '\n'
row "cold dev build, CPU seconds (cache off)" 0 cold
row "cold dev build, wall seconds" 4 cold
row "largest compile, peak KiB" 1 cold
row "largest compile, object" 2 cold
row "test programs" 3 cold
row ".ci/run on 2 cores, warm cache, wall s" 0 ci
row ".ci/run compiler cache hit rate, %" 1 ci
row ".ci/run cache hits" 2 ci
row ".ci/run cache misses" 3 ci
row ".ci/run result" 4 ci
echo
printf '%-44s' "compile steps after touching a record header"
printf '\n%-44s' "  (or the command names: adding a command)"
printf '\n'
printf '%-44s' "  (compile steps in all)"
for t in "${trees[@]}"; do printf '%24s' "$(head -n 1 <<<"${rebuilt[$t]}")"; done
printf '\n'
for header in $(for t in "${trees[@]}"; do tail -n +2 <<<"${rebuilt[$t]}" | cut -d' ' -f1; done | sort -u); do
    printf '  %-42s' "$header"
    for t in "${trees[@]}"; do
        printf '%24s' "$(awk -v h="$header" '$1 == h {print $2}' <<<"${rebuilt[$t]}")"
    done
    printf '\n'
done
if [ -n "$base" ]; then
    read -ra c <<<"${cold[current]}"
    read -ra b <<<"${cold[base]}"
    awk -v c="${c[0]}" -v b="${b[0]}" 'BEGIN {printf "\ncold CPU, current / base: %.2f\n", c / b}'
fi
