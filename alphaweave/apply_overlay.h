// Loading a difference image and blending it onto its base.
#pragma once

#include <cstdint>
#include <string>

#include "raster.h"

// Loads the difference image overlay_name, brings it into the base's row order and blends it
// onto base with its top-left pixel on column x, picture row y from the top. A difference
// image whose pixels are not 8-bit blue, green, red (alpha), or that does not lie wholly
// inside the base, is not blended: one line on standard error names it and the reason, and
// the result is false. A failure to load ends the program inside the loader.
bool apply_overlay(const std::string& overlay_name, int32_t x, int32_t y, Raster& base);

// Prints "%s: %s (skipped)\n" (name, reason) on standard error.
void report_skipped(const std::string& name, const std::string& reason);

// The reason given for an image whose pixels cannot be composed.
extern const char* const UNSUPPORTED_PIXELS_REASON;
