#include "zlib_inflate.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "deflate_tables.h"

// The decoder follows zlib's inflate state by state where it matters for the result: which
// fault is found first, how many bits each step needs before it can fail, and where a full
// destination stops the decoding. Bits are read from a 64-bit buffer, least significant
// first; a code is looked up in a primary table indexed by the buffer's low bits, long codes
// through one sub-table. The fast loop runs while 8 input bytes and 258 output bytes remain
// (one refill covers a whole length/distance pair); the careful steps take over near the ends
// and never read a byte past the input or write one past the output.

namespace {

// Table entries (32 bits):
//   bits 0-7    bits to drop: the codeword and its extra bits;
//   bits 8-11   the codeword's length (a link: its sub-table's index bits);
//   bits 12-15  the kind flags below;
//   bits 16-31  the value: a literal byte, a length or distance base, a sub-table's start.
constexpr uint32_t NOT_LITERAL = 0x8000;  // length, end of block, invalid, link (litlen)
constexpr uint32_t EXCEPTIONAL = 0x4000;  // end of block, invalid, link
constexpr uint32_t LINK = 0x2000;         // the entry points at a sub-table
constexpr uint32_t END_OF_BLOCK = 0x1000;

constexpr unsigned LITLEN_BITS = 11;
constexpr unsigned DIST_BITS = 8;
constexpr unsigned CODELEN_BITS = 7;
// Primary entries and room for the sub-tables; the sub-tables of a valid code take at most
// 294 entries beside an 11-bit primary table (288 symbols) and 146 beside an 8-bit one (32
// symbols), as zlib's enough program counts them.
constexpr size_t LITLEN_TABLE_SIZE = (size_t{1} << LITLEN_BITS) + 512;
constexpr size_t DIST_TABLE_SIZE = (size_t{1} << DIST_BITS) + 256;
constexpr size_t CODELEN_TABLE_SIZE = size_t{1} << CODELEN_BITS;

constexpr unsigned MAX_CODE_BITS = 15;
constexpr unsigned MAX_LITLEN_SYMBOLS = 288;
constexpr unsigned MAX_DIST_SYMBOLS = 32;

constexpr uint32_t make_entry(uint32_t value, uint32_t flags, unsigned code_bits, unsigned extra_bits)
{
    return value << 16 | flags | code_bits << 8 | (code_bits + extra_bits);
}
constexpr unsigned entry_drop(uint32_t e) { return e & 0xFF; }
constexpr unsigned entry_code_bits(uint32_t e) { return (e >> 8) & 0xF; }
constexpr uint32_t entry_value(uint32_t e) { return e >> 16; }
constexpr uint64_t low_mask(unsigned n) { return (uint64_t{1} << n) - 1; }

// The three codes of a stream and what their symbols mean.
enum class CodeKind { CODE_LENGTHS, LITLEN, DIST };

// The entry of symbol sym with a codeword of len bits.
uint32_t symbol_entry(CodeKind kind, unsigned sym, unsigned len)
{
    switch (kind) {
    case CodeKind::CODE_LENGTHS:
        return make_entry(sym, 0, len, 0);
    case CodeKind::LITLEN:
        if (sym < 256) return make_entry(sym, 0, len, 0);
        if (sym == 256) return make_entry(0, NOT_LITERAL | EXCEPTIONAL | END_OF_BLOCK, len, 0);
        if (sym < 286)
            return make_entry(DEFLATE_LENGTH_BASE[sym - 257], NOT_LITERAL, len, DEFLATE_LENGTH_EXTRA[sym - 257]);
        return make_entry(0, NOT_LITERAL | EXCEPTIONAL, len, 0);  // 286 and 287: invalid
    case CodeKind::DIST:
        if (sym < 30) return make_entry(DEFLATE_DIST_BASE[sym], 0, len, DEFLATE_DIST_EXTRA[sym]);
        return make_entry(0, EXCEPTIONAL, len, 0);  // 30 and 31: invalid
    }
    return 0;
}

// An entry for a codeword of one bit that no symbol has: zlib's invalid code marker.
uint32_t unused_entry(CodeKind kind)
{
    // zlib's marker carries the value 0, which the code length code reads as a length of 0.
    if (kind == CodeKind::CODE_LENGTHS) return make_entry(0, 0, 1, 0);
    return make_entry(0, (kind == CodeKind::LITLEN ? NOT_LITERAL : 0) | EXCEPTIONAL, 1, 0);
}

unsigned reverse_bits(unsigned code, unsigned len)
{
    unsigned r = 0;
    for (unsigned i = 0; i < len; ++i) r |= ((code >> i) & 1) << (len - 1 - i);
    return r;
}

// Builds the table of the code whose lengths are lens[0..n), with zlib's inflate_table rules:
// false for an over-subscribed code, and for an incomplete one unless it is a literal/length or
// distance code of a single one-bit codeword; a code without any codeword is allowed (every
// lookup then meets the one-bit unused entry).
bool build_table(uint32_t* table, size_t capacity, unsigned primary_bits, const uint8_t* lens, unsigned n,
                 CodeKind kind)
{
    unsigned count[MAX_CODE_BITS + 1] = {};
    for (unsigned s = 0; s < n; ++s) ++count[lens[s]];
    unsigned max = MAX_CODE_BITS;
    while (max > 0 && count[max] == 0) --max;
    const size_t primary_size = size_t{1} << primary_bits;
    if (max == 0) {
        std::fill(table, table + primary_size, unused_entry(kind));
        return true;
    }
    int left = 1;
    for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) {
        left = 2 * left - static_cast<int>(count[len]);
        if (left < 0) return false;  // over-subscribed
    }
    if (left > 0) {
        if (kind == CodeKind::CODE_LENGTHS || max != 1) return false;  // incomplete
        std::fill(table, table + primary_size, unused_entry(kind));
    }

