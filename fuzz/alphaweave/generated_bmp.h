// Small BMP files for the alphaweave seed writers, written by the kit's own writer.
#pragma once

#include <cstdint>
#include <vector>

// width x height pixels of depth bytes, filled from seed; the file goes through the scratch
// folder and is removed again.
std::vector<uint8_t> generated_bmp(uint32_t width, uint32_t height, uint32_t depth, uint32_t seed);
