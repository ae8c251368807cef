#!/usr/bin/env bash
# arcpack update timed beside what it replaces, warm cache, best of 3 runs each:
#  - 20 files of the benchmark set (every 15th, lzss and zlib): update of an archive of them
#    with all 20 changed, beside create of the same 20 files;
#  - 3 entries of a stored archive of COUNT random 1 MiB entries (default 1700, 1.7 GB): update
#    beside cp of the archive and sync of the copy (update flushes its file to disk too).
# Every row's command is printed under the table. The work folder is removed at the end.
# Needs a build with -DKIT_BENCH=ON (make_bench_archive, arcpack) and room for about three
# times the stored archive in the work folder.
# Usage: bench/arcpack/update_bench.sh <build-dir> [work-dir] [COUNT]
set -euo pipefail
. "$(cd "$(dirname "$0")" && pwd)/bench_timing.sh"
build=$(cd "${1:?usage: $0 <build-dir> [work-dir] [COUNT]}" && pwd)
work=${2:-/tmp/arcpack-update-bench}
count=${3:-1700}
arcpack=$build/bin/arcpack
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT


echo "load: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) online cores"
printf '%-44s %9s %8s\n' run seconds ratio
commands=()

"$build/bin/make_bench_archive" "$work/set" 200 >/dev/null
cd "$work/set/files"
twenty=($(ls | awk 'NR % 15 == 1'))
for method in lzss zlib; do
  "$arcpack" create -m "$method" "$work/twenty.pac" "${twenty[@]}"
  create=$(best_of_3 "$arcpack" create -m "$method" "$work/created.pac" "${twenty[@]}")
  update=$(best_of_3 "$arcpack" update "$work/twenty.pac" "${twenty[@]}")
  cmp "$work/twenty.pac" "$work/created.pac"
  printf '%-44s %9.3f %8s\n' "create -m $method of 20 files" "$create" ""
  printf '%-44s %9.3f %8.2f\n' "update of the 20 files ($method)" "$update" "$(echo "$update / $create" | bc -l)"
  commands+=("cd $work/set/files && $arcpack create -m $method $work/created.pac \$(ls | awk 'NR % 15 == 1')")
  commands+=("cd $work/set/files && $arcpack update $work/twenty.pac \$(ls | awk 'NR % 15 == 1')")
done
rm -rf "$work/set" "$work/twenty.pac" "$work/created.pac"

mkdir -p "$work/big"
cd "$work/big"
for i in $(seq 1 "$count"); do head -c 1048576 /dev/urandom >"$(printf 'e%05d.bin' "$i")"; done
ls >"$work/list"
"$arcpack" create -T "$work/list" "$work/big.pac"
rm -f e*.bin
for i in 00002 00500 01000; do head -c 1048576 /dev/urandom >"e$i.bin"; done
size=$(stat -c %s "$work/big.pac")
copy() { cp "$work/big.pac" "$work/copy.pac" && sync "$work/copy.pac"; }
cp_time=$(best_of_3 copy)
# As update does: the copy then takes the name of an archive, whose blocks the file system
# frees (old.pac, a copy made before each run and not timed).
replace=""
for _ in 1 2 3; do
  cp "$work/big.pac" "$work/old.pac" && sync "$work/old.pac"
  start=$(date +%s.%N)
  cp "$work/big.pac" "$work/copy.pac" && sync "$work/copy.pac" && mv "$work/copy.pac" "$work/old.pac"
  t=$(echo "$(date +%s.%N) - $start" | bc)
  if [ -z "$replace" ] || [ "$(echo "$t < $replace" | bc)" = 1 ]; then replace=$t; fi
done
rm -f "$work/old.pac" "$work/copy.pac"
update=$(best_of_3 "$arcpack" update "$work/big.pac" e00002.bin e00500.bin e01000.bin)
printf '%-44s %9.3f %8s\n' "cp + sync of the $size-byte archive" "$cp_time" ""
printf '%-44s %9.3f %8.2f\n' "cp + sync + mv over an archive" "$replace" "$(echo "$replace / $cp_time" | bc -l)"
printf '%-44s %9.3f %8.2f\n' "update of 3 of its $count entries" "$update" "$(echo "$update / $cp_time" | bc -l)"
commands+=("cp $work/big.pac $work/copy.pac && sync $work/copy.pac")
commands+=("cp $work/big.pac $work/copy.pac && sync $work/copy.pac && mv $work/copy.pac $work/old.pac")
commands+=("cd $work/big && $arcpack update $work/big.pac e00002.bin e00500.bin e01000.bin")
echo
echo "commands (each run 3 times, best time kept):"
for c in "${commands[@]}"; do echo "  $c"; done
