// How arcpack create's arguments become its request: the FILEs from the arguments and the
// lists, their entry names, the entry order and the header's values (from --like ORIGINAL or
// the options), and whether an existing ARCHIVE may be replaced at all.
#pragma once

#include "command_line.h"
#include "pack_create.h"

// Fills request from the command line. Reports every FILE that cannot be used (a list that
// cannot be read, a name that does not convert, an entry of ORIGINAL with no FILE) and
// returns false after "arcpack: ARCHIVE not written".
bool build_create_request(const CommandLine& line, CreateRequest& request);

// Whether ARCHIVE may be replaced: when it does not exist, when it is a readable .pac archive
// (read_archive_input accepts it), or with force. Otherwise prints why ("arcpack: ARCHIVE: exists
// and is not a .pac archive (...); not replaced without --force"), and "ARCHIVE comes first"
// when one of files (the FILEs' paths) is an archive (hint_archive_order), and returns false.
bool archive_may_be_replaced(const std::string& archive, bool force, const std::vector<std::string>& files = {});

// The FILEs of create and update, in order: the names of every -T list, then the FILE
// arguments; each with its path beneath -C DIR, its match key and its entry name (the FILE's
// components joined by separator, 0 for the FILE's own separators). Reports what cannot be
// used and returns false.
bool collect_sources(const CommandLine& line, const NameConverter& names, std::vector<PackSource>& sources,
                     char separator = 0);