    // The symbols sorted by codeword length, then by value: the canonical order.
    unsigned offset[MAX_CODE_BITS + 2] = {};
    for (unsigned len = 1; len <= MAX_CODE_BITS; ++len) offset[len + 1] = offset[len] + count[len];
    uint16_t sorted[MAX_LITLEN_SYMBOLS];
    for (unsigned s = 0; s < n; ++s)
        if (lens[s] != 0) sorted[offset[lens[s]]++] = static_cast<uint16_t>(s);
    const unsigned total = offset[MAX_CODE_BITS];

    unsigned code = 0;                    // canonical codeword, most significant bit first
    unsigned len = 1;                     // its length
    unsigned left_at[MAX_CODE_BITS + 1];  // codewords of each length not yet placed
    std::copy(count, count + MAX_CODE_BITS + 1, left_at);
    size_t next_sub = primary_size;
    unsigned open_prefix = ~0u;  // primary index of the sub-table being filled
    size_t sub_start = 0;
    unsigned sub_bits = 0;
    for (unsigned i = 0; i < total; ++i) {
        const unsigned sym = sorted[i];
        while (lens[sym] != len) {
            code <<= 1;
            ++len;
        }
        const unsigned rev = reverse_bits(code, len);
        if (len <= primary_bits) {
            const uint32_t e = symbol_entry(kind, sym, len);
            for (size_t at = rev; at < primary_size; at += size_t{1} << len) table[at] = e;
        } else {
            const unsigned prefix = rev & static_cast<unsigned>(low_mask(primary_bits));
            if (prefix != open_prefix) {
                // As zlib sizes a sub-table: wide enough for the codewords still to come under
                // this prefix.
                unsigned bits = len - primary_bits;
                int room = 1 << bits;
                while (bits + primary_bits < max) {
                    room -= static_cast<int>(left_at[bits + primary_bits]);
                    if (room <= 0) break;
                    ++bits;
                    room <<= 1;
                }
                if (next_sub + (size_t{1} << bits) > capacity) return false;
                open_prefix = prefix;
                sub_start = next_sub;
                sub_bits = bits;
                next_sub += size_t{1} << bits;
                const uint32_t flags = (kind == CodeKind::LITLEN ? NOT_LITERAL : 0) | EXCEPTIONAL | LINK;
                table[prefix] = make_entry(static_cast<uint32_t>(sub_start), flags, bits, 0);
            }
            const uint32_t e = symbol_entry(kind, sym, len);
            const size_t sub_size = size_t{1} << sub_bits;
            for (size_t at = rev >> primary_bits; at < sub_size; at += size_t{1} << (len - primary_bits))
                table[sub_start + at] = e;
        }
        --left_at[len];
        ++code;
    }
    return true;
}

