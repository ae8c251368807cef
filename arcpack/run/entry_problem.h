// What an entry's decoding says of its content: the reason verify, extract and mount give for an
// entry whose stored bytes do not give back what its directory record promises.
#pragma once

#include <string>

#include "pac_reader.h"

// Why an entry read into data does not give back its unpacked_size bytes as the extractor
// writes them ("" when it does): "stored size N is larger than the archive", "truncated: its
// stored bytes run past the end of the archive", "zlib error N (text)", "decodes to N of its
// M bytes".
std::string entry_problem_of(const PacEntry& e, const PacEntryData& data);
