// arcpack's usage text, printed with the invocation name in place of each %s.
#pragma once

// Gives the usage text of create, list, verify and --help as one string. It holds %s four times,
// once in each usage line, so code that prints it must put in the invocation name four times. Each
// piece ends its own line, since adjacent literals are joined without a break.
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
