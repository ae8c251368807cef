#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>
#include <zlib.h>
#ifdef KIT_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "huff_decode.h"
#include "huff_encode.h"
#include "lzss_decode.h"
#include "lzss_encode.h"
#include "flushed_streams.h"
#include "zlib_inflate.h"
#include "zlib_stream.h"

namespace {

constexpr size_t SAMPLE_SIZE = 4 << 20;

std::vector<uint8_t> sample(int kind)
{
    std::mt19937 rng(11);
    std::vector<uint8_t> data;
    data.reserve(SAMPLE_SIZE);
    if (kind == 0) {  // text-like: words of a small vocabulary, lines
        const char* words[] = {"the ",  "archive ", "holds ", "a ",    "scene ",    "script ", "of ",   "lines, ",
                               "said ", "she.\n",   "and ",   "then ", "\"why?\" ", "night ",  "door ", "opened "};
        while (data.size() < SAMPLE_SIZE) {
            const char* w = words[rng() % 16];
            data.insert(data.end(), w, w + strlen(w));
        }
        data.resize(SAMPLE_SIZE);
    } else if (kind == 1) {  // image-like: 24-bit rows of smooth gradients with flat areas and a little noise
        const size_t width = 800 * 3;
        for (size_t i = 0; i < SAMPLE_SIZE; ++i) {
            size_t x = i % width, y = i / width;
            bool flat = ((x / 300) + (y / 64)) % 3 == 0;
            data.push_back(flat ? 0x20 : static_cast<uint8_t>((x / 3 + y) / 4 + (rng() % 4)));
        }
    } else if (kind == 2) {  // incompressible
        for (size_t i = 0; i < SAMPLE_SIZE; ++i) data.push_back(static_cast<uint8_t>(rng()));
    } else {  // mixed: 64 KiB pieces of the three, two of text and image to one of noise
        const std::vector<uint8_t> parts[] = {sample(0), sample(1), sample(2)};
        for (size_t at = 0; at < SAMPLE_SIZE; at += 65536) {
            const std::vector<uint8_t>& part = parts[(at / 65536) % 5 < 2 ? 0 : (at / 65536) % 5 < 4 ? 1 : 2];
            data.insert(data.end(), part.begin() + at, part.begin() + at + 65536);
        }
    }
    return data;
}

const char* const KIND_NAMES[] = {"text", "image", "noise", "mixed"};

void BM_lzss_decode(benchmark::State& state)
{
    std::vector<uint8_t> data = sample(static_cast<int>(state.range(0)));
    // The speed measured is that of greedy streams; another parse would give the decoder a
    // different mix of items.
    std::vector<uint8_t> stream = lzss_encode(data.data(), data.size(), LZSS_PARSE_GREEDY);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(lzss_decode(out.data(), stream.data(), stream.size(), out.size()));
        // Makes the compiler treat the decoded bytes as read, so the stores into out are kept.
        benchmark::ClobberMemory();
    }
    if (out != data) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.SetLabel(std::string(KIND_NAMES[state.range(0)]) + ", ratio " +
                   std::to_string(static_cast<double>(stream.size()) / data.size()).substr(0, 4));
}

// huff_unpack (the table decoder) and the bit walker that stays beside it as the reference.
size_t huff_walk(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size)
{
    BitReader reader;
    reader.next = src;
    reader.bytes_left = static_cast<uint32_t>(src_size);
    // Reader and tree are new in each call, so no state carries over between iterations.
    HuffTree tree;
    return huff_decode(reader, tree, dst, dst_size);
}

// The decoder is a template argument, so each instantiation names its target at compile time.
template <size_t (*DECODE)(uint8_t*, size_t, const uint8_t*, size_t)>
void BM_huff(benchmark::State& state)
{
    std::vector<uint8_t> data = sample(static_cast<int>(state.range(0)));
    std::vector<uint8_t> stream = huff_encode(data.data(), data.size());
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(DECODE(out.data(), out.size(), stream.data(), stream.size()));
        benchmark::ClobberMemory();
    }
    if (out != data) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.SetLabel(std::string(KIND_NAMES[state.range(0)]) + ", ratio " +
                   std::to_string(static_cast<double>(stream.size()) / data.size()).substr(0, 4));
}

