/*
 * Writes hand-made archives to a temporary directory, opens them, and checks what the directory
 * reader and the entry reader return. Most tests follow the same path: build the bytes, open them
 * through OpenArchive, read the directory, then pass one of its entries to read_pac_entry and
 * compare status, bytes and fill. Descriptor and size are handed over separately, so a test can
 * also claim a size that the file does not have.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "file_io.h"
#include "pac_fixture.h"
#include "pac_reader.h"
#include "test_support.h"

namespace {

// An archive on disk, open for reading.
struct OpenArchive {
    TempDir dir;
    int fd = -1;
    uint64_t size = 0;
    // The body of the destructor runs before members are destroyed, so the descriptor is closed
    // before dir goes away.
    explicit OpenArchive(const Bytes& bytes)
    {
        write_bytes(dir.file("a.pac"), bytes);
        fd = open_or_exit(dir.file("a.pac"), OPEN_READ_FLAGS, 0);
        size = bytes.size();
    }
    ~OpenArchive() { close(fd); }
};

FixtureEntry entry(const std::string& name, const Bytes& stored, uint32_t unpacked)
{
    return fixture_entry(name, stored, unpacked);
}

TEST(PacReader, DirectoryInBothPlacements)
{
    const std::vector<FixtureEntry> entries = {entry("one", bytes_of("1"), 1), entry("two", bytes_of("22"), 2)};
    for (bool packed : {false, true}) {
        OpenArchive a(packed ? packed_archive(4, entries, 77) : plain_archive(4, entries, 77));
        PacDirectory dir;
        std::string message;
        ASSERT_TRUE(read_pac_directory(a.fd, a.size, dir, message)) << message;
        EXPECT_EQ(dir.placement, packed ? PAC_PLACEMENT_PACKED : PAC_PLACEMENT_PLAIN);
        EXPECT_EQ(dir.header.first_word, 77u);
        EXPECT_EQ(dir.header.method, 4u);
        ASSERT_EQ(dir.entries.size(), 2u);
        EXPECT_EQ(pac_entry_name(dir.entries[1]), "two");
        // Packed data starts right after the 12-byte header, so the second entry sits at 12 + 1 =
        // 13. In the plain form two 76-byte records (152 bytes) come first, giving 165.
        EXPECT_EQ(dir.entries[1].offset, packed ? 13u : 12u + 152u + 1u);
        EXPECT_EQ(dir.entries[1].stored_size, 2u);
    }
}

TEST(PacReader, ArchiveSizeTooSmallForATailLength)
{
    // Reachable through the interface only: entries claimed, the size said to be 3 bytes.
    Bytes bytes = plain_archive(0, {entry("x", bytes_of("x"), 1)});
    // The single record starts at 12, so offset 76 is 64 bytes into it.
    put_u32(bytes, 76, 0);
    OpenArchive a(bytes);
    PacDirectory dir;
    std::string message;
    // The size argument decides here, not the real length of the file, which is far longer than 3
    // bytes.
    EXPECT_FALSE(read_pac_directory(a.fd, 3, dir, message));
    EXPECT_EQ(message, "archive too short to hold a packed directory length");
}

// Rebuilds the full content from its two parts: the bytes held in memory, then fill_size copies of
// fill_byte.
Bytes content(const PacEntryData& data)
{
    Bytes all = data.bytes;
    all.resize(all.size() + data.fill_size, data.fill_byte);
    return all;
}

// Past the limit, only what the method can produce from the stored bytes is held in memory;
// the content is the same as the whole decoding.
TEST(PacReader, ContentPastTheLimitIsAFill)
{
    struct Case {
        const char* label;
        uint32_t method;
        Bytes stored;
        uint32_t unpacked;
        uint64_t limit;
        size_t held;
        uint8_t fill_byte;
    };
    const Bytes zlib_q = zlib_stream(Bytes(5000, 'q'));
    // With a finite unpacked size, held is the larger of the limit and what the stored bytes can
    // yield, capped at the unpacked size. Two LZSS bytes yield at most 2 * 9 = 18, above the limit
    // of 4. Read from the top bit, 0x2D 0x00 is a 0 bit followed by 0x5A, the repeated leaf; with
    // 0x2D alone that value is incomplete and the fill is 0.
    const std::vector<Case> cases = {
        {"stored, zero tail", 0, bytes_of("abcd"), 100, 16, 16, 0},
        {"stored, limit below the stored bytes", 0, bytes_of("abcdefgh"), 100, 4, 8, 0},
        {"stored, under the limit", 0, bytes_of("abcd"), 100, 1000, 100, 0},
        {"LZSS: 9 bytes per stored byte", 1, {0x01, 'a'}, 100, 4, 18, 0},
        {"Huffman: 8 bytes per stored byte", 2, {0x90, 0x48, 0x4C}, 100, 4, 24, 0},
        {"Huffman single leaf repeats", 2, {0x2D, 0x00}, 100, 4, 16, 0x5A},
        {"Huffman single leaf cut short", 2, {0x2D}, 100, 4, 8, 0},
        {"zlib bounded by its expansion", 3, zlib_q, 0xFFFFFFFF, 0, 5000, 0},
        {"method 4 unequal, bounded", 4, zlib_q, 0xFFFFFFFF, 0, 5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes archive = plain_archive(c.method, {entry("e", c.stored, c.unpacked)});
        OpenArchive a(archive);
        PacDirectory dir;
        std::string message;
        ASSERT_TRUE(read_pac_directory(a.fd, a.size, dir, message));
        PacEntryData data;
        read_pac_entry(a.fd, a.size, c.method, dir.entries[0], data, c.limit);
        EXPECT_EQ(data.status, PAC_ENTRY_OK);
        EXPECT_EQ(data.bytes.size(), c.held);
        EXPECT_EQ(data.fill_byte, c.fill_byte);
        // These rows claim 4294967295 bytes but decode to 5000, so the content is compared
        // directly instead of allocating the claimed size for a whole decoding.
        if (c.unpacked == 0xFFFFFFFF) {
            EXPECT_EQ(content(data), Bytes(5000, 'q'));
            continue;
        }
        EXPECT_EQ(pac_content_size(data), c.unpacked);
        Bytes whole;
        EXPECT_EQ(decode_pac_entry(c.method, c.stored.data(), c.stored.size(), c.unpacked, whole), Z_OK);
        EXPECT_EQ(content(data), whole);
    }
}

TEST(PacReader, EntryStatuses)
{
    FixtureEntry too_large = entry("big", bytes_of("x"), 1);
    too_large.fixed_stored_size = true;
    // The archive is 12 + 3 * 76 + 6 = 246 bytes long, so 1000 exceeds all of it. The entry "cut"
    // claims just 4 bytes, of which 2 exist at the end, and gets the truncated status instead.
    too_large.stored_size = 1000;
    FixtureEntry truncated = entry("cut", bytes_of("xy"), 4);
    truncated.fixed_stored_size = true;
    truncated.stored_size = 4;
    Bytes archive = plain_archive(3, {too_large, entry("bad", bytes_of("xyz"), 3), truncated});
    OpenArchive a(archive);
    PacDirectory dir;
    std::string message;
    ASSERT_TRUE(read_pac_directory(a.fd, a.size, dir, message));
    // One object serves every read below, so each call must replace the status and bytes of the
    // one before.
    PacEntryData data;
    read_pac_entry(a.fd, a.size, 3, dir.entries[0], data);
    EXPECT_EQ(data.status, PAC_ENTRY_TOO_LARGE);
    EXPECT_TRUE(data.bytes.empty());
    read_pac_entry(a.fd, a.size, 3, dir.entries[1], data);
    EXPECT_EQ(data.status, PAC_ENTRY_ZLIB_ERROR);
    EXPECT_EQ(data.zlib_status, Z_DATA_ERROR);
    read_pac_entry(a.fd, a.size, 3, dir.entries[2], data);
    EXPECT_EQ(data.status, PAC_ENTRY_TRUNCATED);  // wins over the zlib error it also has
    EXPECT_NE(data.zlib_status, Z_OK);
    // The method comes from the argument, not the archive header, which says 3. Stored without
    // compression, the two missing bytes appear as zeros.
    read_pac_entry(a.fd, a.size, 0, dir.entries[2], data);
    EXPECT_EQ(data.status, PAC_ENTRY_TRUNCATED);
    EXPECT_EQ(data.bytes, (Bytes{'x', 'y', 0, 0}));
}

}  // namespace
