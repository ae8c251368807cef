// The streamed decoding gives what the whole-entry reading gives (full_limit 0): the same
// content, produced size and status, for every method, damaged entries included, whatever the
// chunk sizes, whether sunk or taken a piece at a time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <random>
#include <zlib.h>

#include "huff_encode.h"
#include "lzss_encode.h"
#include "pac_fixture.h"
#include "pac_reader.h"
#include "pac_stream.h"
#include "io_primitives.h"

namespace {

// Bytes 0 to 96 cycle through a to g, 97 to 193 are zero and 194 to 290 are noise, then the
// pattern repeats. The generator is drawn from only in the noise stretches, and its seed makes the
// same data come back on every run.
Bytes mixed_data(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        // Runs, text-like bytes and noise, so that every method has matches and literals.
        uint32_t kind = (i / 97) % 3;
        data[i] = kind == 0 ? static_cast<uint8_t>('a' + i % 7) : kind == 1 ? 0 : static_cast<uint8_t>(random());
    }
    return data;
}

// The content read_pac_entry gives with a full_limit of 0, its fill spelt out.
Bytes whole_content(const PacEntryData& d)
{
    Bytes content = d.bytes;
    // Both sides are compared with their fill expanded, so the two readings may split the content
    // differently between decoded bytes and fill and still agree.
    content.insert(content.end(), d.fill_size, d.fill_byte);
    return content;
}

// content ends with the fill, so it can be longer than result.sunk_size by result.fill_size.
struct Streamed {
    PacStreamResult result;
    Bytes content;
};

Streamed streamed(int fd, uint64_t size, PacMethod method, const PacEntry& e, const PacStreamLimits& limits)
{
    Streamed s;
    s.result = stream_pac_entry(
        fd, size, method, e,
        [&](const uint8_t* data, size_t n) {
            // A piece handed to the sink may be as large as the larger of the two chunk sizes:
            // {100, 65536} allows 65536 bytes, {7, 3} allows 7.
            EXPECT_LE(n, limits.output_chunk > limits.input_chunk ? limits.output_chunk : limits.input_chunk);
            s.content.insert(s.content.end(), data, data + n);
            return true;
        },
        limits);
    // This comes before the fill is appended, because sunk_size counts only the bytes that went
    // through the sink.
    EXPECT_EQ(s.result.sunk_size, s.content.size());
    s.content.insert(s.content.end(), s.result.fill_size, s.result.fill_byte);
    return s;
}

// An archive written to a temporary folder, open, its directory read.
struct OpenArchive {
    // Members are destroyed in reverse order, so fd goes before dir.
    TempDir dir;
    UniqueFd fd;
    uint64_t size = 0;
    PacDirectory directory;
};

// Returns void because the ASSERT macros leave the function with a bare return. That only ends
// this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void open_archive(OpenArchive& a, const Bytes& archive)
{
    write_bytes(a.dir.file("a.pac"), archive);
    a.fd.reset(open(a.dir.file("a.pac").c_str(), O_RDONLY));
    ASSERT_TRUE(a.fd);
    a.size = archive.size();
    std::string message;
    ASSERT_TRUE(read_pac_directory(a.fd.get(), a.size, a.directory, message)) << message;
}

// The stored bytes and the claimed unpacked size are set independently, so a shape can claim more
// or less than its bytes decode to. The method is a plain number, which lets a shape use one that
// has no name here.
struct Shape {
    const char* label;
    uint32_t method;
    Bytes stored;
    uint32_t unpacked;
};

