#include <gtest/gtest.h>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include "pac_reader.h"
#include "pac_writer.h"
#include "sample_data.h"
#include "stream_decoders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The directory of an archive that build_pac wrote, read back the way the extractor does.
std::vector<PacEntry> directory_of(const Bytes& a, bool* packed)
{
    PacHeader h = parse_pac_header(a.data());
    Bytes dir;
    *packed = !(h.entry_count == 0 || load_u32le(a.data() + 76) == pac_plain_data_start(h.entry_count));
    if (!*packed) {
        dir.assign(a.begin() + PAC_HEADER_SIZE, a.begin() + static_cast<long>(pac_plain_data_start(h.entry_count)));
    } else {
        uint32_t length = load_u32le(a.data() + a.size() - 4);
        Bytes packed_bytes(a.end() - 4 - length, a.end() - 4);
        for (uint8_t& b : packed_bytes) b = static_cast<uint8_t>(~b);
        dir = decode_huff(packed_bytes, size_t{h.entry_count} * PAC_ENTRY_SIZE);
    }
    std::vector<PacEntry> entries;
    for (uint32_t i = 0; i < h.entry_count; ++i) entries.push_back(parse_pac_entry(dir.data() + i * PAC_ENTRY_SIZE));
    return entries;
}

Bytes content_of(const Bytes& a, PacMethod method, const PacEntry& e)
{
    Bytes out;
    EXPECT_EQ(decode_pac_entry(method, a.data() + e.offset, e.stored_size, e.unpacked_size, out), Z_OK);
    return out;
}

std::vector<PacInputFile> sample_files()
{
    std::vector<PacInputFile> files;
    for (const Sample& s : encoder_samples()) {
        std::string name = std::to_string(files.size());
        name.append(".bin");
        files.push_back({name, s.data});
    }
    files.push_back({std::string(63, 'n'), {1, 2, 3}});
    files.push_back({"\x82\xa0\x5c.txt", text_bytes(700, 8)});  // Shift-JIS bytes, kept as they are
    return files;
}

TEST(BuildPac, EveryMethodAndPlacementReadsBack)
{
    std::vector<PacInputFile> files = sample_files();
    for (PacMethod method : {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_HUFFMAN, PAC_METHOD_ZLIB,
                             PAC_METHOD_ZLIB_OR_STORED, PacMethod{5}, PacMethod{0xFFFFFFFF}}) {
        for (bool packed : {false, true}) {
            Bytes a = build_pac(files, {method, packed, 0x12345678});
            ASSERT_FALSE(a.empty());
            PacHeader h = parse_pac_header(a.data());
            EXPECT_EQ(h.first_word, 0x12345678u);
            EXPECT_EQ(h.entry_count, files.size());
            EXPECT_EQ(h.method, method);
            bool seen_packed = false;
            std::vector<PacEntry> entries = directory_of(a, &seen_packed);
            EXPECT_EQ(seen_packed, packed);
            uint64_t next = packed ? PAC_PACKED_DATA_START : pac_plain_data_start(h.entry_count);
            for (size_t i = 0; i < files.size(); ++i) {
                const PacEntry& e = entries[i];
                EXPECT_EQ(pac_entry_name(e), files[i].name);
                EXPECT_EQ(e.offset, next) << "entries lie back to back";
                EXPECT_EQ(e.unpacked_size, files[i].data.size());
                EXPECT_NE(e.stored_size, 0u) << "stored_size 0 would be skipped";
                EXPECT_TRUE(content_of(a, method, e) == files[i].data) << "method " << method << " entry " << i;
                next = uint64_t{e.offset} + e.stored_size;
            }
            // Plain: the archive ends with the last entry; packed: the tail follows it.
            uint64_t tail = packed ? uint64_t{load_u32le(a.data() + a.size() - 4)} + 4 : 0;
            EXPECT_EQ(next + tail, a.size());
        }
    }
}

TEST(BuildPac, ZlibOrStoredKeepsWhatZlibDoesNotShrink)
{
    Bytes noise = noise_bytes(1000, 4);
    Bytes text = text_bytes(1000, 4);
    Bytes a = build_pac({{"noise", noise}, {"text", text}, {"empty", {}}}, {PAC_METHOD_ZLIB_OR_STORED, false, 0});
    bool packed = true;
    std::vector<PacEntry> e = directory_of(a, &packed);
    EXPECT_EQ(e[0].stored_size, 1000u);
    EXPECT_TRUE(Bytes(a.begin() + e[0].offset, a.begin() + e[0].offset + 1000) == noise);
    EXPECT_LT(e[1].stored_size, 1000u);
    EXPECT_EQ(e[2].unpacked_size, 0u);
    EXPECT_EQ(e[2].stored_size, 8u);  // zlib's empty stream: stored_size 0 would be skipped
}

