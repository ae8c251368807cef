// What arcpack's commands share: the usage text, the command-line names of the archive
// methods, and the end of a command that prints on standard output. (Entry names are printed
// through printable_name.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "name_charset.h"
#include "pac_format.h"

// The usage text's lines of mount and unmount, in a build with FUSE 3 (KIT_HAVE_FUSE); without it
// a closing line says that they are left out.
#ifdef KIT_HAVE_FUSE
#define ARCPACK_USAGE_MOUNT_SYNOPSIS                                           \
    "       %s mount [--names utf8] [--flat] [--cache MiB] [-f] ARCHIVE DIR\n" \
    "       %s unmount DIR\n"
#define ARCPACK_USAGE_MOUNT_COMMANDS                                                              \
    "mount    shows ARCHIVE's entries beneath the empty folder DIR as read-only files, in the\n"  \
    "         tree extract writes (--flat: as extract --flat writes them), each one decoded on\n" \
    "         its first read; returns once DIR is mounted (-f: stays in the foreground, its\n"    \
    "         messages on standard error instead of the system log)\n"                            \
    "unmount  ends the mount of DIR (fusermount3 -u DIR)\n"
#define ARCPACK_USAGE_MOUNT_OPTIONS                                                       \
    "--cache MiB   mount: the most the decoded entries held take, in MiB (default 256)\n" \
    "-f            mount: stays in the foreground; its messages go to standard error\n"
#define ARCPACK_USAGE_MOUNT_NOTE ""
#else
#define ARCPACK_USAGE_MOUNT_SYNOPSIS ""
#define ARCPACK_USAGE_MOUNT_COMMANDS ""
#define ARCPACK_USAGE_MOUNT_OPTIONS  ""
#define ARCPACK_USAGE_MOUNT_NOTE     "mount, unmount: not in this build (FUSE 3 not found)\n"
#endif

// arcpack's usage text, printed with the invocation name in place of each %s. Its layout is
// what a command's own help and its usage line are cut from (command_line.h): four blocks
// separated by an empty line. The synopsis: one line per command that holds "%s WORD ", and
// the lines below it without a "%s" continue it. The commands: a line that starts with the
// command's word, and the lines below it that start with a space. The options: a line that
// starts with the option's name, and the lines below it that start with a space. Then the
// exit statuses.
constexpr const char* ARCPACK_USAGE =
    "usage: %s create [-m METHOD] [--packed-directory] [--first-word VALUE] [--like ORIGINAL [--allow-missing]]\n"
    "                 [-T LIST [--null]] [-C DIR] [--names utf8] [--separator backslash|slash] [--level 1..9]\n"
    "                 [-j N] [--force] [--no-wait] [--quiet]\n"
    "                 ARCHIVE FILE...\n"
    "       %s update [-T LIST [--null]] [-C DIR] [--names utf8] [-j N] [--force] [--no-wait] [--quiet]\n"
    "                 ARCHIVE FILE...\n"
    "       %s delete [--names utf8] [--force] [--no-wait] [--quiet] ARCHIVE NAME...\n"
    "       %s rename [--names utf8] [--force] [--no-wait] [--quiet] ARCHIVE OLD NEW\n"
    "       %s extract [-C DIR] [--names utf8] [--flat] [-O] [-j N] [--quiet] ARCHIVE [NAME...]\n"
    "       %s list [--json] [--names utf8] ARCHIVE\n"
    "       %s verify [--names utf8] [-j N] [--quiet] ARCHIVE\n"
    "       %s view [--port N] [--no-browser] ARCHIVE\n" ARCPACK_USAGE_MOUNT_SYNOPSIS
    "       %s COMMAND --help\n"
    "       %s --help | --version\n"
    "\n"
    "create   writes ARCHIVE with one entry per FILE, in the order given, each named as given;\n"
    "         a folder as FILE stands for the files beneath it, in byte order of their paths\n"
    "         (symbolic links passed over); -m chooses the method of every entry: stored\n"
    "         (default), lzss, huffman, zlib, zlib-or-stored, in any case, or the number list\n"
    "         prints; --packed-directory puts the directory Huffman-coded at the archive's\n"
    "         tail; --first-word sets the header's first word (a number, or four characters\n"
    "         such as \"PAC \"); --like takes method, placement, first word and entry order\n"
    "         from ORIGINAL (its entries with no FILE are refused unless --allow-missing); an\n"
    "         existing ARCHIVE that is not an archive is refused unless --force; --level sets\n"
    "         zlib's level (default 9, the smallest); --separator joins the folders of every\n"
    "         name by '\\' or '/' (default: as given; with --like: ORIGINAL's)\n"
    "update   replaces the entries named as FILEs and appends the other FILEs (a folder: the\n"
    "         files beneath it); every other entry's stored bytes are copied as they are; a\n"
    "         FILE names the entry of the same folders and name whether either uses '/' or '\\'\n"
    "delete   removes the entries NAMEs name; every other entry's stored bytes are copied as\n"
    "         they are, in their order, under the archive's method, placement and first word\n"
    "rename   gives the entry OLD names the name NEW; its stored bytes and every other entry\n"
    "         stay as they are\n"
    "extract  writes every entry, or the NAMEs, beneath DIR (default: the current folder),\n"
    "         its folders made from the names; a NAME that is a folder stands for every entry\n"
    "         beneath it, and a NAME may hold the wildcards *, ? and [...] (quoted for the\n"
    "         shell), matched against the names with '/' between folders; --flat keeps each\n"
    "         name as it stands, as arcspill writes it, and makes no folder; -O writes the\n"
    "         entries' bytes to standard output instead, one after another\n"
    "list     prints the placement, the first word, the method and one line per entry:\n"
    "         name, offset, stored size, unpacked size, separated by tabs; --json for scripts\n"
    "verify   decodes every entry in memory and reports each one that is truncated or does\n"
    "         not decode; exit status 0 only when all are sound\n"
    "view     serves ARCHIVE read-only to this machine's browser until Ctrl+C: its tree,\n"
    "         pictures, texts and composed event pictures; prints the address (with its\n"
    "         session token) and opens it in the browser unless --no-browser\n" ARCPACK_USAGE_MOUNT_COMMANDS
    "\n"
    "-T LIST       create, update: reads FILEs from LIST (- for standard input), one a line\n"
    "              (LF or CR LF), NUL-separated with --null\n"
    "-C DIR        create, update: FILEs are read in DIR, names stored relative to it;\n"
    "              extract: the folder written beneath\n"
    "--names utf8  file names and NAMEs are UTF-8, entry names Shift-JIS (code page 932)\n"
    "-j N          create and update encode, extract and verify decode on N threads (default:\n"
    "              every online core); the archive, and the files and messages of extract and\n"
    "              verify, are the same for every N\n"
    "--force       create, update, delete, rename: replace an ARCHIVE that other hard links\n"
    "              lead to (create: or a file that is no archive)\n"
    "--no-wait     create, update, delete, rename: fail when another arcpack is changing\n"
    "              ARCHIVE, instead of waiting\n"
    "--quiet       no progress on standard error\n"
    "--port N      view: listens on port N of 127.0.0.1 (default: a free one)\n"
    "--no-browser  view: prints the address only, opens no browser\n" ARCPACK_USAGE_MOUNT_OPTIONS
    "\n"
    "Options may come anywhere after COMMAND; -- ends them. ARCHIVE is a file, never -.\n"
    "exit status: 0 success, 1 failure (a failed create, update, delete or rename leaves\n"
    "ARCHIVE as it was), 2 wrong arguments\n" ARCPACK_USAGE_MOUNT_NOTE;