// Where a decoding ended: the stream's end (check value matched), a fault, or a stop for
// want of input or of room, which uncompress reports by whether the destination is full.
enum class Outcome { END, FAULT, STOP };

struct Inflater {
    const uint8_t* in;
    const uint8_t* in_end;
    uint64_t bits = 0;   // the low `count` bits are unread input, the next one lowest
    unsigned count = 0;  // at most 63
    uint8_t* out_start;
    uint8_t* out;
    uint8_t* out_end;
    uint32_t litlen[LITLEN_TABLE_SIZE];
    uint32_t dist[DIST_TABLE_SIZE];
    uint32_t codelen[CODELEN_TABLE_SIZE];
    uint8_t lens[MAX_LITLEN_SYMBOLS + MAX_DIST_SYMBOLS];
};

inline uint64_t load_u64le(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Loads whole bytes while the buffer has room for one and input remains.
inline void fill(Inflater& s)
{
    while (s.count < 56 && s.in < s.in_end) {
        s.bits |= uint64_t{*s.in++} << s.count;
        s.count += 8;
    }
}

inline bool need(Inflater& s, unsigned n)
{
    fill(s);
    return s.count >= n;
}

inline uint32_t take(Inflater& s, unsigned n)
{
    const uint32_t v = static_cast<uint32_t>(s.bits & low_mask(n));
    s.bits >>= n;
    s.count -= n;
    return v;
}

// The entry of the next codeword, through its sub-table when it has one. The bits past the
// input read as zeros; the caller checks that the codeword is whole.
inline uint32_t lookup(const uint32_t* table, unsigned primary_bits, uint64_t bits)
{
    uint32_t e = table[bits & low_mask(primary_bits)];
    if (e & LINK) e = table[entry_value(e) + ((bits >> primary_bits) & low_mask(entry_code_bits(e)))];
    return e;
}

// Copies a match of len bytes from dist bytes back, writing no byte past out + len.
inline void copy_match(uint8_t* out, size_t dist, size_t len)
{
    const uint8_t* from = out - dist;
    if (dist >= 8) {
        if (len >= 8) {
            size_t i = 0;
            if (dist >= 16) {
                for (; i + 16 <= len; i += 16) memcpy(out + i, from + i, 16);
            }
            for (; i + 8 <= len; i += 8) memcpy(out + i, from + i, 8);
            if (i < len) memcpy(out + len - 8, from + len - 8, 8);
        } else if (len >= 4) {
            uint32_t a, b;
            memcpy(&a, from, 4);
            memcpy(&b, from + len - 4, 4);
            memcpy(out, &a, 4);
            memcpy(out + len - 4, &b, 4);
        } else {
            for (size_t i = 0; i < len; ++i) out[i] = from[i];
        }
        return;
    }
    if (dist == 1) {
        memset(out, *from, len);
        return;
    }
    // A period of 2 to 7 bytes: the first bytes one by one, then copies from the smallest
    // multiple of the period that is 8 or more back.
    const size_t wide = dist * ((8 + dist - 1) / dist);
    const size_t lead = wide - dist;
    if (len < lead + 8) {
        for (size_t i = 0; i < len; ++i) out[i] = from[i];
        return;
    }
    for (size_t i = 0; i < lead; ++i) out[i] = from[i];
    const uint8_t* wide_from = out - wide;
    size_t i = lead;
    for (; i + 8 <= len; i += 8) memcpy(out + i, wide_from + i, 8);
    if (i < len) memcpy(out + len - 8, wide_from + len - 8, 8);
}

// The fast loop over one block's codes: runs while 8 input bytes and 258 output bytes remain.
// Returns true at the block's end, false when it leaves for the careful steps; a fault sets
// fault.
bool fast_codes(Inflater& s, bool& fault)
{
    const uint8_t* in = s.in;
    const uint8_t* const in_end = s.in_end;
    uint8_t* out = s.out;
    uint8_t* const out_start = s.out_start;
    uint8_t* const out_end = s.out_end;
    uint64_t bits = s.bits;
    unsigned count = s.count;
    bool block_end = false;
    while (in_end - in >= 8 && out_end - out >= 258) {
        bits |= load_u64le(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
        uint32_t e = s.litlen[bits & low_mask(LITLEN_BITS)];
        if (e & LINK) e = s.litlen[entry_value(e) + ((bits >> LITLEN_BITS) & low_mask(entry_code_bits(e)))];
        if (!(e & NOT_LITERAL)) {
            bits >>= entry_drop(e);
            count -= entry_drop(e);
            *out++ = static_cast<uint8_t>(entry_value(e));
            // Up to two more literals from the same refill (56 bits hold three codewords).
            e = s.litlen[bits & low_mask(LITLEN_BITS)];
            if (e & NOT_LITERAL) continue;
            bits >>= entry_drop(e);
            count -= entry_drop(e);
            *out++ = static_cast<uint8_t>(entry_value(e));
            e = s.litlen[bits & low_mask(LITLEN_BITS)];
            if (e & NOT_LITERAL) continue;
            bits >>= entry_drop(e);
            count -= entry_drop(e);
            *out++ = static_cast<uint8_t>(entry_value(e));
            continue;
        }
        if (e & EXCEPTIONAL) {
            if (e & END_OF_BLOCK) {
                bits >>= entry_drop(e);
                count -= entry_drop(e);
                block_end = true;
            } else {
                fault = true;  // invalid literal/length code
            }
            break;
        }
        const unsigned drop = entry_drop(e);
        const size_t length = entry_value(e) + ((bits & low_mask(drop)) >> entry_code_bits(e));
        bits >>= drop;
        count -= drop;
        uint32_t d = s.dist[bits & low_mask(DIST_BITS)];
        if (d & LINK) d = s.dist[entry_value(d) + ((bits >> DIST_BITS) & low_mask(entry_code_bits(d)))];
        if (d & EXCEPTIONAL) {
            fault = true;  // invalid distance code
            break;
        }
        const unsigned ddrop = entry_drop(d);
        const size_t distance = entry_value(d) + ((bits & low_mask(ddrop)) >> entry_code_bits(d));
        bits >>= ddrop;
        count -= ddrop;
        if (distance > static_cast<size_t>(out - out_start)) {
            fault = true;  // invalid distance too far back
            break;
        }
        copy_match(out, distance, length);
        out += length;
    }
    s.in = in;
    s.out = out;
    s.bits = bits & low_mask(count);
    s.count = count;
    return block_end;
}

// One block's codes after its tables are built.
Outcome block_codes(Inflater& s)
{
    for (;;) {
        if (s.in_end - s.in >= 8 && s.out_end - s.out >= 258) {
            bool fault = false;
            if (fast_codes(s, fault)) return Outcome::END;
            if (fault) return Outcome::FAULT;
            continue;
        }
        fill(s);
        const uint32_t e = lookup(s.litlen, LITLEN_BITS, s.bits);
        const unsigned code_bits = entry_code_bits(e);
        if (code_bits > s.count) return Outcome::STOP;
        if (!(e & NOT_LITERAL)) {
            if (s.out == s.out_end) return Outcome::STOP;
            take(s, code_bits);
            *s.out++ = static_cast<uint8_t>(entry_value(e));
            continue;
        }
        if (e & END_OF_BLOCK) {
            take(s, code_bits);
            return Outcome::END;
        }
        if (e & EXCEPTIONAL) return Outcome::FAULT;  // invalid literal/length code
        if (entry_drop(e) > s.count) return Outcome::STOP;
        const size_t length = entry_value(e) + (take(s, entry_drop(e)) >> code_bits);
        fill(s);
        const uint32_t d = lookup(s.dist, DIST_BITS, s.bits);
        const unsigned dcode_bits = entry_code_bits(d);
        if (dcode_bits > s.count) return Outcome::STOP;
        if (d & EXCEPTIONAL) return Outcome::FAULT;  // invalid distance code
        if (entry_drop(d) > s.count) return Outcome::STOP;
        const size_t distance = entry_value(d) + (take(s, entry_drop(d)) >> dcode_bits);
        if (s.out == s.out_end) return Outcome::STOP;
        if (distance > static_cast<size_t>(s.out - s.out_start)) return Outcome::FAULT;  // too far back
        const size_t room = static_cast<size_t>(s.out_end - s.out);
        const size_t n = std::min(length, room);
        const uint8_t* from = s.out - distance;
        for (size_t i = 0; i < n; ++i) s.out[i] = from[i];
        s.out += n;
        if (n < length) return Outcome::STOP;
    }
}

// A stored block after its three header bits.
Outcome stored_block(Inflater& s)
{
    take(s, s.count % 8);
    if (!need(s, 32)) return Outcome::STOP;
    const uint32_t lengths = take(s, 32);
    const size_t length = lengths & 0xFFFF;
    if (length != ((lengths >> 16) ^ 0xFFFF)) return Outcome::FAULT;  // invalid stored block lengths
    // Hand the whole bytes still in the buffer back to the input.
    s.in -= s.count / 8;
    s.bits = 0;
    s.count = 0;
    const size_t n = std::min({length, static_cast<size_t>(s.in_end - s.in), static_cast<size_t>(s.out_end - s.out)});
    if (n > 0) memcpy(s.out, s.in, n);
    s.out += n;
    s.in += n;
    return n < length ? Outcome::STOP : Outcome::END;
}

void fixed_tables(Inflater& s)
{
    uint8_t* lens = s.lens;
    std::fill(lens, lens + 144, 8);
    std::fill(lens + 144, lens + 256, 9);
    std::fill(lens + 256, lens + 280, 7);
    std::fill(lens + 280, lens + 288, 8);
    build_table(s.litlen, LITLEN_TABLE_SIZE, LITLEN_BITS, lens, 288, CodeKind::LITLEN);
    std::fill(lens, lens + 32, 5);
    build_table(s.dist, DIST_TABLE_SIZE, DIST_BITS, lens, 32, CodeKind::DIST);
}

// A dynamic block's code descriptions after its three header bits.
Outcome dynamic_tables(Inflater& s)
{
    if (!need(s, 14)) return Outcome::STOP;
    const unsigned nlen = take(s, 5) + 257;
    const unsigned ndist = take(s, 5) + 1;
    const unsigned ncode = take(s, 4) + 4;
    if (nlen > 286 || ndist > 30) return Outcome::FAULT;  // too many length or distance symbols
    uint8_t code_lens[19] = {};
    for (unsigned i = 0; i < ncode; ++i) {
        if (!need(s, 3)) return Outcome::STOP;
        code_lens[DEFLATE_CODELEN_ORDER[i]] = static_cast<uint8_t>(take(s, 3));
    }
    if (!build_table(s.codelen, CODELEN_TABLE_SIZE, CODELEN_BITS, code_lens, 19, CodeKind::CODE_LENGTHS))
        return Outcome::FAULT;  // invalid code lengths set
    const unsigned total = nlen + ndist;
    unsigned have = 0;
    while (have < total) {
        fill(s);
        const uint32_t e = s.codelen[s.bits & low_mask(CODELEN_BITS)];
        const unsigned code_bits = entry_code_bits(e);
        if (code_bits > s.count) return Outcome::STOP;
        const unsigned sym = entry_value(e);
        if (sym < 16) {
            take(s, code_bits);
            s.lens[have++] = static_cast<uint8_t>(sym);
            continue;
        }
        static constexpr uint8_t REPEAT_BITS[3] = {2, 3, 7};
        static constexpr uint8_t REPEAT_BASE[3] = {3, 3, 11};
        const unsigned extra = REPEAT_BITS[sym - 16];
        if (code_bits + extra > s.count) return Outcome::STOP;
        take(s, code_bits);
        if (sym == 16 && have == 0) return Outcome::FAULT;  // invalid bit length repeat
        const uint8_t len = sym == 16 ? s.lens[have - 1] : 0;
        const unsigned copies = REPEAT_BASE[sym - 16] + take(s, extra);
        if (have + copies > total) return Outcome::FAULT;  // invalid bit length repeat
        std::fill(s.lens + have, s.lens + have + copies, len);
        have += copies;
    }
    if (s.lens[256] == 0) return Outcome::FAULT;  // invalid code -- missing end-of-block
    if (!build_table(s.litlen, LITLEN_TABLE_SIZE, LITLEN_BITS, s.lens, nlen, CodeKind::LITLEN))
        return Outcome::FAULT;  // invalid literal/lengths set
    if (!build_table(s.dist, DIST_TABLE_SIZE, DIST_BITS, s.lens + nlen, ndist, CodeKind::DIST))
        return Outcome::FAULT;  // invalid distances set
    return Outcome::END;
}

Outcome inflate_stream(Inflater& s)
{
    if (!need(s, 16)) return Outcome::STOP;
    const unsigned cmf = take(s, 8);
    const unsigned flg = take(s, 8);
    if ((cmf << 8 | flg) % 31 != 0) return Outcome::FAULT;  // incorrect header check
    if ((cmf & 15) != Z_DEFLATED) return Outcome::FAULT;    // unknown compression method
    if ((cmf >> 4) + 8 > 15) return Outcome::FAULT;         // invalid window size
    if (flg & 0x20) return Outcome::FAULT;                  // a preset dictionary: Z_NEED_DICT, or the input ends first
    for (;;) {
        if (!need(s, 3)) return Outcome::STOP;
        const bool last = take(s, 1) != 0;
        const unsigned type = take(s, 2);
        Outcome o = Outcome::FAULT;  // type 3: invalid block type
        if (type == 0) {
            o = stored_block(s);
        } else if (type == 1) {
            fixed_tables(s);
            o = block_codes(s);
        } else if (type == 2) {
            o = dynamic_tables(s);
            if (o == Outcome::END) o = block_codes(s);
        }
        if (o != Outcome::END) return o;
        if (last) break;
    }
    take(s, s.count % 8);
    if (!need(s, 32)) return Outcome::STOP;
    const uint32_t v = take(s, 32);
    const uint32_t check = (v & 0xFF) << 24 | (v & 0xFF00) << 8 | (v >> 8 & 0xFF00) | v >> 24;
    if (check != zlib_adler32(s.out_start, static_cast<size_t>(s.out - s.out_start))) return Outcome::FAULT;
    return Outcome::END;
}

}  // namespace

uint32_t zlib_adler32(const uint8_t* data, size_t size)
{
    constexpr uint32_t BASE = 65521;
    constexpr size_t NMAX = 5552;  // the most bytes before the sums can overflow 32 bits
    uint32_t a = 1, b = 0;
    while (size > 0) {
        size_t n = std::min(size, NMAX);
        size -= n;
        while (n-- > 0) {
            a += *data++;
            b += a;
        }
        a %= BASE;
        b %= BASE;
    }
    return b << 16 | a;
}

int zlib_inflate(uint8_t* dest, size_t* dest_len, const uint8_t* src, size_t src_len)
{
    uint8_t scratch = 0;
    const bool no_room = *dest_len == 0;
    Inflater s;
    s.in = src;
    s.in_end = src + src_len;
    s.out_start = no_room ? &scratch : dest;
    s.out = s.out_start;
    s.out_end = s.out_start + (no_room ? 1 : *dest_len);
    const Outcome o = inflate_stream(s);
    int status = Z_OK;
    if (o == Outcome::FAULT) status = Z_DATA_ERROR;
    if (o == Outcome::STOP) status = s.out == s.out_end ? Z_BUF_ERROR : Z_DATA_ERROR;
    if (no_room) return status == Z_OK ? Z_OK : Z_DATA_ERROR;
    *dest_len = static_cast<size_t>(s.out - s.out_start);
    return status;
}
