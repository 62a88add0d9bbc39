#!/usr/bin/env bash
# Formats the C++ sources with the repository's .clang-format: the tracked ones and the new
# ones git does not ignore, so a file not yet added is held to the same form.
#
#   scripts/format.sh           format every such C++ file in place
#   scripts/format.sh --check   list the files that are not formatted and fail when any is
#
# The formatter's output differs between its major versions, so the version is pinned:
# the one Debian installs here (clang-format 14, package clang-format-14).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

readonly version=14
formatter=""
for candidate in "clang-format-$version" clang-format; do
    if command -v "$candidate" >/dev/null 2>&1 &&
        "$candidate" --version | grep -q "clang-format version $version\."; then
        formatter=$candidate
        break
    fi
done
if [[ -z "$formatter" ]]; then
    echo "format: clang-format $version is missing (apt-get install clang-format-$version)" >&2
    exit 1
fi

check=false
case "${1:-}" in
    "") ;;
    --check) check=true ;;
    *)
        echo "usage: scripts/format.sh [--check]" >&2
        exit 2
        ;;
esac

mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.cc' |
    sort -zu)
# A tracked file deleted in the working tree has nothing to format.
for i in "${!files[@]}"; do [[ -f ${files[$i]} ]] || unset 'files[i]'; done
files=("${files[@]}")

if ! $check; then
    ((${#files[@]} == 0)) || printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$formatter" -i --style=file
    exit 0
fi

# One formatter run per batch of files; each violation it reports starts with the file's name.
unformatted=$(printf '%s\0' "${files[@]}" |
    xargs -0 -n 100 "$formatter" --style=file --dry-run -Werror 2>&1 >/dev/null |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u || true)
if [[ -n "$unformatted" ]]; then
    printf '%s\n' "$unformatted"
    echo "format: $(printf '%s\n' "$unformatted" | wc -l) file(s) are not formatted; run scripts/format.sh" >&2
    exit 1
fi
