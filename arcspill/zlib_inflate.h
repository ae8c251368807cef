// The archive's zlib entries (RFC 1950 around RFC 1951 deflate) decoded by the kit itself, with
// the results of zlib's uncompress (zlib 1.2.13, uncompress2's rules) for every input: whole,
// or a piece at a time through a record that keeps its place between calls.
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
// Z_DATA_ERROR otherwise, *dest_len staying 0. Reentrant: its state lives on the caller's stack,
// the fixed codes' tables are built once and only read.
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

// The same decoding a piece at a time: the stream's bytes handed over in chunks of any size, the
// output taken in rooms of any size, into a destination of dest_size bytes in all. The bytes, the
// count and the status in the end are zlib_inflate's for the whole stream and a destination of
// dest_size bytes, however the input and the output are cut.
//
// The record is plain: it holds no pointer and no resource, so a copy of it (assignment or
// memcpy) is a checkpoint that decodes on from the same place, given the stream's bytes from
// total_in on and the rooms that follow. It holds the last 32 KiB of output (the window that
// the stream's matches reach back into), the bit buffer and the current block's tables: about
// 46 KiB. Its fields below `status` are the decoder's own.
constexpr size_t ZLIB_WINDOW_SIZE = 32768;
constexpr size_t ZLIB_INFLATE_TABLE_ENTRIES = 3072;  // literal/length and distance codes with sub-tables
constexpr size_t ZLIB_INFLATE_CODELEN_ENTRIES = 128;

struct ZlibInflateStream {
    uint64_t dest_size = 0;  // the destination's size (0 decodes into one byte of scratch, as above)
    uint64_t total_in = 0;   // stream bytes taken so far (the bit buffer may hold a few of them)
    uint64_t total_out = 0;  // bytes written to the destination so far
    bool done = false;       // the decoding has ended: status holds zlib_inflate's status
    int status = 0;

    uint64_t bits = 0;  // the low `count` bits are unread input, the next one lowest
    uint32_t count = 0;
    uint32_t mode = 0;
    uint32_t adler = 1;                                 // Adler-32 of the output before the current call
    uint32_t length = 0;                                // a match's or a stored block's bytes still to copy
    uint32_t distance = 0;                              // the match's distance
    uint32_t window_next = 0;                           // where the next byte goes in the window (a ring)
    uint32_t window_have = 0;                           // how many bytes the window holds (at most ZLIB_WINDOW_SIZE)
    uint16_t nlen = 0, ndist = 0, ncode = 0, have = 0;  // a dynamic block's description so far
    bool last = false;                                  // the current block is the stream's last
    bool fixed = false;                                 // the current block has the fixed codes
    bool no_room = false;
    uint8_t scratch = 0;  // the byte of a destination of 0 bytes, and whether it is written
    uint8_t scratch_made = 0;
    uint8_t build = 0;  // the ZlibInflateBuild
    uint8_t code_lens[19];
    uint8_t lens[320];
    uint32_t codelen[ZLIB_INFLATE_CODELEN_ENTRIES];
    uint32_t tables[ZLIB_INFLATE_TABLE_ENTRIES];  // the current dynamic block's codes
    uint8_t window[ZLIB_WINDOW_SIZE];
};

// Starts a decoding into a destination of dest_size bytes.
void zlib_inflate_begin(ZlibInflateStream& stream, uint64_t dest_size, ZlibInflateBuild build = ZLIB_INFLATE_CHOSEN);

// How much one call took and gave.
struct ZlibInflateStep {
    size_t in_used = 0;   // bytes of in taken (into the output or the bit buffer)
    size_t out_made = 0;  // bytes written to out
};

// Decodes on from in (in_size bytes, the stream's next ones; in_last: no more follow) into out,
// at most room bytes. Returns when the room is full, when in is used up and more input follows,
// or when the decoding ends (done set; the status is then final). The untaken part of in is to
// be handed again. Nothing is done once done is set.
ZlibInflateStep zlib_inflate_next(ZlibInflateStream& stream, const uint8_t* in, size_t in_size, bool in_last,
                                  uint8_t* out, size_t room);
