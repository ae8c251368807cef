// Reading a ".pac" archive's directory and entries from an open descriptor, without writing
// anything and without ending the program: the extractor, the packer's list and verify, and
// the fuzz harness all go through these.
#pragma once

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

// Reads the header and the directory of an archive of archive_size bytes. Returns false for
// an archive whose directory cannot be read whole, with a one-line reason (no line break) in
// message; nothing is allocated beyond what the archive can back.
bool read_pac_directory(int fd, uint64_t archive_size, PacDirectory& directory, std::string& message);

enum PacEntryStatus {
    PAC_ENTRY_OK,
    PAC_ENTRY_TRUNCATED,   // the stored bytes run past the archive's end; missing bytes are zero
    PAC_ENTRY_ZLIB_ERROR,  // uncompress failed; zlib_status holds its code
    PAC_ENTRY_TOO_LARGE,   // stored_size larger than the whole archive: not read at all
};

struct PacEntryData {
    std::vector<uint8_t> bytes;  // the content to write; its size is the output length
    PacEntryStatus status = PAC_ENTRY_OK;
    int zlib_status = 0;
};

// Decodes stored bytes by the archive's method into out (resized to the output length).
// Returns zlib's status for the zlib methods, 0 (Z_OK) otherwise.
int decode_pac_entry(PacMethod method, const uint8_t* src, size_t stored_size, uint32_t unpacked_size,
                     std::vector<uint8_t>& out);

// Reads one entry's stored bytes (stored_size must be non-zero) and decodes them.
void read_pac_entry(int fd, uint64_t archive_size, PacMethod method, const PacEntry& entry, PacEntryData& out);
