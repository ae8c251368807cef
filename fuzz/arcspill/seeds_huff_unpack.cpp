// seeds_huff_unpack DIR: Huffman-tree streams of the sample contents, whole and cut.
#include <cstdio>

#include "huff_encode.h"
#include "seed_files.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
        return 1;
    }
    int n = 0;
    for (const auto& sample : seed_samples()) {
        auto stream = huff_encode(sample.data(), sample.size());
        write_seed(argv[1], n++, sized_seed(sample.size(), stream));
        stream.resize(stream.size() / 2);
        write_seed(argv[1], n++, sized_seed(sample.size(), stream));
    }
    return 0;
}
