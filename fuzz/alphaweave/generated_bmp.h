// Small BMP files for the alphaweave seed writers, laid out by the kit's own writer.
#pragma once

#include <cstdint>
#include <vector>

// width x height pixels of depth bytes, filled from seed; empty when the writer refuses the
// dimensions.
std::vector<uint8_t> generated_bmp(uint32_t width, uint32_t height, uint32_t depth, uint32_t seed);
