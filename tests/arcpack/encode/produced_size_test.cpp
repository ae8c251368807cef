// The archive reader's count of what an entry's stream produced before any fill, on streams
// the encoders made, whole and cut: what arcpack verify reports as "decodes to N of its M
// bytes".
#include <gtest/gtest.h>

#include <fcntl.h>

#include "huff_encode.h"
#include "io_primitives.h"
#include "le_bytes.h"
#include "lzss_encode.h"
#include "pac_reader.h"
#include "pac_writer.h"
#include "test_support.h"

namespace {

// Reads the single entry of an archive whose entry holds stored (not empty) as its stored
// bytes under method, with the given unpacked_size.
PacEntryData read_single_entry(PacMethod method, const Bytes& stored, uint32_t unpacked_size)
{
    Bytes archive = build_pac({{"e", stored}}, {PAC_METHOD_STORED, false, 0});
    EXPECT_FALSE(archive.empty());
    store_u32le(archive.data() + PAC_HEADER_METHOD, method);
    store_u32le(archive.data() + PAC_HEADER_SIZE + PAC_ENTRY_UNPACKED_SIZE, unpacked_size);
    TempDir dir;
    write_bytes(dir.file("a.pac"), archive);
    UniqueFd fd(io_open(dir.file("a.pac"), O_RDONLY));
    PacDirectory directory;
    std::string message;
    EXPECT_TRUE(read_pac_directory(fd.get(), archive.size(), directory, message)) << message;
    PacEntryData data;
    read_pac_entry(fd.get(), archive.size(), method, directory.entries.at(0), data);
    EXPECT_EQ(data.status, PAC_ENTRY_OK);
    return data;
}

TEST(ProducedSize, CountsWhatTheStreamProduces)
{
    Bytes text(500);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("abcde fgh"[i % 9]);
    Bytes lzss = lzss_encode(text.data(), text.size());
    Bytes huff = huff_encode(text.data(), text.size());
    Bytes single = huff_encode(Bytes(10, 7).data(), 10);
    struct Case {
        const char* label;
        PacMethod method;
        Bytes stored;
        uint32_t unpacked;
        uint64_t produced;
    } cases[] = {
        {"lzss whole", PAC_METHOD_LZSS, lzss, 500, 500},
        {"lzss asked for more", PAC_METHOD_LZSS, lzss, 501, 500},
        {"lzss asked for less", PAC_METHOD_LZSS, lzss, 100, 100},
        {"lzss beyond what any stream of its size gives", PAC_METHOD_LZSS, lzss, 0xFFFFFFFFu, 500},
        {"lzss cut", PAC_METHOD_LZSS, Bytes(lzss.begin(), lzss.begin() + 5), 500, 4},
        {"huffman whole", PAC_METHOD_HUFFMAN, huff, 500, 500},
        // The padding bits of the last byte decode one byte more.
        {"huffman asked for more than its bits", PAC_METHOD_HUFFMAN, huff, 0xFFFFFFFFu, 501},
        {"huffman single leaf repeats", PAC_METHOD_HUFFMAN, single, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"huffman single leaf, asked for little", PAC_METHOD_HUFFMAN, single, 3, 3},
        {"huffman tree cut", PAC_METHOD_HUFFMAN, Bytes(huff.begin(), huff.begin() + 3), 500, 0},
        {"huffman one byte", PAC_METHOD_HUFFMAN, Bytes{0x00}, 5, 0},
        {"lzss flag byte without items", PAC_METHOD_LZSS, Bytes{0x00}, 5, 0},
        {"stored, all there", PAC_METHOD_STORED, text, 500, 500},
        {"stored, fewer bytes than its size", PAC_METHOD_STORED, text, 600, 500},
        {"stored, more bytes than its size", PAC_METHOD_STORED, text, 300, 300},
        {"zlib-or-stored, equal sizes", PAC_METHOD_ZLIB_OR_STORED, text, 500, 500},
    };
    for (const Case& c : cases) {
        PacEntryData data = read_single_entry(c.method, c.stored, c.unpacked);
        EXPECT_EQ(data.produced_size, c.produced) << c.label;
        EXPECT_LE(data.produced_size, pac_content_size(data)) << c.label;
    }
}

TEST(ProducedSize, ZlibCountsItsOutput)
{
    Bytes text = bytes_of("zlib zlib zlib zlib zlib zlib zlib zlib zlib zlib\n");
    std::vector<uint8_t> stream;
    std::string why;
    ASSERT_TRUE(encode_pac_entry(PAC_METHOD_ZLIB, text.data(), text.size(), stream, why)) << why;
    for (PacMethod method : {PAC_METHOD_ZLIB, PAC_METHOD_ZLIB_OR_STORED}) {
        EXPECT_EQ(read_single_entry(method, stream, static_cast<uint32_t>(text.size())).produced_size, text.size());
        // Asked for more than the stream holds: zlib's own count, with Z_OK.
        EXPECT_EQ(read_single_entry(method, stream, static_cast<uint32_t>(text.size()) + 9).produced_size, text.size());
    }
}

}  // namespace
