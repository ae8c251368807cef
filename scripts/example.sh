#!/usr/bin/env bash
# Builds the kit and runs keyweave on the example in examples/keyweave/, in a temporary copy
# (the repository's files stay as they are), then compares the composed picture with the
# expected one shipped beside the example.
# Usage: scripts/example.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
scripts/deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release ${KIT_CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/keyweave/base.bmp examples/keyweave/ev01.bmp examples/keyweave/visual.dat "$work"/
case $build in /*) bin=$build/bin ;; *) bin=$root/$build/bin ;; esac

echo "== keyweave visual.dat   (in a copy of examples/keyweave/)"
(cd "$work" && "$bin/keyweave" visual.dat)
echo "keyweave pasted ev01.bmp (16 x 12) onto base.bmp (64 x 48) at column 40, row 8,"
echo "and wrote the composed picture over ev01.bmp:"
ls -l "$work"/ev01.bmp
if cmp -s "$work/ev01.bmp" examples/keyweave/expected.bmp; then
  echo "example OK: ev01.bmp equals examples/keyweave/expected.bmp"
else
  echo "example FAILED: ev01.bmp differs from examples/keyweave/expected.bmp" >&2
  exit 1
fi
