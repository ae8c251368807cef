/*
 * Compresses samples through zlib_stream and reads them back with zlib's own uncompress, so
 * whichever compressor a level uses has to produce a standard stream. Further tests pin the size
 * of the empty stream, the compressor behind each level and how levels outside the range are
 * treated. The last one compares streams made on several threads with streams made beforehand on
 * one.
 */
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
    // length goes in as the room available and comes back as the bytes written, so the spare byte
    // would show a stream that holds too much.
    int status = uncompress(back.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    EXPECT_EQ(status, Z_OK) << label;
    ASSERT_EQ(length, data.size()) << label;
    back.resize(length);
    EXPECT_TRUE(back == data) << label;
}

// Adds sizes on both sides of the 31 and 32 byte boundary, and larger text and image data, to the
// samples the other encoders use.
std::vector<Sample> zlib_samples()
{
    std::vector<Sample> samples = encoder_samples();
    samples.push_back({"empty", {}});
    samples.push_back({"one byte", {0x41}});
    samples.push_back({"31 bytes", bench_data(BENCH_TEXT, 31, 1)});  // the last size zlib compresses
    samples.push_back({"32 bytes", bench_data(BENCH_TEXT, 32, 1)});
    // 3 << 19 is 1572864 bytes.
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
            // A successful call must leave the message untouched.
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
        // A null pointer is accepted with a size of 0. The 8 bytes are a two-byte header, a
        // two-byte empty block and a four-byte checksum. The same vector is passed at each level,
        // so its size stays at 8 only if a call replaces the earlier contents.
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
    // The nearest-level rule has to show in the bytes as well as in the name: level 12 must give
    // the stream of 9, and -3 the stream of 1.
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
    // The elements are int because vector<bool> packs its values into shared words, and threads
    // writing neighbouring ones would race.
    std::vector<int> same(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < same.size(); ++t) {
        // t is captured by value, as the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            Bytes a, b;
            std::string w;
            bool ok = true;
            // Switching between image at level 6 and text at level 9 makes each later round reuse
            // compressors that have already handled other data. After a first mismatch the
            // remaining calls are skipped.
            for (int round = 0; round < 3; ++round) {
                ok = ok && zlib_stream(image.data(), image.size(), 6, b, w) && b == expected_image;
                ok = ok && zlib_stream(text.data(), text.size(), 9, a, w) && a == expected_text;
            }
            same[t] = ok;
        });
    }
    // The results are read only after every thread has been joined.
    for (std::thread& th : threads) th.join();
    for (int s : same) EXPECT_TRUE(s);
}

}  // namespace
