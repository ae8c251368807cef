// Source-over compositing of a difference image (the overlay) onto a base picture, in place,
// on straight alpha in 8-bit units.
#pragma once

#include <cstdint>

// Part of the kit's stable interface: keep these names and values (CONTRIBUTING.md).
constexpr unsigned BLIT_TOP_DOWN = 0x01;  // both rasters hold their top row first; clear: bottom row first

// Whether an overlay of ow x oh pixels placed with its top-left pixel on column x, picture row y
// (counted from the top) lies wholly inside a base of bw x bh pixels.
bool overlay_inside(uint32_t base_width, uint32_t base_height, uint32_t overlay_width, uint32_t overlay_height,
                    int32_t x, int32_t y);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Blends every overlay pixel onto the base pixel under it. Rows are width x depth bytes rounded
// up to a multiple of 4, in the order that flags says (bit BLIT_TOP_DOWN; other bits ignored).
// The base has depth 3 (blue, green, red; its alpha counts as 255) or 4 (alpha last); the
// overlay has depth 4 (alpha last) or 3 (opaque: alpha 255). With any other depth, or an
// overlay that does not lie wholly inside the base, nothing is changed.
//
// Per pixel, with ao the overlay's alpha and ab the base's:
//   A = ao + ab*(255-ao)/255 (integers, truncated); F = 0 if A == 0, else double(ao*255)/A;
//   G = 255.0 - F; each colour byte = trunc((ok*F + bk*G)/255.0), each step rounded to double;
//   a depth-4 base's alpha becomes A.
void alpha_blit(uint8_t* base, uint32_t base_width, uint32_t base_height, uint32_t base_depth, const uint8_t* overlay,
                uint32_t overlay_width, uint32_t overlay_height, uint32_t overlay_depth, int32_t x, int32_t y,
                unsigned flags);