// The method for a value of `-m`: a method name (stored, lzss, huffman, zlib, zlib-or-stored)
// in any case, or a number 0 to 4294967295 as list prints it (a number outside 1 to 4 makes
// an archive whose entries are stored, as the extractor reads them); false for anything else.
bool method_from_name(const std::string& name, PacMethod& method);

// The values method_from_name accepts, for the message about a wrong one.
constexpr const char* METHOD_CHOICES =
    "stored, lzss, huffman, zlib, zlib-or-stored in any case, or a number 0 to 4294967295";

// A decimal number up to 4294967295 (at most 10 digits, nothing else); false for anything
// else.
bool u32_from_decimal(const std::string& text, uint32_t& value);

// The first word as list prints it: 0xHHHHHHHH, then its four bytes in quotes when all are
// printable ASCII (0x20434150 "PAC ").
std::string first_word_label(uint32_t word);

// Prints "arcpack: NAME: why" on standard error, the name through printable_name: a file's or
// an entry's name may come from a list or an archive and hold control bytes.
void report_name_problem(const std::string& name, const std::string& why);

// The usage text with the invocation name in place of each %s.
void print_usage(FILE* stream, const char* program);

// The name of a method as list prints it; a value outside 1 to 4 is "stored" with its
// number, since the extractor copies such entries.
std::string method_label(PacMethod method);

// The end of a command that prints on standard output (list, verify): a listing cut short by
// a full disk or a closed pipe must not end with success. Flushes standard output. Returns
// status when everything printed reached it; otherwise prints "arcpack: standard output:
// write failed (system error)" on standard error and returns 1.
int finish_standard_output(int status);

struct ArchiveWriteFailure;

// Says that ARCHIVE is whole and in place although a signal is about to end the run
// ("arcpack: ARCHIVE written; interrupted as it took its name").
void report_written_on_interrupt(const std::string& archive);

// Prints why write_archive_file failed: its line, or "arcpack: NAME: why"; then "arcpack:
// ARCHIVE outcome" ("not written", "not updated") after a file that could not be packed, and
// also after a failed write to the temporary file when outcome_after_write_error. A failure
// for lack of room is the one line "arcpack: ARCHIVE outcome: no space left on device" (or
// "disk quota exceeded").
void report_archive_failure(const std::string& archive, const ArchiveWriteFailure& failure, const char* outcome,
                            bool outcome_after_write_error);

// Opens the name conversions of charset; when iconv has none prints "arcpack: no conversion
// between code page 932 and UTF-8 (system error)" and returns false.
bool open_name_converter(NameConverter& names, NameCharset charset);