std::vector<Shape> shapes()
{
    // 70000 bytes exceed the largest explicit chunk used below, 65536, so the full content can't
    // pass in one such chunk.
    const Bytes data = mixed_data(70000, 1);
    const Bytes small = mixed_data(300, 2);
    Bytes lzss = lzss_encode(data.data(), data.size());
    Bytes huff = huff_encode(data.data(), data.size());
    Bytes zlib = zlib_stream(data);
    // Half of the stream is gone, and with it the check value at its end.
    Bytes cut_zlib(zlib.begin(), zlib.begin() + static_cast<long>(zlib.size() / 2));
    Bytes bad_check = zlib;
    // A zlib stream ends with the Adler-32 of its output, so flipping this bit leaves the
    // compressed data intact and makes only the final check fail.
    if (!bad_check.empty()) bad_check.back() ^= 1;
    Bytes bad_block = zlib;
    // Bytes 0 and 1 are the zlib header, so byte 2 opens the first block: bit 0 is the last-block
    // flag and bits 1 and 2 are the type. Setting both type bits gives 3, which deflate reserves.
    if (bad_block.size() > 2) bad_block[2] |= 0x06;  // block type 3
    // The bits are 0010 0000 1000 0000: after the first one, the next eight are 0100 0001, which
    // is 0x41.
    Bytes leaf = {0x20, 0x80};                       // a tree that is one leaf: byte 0x41
    const uint32_t n = static_cast<uint32_t>(data.size());
    // With n at 70000, the claims reach from 0 and 17 through n / 3 = 23333 up to n + 123457 =
    // 193457, so both an early stop and a shortfall are met.
    return {
        {"stored whole", PAC_METHOD_STORED, data, n},
        {"stored, unpacked smaller", PAC_METHOD_STORED, data, n - 1000},
        {"stored, unpacked larger", PAC_METHOD_STORED, small, 5000},
        {"lzss", PAC_METHOD_LZSS, lzss, n},
        {"lzss claiming more", PAC_METHOD_LZSS, lzss, n + 123457},
        {"lzss claiming less", PAC_METHOD_LZSS, lzss, n / 3},
        {"lzss cut", PAC_METHOD_LZSS, Bytes(lzss.begin(), lzss.begin() + 1001), n},
        {"lzss of noise", PAC_METHOD_LZSS, mixed_data(5000, 3), 40000},
        {"huffman", PAC_METHOD_HUFFMAN, huff, n},
        {"huffman claiming more", PAC_METHOD_HUFFMAN, huff, n + 99},
        {"huffman claiming less", PAC_METHOD_HUFFMAN, huff, 17},
        {"huffman cut", PAC_METHOD_HUFFMAN, Bytes(huff.begin(), huff.begin() + 2000), n},
        {"huffman identity", PAC_METHOD_HUFFMAN, huff_identity_stream(small), 300},
        {"huffman single leaf", PAC_METHOD_HUFFMAN, leaf, 100000},
        {"huffman tree cut", PAC_METHOD_HUFFMAN, {0xFF}, 10},
        {"huffman of noise", PAC_METHOD_HUFFMAN, mixed_data(3000, 4), 30000},
        {"zlib", PAC_METHOD_ZLIB, zlib, n},
        {"zlib claiming less", PAC_METHOD_ZLIB, zlib, n - 1},
        {"zlib claiming 0", PAC_METHOD_ZLIB, zlib, 0},
        {"zlib claiming more", PAC_METHOD_ZLIB, zlib, n + 1},
        {"zlib cut", PAC_METHOD_ZLIB, cut_zlib, n},
        {"zlib check value", PAC_METHOD_ZLIB, bad_check, n},
        {"zlib block type 3", PAC_METHOD_ZLIB, bad_block, n},
        {"zlib of noise", PAC_METHOD_ZLIB, small, 1000},
        {"zlib-or-stored stored", PAC_METHOD_ZLIB_OR_STORED, small, 300},
        {"zlib-or-stored zlib", PAC_METHOD_ZLIB_OR_STORED, zlib, n},
        {"method 7 reads as stored", 7, small, 200},
    };
}

