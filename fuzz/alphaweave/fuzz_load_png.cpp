// load_image on fuzzed bytes, through a file: named .bmp when the bytes start with "BM",
// otherwise .png. A fatal exit (a refused file) is diverted into an exception and caught here.
#include <cstddef>
#include <cstdint>

#include <string>

#include "fuzz_fatal_exit.h"
#include "image_loader.h"
#include "scratch_dir.h"
#include "whole_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    divert_fatal_exits();
    bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    std::string path = scratch_dir() + (bmp ? "/image.bmp" : "/image.png");
    write_whole_file(path, data, size);
    try {
        Raster raster;
        load_image(path, raster);
        // Every delivered byte must be initialised and inside the buffer.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < raster.size; ++i) sum = static_cast<uint8_t>(sum + raster.pixels[i]);
    } catch (const FuzzFatalExit&) {
    }
    return 0;
}
