// The FILEs of create and update: given as arguments and in lists (-T LIST), read relative to
// a folder (-C DIR), each with the entry name it is stored under.
#pragma once

#include <string>
#include <vector>

#include "entry_names.h"

// One file to pack: where it is read from, the entry name it gets and the key it matches
// entries by (entry_names.h).
struct PackSource {
    std::string path;  // the file to open: the FILE as given, beneath the -C folder when one is given
    std::string file;  // the FILE without its leading "./" or ".\\": the name messages show
    std::string name;  // the entry name: the FILE's components (in code page 932), joined
    std::string key;   // file_match_key of the FILE
};

// Reads a list of FILEs from the file list ("-" is standard input): one name a line, or
// NUL-separated when nul_separated (what find -print0 writes). Empty items are passed over.
// A line may end in CR LF (a list written on Windows) and the list may begin with a UTF-8 byte
// order mark; neither belongs to a name. NUL-separated, every other byte belongs to the name (a
// carriage return included). Appends to names; false with a reason ("cannot be read (system
// error)") when the list cannot be read.
bool read_name_list(const std::string& list, bool nul_separated, std::vector<std::string>& names, std::string& why);

// The name without its leading "./" and ".\\" (repeated: "././a" is "a"). Other components stay.
std::string without_leading_dot_slash(const std::string& name);

// The PackSource of a FILE: path beneath folder (when not empty), the entry name of its
// components joined by separator (0: the FILE's own separators). False with a reason when the
// name does not convert.
bool pack_source_of(const std::string& file, const std::string& folder, const NameConverter& names, PackSource& source,
                    std::string& why, char separator = 0);
