// seeds_pac_reader DIR: archives of the sample contents in every method, both placements.
#include <cstdio>
#include <string>

#include "pac_writer.h"
#include "seed_files.h"

namespace {

std::vector<std::vector<uint8_t>> archive_seeds()
{
    std::vector<PacInputFile> files;
    int i = 0;
    for (const auto& sample : seed_samples()) {
        char name[32];
        snprintf(name, sizeof name, "f%d.bin", i++);
        files.push_back({name, sample});
    }
    std::vector<std::vector<uint8_t>> seeds;
    for (PacMethod method :
         {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_HUFFMAN, PAC_METHOD_ZLIB, PAC_METHOD_ZLIB_OR_STORED}) {
        for (bool packed : {false, true}) {
            PacWriteOptions options;
            options.method = method;
            options.packed_directory = packed;
            seeds.push_back(build_pac(files, options));
            std::vector<PacInputFile> one(files.begin() + 3, files.begin() + 4);
            seeds.push_back(build_pac(one, options));
        }
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) { return run_seed_writer(argc, argv, archive_seeds); }