// Runs check on every shape's archive, whole and with the archive ending inside the entry's
// stored bytes, with what the whole-entry reading gives for it.
void for_each_shape(const std::function<void(const OpenArchive&, PacMethod, const PacEntryData&)>& check)
{
    for (const Shape& shape : shapes()) {
        for (bool truncated : {false, true}) {
            SCOPED_TRACE(std::string(shape.label) + (truncated ? ", archive cut" : ""));
            Bytes archive = plain_archive(shape.method, {fixture_entry("e", shape.stored, shape.unpacked)});
            // Half the stored size is taken off the archive's end while the directory still
            // records the full size: 300 stored bytes lose 150. A one-byte entry loses 1 / 2 = 0
            // bytes, so both of its passes read the same archive.
            if (truncated) archive.erase(archive.end() - static_cast<long>(shape.stored.size() / 2), archive.end());
            OpenArchive a;
            ASSERT_NO_FATAL_FAILURE(open_archive(a, archive));
            const auto method = static_cast<PacMethod>(shape.method);
            PacEntryData whole;
            // The reference reading is made once per archive; the last argument is the full_limit
            // of 0.
            read_pac_entry(a.fd.get(), a.size, method, a.directory.entries[0], whole, 0);
            // A fatal assertion inside check only returns from that call, so the remaining shapes
            // are still run.
            check(a, method, whole);
        }
    }
}

TEST(PacStream, SameContentAndStatusAsTheWholeEntry)
{
    // {1, 1} puts a boundary at every byte. 7 and 3 share no factor, so input and output
    // boundaries drift against each other, and the wide pairs have one side much larger than the
    // other.
    const PacStreamLimits limits[] = {
        PacStreamLimits{},           PacStreamLimits{1, 1},       PacStreamLimits{7, 3},
        PacStreamLimits{4096, 1000}, PacStreamLimits{100, 65536},
    };
    for_each_shape([&](const OpenArchive& a, PacMethod method, const PacEntryData& whole) {
        const Bytes expected = whole_content(whole);
        for (const PacStreamLimits& l : limits) {
            SCOPED_TRACE(testing::Message() << "chunks " << l.input_chunk << "/" << l.output_chunk);
            Streamed s = streamed(a.fd.get(), a.size, method, a.directory.entries[0], l);
            EXPECT_FALSE(s.result.stopped);
            EXPECT_EQ(s.result.status, whole.status);
            EXPECT_EQ(s.result.zlib_status, whole.zlib_status);
            EXPECT_EQ(s.result.produced_size, whole.produced_size);
            // The sizes are compared first and fatally. The contents are then compared as one
            // bool, so a mismatch is reported without listing their bytes.
            ASSERT_EQ(s.content.size(), expected.size());
            EXPECT_TRUE(s.content == expected);
        }
    });
}

// Taken a piece at a time, in pieces of every size (a fixed room, or a room that changes from
// call to call), the decoding gives the same content and result as the whole-entry reading;
// each call fills its room unless the decoding ends in it.
TEST(PacStream, PiecesOfAnySizeGiveTheSameContent)
{
    for_each_shape([&](const OpenArchive& a, PacMethod method, const PacEntryData& whole) {
        // A room of 0 isn't passed on: it selects the changing rooms of 1 to 9000 bytes.
        for (size_t room : {size_t{1}, size_t{7}, size_t{4096}, size_t{0}}) {
            SCOPED_TRACE(testing::Message() << "room " << (room == 0 ? "changing" : std::to_string(room)));
            // Seeding from the produced size makes the sequence of rooms repeat for a given shape.
            std::mt19937 pick(static_cast<uint32_t>(whole.produced_size));
            PacStreamDecoder decoder;
            // Neither 1000 nor 1 may cap what a call returns, since the rooms of up to 9000 bytes
            // below must still be filled.
            start_pac_stream(decoder, a.fd.get(), a.size, method, a.directory.entries[0], PacStreamLimits{1000, 1});
            Bytes content;
            // The buffer is larger than the largest room, 9000, so asked never runs past it.
            Bytes piece(70000);
            while (!decoder.finished) {
                const size_t asked = room != 0 ? room : 1 + pick() % 9000;
                const size_t got = next_pac_stream(decoder, piece.data(), asked);
                if (!decoder.finished) {
                    // This is fatal because a decoder that kept returning nothing without
                    // finishing would leave the loop running for ever.
                    ASSERT_EQ(got, asked);
                }
                content.insert(content.end(), piece.begin(), piece.begin() + static_cast<long>(got));
            }
            EXPECT_EQ(next_pac_stream(decoder, piece.data(), 10), 0u) << "nothing once finished";
            const PacStreamResult& r = decoder.result;
            EXPECT_FALSE(decoder.work) << "no memory held once finished";
            EXPECT_EQ(r.sunk_size, content.size());
            EXPECT_EQ(r.status, whole.status);
            EXPECT_EQ(r.zlib_status, whole.zlib_status);
            EXPECT_EQ(r.produced_size, whole.produced_size);
            // The fill isn't among the pieces returned, so it is added here, after sunk_size has
            // been compared with the pieces alone.
            content.insert(content.end(), r.fill_size, r.fill_byte);
            EXPECT_TRUE(content == whole_content(whole));
        }
    });
}

