// arcpack/encode/: the encoders and the archive writer (library pac_encoders), the inverse of
// the archive library's decoders: LZSS (lzss_encode), Huffman-tree (huff_encode) and zlib
// (zlib_stream) streams, each method's way of making them whole or in pieces (pac_encoding),
// and the archive's layout written piece by piece (pac_writer, below). Plain and reentrant:
// the same bytes for every thread count. It calls only pac and common; arcpack's other
// folders, the tests, the fuzz seed writers and the benchmarks call it.
//
// Writes ".pac" archives (layout in pac_format.h) with a plain or a packed directory and any
// entry method. An archive is written in three pieces: the head (header and the room for a
// plain directory), the entries' stored bytes one after another, and the directory (into the
// head's room, or packed at the tail). build_pac puts the pieces together in memory; arcpack
// streams them into a file with the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pac_format.h"
#include "zlib_stream.h"

struct PacInputFile {
    std::string name;           // stored as given (at most PAC_NAME_MAX_LENGTH bytes)
    std::vector<uint8_t> data;  // the entry's content
};

struct PacWriteOptions {
    PacMethod method = PAC_METHOD_STORED;
    bool packed_directory = false;
    uint32_t first_word = 0;
    int zlib_level = ZLIB_LEVEL_DEFAULT;  // 1 to 9, for zlib and zlib-or-stored (zlib_stream.h)
};

// With a packed directory the entries' data begins here rather than right behind the header:
// see pac_head.
constexpr uint32_t PAC_PACKED_DATA_START = 80;

// The 32-bit value written at offset 76 of an archive with a packed directory. The extractor
// takes the directory as plain when offset 76 holds 12 + 76 x entry_count, a multiple of 4
// (also modulo 2^32); this value is not one, so no entry count can make it match.
constexpr uint32_t PAC_PACKED_MARKER = 0xFFFFFFFFu;

// The longest name an entry can hold: the 64-byte field keeps a zero byte after it, so that
// the extractor reads back the same name.
constexpr uint32_t PAC_NAME_MAX_LENGTH = PAC_NAME_SIZE - 1;

// The largest entry count whose plain directory still ends inside 32-bit offsets.
constexpr uint32_t PAC_MAX_ENTRIES = (UINT32_MAX - PAC_HEADER_SIZE) / PAC_ENTRY_SIZE;

// Why a name cannot be an entry that the extractor writes ("" when it can): empty, longer
// than 63 bytes, holding a zero byte, or leaving the current directory (pac_name_escapes by
// the rule of every system; the Windows rules are entry_name_verdict's, entry_names.h).
std::string pac_name_refusal(const std::string& name);

// The archive's first bytes, up to where the first entry's stored bytes begin: the header,
// then either zeros where the plain directory goes (filled in by pac_directory_bytes once all
// entries are known), or, with a packed directory, a 68-byte gap of zeros whose last 4 bytes
// (offset 76) hold PAC_PACKED_MARKER.
std::vector<uint8_t> pac_head(const PacWriteOptions& options, uint32_t entry_count);

// The stored bytes of one entry under method. Never empty, since an entry of stored_size 0
// is skipped by the extractor: an empty content is stored as one zero byte under the stored
// method and as an LZSS stream of one empty flag byte, and zlib-or-stored keeps zlib's form
// for it. zlib-or-stored keeps the content as it is when zlib's form is not smaller. Every
// method other than 1 to 4 stores the content as it is. zlib streams are zlib_stream's at
// zlib_level. Returns false with a reason when zlib fails (stored is then empty). The
// method's whole-file encoder in pac_encoding.h, which also makes large files in pieces.
bool encode_pac_entry(PacMethod method, const uint8_t* data, size_t size, std::vector<uint8_t>& stored,
                      std::string& why, int zlib_level = ZLIB_LEVEL_DEFAULT);

// Fills entry for an entry whose stored bytes start at offset (64 bits). Returns false, with
// a reason in message, when a size or the entry's end lies beyond 32 bits or the name is
// longer than PAC_NAME_MAX_LENGTH bytes.
bool make_pac_entry(const std::string& name, uint64_t offset, uint64_t unpacked_size, uint64_t stored_size,
                    PacEntry& entry, std::string& message);

// The directory as entry_count x 76 bytes.
std::vector<uint8_t> pac_directory_bytes(const std::vector<PacEntry>& entries);

// What follows the last entry's stored bytes: nothing for a plain directory; for a packed one
// the directory Huffman-coded with every byte bit-inverted, then its length L.
std::vector<uint8_t> pac_tail(const PacWriteOptions& options, const std::vector<PacEntry>& entries);

// The whole archive in memory. Names are stored as given (not checked against
// pac_name_refusal, so tests can build hostile archives). Returns an empty vector when the
// files do not fit the 32-bit layout, a name is longer than PAC_NAME_MAX_LENGTH bytes or zlib
// fails.
std::vector<uint8_t> build_pac(const std::vector<PacInputFile>& files, const PacWriteOptions& options);
