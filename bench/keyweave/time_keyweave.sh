#!/usr/bin/env bash
# Times keyweave over COUNT records of 1280 x 720 24-bit BMP pairs (made by make_key_bench_set),
# files in the page cache, and prints the wall, user and system time.
# Usage: bench/keyweave/time_keyweave.sh [build-dir] [records]
#   build-dir: a build configured with -DKIT_BENCH=ON (default: build-bench); it is built here.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
records=${2:-100}
if [ "${SKIP_BUILD:-0}" != 1 ]; then  # SKIP_BUILD=1: use the programs already in build-dir
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIT_BENCH=ON >/dev/null
  cmake --build "$build" --target keyweave make_key_bench_set -j"$(nproc)" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/make_key_bench_set" "$work" "$records"
kw=$(realpath "$build/bin/keyweave")
cat "$work"/*.bmp >/dev/null  # into the page cache
echo "keyweave over $records records of 1280 x 720 pairs ($(du -sh "$work" | cut -f1) of input):"
(cd "$work" && TIMEFORMAT='%R s wall, %U s user, %S s system' && time "$kw" visual.dat)
