// Encoder throughput (input bytes per second) and the LZSS parse sizes: greedy, optimal and
// the exhaustive reference, on text-like samples.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "huff_decode.h"
#include "huff_encode.h"
#include "lzss_decode.h"
#include "lzss_encode.h"
#include "lzss_reference.h"

namespace {

// The shift is done in size_t and gives 4,194,304 bytes (4 MiB).
constexpr size_t SAMPLE_SIZE = size_t{4} << 20;

// Argument 0 picks the kind of data and argument 1 the parse. Only the encode calls are timed; the
// last stream is kept for the check and the ratio after the loop.
void BM_lzss_encode(benchmark::State& state)
{
    BenchKind kind = static_cast<BenchKind>(state.range(0));
    LzssParse parse = static_cast<LzssParse>(state.range(1));
    std::vector<uint8_t> data = bench_data(kind, SAMPLE_SIZE, 7);
    std::vector<uint8_t> stream;
    for (auto _ : state) {
        stream = lzss_encode(data.data(), data.size(), parse);
        // Keeps the compiler from dropping an encode whose result nothing else in the loop reads.
        benchmark::DoNotOptimize(stream.data());
    }
    std::vector<uint8_t> back(data.size());
    // lzss_decode takes the stream before the output size, while huff_unpack below takes the
    // output size second; the sizes would swap without a compile error.
    lzss_decode(back.data(), stream.data(), stream.size(), back.size());
    if (back != data) state.SkipWithError("round trip differs");
    // Counts input bytes, so rates of the two parses compare directly even though their streams
    // differ in length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    // The ratio is stream over input, so smaller is better. std::to_string gives six decimals and
    // substr keeps three: 0.412345 shows as 0.412. A stream of literals only comes near 9/8, or
    // 1.125.
    state.SetLabel(std::string(bench_kind_name(kind)) + (parse == LZSS_PARSE_GREEDY ? " greedy" : " optimal") +
                   ", ratio " + std::to_string(static_cast<double>(stream.size()) / data.size()).substr(0, 5));
}

// Many small entries (script files of 2 KiB): the per-call set-up of the match finder counts.
void BM_lzss_encode_small(benchmark::State& state)
{
    std::vector<uint8_t> data = bench_data(BENCH_TEXT, 2048, 9);
    size_t stored = 0;
    for (auto _ : state) {
        // The stream is built and freed in each pass, so its allocation is part of the time. The
        // parse is left to the default of lzss_encode.
        std::vector<uint8_t> stream = lzss_encode(data.data(), data.size());
        stored = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.SetLabel("text 2 KiB, ratio " + std::to_string(static_cast<double>(stored) / data.size()).substr(0, 5));
}

void BM_huff_encode(benchmark::State& state)
{
    BenchKind kind = static_cast<BenchKind>(state.range(0));
    std::vector<uint8_t> data = bench_data(kind, SAMPLE_SIZE, 7);
    std::vector<uint8_t> stream;
    for (auto _ : state) {
        stream = huff_encode(data.data(), data.size());
        benchmark::DoNotOptimize(stream.data());
    }
    std::vector<uint8_t> back(data.size());
    huff_unpack(back.data(), back.size(), stream.data(), stream.size());
    if (back != data) state.SkipWithError("round trip differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    state.SetLabel(std::string(bench_kind_name(kind)) + ", ratio " +
                   std::to_string(static_cast<double>(stream.size()) / data.size()).substr(0, 5));
}

// Total bits over several small samples: optimal must beat greedy and stay within 0.5 % of
// the reference.
void BM_lzss_parse_sizes(benchmark::State& state)
{
    BenchKind kind = static_cast<BenchKind>(state.range(0));
    uint64_t greedy = 0, optimal = 0, reference = 0;
    for (auto _ : state) {
        // Each pass starts from zero, so the totals stay those of one pass however many are run.
        greedy = optimal = reference = 0;
        // Eight samples of 16 KiB make 131,072 input bytes. They stay small because the reference
        // may try 4096 distances at each position.
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            std::vector<uint8_t> data = bench_data(kind, 16 << 10, seed);
            greedy += lzss_stream_bits(lzss_encode(data.data(), data.size(), LZSS_PARSE_GREEDY));
            optimal += lzss_stream_bits(lzss_encode(data.data(), data.size(), LZSS_PARSE_OPTIMAL));
            reference += lzss_reference_bits(data.data(), data.size());
        }
    }
    state.counters["greedy_bits"] = static_cast<double>(greedy);
    state.counters["optimal_bits"] = static_cast<double>(optimal);
    state.counters["reference_bits"] = static_cast<double>(reference);
    // An optimal total of 1,004,000 bits against a reference of 1,000,000 gives 0.4.
    state.counters["optimal_over_reference_pct"] = 100.0 * (static_cast<double>(optimal) / reference - 1.0);
    state.counters["greedy_over_reference_pct"] = 100.0 * (static_cast<double>(greedy) / reference - 1.0);
    // A tie counts as a failure too.
    if (optimal >= greedy) state.SkipWithError("optimal parse not smaller than greedy");
    // Integer form of the 0.5 % limit: a reference of 1,000,000 bits allows up to 1,005,000.
    if (optimal > reference + reference / 200) state.SkipWithError("optimal parse more than 0.5 % above the reference");
    if (optimal < reference) state.SkipWithError("optimal parse below the reference: the reference is wrong");
    state.SetLabel(bench_kind_name(kind));
}

// Three kinds times two parses make six runs; the order of the lists must match range(0) and
// range(1) in the function.
BENCHMARK(BM_lzss_encode)
    ->ArgsProduct({{BENCH_TEXT, BENCH_IMAGE, BENCH_NOISE}, {LZSS_PARSE_OPTIMAL, LZSS_PARSE_GREEDY}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lzss_encode_small)->Unit(benchmark::kMicrosecond);
// Steps through the enumerators by value, so it relies on them being consecutive.
BENCHMARK(BM_huff_encode)->DenseRange(BENCH_TEXT, BENCH_NOISE)->Unit(benchmark::kMillisecond);
// Noise is not run: matches are rare in random bytes, so the two parses could tie and fail the
// strict comparison. One iteration keeps the slow search from being repeated.
BENCHMARK(BM_lzss_parse_sizes)->DenseRange(BENCH_TEXT, BENCH_IMAGE)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
