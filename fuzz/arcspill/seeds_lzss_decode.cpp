// seeds_lzss_decode DIR: LZSS streams of the sample contents, with their exact sizes and cut.
#include "lzss_encode.h"
#include "seed_files.h"

namespace {

std::vector<std::vector<uint8_t>> lzss_seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& sample : seed_samples()) {
        for (LzssParse parse : {LZSS_PARSE_OPTIMAL, LZSS_PARSE_GREEDY}) {
            auto stream = lzss_encode(sample.data(), sample.size(), parse);
            seeds.push_back(sized_seed(sample.size(), stream));
            seeds.push_back(sized_seed(sample.size() / 2 + 1, stream));
        }
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) { return run_seed_writer(argc, argv, lzss_seeds); }
