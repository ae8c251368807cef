// Fuzzes the BMP reader: each input is decoded from memory with several flag words. A refusal
// must come with its reason and no pixels; a decoded raster must hold exactly its stated bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_target.h"
#include "bmp_reader.h"

namespace {

// Touches every delivered byte, so an array shorter than its stated size shows under the
// address sanitizer.
unsigned checksum(const Raster& raster)
{
    unsigned sum = 0;
    for (uint32_t i = 0; i < raster.size; ++i) sum += raster.pixels[i];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const unsigned flag_words[] = {0, BMP_READ_EXPAND_PALETTE, BMP_READ_REJECT_8 | BMP_READ_REJECT_32,
                                          BMP_READ_REJECT_16 | BMP_READ_REJECT_24 | BMP_READ_EXPAND_PALETTE};
    static volatile unsigned sink;
    for (unsigned flags : flag_words) {
        Raster raster;
        std::string reason;
        BmpStatus status = decode_bmp(data, size, flags, raster, reason);
        if (status != BMP_OK) {
            if (reason.empty() || raster.pixels != nullptr || raster.size != 0) abort();
            continue;
        }
        if (raster.pixels == nullptr || !reason.empty() || raster.top_down) abort();
        if (raster.size != uint64_t{raster.stride} * raster.height) abort();
        sink = sink + checksum(raster);
    }
    return 0;
}
