/*
 * Builds the index front to back in one vector, so the order of the appends is the layout.
 */
#include "one_record_index.h"

#include "le_bytes.h"

namespace {
void append_name(std::vector<uint8_t>& out, const std::string& name)
{
    append_bytes(out, name);
    out.push_back(0);
}
}  // namespace

std::vector<uint8_t> one_record_index(uint32_t head_length, uint8_t head_fill, const std::string& base,
                                      const std::string& overlay, int32_t x, int32_t y)
{
    // The fill also covers the count until it is zeroed; a 28-byte head puts base's name at offset
    // 32.
    std::vector<uint8_t> index(4 + size_t{head_length}, head_fill);
    store_u32le(index.data(), 0);
    append_name(index, base);
    append_name(index, overlay);
    // Negative values wrap to two's complement: -1 is stored as FF FF FF FF.
    append_u32le(index, static_cast<uint32_t>(x));
    append_u32le(index, static_cast<uint32_t>(y));
    return index;
}