// A checkpoint saved after any call (inside an LZSS reference, between the bits of a Huffman
// code, inside a zlib block) takes the decoding up again there: the rest of the content and
// the result in the end are the whole decoding's, for every shape, damaged ones included, and
// whatever the chunk sizes of the decoding resumed.
TEST(PacStream, ResumedFromACheckpointGivesTheRestExactly)
{
    for_each_shape([&](const OpenArchive& a, PacMethod method, const PacEntryData& whole) {
        const Bytes expected = whole_content(whole);
        const PacEntry& entry = a.directory.entries[0];
        std::mt19937 pick(static_cast<uint32_t>(whole.produced_size) + 5);
        std::vector<PacStreamCheckpoint> checkpoints;
        PacStreamDecoder decoder;
        const PacStreamLimits limits{1000, 1};
        start_pac_stream(decoder, a.fd.get(), a.size, method, entry, limits);
        Bytes piece(70000);
        for (size_t call = 0; !decoder.finished; ++call) {
            PacStreamCheckpoint checkpoint;
            // Saving comes before each call, so the first chance to save is at offset 0, before
            // anything is decoded. A refused save is simply left out of the list.
            if (save_pac_stream(decoder, checkpoint)) {
                // The size of the saved state must follow from the method alone, wherever in the
                // entry it was taken.
                EXPECT_EQ(checkpoint.state.size(), pac_checkpoint_size(checkpoint.method));
                checkpoints.push_back(checkpoint);
            }
            // The first 40 calls take 1, 2, 3, 1, ... bytes, 79 in all, so checkpoints are dense
            // at the start. Later rooms of up to 9000 bytes spread them over the rest.
            next_pac_stream(decoder, piece.data(), call < 40 ? 1 + call % 3 : 1 + pick() % 9000);
        }
        PacStreamCheckpoint none;
        EXPECT_FALSE(save_pac_stream(decoder, none)) << "nothing to keep once finished";
        // Each checkpoint is resumed under the limits it was saved with, under the defaults and
        // under very small chunks, so it can't depend on the first decoder's chunk boundaries.
        for (const PacStreamLimits& resumed_limits : {limits, PacStreamLimits{}, PacStreamLimits{7, 3}}) {
            for (const PacStreamCheckpoint& checkpoint : checkpoints) {
                SCOPED_TRACE(testing::Message()
                             << "from " << checkpoint.content_offset << ", chunk " << resumed_limits.input_chunk);
                // A fresh decoder gets nothing from the one that saved except the checkpoint.
                PacStreamDecoder resumed;
                resume_pac_stream(resumed, a.fd.get(), a.size, method, entry, checkpoint, resumed_limits);
                Bytes content;
                while (!resumed.finished) {
                    const size_t got = next_pac_stream(resumed, piece.data(), 1 + pick() % 20000);
                    content.insert(content.end(), piece.begin(), piece.begin() + static_cast<long>(got));
                }
                const PacStreamResult& r = resumed.result;
                // sunk_size counts from the start of the entry, not from the checkpoint: resuming
                // at 100 and taking 200 bytes must give 300.
                EXPECT_EQ(r.sunk_size, checkpoint.content_offset + content.size());
                EXPECT_EQ(r.status, whole.status);
                EXPECT_EQ(r.zlib_status, whole.zlib_status);
                EXPECT_EQ(r.produced_size, whole.produced_size);
                content.insert(content.end(), r.fill_size, r.fill_byte);
                // This guards the iterator arithmetic below, which would be undefined for an
                // offset past the end of expected.
                ASSERT_LE(checkpoint.content_offset, expected.size());
                EXPECT_TRUE(content ==
                            Bytes(expected.begin() + static_cast<long>(checkpoint.content_offset), expected.end()));
            }
        }
    });
}

