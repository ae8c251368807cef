#include <gtest/gtest.h>

#include <thread>
#include <zlib.h>

#include "bench_data.h"
#include "sample_data.h"
#include "zlib_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// zlib's uncompress into exactly the original size; the status and length must both be right.
void expect_uncompress_reads(const Bytes& stream, const Bytes& data, const std::string& label)
{
    Bytes back(data.size() + 1);  // room for one byte more: a stream may not run past its content
    uLongf length = static_cast<uLongf>(back.size());
    int status = uncompress(back.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    EXPECT_EQ(status, Z_OK) << label;
    ASSERT_EQ(length, data.size()) << label;
    back.resize(length);
    EXPECT_TRUE(back == data) << label;
}

std::vector<Sample> zlib_samples()
{
    std::vector<Sample> samples = encoder_samples();
    samples.push_back({"empty", {}});
    samples.push_back({"one byte", {0x41}});
    samples.push_back({"31 bytes", bench_data(BENCH_TEXT, 31, 1)});  // the last size zlib compresses
    samples.push_back({"32 bytes", bench_data(BENCH_TEXT, 32, 1)});
    samples.push_back({"image 1.5 MiB", bench_data(BENCH_IMAGE, 3 << 19, 2)});
    samples.push_back({"text 300 kB", bench_data(BENCH_TEXT, 300000, 3)});
    return samples;
}

TEST(ZlibStream, EveryLevelRoundTripsThroughUncompress)
{
    for (const Sample& sample : zlib_samples()) {
        for (int level = ZLIB_LEVEL_MIN; level <= ZLIB_LEVEL_MAX; ++level) {
            std::string label = sample.label + ", level " + std::to_string(level);
            Bytes stream;
            std::string why;
            ASSERT_TRUE(zlib_stream(sample.data.data(), sample.data.size(), level, stream, why))
                << label << ": " << why;
            EXPECT_EQ(why, "");
            expect_uncompress_reads(stream, sample.data, label);
        }
    }
}

TEST(ZlibStream, EmptyInputIsZlibsEightByteStream)
{
    Bytes stream;
    std::string why;
    for (int level = ZLIB_LEVEL_MIN; level <= ZLIB_LEVEL_MAX; ++level) {
        ASSERT_TRUE(zlib_stream(nullptr, 0, level, stream, why));
        EXPECT_EQ(stream.size(), 8u) << "level " << level;
    }
}

TEST(ZlibStream, CompressorByLevel)
{
    for (int level = ZLIB_LEVEL_MIN; level <= 3; ++level) EXPECT_STREQ(zlib_stream_compressor(level), "zlib");
        // Levels 4 to 9: libdeflate's compressor when the build has it.
#if KIT_HAVE_LIBDEFLATE
    const std::string upper = "libdeflate";
#else
    const std::string upper = "zlib";
#endif
    EXPECT_EQ(zlib_stream_compressor(4), upper);
    for (int level = 5; level <= ZLIB_LEVEL_MAX; ++level) EXPECT_EQ(zlib_stream_compressor(level), upper);
    // Outside 1..9 a level counts as the nearest one.
    EXPECT_STREQ(zlib_stream_compressor(0), "zlib");
    EXPECT_EQ(zlib_stream_compressor(12), upper);
    Bytes data = bench_data(BENCH_TEXT, 5000, 1), at_nine, at_twelve, at_one, at_zero;
    std::string why;
    ASSERT_TRUE(zlib_stream(data.data(), data.size(), 9, at_nine, why));
    ASSERT_TRUE(zlib_stream(data.data(), data.size(), 12, at_twelve, why));
    ASSERT_TRUE(zlib_stream(data.data(), data.size(), 1, at_one, why));
    ASSERT_TRUE(zlib_stream(data.data(), data.size(), -3, at_zero, why));
    EXPECT_EQ(at_nine, at_twelve);
    EXPECT_EQ(at_one, at_zero);
}

TEST(ZlibStream, SameStreamOnEveryThread)
{
    // Each thread keeps compressors of its own: the stream must not depend on which one, or on
    // what it compressed before.
    Bytes text = bench_data(BENCH_TEXT, 200000, 4), image = bench_data(BENCH_IMAGE, 200000, 5);
    Bytes expected_text, expected_image;
    std::string why;
    ASSERT_TRUE(zlib_stream(text.data(), text.size(), 9, expected_text, why));
    ASSERT_TRUE(zlib_stream(image.data(), image.size(), 6, expected_image, why));
    std::vector<int> same(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < same.size(); ++t) {
        threads.emplace_back([&, t] {
            Bytes a, b;
            std::string w;
            bool ok = true;
            for (int round = 0; round < 3; ++round) {
                ok = ok && zlib_stream(image.data(), image.size(), 6, b, w) && b == expected_image;
                ok = ok && zlib_stream(text.data(), text.size(), 9, a, w) && a == expected_text;
            }
            same[t] = ok;
        });
    }
    for (std::thread& th : threads) th.join();
    for (int s : same) EXPECT_TRUE(s);
}

// Inputs that are cut into pieces: image rows with stretches of noise (compressible, quick to
// compress at every level), and noise alone.
Bytes piece_input(size_t size, bool noise_only, uint32_t seed)
{
    if (noise_only) return bench_data(BENCH_NOISE, size, seed);
    Bytes data = bench_data(BENCH_IMAGE, size, seed);
    const Bytes noise = bench_data(BENCH_NOISE, 100000, seed + 1);
    for (size_t at = 300000; at + noise.size() <= size; at += 1500000)
        std::copy(noise.begin(), noise.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    return data;
}

// The sizes around the pieces' edges: the largest input made as one stream, one byte more (a
// last piece of one byte), a last piece one byte short of whole, whole pieces only (no empty
// last piece), and three pieces and some.
const uint64_t PIECE_EDGE_SIZES[] = {ZLIB_PIECES_ABOVE, ZLIB_PIECES_ABOVE + 1, 2 * ZLIB_PIECE_SIZE - 1,
                                     2 * ZLIB_PIECE_SIZE, 3 * ZLIB_PIECE_SIZE + 12345};

TEST(ZlibPieces, RangesCoverTheInputOnce)
{
    for (uint64_t size : {uint64_t{0}, uint64_t{1}, ZLIB_PIECES_ABOVE, ZLIB_PIECES_ABOVE + 1, 2 * ZLIB_PIECE_SIZE,
                          2 * ZLIB_PIECE_SIZE + 1, uint64_t{UINT32_MAX}}) {
        SCOPED_TRACE(size);
        const uint64_t count = zlib_piece_count(size);
        EXPECT_EQ(count, size <= ZLIB_PIECES_ABOVE ? 1 : (size + ZLIB_PIECE_SIZE - 1) / ZLIB_PIECE_SIZE);
        uint64_t at = 0;
        for (uint64_t k = 0; k < count; ++k) {
            const ZlibPieceRange r = zlib_piece_range(size, k);
            EXPECT_EQ(r.begin, at);
            if (size > 0) {
                EXPECT_GT(r.end, r.begin) << "no empty piece";
            }
            EXPECT_LE(r.end - r.begin, count == 1 ? size : ZLIB_PIECE_SIZE);
            EXPECT_EQ(r.read_begin, r.begin - std::min(r.begin, ZLIB_PIECE_WINDOW));
            EXPECT_EQ(r.last, k + 1 == count);
            at = r.end;
        }
        EXPECT_EQ(at, size);
    }
}

// One size per test, so that the sizes spread over ctest's jobs.
struct ZlibPieceEdgeTest : testing::TestWithParam<uint64_t> {};

TEST_P(ZlibPieceEdgeTest, StreamsRoundTrip)
{
    // At zlib's levels (a piece primed with the 32 KiB before it) and libdeflate's: the stream
    // reads back through uncompress; its head is zlib's for the level, its end the Adler-32 of
    // the whole input; and each piece made from its own read range alone, in any order, joins
    // into the same stream.
    const uint64_t size = GetParam();
    {
        for (bool noise_only : {false, true}) {
            const Bytes data = piece_input(static_cast<size_t>(size), noise_only, static_cast<uint32_t>(size));
            for (int level : {1, 3, 4, 9}) {
                const std::string label =
                    std::to_string(size) + (noise_only ? " noise" : " mixed") + ", level " + std::to_string(level);
                SCOPED_TRACE(label);
                Bytes stream;
                std::string why;
                ASSERT_TRUE(zlib_stream(data.data(), data.size(), level, stream, why)) << why;
                expect_uncompress_reads(stream, data, label);
                Bytes small;
                ASSERT_TRUE(zlib_stream(data.data(), 100, level, small, why));
                EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 2), Bytes(small.begin(), small.begin() + 2));
                const uint32_t adler = static_cast<uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
                EXPECT_EQ(Bytes(stream.end() - 4, stream.end()),
                          (Bytes{static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                 static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)}));
                const uint64_t count = zlib_piece_count(size);
                if (count == 1) continue;
                std::vector<ZlibPiece> pieces(count);
                for (uint64_t k = count; k-- > 0;) {
                    const ZlibPieceRange r = zlib_piece_range(size, k);
                    const Bytes read(data.begin() + static_cast<std::ptrdiff_t>(r.read_begin),
                                     data.begin() + static_cast<std::ptrdiff_t>(r.end));
                    ASSERT_TRUE(zlib_encode_piece(read.data(), r, level, pieces[k], why)) << why;
                }
                ZlibJoin join;
                Bytes joined, part;
                for (uint64_t k = 0; k < count; ++k) {
                    const ZlibPieceRange r = zlib_piece_range(size, k);
                    zlib_join_piece(join, level, pieces[k], r.end - r.begin, r.last, part);
                    joined.insert(joined.end(), part.begin(), part.end());
                }
                EXPECT_TRUE(joined == stream);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ZlibPieces, ZlibPieceEdgeTest, testing::ValuesIn(PIECE_EDGE_SIZES));

TEST(ZlibPieces, EveryPieceButTheLastEndsOnAByteWithAnEmptyStoredBlock)
{
    const uint64_t size = 2 * ZLIB_PIECE_SIZE + 1000;
    const Bytes data = piece_input(static_cast<size_t>(size), false, 7);
    for (int level : {2, 9}) {
        SCOPED_TRACE(level);
        for (uint64_t k = 0; k < zlib_piece_count(size); ++k) {
            const ZlibPieceRange r = zlib_piece_range(size, k);
            ZlibPiece piece;
            std::string why;
            ASSERT_TRUE(zlib_encode_piece(data.data() + r.read_begin, r, level, piece, why)) << why;
            ASSERT_GE(piece.deflate.size(), 5u);
            const Bytes tail(piece.deflate.end() - 4, piece.deflate.end());
            if (r.last) {
                EXPECT_NE(tail, (Bytes{0x00, 0x00, 0xFF, 0xFF}));
            } else {
                EXPECT_EQ(tail, (Bytes{0x00, 0x00, 0xFF, 0xFF}));
            }
            // A piece inflates to its bytes after the window before it; the last one ends the
            // stream there.
            z_stream s{};
            ASSERT_EQ(inflateInit2(&s, -15), Z_OK);
            ASSERT_EQ(inflateSetDictionary(&s, data.data() + r.read_begin, static_cast<uInt>(r.begin - r.read_begin)),
                      Z_OK);
            Bytes back(static_cast<size_t>(r.end - r.begin) + 1);
            s.next_in = piece.deflate.data();
            s.avail_in = static_cast<uInt>(piece.deflate.size());
            s.next_out = back.data();
            s.avail_out = static_cast<uInt>(back.size());
            const int status = inflate(&s, Z_SYNC_FLUSH);
            EXPECT_EQ(status, r.last ? Z_STREAM_END : Z_OK);
            EXPECT_EQ(s.avail_in, 0u);
            EXPECT_EQ(s.total_out, r.end - r.begin);
            inflateEnd(&s);
            back.resize(s.total_out);
            EXPECT_TRUE(back == Bytes(data.begin() + static_cast<std::ptrdiff_t>(r.begin),
                                      data.begin() + static_cast<std::ptrdiff_t>(r.end)));
            EXPECT_EQ(piece.adler, adler32(1, back.data(), static_cast<uInt>(back.size())));
        }
    }
}

TEST(ZlibPieces, ZlibsPiecesAreMadeWithTheBytesBeforeThem)
{
    // A second piece that repeats the 16 KiB before it, over and over: under zlib's levels its
    // first bytes are references into the piece before only when primed with it.
    const size_t period = 16384;
    const Bytes noise = bench_data(BENCH_NOISE, static_cast<size_t>(ZLIB_PIECE_SIZE), 11);
    Bytes data = noise;
    while (data.size() < 2 * ZLIB_PIECE_SIZE)
        data.insert(data.end(), noise.end() - static_cast<std::ptrdiff_t>(period), noise.end());
    data.resize(static_cast<size_t>(2 * ZLIB_PIECE_SIZE));
    const ZlibPieceRange primed = zlib_piece_range(data.size(), 1);
    ASSERT_EQ(primed.begin - primed.read_begin, ZLIB_PIECE_WINDOW);
    ZlibPieceRange alone = primed;
    alone.read_begin = alone.begin;
    for (int level : {1, 3}) {
        SCOPED_TRACE(level);
        ZlibPiece with_window, without;
        std::string why;
        ASSERT_TRUE(zlib_encode_piece(data.data() + primed.read_begin, primed, level, with_window, why)) << why;
        ASSERT_TRUE(zlib_encode_piece(data.data() + alone.read_begin, alone, level, without, why)) << why;
        EXPECT_LT(with_window.deflate.size() + period / 2, without.deflate.size());
    }
}

}  // namespace