void BM_huff_unpack(benchmark::State& state) { BM_huff<huff_unpack>(state); }
void BM_huff_walk(benchmark::State& state) { BM_huff<huff_walk>(state); }

// zlib streams of the samples: from zlib's compress2 at level 6 (range 1 = 0) or from the
// packer's default level (range 1 = 1; libdeflate's level 9 in a build with libdeflate),
// through zlib_inflate, zlib's uncompress and libdeflate's zlib decompressor (one for the whole
// run).
using ZlibDecoder = bool (*)(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size);

bool decode_inflate(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size)
{
    size_t n = dst_size;
    return zlib_inflate(dst, &n, src, src_size) == Z_OK && n == dst_size;
}

bool decode_uncompress(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size)
{
    uLongf n = dst_size;
    return uncompress(dst, &n, src, static_cast<uLong>(src_size)) == Z_OK && n == dst_size;
}

#ifdef KIT_HAVE_LIBDEFLATE
// One decompressor for the whole run, as a program that decodes many entries keeps one.
libdeflate_decompressor* shared_decompressor()
{
    static libdeflate_decompressor* const d = libdeflate_alloc_decompressor();
    return d;
}

bool decode_libdeflate(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size)
{
    size_t n = 0;
    return libdeflate_zlib_decompress(shared_decompressor(), src, src_size, dst, dst_size, &n) == LIBDEFLATE_SUCCESS &&
           n == dst_size;
}
#endif

template <ZlibDecoder DECODE>
void BM_zlib(benchmark::State& state)
{
    std::vector<uint8_t> data = sample(static_cast<int>(state.range(0)));
    std::vector<uint8_t> stream;
    if (state.range(1) == 0) {
        uLongf n = compressBound(static_cast<uLong>(data.size()));
        stream.resize(n);
        compress2(stream.data(), &n, data.data(), static_cast<uLong>(data.size()), 6);
        stream.resize(n);
    } else {
        std::string why;
        zlib_stream(data.data(), data.size(), ZLIB_LEVEL_DEFAULT, stream, why);
    }
    std::vector<uint8_t> out(data.size());
    bool ok = true;
    for (auto _ : state) {
        ok = DECODE(out.data(), out.size(), stream.data(), stream.size()) && ok;
        benchmark::ClobberMemory();
    }
    if (!ok || out != data) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.SetLabel(std::string(KIND_NAMES[state.range(0)]) + (state.range(1) == 0 ? ", zlib 6" : ", packer") +
                   ", ratio " + std::to_string(static_cast<double>(stream.size()) / data.size()).substr(0, 4));
}

void BM_zlib_inflate(benchmark::State& state) { BM_zlib<decode_inflate>(state); }
void BM_zlib_uncompress(benchmark::State& state) { BM_zlib<decode_uncompress>(state); }
BENCHMARK(BM_zlib_inflate)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zlib_uncompress)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
#ifdef KIT_HAVE_LIBDEFLATE
void BM_libdeflate_zlib(benchmark::State& state) { BM_zlib<decode_libdeflate>(state); }
BENCHMARK(BM_libdeflate_zlib)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);
#endif

// Streams of many blocks and many streams of few bytes, each class made by zlib with the
// parameters its producers use, decoded by the kit's inflater (whole, and a piece at a time as
// the streamed entries are), zlib's uncompress and libdeflate:
//   0 flushed per line: script lines, zlib level 6, Z_SYNC_FLUSH after every line (a block and an
//     empty stored block per line), 1 MiB;
//   1 fixed codes, flushed every 100 bytes (Z_FIXED, Z_SYNC_FLUSH), 1 MiB;
//   2 tiny, zlib 6: 20,000 streams of 20 to 400 bytes of script text;
//   3 tiny, fixed codes: the same contents with Z_FIXED;
//   4 memLevel 1: zlib 6 with memLevel 1 (blocks of 128 symbols), 4 MiB of text and image data;
//   5 2-8 KB, zlib 6: 1,000 streams of 2 to 8 KiB of text and image data;
//   6 large: the 4 MiB mixed sample at zlib 6; 7 and 8: the text-like and image-like samples.
struct ClassStream {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> content;
};
constexpr int STREAM_CLASSES = 9;
const char* const CLASS_NAMES[STREAM_CLASSES] = {
    "flushed per line", "fixed, flushed every 100", "tiny, zlib 6",  "tiny, fixed",
    "memLevel 1",       "2-8 KB, zlib 6",           "large, zlib 6", "text, zlib 6",
    "image, zlib 6"};