TEST(BuildPac, PackedLayoutBytes)
{
    // One entry "A" holding 3 bytes, packed: header, the 68-byte gap with the marker at 76,
    // the 3 bytes at 80, then the inverted directory stream and L.
    Bytes a = build_pac({{"A", {7, 8, 9}}}, {PAC_METHOD_STORED, true, 0});
    EXPECT_EQ(load_u32le(a.data() + 4), 1u);
    EXPECT_EQ(load_u32le(a.data() + 76), PAC_PACKED_MARKER);
    for (size_t i = 12; i < 76; ++i) EXPECT_EQ(a[i], 0) << i;
    EXPECT_EQ(Bytes(a.begin() + 80, a.begin() + 83), (Bytes{7, 8, 9}));
    uint32_t length = load_u32le(a.data() + a.size() - 4);
    EXPECT_EQ(a.size(), 83u + length + 4);
    // No entry count gives 12 + 76 x count equal to the marker, even modulo 2^32.
    EXPECT_NE(PAC_PACKED_MARKER % 4, 0u);
    // Packed with no entries: header, gap, the empty directory's stream and L.
    Bytes empty = build_pac({}, {PAC_METHOD_LZSS, true, 0});
    EXPECT_EQ(empty.size(), 80u + 2 + 4);
    EXPECT_EQ(Bytes(empty.begin() + 80, empty.end()), (Bytes{0xFF, 0xFF, 2, 0, 0, 0}));
    EXPECT_EQ(build_pac({}, {PAC_METHOD_STORED, false, 0}), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BuildPac, PlainLayoutBytes)
{
    // The 91-byte archive: one entry of 3 bytes at offset 88.
    Bytes a = build_pac({{"abc.txt", {'x', 'y', 'z'}}}, {PAC_METHOD_STORED, false, 0});
    ASSERT_EQ(a.size(), 91u);
    Bytes expected(88, 0);
    store_u32le(expected.data() + 4, 1);
    memcpy(expected.data() + 12, "abc.txt", 7);
    store_u32le(expected.data() + 12 + 64, 88);
    store_u32le(expected.data() + 12 + 68, 3);
    store_u32le(expected.data() + 12 + 72, 3);
    expected.insert(expected.end(), {'x', 'y', 'z'});
    EXPECT_EQ(a, expected);
}

TEST(PacWriter, LimitsAndNames)
{
    PacEntry e;
    std::string why;
    EXPECT_TRUE(make_pac_entry("a", UINT32_MAX - 10, 5, 10, e, why));
    EXPECT_FALSE(make_pac_entry("a", UINT32_MAX - 10, 5, 11, e, why));
    EXPECT_FALSE(make_pac_entry("a", 12, uint64_t{UINT32_MAX} + 1, 1, e, why));
    EXPECT_FALSE(make_pac_entry(std::string(65, 'a'), 12, 1, 1, e, why));
    // The name field keeps a zero byte after the name: 63 bytes fit, 64 do not, and the
    // extractor reads back the same name.
    why.clear();
    EXPECT_FALSE(make_pac_entry(std::string(64, 'a'), 12, 1, 1, e, why));
    EXPECT_EQ(why, "name longer than 63 bytes");
    EXPECT_EQ(why, pac_name_refusal(std::string(64, 'a')));
    EXPECT_TRUE(make_pac_entry(std::string(63, 'a'), 12, 1, 1, e, why));
    EXPECT_EQ(pac_entry_name(e), std::string(63, 'a'));
    EXPECT_EQ(e.name[63], 0);
    EXPECT_TRUE(build_pac({{std::string(64, 'a'), {1}}}, {PAC_METHOD_STORED, false, 0}).empty());
    Bytes longest = build_pac({{std::string(63, 'a'), {1}}}, {PAC_METHOD_STORED, true, 0});
    bool packed = false;
    EXPECT_EQ(pac_entry_name(directory_of(longest, &packed).at(0)), std::string(63, 'a'));

    struct Case {
        std::string name;
        bool refused;
    } cases[] = {
        {"a.txt", false},
        {"dir/a.txt", false},
        {"\x82\x5c", false},
        {std::string(63, 'x'), false},
        {std::string(64, 'x'), true},
        {"", true},
        {"/etc/passwd", true},
        {"\\x", true},
        {"c:x", true},
        {"../x", true},
        {"a\\..\\b", true},
        {std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) EXPECT_EQ(!pac_name_refusal(c.name).empty(), c.refused) << c.name;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define KIT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef KIT_ADDRESS_SANITIZER
namespace {

// The process's address space in bytes, from /proc/self/statm (0 when unknown).
uint64_t address_space_size()
{
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long pages = 0;
    int fields = fscanf(f, "%llu", &pages);
    fclose(f);
    return fields == 1 ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// In the death test's child: caps the address space just above what the process uses, so that
// zlib cannot allocate its compression state (some 256 KiB), and ends with 0 when
// encode_pac_entry reports compress2's Z_MEM_ERROR instead of making an entry. At level 9 the
// compressor is libdeflate's when the build has it, whose state cannot be allocated either.
[[noreturn]] void zlib_without_memory(int level)
{
    const Bytes data(100, 'z');  // long enough for libdeflate
    std::string why;
    std::vector<uint8_t> stored;
    why.reserve(128);
    stored.reserve(256);
    uint64_t used = address_space_size();
    if (used == 0) _exit(3);
    struct rlimit limit = {};
    limit.rlim_cur = limit.rlim_max = used + 64 * 1024;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
    bool ok = encode_pac_entry(PAC_METHOD_ZLIB, data.data(), data.size(), stored, why, level);
    _exit(!ok && stored.empty() && why == "zlib compression failed (insufficient memory)" ? 0 : 1);
}

TEST(PacWriterDeathTest, ZlibOutOfMemoryIsAnError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int level : {1, 9})
        EXPECT_EXIT(zlib_without_memory(level), testing::ExitedWithCode(0), "") << "level " << level;
}

}  // namespace
#endif
