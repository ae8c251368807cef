// Input: two bytes of destination size (little-endian), then a Huffman-tree stream.
#include "fuzz_target.h"
#include "fuzz_reference.h"
#include "huff_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    compare_with_reference(data, size, huff_unpack, reference_huff_unpack, "huff_unpack");
    return 0;
}
