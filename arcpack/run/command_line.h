// arcpack's command line: the command word, then its options and its operands in any order
// (an option may also follow ARCHIVE or a FILE; "--" ends the options): ARCHIVE, then the
// FILEs or NAMEs.
//
// One table in command_line.cpp holds every option (its name, the placeholder of its value,
// the commands that take it, its line in the usage text, and what it sets in CommandLine),
// and one every command (its word, its operands, its paragraph): the parser, the usage text,
// each command's usage line and its --help all come from them. A new option is a row of the
// options table and its field below; the manual page (man/arcpack.1) is checked against the
// help by a test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "entry_names.h"
#include "mount_options.h"
#include "pac_format.h"

enum ArcpackCommand {
    ARCPACK_CREATE,
    ARCPACK_UPDATE,
    ARCPACK_EXTRACT,
    ARCPACK_LIST,
    ARCPACK_VERIFY,
    ARCPACK_DIFF,
    ARCPACK_DELETE,
    ARCPACK_RENAME,
    ARCPACK_MOUNT,    // in a build with FUSE 3 (KIT_HAVE_FUSE) only
    ARCPACK_UNMOUNT,  // likewise
    ARCPACK_VIEW,
};

// What a command line asks for.
enum ParseOutcome {
    PARSE_RUN,      // the command
    PARSE_HELP,     // --help: the usage text, or after a command that command's help
    PARSE_VERSION,  // --version
    PARSE_WRONG,    // wrong arguments
};

struct CommandLine {
    ArcpackCommand command = ARCPACK_LIST;
    std::string archive;         // ARCHIVE (unmount: DIR)
    bool command_given = false;  // argv[1] is a command word
    bool usage_follows = false;  // the message of wrong arguments is followed by the usage line
    std::vector<std::string>
        operands;  // FILEs (create, update), NAMEs (extract, delete), OLD NEW (rename), DIR (mount), OTHER (diff)
    std::vector<std::string> lists;  // -T LIST, in the order given
    bool null_separated = false;     // --null: the lists are NUL-separated
    std::string folder;              // -C DIR: create, update read there; extract writes there
    NameCharset names = NAMES_RAW;   // --names utf8
    bool quiet = false;              // --quiet: no progress
    bool json = false;               // list --json
    bool sha256 = false;             // list --sha256: the fixity manifest
    bool force = false;              // create --force: replace a file that is not an archive, or split links
    bool no_wait = false;            // create, update --no-wait: fail when another arcpack holds ARCHIVE
    bool packed_directory = false;   // create --packed-directory
    bool method_given = false;       // create -m
    PacMethod method = PAC_METHOD_STORED;
    bool first_word_given = false;  // create --first-word
    uint32_t first_word = 0;
    std::string like;              // create --like ORIGINAL
    bool allow_missing = false;    // create --allow-missing
    uint32_t threads = 0;          // create, update, extract, verify, list, diff -j N; 0: every online core
    int zlib_level = 9;            // create --level 1..9
    bool flat = false;             // extract, mount --flat: names as they stand, no folders made
    bool to_stdout = false;        // extract -O: the entries' bytes to standard output
    bool separator_given = false;  // create --separator
    EntrySeparator separator = ENTRY_SEPARATOR_BACKSLASH;  // the games' own, unless --separator slash
    uint32_t cache_mib = 256;                              // mount --cache MiB: the most decoded entries held
    bool foreground = false;     // mount -f: stays in the foreground, messages on standard error
    MountOptions mount_options;  // mount -o OPTIONS, every -o's
    std::string log_file;        // mount --log FILE: the log's lines go there
    bool lazy = false;           // unmount -z: detached now, ended once nothing uses it
    uint16_t port = 0;           // view --port N; 0: a free one
    bool no_browser = false;     // view --no-browser: only the address is printed
};

// Parses argv (argv[1] is the command word, or --help or --version alone). For PARSE_WRONG
// message holds the line to print after "arcpack: " (the argument it names through
// printable_name), and usage_follows says whether the command's usage line follows it;
// message is "" when there is no argument at all, for which the whole usage text is printed.
ParseOutcome parse_command_line(int argc, char** argv, CommandLine& line, std::string& message);

// arcpack's usage text with program as the invocation name: the synopsis of every command,
// their paragraphs, the options' lines, the exit statuses. It is made from the tables of
// commands and options that the parser reads (command_line.cpp).
std::string usage_text(const char* program);

// Prints usage_text on stream.
void print_usage(FILE* stream, const char* program);

// The command's usage line: its synopsis from the usage text on one line ("usage: PROGRAM
// list [--json] [--names utf8] ARCHIVE"), with a line break.
std::string command_usage_line(ArcpackCommand command, const char* program);

// What COMMAND --help prints: the command's synopsis and its paragraph from the usage text,
// the lines of the options it takes, and the usage text's closing lines.
std::string command_help(ArcpackCommand command, const char* program);

// The value of --first-word: a number (decimal, or hexadecimal after 0x) up to 4294967295,
// or exactly four characters, stored in their order (so "PAC " is 0x20434150). False for
// anything else.
bool first_word_from_text(const std::string& text, uint32_t& word);
