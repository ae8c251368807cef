// seeds_load_png DIR: the corpus PNG files and a few BMP files written by the kit's writer.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "generated_bmp.h"
#include "seed_dir.h"
#include "whole_file.h"

namespace {
bool write_seed(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    if (write_whole_file(path.string(), bytes)) return true;
    fprintf(stderr, "could not write %s\n", path.string().c_str());
    return false;
}
}  // namespace

int main(int argc, char** argv)
{
    std::filesystem::path out = seed_dir_from_args(argc, argv);
    if (out.empty()) return 1;
    int count = 0;
    std::error_code ec;
    // Passing ec makes a corpus folder that cannot be opened look empty instead of throwing, so
    // the BMP seeds below are still written.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(PNG_CORPUS_DIR, ec)) {
        if (entry.path().extension() != ".png") continue;
        std::vector<uint8_t> bytes = read_whole_file(entry.path().string());
        // Numbering the seeds keeps files of the same name from different subfolders apart. The
        // count runs on into the BMP loop: after 10 PNG files the first BMP seed is bmp_10.
        if (!write_seed(out / ("png_" + std::to_string(count++)), bytes)) return 1;
    }
    // Width, height and bytes per pixel. A 5 x 3 image at depth 3 has 15-byte rows padded to 16,
    // while 4 x 4 at depth 4 needs no padding.
    const uint32_t shapes[][3] = {{1, 1, 3}, {5, 3, 3}, {4, 4, 4}, {3, 2, 1}, {2, 2, 2}};
    for (const auto& s : shapes) {
        // The running count is also the fill seed, so the pixel bytes depend on how many PNG files
        // came first.
        std::vector<uint8_t> bytes = generated_bmp(s[0], s[1], s[2], static_cast<uint32_t>(count));
        if (!write_seed(out / ("bmp_" + std::to_string(count++)), bytes)) return 1;
    }
    return 0;
}
