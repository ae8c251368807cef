#include <benchmark/benchmark.h>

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
    std::vector<uint8_t> stream = lzss_encode(data.data(), data.size(), LZSS_PARSE_GREEDY);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(lzss_decode(out.data(), stream.data(), stream.size(), out.size()));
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
    HuffTree tree;
    return huff_decode(reader, tree, dst, dst_size);
}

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
// through zlib_inflate, zlib's uncompress and libdeflate's zlib decompressor.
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
bool decode_libdeflate(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t n = 0;
    bool ok = libdeflate_zlib_decompress(d, src, src_size, dst, dst_size, &n) == LIBDEFLATE_SUCCESS && n == dst_size;
    libdeflate_free_decompressor(d);
    return ok;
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

BENCHMARK(BM_lzss_decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_huff_unpack)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_huff_walk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
