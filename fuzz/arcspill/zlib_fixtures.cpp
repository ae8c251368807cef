/*
 * Builds test data for zlib decoders: sample contents, streams compressed by zlib or libdeflate,
 * and streams assembled bit by bit, many of them faulty on purpose. The hand-built ones pass
 * through a DeflateBits writer: block header bits first, then code descriptions if the block is
 * dynamic, then symbols, and finish_bits pads the last byte before the zlib header and check are
 * put around the body. The writers hardly check what they are given, which is what lets a caller
 * describe a broken code. Symbols must be written with the same lengths that the block's header
 * announced, or the stream decodes to something else.
 */
#include "zlib_fixtures.h"

#include "deflate_tables.h"

#include <algorithm>
#include <random>
#include <zlib.h>
#ifdef KIT_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Literal/length lengths for the hand-built dynamic blocks: a complete code in which every
// byte, the end of block and every length symbol has a codeword; nlen above 286 adds symbols
// without one.
std::vector<uint8_t> ample_litlen_lengths(unsigned nlen = 286)
{
    // 256 literals at 9 bits (half the space), the end of block and the 29 length symbols in
    // the other half: 2 at 5 bits and 28 at 6 bits (2/32 + 28/64 = 1/2).
    std::vector<uint8_t> lens(nlen, 0);
    // Fills 256 entries whatever nlen is, so nlen must be at least 256. With 257 only the literals
    // and the end of block get a length, and the code is no longer complete.
    for (unsigned s = 0; s < 256; ++s) lens[s] = 9;
    for (unsigned s = 256; s < 286 && s < nlen; ++s) lens[s] = s < 258 ? 5 : 6;
    return lens;
}

std::vector<uint8_t> ample_dist_lengths(unsigned ndist = 30)
{
    // 30 symbols: 2 at 4 bits and 28 at 5 bits.
    std::vector<uint8_t> lens(ndist, 0);
    for (unsigned s = 0; s < 30 && s < ndist; ++s) lens[s] = s < 2 ? 4 : 5;
    return lens;
}

// A dynamic block of literals then the end of block, with the given codes' lengths.
std::vector<uint8_t> literal_block(const std::vector<uint8_t>& litlen, const std::vector<uint8_t>& dist,
                                   const std::vector<uint8_t>& content)
{
    // The lengths in the header and the code used for the content both come from litlen, so they
    // cannot disagree. The block is marked as the last one. A byte whose length is 0 would be left
    // out silently, because put_symbol then writes no bits.
    DeflateBits w;
    put_dynamic_codes(w, true, litlen, dist);
    const DeflateCode code = make_code(litlen);
    for (uint8_t b : content) put_symbol(w, code, b);
    put_symbol(w, code, 256);
    return finish_bits(w);
}

}  // namespace

// Appends the low count bits of value, lowest first, as DEFLATE does for all fields except Huffman
// codewords. Between calls pending holds fewer than 8 bits. Writing 1 in one bit and then 1 in two
// bits, the start of a last fixed block, leaves pending at binary 011.
void put_bits(DeflateBits& w, uint32_t value, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        w.pending |= ((value >> i) & 1) << w.pending_count;
        if (++w.pending_count == 8) {
            w.bytes.push_back(static_cast<uint8_t>(w.pending));
            w.pending = 0;
            w.pending_count = 0;
        }
    }
}

// Codewords go out highest bit first, the reverse of put_bits, so each bit is sent on its own: 110
// of length 3 is written as 1, 1, 0. A length of 0 writes nothing.
void put_code(DeflateBits& w, uint32_t code, unsigned length)
{
    for (unsigned i = length; i-- > 0;) put_bits(w, (code >> i) & 1, 1);
}

void align_bits(DeflateBits& w)
{
    // The test matters: on a byte border 8 - 0 would add a whole zero byte, and the lengths of a
    // stored block would then be read from the wrong place.
    if (w.pending_count) put_bits(w, 0, 8 - w.pending_count);
}

// Pads the open byte with zeros and returns a copy of the bytes. The writer keeps its own, and is
// left on a byte border.
std::vector<uint8_t> finish_bits(DeflateBits& w)
{
    align_bits(w);
    return w.bytes;
}

