#!/usr/bin/env bash
# Whole-archive extraction timed side by side, warm cache, best of 3 runs, one core:
#   plain copies of the loose files into place (cp -r, and one cat per file: the I/O floor),
#   arcspill on a stored, an LZSS, a Huffman and a zlib archive of the same files, and
#   bsdtar -xf and unzip of a zip of them; each row also as a ratio to the copy, bsdtar and
#   unzip.
# Needs a build with -DKIT_BENCH=ON (make_bench_archive, arcspill) and the Debian packages
# libarchive-tools, zip, unzip and time (for the benchmark only; installed with apt-get when
# missing and run as root).
# Usage: bench/arcspill/extract_bench.sh <build-dir> [work-dir] [MiB]
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir> [work-dir] [MiB]}" && pwd)
work=${2:-/tmp/arcspill-bench}
mib=${3:-200}
missing=()
for pair in bsdtar:libarchive-tools zip:zip unzip:unzip /usr/bin/time:time; do
  command -v "${pair%%:*}" >/dev/null || missing+=("${pair##*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get install -y "${missing[@]}" || { apt-get update && apt-get install -y "${missing[@]}"; }
  else
    echo "missing packages: ${missing[*]} (apt-get install ${missing[*]})" >&2
    exit 1
  fi
fi

if [ ! -f "$work/m3.pac" ]; then
  rm -rf "$work"
  "$build/bin/make_bench_archive" "$work" "$mib"
fi
cd "$work"
[ -f files.zip ] || (cd files && zip -q -r ../files.zip .)

best_of_3() {  # label, command...: prints the best wall time in seconds
  local label=$1; shift
  local best=""
  for _ in 1 2 3; do
    rm -rf out && mkdir out
    local start end
    start=$(date +%s.%N)
    (cd out && "$@" >/dev/null)
    end=$(date +%s.%N)
    local t
    t=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%s' "$best"
}

cat_floor() { for f in ../files/*; do cat "$f" >"${f##*/}"; done; }
export -f cat_floor

cpu="taskset -c 0"
command -v taskset >/dev/null || cpu=""
declare -A t
t[cp]=$(best_of_3 cp $cpu cp -r ../files/. .)
t[cat]=$(best_of_3 cat $cpu bash -c cat_floor)
for m in 0 1 2 3; do t[m$m]=$(best_of_3 "m$m" $cpu "$build/bin/arcspill" "../m$m.pac"); done
t[bsdtar]=$(best_of_3 bsdtar $cpu bsdtar -xf ../files.zip)
t[unzip]=$(best_of_3 unzip $cpu unzip -q ../files.zip)

rss() { (cd out && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1); }
rm -rf out && mkdir out

content=$(du -sb files | cut -f1)
printf 'content: %s bytes in %s files\n' "$content" "$(ls files | wc -l)"
printf '%-28s %9s %8s %8s %9s %8s %10s\n' run seconds MB/s "x cp -r" "x bsdtar" "x unzip" "peak KiB"
row() {  # label key archive-for-rss...
  local label=$1 key=$2; shift 2
  local s=${t[$key]}
  local peak=""
  if [ $# -gt 0 ]; then rm -rf out && mkdir out; peak=$(rss "$@"); fi
  printf '%-28s %9.3f %8.0f %8.2f %9.2f %8.2f %10s\n' "$label" "$s" "$(echo "$content / $s / 1000000" | bc -l)" \
    "$(echo "$s / ${t[cp]}" | bc -l)" "$(echo "$s / ${t[bsdtar]}" | bc -l)" "$(echo "$s / ${t[unzip]}" | bc -l)" "$peak"
}
row "cp -r (loose files)" cp
row "cat (loose files)" cat
row "arcspill stored" m0 "$build/bin/arcspill" ../m0.pac
row "arcspill LZSS" m1 "$build/bin/arcspill" ../m1.pac
row "arcspill Huffman" m2 "$build/bin/arcspill" ../m2.pac
row "arcspill zlib" m3 "$build/bin/arcspill" ../m3.pac
row "bsdtar -xf (zip)" bsdtar bsdtar -xf ../files.zip
row "unzip (zip)" unzip unzip -q ../files.zip
rm -rf out
