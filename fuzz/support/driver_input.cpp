#include "driver_input.h"

#include "le_bytes.h"

bool parse_driver_input(const uint8_t* data, size_t size, DriverInput& input)
{
    if (size < DRIVER_INPUT_HEAD) return false;
    input.flags = data[0];
    input.x = static_cast<int16_t>(load_u16le(data + 1));
    input.y = static_cast<int16_t>(load_u16le(data + 3));
    const size_t rest = size - DRIVER_INPUT_HEAD;
    const uint64_t stated = load_u32le(data + 5);
    input.base = data + DRIVER_INPUT_HEAD;
    input.base_size = stated < rest ? static_cast<size_t>(stated) : rest;
    input.overlay = input.base + input.base_size;
    input.overlay_size = rest - input.base_size;
    return true;
}

std::vector<uint8_t> driver_input(uint8_t flags, int16_t x, int16_t y, const std::vector<uint8_t>& base,
                                  const std::vector<uint8_t>& overlay)
{
    std::vector<uint8_t> out{flags};
    append_u16le(out, static_cast<uint16_t>(x));
    append_u16le(out, static_cast<uint16_t>(y));
    append_u32le(out, static_cast<uint32_t>(base.size()));
    out.insert(out.end(), base.begin(), base.end());
    out.insert(out.end(), overlay.begin(), overlay.end());
    return out;
}