// A decoder started again reads from the entry's first byte.
TEST(PacStream, StartedAgainItBeginsAnew)
{
    const Bytes data = mixed_data(30000, 6);
    const Bytes stored = lzss_encode(data.data(), data.size());
    OpenArchive a;
    ASSERT_NO_FATAL_FAILURE(open_archive(
        a, plain_archive(PAC_METHOD_LZSS, {fixture_entry("e", stored, static_cast<uint32_t>(data.size()))})));
    PacStreamDecoder decoder;
    Bytes piece(data.size());
    start_pac_stream(decoder, a.fd.get(), a.size, PAC_METHOD_LZSS, a.directory.entries[0]);
    ASSERT_EQ(next_pac_stream(decoder, piece.data(), 12345), 12345u);
    // The second start is made on the same decoder in mid-entry. Had it gone on from byte 12345,
    // only 17655 bytes would be left and the count below would fail.
    start_pac_stream(decoder, a.fd.get(), a.size, PAC_METHOD_LZSS, a.directory.entries[0]);
    ASSERT_EQ(next_pac_stream(decoder, piece.data(), piece.size()), data.size());
    EXPECT_TRUE(piece == data);
    EXPECT_EQ(decoder.result.sunk_size, data.size());
}

TEST(PacStream, EntryLargerThanTheArchiveIsNotRead)
{
    Bytes archive = plain_archive(PAC_METHOD_LZSS, {fixture_entry("e", Bytes(10, 0xFF), 80)});
    // The patch goes in before open_archive reads the directory: the entry then claims 1073741824
    // stored bytes where 10 are present. The directory must still be readable, since the refusal
    // is expected from the streaming call.
    put_u32(archive, 12 + PAC_ENTRY_STORED_SIZE, 1u << 30);
    OpenArchive a;
    ASSERT_NO_FATAL_FAILURE(open_archive(a, archive));
    const int fd = a.fd.get();
    const PacDirectory& directory = a.directory;
    bool called = false;
    // The sink assigns true to called and returns it, so it would accept data; the flag shows
    // whether it was reached at all.
    PacStreamResult r = stream_pac_entry(fd, archive.size(), PAC_METHOD_LZSS, directory.entries[0],
                                         [&](const uint8_t*, size_t) { return called = true; });
    EXPECT_EQ(r.status, PAC_ENTRY_TOO_LARGE);
    EXPECT_FALSE(called);
    // Both sizes are unsigned, so the sum covers the two at once: no bytes sunk and no fill
    // reported.
    EXPECT_EQ(r.sunk_size + r.fill_size, 0u);
}

TEST(PacStream, ASinkThatFailsStopsTheDecoding)
{
    const Bytes data = mixed_data(50000, 5);
    for (uint32_t method : {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_HUFFMAN, PAC_METHOD_ZLIB}) {
        SCOPED_TRACE(method);
        Bytes stored = method == PAC_METHOD_LZSS      ? lzss_encode(data.data(), data.size())
                       : method == PAC_METHOD_HUFFMAN ? huff_encode(data.data(), data.size())
                       : method == PAC_METHOD_ZLIB    ? zlib_stream(data)
                                                      : data;
        Bytes archive = plain_archive(method, {fixture_entry("e", stored, static_cast<uint32_t>(data.size()))});
        OpenArchive a;
        ASSERT_NO_FATAL_FAILURE(open_archive(a, archive));
        const int fd = a.fd.get();
        const PacDirectory& directory = a.directory;
        int calls = 0;
        // The sink accepts its first piece and refuses its second. Exactly 2 calls means it isn't
        // called again after refusing, though 50000 bytes would need many more pieces of this
        // size.
        PacStreamResult r = stream_pac_entry(
            fd, archive.size(), static_cast<PacMethod>(method), directory.entries[0],
            [&](const uint8_t*, size_t) { return ++calls < 2; }, PacStreamLimits{1000, 1000});
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(calls, 2);
    }
}

}  // namespace
