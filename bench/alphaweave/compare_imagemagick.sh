#!/usr/bin/env bash
# Times alphaweave over 100 records of 1280 x 720 RGBA PNG pairs against ImageMagick composing
# the same records one by one (convert base.png diff.png -geometry +X+Y -composite out.bmp),
# and prints both times and their ratio.
# Usage: bench/alphaweave/compare_imagemagick.sh [build-dir] [records]
#   build-dir: a build configured with -DKIT_BENCH=ON (default: build-bench); it is built here.
#   IM_CONVERT names ImageMagick's convert (default /usr/bin/convert).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
records=${2:-100}
convert=${IM_CONVERT:-/usr/bin/convert}
if ! "$convert" -version 2>/dev/null | grep -q ImageMagick; then
  echo "compare_imagemagick: $convert is not ImageMagick's convert (apt-get install imagemagick)" >&2
  exit 1
fi
if [ "${SKIP_BUILD:-0}" != 1 ]; then  # SKIP_BUILD=1: use the programs already in build-dir
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIT_BENCH=ON >/dev/null
  cmake --build "$build" --target alphaweave make_bench_set -j"$(nproc)" >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/set"
echo "writing $records record pairs of 1280 x 720 RGBA PNG files"
"$build/bin/make_bench_set" "$work/set" "$records"
aw=$(realpath "$build/bin/alphaweave")

now() { date +%s.%N; }
start=$(now)
(cd "$work/set" && "$aw" visual.dat)
aw_time=$(echo "$(now) - $start" | bc)

start=$(now)
while read -r n x y; do
  "$convert" "$work/set/base_$n.png" "$work/set/diff_$n.png" -geometry "+$x+$y" -composite "$work/set/im_$n.bmp"
done < "$work/set/positions.txt"
im_time=$(echo "$(now) - $start" | bc)

printf 'alphaweave:  %.2f s for %d records\n' "$aw_time" "$records"
printf 'ImageMagick: %.2f s for %d records (%s)\n' "$im_time" "$records" "$("$convert" -version | head -1)"
printf 'ratio alphaweave / ImageMagick: %.3f\n' "$(echo "$aw_time / $im_time" | bc -l)"
