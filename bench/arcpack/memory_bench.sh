#!/usr/bin/env bash
# Peak memory of arcpack extract and verify on entries far larger than memory should hold:
# one entry of SIZE (default 2G) per method, made from a sparse file of zeros, extracted and
# verified under /usr/bin/time. A figure, not a test: nothing here fails on a number.
# Usage: bench/arcpack/memory_bench.sh <build-dir> [SIZE]
set -euo pipefail
build=$(cd "${1:?usage: memory_bench.sh <build-dir> [SIZE]}" && pwd)
size=${2:-2G}
arcpack=$build/bin/arcpack
[ -x /usr/bin/time ] || { echo "memory_bench.sh: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/memory-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
truncate -s "$size" zeros.bin
echo "| run | method | seconds | peak RSS KiB |"
echo "|---|---|---|---|"
for method in stored lzss zlib; do
  "$arcpack" create --quiet -m "$method" --level 1 "$method.pac" zeros.bin
  for command in extract verify; do
    rm -rf out
    args=("$command" "$method.pac")
    [ "$command" = extract ] && args=(extract --quiet -C out "$method.pac")
    /usr/bin/time -f "%e %M" -o time.txt "$arcpack" "${args[@]}" >/dev/null
    read -r seconds peak <time.txt
    echo "| $command | $method | $seconds | $peak |"
  done
  rm -f "$method.pac"
done
