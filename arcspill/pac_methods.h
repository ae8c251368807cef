// What each of the archive's methods means to a reader of one entry, written once: the
// method the entry is decoded by, and the most bytes its stored bytes can decode to. The
// whole-entry reader (pac_reader), the stream (pac_stream), arcpack's mount and its writers
// ask here rather than test method values themselves. The format takes no new method values
// (CONTRIBUTING.md, "Add a method"): every value but 1 to 4 is stored.
#pragma once

#include <cstdint>

#include "pac_format.h"

// Whether method keeps every entry's content as it is: PAC_METHOD_STORED and every value
// outside 1 to 4.
bool pac_method_stores(PacMethod method);

// Whether method's entries are zlib streams: zlib and zlib-or-stored (whose entries kept as
// they are have the effective method stored).
bool pac_method_is_zlib(PacMethod method);

// The method an entry of the archive-wide method is decoded by: PAC_METHOD_STORED for a
// method that stores (pac_method_stores) and for a zlib-or-stored entry whose stored size
// equals its unpacked size, the method itself otherwise.
PacMethod pac_effective_method(PacMethod method, uint64_t stored_size, uint64_t unpacked_size);

// The most content stored_size bytes can decode to under effective (a result of
// pac_effective_method): the stored bytes themselves, 9 bytes for each LZSS byte, 8 for each
// Huffman-tree byte (a tree of two leaves or more spends a bit per byte; a single leaf's
// endless run is the decoders' to handle), and for zlib deflate's most (258 bytes from two
// bits) with room for the zlib wrapper.
uint64_t pac_decode_bound(PacMethod effective, uint64_t stored_size);
