/*
 * Converts between a flat fuzz input and its parts: a flag byte, signed 16-bit x and y, a 32-bit
 * base size, then the base and overlay bytes. parse_driver_input reads the layout that
 * driver_input writes, so the two must change together.
 */
#include "driver_input.h"

#include "le_bytes.h"
#include "whole_file.h"

bool parse_driver_input(const uint8_t* data, size_t size, DriverInput& input)
{
    if (size < DRIVER_INPUT_HEAD) return false;
    input.flags = data[0];
    input.x = static_cast<int16_t>(load_u16le(data + 1));
    input.y = static_cast<int16_t>(load_u16le(data + 3));
    const size_t rest = size - DRIVER_INPUT_HEAD;
    const uint64_t stated = load_u32le(data + 5);
    // Both images point into data, which must outlive input.
    input.base = data + DRIVER_INPUT_HEAD;
    // An overstated size is cut to what is there: stated 300 with 100 bytes left gives a 100-byte
    // base and an empty overlay.
    input.base_size = stated < rest ? static_cast<size_t>(stated) : rest;
    input.overlay = input.base + input.base_size;
    input.overlay_size = rest - input.base_size;
    return true;
}

std::vector<uint8_t> driver_input(const DriverSeed& seed)
{
    std::vector<uint8_t> out{seed.flags};
    append_u16le(out, static_cast<uint16_t>(seed.x));
    append_u16le(out, static_cast<uint16_t>(seed.y));
    append_u32le(out, static_cast<uint32_t>(seed.base.size()));
    out.insert(out.end(), seed.base.begin(), seed.base.end());
    out.insert(out.end(), seed.overlay.begin(), seed.overlay.end());
    return out;
}

bool write_driver_seeds(const std::string& dir, const std::vector<DriverSeed>& seeds)
{
    for (size_t i = 0; i < seeds.size(); ++i)
        if (!write_whole_file(dir + "/seed_" + std::to_string(i), driver_input(seeds[i]))) return false;
    return true;
}
