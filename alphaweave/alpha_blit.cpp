// Built with -ffp-contract=off: the double steps of the blend must each round on their own.
#include "alpha_blit.h"

#include "raster.h"

namespace {

inline void copy_colour(uint8_t* b, const uint8_t* o)
{
    b[0] = o[0];
    b[1] = o[1];
    b[2] = o[2];
}

// The general case on a depth-4 base, step for step as the rule states it.
inline void blend_general(uint8_t* b, const uint8_t* o, uint32_t ao, uint32_t ab)
{
    uint32_t a = ao + (ab * (255 - ao)) / 255;
    double f = a == 0 ? 0.0 : static_cast<double>(ao * 255) / static_cast<double>(a);
    double g = 255.0 - f;
    for (int k = 0; k < 3; ++k) {
        double ok_f = static_cast<double>(o[k]) * f;
        double bk_g = static_cast<double>(b[k]) * g;
        double v = (ok_f + bk_g) / 255.0;
        b[k] = static_cast<uint8_t>(static_cast<int>(v));
    }
    b[3] = static_cast<uint8_t>(a);
}

// When the base's alpha is 255 (always so for a depth-3 base), A is 255 and F is exactly ao, so
// every product and the sum are integers below 2^17 that doubles hold exactly; the quotient by
// 255.0 lies at least 1/255 below the next integer, far beyond its rounding error, so its
// truncation is the integer quotient.
inline void blend_over_opaque(uint8_t* b, const uint8_t* o, uint32_t ao)
{
    uint32_t bo = 255 - ao;
    for (int k = 0; k < 3; ++k) b[k] = static_cast<uint8_t>((o[k] * ao + b[k] * bo) / 255);
}

// Alpha 0 leaves the pixel as it is: A = ab, F = 0 and G = 255, so each byte is bk*255/255 = bk.
// Alpha 255: A = 255, F = 255 and G = 0, so each byte is ok*255/255 = ok and alpha 255.
// A base alpha of 0 under ao > 0: A = ao, F = 255 exactly, G = 0: the overlay pixel is copied.
void blend_row_onto_bgra(uint8_t* b, const uint8_t* o, uint32_t width, uint32_t overlay_depth)
{
    if (overlay_depth == 3) {
        for (uint32_t j = 0; j < width; ++j, b += 4, o += 3) {
            copy_colour(b, o);
            b[3] = 255;
        }
        return;
    }
    for (uint32_t j = 0; j < width; ++j, b += 4, o += 4) {
        uint32_t ao = o[3];
        if (ao == 0) continue;
        uint32_t ab = b[3];
        if (ao == 255 || ab == 0) {
            copy_colour(b, o);
            b[3] = static_cast<uint8_t>(ao);
        } else if (ab == 255) {
            blend_over_opaque(b, o, ao);
        } else {
            blend_general(b, o, ao, ab);
        }
    }
}

void blend_row_onto_bgr(uint8_t* b, const uint8_t* o, uint32_t width, uint32_t overlay_depth)
{
    if (overlay_depth == 3) {
        for (uint32_t j = 0; j < width; ++j, b += 3, o += 3) copy_colour(b, o);
        return;
    }
    for (uint32_t j = 0; j < width; ++j, b += 3, o += 4) {
        uint32_t ao = o[3];
        if (ao == 0) continue;
        if (ao == 255) {
            copy_colour(b, o);
        } else {
            blend_over_opaque(b, o, ao);
        }
    }
}

}  // namespace

bool overlay_inside(uint32_t base_width, uint32_t base_height, uint32_t overlay_width, uint32_t overlay_height,
                    int32_t x, int32_t y)
{
    return x >= 0 && y >= 0 && static_cast<uint64_t>(x) + overlay_width <= base_width &&
           static_cast<uint64_t>(y) + overlay_height <= base_height;
}

void alpha_blit(uint8_t* base, uint32_t base_width, uint32_t base_height, uint32_t base_depth, const uint8_t* overlay,
                uint32_t overlay_width, uint32_t overlay_height, uint32_t overlay_depth, int32_t x, int32_t y,
                unsigned flags)
{
    if ((base_depth != 3 && base_depth != 4) || (overlay_depth != 3 && overlay_depth != 4)) return;
    if (!overlay_inside(base_width, base_height, overlay_width, overlay_height, x, y)) return;
    if (overlay_width == 0) return;  // no pixels, however many (empty) rows a header claims
    uint64_t base_row = bmp_row_size(base_width, base_depth);
    uint64_t overlay_row = bmp_row_size(overlay_width, overlay_depth);
    // The overlay's top row lies on picture row y; bottom-up, that is memory row height - oh - y.
    uint64_t first_row = (flags & BLIT_TOP_DOWN) ? static_cast<uint64_t>(y)
                                                 : uint64_t{base_height} - overlay_height - static_cast<uint64_t>(y);
    for (uint32_t i = 0; i < overlay_height; ++i) {
        uint8_t* b = base + (first_row + i) * base_row + static_cast<uint64_t>(x) * base_depth;
        const uint8_t* o = overlay + uint64_t{i} * overlay_row;
        if (base_depth == 4) blend_row_onto_bgra(b, o, overlay_width, overlay_depth);
        else blend_row_onto_bgr(b, o, overlay_width, overlay_depth);
    }
}
