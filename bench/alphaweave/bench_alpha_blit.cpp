// alpha_blit on a 1280 x 720 picture: bases of depth 3 and 4, difference images that are mostly
// transparent, mostly opaque, or of mixed alpha (every value), as large as the base.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <vector>

#include "alpha_blit.h"
#include "raster.h"

namespace {

constexpr uint32_t WIDTH = 1280;
constexpr uint32_t HEIGHT = 720;

enum AlphaMix { MOSTLY_TRANSPARENT, MOSTLY_OPAQUE, MIXED };

// The generator starts from a fixed state, so every run of a mix blends the same pixels and
// timings stay comparable.
std::vector<uint8_t> overlay_of(AlphaMix mix)
{
    std::vector<uint8_t> o(static_cast<size_t>(WIDTH) * HEIGHT * 4);
    uint32_t state = 7;
    for (size_t p = 0; p < o.size() / 4; ++p) {
        state = state * 1103515245u + 12345u;
        uint8_t* px = &o[p * 4];
        px[0] = static_cast<uint8_t>(state >> 24), px[1] = static_cast<uint8_t>(state >> 16);
        px[2] = static_cast<uint8_t>(state >> 8);
        // A roll of 0 to 99 picks the alpha class: in the two "mostly" mixes 0 to 89 gives the
        // dominant alpha, 90 to 96 the opposite extreme, and 97 to 99 a value from the state's
        // bits.
        uint32_t roll = (state >> 4) % 100;
        switch (mix) {
        case MOSTLY_TRANSPARENT:
            px[3] = roll < 90 ? 0 : roll < 97 ? 255 : static_cast<uint8_t>(state >> 12);
            break;
        case MOSTLY_OPAQUE:
            px[3] = roll < 90 ? 255 : roll < 97 ? 0 : static_cast<uint8_t>(state >> 12);
            break;
        case MIXED:
            px[3] = static_cast<uint8_t>(state >> 12);
            break;
        }
    }
    return o;
}

void blit(benchmark::State& state, uint32_t base_depth, AlphaMix mix)
{
    std::vector<uint8_t> original(bmp_row_size(WIDTH, base_depth) * HEIGHT);
    // The i >> 9 term shifts the pattern by one every 512 bytes; i * 13 alone would repeat every
    // 256.
    for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    // Every fifth pixel takes the low byte of its alpha's index, so pixels 0, 5 and 10 get 3, 23
    // and 43.
    if (base_depth == 4)  // base alphas: mostly opaque, some partly transparent
        for (size_t i = 3; i < original.size(); i += 4) original[i] = (i / 4) % 5 == 0 ? static_cast<uint8_t>(i) : 255;
    std::vector<uint8_t> overlay = overlay_of(mix), base = original;
    for (auto _ : state) {
        state.PauseTiming();
        // The blit writes into base, so each iteration restores it; otherwise later ones would
        // blend over earlier results. The copy stays outside the timed span.
        std::memcpy(base.data(), original.data(), base.size());
        state.ResumeTiming();
        alpha_blit(base.data(), WIDTH, HEIGHT, base_depth, overlay.data(), WIDTH, HEIGHT, 4, 0, 0, BLIT_TOP_DOWN);
        // Together these two calls keep the compiler from dropping the blit's writes as unused.
        benchmark::DoNotOptimize(base.data());
        benchmark::ClobberMemory();
    }
    // An item is one pixel, so the reported rate is pixels per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * WIDTH * HEIGHT);
}

}  // namespace

BENCHMARK_CAPTURE(blit, depth3_mostly_transparent, 3, MOSTLY_TRANSPARENT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blit, depth3_mostly_opaque, 3, MOSTLY_OPAQUE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blit, depth3_mixed, 3, MIXED)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blit, depth4_mostly_transparent, 4, MOSTLY_TRANSPARENT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blit, depth4_mostly_opaque, 4, MOSTLY_OPAQUE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(blit, depth4_mixed, 4, MIXED)->Unit(benchmark::kMillisecond);
