// seeds_huff_unpack DIR: Huffman-tree streams of the sample contents, whole and cut.
#include "huff_encode.h"
#include "seed_files.h"

namespace {

std::vector<std::vector<uint8_t>> huff_seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& sample : seed_samples()) {
        auto stream = huff_encode(sample.data(), sample.size());
        seeds.push_back(sized_seed(sample.size(), stream));
        stream.resize(stream.size() / 2);
        seeds.push_back(sized_seed(sample.size(), stream));
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) { return run_seed_writer(argc, argv, huff_seeds); }
