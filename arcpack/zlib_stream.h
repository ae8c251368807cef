// zlib streams (RFC 1950) for archive entries, at a level from 1 (fastest) to 9 (smallest).
// Built with libdeflate (KIT_LIBDEFLATE), levels 4 to 9 use its compressor, whose streams are
// smaller than zlib's at those levels and made in about half the time (on the benchmark set
// of bench/arcspill/make_bench_archive); levels 1 to 3, where zlib's are smaller, inputs below
// 32 bytes (which libdeflate stores, 3 bytes more than zlib's stream: zlib's empty stream is 8
// bytes) and every level in a build without libdeflate use zlib's compress2. zlib's uncompress
// reads both.
//
// Within one build a stream depends on the input and the level alone, not on the thread, so
// create's archive is the same for every -j. Across builds it also depends on whether the
// build uses libdeflate (KIT_LIBDEFLATE, and whether the library was found) and on the
// versions of libdeflate and zlib it links: another version may make other streams of the same
// input, equally valid. A zlib archive is thus byte-identical across builds only when they use
// the same compressor at the same version (zlib_stream_compressor tells which); stored, LZSS
// and Huffman-tree entries do not depend on any library. Every build reads every build's
// streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int ZLIB_LEVEL_MIN = 1;
constexpr int ZLIB_LEVEL_MAX = 9;
constexpr int ZLIB_LEVEL_DEFAULT = 9;

// The stream of the size bytes at data into out (replacing what it held). False with a reason,
// and out empty, when the compressor fails (out of memory).
bool zlib_stream(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out, std::string& why);

// The compressor that makes level's streams of 32 bytes or more in this build: "libdeflate"
// or "zlib".
const char* zlib_stream_compressor(int level);
