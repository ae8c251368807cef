#!/usr/bin/env bash
# Cross-builds the kit for 64-bit Windows with MinGW-w64: static .exe files of the five programs
# in build-windows/bin, then runs the end-to-end tests under wine (scripts/windows-test.sh) and
# writes dist/<kit>-<version>-win64.zip with the programs, README-windows.txt (for cmd users)
# and, as text with CR LF line ends, the programs' docs and the manual pages.
#
# Debian ships zlib and libgcrypt (with libgpg-error) for MinGW (libz-mingw-w64-dev,
# libgcrypt-mingw-w64-dev, libgpg-error-mingw-w64-dev: static archives, linked into arcpack.exe)
# but no libpng: libpng is built here for MinGW
# from Debian's own source package (apt-get source libpng1.6) at the version of the installed
# libpng-dev, into build-windows/deps/. When apt knows no source index, a deb-src entry for the
# configured Debian suites is added for the run (/etc/apt/sources.list.d/kit-deb-src.*, derived
# from the existing deb entries, removed again at the end). The programs link libdeflate too,
# built the same way from Debian's source package (libdeflate) of the installed libdeflate-dev.
# arcpack view's HTTP server, cpp-httplib, is header-only in its source package (Debian's
# libcpp-httplib-dev holds it compiled for Linux): the header of the installed version's source
# goes into the same prefix.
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

packages=(cmake make g++-mingw-w64-x86-64 libz-mingw-w64-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev dpkg-dev zip
  man-db groff-base bsdextrautils)
[ $run_tests -eq 1 ] && packages+=(wine wine64 locales)
scripts/deps.sh "${packages[@]}"

# --- Debian source packages -------------------------------------------------------------

# The versions of source package $1 that apt's source indexes list, one a line (none when apt
# knows no source index or not the package). Never a pipe into grep -q: under pipefail the
# writer's SIGPIPE would read as "not found".
source_versions() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' || true
}

