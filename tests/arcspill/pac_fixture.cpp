/*
 * Builds archives in memory from lists of entries, in two layouts. The plain one is header,
 * directory, stored data; the packed one is header, stored data, then the directory as an inverted
 * Huffman stream followed by its packed length. Both take their directory from directory_bytes and
 * differ in the data start they pass.
 */
#include "pac_fixture.h"

#include <cstring>
#include <zlib.h>

#include "le_bytes.h"
#include "pac_format.h"

namespace {

// Writes the tree in pre-order. count must be a power of two: 3 would lose the last value, and 0
// would recurse without end. From 0 and 256, every leaf sits at depth 8 and its code equals its
// value.
void balanced_tree(FixtureBits& w, uint32_t first, uint32_t count)
{
    if (count == 1) {
        w.put(0, 1);
        w.put(first, 8);
        return;
    }
    w.put(1, 1);
    balanced_tree(w, first, count / 2);
    balanced_tree(w, first + count / 2, count / 2);
}

}  // namespace

void FixtureBits::put(uint32_t value, int count)
{
    // Highest bit first. A byte is added only once a bit needs it, so 1, 0 and then 0x41 in eight
    // bits give 0x90 0x40 in an empty writer.
    for (int i = count - 1; i >= 0; --i) {
        if (used == 8) {
            out.push_back(0);
            used = 0;
        }
        if ((value >> i) & 1) out.back() |= static_cast<uint8_t>(0x80 >> used);
        ++used;
    }
}

FixtureEntry fixture_entry(const std::string& name, const Bytes& stored, uint32_t unpacked_size)
{
    FixtureEntry e;
    e.name = name;
    e.stored = stored;
    e.unpacked_size = unpacked_size;
    return e;
}

void put_u32(Bytes& data, size_t at, uint32_t value) { store_u32le(data.data() + at, value); }

Bytes inverted(Bytes data)
{
    for (uint8_t& b : data) b = static_cast<uint8_t>(~b);
    return data;
}

Bytes directory_bytes(const std::vector<FixtureEntry>& entries, uint32_t data_start)
{
    Bytes dir(entries.size() * PAC_ENTRY_SIZE, 0);
    uint32_t offset = data_start;
    for (size_t i = 0; i < entries.size(); ++i) {
        const FixtureEntry& e = entries[i];
        PacEntry record;
        // A name that fills the field or is longer is cut there, with no terminating zero.
        memcpy(record.name, e.name.data(), e.name.size() < PAC_NAME_SIZE ? e.name.size() : PAC_NAME_SIZE);
        record.offset = e.fixed_offset ? e.offset : offset;
        record.unpacked_size = e.unpacked_size;
        record.stored_size = e.fixed_stored_size ? e.stored_size : static_cast<uint32_t>(e.stored.size());
        store_pac_entry(dir.data() + i * PAC_ENTRY_SIZE, record);
        // Advances by the real stored length even if the record holds a fixed offset or size, so
        // later entries still point at their own data.
        offset += static_cast<uint32_t>(e.stored.size());
    }
    return dir;
}

static Bytes header(uint32_t first_word, uint32_t count, uint32_t method)
{
    Bytes h(PAC_HEADER_SIZE);
    store_pac_header(h.data(), PacHeader{first_word, count, method});
    return h;
}

Bytes plain_archive(uint32_t method, const std::vector<FixtureEntry>& entries, uint32_t first_word)
{
    uint32_t count = static_cast<uint32_t>(entries.size());
    Bytes a = header(first_word, count, method);
    Bytes dir = directory_bytes(entries, static_cast<uint32_t>(pac_plain_data_start(count)));
    a.insert(a.end(), dir.begin(), dir.end());
    for (const FixtureEntry& e : entries) a.insert(a.end(), e.stored.begin(), e.stored.end());
    return a;
}

Bytes packed_archive(uint32_t method, const std::vector<FixtureEntry>& entries, uint32_t first_word)
{
    Bytes a = header(first_word, static_cast<uint32_t>(entries.size()), method);
    for (const FixtureEntry& e : entries) a.insert(a.end(), e.stored.begin(), e.stored.end());
    Bytes packed = inverted(huff_identity_stream(directory_bytes(entries, PAC_HEADER_SIZE)));
    a.insert(a.end(), packed.begin(), packed.end());
    append_u32le(a, static_cast<uint32_t>(packed.size()));
    return a;
}

Bytes huff_identity_stream(const Bytes& data)
{
    FixtureBits w;
    balanced_tree(w, 0, 256);
    for (uint8_t b : data) w.put(b, 8);
    return w.out;
}

Bytes lzss_literal_stream(const Bytes& data)
{
    Bytes out;
    for (size_t i = 0; i < data.size(); ++i) {
        // A set flag bit means a literal, so 0xFF covers eight; a shorter last group leaves its
        // upper flags unused.
        if (i % 8 == 0) out.push_back(0xFF);
        out.push_back(data[i]);
    }
    return out;
}

Bytes zlib_stream(const Bytes& data)
{
    // compressBound gives the worst-case size; compress then replaces length with the actual one.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length);
    compress(out.data(), &length, data.data(), static_cast<uLong>(data.size()));
    out.resize(length);
    return out;
}
