#!/usr/bin/env bash
# Cross-builds the kit for 64-bit Windows with MinGW-w64: static .exe files of the five programs
# in build-windows/bin, then runs the end-to-end tests under wine (scripts/windows-test.sh) and
# writes dist/<kit>-<version>-win64.zip with the programs, README and the docs.
#
# Debian ships zlib for MinGW (libz-mingw-w64-dev) but no libpng: libpng is built here for MinGW
# from Debian's own source package (apt-get source libpng1.6), into build-windows/deps/. When
# apt knows no source index, a deb-src entry for the configured Debian suites is added first
# (/etc/apt/sources.list.d/kit-deb-src.*), derived from the existing deb entries. The programs
# link libdeflate too, built the same way from Debian's source package (libdeflate).
#
# Usage: scripts/windows.sh [--no-test]
# KIT_JOBS sets the build's parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
deps=$out/deps
jobs=${KIT_JOBS:-$(nproc)}
run_tests=1
[ "${1:-}" = --no-test ] && run_tests=0
toolchain=$root/cmake/mingw-w64-x86_64.cmake

packages=(cmake make g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev zip)
[ $run_tests -eq 1 ] && packages+=(wine wine64 locales)
scripts/deps.sh "${packages[@]}"

# --- Debian source packages -------------------------------------------------------------

# Adds deb-src entries beside the deb entries of Debian's archives, unless apt already knows a
# source index. deb822 files (*.sources, Debian 12's default) get a deb822 twin, one-line lists
# (*.list) a one-line twin.
ensure_deb_src() {
  if apt-cache showsrc "$1" 2>/dev/null | grep -q '^Package:'; then return 0; fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "windows.sh: apt knows no source package $1; add a deb-src entry or run as root" >&2
    exit 1
  fi
  local sources=/etc/apt/sources.list.d/kit-deb-src.sources
  local lists=/etc/apt/sources.list.d/kit-deb-src.list
  shopt -s nullglob
  local deb822=(/etc/apt/sources.list.d/*.sources) oneline=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  shopt -u nullglob
  local f
  : >"$sources.new"
  for f in "${deb822[@]}"; do
    [ "$f" = "$sources" ] && continue
    [ -f "$f" ] || continue
    # One stanza per paragraph: keep the enabled "Types: deb" stanzas of Debian archives.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*debian/ &&
         !/(^|\n)Enabled:[ \t]*no/ {
           n = split($0, lines, "\n"); text = ""
           for (i = 1; i <= n; i++) {
             if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
             text = text lines[i] (i < n ? "\n" : "")
           }
           print text
         }' "$f" >>"$sources.new"
  done
  : >"$lists.new"
  for f in "${oneline[@]}"; do
    [ "$f" = "$lists" ] && continue
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]].*debian.*)$/deb-src\1/p' "$f" >>"$lists.new"
  done
  local added=0
  for f in "$sources" "$lists"; do
    if [ -s "$f.new" ]; then mv "$f.new" "$f"; echo "windows.sh: added $f" >&2; added=1; else rm -f "$f.new"; fi
  done
  if [ $added -eq 0 ]; then
    echo "windows.sh: no Debian deb entry found to derive a deb-src entry from" >&2
    exit 1
  fi
  apt-get update -qq
}

# Unpacks Debian's source package $1 under $deps/src (once) and prints the folder. The newest
# version comes first; when a mirror lacks its files (a security update not mirrored yet), the
# other versions that the source indexes list are tried in turn.
debian_source() {
  local pkg=$1 dir version
  dir=$(ls -d "$deps/src/$pkg"/*/ 2>/dev/null | head -n 1 || true)
  if [ -z "$dir" ]; then
    ensure_deb_src "$pkg"
    for version in "" $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -r -V -u); do
      rm -rf "$deps/src/$pkg"
      mkdir -p "$deps/src/$pkg"
      if (cd "$deps/src/$pkg" && apt-get source -qq "$pkg${version:+=$version}" >"../$pkg.log" 2>&1); then
        dir=$(ls -d "$deps/src/$pkg"/*/ | head -n 1)
        break
      fi
      echo "windows.sh: apt-get source $pkg${version:+=$version} failed:" >&2
      grep '^E:' "$deps/src/$pkg.log" >&2 || true
    done
    if [ -z "$dir" ]; then
      echo "windows.sh: no version of Debian's source package $pkg could be fetched" >&2
      exit 1
    fi
  fi
  echo "${dir%/}"
}

# Builds and installs a CMake project from Debian's source package $1 into $deps/prefix for
# MinGW, static only, unless its stamp is there; extra arguments go to CMake.
build_debian_source() {
  local pkg=$1
  shift
  local src stamp
  src=$(debian_source "$pkg")
  stamp=$deps/prefix/.built-${src##*/}
  [ -f "$stamp" ] && return 0
  echo "== $pkg for MinGW from Debian's source package (${src##*/})"
  rm -rf "$deps/build/$pkg"
  cmake -S "$src" -B "$deps/build/$pkg" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$deps/build-$pkg.log"
  cmake --build "$deps/build/$pkg" -j"$jobs" >>"$deps/build-$pkg.log"
  cmake --install "$deps/build/$pkg" >>"$deps/build-$pkg.log"
  touch "$stamp"
}