# The deb-src files this run added, removed again when it ends (with apt's lists brought back
# in step), so that apt is left as the script found it.
added_sources=()
remove_added_sources() {
  [ ${#added_sources[@]} -gt 0 ] || return 0
  rm -f "${added_sources[@]}"
  echo "windows.sh: removed ${added_sources[*]}" >&2
  apt-get update -qq || echo "windows.sh: apt-get update after removing the deb-src entries failed" >&2
}
trap remove_added_sources EXIT

# Adds deb-src entries beside the deb entries of Debian's archives, unless apt already knows
# source package $1. deb822 files (*.sources, Debian 12's default) get a deb822 twin, one-line
# lists (*.list) a one-line twin.
ensure_deb_src() {
  if [ -n "$(source_versions "$1")" ]; then return 0; fi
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
  for f in "$sources" "$lists"; do
    if [ -s "$f.new" ]; then
      mv "$f.new" "$f"
      added_sources+=("$f")
      echo "windows.sh: added $f (removed again at the end)" >&2
    else
      rm -f "$f.new"
    fi
  done
  if [ ${#added_sources[@]} -eq 0 ]; then
    echo "windows.sh: no Debian deb entry found to derive a deb-src entry from" >&2
    exit 1
  fi
  apt-get update -qq
}

# The source version of the installed binary package $1 (empty when it is not installed).
installed_source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

# Fetches and unpacks Debian's source package $1 at version $2 into $deps/src/$1/$2; false,
# with apt's errors on standard error and nothing left there, when it cannot be fetched (a
# mirror may lack the files of a version its indexes list, such as a recent security update).
fetch_source() {
  local pkg=$1 version=$2
  local cache=$deps/src/$pkg/$version
  rm -rf "$cache"
  mkdir -p "$cache"
  if (cd "$cache" && apt-get source -qq "$pkg=$version" >"../$version.log" 2>&1); then return 0; fi
  echo "windows.sh: apt-get source $pkg=$version failed:" >&2
  grep '^E:' "$deps/src/$pkg/$version.log" >&2 || true
  rm -rf "$cache"
  return 1
}

# Installs every binary package of source package $1 that is installed at version $2 instead
# (up or down), so that the Linux build links what the Windows build is made from.
install_binaries_at() {
  local pkg=$1 version=$2 binaries
  binaries=$(dpkg-query -W -f='${Status} ${Package} ${source:Package}\n' |
    awk -v src="$pkg" -v version="$version" '$3 == "installed" && $5 == src { print $4 "=" version }')
  echo "windows.sh: installing" $binaries "(the version whose source can be fetched)" >&2
  # shellcheck disable=SC2086 # one word a package
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --allow-downgrades $binaries >&2
}

# Unpacks Debian's source package $1 at the version of the installed binary package $2, so
# that the Windows build uses the Debian revision that the Linux build links, under
# $deps/src/$1/VERSION (once per version), and sets source_dir and source_version. When that
# version's source cannot be fetched (the archive has superseded it, or a mirror lacks it),
# root takes the newest other version whose source can be fetched and installs the binary
# packages at that version; anyone else is told to.
source_dir=
source_version=
debian_source() {
  local pkg=$1 binary=$2 version other
  version=$(installed_source_version "$binary")
  if [ -z "$version" ]; then
    echo "windows.sh: $binary is not installed (scripts/deps.sh installs it)" >&2
    exit 1
  fi
  if ! ls -d "$deps/src/$pkg/$version"/*/ >/dev/null 2>&1; then
    ensure_deb_src "$pkg"
    if ! fetch_source "$pkg" "$version"; then
      if [ "$(id -u)" -ne 0 ]; then
        echo "windows.sh: the source of the installed $binary ($pkg $version) cannot be fetched; run as root" \
          "to take another version of both, or install $binary at a version apt-get source can fetch" >&2
        exit 1
      fi
      for other in $(source_versions "$pkg" | sort -r -V -u); do
        [ "$other" = "$version" ] && continue
        if fetch_source "$pkg" "$other"; then
          install_binaries_at "$pkg" "$other"
          version=$other
          break
        fi
      done
      if ! ls -d "$deps/src/$pkg/$version"/*/ >/dev/null 2>&1; then
        echo "windows.sh: no version of Debian's source package $pkg could be fetched" >&2
        exit 1
      fi
    fi
  fi
  source_dir=$(ls -d "$deps/src/$pkg/$version"/*/ | head -n 1)
  source_dir=${source_dir%/}
  source_version=$version
}

# Builds and installs a CMake project from Debian's source package $1 (of the installed binary
# package $2) into $deps/prefix for MinGW, static only, unless its stamp for that version is
# there; extra arguments go to CMake.
build_debian_source() {
  local pkg=$1 binary=$2
  shift 2
  debian_source "$pkg" "$binary"
  local src=$source_dir stamp=$deps/prefix/.built-$pkg-$source_version
  [ -f "$stamp" ] && return 0
  echo "== $pkg for MinGW from Debian's source package ($pkg $source_version)"
  rm -rf "$deps/build/$pkg"
  cmake -S "$src" -B "$deps/build/$pkg" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps/prefix" -DBUILD_SHARED_LIBS=OFF "$@" >"$deps/build-$pkg.log"
  cmake --build "$deps/build/$pkg" -j"$jobs" >>"$deps/build-$pkg.log"
  cmake --install "$deps/build/$pkg" >>"$deps/build-$pkg.log"
  touch "$stamp"
}

# libdeflate (the fast path for zlib entries, as in the Linux build) from Debian's source
# package of the installed libdeflate-dev, with its own Makefile, which knows MinGW; installed
# as libdeflate.a.
build_libdeflate() {
  debian_source libdeflate libdeflate-dev
  local src=$source_dir stamp=$deps/prefix/.built-libdeflate-$source_version
  [ -f "$stamp" ] && return 0
  echo "== libdeflate for MinGW from Debian's source package (libdeflate $source_version)"
  make -C "$src" -j"$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar libdeflatestatic.lib \
    >"$deps/build-libdeflate.log"
  install -D -m644 "$src/libdeflate.h" "$deps/prefix/include/libdeflate.h"
  install -D -m644 "$src/libdeflatestatic.lib" "$deps/prefix/lib/libdeflate.a"
  touch "$stamp"
}

# cpp-httplib's single header (the upstream form, header-only) from Debian's source package of
# the installed libcpp-httplib-dev.
install_httplib() {
  debian_source cpp-httplib libcpp-httplib-dev
  local stamp=$deps/prefix/.built-cpp-httplib-$source_version
  [ -f "$stamp" ] && return 0
  install -D -m644 "$source_dir/httplib.h" "$deps/prefix/include/httplib.h"
  touch "$stamp"
}

mkdir -p "$deps"
build_libdeflate
install_httplib
build_debian_source libpng1.6 libpng-dev -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON

# --- the kit ------------------------------------------------------------------------------

echo "== kit for Windows (MinGW-w64, static)"
cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKIT_MINGW_DEPS="$deps/prefix" \
  -DCMAKE_BUILD_TYPE=Release -DKIT_WERROR=ON -DKIT_TESTS=OFF -DKIT_LIBDEFLATE=ON ${KIT_CMAKE_ARGS:-}
cmake --build "$out" -j"$jobs" --target arcspill alphaweave keyweave keystitch arcpack
programs=(arcspill alphaweave keyweave keystitch arcpack)
for p in "${programs[@]}"; do
  # Static through and through: nothing beyond the system's own DLLs (WS2_32: the sockets that
  # the static libgpg-error links for its logging, and arcpack view's server; bcrypt: the view's
  # session token).
  if x86_64-w64-mingw32-objdump -p "$out/bin/$p.exe" | grep -i 'DLL Name' | grep -qiv -E \
      'KERNEL32|msvcrt|ADVAPI32|USER32|SHELL32|WS2_32|bcrypt|api-ms-win'; then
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
# Text for cmd users, with CR LF line ends: README-windows.txt, the docs as .txt and the manual
# pages rendered to plain text by man (groff), at 80 columns.
crlf() { sed 's/\r*$/\r/'; }
# The README (the checkout, set-up on Debian), docs/install.md (apt-get), docs/packaging.md (the
# Debian package) and docs/benchmarks.md (Linux runs) are for Linux users and stay out;
# README-windows.txt takes the README's place.
crlf <docs/README-windows.txt >"$stage/README-windows.txt"
for doc in kit arcpack arcspill alphaweave keyweave pac-format bitmap; do
  crlf <"docs/$doc.md" >"$stage/docs/$doc.txt"
done
for p in "${programs[@]}"; do
  MANWIDTH=80 MAN_KEEP_FORMATTING= LC_ALL=C.UTF-8 man -l "man/$p.1" 2>/dev/null | col -bx | crlf >"$stage/docs/$p.1.txt"
  [ -s "$stage/docs/$p.1.txt" ] || { echo "windows.sh: man/$p.1 did not render" >&2; exit 1; }
done
# The libraries linked into the programs, each with its Debian copyright file (which carries
# its licence or names the one in common-licenses), and the LGPL's text: libgcrypt and
# libgpg-error are linked statically into arcpack.exe, which anyone may link again against a
# changed library from the kit's source (scripts/windows.sh).
mkdir -p "$stage/licenses"
for lib in libz-mingw-w64:zlib libpng-dev:libpng libdeflate-dev:libdeflate libgcrypt-mingw-w64-dev:libgcrypt \
           libgpg-error-mingw-w64-dev:libgpg-error libcpp-httplib-dev:cpp-httplib mingw-w64-common:mingw-w64 \
           gcc-mingw-w64-base:gcc-runtime; do
  package=${lib%%:*}
  if [ ! -r "/usr/share/doc/$package/copyright" ]; then
    echo "windows.sh: /usr/share/doc/$package/copyright is missing" >&2
    exit 1
  fi
  crlf <"/usr/share/doc/$package/copyright" >"$stage/licenses/${lib#*:}.txt"
done
crlf </usr/share/common-licenses/LGPL-2.1 >"$stage/licenses/LGPL-2.1.txt"
{
  echo "The programs are built with these libraries, linked into the .exe files:"
  echo
  for package in libz-mingw-w64 libpng-dev libdeflate-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev \
                 libcpp-httplib-dev mingw-w64-common gcc-mingw-w64-base; do
    echo "  $package $(dpkg-query -W -f='${Version}' "$package" 2>/dev/null)"
  done
  echo
  echo "Each library's licence is in licenses/ under its name; their sources are Debian's source"
  echo "packages of these versions. libgcrypt and libgpg-error (LGPL 2.1 or later, licenses/LGPL-2.1.txt)"
  echo "are linked statically into arcpack.exe: the kit's source and its scripts/windows.sh link it"
  echo "again against a changed version of either."
} | crlf >"$stage/licenses/README.txt"
# Every line of the texts ends in CR LF (Notepad before Windows 10 shows LF alone as one line).
for text in "$stage/README-windows.txt" "$stage"/docs/*.txt "$stage"/licenses/*.txt; do
  if grep -q -v $'\r$' "$text"; then
    echo "windows.sh: ${text#"$stage"/} has a line without CR LF" >&2
    exit 1
  fi
done
rm -f "dist/$name.zip"
(cd "$out/dist" && zip -q -r -X "$root/dist/$name.zip" "$name")
echo "== wrote dist/$name.zip"