const std::vector<ClassStream>& class_streams(int kind)
{
    static std::vector<ClassStream> classes[STREAM_CLASSES];
    std::vector<ClassStream>& c = classes[kind];
    if (!c.empty()) return c;
    std::mt19937 rng(static_cast<unsigned>(90 + kind));
    const auto one = [&](std::vector<uint8_t> content, int level, int strategy, int mem_level, size_t every,
                         bool lines) {
        std::vector<uint8_t> stream = deflate_with(content, level, strategy, mem_level, every, lines);
        c.push_back({std::move(stream), std::move(content)});
    };
    const std::vector<uint8_t> text = script_lines(size_t{4} << 20, 91);
    const std::vector<uint8_t> image = sample(1);
    switch (kind) {
    case 0:
        one(std::vector<uint8_t>(text.begin(), text.begin() + (1 << 20)), 6, Z_DEFAULT_STRATEGY, 8, 0, true);
        break;
    case 1:
        one(std::vector<uint8_t>(text.begin(), text.begin() + (1 << 20)), 6, Z_FIXED, 8, 100, false);
        break;
    case 2:
    case 3:
        for (size_t at = 0; c.size() < 20000; at += 400) {
            const size_t size = 20 + rng() % 381;
            one(std::vector<uint8_t>(text.begin() + at, text.begin() + at + size), 6,
                kind == 2 ? Z_DEFAULT_STRATEGY : Z_FIXED, 8, 0, false);
        }
        break;
    case 4: {
        std::vector<uint8_t> content(text.begin(), text.begin() + (2 << 20));
        content.insert(content.end(), image.begin(), image.begin() + (2 << 20));
        one(std::move(content), 6, Z_DEFAULT_STRATEGY, 1, 0, false);
        break;
    }
    case 5:
        for (size_t at = 0; c.size() < 1000; at += 8192) {
            const size_t size = 2048 + rng() % 6145;
            const std::vector<uint8_t>& from = c.size() % 2 ? image : text;
            one(std::vector<uint8_t>(from.begin() + at, from.begin() + at + size), 6, Z_DEFAULT_STRATEGY, 8, 0, false);
        }
        break;
    default:
        one(sample(kind == 6 ? 3 : kind - 7), 6, Z_DEFAULT_STRATEGY, 8, 0, false);
        break;
    }
    return c;
}

// The kit's inflater a piece at a time, as an entry is streamed: the stream read 1 MiB at a
// time, the output taken 256 KiB at a time into one buffer, copied into dst only while the
// round trip is checked (streamed_copy).
bool streamed_copy = true;

bool decode_streamed(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size)
{
    static ZlibInflateStream z;
    static std::vector<uint8_t> room(size_t{256} << 10);
    zlib_inflate_begin(z, dst_size);
    size_t at = 0, made = 0;
    while (!z.done) {
        const size_t n = std::min(src_size - at, size_t{1} << 20);
        const ZlibInflateStep step = zlib_inflate_next(z, src + at, n, at + n == src_size, room.data(), room.size());
        at += step.in_used;
        if (made + step.out_made > dst_size) return false;
        if (streamed_copy) memcpy(dst + made, room.data(), step.out_made);
        made += step.out_made;
    }
    return z.status == Z_OK && made == dst_size;
}

