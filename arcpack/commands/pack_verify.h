// arcpack verify: decodes every entry in memory, writes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "archive_input.h"
#include "entry_names.h"
#include "entry_problem.h"
#include "name_charset.h"
#include "pac_reader.h"

// Prints one line on standard output per unsound entry ("NAME: reason"; NAME as list shows it,
// converted with NAMES_UTF8, or as its bytes when it does not convert), then a summary line
// ("ARCHIVE: N entries, all sound" or "ARCHIVE: K of N entries unsound"). Unsound is an entry
// that no extractor writes ("empty name", "name leaves the current directory", "name names no
// file", "stored size 0", each followed by ": no extractor writes it"; the name's reasons come
// first) and one whose content does not come back whole (entry_problem_of). The entries are
// read and decoded on `threads` worker threads (0: every online core) and reported in
// directory order by this thread, so the output is the same for every count; a progress line
// on standard error while it is a terminal, unless quiet. Returns 0 only when the directory
// reads and every entry is sound, else 1.
int pack_verify(const std::string& archive, NameCharset charset, uint32_t threads = 0, bool quiet = false);

// What verify reports for one entry of input ("" when it is sound): why no extractor writes
// it (conflict: its verify_folder_conflicts reason), or why its content does not come back
// whole (entry_problem_of). Reads at offsets only, so several threads may ask at once. When
// stop turns true, the decoding of an entry too large to hold ends early and the result means
// nothing.
std::string verify_entry_problem(const ArchiveInput& input, const PacEntry& entry, const std::string& conflict,
                                 const std::atomic<bool>* stop = nullptr);

// Per entry, why it is a file that is also the folder of another entry ("" for the others),
// the names compared in names' character set.
std::vector<std::string> verify_folder_conflicts(const NameConverter& names, const std::vector<PacEntry>& entries);
