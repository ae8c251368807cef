#!/usr/bin/env bash
# End-to-end tests of the Windows programs (.exe files) under wine. Most cases run a Windows
# program and its Linux build on copies of the same inputs and require the same exit status,
# the same standard output and error (Windows ends lines with CR LF; that CR is dropped before
# comparing) and the same files left behind; the Linux programs are checked in detail by the
# ctest suite. The cases where Windows must differ (device names, alternate data streams,
# trailing dots and spaces, names that differ only in case) have their expected results here.
#
#   the shipped example (examples/keyweave)
#   the usage lines of the five programs
#   arcspill on every method and both directory placements (archives made by the Linux arcpack)
#   arcpack create, list and verify round trips on every method and placement; list --sha256
#   and diff as on Linux
#   arcpack extract of many entries on 1 and 8 threads (positioned reads of one archive from
#   several threads at once), whole and cut short, against the Linux run on one thread
#   keyweave, keystitch and alphaweave on small indexes with PNG and BMP inputs
#   inputs that are folders or missing; the archive written over, or given as its own entry
#   every name that Windows refuses, in arcspill and arcpack create
#   Shift-JIS names under a Japanese code page (wine with a ja_JP.UTF-8 locale, built with
#   localedef into the build folder: the system's locales stay as they are), among them names
#   whose 0x5C second byte follows another character, in folders: arcspill, extract (-C 機能,
#   -C a\b\c), update from .\ after extract, create from a Notepad list
#   arcpack view: its API's entries and bytes as the Linux view's, under code pages 1252 and
#   932, and a wrong token refused
#   names and messages on a console (a pseudo-terminal under script) as Unicode, under code
#   pages 1252 and 932, with and without --names utf8
#   the names table: ポーズ.txt, 翻訳\a.txt, －.txt, 表示\表.txt x extract, create, update,
#   delete x --names utf8 under 1252 and 932, code page bytes under 932, against Linux
#   one archive as the only argument: from a shared console (cmd) as on Linux for all five
#   programs; arcpack.exe in a console of its own (wineconsole, as Explorer starts it for a
#   dropped archive) extracts it beside it, in Unicode under code page 1252 (a Japanese folder,
#   Japanese entries), into a folder of its own for a file named .pac, and into "NAME (2)"
#   when dropped again
#
# Usage: scripts/windows-test.sh [WINDOWS-BIN [LINUX-BUILD]]
#        (defaults: build-windows/bin and build-windows/linux; the Linux programs and the
#        fixture writer make_wine_fixtures are built there when missing, with the commands the
#        Windows build has: no mount, -DKIT_FUSE=OFF)
set -eEuo pipefail
# A command that fails outside a test's checks ends the run: name it, its line and the case
# under way (errtrace: in functions too; the top shell only, so that a failing command inside
# a command substitution is named once, by the assignment that fails with it).
trap 'status=$? line=$LINENO; if [ "$BASH_SUBSHELL" -eq 0 ]; then
  echo "windows-test: line $line${case_name:+ (case [$case_name])}: \"$BASH_COMMAND\" failed with status $status" >&2
fi' ERR
cd "$(dirname "$0")/.."
root=$PWD
winbin=$(realpath "${1:-build-windows/bin}")
linux=$(realpath -m "${2:-build-windows/linux}")
jobs=${KIT_JOBS:-$(nproc)}
programs=(arcspill alphaweave keyweave keystitch arcpack)

scripts/deps.sh wine wine64 locales curl
for p in "${programs[@]}"; do
  [ -f "$winbin/$p.exe" ] || { echo "windows-test: $winbin/$p.exe is missing (run scripts/windows.sh)" >&2; exit 1; }
done
[ -f "$linux/CMakeCache.txt" ] || cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DKIT_FUSE=OFF >/dev/null
cmake --build "$linux" -j"$jobs" --target "${programs[@]}" make_wine_fixtures >/dev/null
lbin=$linux/bin

state=$(dirname "$winbin")
export WINEPREFIX=$state/wine WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko set-up in a fresh prefix
unset DISPLAY
locales=$state/locale
if [ ! -d "$locales/ja_JP.UTF-8" ]; then
  mkdir -p "$locales"
  localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== a wine prefix in $WINEPREFIX"
  LC_ALL=C.UTF-8 wineboot -i >/dev/null 2>&1 || true
  # wineboot returns while the wine server is still writing the new prefix; a wine program or
  # winepath started before it has finished can fail. Wait until the server has gone.
  wineserver -w
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cases=0
failed=0
case_dir=
case_name=

fail() {
  echo "FAIL [$case_name]: $*" >&2
  failed=$((failed + 1))
}

# Starts a case: an empty folder $case_dir with linux/ and wine/ in it.
begin() {
  case_name=$1
  cases=$((cases + 1))
  case_dir=$work/$cases
  mkdir -p "$case_dir/linux" "$case_dir/wine"
}

# run_linux PROG ARGS...: runs the Linux program in $case_dir/linux.
run_linux() {
  local p=$1
  shift
  local status=0
  (cd "$case_dir/linux" && "$lbin/$p" "$@" >"$case_dir/linux.out" 2>"$case_dir/linux.err" </dev/null) || status=$?
  echo "$status" >"$case_dir/linux.status"
}

# run_wine PROG ARGS...: runs the Windows program in $case_dir/wine (code page 1252; with
# WINE_LOCALE=ja_JP.UTF-8 code page 932), CR before LF dropped from both streams.
run_wine() {
  local p=$1
  shift
  local status=0
  (cd "$case_dir/wine" && LOCPATH=$locales LC_ALL=${WINE_LOCALE:-C.UTF-8} wine "$winbin/$p.exe" "$@" \
    >"$case_dir/wine.out.raw" 2>"$case_dir/wine.err.raw" </dev/null) || status=$?
  sed 's/\r$//' "$case_dir/wine.out.raw" >"$case_dir/wine.out"
  sed 's/\r$//' "$case_dir/wine.err.raw" >"$case_dir/wine.err"
  echo "$status" >"$case_dir/wine.status"
}

