// seeds_codec_roundtrip DIR: seed inputs for fuzz_codec_roundtrip, every path over text,
// runs, noise and periodic data.
#include <string>
#include <vector>

#include "seed_files.h"

namespace {

std::vector<std::vector<uint8_t>> round_trip_seeds()
{
    std::vector<std::vector<uint8_t>> contents;
    std::string text = "she said, the light was still on in her room. the light, she said, was on.\n";
    contents.emplace_back(text.begin(), text.end());
    contents.emplace_back(300, 0);
    contents.emplace_back(40, 'A');
    std::vector<uint8_t> noise(600), periodic(5000);
    uint32_t v = 1;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((v = v * 1103515245 + 12345) >> 16);
    for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = static_cast<uint8_t>(i * 7 + i / 256);
    contents.push_back(noise);
    contents.push_back(periodic);
    // More than 64 KiB, so that the LZSS match finder's 16-bit table entries wrap; the
    // largest seed also sets the fuzzer's default input length limit.
    std::vector<uint8_t> long_text;
    for (uint32_t k = 0; long_text.size() < 70000; ++k) {
        long_text.insert(long_text.end(), text.begin(), text.end());
        long_text.push_back(static_cast<uint8_t>(k));
    }
    contents.push_back(long_text);
    std::vector<std::vector<uint8_t>> seeds;
    int n = 0;
    for (const auto& c : contents) {
        for (uint8_t mode = 0; mode < 4; ++mode) {
            std::vector<uint8_t> seed = {mode};
            if (mode == 3) seed.insert(seed.end(), {static_cast<uint8_t>(n % 6 | (n & 1) << 7), 3});
            seed.insert(seed.end(), c.begin(), c.end());
            seeds.push_back(seed);
            ++n;
        }
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) { return run_seed_writer(argc, argv, round_trip_seeds); }