// Gives shorter codewords the lower values and numbers equal lengths in symbol order, so a decoder
// can rebuild the code from the lengths alone. For lengths 2, 1, 3, 3 the first codes are 0, 2 and
// 6 for one, two and three bits, which gives 10, 0, 110, 111. Lengths must be at most 15, the end
// of the count table.
std::vector<uint32_t> canonical_codes(const std::vector<uint8_t>& lengths)
{
    unsigned count[16] = {};
    for (uint8_t l : lengths) ++count[l];
    // Symbols of length 0 have no codeword; counted, they would push up the first code of every
    // length.
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (unsigned len = 1; len < 16; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    // In an over-subscribed code the counter can outgrow its length, and the mask then wraps it.
    // Fourteen 4-bit and five 5-bit lengths start the 5-bit codes at 28, so the fifth would be 32
    // and becomes 0. Such codes can still be written out as faulty input.
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++ & ((1u << lengths[s]) - 1);
    return codes;
}

DeflateCode make_code(const std::vector<uint8_t>& lengths) { return {lengths, canonical_codes(lengths)}; }

// Both lookups use at(), so a symbol beyond the code's table throws. A symbol inside it with
// length 0 writes no bits.
void put_symbol(DeflateBits& w, const DeflateCode& code, unsigned symbol)
{
    put_code(w, code.codes.at(symbol), code.lengths.at(symbol));
}

DeflateCode fixed_litlen_code()
{
    // All 288 symbols are needed, even though 286 and 287 may not occur in a stream: their two
    // 8-bit codewords help set where the 9-bit codes start. That is (48 + 152) * 2 = 400, the
    // codeword of literal 144.
    std::vector<uint8_t> lens(288);
    for (unsigned s = 0; s < 288; ++s) lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return make_code(lens);
}

// With 32 equal lengths each codeword is the symbol's own number. Symbols 30 and 31 are included
// so that the streams with forbidden distances can be written.
DeflateCode fixed_dist_code() { return make_code(std::vector<uint8_t>(32, 5)); }

// Spells out every length as an item of its own, without the repeat symbols 16 to 18. A length
// doubles as the item's symbol, so it must stay below 16.
std::vector<LengthItem> plain_length_items(const std::vector<uint8_t>& lengths)
{
    std::vector<LengthItem> items;
    for (uint8_t l : lengths) items.push_back({l, 0});
    return items;
}

// Writes the block header up to the last code length; the caller writes the symbols after it. The
// items are not compared with nlen + ndist, so a caller can make them run over or fall short. nlen
// must lie in 257 to 288 and ndist in 1 to 32 to fit their 5-bit fields, and cl_lengths must hold
// 19 lengths of at most 7.
void put_dynamic_header(DeflateBits& w, bool last, unsigned nlen, unsigned ndist,
                        const std::vector<uint8_t>& cl_lengths, const std::vector<LengthItem>& items)
{
    put_bits(w, last ? 1 : 0, 1);
    put_bits(w, 2, 2);
    put_bits(w, nlen - 257, 5);
    put_bits(w, ndist - 1, 5);
    // Lengths are sent in the order of DEFLATE_CODELEN_ORDER, and zeros at its end are dropped.
    // Four is the least the format can express, so an all-zero code still sends four.
    unsigned ncode = 19;
    while (ncode > 4 && cl_lengths[DEFLATE_CODELEN_ORDER[ncode - 1]] == 0) --ncode;
    put_bits(w, ncode - 4, 4);
    for (unsigned i = 0; i < ncode; ++i) put_bits(w, cl_lengths[DEFLATE_CODELEN_ORDER[i]], 3);
    const DeflateCode cl = make_code(cl_lengths);
    // Extra bits of the repeat symbols 16, 17 and 18. They carry the count above the symbol's
    // minimum of 3, 3 or 11, so symbol 18 with extra 127 stands for 138 zeros.
    static constexpr unsigned EXTRA[3] = {2, 3, 7};
    for (const LengthItem& item : items) {
        put_symbol(w, cl, item.symbol);
        if (item.symbol >= 16) put_bits(w, item.extra, EXTRA[item.symbol - 16]);
    }
}

std::vector<uint8_t> full_code_length_lengths()
{
    std::vector<uint8_t> lens(19);
    // A complete code over all 19 symbols: 13 at 4 bits and 6 at 5 bits, 13/16 + 6/32 = 1. Any
    // list of lengths can be written with it.
    for (unsigned s = 0; s < 19; ++s) lens[s] = s <= 12 ? 4 : 5;
    return lens;
}

void put_dynamic_codes(DeflateBits& w, bool last, const std::vector<uint8_t>& litlen, const std::vector<uint8_t>& dist)
{
    // The format sends both sets of lengths as one sequence and tells them apart only by the two
    // counts, so the vectors' sizes matter, trailing zeros included. litlen needs at least 257
    // entries.
    std::vector<uint8_t> all = litlen;
    all.insert(all.end(), dist.begin(), dist.end());
    put_dynamic_header(w, last, static_cast<unsigned>(litlen.size()), static_cast<unsigned>(dist.size()),
                       full_code_length_lengths(), plain_length_items(all));
}

void put_length(DeflateBits& w, const DeflateCode& litlen, unsigned length)
{
    // Searches down from the top for the largest base not above the length. Length 20 stops at
    // base 19, which is symbol 269 with extra value 1 in two bits. A length below 3 would match no
    // base and run off the table.
    unsigned i = 28;
    while (DEFLATE_LENGTH_BASE[i] > length) --i;
    // 258 has symbol 285 to itself with no extra bits, although the range of symbol 284 would
    // reach it too.
    if (length == 258) i = 28;
    put_symbol(w, litlen, 257 + i);
    put_bits(w, length - DEFLATE_LENGTH_BASE[i], DEFLATE_LENGTH_EXTRA[i]);
}

void put_distance(DeflateBits& w, const DeflateCode& dist, unsigned distance)
{
    // The same search as for lengths, for distances from 1 up. Distance 6 becomes symbol 4 with
    // base 5 and extra value 1; 32768 becomes symbol 29 with base 24577 and extra value 8191.
    // Symbols 30 and 31 cannot come out of it.
    unsigned i = 29;
    while (DEFLATE_DIST_BASE[i] > distance) --i;
    put_symbol(w, dist, i);
    put_bits(w, distance - DEFLATE_DIST_BASE[i], DEFLATE_DIST_EXTRA[i]);
}

uint32_t adler_of(const std::vector<uint8_t>& content)
{
    // Adler-32 starts from 1, so empty content has the check value 1.
    return static_cast<uint32_t>(adler32(1, content.data(), static_cast<uInt>(content.size())));
}

// Takes header bytes and check as given, so that a caller can make either of them wrong. The 6
// extra bytes are the two of the header and the four of the check, which is stored high byte
// first.
std::vector<uint8_t> zlib_wrap_with(uint8_t cmf, uint8_t flg, const std::vector<uint8_t>& body, uint32_t check)
{
    std::vector<uint8_t> out;
    out.reserve(body.size() + 6);
    out.push_back(cmf);
    out.push_back(flg);
    for (uint8_t b : body) out.push_back(b);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(check >> shift));
    return out;
}

