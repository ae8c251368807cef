// Seeded sample inputs for the encoder tests: noise, text-like data, runs, and repeats at
// distances around the 4096-byte window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Sample {
    std::string label;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> noise_bytes(size_t size, uint32_t seed);
std::vector<uint8_t> text_bytes(size_t size, uint32_t seed);
std::vector<Sample> encoder_samples();
