#!/bin/bash
# The program's own measuring harness on a folder of 100,000 entries, in one run beside
# window_gl_floor (a bare SDL + EGL clear and swap of a 1100 x 720 window) under Xvfb with
# Mesa's software rasteriser: the scroll of the list in each view, the settings page and
# shortcut-map runs, and the wake probe. Goals (against the floor's time for one frame):
# the list runs' p95 within 1.25 x; the settings and shortcut-map runs' p95 within 1.25 x
# and their max within 2.5 x; the apps sheet's p95 at most the p95 of the floor drawing
# as many glyph quads as the sheet's mean frame; the wake probe's p95 at most the bound it prints, or one
# floor frame when the display reports no refresh rate. Exits 1 when a goal is missed.
# Builds the release (bench preset) program and the floor when they are missing;
# arguments go on to bench/scroll_100k/run.py (--entries, --views, --timeout, ...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/scroll_100k/run.py" --scenarios "$@"
