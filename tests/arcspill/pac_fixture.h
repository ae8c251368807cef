// Hand-made ".pac" archives and streams for the arcspill tests, field by field, so that a
// test can build archives no packer would write: wrong sizes, offsets past the end, packed
// directories that do not decode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

struct FixtureEntry {
    std::string name;  // copied into the 64-byte field (all 64 bytes may be used)
    Bytes stored;      // the stored bytes, placed after the directory (or header)
    uint32_t unpacked_size = 0;
    // When set, used instead of the computed field values.
    bool fixed_offset = false;
    uint32_t offset = 0;
    bool fixed_stored_size = false;
    uint32_t stored_size = 0;
};

FixtureEntry fixture_entry(const std::string& name, const Bytes& stored, uint32_t unpacked_size);

// Bits appended most significant first, as the Huffman-tree stream reads them.
struct FixtureBits {
    Bytes out;
    int used = 8;  // bits used in the last byte
    void put(uint32_t value, int count);
    size_t bit_size() const { return out.size() * 8 - static_cast<size_t>(8 - used); }
};

// A plain archive: header, the directory at offset 12, then every entry's stored bytes in
// order. entry_count defaults to the number of entries.
Bytes plain_archive(uint32_t method, const std::vector<FixtureEntry>& entries, uint32_t first_word = 0);

// A packed archive: header, the stored bytes from offset 12, then the directory coded with
// huff_identity_stream and bit-inverted, then its length.
Bytes packed_archive(uint32_t method, const std::vector<FixtureEntry>& entries, uint32_t first_word = 0);

// The 76-byte directory records of entries whose data starts at data_start.
Bytes directory_bytes(const std::vector<FixtureEntry>& entries, uint32_t data_start);

// A Huffman-tree stream for data with the full balanced tree of 256 leaves in byte order:
// every code is the byte itself, eight bits.
Bytes huff_identity_stream(const Bytes& data);

// An LZSS stream of literals only.
Bytes lzss_literal_stream(const Bytes& data);

// zlib's compress of data.
Bytes zlib_stream(const Bytes& data);

Bytes inverted(Bytes data);
void put_u32(Bytes& data, size_t at, uint32_t value);
