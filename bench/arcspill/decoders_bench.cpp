/*
 * Measures how fast the LZSS and Huffman decoders restore 4 MiB samples of three kinds. Each run
 * builds its sample, encodes it once outside the timed loop and then decodes that stream again and
 * again into one buffer. The buffer is compared with the sample after the loop, so a wrong decoder
 * shows as an error instead of a speed. Both Huffman decoders go through one template and get
 * identical streams, so their figures compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "huff_decode.h"
#include "huff_encode.h"
#include "lzss_decode.h"
#include "lzss_encode.h"

namespace {

constexpr size_t SAMPLE_SIZE = 4 << 20;

std::vector<uint8_t> sample(int kind)
{
    // Seeded anew in each call, so a kind gives the same bytes to every benchmark.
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
        // The last word can run past the end and is cut.
        data.resize(SAMPLE_SIZE);
    } else if (kind == 1) {  // image-like: 24-bit rows of smooth gradients with flat areas and a little noise
        const size_t width = 800 * 3;
        for (size_t i = 0; i < SAMPLE_SIZE; ++i) {
            // x counts bytes, not pixels: 300 bytes are 100 pixels, and x / 3 is the pixel column.
            size_t x = i % width, y = i / width;
            bool flat = ((x / 300) + (y / 64)) % 3 == 0;
            // The cast wraps at 256: column 799 in row 1746 gives 636, stored as 124 before noise.
            data.push_back(flat ? 0x20 : static_cast<uint8_t>((x / 3 + y) / 4 + (rng() % 4)));
        }
    } else {  // incompressible
        for (size_t i = 0; i < SAMPLE_SIZE; ++i) data.push_back(static_cast<uint8_t>(rng()));
    }
    return data;
}

// Indexed by the benchmark argument, so the order must match the branches of sample.
const char* const KIND_NAMES[] = {"text", "image", "noise"};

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

BENCHMARK(BM_lzss_decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_huff_unpack)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_huff_walk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
