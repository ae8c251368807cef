// Reading a ".pac" archive's directory and entries from an open descriptor, without writing
// anything and without ending the program: the extractor, the packer's list and verify, and
// the fuzz harness all go through these. Reads are positional (io_pread): the descriptor's
// file position is not used, so several threads may read one archive at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pac_format.h"

enum PacPlacement {
    PAC_PLACEMENT_PLAIN,   // directory right behind the header
    PAC_PLACEMENT_PACKED,  // Huffman-coded, bit-inverted, at the tail
};

struct PacDirectory {
    PacHeader header;
    PacPlacement placement = PAC_PLACEMENT_PLAIN;
    std::vector<PacEntry> entries;  // entry_count entries, in directory order
};

// Whether a file of this mode (st_mode) can be read as an archive at the offsets its directory
// names. A directory opens read-only but holds no archive (error EISDIR); a pipe or a socket
// cannot be read at offsets (ESPIPE). Either would otherwise read as an empty archive.
bool pac_file_kind_readable(unsigned mode, int& error);

// The reasons read_pac_directory gives (formats of their numbers), one line each, without a
// line break.
constexpr const char* REASON_PLAIN_PAST_END = "directory of %u entries runs past the end of the archive";
constexpr const char* REASON_NO_TAIL_LENGTH = "archive too short to hold a packed directory length";
constexpr const char* REASON_TAIL_PAST_START = "packed directory length %u runs past the start of the archive";
constexpr const char* REASON_TAIL_TOO_SMALL = "packed directory of %u bytes cannot hold %u entries";
constexpr const char* REASON_TAIL_MALFORMED = "packed directory does not decode into %u entries";

// Reads the header and the directory of an archive of archive_size bytes. Returns false for
// an archive whose directory cannot be read whole, with a one-line reason (no line break) in
// message; nothing is allocated beyond what the archive can back:
//   - plain (the value at offset 76 equals 12 + 76 x entry_count): 12 + 76 x entry_count must
//     not exceed the archive's size;
//   - packed: the archive holds the 4-byte length L, L + 4 does not exceed its size, the L
//     bytes can hold the directory at one bit or more per directory byte (76 x entry_count
//     <= 8 x L), and they decode into all 76 x entry_count bytes with a tree of at most 256
//     internal nodes.
// A header cut short reads as zeros (an archive shorter than 12 bytes may thus have no entry).
bool read_pac_directory(int fd, uint64_t archive_size, PacDirectory& directory, std::string& message);

enum PacEntryStatus {
    PAC_ENTRY_OK,
    PAC_ENTRY_TRUNCATED,   // the stored bytes run past the archive's end; missing bytes are zero
    PAC_ENTRY_ZLIB_ERROR,  // the zlib stream failed; zlib_status holds uncompress's code for it (zlib_inflate)
    PAC_ENTRY_TOO_LARGE,   // stored_size larger than the whole archive: not read at all
};

// An entry's content is bytes followed by fill_size copies of fill_byte. The fill is only
// used past PAC_FULL_CONTENT_LIMIT bytes, for the part of unpacked_size that the method
// cannot produce from stored_size bytes (a stored entry's zero tail, the zeros after an LZSS
// or Huffman stream has ended) or that repeats one byte (a Huffman stream whose tree is a
// single leaf): content up to that limit is always whole in bytes.
//
// produced_size is how much of that content the method produced from the stored bytes: the
// LZSS or Huffman-tree stream's output before it ended (a Huffman tree that is a single leaf
// produces every byte), zlib's output, or the stored bytes copied. Anything after it is zeros
// that the extractor writes for bytes the entry does not hold.
struct PacEntryData {
    std::vector<uint8_t> bytes;
    uint64_t fill_size = 0;
    uint8_t fill_byte = 0;
    uint64_t produced_size = 0;
    PacEntryStatus status = PAC_ENTRY_OK;  // TRUNCATED wins over ZLIB_ERROR; zlib_status tells both
    int zlib_status = 0;
};

constexpr uint64_t PAC_FULL_CONTENT_LIMIT = uint64_t{64} << 20;

// The content's length: the output length.
inline uint64_t pac_content_size(const PacEntryData& data) { return data.bytes.size() + data.fill_size; }

// Decodes stored bytes by the archive's method into out, whole (resized to the output length,
// up to unpacked_size: the caller vouches for that size). Returns zlib's status for the zlib
// methods, 0 (Z_OK) otherwise.
int decode_pac_entry(PacMethod method, const uint8_t* src, size_t stored_size, uint32_t unpacked_size,
                     std::vector<uint8_t>& out);

// Reads one entry's stored bytes (stored_size must be non-zero) and decodes them. full_limit
// replaces PAC_FULL_CONTENT_LIMIT (the fuzz harness keeps its allocations small with it).
void read_pac_entry(int fd, uint64_t archive_size, PacMethod method, const PacEntry& entry, PacEntryData& out,
                    uint64_t full_limit = PAC_FULL_CONTENT_LIMIT);
