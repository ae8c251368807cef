// seeds_lzss_decode DIR: LZSS streams of the sample contents, with their exact sizes and cut.
#include <string>

#include "lzss_encode.h"
#include "seed_dir.h"
#include "seed_files.h"

int main(int argc, char** argv)
{
    const std::string dir = seed_dir_from_args(argc, argv);
    if (dir.empty()) return 1;
    int n = 0;
    for (const auto& sample : seed_samples()) {
        for (LzssParse parse : {LZSS_PARSE_OPTIMAL, LZSS_PARSE_GREEDY}) {
            auto stream = lzss_encode(sample.data(), sample.size(), parse);
            write_seed(dir, n++, sized_seed(sample.size(), stream));
            write_seed(dir, n++, sized_seed(sample.size() / 2 + 1, stream));
        }
    }
    return 0;
}
