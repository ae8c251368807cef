// The input of the two-image driver harnesses: a flag byte (its bits are the harness's own),
// x and y as signed 16-bit little-endian values, the base file's length (32-bit little-endian),
// the base file's bytes, and the difference image's bytes to the end. A stated base length
// beyond the input is cut to what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t DRIVER_INPUT_HEAD = 9;

struct DriverInput {
    uint8_t flags = 0;
    int16_t x = 0;
    int16_t y = 0;
    const uint8_t* base = nullptr;
    size_t base_size = 0;
    const uint8_t* overlay = nullptr;
    size_t overlay_size = 0;
};

// Splits data into its fields (pointers into data); false when it is shorter than the head.
bool parse_driver_input(const uint8_t* data, size_t size, DriverInput& input);

// The fields of one input, as the seed writers give them.
struct DriverSeed {
    uint8_t flags;
    int16_t x, y;
    std::vector<uint8_t> base, overlay;
};

// The input holding seed's fields.
std::vector<uint8_t> driver_input(const DriverSeed& seed);

// Writes each seed's input as DIR/seed_0, DIR/seed_1, ... in order; false when one of them
// cannot be written (write_whole_file).
bool write_driver_seeds(const std::string& dir, const std::vector<DriverSeed>& seeds);
