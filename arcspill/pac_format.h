// The ".pac" archive layout. All integers are unsigned 32-bit little-endian.
//
//   header (12 bytes):  first_word | entry_count | method
//   directory:          entry_count entries of 76 bytes:
//                       name (64 bytes, NUL-ended) | offset | unpacked_size | stored_size
//
// The directory lies either plain right behind the header (offset 12), or packed at the tail:
// the last 4 bytes hold L, the L bytes before them are a Huffman-tree stream, every byte
// bit-inverted, that decodes to the entry_count x 76 directory bytes. Which one an archive
// uses is decided by a single test: the directory is plain exactly when the 32-bit value at
// offset 76 (the first entry's offset, read as if the directory were plain) equals
// 12 + 76 x entry_count.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "le_bytes.h"

constexpr uint32_t PAC_HEADER_SIZE = 12;
constexpr uint32_t PAC_ENTRY_SIZE = 76;
constexpr uint32_t PAC_NAME_SIZE = 64;
constexpr uint32_t PAC_TAIL_LENGTH_SIZE = 4;  // L, the packed directory's length, at the very end

// Field offsets inside the header and inside one directory entry.
constexpr uint32_t PAC_HEADER_FIRST_WORD = 0;
constexpr uint32_t PAC_HEADER_ENTRY_COUNT = 4;
constexpr uint32_t PAC_HEADER_METHOD = 8;
constexpr uint32_t PAC_ENTRY_NAME = 0;
constexpr uint32_t PAC_ENTRY_OFFSET = 64;
constexpr uint32_t PAC_ENTRY_UNPACKED_SIZE = 68;
constexpr uint32_t PAC_ENTRY_STORED_SIZE = 72;

// Part of the kit's stable interface: keep these names and values (CONTRIBUTING.md).
// The archive-wide entry method. Every value other than 1 to 4 is stored.
using PacMethod = uint32_t;
constexpr PacMethod PAC_METHOD_STORED = 0;
constexpr PacMethod PAC_METHOD_LZSS = 1;
constexpr PacMethod PAC_METHOD_HUFFMAN = 2;
constexpr PacMethod PAC_METHOD_ZLIB = 3;
constexpr PacMethod PAC_METHOD_ZLIB_OR_STORED = 4;

// Part of the kit's stable interface: keep its name and its fields' names and meanings (CONTRIBUTING.md).
struct PacHeader {
    uint32_t first_word = 0;  // never read by the extractor
    uint32_t entry_count = 0;
    PacMethod method = PAC_METHOD_STORED;
};

// Part of the kit's stable interface: keep its name and its fields' names and meanings (CONTRIBUTING.md).
struct PacEntry {
    uint8_t name[PAC_NAME_SIZE] = {};
    uint32_t offset = 0;
    uint32_t unpacked_size = 0;
    uint32_t stored_size = 0;
};

// The offset at which a plain directory's first entry's data begins, in 64 bits.
inline uint64_t pac_plain_data_start(uint32_t entry_count)
{
    return PAC_HEADER_SIZE + uint64_t{PAC_ENTRY_SIZE} * entry_count;
}

inline PacHeader parse_pac_header(const uint8_t* p)
{
    PacHeader h;
    h.first_word = load_u32le(p + PAC_HEADER_FIRST_WORD);
    h.entry_count = load_u32le(p + PAC_HEADER_ENTRY_COUNT);
    h.method = load_u32le(p + PAC_HEADER_METHOD);
    return h;
}

inline void store_pac_header(uint8_t* p, const PacHeader& h)
{
    store_u32le(p + PAC_HEADER_FIRST_WORD, h.first_word);
    store_u32le(p + PAC_HEADER_ENTRY_COUNT, h.entry_count);
    store_u32le(p + PAC_HEADER_METHOD, h.method);
}

inline PacEntry parse_pac_entry(const uint8_t* p)
{
    PacEntry e;
    memcpy(e.name, p + PAC_ENTRY_NAME, PAC_NAME_SIZE);
    e.offset = load_u32le(p + PAC_ENTRY_OFFSET);
    e.unpacked_size = load_u32le(p + PAC_ENTRY_UNPACKED_SIZE);
    e.stored_size = load_u32le(p + PAC_ENTRY_STORED_SIZE);
    return e;
}

inline void store_pac_entry(uint8_t* p, const PacEntry& e)
{
    memcpy(p + PAC_ENTRY_NAME, e.name, PAC_NAME_SIZE);
    store_u32le(p + PAC_ENTRY_OFFSET, e.offset);
    store_u32le(p + PAC_ENTRY_UNPACKED_SIZE, e.unpacked_size);
    store_u32le(p + PAC_ENTRY_STORED_SIZE, e.stored_size);
}

// The entry's name: its bytes up to the first zero byte, or all 64 when there is none.
inline std::string pac_entry_name(const PacEntry& e)
{
    const void* nul = memchr(e.name, 0, PAC_NAME_SIZE);
    size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - e.name) : PAC_NAME_SIZE;
    return std::string(reinterpret_cast<const char*>(e.name), length);
}
