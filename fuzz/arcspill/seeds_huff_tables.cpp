// seeds_huff_tables DIR: Huffman-tree streams of the sample contents and of longer text-like,
// image-like, incompressible and skewed data (long enough for the two-chain rounds), whole and
// cut, with the destination size of the whole data.
#include <algorithm>
#include <random>

#include "huff_encode.h"
#include "le_bytes.h"
#include "seed_files.h"

namespace {

// Like sized_seed but with a third size byte, since the long samples can pass 65535: 70000
// (0x11170) becomes 70 11 01. The harness reads 20 bits, so sizes must stay below 1048576.
std::vector<uint8_t> table_seed(size_t dst_size, const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> seed(3 + stream.size());
    store_u16le(seed.data(), static_cast<uint16_t>(dst_size));
    seed[2] = static_cast<uint8_t>(dst_size >> 16);
    std::copy(stream.begin(), stream.end(), seed.begin() + 3);
    return seed;
}

std::vector<std::vector<uint8_t>> long_samples()
{
    std::mt19937 rng(9);
    std::vector<uint8_t> text, image, noise(30000), skewed;
    const char* words[] = {"the ", "scene ", "script ", "door ", "said ", "she.\n", "a "};
    while (text.size() < 60000) {
        const char* w = words[rng() % 7];
        while (*w) text.push_back(static_cast<uint8_t>(*w++));
    }
    for (size_t i = 0; i < 40000; ++i) {
        size_t x = i % 900, y = i / 900;
        // Rows of 900 pixels: flat blocks of 0x20, 100 wide and 8 high, among a slow gradient with
        // noise of 0 to 3.
        image.push_back(((x / 100 + y / 8) % 3 == 0) ? 0x20 : static_cast<uint8_t>((x / 3 + y) / 4 + rng() % 4));
    }
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    // Value v occurs as often as the Fibonacci numbers run: 1, 1, 2, 3, 5. b is updated first, so
    // b - a gives a the old b. Such counts make a Huffman tree as deep as it can get, with very
    // long codes for the rare values.
    for (uint32_t v = 0, a = 1, b = 1; v < 22; ++v, b = a + b, a = b - a)
        skewed.insert(skewed.end(), a, static_cast<uint8_t>(v));
    // Mixes the runs so that short and long codes follow one another.
    std::shuffle(skewed.begin(), skewed.end(), rng);
    return {text, image, noise, skewed};
}

std::vector<std::vector<uint8_t>> table_seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<std::vector<uint8_t>> samples = seed_samples();
    for (auto& sample : long_samples()) samples.push_back(std::move(sample));
    for (const auto& sample : samples) {
        auto stream = huff_encode(sample.data(), sample.size());
        seeds.push_back(table_seed(sample.size(), stream));
        // Keeps two thirds of the stream but the full destination size, so input can run out
        // mid-decode.
        stream.resize(stream.size() * 2 / 3);
        seeds.push_back(table_seed(sample.size(), stream));
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) { return run_seed_writer(argc, argv, table_seeds); }
