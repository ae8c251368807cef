#!/usr/bin/env bash
# arcpack create timed at 1, 2, 4 and all online cores for each method, beside pigz -9 over
# the same files (one gzip stream of each file, all cores), warm cache, best of 3 runs; then the
# LZSS and zlib sizes in pieces against one stream per file. Then -m zlib --level 9 on all
# cores beside pigz -9 over 3 files of LARGE MiB each (text-like, image-like, noise; default
# 300, 0 leaves them out), written by make_large_files into the work folder and removed after.
# Every figure's command is printed under the table.
# Needs a build with -DKIT_BENCH=ON (make_bench_archive, make_large_files, lzss_piece_sizes,
# zlib_piece_sizes, arcpack) and the Debian package pigz (for the benchmark only).
# Usage: bench/arcpack/create_bench.sh <build-dir> [work-dir] [MiB] [LARGE]
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_timing.sh"
build=$(cd "${1:?usage: $0 <build-dir> [work-dir] [MiB]}" && pwd)
work=${2:-/tmp/arcpack-create-bench}
mib=${3:-200}
large=${4:-300}
command -v pigz >/dev/null || { echo "missing pigz: apt-get install pigz" >&2; exit 1; }
all=$(nproc)

if [ ! -d "$work/files" ]; then
  rm -rf "$work"
  "$build/bin/make_bench_archive" "$work" "$mib" >/dev/null
fi
cd "$work/files"
files=(*)
content=$(cat -- "${files[@]}" | wc -c)


printf 'content: %s bytes in %s files, %s online cores, load %s\n' "$content" "${#files[@]}" "$all" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-26s %7s %9s %8s %8s %12s\n' run threads seconds MB/s "x -j 1" "output bytes"
commands=()
declare -A one
for method in lzss huffman zlib; do
  for j in 1 2 4 "$all"; do
    cmd=("$build/bin/arcpack" create -m "$method" -j "$j" "$work/out.pac" "${files[@]}")
    s=$(best_of_3 "${cmd[@]}")
    [ "$j" = 1 ] && one[$method]=$s
    [ "$method" = zlib ] && zlib_all=$s
    printf '%-26s %7s %9.3f %8.1f %8.2f %12s\n' "arcpack create -m $method" "$j" "$s" \
      "$(echo "$content / $s / 1000000" | bc -l)" "$(echo "${one[$method]} / $s" | bc -l)" "$(stat -c %s "$work/out.pac")"
    commands+=("cd $work/files && ${cmd[*]:0:6} $work/out.pac *")
  done
done
pigz_run() { pigz -9 -p "$all" -c -- "${files[@]}" >"$work/out.gz"; }
s=$(best_of_3 pigz_run)
printf '%-26s %7s %9.3f %8.1f %8s %12s\n' "pigz -9" "$all" "$s" "$(echo "$content / $s / 1000000" | bc -l)" "" \
  "$(stat -c %s "$work/out.gz")"
printf 'arcpack create -m zlib -j %s takes %.2f times as long as pigz -9\n' "$all" "$(echo "$zlib_all / $s" | bc -l)"
commands+=("cd $work/files && pigz -9 -p $all -c -- * > $work/out.gz")
rm -f "$work/out.pac" "$work/out.gz"
echo
echo "commands (each run 3 times, best time kept):"
for c in "${commands[@]}"; do echo "  $c"; done
echo
echo "LZSS in pieces against one parse per file: $build/bin/lzss_piece_sizes $work/files/*"
"$build/bin/lzss_piece_sizes" "${files[@]}"
echo "zlib in pieces against one stream per file: $build/bin/zlib_piece_sizes $work/files/*"
"$build/bin/zlib_piece_sizes" "${files[@]}"

[ "$large" -gt 0 ] || exit 0
trap 'rm -rf "$work/large" "$work/large.pac" "$work/large.gz"' EXIT
"$build/bin/make_large_files" "$work/large" "$large" 3 >/dev/null
cd "$work/large"
big=(*)
echo
printf 'large files: %s bytes in %s files, load %s\n' "$(cat -- "${big[@]}" | wc -c)" "${#big[@]}" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
cmd=("$build/bin/arcpack" create -m zlib --level 9 -j "$all" "$work/large.pac" "${big[@]}")
a=$(best_of_3 "${cmd[@]}")
pigz_large() { pigz -9 -p "$all" -c -- "${big[@]}" >"$work/large.gz"; }
p=$(best_of_3 pigz_large)
printf '%-40s %9.3f s %12s bytes\n' "arcpack create -m zlib --level 9 -j $all" "$a" "$(stat -c %s "$work/large.pac")"
printf '%-40s %9.3f s %12s bytes\n' "pigz -9 -p $all" "$p" "$(stat -c %s "$work/large.gz")"
printf 'arcpack runs at %.2f times the speed of pigz -9\n' "$(echo "$p / $a" | bc -l)"
echo "  cd $work/large && ${cmd[*]:0:8} $work/large.pac *"
echo "  cd $work/large && pigz -9 -p $all -c -- * > $work/large.gz"
echo "zlib in pieces against one stream per file: $build/bin/zlib_piece_sizes $work/large/*"
"$build/bin/zlib_piece_sizes" "${big[@]}"
