/*
 * Builds repeatable benchmark input of exactly the requested size from a seeded generator. Values
 * come from plain remainders of mt19937 output, whose sequence the standard fixes, so equal
 * arguments give equal bytes; adding or reordering a draw changes the data after it.
 */
#include "bench_data.h"

#include <cstring>
#include <random>

const char* bench_kind_name(BenchKind kind)
{
    return kind == BENCH_TEXT ? "text" : kind == BENCH_IMAGE ? "image" : "noise";
}

std::vector<uint8_t> bench_data(BenchKind kind, size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    out.reserve(size + 64);
    if (kind == BENCH_TEXT) {
        static const char* const speakers[] = {"Aoi", "Ren", "Mio", "Narrator"};
        static const char* const words[] = {
            "the",     "light", "was",   "still", "on",   "in", "her",   "room",  "when", "I",   "came", "back", "from",
            "station", "rain",  "again", "you",   "know", "it", "never", "stops", "here", "why", "did",  "we"};
        while (out.size() < size) {
            const char* who = speakers[rng() % 4];
            out.insert(out.end(), who, who + strlen(who));
            out.insert(out.end(), {':', ' ', '"'});
            // Three to eleven words; the last gets no separator, so the full stop follows it
            // directly.
            for (uint32_t n = 3 + rng() % 9; n > 0; --n) {
                const char* w = words[rng() % 25];
                out.insert(out.end(), w, w + strlen(w));
                if (n > 1) out.push_back(rng() % 7 == 0 ? ',' : ' ');
                if (n > 1 && out.back() == ',') out.push_back(' ');
            }
            out.insert(out.end(), {'.', '"', '\r', '\n'});
        }
    } else if (kind == BENCH_IMAGE) {
        const size_t row = 640 * 3;
        for (size_t i = 0; i < size; ++i) {
            size_t x = i % row, y = i / row;
            // x counts bytes, so a tile is 160 pixels by 48 rows; x = 960, y = 48 gives 2 + 1 = 3,
            // a flat one.
            bool flat = (x / 480 + y / 48) % 3 == 0;
            out.push_back(flat ? static_cast<uint8_t>(0x30 + x % 3)
                               : static_cast<uint8_t>((x / 3 + 2 * y) / 5 + rng() % 3));
        }
    } else {
        for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(rng()));
    }
    // Whole text lines can overshoot size; the last one is cut here.
    out.resize(size);
    return out;
}
