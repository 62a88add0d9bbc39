#!/usr/bin/env bash
# Installs what building and testing Quillon needs and is missing: the Debian packages
# of scripts/packages.txt, then, when the project carries a package.json, the pinned npm
# assets. Says what it installs; does nothing (quickly) when everything is in place.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
say() { printf 'setup: %s\n' "$*" >&2; }
fail() { say "$*"; exit 1; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        fail "need root rights to run: $* (install sudo or run as root)"
    fi
}

command -v dpkg-query >/dev/null 2>&1 || fail "this set-up expects Debian 12 (no dpkg-query found)"

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$root/scripts/packages.txt" | grep -v '^$')

uses_npm=no
[ -f "$root/package.json" ] && uses_npm=yes
if [ "$uses_npm" = yes ] && ! command -v npm >/dev/null 2>&1; then
    # Only when npm is missing: a Node.js installed another way may conflict with these.
    wanted+=(nodejs npm)
fi

installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null | awk '$2 == "ii" {print $1}' || true)
missing=()
for p in "${wanted[@]}"; do
    grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    say "installing Debian packages: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$uses_npm" = yes ]; then
    command -v node >/dev/null 2>&1 || fail "node is not on PATH"
    node -e 'process.exit(parseInt(process.versions.node, 10) >= 18 ? 0 : 1)' ||
        fail "Node.js 18 or newer is needed, found $(node --version)"
    [ -f "$root/package-lock.json" ] || fail "package.json has no committed package-lock.json"
    stamp="$root/node_modules/.quillon-lock-stamp"
    lock_sum=$(sha256sum "$root/package-lock.json" | cut -d' ' -f1)
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
        say "installing the pinned npm assets (npm ci)"
        (cd "$root" && npm ci --no-audit --no-fund --ignore-scripts)
        echo "$lock_sum" >"$stamp"
    fi
fi
