// The alpha composer's compositing step and driver: each record's difference image is loaded,
// blended onto its base and the result written as a BMP file named after the difference image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_loader.h"
#include "raster.h"
#include "visual_index.h"

// Why overlay, whose pixels are of kind overlay_kind, cannot be blended onto base at x, y
// (its pixels are not 8-bit blue, green, red (alpha), or it does not lie wholly inside the
// base); empty when it can.
std::string overlay_refusal(const Raster& base, const Raster& overlay, PixelKind overlay_kind, int32_t x, int32_t y);

// Brings overlay into base's row order and blends it onto base with its top-left pixel on
// column x, picture row y from the top. The caller has checked overlay_refusal.
void blend_overlay(Raster& base, Raster& overlay, int32_t x, int32_t y);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Loads the difference image overlay_name and blends it onto base. A refused difference image
// is not blended: "%s: %s (skipped)\n" (name, reason) on standard error, and the result is
// false. A failure to load ends the program inside the loader.
bool apply_overlay(const std::string& overlay_name, int32_t x, int32_t y, Raster& base);

// Composes one record: probe the difference image, load the base, blend, write
// path_stem(overlay, false) + ".bmp". An output name that leaves the current directory
// (name_leaves_current_directory) is skipped before anything is opened. Skips print one line
// on standard error and write nothing.
void compose_record(const VisualRecord& record);

// compose_record in memory: the record's files come from lookup instead of being opened (the
// difference image's probe included), and the BMP file that write_bmp would write lands in
// out. False, with out empty, when the program would write nothing for the record: message is
// then the line it prints instead (without its line break), a skip or the fatal error that
// ends alphaweave there. Prints nothing.
bool compose_record_bytes(const VisualRecord& record, const RecordFileLookup& lookup, std::vector<uint8_t>& out,
                          std::string& message);

// The whole program: argument check, the walk, the exit status (0, or -1 on a usage error
// or a truncated index; other failures exit inside the helpers).
int run_alphaweave(int argc, char** argv);
