// zlib streams for the inflater's tests and seeds: a deflate bit writer for streams made by
// hand (every fault zlib's inflate rejects, and the streams other decoders read otherwise),
// zlib's and libdeflate's compressors, and sample contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Deflate's bit order: values least significant bit first, Huffman codewords most
// significant bit first.
struct DeflateBits {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    unsigned pending_count = 0;
};
void put_bits(DeflateBits& w, uint32_t value, unsigned count);
void put_code(DeflateBits& w, uint32_t code, unsigned length);
void align_bits(DeflateBits& w);  // zeros up to the byte's end
std::vector<uint8_t> finish_bits(DeflateBits& w);

// The canonical codewords of the lengths (0 = no codeword; over-subscribed sets give some
// codewords anyway, wrapped to their length).
std::vector<uint32_t> canonical_codes(const std::vector<uint8_t>& lengths);

// A code: lengths and their canonical codewords.
struct DeflateCode {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
};
DeflateCode make_code(const std::vector<uint8_t>& lengths);
void put_symbol(DeflateBits& w, const DeflateCode& code, unsigned symbol);

// The fixed block's codes (288 literal/length and 32 distance symbols).
DeflateCode fixed_litlen_code();
DeflateCode fixed_dist_code();

// One item of a dynamic block's code length sequence: a symbol 0-18 and its extra bits.
struct LengthItem {
    unsigned symbol;
    unsigned extra;
};
// Items that spell lengths one symbol each (no repeats).
std::vector<LengthItem> plain_length_items(const std::vector<uint8_t>& lengths);
// The three header bits and the code descriptions of a dynamic block: HLIT = nlen - 257,
// HDIST = ndist - 1, the code length code's lengths (19, in symbol order; HCLEN as they need,
// at least 4) and the items, each written with that code.
void put_dynamic_header(DeflateBits& w, bool last, unsigned nlen, unsigned ndist,
                        const std::vector<uint8_t>& cl_lengths, const std::vector<LengthItem>& items);
// A code length code every symbol has a codeword of (0-12: 4 bits, 13-18: 5 bits).
std::vector<uint8_t> full_code_length_lengths();
// put_dynamic_header with full_code_length_lengths and plain items for litlen then dist.
void put_dynamic_codes(DeflateBits& w, bool last, const std::vector<uint8_t>& litlen, const std::vector<uint8_t>& dist);

// A length or distance with its symbol's extra bits, through the code.
void put_length(DeflateBits& w, const DeflateCode& litlen, unsigned length);
void put_distance(DeflateBits& w, const DeflateCode& dist, unsigned distance);

// A zlib stream around a deflate body: header 78 9C, the body, the Adler-32 of content (big
// endian).
std::vector<uint8_t> zlib_wrap(const std::vector<uint8_t>& body, const std::vector<uint8_t>& content);
std::vector<uint8_t> zlib_wrap_with(uint8_t cmf, uint8_t flg, const std::vector<uint8_t>& body, uint32_t check);
uint32_t adler_of(const std::vector<uint8_t>& content);

// zlib's deflate at a level (0-9) and strategy (Z_DEFAULT_STRATEGY, Z_FILTERED, ...), window
// bits 8-15.
std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& content, int level, int strategy, int window_bits = 15);
// zlib's deflate with a Z_SYNC_FLUSH (the block ended, an empty stored block) after every
// flush_every bytes, or after every line when flush_every is 0, at a memLevel (1-9).
std::vector<uint8_t> zlib_compress_flushed(const std::vector<uint8_t>& content, int level, int strategy,
                                           size_t flush_every, int mem_level = 8);
// libdeflate's zlib stream at a level (1-12); empty when the build has no libdeflate.
std::vector<uint8_t> libdeflate_compress(const std::vector<uint8_t>& content, int level);
bool have_libdeflate();

// Contents with what the archives hold: script text, BMP-like pictures, runs, noise, a mix.
struct NamedBytes {
    std::string name;
    std::vector<uint8_t> bytes;
};
std::vector<NamedBytes> zlib_sample_contents();
std::vector<uint8_t> script_text(size_t size, unsigned seed);
std::vector<uint8_t> bmp_like(unsigned width, unsigned height, unsigned seed);

// Streams made by hand: each fault zlib's inflate reports, the streams libdeflate reads where
// zlib rejects them, and valid edge cases (distance 32768, a window of 256 bytes, stored,
// fixed and dynamic blocks, trailing bytes).
std::vector<NamedBytes> hand_built_streams();
