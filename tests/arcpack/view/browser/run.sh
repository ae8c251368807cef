#!/bin/sh
# ctest's entry for the browser test: ARCPACK MAKE_FIXTURE. Skips (exit 77, one line) when node,
# the test's node_modules (npm ci in this folder) or chromium is missing. Works in a temporary
# folder of its own; the screenshot goes there too (KIT_VIEW_SCREENSHOT=PATH copies it out,
# which is how docs/view.png is made).
here=$(cd "$(dirname "$0")" && pwd)
arcpack=$1
make_fixture=$2
command -v node >/dev/null 2>&1 || { echo "skipped: node is not installed"; exit 77; }
[ -d "$here/node_modules/playwright-core" ] || { echo "skipped: no node_modules (npm ci in $here)"; exit 77; }
browser=
for name in chromium chromium-browser google-chrome; do
  browser=$(command -v "$name" 2>/dev/null) && break
done
[ -n "$browser" ] || { echo "skipped: chromium is not installed"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kit-view.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
"$make_fixture" "$work/game.pac" || exit 1
node "$here/view_browser_test.mjs" "$arcpack" "$browser" "$work/game.pac" "$work/view.png" || exit 1
if [ -n "${KIT_VIEW_SCREENSHOT:-}" ]; then cp "$work/view.png" "$KIT_VIEW_SCREENSHOT"; fi