std::vector<uint8_t> zlib_wrap(const std::vector<uint8_t>& body, const std::vector<uint8_t>& content)
{
    // As a 16-bit number 0x789C is 30876 = 31 * 996, and a zlib header must divide by 31. Its
    // first byte means DEFLATE with a 32768-byte window.
    return zlib_wrap_with(0x78, 0x9C, body, adler_of(content));
}

std::vector<uint8_t> zlib_compress(const std::vector<uint8_t>& content, int level, int strategy, int window_bits)
{
    z_stream z = {};
    if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, strategy) != Z_OK) return {};
    // The output is sized for the worst case, so one deflate call with Z_FINISH can reach the end
    // of the stream. Parameters that zlib rejects, or a stream left unfinished, give an empty
    // vector.
    std::vector<uint8_t> out(deflateBound(&z, content.size()) + 16);
    z.next_in = const_cast<Bytef*>(content.data());
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) return {};
    return out;
}

// Cuts the content into pieces and ends each but the last with a sync flush, which closes the
// current block. A flush_every of 0 cuts after each newline, and SIZE_MAX makes a single piece.
// With 250 bytes and flush_every 100 the pieces end at 100, 200 and 250.
std::vector<uint8_t> zlib_compress_flushed(const std::vector<uint8_t>& content, int level, int strategy,
                                           size_t flush_every, int mem_level)
{
    z_stream z = {};
    if (deflateInit2(&z, level, Z_DEFLATED, 15, mem_level, strategy) != Z_OK) return {};
    // Each flush adds at most a few bytes of block ends and an empty stored block.
    const size_t flushes = flush_every > 0 ? content.size() / flush_every + 1 : content.size() + 1;
    std::vector<uint8_t> out(deflateBound(&z, content.size()) + 64 + 16 * std::min(flushes, content.size() + 1));
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    size_t at = 0;
    int status = Z_OK;
    // The test comes after the body so that empty content still gets its one Z_FINISH call and
    // becomes a full stream.
    do {
        size_t end = content.size();
        if (flush_every > 0) {
            // With SIZE_MAX the sum does not wrap, because the first pass starts at 0 and already
            // takes everything.
            end = std::min(content.size(), at + flush_every);
        } else {
            const auto nl = std::find(content.begin() + static_cast<std::ptrdiff_t>(at), content.end(), '\n');
            // One past the newline, so the newline belongs to the piece it ends; text without
            // another newline goes out as the last piece.
            end = nl == content.end() ? content.size() : static_cast<size_t>(nl - content.begin()) + 1;
        }
        z.next_in = const_cast<Bytef*>(content.data() + at);
        z.avail_in = static_cast<uInt>(end - at);
        // Z_FINISH must be used on the final piece and on no earlier one, since deflate takes no
        // new input after it.
        status = deflate(&z, end == content.size() ? Z_FINISH : Z_SYNC_FLUSH);
        at = end;
    } while (at < content.size());
    out.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) return {};
    return out;
}

// Fixed when the program is built. Callers ask before looping over levels, because
// libdeflate_compress gives only empty vectors without the library.
bool have_libdeflate()
{
#ifdef KIT_HAVE_LIBDEFLATE
    return true;
#else
    return false;
#endif
}

std::vector<uint8_t> libdeflate_compress(const std::vector<uint8_t>& content, int level)
{
#ifdef KIT_HAVE_LIBDEFLATE
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    if (!c) return {};
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, content.size()));
    // A return of 0 means the output did not fit, which the bound rules out; the resize would then
    // leave an empty vector, the same result as for a refused level.
    size_t n = libdeflate_zlib_compress(c, content.data(), content.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(n);
    return out;
#else
    (void)content;
    (void)level;
    return {};
#endif
}

