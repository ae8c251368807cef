/*
 * Checks an inflate implementation against zlib's own uncompress: the status, the byte count and
 * the whole destination must agree. Decoding is done in one call or in pieces, and each way leaves
 * a Result that expect_as_zlib compares with the reference. The streams come from hand-built
 * cases, from real compressors, and from blocks written bit by bit while the expected content is
 * tracked alongside. Destinations too short, exact and too long are tried, as are cut and altered
 * streams. The random generators have fixed seeds, so a failing case comes back on the next run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <zlib.h>

#include "zlib_fixtures.h"
#include "zlib_inflate.h"

namespace {

// What one decoder left: its status, its count and the whole destination (the bytes past the
// count included).
struct Result {
    int status = 0;
    size_t count = 0;
    std::vector<uint8_t> dest;
};

Result ours(const std::vector<uint8_t>& stream, size_t dest_size, ZlibInflateBuild build = ZLIB_INFLATE_CHOSEN)
{
    Result r;
    // The destination starts from the same pattern in every decoder, so a stray write past the
    // count shows up when whole destinations are compared.
    r.dest.assign(dest_size, 0xA7);
    // count goes in as the capacity and comes back as the number of bytes produced.
    r.count = dest_size;
    r.status = zlib_inflate_with(r.dest.data(), &r.count, stream.data(), stream.size(), build);
    return r;
}

// The build is printed as its enum number in failure messages.
constexpr ZlibInflateBuild BUILDS[] = {ZLIB_INFLATE_CHOSEN, ZLIB_INFLATE_BASELINE, ZLIB_INFLATE_BYTEWISE};

Result zlibs(const std::vector<uint8_t>& stream, size_t dest_size)
{
    Result r;
    r.dest.assign(dest_size, 0xA7);
    // uncompress takes a pointer to uLongf, which is narrower than size_t on some platforms, so a
    // separate variable is used and copied back.
    uLongf count = dest_size;
    r.status = uncompress(r.dest.data(), &count, stream.data(), static_cast<uLong>(stream.size()));
    r.count = count;
    return r;
}

// The stream decoded a piece at a time: in_piece stream bytes handed over at a time, rooms of
// out_piece bytes. With checkpoint, the record is copied after every call and the decoding goes
// on from the copy (the original is scrambled), as a reader that keeps checkpoints would.
Result streamed(const std::vector<uint8_t>& stream, size_t dest_size, size_t in_piece, size_t out_piece,
                bool checkpoint = false, ZlibInflateBuild build = ZLIB_INFLATE_CHOSEN)
{
    Result r;
    r.dest.assign(dest_size, 0xA7);
    // Both records live on the heap, so the swap below exchanges two pointers and not the records.
    auto z = std::make_unique<ZlibInflateStream>();
    auto copy = std::make_unique<ZlibInflateStream>();
    // The total destination size is given at the start, because later calls only tell the decoder
    // the room of the moment.
    zlib_inflate_begin(*z, dest_size, build);
    size_t at = 0;
    size_t made = 0;
    for (size_t calls = 0; !z->done; ++calls) {
        // n is 0 once the input is used up and room is 0 once the destination is full. The calls
        // go on even so, because the decoder may still have to reach its final status.
        const size_t n = std::min(in_piece, stream.size() - at);
        const size_t room = std::min(out_piece, dest_size - made);
        // The flag marks the piece that reaches the end of the stream. With 11 stream bytes and
        // pieces of 5, taken in full, it is false at 0 and 5 and true at 10, where one byte is
        // left.
        const ZlibInflateStep step =
            zlib_inflate_next(*z, stream.data() + at, n, at + n == stream.size(), r.dest.data() + made, room);
        EXPECT_LE(step.in_used, n);
        EXPECT_LE(step.out_made, room);
        // Only the bytes used are stepped over, so anything the decoder left is offered again in
        // the next call.
        at += step.in_used;
        made += step.out_made;
        if (checkpoint) {
            *copy = *z;
            // Overwriting the original shows that the copy is complete in itself: a pointer back
            // into the old record, for example, would now lead to 0x6B bytes. After the swap the
            // scrambled record is the one overwritten next time.
            memset(static_cast<void*>(z.get()), 0x6B, sizeof *z);
            std::swap(z, copy);
        }
        // This bound keeps a stuck decoder from hanging the test. An 11-byte stream with a
        // destination of 5 is allowed 4 * 16 + 100 = 164 calls.
        if (calls > 4 * (stream.size() + dest_size) + 100) {
            ADD_FAILURE() << "the stream makes no progress";
            break;
        }
    }
    // The record's own totals must match what the separate steps reported, also after it has been
    // copied many times.
    EXPECT_EQ(z->total_in, at);
    EXPECT_EQ(z->total_out, made);
    r.status = z->status;
    r.count = made;
    return r;
}

// Expects every build of zlib_inflate, whole and a piece at a time, to leave what uncompress
// leaves.
void expect_as_zlib(const std::vector<uint8_t>& stream, size_t dest_size, const std::string& what)
{
    // The reference is decoded once and compared with every variant below.
    const Result b = zlibs(stream, dest_size);
    const auto expect_same = [&](const Result& a, const std::string& how) {
        EXPECT_EQ(a.status, b.status) << what << ", destination " << dest_size << ", " << how;
        EXPECT_EQ(a.count, b.count) << what << ", destination " << dest_size << ", " << how;
        EXPECT_TRUE(a.dest == b.dest) << what << ", destination " << dest_size << ", " << how << ": bytes differ";
    };
    for (ZlibInflateBuild build : BUILDS) expect_same(ours(stream, dest_size, build), "build " + std::to_string(build));
    struct Pieces {
        size_t in, out;
        bool checkpoint;
    };
    // The pairs go from single bytes to an output room larger than deflate's 32768-byte window,
    // with and without copying the record. These runs use the default build of streamed.
    const Pieces pieces[] = {{1, 1, false}, {5, 7, true}, {300, 1000, false}, {4096, 65539, true}};
    for (const Pieces& p : pieces) {
        // The products 1 and 35 are under 64, so the two smallest pairs are skipped once stream
        // and destination exceed 100000 bytes together, where they would need too many calls. The
        // larger pairs always run.
        if (p.in * p.out < 64 && stream.size() + dest_size > 100000) continue;
        expect_same(streamed(stream, dest_size, p.in, p.out, p.checkpoint),
                    "streamed " + std::to_string(p.in) + "/" + std::to_string(p.out));
    }
}

// The hand-built streams' results with ample room (40000 bytes), as zlib's inflate gives them;
// ANY_COUNT: the count is only compared with uncompress's.
constexpr size_t ANY_COUNT = SIZE_MAX;
struct Expected {
    int status;
    size_t count;
};
const std::map<std::string, Expected>& expected_results()
{
    // The keys must match the names from hand_built_streams exactly. For a failing stream the
    // count is what was written before the fault. Input that runs out while room is left counts as
    // Z_DATA_ERROR, as uncompress reports it, which is why the cut streams carry that status.
    static const std::map<std::string, Expected> table = {
        {"fixed block", {Z_OK, 5}},
        {"trailing bytes", {Z_OK, 5}},
        {"incorrect header check", {Z_DATA_ERROR, 0}},
        {"unknown compression method", {Z_DATA_ERROR, 0}},
        {"invalid window size", {Z_DATA_ERROR, 0}},
        {"window of 256 bytes", {Z_OK, 5}},
        {"preset dictionary", {Z_DATA_ERROR, 0}},
        {"preset dictionary cut", {Z_DATA_ERROR, 0}},
        {"incorrect data check", {Z_DATA_ERROR, 5}},
        {"header only", {Z_DATA_ERROR, 0}},
        {"check cut", {Z_DATA_ERROR, 5}},
        {"invalid block type", {Z_DATA_ERROR, 0}},
        {"stored block", {Z_OK, 5}},
        {"invalid stored block lengths", {Z_DATA_ERROR, 0}},
        {"stored block cut", {Z_DATA_ERROR, 3}},
        {"empty stored blocks after the output", {Z_OK, 5}},
        {"no last block", {Z_DATA_ERROR, 1}},
        {"fixed length symbol 286", {Z_DATA_ERROR, 1}},
        {"fixed length symbol 287", {Z_DATA_ERROR, 1}},
        {"fixed distance symbol 30", {Z_DATA_ERROR, 1}},
        {"fixed distance symbol 31", {Z_DATA_ERROR, 1}},
        {"short matches at short distances", {Z_OK, ANY_COUNT}},
        {"distance too far back at the start", {Z_DATA_ERROR, 0}},
        {"distance one too far back", {Z_DATA_ERROR, 5}},
        {"distance the whole output", {Z_OK, 263}},
        {"distance 1 run", {Z_OK, 259}},
        {"distance 2", {Z_OK, 222}},
        {"distance 3", {Z_OK, 223}},
        {"distance 7", {Z_OK, 227}},
        {"distance 8", {Z_OK, 228}},
        {"distance 9", {Z_OK, 229}},
        {"distance 15", {Z_OK, 235}},
        {"distance 16", {Z_OK, 236}},
        {"distance 17", {Z_OK, 237}},
        {"distance 32768 after 32768 bytes", {Z_OK, 32768 + 258}},
        {"distance 32768 after 32769 bytes", {Z_OK, 32770 + 258}},
        {"dynamic block", {Z_OK, 5}},
        {"literal/length symbols 287", {Z_DATA_ERROR, 0}},
        {"literal/length symbols 288", {Z_DATA_ERROR, 0}},
        {"distance symbols 31", {Z_DATA_ERROR, 0}},
        {"distance symbols 32", {Z_DATA_ERROR, 0}},
        {"code lengths over-subscribed", {Z_DATA_ERROR, 0}},
        {"code lengths incomplete", {Z_DATA_ERROR, 0}},
        {"code lengths without codewords", {Z_DATA_ERROR, 0}},
        {"repeat first", {Z_DATA_ERROR, 0}},
        {"repeat 16 past the end", {Z_DATA_ERROR, 0}},
        {"repeat 17 past the end", {Z_DATA_ERROR, 0}},
        {"repeat 18 past the end", {Z_DATA_ERROR, 0}},
        {"repeats to the end", {Z_OK, 0}},
        {"missing end-of-block", {Z_DATA_ERROR, 0}},
        {"literal/lengths over-subscribed", {Z_DATA_ERROR, 0}},
        {"literal/lengths incomplete", {Z_DATA_ERROR, 0}},
        {"literal/lengths one two-bit code", {Z_DATA_ERROR, 0}},
        {"literal/length unused codeword", {Z_DATA_ERROR, 0}},
        {"literal/length end of block alone", {Z_OK, 0}},
        {"distances over-subscribed", {Z_DATA_ERROR, 0}},
        {"distances incomplete", {Z_DATA_ERROR, 0}},
        {"distances one two-bit code", {Z_DATA_ERROR, 0}},
        {"distance one code", {Z_OK, 5}},
        {"distance unused codeword", {Z_DATA_ERROR, 1}},
        {"literals without distance codes", {Z_OK, 1}},
        {"distance without distance codes", {Z_DATA_ERROR, 1}},
        {"every length", {Z_OK, ANY_COUNT}},
    };
    return table;
}

TEST(ZlibInflate, HandBuiltStreamsGiveTheirStatus)
{
    const auto& table = expected_results();
    const auto streams = hand_built_streams();
    // With distinct names, equal sizes and the lookup below mean that no stream lacks a result and
    // no result lacks a stream.
    EXPECT_EQ(streams.size(), table.size());
    for (const NamedBytes& s : streams) {
        auto it = table.find(s.name);
        // Fatal, because the iterator is dereferenced below.
        ASSERT_NE(it, table.end()) << s.name << " has no expected result";
        // 40000 bytes leave room to spare after the largest count listed, 32770 + 258 = 33028.
        const Result r = ours(s.bytes, 40000);
        EXPECT_EQ(r.status, it->second.status) << s.name;
        if (it->second.count != ANY_COUNT) {
            EXPECT_EQ(r.count, it->second.count) << s.name;
        }
        expect_as_zlib(s.bytes, 40000, s.name);
    }
}

// What zlib does once the destination is full: it reads on through what needs no room and
// reports a fault it meets there; it stops at the next byte to write (Z_BUF_ERROR); input that
// ends with room left is Z_DATA_ERROR; a destination of 0 takes a stream of at most one byte.
TEST(ZlibInflate, FullDestinationRules)
{
    struct Case {
        const char* stream;
        size_t dest_size;
        int status;
        size_t count;
    };
    // The two sizes for one stream show the order of the checks. At 5 bytes, "distance one too far
    // back" stops for lack of room before its distance is judged; at 6 the distance is judged and
    // refused. "fixed length symbol 286" needs no room to be recognised as invalid, so it is
    // reported even with the destination full.
    const Case cases[] = {
        {"fixed block", 5, Z_OK, 5},
        {"fixed block", 4, Z_BUF_ERROR, 4},
        {"fixed block", 0, Z_DATA_ERROR, 0},
        {"literals without distance codes", 0, Z_OK, 0},
        {"literals without distance codes", 1, Z_OK, 1},
        {"empty stored blocks after the output", 5, Z_OK, 5},
        {"stored block", 2, Z_BUF_ERROR, 2},
        {"fixed length symbol 286", 1, Z_DATA_ERROR, 1},
        {"distance one too far back", 5, Z_BUF_ERROR, 5},
        {"distance one too far back", 6, Z_DATA_ERROR, 5},
        {"incorrect data check", 5, Z_DATA_ERROR, 5},
        {"check cut", 5, Z_BUF_ERROR, 5},
        {"check cut", 6, Z_DATA_ERROR, 5},
        // After its block the stream reads a stored block's header from the padding and the
        // check value, whose lengths do not match: a fault, with the destination full or not.
        {"no last block", 1, Z_DATA_ERROR, 1},
        {"no last block", 2, Z_DATA_ERROR, 1},
        {"distance 1 run", 100, Z_BUF_ERROR, 100},
    };
    std::map<std::string, std::vector<uint8_t>> streams;
    for (const NamedBytes& s : hand_built_streams()) streams[s.name] = s.bytes;
    for (const Case& c : cases) {
        // Checked first because operator[] below would quietly insert an empty stream for an
        // unknown name.
        ASSERT_EQ(streams.count(c.stream), 1u) << c.stream;
        const std::vector<uint8_t>& stream = streams[c.stream];
        const std::string what = std::string(c.stream) + ", destination " + std::to_string(c.dest_size);
        for (ZlibInflateBuild build : BUILDS) {
            const Result r = ours(stream, c.dest_size, build);
            EXPECT_EQ(r.status, c.status) << what;
            EXPECT_EQ(r.count, c.count) << what;
        }
        expect_as_zlib(stream, c.dest_size, what);
    }
}

TEST(ZlibInflate, HandBuiltStreamsMatchZlibAtEverySmallDestination)
{
    for (const NamedBytes& s : hand_built_streams()) {
        // The count zlib reaches with ample room is taken as the stream's natural size, also for
        // streams that end in an error.
        const size_t full = zlibs(s.bytes, 40000).count;
        // A stream of 5 bytes is tried at 0 to 7; one of 33026 bytes only at 0 to 300, with the
        // sizes around its end left to the next loop.
        for (size_t size = 0; size <= std::min<size_t>(full + 2, 300); ++size) expect_as_zlib(s.bytes, size, s.name);
        // Subtracting min(full, 1) keeps an empty output at 0, where full - 1 would wrap to a huge
        // size.
        for (size_t size : {full - std::min<size_t>(full, 1), full, full + 1}) expect_as_zlib(s.bytes, size, s.name);
    }
}

TEST(ZlibInflate, HandBuiltStreamsMatchZlibAtEveryInputCut)
{
    for (const NamedBytes& s : hand_built_streams()) {
        if (s.bytes.size() > 2000) continue;  // the 32768-byte streams: cut in the next test
        for (size_t cut = 0; cut < s.bytes.size(); ++cut) {
            // The part is a vector of its own, so a decoder that reads beyond the cut leaves the
            // vector and doesn't find the stream's real next bytes there.
            const std::vector<uint8_t> part(s.bytes.begin(), s.bytes.begin() + cut);
            for (size_t size : {size_t{0}, size_t{3}, size_t{40000}})
                expect_as_zlib(part, size, s.name + " cut at " + std::to_string(cut));
        }
    }
}

// Streams of one content from every compressor, level and strategy.
std::vector<NamedBytes> compressed_streams(const std::vector<uint8_t>& content)
{
    std::vector<NamedBytes> out;
    // Level 0 stores the content without compressing it, so stored blocks are covered along with
    // the coded ones.
    for (int level = 0; level <= 9; ++level)
        out.push_back({"zlib level " + std::to_string(level), zlib_compress(content, level, Z_DEFAULT_STRATEGY)});
    const std::pair<const char*, int> strategies[] = {
        {"filtered", Z_FILTERED}, {"huffman only", Z_HUFFMAN_ONLY}, {"rle", Z_RLE}, {"fixed", Z_FIXED}};
    for (const auto& [name, strategy] : strategies)
        out.push_back({std::string("zlib ") + name, zlib_compress(content, 6, strategy)});
    // Many blocks: a flush after every line (a block and an empty stored block each), fixed
    // codes flushed every 100 bytes, small blocks of memLevel 1.
    out.push_back({"zlib flushed per line", zlib_compress_flushed(content, 6, Z_DEFAULT_STRATEGY, 0)});
    // The fourth argument sets the flush spacing: 0 for each line, 1 for each byte, and SIZE_MAX
    // for a spacing no content reaches.
    out.push_back({"zlib fixed, flushed every 100", zlib_compress_flushed(content, 6, Z_FIXED, 100)});
    out.push_back({"zlib flushed every byte", zlib_compress_flushed(content, 1, Z_DEFAULT_STRATEGY, 1)});
    out.push_back({"zlib memLevel 1", zlib_compress_flushed(content, 6, Z_DEFAULT_STRATEGY, SIZE_MAX, 1)});
    // The step of 5 gives exactly two window sizes, 9 bits (512 bytes) and 14 bits (16384 bytes).
    for (int bits = 9; bits <= 14; bits += 5)
        out.push_back(
            {"zlib window bits " + std::to_string(bits), zlib_compress(content, 9, Z_DEFAULT_STRATEGY, bits)});
    // libdeflate is optional: the list holds 20 streams without it and 32 with it, so callers
    // can't count on a fixed number.
    if (have_libdeflate()) {
        for (int level = 1; level <= 12; ++level)
            out.push_back({"libdeflate level " + std::to_string(level), libdeflate_compress(content, level)});
    }
    return out;
}

TEST(ZlibInflate, RoundTripsEveryCompressorAndLevel)
{
    for (const NamedBytes& sample : zlib_sample_contents()) {
        for (const NamedBytes& stream : compressed_streams(sample.bytes)) {
            const std::string what = sample.name + ", " + stream.name;
            ASSERT_FALSE(stream.bytes.empty()) << what;
            for (ZlibInflateBuild build : BUILDS) {
                // The destination is exactly the content's size, and the result is compared with
                // the original content, not with zlib's decoding.
                const Result r = ours(stream.bytes, sample.bytes.size(), build);
                EXPECT_EQ(r.status, Z_OK) << what << ", build " << build;
                EXPECT_TRUE(r.dest == sample.bytes) << what << ", build " << build;
            }
            // Ten bytes to spare and half the needed size cover the paths that end before and at a
            // full destination.
            expect_as_zlib(stream.bytes, sample.bytes.size() + 10, what);
            expect_as_zlib(stream.bytes, sample.bytes.size() / 2, what);
        }
    }
}

TEST(ZlibInflate, SmallStreamsMatchZlibAtEveryDestinationSize)
{
    const std::vector<uint8_t> contents[] = {script_text(700, 21), bmp_like(12, 10, 22)};
    for (const std::vector<uint8_t>& content : contents) {
        for (const NamedBytes& stream : compressed_streams(content)) {
            // Each size costs up to eight decodings per stream: one by zlib, three builds and four
            // piece patterns. This is why the contents are kept small.
            for (size_t size = 0; size <= content.size() + 1; ++size) expect_as_zlib(stream.bytes, size, stream.name);
        }
    }
}

TEST(ZlibInflate, CutAndChangedStreamsMatchZlib)
{
    const std::vector<uint8_t> content = script_text(3000, 31);
    std::mt19937 rng(32);
    for (const NamedBytes& stream : compressed_streams(content)) {
        // The step grows with the position: 0, 1, 2 and so on to 8, then 10, 12, 14, 16, 19. Cuts
        // are dense around the headers and sparse in the body.
        for (size_t cut = 0; cut < stream.bytes.size(); cut += 1 + cut / 8) {
            const std::vector<uint8_t> part(stream.bytes.begin(), stream.bytes.begin() + cut);
            expect_as_zlib(part, content.size(), stream.name + " cut at " + std::to_string(cut));
        }
        for (int trial = 0; trial < 60; ++trial) {
            std::vector<uint8_t> changed = stream.bytes;
            // One bit is flipped in one byte. The mask is never 0, so the stream always differs
            // from the original.
            changed[rng() % changed.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            // No particular status is expected of a changed stream, only that it is the one zlib
            // gives.
            expect_as_zlib(changed, content.size(), stream.name + " changed");
            expect_as_zlib(changed, content.size() / 3, stream.name + " changed, short destination");
        }
    }
}

TEST(ZlibInflate, LargeOutputs)
{
    std::vector<uint8_t> content;
    unsigned seed = 40;
    // Pieces are added until the content holds at least 6291456 bytes, each from a new seed so
    // that it isn't a repeat of the one before.
    while (content.size() < (size_t{6} << 20)) {
        const std::vector<uint8_t> text = script_text(300000, seed++);
        const std::vector<uint8_t> picture = bmp_like(400, 300, seed++);
        content.insert(content.end(), text.begin(), text.end());
        content.insert(content.end(), picture.begin(), picture.end());
    }
    std::vector<NamedBytes> streams = {{"zlib level 6", zlib_compress(content, 6, Z_DEFAULT_STRATEGY)},
                                       {"zlib level 1", zlib_compress(content, 1, Z_DEFAULT_STRATEGY)}};
    if (have_libdeflate()) streams.push_back({"libdeflate level 12", libdeflate_compress(content, 12)});
    for (const NamedBytes& stream : streams) {
        for (ZlibInflateBuild build : BUILDS) {
            const Result r = ours(stream.bytes, content.size(), build);
            EXPECT_EQ(r.status, Z_OK) << stream.name << ", build " << build;
            EXPECT_EQ(r.count, content.size()) << stream.name << ", build " << build;
            EXPECT_TRUE(r.dest == content) << stream.name << ", build " << build;
        }
        // With 12345 bytes too few, the destination fills up near the end of a long decoding.
        expect_as_zlib(stream.bytes, content.size() - 12345, stream.name);
    }
}

TEST(ZlibInflate, MatchesCrossingTheDestinationsEnd)
{
    // Long matches at every distance class: a destination that ends inside each of them.
    const std::vector<uint8_t> content = [] {
        std::vector<uint8_t> c = script_text(100, 50);
        // Each distance adds 258 bytes, the longest match deflate has, copied one at a time from d
        // back. For d below 258 the copy reads bytes it has just added, so d = 1 repeats a single
        // byte.
        for (unsigned d : {1u, 2u, 5u, 8u, 13u, 16u, 31u, 64u, 100u})
            for (int i = 0; i < 258; ++i) c.push_back(c[c.size() - d]);
        return c;
    }();
    const std::vector<uint8_t> stream = zlib_compress(content, 9, Z_DEFAULT_STRATEGY);
    // The sizes move up one byte at a time, so the destination ends at every offset within the
    // long matches.
    for (size_t size = 90; size <= content.size() + 1; ++size) expect_as_zlib(stream, size, "long matches");
}

TEST(ZlibInflate, EveryLengthAtNearAndFarDistances)
{
    // For each distance, a fixed block of noise literals, then a match of every length 3-258
    // from that far back, each followed by a literal: the fast loop's copies of every length
    // and overlap, and destinations that end inside a match and inside the last one.
    std::mt19937 rng(70);
    const DeflateCode litlen = fixed_litlen_code();
    const DeflateCode dist = fixed_dist_code();
    std::vector<unsigned> distances;
    // Distances 1 to 40 are all taken, as this is where source and target of a copy lie closest.
    // The ones added below include both neighbours of 64 and the farthest distance deflate can
    // express, 32768.
    for (unsigned d = 1; d <= 40; ++d) distances.push_back(d);
    for (unsigned d : {63u, 64u, 65u, 255u, 1000u, 32768u}) distances.push_back(d);
    for (unsigned d : distances) {
        DeflateBits w;
        // The first bit marks the last block and the next two give type 1, the fixed codes.
        put_bits(w, 1, 1);
        put_bits(w, 1, 2);
        std::vector<uint8_t> content;
        const auto literal = [&] {
            const uint8_t b = static_cast<uint8_t>(rng());
            put_symbol(w, litlen, b);
            content.push_back(b);
        };
        while (content.size() < std::max<size_t>(d, 300)) literal();
        // At least max(d, 300) literals come first, so not even the first match reaches back
        // before the start of the output: 300 for d = 5, 32768 for d = 32768.
        for (unsigned len = 3; len <= 258; ++len) {
            put_length(w, litlen, len);
            put_distance(w, dist, d);
            // Copied byte by byte so that a match longer than its distance repeats its own output,
            // as deflate defines it.
            for (unsigned i = 0; i < len; ++i) content.push_back(content[content.size() - d]);
            literal();
        }
        // Symbol 256 ends the block; without it the decoder would read the check value as more
        // codes.
        put_symbol(w, litlen, 256);
        // The content goes in too, because a zlib stream ends with the Adler-32 of its output.
        const std::vector<uint8_t> stream = zlib_wrap(finish_bits(w), content);
        const std::string what = "distance " + std::to_string(d);
        for (ZlibInflateBuild build : BUILDS) {
            const Result r = ours(stream, content.size(), build);
            EXPECT_EQ(r.status, Z_OK) << what << ", build " << build;
            EXPECT_TRUE(r.dest == content) << what << ", build " << build;
        }
        // The content ends with a 258-byte match and one literal. A size 1 short loses just that
        // literal, 130 short ends inside the last match, and 300 short ends inside the 257-byte
        // match before it.
        for (size_t size : {content.size() - 300, content.size() - 130, content.size() - 1, content.size() + 1})
            expect_as_zlib(stream, size, what);
    }
}

TEST(ZlibInflate, EveryRunOfThreeBlocksMatchesZlib)
{
    // Three blocks in every order of fixed, empty stored, stored and dynamic blocks, the third
    // the last: the fast loop goes on by itself from a block's end into a fixed block (past an
    // empty stored block) and leaves the others to the careful steps. Each coded block holds
    // enough literals and matches for the fast loop to reach its end.
    enum Kind { FIXED, EMPTY_STORED, STORED, DYNAMIC };
    // These lengths make a complete code over 286 symbols: 154 of 8 bits, 108 of 9 and 24 of 7 add
    // up to 308/512 + 108/512 + 96/512 = 1. After changing one length, the others must be adjusted
    // to keep that sum, or inflate rejects the block.
    std::vector<uint8_t> dyn_litlen(286, 8);
    std::fill(dyn_litlen.begin() + 144, dyn_litlen.begin() + 252, 9);
    std::fill(dyn_litlen.begin() + 256, dyn_litlen.begin() + 280, 7);
    // Also complete: two codes of 4 bits and 28 of 5 give 4/32 + 28/32 = 1.
    std::vector<uint8_t> dyn_dist(30, 5);
    dyn_dist[0] = dyn_dist[1] = 4;
    // Row 0 holds the fixed codes and row 1 the dynamic ones, so the comparison kind == DYNAMIC
    // serves as the index below.
    const DeflateCode codes[2][2] = {{fixed_litlen_code(), fixed_dist_code()},
                                     {make_code(dyn_litlen), make_code(dyn_dist)}};
    const std::vector<uint8_t> text = script_text(3000, 80);
    // Each order packs three kinds of two bits, the first block lowest, so 4 * 4 * 4 = 64 values
    // cover them all. Order 27 is binary 01 10 11: dynamic, then stored, then empty stored.
    for (int order = 0; order < 64; ++order) {
        DeflateBits w;
        std::vector<uint8_t> content;
        std::string what = "blocks";
        for (int i = 0; i < 3; ++i) {
            const Kind kind = static_cast<Kind>((order >> (2 * i)) & 3);
            const bool last = i == 2;
            what += std::string(" ") + "FESD"[kind];
            if (kind != DYNAMIC) put_bits(w, last ? 1 : 0, 1);  // the dynamic header writes its own
            if (kind == EMPTY_STORED || kind == STORED) {
                const size_t n = kind == STORED ? 300 : 0;
                // A stored block has type 0, then padding to a byte boundary, then its length and
                // the length's complement in 16 bits each: 300 is 0x012C, followed by 0xFED3. A
                // wrong complement would make the block invalid.
                put_bits(w, 0, 2);
                align_bits(w);
                put_bits(w, static_cast<uint32_t>(n), 16);
                put_bits(w, static_cast<uint32_t>(n ^ 0xFFFF), 16);
                for (size_t j = 0; j < n; ++j) {
                    put_bits(w, text[j], 8);
                    content.push_back(text[j]);
                }
                continue;
            }
            const DeflateCode& litlen = codes[kind == DYNAMIC][0];
            const DeflateCode& dist = codes[kind == DYNAMIC][1];
            if (kind == FIXED) {
                put_bits(w, 1, 2);
            } else {
                put_dynamic_codes(w, last, dyn_litlen, dyn_dist);
            }
            for (size_t j = 0; j < 400; ++j) {
                // A match replaces every 50th literal, 8 times in 400 steps, so a coded block adds
                // 392 + 8 * 12 = 488 bytes. The size test keeps distance 17 within the output
                // already written.
                if (j % 50 == 49 && content.size() > 20) {
                    put_length(w, litlen, 12);
                    put_distance(w, dist, 17);
                    for (int k = 0; k < 12; ++k) content.push_back(content[content.size() - 17]);
                    continue;
                }
                const uint8_t b = text[(content.size() * 7) % text.size()];
                put_symbol(w, litlen, b);
                content.push_back(b);
            }
            put_symbol(w, litlen, 256);
        }
        const std::vector<uint8_t> stream = zlib_wrap(finish_bits(w), content);
        EXPECT_EQ(ours(stream, content.size()).status, Z_OK) << what;
        // When all three blocks are empty stored ones the content is empty, and min(1, 0) keeps
        // the second size at 0 where a plain minus 1 would wrap.
        for (size_t size : {content.size(), content.size() - std::min<size_t>(1, content.size()), content.size() / 2,
                            content.size() + 5})
            expect_as_zlib(stream, size, what);
    }
}

TEST(ZlibInflate, AStreamedDecodingPausesAtRoomsOfZeroBytes)
{
    // A room of 0 bytes (no buffer at all) between every room that takes bytes: each such call
    // returns with nothing made and the decoding goes on after it as if it had not been made.
    const std::vector<uint8_t> content = script_text(5000, 90);
    for (const NamedBytes& stream : compressed_streams(content)) {
        const Result whole = ours(stream.bytes, content.size());
        std::vector<uint8_t> dest(content.size(), 0xA7);
        ZlibInflateStream z;
        zlib_inflate_begin(z, content.size());
        size_t at = 0, made = 0, calls = 0;
        // The call limit ends the loop if the decoder never finishes; z.done is checked afterwards
        // to tell the two endings apart.
        while (!z.done && calls++ < 100000) {
            // calls has already been raised in the loop condition, so the first pass sees 1 and
            // the decoding opens with an empty room.
            const bool empty = calls % 2 == 1;
            const size_t n = std::min<size_t>(97, stream.bytes.size() - at);
            const size_t room = empty ? 0 : std::min<size_t>(301, content.size() - made);
            const ZlibInflateStep step =
                zlib_inflate_next(z, stream.bytes.data() + at, n, at + n == stream.bytes.size(),
                                  empty ? nullptr : dest.data() + made, room);
            if (empty) {
                EXPECT_EQ(step.out_made, 0u) << stream.name;
            }
            // Input taken during an empty-room call counts like any other, so at advances in both
            // cases.
            at += step.in_used;
            made += step.out_made;
        }
        EXPECT_TRUE(z.done) << stream.name;
        EXPECT_EQ(z.status, whole.status) << stream.name;
        EXPECT_EQ(made, whole.count) << stream.name;
        EXPECT_TRUE(dest == whole.dest) << stream.name;
    }
}

TEST(ZlibInflate, Adler32MatchesZlib)
{
    std::mt19937 rng(60);
    std::vector<uint8_t> data(1 << 20);
    // Setting the top bit makes every byte at least 128, which drives the sums up faster than
    // plain noise.
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng() | 0x80);
    std::vector<uint8_t> ff(100000, 0xFF);
    for (ZlibInflateBuild build : BUILDS) {
        // 5552 is the longest run zlib sums before it must reduce modulo 65521 to stay within 32
        // bits, so the sizes just below, at and above it are tried. The small sizes lie on and
        // around multiples of 16.
        for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{33}, size_t{64}, size_t{97},
                            size_t{5551}, size_t{5552}, size_t{5553}, size_t{65536}, data.size()}) {
            // An Adler-32 starts from 1, so size 0 must give 1.
            EXPECT_EQ(zlib_adler32_with(data.data(), size, build), adler32(1, data.data(), static_cast<uInt>(size)))
                << size << ", build " << build;
            // Starting 3 bytes in gives the wide steps an unaligned address. Halving the size
            // keeps the range inside data even for the full length: 3 + 524288 of 1048576 bytes.
            EXPECT_EQ(zlib_adler32_with(data.data() + 3, size / 2, build),
                      adler32(1, data.data() + 3, static_cast<uInt>(size / 2)))
                << size << " from 3, build " << build;
        }
        // All 0xFF: the largest sums the wide steps can meet.
        EXPECT_EQ(zlib_adler32_with(ff.data(), ff.size(), build), adler32(1, ff.data(), static_cast<uInt>(ff.size())))
            << "build " << build;
    }
    // The entry point that takes no build must give the same value.
    EXPECT_EQ(zlib_adler32(ff.data(), ff.size()), adler32(1, ff.data(), static_cast<uInt>(ff.size())));
}

}  // namespace