# Both runs of the case ended alike: status, streams (the Linux streams with the invocation
# name of the Linux program replaced by the Windows one), and the files in both folders.
same_runs() {
  local p=$1 what
  local lname=$lbin/$p wname
  wname=$(winepath -w "$winbin/$p.exe")
  for what in status out err; do
    local l w
    l=$(cat "$case_dir/linux.$what")
    w=$(cat "$case_dir/wine.$what")
    l=${l//"$lname"/"$wname"}
    [ "$l" = "$w" ] || fail "$what differs: linux <<$l>> wine <<$w>>"
  done
  diff -r "$case_dir/linux" "$case_dir/wine" >"$case_dir/diff" 2>&1 || fail "files differ: $(head -c 2000 "$case_dir/diff")"
}

# expect_wine STATUS OUT ERR: the Windows run's status and streams.
expect_wine() {
  local s o e
  s=$(cat "$case_dir/wine.status")
  o=$(cat "$case_dir/wine.out")
  e=$(cat "$case_dir/wine.err")
  [ "$s" = "$1" ] || fail "status $s, expected $1 (stderr: $e)"
  [ "$o" = "$2" ] || fail "stdout <<$o>>, expected <<$2>>"
  [ "$e" = "$3" ] || fail "stderr <<$e>>, expected <<$3>>"
}

# expect_files DIR NAME...: exactly these regular files are under DIR.
expect_files() {
  local dir=$1
  shift
  local listed expected
  listed=$(cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
  [ "$#" -gt 0 ] || expected=
  [ "$listed" = "$expected" ] || fail "files in ${dir#"$case_dir"/}: <<$listed>>, expected <<$expected>>"
}

# arcpack_both LOCALE ARCHIVE ARGS...: ARCHIVE copied to a.pac on both sides, then arcpack ARGS
# a.pac... run on Linux and on wine under LOCALE (ARGS hold the word a.pac where it goes),
# with the same results.
arcpack_both() {
  local locale=$1 pac=$2 side
  shift 2
  for side in linux wine; do cp "$pac" "$case_dir/$side/a.pac"; done
  run_linux arcpack "$@"
  WINE_LOCALE=$locale run_wine arcpack "$@"
  same_runs arcpack
}

same_file() {
  cmp -s "$1" "$2" || fail "${1#"$case_dir"/} differs from ${2#"$work"/}"
}

# Gives every file under DIR its name decoded from code page 932 to UTF-8: the name that wine's
# file system shows for the bytes a program passed under code page 932 (CP932, not JIS's
# SHIFT_JIS: 0x81 0x7C is U+FF0D '－' there, not U+2212).
utf8_names() {
  local f name
  while IFS= read -r -d '' f; do
    name=${f##*/}
    local utf8
    utf8=$(printf '%s' "$name" | iconv -f CP932 -t UTF-8)
    [ "$utf8" = "$name" ] || mv "$f" "${f%/*}/$utf8"
  done < <(find "$1" -depth -mindepth 1 -print0)
}

sjis() { printf '%b' "$1"; }

# --- inputs -------------------------------------------------------------------------------

inputs=$work/inputs
mkdir -p "$inputs/files" "$inputs/composers"
(
  cd "$inputs/files"
  printf 'line one\nline two\r\nctrl-z \032 here\n' >text.txt
  for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done >bytes.bin
  seq 1 30000 >numbers.txt
  head -c 70000 /dev/zero | tr '\0' '\n' >newlines.bin
  : >empty.txt
)
"$lbin/make_wine_fixtures" "$inputs/composers"
files=(text.txt bytes.bin numbers.txt newlines.bin empty.txt)
methods=(stored lzss huffman zlib zlib-or-stored)

# --- cases --------------------------------------------------------------------------------

# The Linux build without FUSE ends arcpack's usage with a line about mount; Windows has no
# mount, and its usage says nothing of it. without_mount_note STREAM: that line taken out of the
# Linux run's stream, after a check that the Windows run's has no mount.
without_mount_note() {
  grep -q -i mount "$case_dir/wine.$1" && fail "the Windows usage speaks of mount: $(grep -i mount "$case_dir/wine.$1")"
  grep -v -x 'mount, unmount: not in this build (FUSE 3 not found)' "$case_dir/linux.$1" >"$case_dir/linux.$1.new" || true
  mv "$case_dir/linux.$1.new" "$case_dir/linux.$1"
}
echo "== usage lines"
for p in "${programs[@]}"; do
  begin "usage $p"
  run_linux "$p"
  run_wine "$p"
  [ "$p" = arcpack ] && without_mount_note err
  same_runs "$p"
done
begin "arcpack --help"
run_linux arcpack --help
run_wine arcpack --help
without_mount_note out
same_runs arcpack

echo "== the shipped example"
begin "example"
cp examples/keyweave/base.bmp examples/keyweave/ev01.bmp examples/keyweave/visual.dat "$case_dir/wine/"
run_wine keyweave visual.dat
expect_wine 0 "" ""
same_file "$case_dir/wine/ev01.bmp" "$root/examples/keyweave/expected.bmp"

echo "== arcspill and arcpack on every method and placement"
for m in "${methods[@]}"; do
  for placement in plain packed; do
    flags=(-m "$m")
    [ $placement = packed ] && flags+=(--packed-directory)
    made=$work/$m-$placement.pac
    (cd "$inputs/files" && "$lbin/arcpack" create "${flags[@]}" "$made" "${files[@]}")

    begin "arcspill $m $placement"
    cp "$made" "$case_dir/linux/a.pac"
    cp "$made" "$case_dir/wine/a.pac"
    run_linux arcspill a.pac
    run_wine arcspill a.pac
    same_runs arcspill
    for f in "${files[@]}"; do
      [ -s "$inputs/files/$f" ] && same_file "$case_dir/wine/$f" "$inputs/files/$f"
    done

    begin "arcpack create $m $placement"
    cp "$inputs/files"/* "$case_dir/wine/"
    run_wine arcpack create "${flags[@]}" w.pac "${files[@]}"
    expect_wine 0 "" ""
    same_file "$case_dir/wine/w.pac" "$made"
    begin "arcpack extract $m $placement"
    cp "$made" "$case_dir/linux/a.pac"
    cp "$made" "$case_dir/wine/a.pac"
    run_linux arcpack extract -C out a.pac
    run_wine arcpack extract -C out a.pac
    same_runs arcpack
    for f in "${files[@]}"; do same_file "$case_dir/wine/out/$f" "$inputs/files/$f"; done
    for cmd in list verify; do
      begin "arcpack $cmd $m $placement"
      cp "$made" "$case_dir/linux/a.pac"
      cp "$made" "$case_dir/wine/a.pac"
      run_linux arcpack $cmd a.pac
      run_wine arcpack $cmd a.pac
      same_runs arcpack
    done
  done
done

echo "== arcpack extract on several threads"
# Many small stored entries keep the threads reading the one archive at once; 80 larger LZSS
# entries keep them decoding. Each archive also cut short by 100000 bytes, which damages its
# last entries. The Windows run on 1 or 8 threads against the Linux run on one.
mkdir -p "$work/small" "$work/large"
small=() large=()
for i in $(seq 1 1500); do
  seq "$i" 3 $((i * 7 % 900 + i)) >"$work/small/s$i.txt"
  small+=("s$i.txt")
done
for i in $(seq 1 80); do
  seq "$i" 7 $((i * 3000)) >"$work/large/l$i.txt"
  large+=("l$i.txt")
done
(cd "$work/small" && "$lbin/arcpack" create "$work/small.pac" "${small[@]}")
(cd "$work/large" && "$lbin/arcpack" create -m lzss "$work/large.pac" "${large[@]}")
for pac in small large; do
  head -c $(($(stat -c %s "$work/$pac.pac") - 100000)) "$work/$pac.pac" >"$work/$pac-cut.pac"
done
for run in "small 8" "small-cut 8" "small 1" "large-cut 8"; do
  read -r pac threads <<<"$run"
  begin "arcpack extract -j $threads, $pac"
  cp "$work/$pac.pac" "$case_dir/linux/a.pac"
  cp "$work/$pac.pac" "$case_dir/wine/a.pac"
  run_linux arcpack extract -j 1 -C out a.pac
  run_wine arcpack extract -j "$threads" -C out a.pac
  same_runs arcpack
done

begin "arcpack create over an existing archive"
cp "$inputs/files"/* "$case_dir/wine/"
cp "$work/stored-packed.pac" "$case_dir/wine/w.pac"
run_wine arcpack create -m lzss w.pac "${files[@]}"
expect_wine 0 "" ""
same_file "$case_dir/wine/w.pac" "$work/lzss-plain.pac"
expect_files "$case_dir/wine" w.pac "${files[@]}"

begin "arcpack update"
for side in linux wine; do
  cp "$inputs/files"/* "$case_dir/$side/"
  cp "$work/huffman-packed.pac" "$case_dir/$side/a.pac"
  printf 'changed\r\n' >"$case_dir/$side/text.txt"
  printf 'new\n' >"$case_dir/$side/new.txt"
done
run_linux arcpack update a.pac text.txt new.txt
run_wine arcpack update a.pac text.txt new.txt
same_runs arcpack

begin "arcpack create --like the archive it replaces"
for side in linux wine; do
  cp "$inputs/files"/* "$case_dir/$side/"
  cp "$work/zlib-packed.pac" "$case_dir/$side/a.pac"
done
run_linux arcpack create --like a.pac a.pac "${files[@]}"
run_wine arcpack create --like a.pac a.pac "${files[@]}"
same_runs arcpack

begin "arcpack create with the archive as a FILE"
for side in linux wine; do
  cp "$inputs/files/text.txt" "$case_dir/$side/"
  cp "$work/stored-plain.pac" "$case_dir/$side/w.pac"
done
run_linux arcpack create w.pac text.txt w.pac
run_wine arcpack create w.pac text.txt w.pac
same_runs arcpack

begin "arcpack create with the archive as a FILE, in another case"
cp "$inputs/files/text.txt" "$case_dir/wine/"
cp "$work/stored-plain.pac" "$case_dir/wine/w.pac"
run_wine arcpack create w.pac text.txt W.PAC
expect_wine 1 "" "arcpack: W.PAC: is the archive being written
arcpack: w.pac not written"
expect_files "$case_dir/wine" text.txt w.pac

echo "== arcspill: the archive's own name, folders and missing inputs"
printf 'self' >"$work/self.pac"
(cd "$work" && "$lbin/arcpack" create self-entry.pac self.pac)
begin "arcspill: an entry named as the archive"
cp "$work/self-entry.pac" "$case_dir/linux/self.pac"
cp "$work/self-entry.pac" "$case_dir/wine/self.pac"
run_linux arcspill self.pac
run_wine arcspill self.pac
same_runs arcspill

begin "arcspill: an entry named as the archive, in another case"
cp "$work/self-entry.pac" "$case_dir/wine/SELF.PAC"
run_wine arcspill SELF.PAC
expect_wine 255 "" "self.pac: would overwrite the archive itself (not written)"
same_file "$case_dir/wine/SELF.PAC" "$work/self-entry.pac"

for p in arcspill keyweave keystitch alphaweave; do
  begin "$p: a folder and a missing input"
  mkdir "$case_dir/linux/folder" "$case_dir/wine/folder"
  run_linux "$p" folder
  run_wine "$p" folder
  same_runs "$p"
  run_linux "$p" missing
  run_wine "$p" missing
  same_runs "$p"
done
begin "arcpack list: a missing archive"
run_linux arcpack list missing.pac
run_wine arcpack list missing.pac
same_runs arcpack

echo "== composers on PNG and BMP inputs"
for run in "keyweave key28.dat" "keystitch key32.dat" "alphaweave alpha.dat"; do
  set -- $run
  begin "$1 $2"
  cp "$inputs/composers"/* "$case_dir/linux/"
  cp "$inputs/composers"/* "$case_dir/wine/"
  utf8_names "$case_dir/wine"
  run_linux "$1" "$2"
  WINE_LOCALE=ja_JP.UTF-8 run_wine "$1" "$2"
  utf8_names "$case_dir/linux"
  same_runs "$1"
done

echo "== names that Windows refuses"
refused=(CON con.txt Prn AUX.dat nul COM1 com9.txt LPT1 lpt9.x 'CONIN$' 'aux .log' sub/aux.txt 'sub\nul'
         a. 'b ' dir./x 'dir /y' ab:cd f.txt:stream 'a<b' 'c>d' 'e"f' 'g|h' 'i?j' 'k*l' "$(printf 'm\001n')")
# Each with its reason, in the same order.
device='a device name on Windows' dot='ends in a dot or a space'
reasons=("$device" "$device" "$device" "$device" "$device" "$device" "$device" "$device" "$device" "$device"
         "$device" "$device" "$device" "$dot" "$dot" "$dot" "$dot" "reserved character ':'"
         "reserved character ':'" "reserved character '<'" "reserved character '>'" "reserved character '\"'"
         "reserved character '|'" "reserved character '?'" "reserved character '*'" "reserved character '\x01'")
[ ${#reasons[@]} -eq ${#refused[@]} ] || { echo "windows-test: a reason for each refused name" >&2; exit 1; }
mkdir -p "$work/refused"
(
  cd "$work/refused"
  mkdir -p sub dir. 'dir '
  for name in "${refused[@]}" ok.txt sub/ok.txt; do printf '%s' "$name" >"$name"; done
  "$lbin/arcpack" create -m lzss --separator slash ../refused.pac "${refused[@]}" ok.txt sub/ok.txt
)
# The entries' names: folders joined by '/' (sub\nul is the entry sub/nul).
entries=()
for name in "${refused[@]}"; do entries+=("${name//\\//}"); done
begin "arcspill: names that Windows refuses"
cp "$work/refused.pac" "$case_dir/wine/r.pac"
mkdir "$case_dir/wine/sub"
run_wine arcspill r.pac
expected_err=
for k in "${!refused[@]}"; do
  expected_err+="${entries[k]//$'\001'/'\x01'}: ${reasons[k]} (not written)"$'\n'
done
expect_wine 0 "" "${expected_err%$'\n'}"
expect_files "$case_dir/wine" r.pac ok.txt sub/ok.txt
mkdir -p "$case_dir/linux/sub" "$case_dir/linux/dir." "$case_dir/linux/dir "
run_linux arcspill "$work/refused.pac"
(cd "$work/refused" && find . -type f | sed 's|^\./||; s|\\|/|g') >"$case_dir/refused.list"
mapfile -t refused_files <"$case_dir/refused.list"
expect_files "$case_dir/linux" "${refused_files[@]}"

begin "arcpack extract: names that Windows refuses"
cp "$work/refused.pac" "$case_dir/wine/r.pac"
run_wine arcpack extract -C out r.pac
expected_err=
for k in "${!refused[@]}"; do
  expected_err+="arcpack: ${entries[k]//$'\001'/'\x01'}: ${reasons[k]} (not written)"$'\n'
done
expect_wine 1 "" "${expected_err%$'\n'}"
expect_files "$case_dir/wine" r.pac out/ok.txt out/sub/ok.txt

for run in "CON:$device" "nul.txt:$device" "a.:$dot" "a.txt :$dot" "q?:reserved character '?'" \
  "ab|cd:reserved character '|'"; do
  name=${run%%:*} reason=${run#*:}
  begin "arcpack create: $name"
  printf 'x' >"$case_dir/wine/ok.txt"
  run_wine arcpack create r.pac ok.txt "$name"
  expect_wine 1 "" "arcpack: $name: $reason
arcpack: r.pac not written"
  expect_files "$case_dir/wine" ok.txt
done

echo "== Shift-JIS names (code page 932)"
test_sjis=$(sjis '\x83\x65\x83\x58\x83\x67.txt')  # katakana "tesuto"
so_sjis=$(sjis '\x83\x5c.txt')                     # katakana "so": its second byte reads as '\'
mkdir -p "$work/sjis"
printf 'tesuto' >"$work/sjis/$test_sjis"
printf 'so' >"$work/sjis/$so_sjis"
(cd "$work/sjis" && "$lbin/arcpack" create -m huffman --packed-directory ../sjis.pac "$test_sjis" "$so_sjis")
begin "arcspill: Shift-JIS names"
cp "$work/sjis.pac" "$case_dir/wine/j.pac"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcspill j.pac
expect_wine 0 "" ""
expect_files "$case_dir/wine" j.pac テスト.txt ソ.txt
[ "$(cat "$case_dir/wine/テスト.txt" 2>/dev/null)" = tesuto ] || fail "テスト.txt does not hold its entry"
[ "$(cat "$case_dir/wine/ソ.txt" 2>/dev/null)" = so ] || fail "ソ.txt does not hold its entry"

begin "arcpack create and list: Shift-JIS names"
printf 'tesuto' >"$case_dir/wine/テスト.txt"
printf 'so' >"$case_dir/wine/ソ.txt"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack create -m huffman --packed-directory j.pac テスト.txt ソ.txt
expect_wine 0 "" ""
same_file "$case_dir/wine/j.pac" "$work/sjis.pac"
cp "$work/sjis.pac" "$case_dir/linux/j.pac"
run_linux arcpack list j.pac
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack list j.pac
rm "$case_dir/wine/テスト.txt" "$case_dir/wine/ソ.txt"
same_runs arcpack

begin "arcpack list --sha256 and diff: the same manifest and report as on Linux"
cp "$work/sjis.pac" "$case_dir/linux/j.pac"
cp "$work/sjis.pac" "$case_dir/wine/j.pac"
run_linux arcpack list --sha256 j.pac
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack list --sha256 j.pac
same_runs arcpack
run_linux arcpack list --sha256 --names utf8 j.pac
run_wine arcpack list --sha256 --names utf8 j.pac
same_runs arcpack
printf 'other' >"$case_dir/linux/x.txt"
(cd "$case_dir/linux" && "$lbin/arcpack" create -m lzss x.pac x.txt)
rm "$case_dir/linux/x.txt"
cp "$case_dir/linux/x.pac" "$case_dir/wine/x.pac"
run_linux arcpack diff j.pac x.pac
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack diff j.pac x.pac
same_runs arcpack
expect_wine 1 "$(cat "$case_dir/linux.out")" ""

# Under code page 932 a 0x5C second byte is part of its character for the Windows rules too:
# ソ. ends in a dot (refused), ソCON.txt is no device (written).
so_dot=$(sjis '\x83\x5c.')
so_con=$(sjis '\x83\x5cCON.txt')
mkdir -p "$work/sodot"
printf 'dot' >"$work/sodot/$so_dot"
printf 'con' >"$work/sodot/$so_con"
(cd "$work/sodot" && "$lbin/arcpack" create ../sodot.pac "$so_dot" "$so_con")
begin "arcspill: the Windows rules read double-byte characters whole"
cp "$work/sodot.pac" "$case_dir/wine/s.pac"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcspill s.pac
expect_wine 0 "" "$so_dot: ends in a dot or a space (not written)"
expect_files "$case_dir/wine" s.pac ソCON.txt

# Folders written with '\' and Shift-JIS names whose 0x5C second byte comes after another
# character: 年表.txt (0x94 0x4E 0x95 0x5C), sys\機能\a.txt (能 is 0x94 0x5C), 表 alone, aソ.txt.
nen_hyou=$(sjis '\x94\x4e\x95\x5c.txt')
hyou=$(sjis '\x95\x5c')
kinou=$(sjis '\x8b\x40\x94\x5c')
a_so=$(sjis 'a\x83\x5c.txt')
mkdir -p "$work/dbcs/sys/$kinou" "$work/dbcs/bg/ev"
printf 'nenpyou' >"$work/dbcs/$nen_hyou"
printf 'hyou' >"$work/dbcs/$hyou"
printf 'system a' >"$work/dbcs/sys/$kinou/a.txt"
printf 'a so' >"$work/dbcs/$a_so"
head -c 5000 /dev/zero | tr '\0' 'e' >"$work/dbcs/bg/ev/ev01.bmp"
dbcs_files=("$nen_hyou" "sys/$kinou/a.txt" "$hyou" "bg/ev/ev01.bmp" "$a_so")
(cd "$work/dbcs" && "$lbin/arcpack" create -m lzss --separator backslash ../dbcs.pac "${dbcs_files[@]}")

begin "arcspill: Shift-JIS names with 0x5C second bytes"
cp "$work/dbcs.pac" "$case_dir/wine/d.pac"
mkdir -p "$case_dir/wine/sys/機能" "$case_dir/wine/bg/ev"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcspill d.pac
expect_wine 0 "" ""
expect_files "$case_dir/wine" d.pac 年表.txt 表 sys/機能/a.txt bg/ev/ev01.bmp aソ.txt
[ "$(cat "$case_dir/wine/aソ.txt" 2>/dev/null)" = "a so" ] || fail "aソ.txt does not hold its entry"
[ "$(cat "$case_dir/wine/sys/機能/a.txt" 2>/dev/null)" = "system a" ] || fail "sys/機能/a.txt does not hold its entry"

begin "arcpack extract: Shift-JIS folders, -C 機能"
cp "$work/dbcs.pac" "$case_dir/wine/d.pac"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack extract -C 機能 d.pac
expect_wine 0 "" ""
expect_files "$case_dir/wine" d.pac 機能/年表.txt 機能/表 機能/sys/機能/a.txt 機能/bg/ev/ev01.bmp 機能/aソ.txt
same_file "$case_dir/wine/機能/sys/機能/a.txt" "$work/dbcs/sys/$kinou/a.txt"

begin "arcpack extract: -C out\\sub\\dir makes its parents"
cp "$work/dbcs.pac" "$case_dir/wine/d.pac"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack extract -C 'out\sub\dir' d.pac 表
expect_wine 0 "" ""
expect_files "$case_dir/wine" d.pac out/sub/dir/表

# The loop: extract, edit, update from .\ (what cmd completes); the Linux arcpack does the same
# from its own tree, and both archives must be the same bytes.
begin "arcpack update from .\\ after extract"
for side in linux wine; do cp "$work/dbcs.pac" "$case_dir/$side/d.pac"; done
run_linux arcpack extract -C w d.pac
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack extract -C w d.pac
printf 'system a, edited' >"$case_dir/linux/w/sys/$kinou/a.txt"
printf 'system a, edited' >"$case_dir/wine/w/sys/機能/a.txt"
run_linux arcpack update -C w d.pac "sys/$kinou/a.txt"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack update -C w d.pac '.\sys\機能\a.txt'
expect_wine 0 "" ""
same_file "$case_dir/wine/d.pac" "$case_dir/linux/d.pac"
cmp -s "$case_dir/linux/d.pac" "$work/dbcs.pac" && fail "the update changed nothing"
[ "$(wc -c <"$case_dir/linux/d.pac")" -lt "$(( $(wc -c <"$work/dbcs.pac") + 60 ))" ] || fail "update appended an entry"

begin "arcpack create from a Notepad list (CR LF, .\\ names)"
mkdir -p "$case_dir/wine/w"
cp -r "$work/dbcs/." "$case_dir/wine/w/"
utf8_names "$case_dir/wine/w"
printf '\xef\xbb\xbf' >"$case_dir/wine/list.txt"
for f in "${dbcs_files[@]}"; do printf '.\\%s\r\n' "${f//\//\\}"; done >>"$case_dir/wine/list.txt"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack create -m lzss -C w -T list.txt n.pac
expect_wine 0 "" ""
same_file "$case_dir/wine/n.pac" "$work/dbcs.pac"

# --names utf8: the arguments come in UTF-16 and every name goes to the wide file functions, so
# files get their real Unicode names under any code page, and any folder name can be given.
for locale in C.UTF-8 ja_JP.UTF-8; do
  begin "arcpack --names utf8 under $locale: extract, update from .\\, create"
  cp "$work/dbcs.pac" "$case_dir/wine/d.pac"
  cp "$work/dbcs.pac" "$case_dir/linux/d.pac"
  WINE_LOCALE=$locale run_wine arcpack extract --names utf8 -C 日本語 d.pac
  expect_wine 0 "" ""
  expect_files "$case_dir/wine" d.pac 日本語/年表.txt 日本語/表 日本語/sys/機能/a.txt 日本語/bg/ev/ev01.bmp 日本語/aソ.txt
  same_file "$case_dir/wine/日本語/aソ.txt" "$work/dbcs/$a_so"
  printf 'system a, edited' >"$case_dir/wine/日本語/sys/機能/a.txt"
  WINE_LOCALE=$locale run_wine arcpack update --names utf8 -C 日本語 d.pac '.\sys\機能\a.txt'
  expect_wine 0 "" ""
  run_linux arcpack extract -C w d.pac
  printf 'system a, edited' >"$case_dir/linux/w/sys/$kinou/a.txt"
  run_linux arcpack update -C w d.pac "sys/$kinou/a.txt"
  same_file "$case_dir/wine/d.pac" "$case_dir/linux/d.pac"
  printf 'system a' >"$case_dir/wine/日本語/sys/機能/a.txt"
  WINE_LOCALE=$locale run_wine arcpack create --names utf8 -m lzss --separator backslash -C 日本語 n.pac \
    年表.txt sys/機能/a.txt 表 bg/ev/ev01.bmp aソ.txt
  expect_wine 0 "" ""
  same_file "$case_dir/wine/n.pac" "$work/dbcs.pac"
done

# Names whose Shift-JIS second byte is 0x7C ('|') or 0x5C ('\'): with --names utf8 the Windows
# rules read their Unicode characters, under either code page; the runs match the Linux ones.
mkdir -p "$work/bar/翻訳" "$work/bar/表示"
printf 'pause' >"$work/bar/ポーズ.txt"
printf 'honyaku' >"$work/bar/翻訳/a.txt"
printf 'minus' >"$work/bar/－.txt"
printf 'hyouji' >"$work/bar/表示/表.txt"
bar_files=(ポーズ.txt 翻訳/a.txt －.txt 表示/表.txt)
(cd "$work/bar" && "$lbin/arcpack" create --names utf8 --separator backslash ../bar.pac "${bar_files[@]}")
for locale in C.UTF-8 ja_JP.UTF-8; do
  begin "arcpack --names utf8 under $locale: second bytes 0x7C and 0x5C, extract"
  arcpack_both "$locale" "$work/bar.pac" extract --names utf8 -C o a.pac
  expect_files "$case_dir/wine" a.pac o/ポーズ.txt o/翻訳/a.txt o/－.txt o/表示/表.txt
  begin "arcpack --names utf8 under $locale: second bytes 0x7C and 0x5C, create"
  for side in linux wine; do cp -r "$work/bar/." "$case_dir/$side/"; done
  run_linux arcpack create --names utf8 --separator backslash q.pac "${bar_files[@]}"
  WINE_LOCALE=$locale run_wine arcpack create --names utf8 --separator backslash q.pac "${bar_files[@]}"
  same_runs arcpack
  same_file "$case_dir/wine/q.pac" "$work/bar.pac"
done

begin "arcpack: an argument outside the code page needs --names utf8"
cp "$work/dbcs.pac" "$case_dir/wine/d.pac"
run_wine arcpack extract -C 日本語 d.pac
expect_wine 2 "" "arcpack: 日本語: not in this system's code page (give --names utf8)"
expect_files "$case_dir/wine" d.pac

# A console gets names and messages as Unicode (WriteConsoleW), whatever its code page: with
# --names utf8 read as UTF-8, without it in the active code page, as the file names are. script
# gives wine a pseudo-terminal, so that the standard streams of cmd and of arcpack.exe started
# from it are a console, which wine draws on the terminal in UTF-8. run_in_console LOCALE
# ARGS...: arcpack.exe ARGS in $case_dir/wine; what the console showed, its escape sequences
# and CRs dropped, in $case_dir/console.
run_in_console() {
  local locale=$1
  shift
  local command
  command="wine cmd /c $(printf '%q ' "$(winepath -w "$winbin/arcpack.exe")" "$@")"
  (cd "$case_dir/wine" && SHELL=/bin/bash LOCPATH=$locales LC_ALL=$locale timeout 120 script -q -e -c "$command" \
    /dev/null </dev/null) | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g' >"$case_dir/console" || true
}
# expect_console LINE: the console showed LINE (a list line without its three numbers, whose
# tabs the console draws as spaces).
expect_console() {
  grep -q -x -F -- "$1" <(sed -E 's/ +[0-9]+ +[0-9]+ +[0-9]+$//' "$case_dir/console") ||
    fail "the console did not show <<$1>>: <<$(cat "$case_dir/console")>>"
}
mkdir -p "$work/console/表示"
printf 'hyou' >"$work/console/表示/表000.txt"
printf 'tesuto' >"$work/console/テスト.txt"
(cd "$work/console" && "$lbin/arcpack" create --names utf8 --separator backslash ../console.pac 表示/表000.txt テスト.txt)
for locale in C.UTF-8 ja_JP.UTF-8; do
  begin "arcpack --names utf8 on a console under $locale"
  cp "$work/console.pac" "$case_dir/wine/c.pac"
  run_in_console "$locale" list --names utf8 c.pac
  expect_console '表示\表000.txt'
  expect_console 'テスト.txt'
  run_in_console "$locale" extract --names utf8 -C out c.pac 無い.txt
  expect_console 'arcpack: 無い.txt: not in c.pac'
done
begin "arcpack without --names on a console under 932"
cp "$work/console.pac" "$case_dir/wine/c.pac"
run_in_console ja_JP.UTF-8 list c.pac
expect_console '表示\表000.txt'
expect_console 'テスト.txt'
# An argument the code page cannot hold is named in UTF-8, the one form it has: the console shows it.
begin "arcpack: an argument outside the code page, on a console under 1252"
cp "$work/console.pac" "$case_dir/wine/c.pac"
run_in_console C.UTF-8 extract -C 日本語 c.pac
expect_console "arcpack: 日本語: not in this system's code page (give --names utf8)"
# Under 1252 the same bytes are the characters of that code page, as the files' names are.
begin "arcpack without --names on a console under 1252"
cp "$work/console.pac" "$case_dir/wine/c.pac"
run_in_console C.UTF-8 list c.pac
expect_console "$(printf '\x95\x5c\x8e\xa6\x5c\x95\x5c000.txt' | iconv -f CP1252 -t UTF-8)"

# Windows' file system ignores case: an entry whose path differs only in case from one written
# before would overwrite it; extract reports it and writes the first.
mkdir -p "$work/case"
printf 'upper' >"$work/case/Read.Me"
printf 'lower' >"$work/case/read.me"
(cd "$work/case" && "$lbin/arcpack" create ../case.pac Read.Me read.me)
begin "arcpack extract: names that differ only in case"
cp "$work/case.pac" "$case_dir/wine/c.pac"
run_wine arcpack extract -C out c.pac
expect_wine 1 "" "arcpack: read.me: differs only in case from Read.Me, one file on this file system (not written)"
expect_files "$case_dir/wine" c.pac out/Read.Me
[ "$(cat "$case_dir/wine/out/Read.Me" 2>/dev/null)" = upper ] || fail "out/Read.Me does not hold the first entry"

echo "== devices, code page round trips, case and patterns"
# COM and LPT with a superscript digit are devices: the bytes 0xB9, 0xB2, 0xB3 under code page
# 1252; under 932 they are half-width katakana (ｹ, ｲ, ｳ) and plain names.
mkdir -p "$work/dev"
com_sup=$(sjis 'COM\xb9') lpt_sup=$(sjis 'LPT\xb3.txt')
printf 'com' >"$work/dev/$com_sup"
printf 'lpt' >"$work/dev/$lpt_sup"
printf 'ok' >"$work/dev/ok.txt"
(cd "$work/dev" && "$lbin/arcpack" create ../dev.pac "$com_sup" "$lpt_sup" ok.txt)
begin "arcspill: COM¹ and LPT³.txt under code page 1252"
cp "$work/dev.pac" "$case_dir/wine/d.pac"
run_wine arcspill d.pac
expect_wine 0 "" "$com_sup: a device name on Windows (not written)
$lpt_sup: a device name on Windows (not written)"
expect_files "$case_dir/wine" d.pac ok.txt
begin "arcpack extract: COM¹ and LPT³.txt under code page 1252"
cp "$work/dev.pac" "$case_dir/wine/d.pac"
run_wine arcpack extract -C o d.pac
expect_wine 1 "" "arcpack: $com_sup: a device name on Windows (not written)
arcpack: $lpt_sup: a device name on Windows (not written)"
expect_files "$case_dir/wine" d.pac o/ok.txt
begin "arcpack create: COM¹ under code page 1252"
printf 'com' >"$case_dir/wine/COM¹"
run_wine arcpack create n.pac 'COM¹'
expect_wine 1 "" "arcpack: $com_sup: a device name on Windows
arcpack: n.pac not written"
begin "arcspill: COMｹ and LPTｳ.txt under code page 932"
cp "$work/dev.pac" "$case_dir/wine/d.pac"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcspill d.pac
expect_wine 0 "" ""
expect_files "$case_dir/wine" d.pac ok.txt COMｹ LPTｳ.txt

# Names that do not survive code page 932's round trip: 0xED 0x40 (a vendor row, which the
# system turns into 0xFA 0x5C), 0x85 0x40 (no character: the default one) and 0x80 (none in
# Shift-JIS). Without --names utf8 they are refused with the hint, never written under
# another name; with it the runs are the Linux ones.
mkdir -p "$work/trip"
nec=$(sjis '\xed\x40necsel.txt') row9=$(sjis '\x85\x40.txt') b80=$(sjis '\x80.txt')
for f in "$nec" "$row9" "$b80" ok.txt; do printf '%s' "${#f}" >"$work/trip/$f"; done
(cd "$work/trip" && "$lbin/arcpack" create ../trip.pac "$nec" "$row9" "$b80" ok.txt)
hint="has no exact form in this system's code page"
begin "arcspill: names without an exact form in code page 932"
cp "$work/trip.pac" "$case_dir/wine/t.pac"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcspill t.pac
expect_wine 0 "" "$nec: $hint (not written)
$row9: $hint (not written)
$b80: $hint (not written)"
expect_files "$case_dir/wine" t.pac ok.txt
begin "arcpack extract: names without an exact form in code page 932"
cp "$work/trip.pac" "$case_dir/wine/t.pac"
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack extract -C o t.pac
expect_wine 1 "" "arcpack: $nec: $hint (give --names utf8) (not written)
arcpack: $row9: $hint (give --names utf8) (not written)
arcpack: $b80: $hint (give --names utf8) (not written)"
expect_files "$case_dir/wine" t.pac o/ok.txt
for locale in C.UTF-8 ja_JP.UTF-8; do
  begin "arcpack extract --names utf8 under $locale: 0xED40, 0x8540, 0x80 as on Linux"
  arcpack_both "$locale" "$work/trip.pac" extract --names utf8 -C o a.pac
  begin "arcpack list --json under $locale: 0xED40, 0x8540, 0x80 as on Linux"
  arcpack_both "$locale" "$work/trip.pac" list --json a.pac
done
# The file 纊necsel.txt (0xFA 0x5C under 932) is the entry 0xED 0x40 on Windows' file system:
# update replaces that entry, which keeps its bytes, and appends nothing.
begin "arcpack update under code page 932: 纊necsel.txt replaces the entry 0xED 0x40"
for side in linux wine; do
  cp "$work/trip.pac" "$case_dir/$side/t.pac"
  mkdir -p "$case_dir/$side/w"
  printf 'edited' >"$case_dir/$side/w/纊necsel.txt"
done
run_linux arcpack update --names utf8 -C w t.pac 纊necsel.txt
WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack update -C w t.pac 纊necsel.txt
expect_wine 0 "" ""
same_file "$case_dir/wine/t.pac" "$case_dir/linux/t.pac"
[ "$(wc -c <"$case_dir/wine/t.pac")" -lt "$(($(wc -c <"$work/trip.pac") + 60))" ] || fail "update appended an entry"

# Windows' file system folds case: update, delete and rename find BG\x.bmp as bg\X.BMP; the
# entry keeps its own name. The Linux runs name the entry as it is.
mkdir -p "$work/fold/BG"
printf 'x' >"$work/fold/BG/x.bmp"
printf 'y' >"$work/fold/y.txt"
(cd "$work/fold" && "$lbin/arcpack" create ../fold.pac BG/x.bmp y.txt)
for run in "update -C o|bg\\X.BMP|BG/x.bmp" "delete|BG\\X.Bmp|BG/x.bmp" "rename|Bg\\X.bmp BG\\z.bmp|BG/x.bmp BG/z.bmp"; do
  IFS='|' read -r command wine_args linux_args <<<"$run"
  begin "arcpack $command in another case"
  for side in linux wine; do
    cp "$work/fold.pac" "$case_dir/$side/c.pac"
    mkdir -p "$case_dir/$side/o/BG"
    printf 'edited' >"$case_dir/$side/o/BG/x.bmp"
  done
  read -ra options <<<"${command#* }"
  [ "$command" = "${command#* }" ] && options=()
  read -ra wargs <<<"$wine_args"
  read -ra largs <<<"$linux_args"
  run_linux arcpack "${command%% *}" "${options[@]}" c.pac "${largs[@]}"
  run_wine arcpack "${command%% *}" "${options[@]}" c.pac "${wargs[@]}"
  expect_wine 0 "" ""
  same_file "$case_dir/wine/c.pac" "$case_dir/linux/c.pac"
done

begin "arcpack update: one file given twice, in two cases"
cp "$work/fold.pac" "$case_dir/wine/c.pac"
mkdir -p "$case_dir/wine/BG" && printf 'edited' >"$case_dir/wine/BG/x.bmp"
run_wine arcpack update c.pac 'BG\x.bmp' 'bg\X.BMP'
expect_wine 1 "" 'arcpack: bg\X.BMP: given twice
arcpack: c.pac not updated'
same_file "$case_dir/wine/c.pac" "$work/fold.pac"

# Patterns by character, under 932 (raw names) and with --names utf8 under 1252, as on Linux:
# ? takes one kanji, [ソ] holds ソ and not テ or ア (same first byte), *.txt matches at any depth;
# delete takes a folder and a pattern.
mkdir -p "$work/pat/漢字" "$work/pat/se/sub"
for f in ソ1.txt テ2.txt ア3.txt 漢字/b.txt se/a.ogg se/sub/c.ogg top.txt; do printf '%s' "$f" >"$work/pat/$f"; done
(cd "$work/pat" && "$lbin/arcpack" create --names utf8 ../pat.pac ソ1.txt テ2.txt ア3.txt 漢字/b.txt se/a.ogg \
  se/sub/c.ogg top.txt)
for run in "extract -C o|[ソ]*" "extract -C o|??" "extract -C o|?2.txt" "extract -C o|*.txt" "extract -C o|*.ogg" \
  "extract -C o|se/*.ogg" "delete|se" "delete|se/*.ogg" "delete|[ソテ]*"; do
  IFS='|' read -r command pattern <<<"$run"
  read -ra words <<<"$command"
  for mode in raw utf8; do
    begin "arcpack $command '$pattern' ($mode)"
    if [ $mode = utf8 ]; then
      arcpack_both C.UTF-8 "$work/pat.pac" "${words[0]}" --names utf8 "${words[@]:1}" a.pac "$pattern"
    else
      for side in linux wine; do cp "$work/pat.pac" "$case_dir/$side/p.pac"; done
      # The Linux run is given the pattern's Shift-JIS bytes; its files get UTF-8 names to
      # compare with what wine shows.
      run_linux arcpack "${words[@]}" p.pac "$(printf '%s' "$pattern" | iconv -f UTF-8 -t SHIFT_JIS)"
      WINE_LOCALE=ja_JP.UTF-8 run_wine arcpack "${words[@]}" p.pac "$pattern"
      utf8_names "$case_dir/linux"
      same_runs arcpack
    fi
  done
done

# The names table: four Japanese names (ポーズ.txt and －.txt with the second byte 0x7C, 翻訳\a.txt
# with it in a folder, 表示\表.txt with the second byte 0x5C) x extract, create, update that
# appends, delete x --names utf8 under 1252, --names utf8 under 932, and the names as bytes of
# the code page (no --names) under 932; each run against the Linux run of the same command
# (with --names utf8 the same UTF-8 names; without it their code page 932 bytes, the Linux
# files then given the UTF-8 names wine shows). Every run must succeed: two runs that fail
# alike are no pass. The Windows runs give a folder with '\', as cmd users type it.
echo "== the names table"
table_names=(ポーズ.txt 翻訳/a.txt －.txt 表示/表.txt)
mkdir -p "$work/table"
for n in keep.txt base/keep.txt "${table_names[@]}"; do
  mkdir -p "$work/table/$(dirname "$n")"
  printf '%s' "content of $n" >"$work/table/$n"
done
(cd "$work/table" && "$lbin/arcpack" create --names utf8 --separator backslash ../table.pac keep.txt "${table_names[@]}")
(cd "$work/table" && "$lbin/arcpack" create --separator backslash ../table-base.pac keep.txt base/keep.txt)
cp932() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
# table_file SIDE NAME: the file NAME (UTF-8, '/') in $case_dir/SIDE/src, under the name the
# side's run reads: wine's file system holds Unicode names; the Linux run without --names, code
# page 932 bytes.
table_file() {
  local path=$2
  [ "$1" = linux ] && [ $table_mode = cp ] && path=$(cp932 "$2")
  mkdir -p "$case_dir/$1/src/$(dirname "$path")"
  printf '%s' "content of $2, edited" >"$case_dir/$1/src/$path"
}
for run in "utf8 C.UTF-8" "utf8 ja_JP.UTF-8" "cp ja_JP.UTF-8"; do
  read -r table_mode table_locale <<<"$run"
  flags=()
  [ $table_mode = utf8 ] && flags=(--names utf8)
  for n in "${table_names[@]}"; do
    table_lname=$n
    [ $table_mode = cp ] && table_lname=$(cp932 "$n")
    table_wname=${n//\//\\}
    for command in extract create update delete; do
      begin "names table: $command $table_wname, ${flags[*]:-code page bytes} under $table_locale"
      case $command in
        extract) largs=(-C out t.pac "$table_lname") wargs=(-C out t.pac "$table_wname") ;;
        create) largs=(--separator backslash -C src t.pac "$table_lname") wargs=(--separator backslash -C src t.pac "$table_wname") ;;
        update) largs=(-C src t.pac "$table_lname") wargs=(-C src t.pac "$table_wname") ;;
        delete) largs=(t.pac "$table_lname") wargs=(t.pac "$table_wname") ;;
      esac
      for side in linux wine; do
        case $command in
          extract | delete) cp "$work/table.pac" "$case_dir/$side/t.pac" ;;
          create) table_file $side "$n" ;;
          update) cp "$work/table-base.pac" "$case_dir/$side/t.pac" && table_file $side "$n" ;;
        esac
      done
      run_linux arcpack "$command" "${flags[@]}" "${largs[@]}"
      WINE_LOCALE=$table_locale run_wine arcpack "$command" "${flags[@]}" "${wargs[@]}"
      [ $table_mode = cp ] && utf8_names "$case_dir/linux"
      [ "$(cat "$case_dir/wine.status")" = 0 ] || fail "status $(cat "$case_dir/wine.status"): $(cat "$case_dir/wine.err")"
      same_runs arcpack
    done
  done
done

# Explorer: an archive dropped on arcpack.exe starts it with a console window of its own and
# the archive as its one argument; it is extracted into a folder named after it, beside it.
# From cmd (a console shared with the shell; here, wine run from this script) one argument is
# a wrong command line, as on Linux, and nothing is made. wineconsole gives the program a
# console of its own; its window is not captured here, so only the files are checked (the
# closing "Press Enter" prompt reads the empty standard input and returns).
echo "== arcpack view: the API as the Linux view serves it"
# The server's line in FILE once it is there (at most 30 s), without its CR.
view_line() {
  local i
  for i in $(seq 1 300); do
    if grep -q "Ctrl+C to stop" "$1" 2>/dev/null; then
      sed 's/\r$//' "$1" | head -n 1
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# view_get LINE PATH [ARGS...]: curl of PATH on the server of LINE, with its token.
view_get() {
  local line=$1 path=$2 port token
  shift 2
  port=${line##*127.0.0.1:}
  port=${port%%/*}
  token=${line##*#}
  token=${token%% *}
  curl -s --max-time 20 -H "Authorization: Bearer $token" "$@" "http://127.0.0.1:$port$path"
}
# Ends a server started in the background, whatever it is doing.
view_stop() {
  kill "$1" 2>/dev/null || true
  local i
  for i in $(seq 1 50); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
for locale in C.UTF-8 ja_JP.UTF-8; do
  begin "arcpack view under $locale: its entries and their bytes as on Linux"
  for side in linux wine; do cp "$work/sjis.pac" "$case_dir/$side/j.pac"; done
  (cd "$case_dir/linux" && exec "$lbin/arcpack" view --no-browser j.pac >"$case_dir/linux.out" 2>"$case_dir/linux.err") &
  lpid=$!
  (cd "$case_dir/wine" && exec env LOCPATH="$locales" LC_ALL="$locale" wine "$winbin/arcpack.exe" view --no-browser j.pac \
    >"$case_dir/wine.out.raw" 2>"$case_dir/wine.err.raw") &
  wpid=$!
  lline=$(view_line "$case_dir/linux.out") || fail "the Linux view printed no line"
  wline=$(view_line "$case_dir/wine.out.raw") || fail "arcpack.exe view printed no line: $(cat "$case_dir/wine.err.raw")"
  if [ -n "${lline:-}" ] && [ -n "${wline:-}" ]; then
    [ "${wline%%http*}" = "arcpack: j.pac at " ] || fail "the line: <<$wline>>"
    # Both have checked every entry once "checked" is true.
    for i in $(seq 1 100); do
      l=$(view_get "$lline" /api/entries)
      w=$(view_get "$wline" /api/entries)
      case "$l$w" in *'"checked":false'*) sleep 0.1 ;; *) break ;; esac
    done
    [ "$l" = "$w" ] || fail "/api/entries differs: linux <<$l>> wine <<$w>>"
    for path in /api/entries/0 /api/entries/1 /api/entries/0/records; do
      l=$(view_get "$lline" "$path" | od -An -tx1)
      w=$(view_get "$wline" "$path" | od -An -tx1)
      [ "$l" = "$w" ] || fail "$path differs: linux <<$l>> wine <<$w>>"
    done
    status=$(view_get "${wline%#*}#wrong (Ctrl+C to stop)" /api/entries -o /dev/null -w '%{http_code}')
    [ "$status" = 403 ] || fail "a wrong token got $status"
  fi
  view_stop "$lpid"
  view_stop "$wpid"
done

echo "== arcpack started from Explorer, and from cmd"
mkdir -p "$work/drop"
printf 'dropped text' >"$work/drop/a.txt"
mkdir -p "$work/drop/sub" && printf 'in a folder' >"$work/drop/sub/b.txt"
(cd "$work/drop" && "$lbin/arcpack" create --separator slash ../drop.pac a.txt sub/b.txt)
for p in "${programs[@]}"; do
  begin "$p with one archive argument from a shared console"
  cp "$work/drop.pac" "$case_dir/linux/game.pac"
  cp "$work/drop.pac" "$case_dir/wine/game.pac"
  run_linux "$p" game.pac
  run_wine "$p" game.pac
  [ "$p" = arcpack ] && { [ "$(cat "$case_dir/wine.status")" = 2 ] || fail "arcpack game.pac: status $(cat "$case_dir/wine.status"), expected 2"; }
  same_runs "$p"
done
# run_console ARGS...: arcpack.exe in a console of its own, in $case_dir/wine.
run_console() {
  local status=0
  (cd "$case_dir/wine" && LC_ALL=C.UTF-8 timeout 120 wineconsole "$winbin/arcpack.exe" "$@" \
    </dev/null >/dev/null 2>&1) || status=$?
  echo "$status" >"$case_dir/wine.status"
}
begin "arcpack.exe with an archive dropped on it"
cp "$work/drop.pac" "$case_dir/wine/Game.PAC"
run_console "$(winepath -w "$case_dir/wine/Game.PAC")"
expect_files "$case_dir/wine" Game.PAC Game/a.txt Game/sub/b.txt
same_file "$case_dir/wine/Game/a.txt" "$work/drop/a.txt"
same_file "$case_dir/wine/Game/sub/b.txt" "$work/drop/sub/b.txt"
begin "arcpack.exe with a file dropped on it that has no .pac ending"
cp "$work/drop.pac" "$case_dir/wine/data.bin"
run_console data.bin
expect_files "$case_dir/wine" data.bin data.bin.files/a.txt data.bin.files/sub/b.txt
# run_dropped PATH: arcpack.exe with PATH alone, started by wine on a pseudo-terminal (script):
# its console is its own, as for a file dropped on it in Explorer, and is drawn on the terminal,
# so that its messages can be read, in $case_dir/console (escape sequences and CRs dropped).
# Enter (a CR, sent each second: one sent before the program reads is taken as a line feed) ends
# its wait.
run_dropped() {
  local command
  # A wide terminal, so that no line wraps; the status as the program ends.
  command="stty cols 1000; wine $(printf '%q ' "$winbin/arcpack.exe" "$1"); echo \$? >$(printf '%q' "$case_dir/wine.status")"
  echo "no status" >"$case_dir/wine.status"
  (cd "$case_dir/wine" && (for _ in $(seq 1 100); do sleep 1; printf '\r'; done) |
    SHELL=/bin/bash LC_ALL=C.UTF-8 timeout 120 script -q -e -c "$command" /dev/null) >"$case_dir/console.raw" || true
  # The console echoes the keys it reads as ^M or ^J (a CR sent before it took the terminal in
  # hand arrives as a line feed): they are no output of the program's.
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g; s/\^[JM]//g' "$case_dir/console.raw" | grep -v '^$' >"$case_dir/console" ||
    true
}
# expect_dropped STATUS LINE...: the run's status, and the lines its console showed before its
# closing prompt.
expect_dropped() {
  local s expected
  s=$(cat "$case_dir/wine.status")
  [ "$s" = "$1" ] || fail "status $s, expected $1: <<$(cat "$case_dir/console")>>"
  shift
  expected=$(printf '%s\n' "$@" "Press Enter to close this window.")
  [ "$(cat "$case_dir/console")" = "$expected" ] || fail "console <<$(cat "$case_dir/console")>>, expected <<$expected>>"
}

# The dropped path is taken as Unicode and the entries are written through --names utf8, under
# any code page (here 1252): a Japanese folder, Shift-JIS names split only at real separators,
# as the Linux extract --names utf8 writes them.
mkdir -p "$work/dropjp/表示"
printf 'hyou' >"$work/dropjp/表示/表000.txt"
printf 'tesuto' >"$work/dropjp/テスト.txt"
printf 'pause' >"$work/dropjp/ポーズ.txt"
printf 'plain' >"$work/dropjp/a.txt"
(cd "$work/dropjp" && "$lbin/arcpack" create --names utf8 --separator backslash ../dropjp.pac 表示/表000.txt テスト.txt \
  ポーズ.txt a.txt)
begin "arcpack.exe with an archive of Japanese names dropped on it, in a Japanese folder, under 1252"
mkdir -p "$case_dir/wine/ゲーム 表" "$case_dir/linux/ゲーム 表"
cp "$work/dropjp.pac" "$case_dir/wine/ゲーム 表/データ.pac"
cp "$work/dropjp.pac" "$case_dir/linux/ゲーム 表/データ.pac"
run_dropped "$(winepath -w "$case_dir/wine/ゲーム 表/データ.pac")"
expect_dropped 0
(cd "$case_dir/linux/ゲーム 表" && "$lbin/arcpack" extract --names utf8 -C データ データ.pac)
expect_files "$case_dir/wine" "ゲーム 表/データ.pac" "ゲーム 表/データ/表示/表000.txt" "ゲーム 表/データ/テスト.txt" \
  "ゲーム 表/データ/ポーズ.txt" "ゲーム 表/データ/a.txt"
diff -r "$case_dir/linux" "$case_dir/wine" >"$case_dir/diff" 2>&1 || fail "files differ: $(head -c 2000 "$case_dir/diff")"

# A file named .pac has an empty stem: it gets a folder of its own, never the one it is in.
begin "arcpack.exe with a file named .pac dropped on it"
cp "$work/drop.pac" "$case_dir/wine/.pac"
printf 'beside' >"$case_dir/wine/a.txt"
run_dropped "$(winepath -w "$case_dir/wine/.pac")"
expect_dropped 0
expect_files "$case_dir/wine" .pac a.txt .pac.files/a.txt .pac.files/sub/b.txt
[ "$(cat "$case_dir/wine/a.txt")" = beside ] || fail "the file beside .pac was written over"
same_file "$case_dir/wine/.pac.files/a.txt" "$work/drop/a.txt"

# A second drop never replaces the tree of the first (edited meanwhile): it goes to Game (2),
# a third to Game (3).
begin "arcpack.exe with an archive dropped on it again"
cp "$work/drop.pac" "$case_dir/wine/Game.pac"
game=$(winepath -w "$case_dir/wine/Game")
run_dropped "$game.pac"
expect_dropped 0
printf 'edited' >"$case_dir/wine/Game/a.txt"
rm "$case_dir/wine/Game/sub/b.txt"
run_dropped "$game.pac"
expect_dropped 0 "arcpack: $game exists; extracting into $game (2)"
run_dropped "$game.pac"
expect_dropped 0 "arcpack: $game exists; extracting into $game (3)"
expect_files "$case_dir/wine" Game.pac Game/a.txt "Game (2)/a.txt" "Game (2)/sub/b.txt" "Game (3)/a.txt" \
  "Game (3)/sub/b.txt"
[ "$(cat "$case_dir/wine/Game/a.txt")" = edited ] || fail "the edited Game/a.txt was written over"
same_file "$case_dir/wine/Game (2)/a.txt" "$work/drop/a.txt"
same_file "$case_dir/wine/Game (3)/sub/b.txt" "$work/drop/sub/b.txt"

begin "arcpack.exe with a folder dropped on it"
mkdir -p "$case_dir/wine/folder"
run_console folder
expect_files "$case_dir/wine"
[ -z "$(ls -A "$case_dir/wine/folder")" ] || fail "the dropped folder was written into"
begin "arcpack.exe in a console of its own with a full command line"
cp "$work/drop.pac" "$case_dir/wine/g.pac"
run_console extract -C out g.pac a.txt
expect_files "$case_dir/wine" g.pac out/a.txt

wineserver -w 2>/dev/null || true
if [ $failed -ne 0 ]; then
  echo "windows-test: $failed failure(s) in $cases cases" >&2
  exit 1
fi
echo "windows-test: all $cases cases passed"