std::vector<uint8_t> script_text(size_t size, unsigned seed)
{
    // The generator is used directly and not through a distribution, whose results differ between
    // standard libraries, so a seed gives the same text everywhere.
    std::mt19937 rng(seed);
    const char* lines[] = {"#bg 12 fade\n",
                           "Kaede: Are you coming to the festival tonight?\n",
                           "@voice kd0143\n",
                           "#se door_open\n",
                           "Narration: The lanterns swayed in the wind.\n",
                           "#choice 2 \"Go\" \"Stay\"\n",
                           "Haruto: ...I suppose I could.\n",
                           "#wait 30\n"};
    std::vector<uint8_t> out;
    while (out.size() < size) {
        const char* l = lines[rng() % 8];
        while (*l && out.size() < size) out.push_back(static_cast<uint8_t>(*l++));
        if (rng() % 5 == 0) out.push_back(static_cast<uint8_t>('0' + rng() % 10));
    }
    // The digit added after a line is not checked against size and can take the text one byte
    // over; this trims it.
    out.resize(size);
    return out;
}

std::vector<uint8_t> bmp_like(unsigned width, unsigned height, unsigned seed)
{
    std::mt19937 rng(seed);
    // A header of 54 bytes, all zero but for the two letters, so it holds no width or height. Rows
    // are then padded until the total is 2 modulo 4: since 54 is also 2 modulo 4, each row takes a
    // multiple of 4 bytes. A width of 5 gives 15 bytes and one of padding.
    std::vector<uint8_t> out(54, 0);
    out[0] = 'B';
    out[1] = 'M';
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // Smooth gradients with flat areas and a little noise, as in drawn pictures.
            unsigned band = (x / 16 + y / 16) % 4;
            uint8_t r = static_cast<uint8_t>(band == 0 ? 200 : x * 255 / width);
            uint8_t g = static_cast<uint8_t>(band == 1 ? 120 : y * 255 / height);
            uint8_t b = static_cast<uint8_t>(band == 2 ? 40 : (x + y) & 0xFF);
            if (rng() % 8 == 0) r = static_cast<uint8_t>(r + rng() % 5);
            out.push_back(b);
            out.push_back(g);
            out.push_back(r);
        }
        while (out.size() % 4 != 2) out.push_back(0);
    }
    return out;
}

std::vector<NamedBytes> zlib_sample_contents()
{
    // One generator feeds noise, runs and far in turn, so a change in how many numbers one of them
    // draws also changes those after it.
    std::mt19937 rng(11);
    std::vector<uint8_t> noise(3000), runs, far;
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    // Sixty runs of 1 to 300 equal bytes with values 0 to 3; neighbours can draw the same value
    // and join into a longer run.
    for (int i = 0; i < 60; ++i) runs.insert(runs.end(), 1 + rng() % 300, static_cast<uint8_t>(rng() % 4));
    // A block of noise repeated 32768 bytes later: matches at the window's far end.
    for (int i = 0; i < 33000; ++i) far.push_back(static_cast<uint8_t>(i < 32768 ? rng() : far[i - 32768]));
    std::vector<uint8_t> mixed = script_text(2000, 3);
    const std::vector<uint8_t> picture = bmp_like(40, 20, 4);
    mixed.insert(mixed.end(), picture.begin(), picture.end());
    mixed.insert(mixed.end(), noise.begin(), noise.begin() + 500);
    // The 70000 zeros exceed both the 32768-byte window and the 65535 bytes that one stored block
    // can hold, so level 0 has to split them.
    return {{"empty", {}},
            {"one byte", {0x42}},
            {"short text", bytes_of("Kaede: hello, hello, hello.\n")},
            {"script", script_text(6000, 1)},
            {"picture", bmp_like(64, 48, 2)},
            {"runs", runs},
            {"zeros", std::vector<uint8_t>(70000, 0)},
            {"noise", noise},
            {"far", far},
            {"mixed", mixed}};
}

