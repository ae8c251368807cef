// What arcpack's commands share: the usage text, the command-line names of the archive
// methods, and the end of a command that prints on standard output. (Entry names are printed
// through printable_name.)
#pragma once

#include <string>

#include "pac_format.h"

// arcpack's usage text, printed with the invocation name in place of each %s.
constexpr const char* ARCPACK_USAGE =
    "usage: %s create [-m stored|lzss|huffman|zlib|zlib-or-stored] [--packed-directory] ARCHIVE FILE...\n"
    "       %s list ARCHIVE\n"
    "       %s verify ARCHIVE\n"
    "       %s --help\n"
    "\n"
    "create   writes ARCHIVE with one entry per FILE, in the order given, each named as given;\n"
    "         -m chooses the method of every entry (default stored); --packed-directory puts\n"
    "         the directory Huffman-coded at the archive's tail instead of behind the header\n"
    "list     prints the placement, the method and one line per entry:\n"
    "         name, offset, stored size, unpacked size, separated by tabs\n"
    "verify   decodes every entry in memory and reports each one that is truncated or does\n"
    "         not decode; exit status 0 only when all are sound\n"
    "\n"
    "exit status: 0 success, 1 failure (nothing written by a failed create), 2 wrong arguments\n";

// The method for a name of `-m` (stored, lzss, huffman, zlib, zlib-or-stored); false for any
// other name.
bool method_from_name(const std::string& name, PacMethod& method);

// The name of a method as list prints it; a value outside 1 to 4 is "stored" with its
// number, since the extractor copies such entries.
std::string method_label(PacMethod method);

// The end of a command that prints on standard output (list, verify): a listing cut short by
// a full disk or a closed pipe must not end with success. Flushes standard output. Returns
// status when everything printed reached it; otherwise prints "arcpack: standard output:
// write failed (system error)" on standard error and returns 1.
int finish_standard_output(int status);
