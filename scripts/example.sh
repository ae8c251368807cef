#!/usr/bin/env bash
# Builds the kit and runs keyweave on the example in examples/keyweave/, in a temporary copy
# (the repository's files stay as they are), then compares the composed picture with the
# expected one shipped beside the example. Then the round trip of the sample archive
# examples/arcpack/sample.pac: arcpack extract makes its tree (bg/cg01.txt in a folder), and
# arcpack create packs the tree again into the same archive, byte for byte (the folder joined
# by '\', as the games name their folders).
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

echo "== arcpack: the sample archive's round trip   (examples/arcpack/sample.pac)"
mkdir "$work/arc"
(cd "$work/arc" && "$bin/arcpack" extract -C out "$root/examples/arcpack/sample.pac" && cd out &&
  "$bin/arcpack" create -m lzss --packed-directory ../again.pac script.txt credits.txt palette.bin bg/cg01.txt &&
  "$bin/arcpack" list ../again.pac)
if cmp -s "$work/arc/again.pac" examples/arcpack/sample.pac; then
  echo "example OK: the extracted tree packs again into examples/arcpack/sample.pac"
else
  echo "example FAILED: the extracted tree packs into another archive than examples/arcpack/sample.pac" >&2
  exit 1
fi