// Each entry pairs a name with a complete zlib stream. The valid ones carry the check of the
// content they decode to, while the faulty ones mostly start from a valid form and change one
// thing. Contents are tracked beside the bits that are written, since zlib_wrap takes the check
// from them.
std::vector<NamedBytes> hand_built_streams()
{
    std::vector<NamedBytes> out;
    const std::vector<uint8_t> hello = bytes_of("hello");
    const DeflateCode fixed = fixed_litlen_code();
    const DeflateCode fixed_dist = fixed_dist_code();
    // Matches the lengths that the dynamic blocks below announce with ample_litlen_lengths(). A
    // block announced with other lengths must not be written with this code.
    const DeflateCode ample = make_code(ample_litlen_lengths());
    const DeflateCode ample_dist = make_code(ample_dist_lengths());

    // A fixed block of "hello" and its end; the wrapper and header cases build on it.
    auto fixed_body = [&](const std::vector<uint8_t>& content) {
        DeflateBits w;
        put_bits(w, 1, 1);
        put_bits(w, 1, 2);
        for (uint8_t b : content) put_symbol(w, fixed, b);
        put_symbol(w, fixed, 256);
        return finish_bits(w);
    };
    const std::vector<uint8_t> hello_body = fixed_body(hello);
    out.push_back({"fixed block", zlib_wrap(hello_body, hello)});
    out.push_back({"trailing bytes", [&] {
                       auto s = zlib_wrap(hello_body, hello);
                       s.insert(s.end(), {1, 2, 3});
                       return s;
                   }()});
    // 0x789D leaves a remainder of 1 when divided by 31. The next three headers do divide by 31,
    // so what they test is the method, the window field of 8 (one above the largest) and the
    // smallest window.
    out.push_back({"incorrect header check", zlib_wrap_with(0x78, 0x9D, hello_body, adler_of(hello))});
    out.push_back({"unknown compression method", zlib_wrap_with(0x77, 0x85, hello_body, adler_of(hello))});
    out.push_back({"invalid window size", zlib_wrap_with(0x88, 0x98, hello_body, adler_of(hello))});
    out.push_back({"window of 256 bytes", zlib_wrap_with(0x08, 0x1D, hello_body, adler_of(hello))});
    // Bit 0x20 of the second byte announces a dictionary, whose four-byte id then stands before
    // the blocks. 0x78BB is 31 * 997, so the header check itself holds.
    out.push_back({"preset dictionary", [&] {
                       std::vector<uint8_t> body = {0, 0, 0, 1};
                       body.insert(body.end(), hello_body.begin(), hello_body.end());
                       return zlib_wrap_with(0x78, 0xBB, body, adler_of(hello));
                   }()});
    out.push_back({"preset dictionary cut", {0x78, 0xBB, 0, 0}});
    out.push_back({"incorrect data check", zlib_wrap_with(0x78, 0x9C, hello_body, adler_of(hello) ^ 1)});
    out.push_back({"header only", {0x78, 0x9C}});
    out.push_back({"check cut", [&] {
                       auto s = zlib_wrap(hello_body, hello);
                       s.resize(s.size() - 2);
                       return s;
                   }()});

    // Block types.
    out.push_back({"invalid block type", zlib_wrap({0x07, 0x00}, {})});
    {
        DeflateBits w;
        put_bits(w, 1, 1);
        put_bits(w, 0, 2);
        align_bits(w);
        put_bits(w, 5, 16);
        // The complement of the length: 5 ^ 0xFFFF = 0xFFFA. A reader compares the two before it
        // copies.
        put_bits(w, 0xFFFA, 16);
        auto body = finish_bits(w);
        // The two 16-bit fields end on a byte border, so the content can be appended as plain
        // bytes. Index 3 of the body, changed below, is the low byte of the complement.
        body.insert(body.end(), hello.begin(), hello.end());
        out.push_back({"stored block", zlib_wrap(body, hello)});
        auto bad = body;
        bad[3] ^= 0x10;
        out.push_back({"invalid stored block lengths", zlib_wrap(bad, hello)});
        auto cut = zlib_wrap(body, hello);
        // Two bytes of zlib header, five of block header and three of the five content bytes.
        cut.resize(2 + 5 + 3);
        out.push_back({"stored block cut", cut});
    }
    {
        // Empty stored blocks around a fixed one: a destination full of "hello" still reads them.
        DeflateBits w;
        put_bits(w, 0, 1);
        put_bits(w, 1, 2);
        for (uint8_t b : hello) put_symbol(w, fixed, b);
        put_symbol(w, fixed, 256);
        // Both blocks have length 0 and complement 0xFFFF; only the second carries the last-block
        // flag, so a reader has to get through both to reach the check.
        for (int i = 0; i < 2; ++i) {
            put_bits(w, i == 1 ? 1 : 0, 1);
            put_bits(w, 0, 2);
            align_bits(w);
            put_bits(w, 0, 16);
            put_bits(w, 0xFFFF, 16);
        }
        out.push_back({"empty stored blocks after the output", zlib_wrap(finish_bits(w), hello)});
    }
    {
        // With the last-block flag clear, a reader looks for another block. The block takes 18
        // bits, so the zero padding reads as a stored block header, and the check bytes 00 62 00
        // 62 as length 0x6200 and complement 0x6200, which do not agree.
        DeflateBits w;
        put_bits(w, 0, 1);
        put_bits(w, 1, 2);
        put_symbol(w, fixed, 'a');
        put_symbol(w, fixed, 256);
        out.push_back({"no last block", zlib_wrap(finish_bits(w), bytes_of("a"))});
    }

    // The fixed block's symbols that no stream may use.
    for (unsigned sym : {286u, 287u}) {
        DeflateBits w;
        put_bits(w, 1, 1);
        put_bits(w, 1, 2);
        put_symbol(w, fixed, 'a');
        put_symbol(w, fixed, sym);
        // A distance and an end of block follow, as they would after a real length symbol, so the
        // stream does not simply stop at the forbidden one.
        put_symbol(w, fixed_dist, 0);
        put_symbol(w, fixed, 256);
        out.push_back({"fixed length symbol " + std::to_string(sym), zlib_wrap(finish_bits(w), bytes_of("aaaa"))});
    }
    for (unsigned sym : {30u, 31u}) {
        DeflateBits w;
        put_bits(w, 1, 1);
        put_bits(w, 1, 2);
        put_symbol(w, fixed, 'a');
        put_length(w, fixed, 3);
        // Written as a bare symbol because put_distance goes no higher than 29.
        put_symbol(w, fixed_dist, sym);
        put_symbol(w, fixed, 256);
        out.push_back({"fixed distance symbol " + std::to_string(sym), zlib_wrap(finish_bits(w), bytes_of("aaaa"))});
    }

    // Matches: distance 1 at the start, one past the output, exactly the whole output, 32768.
    auto match_stream = [&](const std::vector<uint8_t>& lead, unsigned length, unsigned distance) {
        DeflateBits w;
        put_bits(w, 1, 1);
        put_bits(w, 1, 2);
        for (uint8_t b : lead) put_symbol(w, fixed, b);
        put_length(w, fixed, length);
        put_distance(w, fixed_dist, distance);
        put_symbol(w, fixed, 256);
        // Repeats the copy that a decoder would make, byte by byte, so a match longer than its
        // distance reads what it has just written. A distance beyond the lead copies nothing, and
        // the check is then that of the lead alone.
        std::vector<uint8_t> content = lead;
        for (unsigned i = 0; i < length && distance <= content.size(); ++i)
            content.push_back(content[content.size() - distance]);
        return zlib_wrap(finish_bits(w), content);
    };
    {
        // Short matches at short distances, where a wide copy would read bytes not yet written.
        DeflateBits w;
        put_bits(w, 1, 1);
        put_bits(w, 1, 2);
        std::vector<uint8_t> content = bytes_of("abcdefgh");
        for (uint8_t b : content) put_symbol(w, fixed, b);
        for (unsigned distance = 1; distance <= 9; ++distance) {
            for (unsigned length = 3; length <= 18; ++length) {
                put_length(w, fixed, length);
                put_distance(w, fixed_dist, distance);
                for (unsigned i = 0; i < length; ++i) content.push_back(content[content.size() - distance]);
                // A literal after each match varies the data. Without it the distance 1 matches
                // would fill the output with the same letter, and later copies from a wrong place
                // could go unnoticed.
                put_symbol(w, fixed, 'a' + length % 26);
                content.push_back(static_cast<uint8_t>('a' + length % 26));
            }
        }
        put_symbol(w, fixed, 256);
        out.push_back({"short matches at short distances", zlib_wrap(finish_bits(w), content)});
    }
    out.push_back({"distance too far back at the start", match_stream({}, 3, 1)});
    out.push_back({"distance one too far back", match_stream(hello, 10, 6)});
    out.push_back({"distance the whole output", match_stream(hello, 258, 5)});
    out.push_back({"distance 1 run", match_stream(bytes_of("z"), 258, 1)});
    // Distances on both sides of 8 and 16, each with a match longer than its distance so that
    // source and destination overlap. The lead of 20 bytes covers the largest, 17.
    for (unsigned d : {2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u})
        out.push_back({"distance " + std::to_string(d), match_stream(script_text(20, d), 200 + d, d)});
    {
        // 32768 bytes through stored blocks, then matches from 32768 and 32769 back.
        std::vector<uint8_t> noise(32769);
        std::mt19937 rng(7);
        for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
        for (unsigned distance : {32768u, 32769u}) {
            DeflateBits w;
            const std::vector<uint8_t> lead(noise.begin(), noise.begin() + distance);
            for (size_t at = 0; at < lead.size(); at += 65535) {
                // 65535 is the most a 16-bit length can hold. Both leads are shorter, so each
                // takes one block; for 32768 bytes the fields are 0x8000 and 0x7FFF.
                size_t n = std::min<size_t>(65535, lead.size() - at);
                put_bits(w, 0, 1);
                put_bits(w, 0, 2);
                align_bits(w);
                put_bits(w, static_cast<uint32_t>(n), 16);
                put_bits(w, static_cast<uint32_t>(n ^ 0xFFFF), 16);
                for (size_t i = 0; i < n; ++i) put_bits(w, lead[at + i], 8);
            }
            // A fixed block: a match of 258 bytes from 32768 back (after one more literal
            // in the second stream, so that the match starts 32769 bytes in).
            DeflateBits x;
            // Copying only the bytes loses nothing: the stored data ended on a byte border, so w
            // has no pending bits.
            x.bytes = w.bytes;
            put_bits(x, 1, 1);
            put_bits(x, 1, 2);
            std::vector<uint8_t> content = lead;
            if (distance == 32769) {
                put_symbol(x, fixed, 'q');
                content.push_back('q');
            }
            put_length(x, fixed, 258);
            put_distance(x, fixed_dist, 32768);
            for (unsigned i = 0; i < 258; ++i) content.push_back(content[content.size() - 32768]);
            put_symbol(x, fixed, 256);
            out.push_back(
                {"distance 32768 after " + std::to_string(distance) + " bytes", zlib_wrap(finish_bits(x), content)});
        }
    }

    // Dynamic blocks: a plain one, then each fault of the code descriptions.
    out.push_back(
        {"dynamic block", zlib_wrap(literal_block(ample_litlen_lengths(), ample_dist_lengths(), hello), hello)});
    // The added entries are zeros, so the code itself stays complete; only the count goes above
    // the 286 symbols the format allows. In the header's field the counts become 30 and 31, which
    // still fit 5 bits.
    for (unsigned nlen : {287u, 288u}) {
        std::vector<uint8_t> litlen = ample_litlen_lengths(nlen);
        out.push_back({"literal/length symbols " + std::to_string(nlen),
                       zlib_wrap(literal_block(litlen, ample_dist_lengths(), hello), hello)});
    }
    // The same for distances: two symbols more than the 30 allowed at most, with no codeword for
    // them.
    for (unsigned ndist : {31u, 32u}) {
        out.push_back({"distance symbols " + std::to_string(ndist),
                       zlib_wrap(literal_block(ample_litlen_lengths(), ample_dist_lengths(ndist), hello), hello)});
    }
    {
        // Faulty codes: the code length code, then the literal/length code (an end of block
        // missing, over-subscribed, incomplete), each followed by zeros to read.
        std::vector<uint8_t> cl_over = full_code_length_lengths();
        // Moving symbol 18 from 5 to 4 bits makes the sum 14/16 + 5/32 = 33/32. With 6 bits,
        // below, it is 63/64.
        cl_over[18] = 4;
        std::vector<uint8_t> cl_incomplete = full_code_length_lengths();
        cl_incomplete[18] = 6;
        std::vector<uint8_t> no_eob = ample_litlen_lengths();
        no_eob[256] = 0;
        no_eob[257] = 5;
        std::vector<uint8_t> over = ample_litlen_lengths();
        // Literal 14 goes from 9 bits to 5, which takes the full code over 1; dropping symbol 285
        // below leaves 1/64 of it unused.
        over[14] = 5;
        std::vector<uint8_t> incomplete = ample_litlen_lengths();
        incomplete[285] = 0;
        std::vector<uint8_t> eob_two_bits(257, 0);
        // One codeword of two bits fills a quarter of the code space, unlike the single one-bit
        // code used further down.
        eob_two_bits[256] = 2;
        struct FaultyCodes {
            const char* name;
            std::vector<uint8_t> cl, litlen;
        };
        const FaultyCodes cases[] = {
            {"code lengths over-subscribed", cl_over, ample_litlen_lengths()},
            {"code lengths incomplete", cl_incomplete, ample_litlen_lengths()},
            {"code lengths without codewords", std::vector<uint8_t>(19, 0), ample_litlen_lengths()},
            {"missing end-of-block", full_code_length_lengths(), no_eob},
            {"literal/lengths over-subscribed", full_code_length_lengths(), over},
            {"literal/lengths incomplete", full_code_length_lengths(), incomplete},
            {"literal/lengths one two-bit code", full_code_length_lengths(), eob_two_bits}};
        for (const FaultyCodes& c : cases) {
            std::vector<uint8_t> all = c.litlen;
            const std::vector<uint8_t> dist = ample_dist_lengths();
            all.insert(all.end(), dist.begin(), dist.end());
            DeflateBits w;
            // Uses the faulty c.cl to write the lengths as well. With the all-zero one put_symbol
            // writes no bits, so the zero bytes follow the header at once.
            put_dynamic_header(w, true, static_cast<unsigned>(c.litlen.size()), 30, c.cl, plain_length_items(all));
            for (int i = 0; i < 40; ++i) put_bits(w, 0, 8);
            out.push_back({c.name, zlib_wrap(finish_bits(w), {})});
        }
    }
    {
        const std::vector<uint8_t> cl = full_code_length_lengths();
        auto litlen_items = plain_length_items(ample_litlen_lengths(257));
        // Symbol 16 repeats the length before it, and here it comes first, with nothing to repeat.
        out.push_back({"repeat first", [&] {
                           DeflateBits w;
                           std::vector<LengthItem> items = {{16, 0}};
                           put_dynamic_header(w, true, 257, 1, cl, items);
                           return zlib_wrap(finish_bits(w), {});
                       }()});
        for (unsigned sym : {16u, 17u, 18u}) {
            DeflateBits w;
            std::vector<LengthItem> items = litlen_items;
            // After 257 lengths only the one distance length is left to fill, but these symbols
            // repeat 6, 6 and 12 times.
            items.push_back({sym, sym == 18 ? 1u : 3u});
            put_dynamic_header(w, true, 257, 1, cl, items);
            out.push_back({"repeat " + std::to_string(sym) + " past the end", zlib_wrap(finish_bits(w), {})});
        }
        {
            // Repeats that fill the lengths exactly: 0 x 138, 0 x 118, then 1 for the end of
            // block and 1 for the one distance symbol.
            DeflateBits w;
            std::vector<LengthItem> items = {{18, 127}, {18, 107}, {1, 0}, {1, 0}};
            put_dynamic_header(w, true, 257, 1, cl, items);
            put_bits(w, 0, 1);  // the end of block
            out.push_back({"repeats to the end", zlib_wrap(finish_bits(w), {})});
        }
    }
    {
        // A literal/length code of the end of block alone (one bit): its unused codeword.
        std::vector<uint8_t> eob_only(257, 0);
        eob_only[256] = 1;
        DeflateBits w;
        put_dynamic_codes(w, true, eob_only, {1});
        // The end of block is codeword 0, so a 1 bit matches nothing. put_symbol cannot write an
        // unused codeword, hence the raw bit.
        put_bits(w, 1, 1);
        out.push_back({"literal/length unused codeword", zlib_wrap(finish_bits(w), {})});
        DeflateBits v;
        put_dynamic_codes(v, true, eob_only, {1});
        put_bits(v, 0, 1);
        out.push_back({"literal/length end of block alone", zlib_wrap(finish_bits(v), {})});
    }
    {
        std::vector<uint8_t> over = ample_dist_lengths();
        // The full code is 2/16 + 28/32 = 1, and symbol 29 tips it by 1/32 either way.
        // literal_block writes no matches, so the fault lies in the description alone.
        over[29] = 4;
        std::vector<uint8_t> incomplete = ample_dist_lengths();
        incomplete[29] = 0;
        std::vector<uint8_t> two_bits = {0, 2};
        const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
            {"distances over-subscribed", over},
            {"distances incomplete", incomplete},
            {"distances one two-bit code", two_bits}};
        for (const auto& [name, lens] : cases)
            out.push_back({name, zlib_wrap(literal_block(ample_litlen_lengths(), lens, hello), hello)});
    }
    // One-code distance codes (both codewords used) and codes without any distance codeword.
    for (unsigned bit : {0u, 1u}) {
        std::vector<uint8_t> dist = {1};  // distance 1 alone
        DeflateBits w;
        put_dynamic_codes(w, true, ample_litlen_lengths(), dist);
        put_symbol(w, ample, 'x');
        put_length(w, ample, 4);
        // The raw bit stands where the distance belongs: 0 is the single codeword, distance 1,
        // which turns one x into five, and 1 is the codeword left unused.
        put_bits(w, bit, 1);
        put_symbol(w, ample, 256);
        out.push_back(
            {bit ? "distance unused codeword" : "distance one code", zlib_wrap(finish_bits(w), bytes_of("xxxxx"))});
    }
    for (bool match : {false, true}) {
        DeflateBits w;
        // A single distance length of 0 describes a code with no codewords, so the block may hold
        // literals but no match. The second stream has one all the same, with a 0 bit in place of
        // its distance.
        put_dynamic_codes(w, true, ample_litlen_lengths(), {0});
        put_symbol(w, ample, 'x');
        std::vector<uint8_t> content = bytes_of("x");
        if (match) {
            put_length(w, ample, 3);
            put_bits(w, 0, 1);
            content = bytes_of("xxxx");
        }
        put_symbol(w, ample, 256);
        out.push_back({match ? "distance without distance codes" : "literals without distance codes",
                       zlib_wrap(finish_bits(w), content)});
    }
    {
        // A long dynamic block with every length, distances near and far, across two blocks.
        DeflateBits w;
        std::vector<uint8_t> content = script_text(300, 9);
        put_dynamic_codes(w, false, ample_litlen_lengths(), ample_dist_lengths());
        for (uint8_t b : content) put_symbol(w, ample, b);
        for (unsigned len = 3; len <= 258; len += 5) {
            // The remainder keeps the distance between 1 and the bytes written so far: length 3
            // with 300 bytes gives 1 + 21 = 22. The content grows with each match, so later
            // distances can reach further back.
            unsigned dist = 1 + (len * 7) % static_cast<unsigned>(content.size());
            put_length(w, ample, len);
            put_distance(w, ample_dist, dist);
            for (unsigned i = 0; i < len; ++i) content.push_back(content[content.size() - dist]);
        }
        put_symbol(w, ample, 256);
        // The second block starts at the very next bit, with no padding, so a reader must keep its
        // bit position when it changes from the dynamic codes to the fixed ones.
        put_bits(w, 1, 1);
        put_bits(w, 1, 2);
        put_symbol(w, fixed, 'e');
        content.push_back('e');
        put_symbol(w, fixed, 256);
        out.push_back({"every length", zlib_wrap(finish_bits(w), content)});
    }
    return out;
}