# libdeflate (the fast path for zlib entries, as in the Linux build) from Debian's source
# package, with its own Makefile, which knows MinGW; installed as libdeflate.a.
build_libdeflate() {
  local src stamp
  src=$(debian_source libdeflate)
  stamp=$deps/prefix/.built-${src##*/}
  [ -f "$stamp" ] && return 0
  echo "== libdeflate for MinGW from Debian's source package (${src##*/})"
  make -C "$src" -j"$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar libdeflatestatic.lib \
    >"$deps/build-libdeflate.log"
  install -D -m644 "$src/libdeflate.h" "$deps/prefix/include/libdeflate.h"
  install -D -m644 "$src/libdeflatestatic.lib" "$deps/prefix/lib/libdeflate.a"
  touch "$stamp"
}

mkdir -p "$deps"
build_libdeflate
build_debian_source libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON

# --- the kit ------------------------------------------------------------------------------

echo "== kit for Windows (MinGW-w64, static)"
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKIT_MINGW_DEPS="$deps/prefix" \
  -DCMAKE_BUILD_TYPE=Release -DKIT_WERROR=ON -DKIT_TESTS=OFF -DKIT_LIBDEFLATE=ON ${KIT_CMAKE_ARGS:-}
cmake --build "$out" -j"$jobs" --target arcspill alphaweave keyweave keystitch arcpack
programs=(arcspill alphaweave keyweave keystitch arcpack)
for p in "${programs[@]}"; do
  # Static through and through: nothing beyond the system's own DLLs.
  if x86_64-w64-mingw32-objdump -p "$out/bin/$p.exe" | grep -i 'DLL Name' | grep -qiv -E \
      'KERNEL32|msvcrt|ADVAPI32|USER32|SHELL32|api-ms-win'; then
    echo "windows.sh: $p.exe needs a DLL beyond the system's:" >&2
    x86_64-w64-mingw32-objdump -p "$out/bin/$p.exe" | grep 'DLL Name' >&2
    exit 1
  fi
done

if [ $run_tests -eq 1 ]; then
  scripts/windows-test.sh "$out/bin"
fi

# --- the package --------------------------------------------------------------------------

version=$(sed -n -E 's/^project\([^)]*VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
kit=quennick-kit
name=$kit-$version-win64
stage=$out/dist/$name
rm -rf "$stage"
mkdir -p "$stage/docs" dist
for p in "${programs[@]}"; do
  cp "$out/bin/$p.exe" "$stage/"
  x86_64-w64-mingw32-strip "$stage/$p.exe"
done
cp README.md "$stage/"
cp docs/*.md "$stage/docs/"
rm -f "dist/$name.zip"
(cd "$out/dist" && zip -q -r -X "$root/dist/$name.zip" "$name")
echo "== wrote dist/$name.zip"
