// arcpack's command line: the command word, its options (before ARCHIVE; "--" ends them),
// ARCHIVE, then the FILEs or NAMEs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "entry_names.h"
#include "pac_format.h"

enum ArcpackCommand {
    ARCPACK_CREATE,
    ARCPACK_UPDATE,
    ARCPACK_EXTRACT,
    ARCPACK_LIST,
    ARCPACK_VERIFY,
};

struct CommandLine {
    ArcpackCommand command = ARCPACK_LIST;
    std::string archive;
    std::vector<std::string> operands;  // FILEs (create, update) or NAMEs (extract), in order
    std::vector<std::string> lists;     // -T LIST, in the order given
    bool null_separated = false;        // --null: the lists are NUL-separated
    std::string folder;                 // -C DIR: create, update read there; extract writes there
    NameCharset names = NAMES_RAW;      // --names utf8
    bool quiet = false;                 // --quiet: no progress
    bool json = false;                  // list --json
    bool force = false;                 // create --force: replace a file that is not an archive, or split links
    bool no_wait = false;               // create, update --no-wait: fail when another arcpack holds ARCHIVE
    bool packed_directory = false;      // create --packed-directory
    bool method_given = false;          // create -m
    PacMethod method = PAC_METHOD_STORED;
    bool first_word_given = false;  // create --first-word
    uint32_t first_word = 0;
    std::string like;              // create --like ORIGINAL
    bool allow_missing = false;    // create --allow-missing
    uint32_t threads = 0;          // create, extract -j N; 0: every online core
    int zlib_level = 9;            // create --level 1..9
    bool flat = false;             // extract --flat: names as they stand, no folders made
    bool separator_given = false;  // create --separator
    EntrySeparator separator = ENTRY_SEPARATOR_AS_GIVEN;
};

// Parses argv (argv[1] is the command word). False for wrong arguments: message then holds a
// line to print instead of the usage text ("" when the usage text is what to print).
bool parse_command_line(int argc, char** argv, CommandLine& line, std::string& message);

// The value of --first-word: a number (decimal, or hexadecimal after 0x) up to 4294967295,
// or exactly four characters, stored in their order (so "PAC " is 0x20434150). False for
// anything else.
bool first_word_from_text(const std::string& text, uint32_t& word);
