// Whether an LZSS or Huffman-tree entry's stored bytes decode into all of its unpacked size.
// The extractor writes unpacked_size bytes whatever the stream produced (zeros after an early
// end); verify counts such an entry as unsound.
#pragma once

#include <cstdint>
#include <vector>

#include "pac_format.h"

// The number of bytes the entry's stream produces, at most unpacked_size, for method
// PAC_METHOD_LZSS or PAC_METHOD_HUFFMAN. Allocates no more than the stream can produce.
uint64_t stream_output_size(PacMethod method, const std::vector<uint8_t>& stored, uint32_t unpacked_size);
