// seeds_huff_unpack DIR: Huffman-tree streams of the sample contents, whole and cut.
#include <string>

#include "huff_encode.h"
#include "seed_dir.h"
#include "seed_files.h"

int main(int argc, char** argv)
{
    const std::string dir = seed_dir_from_args(argc, argv);
    if (dir.empty()) return 1;
    int n = 0;
    for (const auto& sample : seed_samples()) {
        auto stream = huff_encode(sample.data(), sample.size());
        write_seed(dir, n++, sized_seed(sample.size(), stream));
        stream.resize(stream.size() / 2);
        write_seed(dir, n++, sized_seed(sample.size(), stream));
    }
    return 0;
}
