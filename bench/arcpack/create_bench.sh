#!/usr/bin/env bash
# arcpack create timed at 1, 2, 4 and all online cores for each method, beside pigz -9 over
# the same files (one gzip stream of each file, all cores), warm cache, best of 3 runs; then the
# LZSS size in pieces against one parse per file. Every figure's command is printed under the
# table.
# Needs a build with -DKIT_BENCH=ON (make_bench_archive, lzss_piece_sizes, arcpack) and the
# Debian package pigz (for the benchmark only).
# Usage: bench/arcpack/create_bench.sh <build-dir> [work-dir] [MiB]
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir> [work-dir] [MiB]}" && pwd)
work=${2:-/tmp/arcpack-create-bench}
mib=${3:-200}
command -v pigz >/dev/null || { echo "missing pigz: apt-get install pigz" >&2; exit 1; }
all=$(nproc)

if [ ! -d "$work/files" ]; then
  rm -rf "$work"
  "$build/bin/make_bench_archive" "$work" "$mib" >/dev/null
fi
cd "$work/files"
files=(*)
content=$(cat -- "${files[@]}" | wc -c)

best_of_3() {  # command...: the best wall time in seconds
  local best=""
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%s' "$best"
}

printf 'content: %s bytes in %s files, %s online cores\n' "$content" "${#files[@]}" "$all"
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
