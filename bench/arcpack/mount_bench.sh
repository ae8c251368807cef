#!/usr/bin/env bash
# arcpack mount against arcpack extract: for each method's archive of make_bench_archive's files,
# the best of 3 runs of `arcpack extract -C TMPFS/out ARCHIVE` (into a tmpfs, every online core)
# and of `find DIR -type f -exec cat {} + > /dev/null` over the archive mounted on DIR (mounted
# afresh for each run, so that every entry is decoded again), and their ratio (extract's seconds
# over cat's: 1.00 is as fast, above 1 faster). Every row's commands are printed under the table.
# Needs a build with -DKIT_BENCH=ON (make_bench_archive, arcpack with FUSE 3), /dev/fuse and
# fusermount3 (Debian: fuse3), and a tmpfs (default /dev/shm).
# Then 1,000 random reads of 4 KiB in a 100 MiB entry against one whole read of it, per method
# and at two cache sizes (the table at the end).
# Usage: bench/arcpack/mount_bench.sh <build-dir> [work-dir] [MiB] [tmpfs]
set -euo pipefail
build=$(cd "${1:?usage: $0 <build-dir> [work-dir] [MiB] [tmpfs]}" && pwd)
work=${2:-/tmp/arcpack-mount-bench}
mib=${3:-200}
shm=${4:-/dev/shm}
arcpack=$build/bin/arcpack
command -v fusermount3 >/dev/null || { echo "missing fusermount3: apt-get install fuse3" >&2; exit 1; }
[ -e /dev/fuse ] || { echo "missing /dev/fuse" >&2; exit 1; }

if [ ! -f "$work/m3.pac" ]; then
  rm -rf "$work"
  "$build/bin/make_bench_archive" "$work" "$mib" >/dev/null
fi
out=$(mktemp -d "$shm/arcpack-mount-bench.XXXXXX")
mnt=$(mktemp -d "${TMPDIR:-/tmp}/arcpack-mount-bench-dir.XXXXXX")
cleanup() {
  fusermount3 -u -z "$mnt" 2>/dev/null || true
  rm -rf "$out"
  rmdir "$mnt" 2>/dev/null || true
}
trap cleanup EXIT

now() { date +%s.%N; }

extract_once() {  # archive: seconds of one extract into the tmpfs
  rm -rf "$out/x"
  local start end
  start=$(now)
  "$arcpack" extract --quiet -C "$out/x" "$1"
  end=$(now)
  rm -rf "$out/x"
  echo "$end - $start" | bc
}

cat_once() {  # archive: seconds of cat over every file of a fresh mount
  "$arcpack" mount --log "$out/mount.log" "$1" "$mnt"
  local start end
  start=$(now)
  find "$mnt" -type f -exec cat {} + >/dev/null
  end=$(now)
  "$arcpack" unmount "$mnt"
  echo "$end - $start" | bc
}

best_of_3() {  # function archive: the best of 3 runs
  local best="" t
  for _ in 1 2 3; do
    t=$("$1" "$2")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%s' "$best"
}

content=$(cat -- "$work"/files/* | wc -c)
printf 'content: %s bytes in %s files, %s online cores, tmpfs %s\n' "$content" "$(ls "$work/files" | wc -l)" \
  "$(nproc)" "$shm"
printf '%-14s %12s %12s %18s\n' method "extract s" "mount cat s" "ratio (extract/cat)"
names=(stored lzss huffman zlib)
for m in 0 1 2 3; do
  archive=$work/m$m.pac
  e=$(best_of_3 extract_once "$archive")
  c=$(best_of_3 cat_once "$archive")
  printf '%-14s %12.3f %12.3f %18.2f\n' "${names[$m]}" "$e" "$c" "$(echo "$e / $c" | bc -l)"
done
echo
echo "extract: $arcpack extract --quiet -C $out/x $work/mN.pac"
echo "cat:     $arcpack mount $work/mN.pac DIR && find DIR -type f -exec cat {} + > /dev/null && $arcpack unmount DIR"

# Random access in one large entry: 1,000 reads of 4 KiB at random offsets (random_reads, the
# same offsets every run) in a 100 MiB text-like entry, against one whole read of it, each on a
# fresh mount, at the default --cache and at --cache 16 (the entry is streamed at both: it is
# above 64 MiB). The ratio is the random reads' seconds over the whole read's (at most 3 is the
# aim).
large=$work/large
if [ ! -f "$large/large0.txt" ]; then
  "$build/bin/make_large_files" "$large" 100 1 >/dev/null
fi
for method in lzss huffman zlib; do
  [ -f "$large/$method.pac" ] || (cd "$large" && "$arcpack" create --quiet -m "$method" "$method.pac" large0.txt)
done
reads_once() {  # archive cache count: seconds of random_reads over a fresh mount
  "$arcpack" mount --log "$out/mount.log" --cache "$2" "$1" "$mnt"
  local t
  if [ "$3" = 0 ]; then
    t=$("$build/bin/random_reads" "$mnt/large0.txt" 0 1048576 2>/dev/null)
  else
    t=$("$build/bin/random_reads" "$mnt/large0.txt" "$3" 4096 2>/dev/null)
  fi
  "$arcpack" unmount "$mnt"
  echo "$t"
}
best_reads() {  # archive cache count: the best of 3
  local best="" t
  for _ in 1 2 3; do
    t=$(reads_once "$1" "$2" "$3")
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%s' "$best"
}
echo
printf '%-10s %8s %14s %20s %8s\n' method cache "whole read s" "1000 x 4 KiB s" ratio
for method in lzss huffman zlib; do
  for cache in 256 16; do
    w=$(best_reads "$large/$method.pac" "$cache" 0)
    r=$(best_reads "$large/$method.pac" "$cache" 1000)
    printf '%-10s %8s %14.3f %20.3f %8.2f\n' "$method" "$cache" "$w" "$r" "$(echo "$r / $w" | bc -l)"
  done
done
echo
echo "whole:  $arcpack mount --cache C $large/METHOD.pac DIR && random_reads DIR/large0.txt 0 1048576"
echo "random: $arcpack mount --cache C $large/METHOD.pac DIR && random_reads DIR/large0.txt 1000 4096"
