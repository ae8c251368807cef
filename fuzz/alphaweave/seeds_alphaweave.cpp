// seeds_alphaweave DIR: driver inputs pairing corpus PNG files and generated BMP files.
#include <cstdio>
#include <string>
#include <vector>

#include "driver_input.h"
#include "generated_bmp.h"
#include "seed_dir.h"
#include "whole_file.h"

// Builds the whole seed list in memory, then hands it to write_driver_seeds in one call, whose
// result becomes the exit status.
int main(int argc, char** argv)
{
    const std::string out = seed_dir_from_args(argc, argv);
    // An empty name means the usage line has already been printed.
    if (out.empty()) return 1;
    std::string corpus = PNG_CORPUS_DIR;
    auto png = [&](const char* name) { return read_whole_file(corpus + "/" + name); };
    // Each entry gives flags, x, y, base and difference image. The flags must match the formats: 1
    // pairs a BMP base with a PNG, 2 the reverse, 3 two BMP files, 0 two PNG files. The last entry
    // starts one column left of the base, at x = -1, to exercise a negative position.
    bool written = write_driver_seeds(out, {
                                               {0, 0, 0, png("basn6a08.png"), png("basn6a08.png")},
                                               {0, 4, 8, png("basn2c08.png"), png("basn6a08.png")},
                                               {0, 0, 0, png("ibasn6a08.png"), png("basn2c08.png")},
                                               {1, 1, 1, generated_bmp(8, 6, 3, 1), png("basn6a08.png")},
                                               {2, 2, 3, png("basn6a08.png"), generated_bmp(5, 3, 4, 2)},
                                               {3, 1, 0, generated_bmp(9, 4, 4, 3), generated_bmp(3, 2, 3, 4)},
                                               {0, 0, 0, png("basn4a16.png"), png("basn6a08.png")},
                                               {0, -1, 2, png("basn6a08.png"), png("basn0g01.png")},
                                           });
    if (!written) fprintf(stderr, "could not write the seeds in %s\n", out.c_str());
    return written ? 0 : 1;
}
