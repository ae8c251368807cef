// The archive's zlib entries (RFC 1950 around RFC 1951 deflate) decoded by the kit itself, with
// the results of zlib's uncompress (zlib 1.2.13, uncompress2's rules) for every input.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the zlib stream src (src_len bytes) into dest, which holds *dest_len bytes, and
// returns zlib's status as uncompress gives it for the same sizes:
//   Z_OK          the stream is complete and its Adler-32 matches; *dest_len is its length
//                 (bytes after the check value are ignored);
//   Z_BUF_ERROR   dest filled up before the stream ended; the stream was read on as far as
//                 zlib reads it without room (to the next literal, match or stored byte) and
//                 no fault was met there;
//   Z_DATA_ERROR  a fault in the stream, a preset dictionary, or the input ended first.
// dest holds every byte decoded before the stop, and *dest_len their count; dest's bytes after
// the count are left as they were. A *dest_len of 0 decodes into one byte of scratch, as
// uncompress2 does: Z_OK when the stream is complete with at most one byte of output,
// Z_DATA_ERROR otherwise, *dest_len staying 0. Reentrant: tables live on the caller's stack.
// Two things zlib can do that this never does: report Z_MEM_ERROR (it allocates nothing), and
// treat sizes of 4 GiB or more in pieces (uncompress feeds inflate at most 4 GiB - 1 bytes a
// call); below 4 GiB of input and of destination the results are zlib's.
int zlib_inflate(uint8_t* dest, size_t* dest_len, const uint8_t* src, size_t src_len);

// The Adler-32 of size bytes (RFC 1950), started from 1.
uint32_t zlib_adler32(const uint8_t* data, size_t size);

// The builds of the inner loops, for the tests: all give the same results on every input.
enum ZlibInflateBuild {
    ZLIB_INFLATE_CHOSEN,    // the one zlib_inflate takes: BMI2 and AVX2 where the processor has them
    ZLIB_INFLATE_BASELINE,  // the fast loop without BMI2, the Adler-32 with SSE2 (on x86) or bytewise
    ZLIB_INFLATE_BYTEWISE,  // the fast loop without BMI2, the Adler-32 a byte at a time
};
int zlib_inflate_with(uint8_t* dest, size_t* dest_len, const uint8_t* src, size_t src_len, ZlibInflateBuild build);
uint32_t zlib_adler32_with(const uint8_t* data, size_t size, ZlibInflateBuild build);
