// What an entry's decoding says of its content: the reason verify, extract and mount give for an
// entry whose stored bytes do not give back what its directory record promises, and what the
// file that extract writes for such an entry holds.
#pragma once

#include <cstdint>
#include <string>

#include "pac_reader.h"

// Whether the archive's method hands the entry to zlib: PAC_METHOD_ZLIB, and
// PAC_METHOD_ZLIB_OR_STORED when the entry's sizes differ.
bool entry_inflated(PacMethod method, const PacEntry& e);

// Why an entry read into data does not give back its unpacked_size bytes as the extractor
// writes them ("" when it does): "stored size N is larger than the archive", "truncated: its
// stored bytes run past the end of the archive", "zlib error N (text)", "zlib stream ends after
// N of its M bytes" (a complete zlib stream that inflates to fewer bytes: the output is that
// long), "decodes to N of its M bytes" (any other method: zeros follow). A caller that does not
// give the method gets "decodes to" for every method.
std::string entry_problem_of(const PacEntry& e, const PacEntryData& data, PacMethod method = PAC_METHOD_STORED);

// What the file holds that extract writes for a damaged entry, file_size bytes long (the
// content's bytes and fill): "not written" (stored size larger than the archive); for a
// stored entry "written, the missing bytes as zeros" (truncated) or "written, the rest as
// zeros"; for LZSS and Huffman-tree streams "written, decoded with the missing bytes as zeros"
// (truncated) or "written, the rest as zeros"; for zlib, whose output is only what it
// produced, "written as far as zlib decoded it, N bytes" (an error, or truncated) or
// "written, N bytes" (a stream that ends complete but short).
std::string damage_outcome(const PacEntry& e, const PacEntryData& data, PacMethod method, uint64_t file_size);
