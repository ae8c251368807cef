// The decoders against the encoders, and arcspill on archives written by build_pac.
#include <gtest/gtest.h>

#include <random>

#include "huff_decode.h"
#include "huff_encode.h"
#include "lzss_decode.h"
#include "lzss_encode.h"
#include "pac_writer.h"
#include "test_support.h"

namespace {

// One named input for the round trips. The label appears only in failure traces; data is what gets
// encoded.
struct Sample {
    std::string label;
    Bytes data;
};

std::vector<Sample> samples()
{
    // One engine feeds every random sample in turn, so adding or removing a draw changes the data
    // of all samples built after it.
    std::mt19937 rng(7);
    Bytes noise(20000), text, runs, image;
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    const char* words[] = {"the ", "archive ", "window ", "entry ", "of ", "a ", "stream ", "\n"};
    // Whole words are appended, so the text may pass 30000 by up to 7 bytes.
    while (text.size() < 30000) {
        const char* w = words[rng() % 8];
        text.insert(text.end(), w, w + strlen(w));
    }
    // Run lengths are 0 to 299 over four values; neighbouring runs that draw the same value merge
    // into a longer one.
    for (int i = 0; i < 200; ++i) runs.insert(runs.end(), rng() % 300, static_cast<uint8_t>(rng() % 4));
    // Flat blocks 10 wide and 8 high with noise of 0 to 2. The cast wraps: x = 299, y = 63 gives
    // 36 * 17 = 612, stored as 100 before noise.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 300; ++x) image.push_back(static_cast<uint8_t>((x / 10 + y / 8) * 17 + (rng() % 3)));
    Bytes far;  // repeats exactly 4096 and 4095 bytes back
    for (int i = 0; i < 4096; ++i) far.push_back(static_cast<uint8_t>(rng()));
    far.insert(far.end(), far.begin(), far.begin() + 4000);
    return {{"empty", {}},  {"one byte", {42}},    {"noise", noise},           {"text", text},
            {"runs", runs}, {"image-like", image}, {"zeros", Bytes(10000, 0)}, {"far repeats", far}};
}

TEST(EncoderRoundTrip, Lzss)
{
    for (const Sample& s : samples()) {
        for (LzssParse parse : {LZSS_PARSE_OPTIMAL, LZSS_PARSE_GREEDY}) {
            SCOPED_TRACE(s.label);
            Bytes stream = lzss_encode(s.data.data(), s.data.size(), parse);
            // The 0xCC fill exposes bytes the decoder leaves unwritten; a zeroed buffer would hide
            // them in the zeros sample.
            Bytes out(s.data.size(), 0xCC);
            EXPECT_EQ(lzss_decode(out.data(), stream.data(), stream.size(), out.size()), s.data.size());
            EXPECT_EQ(out, s.data);
        }
    }
}

TEST(EncoderRoundTrip, Huffman)
{
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.label);
        Bytes stream = huff_encode(s.data.data(), s.data.size());
        Bytes out(s.data.size(), 0xCC);
        // Here the output size comes second, whereas lzss_decode takes it last.
        EXPECT_EQ(huff_unpack(out.data(), out.size(), stream.data(), stream.size()), s.data.size());
        EXPECT_EQ(out, s.data);
    }
}

TEST(EncoderRoundTrip, ArcspillExtractsWhatBuildPacWrote)
{
    std::vector<PacInputFile> files;
    int n = 0;
    // Names follow sample order, so a failure on file3.bin points to the text sample.
    for (const Sample& s : samples()) files.push_back({"file" + std::to_string(n++) + ".bin", s.data});
    for (uint32_t method : {0u, 1u, 2u, 3u, 4u}) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "method " << method << (packed ? " packed" : " plain"));
            PacWriteOptions options;
            options.method = method;
            options.packed_directory = packed;
            // Made anew for each archive: in a shared directory, files left by an earlier method
            // could satisfy the checks below.
            TempDir dir;
            write_bytes(dir.file("a.pac"), build_pac(files, options));
            RunResult r = run_program("arcspill", {"a.pac"}, dir.path);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out + r.err, "");
            for (const PacInputFile& f : files) {
                // build_pac stores an empty file with a stored_size of 1 (stored, LZSS) or as
                // zlib's empty stream: every file is written.
                ASSERT_TRUE(file_exists(dir.file(f.name))) << f.name;
                EXPECT_TRUE(read_bytes(dir.file(f.name)) == f.data) << f.name;
            }
        }
    }
}

}  // namespace