template <ZlibDecoder DECODE>
void BM_class(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const std::vector<ClassStream>& streams = class_streams(kind);
    size_t content_size = 0, stream_size = 0, largest = 0;
    for (const ClassStream& s : streams) {
        content_size += s.content.size();
        stream_size += s.stream.size();
        largest = std::max(largest, s.content.size());
    }
    std::vector<uint8_t> out(largest);
    bool ok = true;
    for (const ClassStream& s : streams) {
        ok = DECODE(out.data(), s.content.size(), s.stream.data(), s.stream.size()) && ok;
        ok = ok && std::equal(s.content.begin(), s.content.end(), out.begin());
    }
    streamed_copy = false;
    for (auto _ : state) {
        for (const ClassStream& s : streams)
            ok = DECODE(out.data(), s.content.size(), s.stream.data(), s.stream.size()) && ok;
        benchmark::ClobberMemory();
    }
    streamed_copy = true;
    if (!ok) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content_size));
    state.SetLabel(std::string(CLASS_NAMES[kind]) + ", " + std::to_string(streams.size()) + " streams, ratio " +
                   std::to_string(static_cast<double>(stream_size) / content_size).substr(0, 4));
}

// Two decoders side by side on one class, in turn within each iteration, so that the ratio holds
// while the machine's speed drifts: the iteration's time is A's; the counters are the fastest
// round of each (in microseconds) and their ratio A / B.
template <ZlibDecoder A, ZlibDecoder B>
void BM_pair(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int kind = static_cast<int>(state.range(0));
    const std::vector<ClassStream>& streams = class_streams(kind);
    size_t largest = 0, content_size = 0;
    for (const ClassStream& s : streams) {
        largest = std::max(largest, s.content.size());
        content_size += s.content.size();
    }
    std::vector<uint8_t> out(largest);
    bool ok = true;
    for (const ClassStream& s : streams) {
        for (ZlibDecoder decode : {A, B}) {
            std::fill(out.begin(), out.end(), 0);
            ok = decode(out.data(), s.content.size(), s.stream.data(), s.stream.size()) && ok;
            ok = ok && std::equal(s.content.begin(), s.content.end(), out.begin());
        }
    }
    streamed_copy = false;
    double best_a = 1e30, best_b = 1e30;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const ClassStream& s : streams)
            ok = A(out.data(), s.content.size(), s.stream.data(), s.stream.size()) && ok;
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        for (const ClassStream& s : streams)
            ok = B(out.data(), s.content.size(), s.stream.data(), s.stream.size()) && ok;
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t2 - t1).count();
        best_a = std::min(best_a, a);
        best_b = std::min(best_b, b);
        state.SetIterationTime(a);
    }
    streamed_copy = true;
    if (!ok) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content_size));
    state.counters["a_us"] = best_a * 1e6;
    state.counters["b_us"] = best_b * 1e6;
    state.counters["a/b"] = best_a / best_b;
    state.SetLabel(CLASS_NAMES[kind]);
}

void BM_class_inflate(benchmark::State& state) { BM_class<decode_inflate>(state); }
void BM_class_streamed(benchmark::State& state) { BM_class<decode_streamed>(state); }
void BM_class_uncompress(benchmark::State& state) { BM_class<decode_uncompress>(state); }
BENCHMARK(BM_class_inflate)->DenseRange(0, STREAM_CLASSES - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_class_streamed)->DenseRange(0, STREAM_CLASSES - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_class_uncompress)->DenseRange(0, STREAM_CLASSES - 1)->Unit(benchmark::kMicrosecond);
#ifdef KIT_HAVE_LIBDEFLATE
void BM_class_libdeflate(benchmark::State& state) { BM_class<decode_libdeflate>(state); }
BENCHMARK(BM_class_libdeflate)->DenseRange(0, STREAM_CLASSES - 1)->Unit(benchmark::kMicrosecond);
// The kit's inflater (a) against libdeflate (b).
void BM_pair_inflate_libdeflate(benchmark::State& state) { BM_pair<decode_inflate, decode_libdeflate>(state); }
BENCHMARK(BM_pair_inflate_libdeflate)
    ->DenseRange(0, STREAM_CLASSES - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
#endif
// The kit's inflater streamed (a) against it whole (b).
void BM_pair_streamed_whole(benchmark::State& state) { BM_pair<decode_streamed, decode_inflate>(state); }
BENCHMARK(BM_pair_streamed_whole)->DenseRange(0, STREAM_CLASSES - 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_lzss_decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_huff_unpack)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_huff_walk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
