// Input: two bytes of destination size (little-endian), then an LZSS stream.
#include "fuzz_target.h"
#include "fuzz_reference.h"
#include "lzss_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both lambdas swap the sizes: FuzzDecoder passes dst_size second, the LZSS decoders take it
    // last. Both are size_t, so a wrong order would still compile. Capturing nothing lets them
    // convert to function pointers.
    compare_with_reference(
        data, size,
        [](uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size) {
            return lzss_decode(dst, src, src_size, dst_size);
        },
        [](uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size) {
            return reference_lzss_decode(dst, src, src_size, dst_size);
        },
        "lzss_decode");
    return 0;
}
