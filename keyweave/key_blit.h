// key_blit: pastes a 24-bit overlay onto its base, pure black (0, 0, 0) being transparent.
#pragma once

#include <cstdint>

#include "bmp_image.h"

// x and y name the base pixel under the overlay's top-left corner, y counted from the top.
// Both images hold bottom-up rows, so stored overlay row i lands on stored base row
// base.height - overlay.height - y + i. Pixels are 3 bytes apart in both images; every overlay
// pixel with a non-zero byte replaces the base pixel whole. The overlay's row padding is never
// copied.
//
// Returns false, and leaves the base untouched, when the overlay does not lie wholly inside
// the base (or either image's pixel buffer is smaller than its rows need).
bool key_blit(BmpImage& base, const BmpImage& overlay, int32_t x, int32_t y);
