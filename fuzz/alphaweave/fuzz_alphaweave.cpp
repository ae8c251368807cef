// alphaweave's composition of one record on fuzzed images (layout: driver_input.h; flag bit 0:
// the base is a BMP file, bit 1: the difference image is one), from memory: both images are
// decoded, the difference image is checked and blended onto the base, and the base is laid out
// as the BMP file the driver would write. Decoding the result again must give the base's rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "alpha_composer.h"
#include "bmp_reader.h"
#include "bmp_writer.h"
#include "driver_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DriverInput input;
    if (!parse_driver_input(data, size, input)) return 0;
    Raster base, overlay;
    PixelKind base_kind = PIXEL_KIND_OTHER, overlay_kind = PIXEL_KIND_OTHER;
    std::string reason;
    if (!decode_image(input.base, input.base_size, input.flags & 1, base, base_kind, reason)) return 0;
    if (base_kind == PIXEL_KIND_OTHER) return 0;
    if (!decode_image(input.overlay, input.overlay_size, input.flags & 2, overlay, overlay_kind, reason)) return 0;
    if (!overlay_refusal(base, overlay, overlay_kind, input.x, input.y).empty()) return 0;
    blend_overlay(base, overlay, input.x, input.y);

    BmpEncoding encoding;
    if (!encode_bmp(base.pixels.get(), base.size, base.width, base.height, base.depth, 0, nullptr,
                    base.top_down ? BMP_WRITE_FLIP_ROWS : 0, encoding, reason))
        return 0;  // a base whose file would pass 4 GiB
    std::vector<uint8_t> file = bmp_file_bytes(encoding);
    Raster again;
    if (decode_bmp(file.data(), file.size(), 0, again, reason) != BMP_OK) abort();
    bring_to_row_order(base, false);
    if (again.size != base.size || again.depth != base.depth || again.width != base.width) abort();
    if (base.size > 0 && memcmp(again.pixels.get(), base.pixels.get(), base.size) != 0) abort();
    return 0;
}
