#include "pac_methods.h"

#include "lzss_decode.h"

namespace {

// One method as a reader sees it: its content is at most expansion x stored_size + slack
// bytes, and whether it is a zlib stream.
struct MethodDescription {
    PacMethod method;
    uint64_t expansion;
    uint64_t slack;
    bool zlib;
};

constexpr MethodDescription METHODS[] = {
    {PAC_METHOD_STORED, 1, 0, false},
    {PAC_METHOD_LZSS, LZSS_MAX_EXPANSION, 0, false},
    {PAC_METHOD_HUFFMAN, 8, 0, false},
    {PAC_METHOD_ZLIB, 1032, 4096, true},
    {PAC_METHOD_ZLIB_OR_STORED, 1032, 4096, true},
};

const MethodDescription& description_of(PacMethod method)
{
    for (const MethodDescription& m : METHODS)
        if (m.method == method) return m;
    return METHODS[0];  // every other value is stored
}

}  // namespace

bool pac_method_stores(PacMethod method) { return description_of(method).method == PAC_METHOD_STORED; }

bool pac_method_is_zlib(PacMethod method) { return description_of(method).zlib; }

PacMethod pac_effective_method(PacMethod method, uint64_t stored_size, uint64_t unpacked_size)
{
    if (method == PAC_METHOD_ZLIB_OR_STORED && stored_size == unpacked_size) return PAC_METHOD_STORED;
    return description_of(method).method;
}

uint64_t pac_decode_bound(PacMethod effective, uint64_t stored_size)
{
    const MethodDescription& m = description_of(effective);
    return m.expansion * stored_size + m.slack;
}
