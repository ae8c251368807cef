// The blend rule written out plainly for the tests, independent of the code under test. Every
// file that includes it is built with -ffp-contract=off, so each double step rounds on its own.
#pragma once

#include <cstdint>

// Blends overlay pixel o (blue, green, red, alpha) onto base pixel b; a base with alpha holds it
// in b[3], one without counts as alpha 255 and keeps no alpha byte.
inline void reference_blend(uint8_t* b, const uint8_t* o, bool base_alpha)
{
    uint32_t ao = o[3];
    uint32_t ab = base_alpha ? b[3] : 255;
    uint32_t a = ao + (ab * (255 - ao)) / 255;
    double f = a == 0 ? 0.0 : static_cast<double>(ao * 255) / static_cast<double>(a);
    double g = 255.0 - f;
    for (int k = 0; k < 3; ++k) {
        double p = static_cast<double>(o[k]) * f;
        double q = static_cast<double>(b[k]) * g;
        double s = p + q;
        double v = s / 255.0;
        b[k] = static_cast<uint8_t>(static_cast<int>(v));
    }
    if (base_alpha) b[3] = static_cast<uint8_t>(a);
}
