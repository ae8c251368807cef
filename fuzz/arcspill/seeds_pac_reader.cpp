// seeds_pac_reader DIR: archives of the sample contents in every method, both placements.
#include <string>

#include "pac_writer.h"
#include "seed_dir.h"
#include "seed_files.h"

int main(int argc, char** argv)
{
    const std::string dir = seed_dir_from_args(argc, argv);
    if (dir.empty()) return 1;
    std::vector<PacInputFile> files;
    int i = 0;
    for (const auto& sample : seed_samples()) files.push_back({"f" + std::to_string(i++) + ".bin", sample});
    int n = 0;
    for (uint32_t method : {0u, 1u, 2u, 3u, 4u}) {
        for (bool packed : {false, true}) {
            PacWriteOptions options;
            options.method = method;
            options.packed_directory = packed;
            write_seed(dir, n++, build_pac(files, options));
            std::vector<PacInputFile> one(files.begin() + 3, files.begin() + 4);
            write_seed(dir, n++, build_pac(one, options));
        }
    }
    return 0;
}
