/*
 * Builds inputs that are the same on every run: random bytes come straight from std::mt19937,
 * whose sequence the standard fixes for a given seed. encoder_samples starts with literal edge
 * cases, then uses noise_bytes for data with few repeats and text_bytes for data with many. Each
 * generator is local, so calls do not affect one another.
 */
#include "sample_data.h"

#include <random>

std::vector<uint8_t> noise_bytes(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Words from a small vocabulary with spaces, punctuation and line breaks.
std::vector<uint8_t> text_bytes(size_t size, uint32_t seed)
{
    static const char* const words[] = {"the",  "archive", "entry", "window", "stream", "of",   "and",
                                        "a",    "picture", "event", "scene",  "night",  "said", "she",
                                        "into", "light",   "door",  "quiet",  "river",  "her",  "table"};
    std::mt19937 rng(seed);
    std::vector<uint8_t> out;
    // The last word may overshoot size by at most 7 bytes ("archive" plus its separator is 8), so
    // the spare 16 avoid a reallocation; resize then cuts the excess.
    out.reserve(size + 16);
    while (out.size() < size) {
        const char* w = words[rng() % (sizeof words / sizeof words[0])];
        for (const char* p = w; *p; ++p) out.push_back(static_cast<uint8_t>(*p));
        uint32_t r = rng() % 16;
        out.push_back(r == 0 ? '\n' : r == 1 ? ',' : r == 2 ? '.' : ' ');
    }
    out.resize(size);
    return out;
}

std::vector<Sample> encoder_samples()
{
    std::vector<Sample> s;
    s.push_back({"empty", {}});
    s.push_back({"one byte", {0x41}});
    s.push_back({"one zero byte", {0x00}});
    s.push_back({"two bytes", {0x00, 0xFF}});
    s.push_back({"zeros 5000", std::vector<uint8_t>(5000, 0)});
    s.push_back({"repeated 0xAA 70000", std::vector<uint8_t>(70000, 0xAA)});
    s.push_back({"noise 64 KiB", noise_bytes(65536, 1)});
    s.push_back({"noise 17", noise_bytes(17, 2)});
    s.push_back({"text 100000", text_bytes(100000, 3)});
    s.push_back({"text 300000", text_bytes(300000, 4)});  // more than one optimal-parse block
    for (size_t period : {size_t{3}, size_t{4095}, size_t{4096}, size_t{4097}}) {
        // Noise barely repeats within itself, so long matches need a distance of at least one
        // period; 4097 puts them one byte beyond the window.
        std::vector<uint8_t> block = noise_bytes(period, static_cast<uint32_t>(period));
        std::vector<uint8_t> data;
        for (int k = 0; k < 4; ++k) data.insert(data.end(), block.begin(), block.end());
        s.push_back({"noise repeated at period " + std::to_string(period), data});
    }
    // Zero runs inside data: matches into the never-written window and across its end.
    std::vector<uint8_t> mixed = text_bytes(6000, 5);
    for (size_t i = 1000; i < 1200; ++i) mixed[i] = 0;
    for (size_t i = 4000; i < 4300; ++i) mixed[i] = 0;
    s.push_back({"text with zero runs", mixed});
    std::vector<uint8_t> all(256 * 40);
    // As 7 is odd, each 256-byte row holds all byte values once, and i / 256 shifts the next row
    // by one: i = 256 gives 1793, stored as 1.
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7 + i / 256);
    s.push_back({"every byte value", all});
    return s;
}
