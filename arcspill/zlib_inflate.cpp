#include "zlib_inflate.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <zlib.h>
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define ZLIB_INFLATE_SSE2 1
#endif

#include "deflate_tables.h"

// The decoder follows zlib's inflate state by state where it matters for the result: which
// fault is found first, how many bits each step needs before it can fail, and where a full
// destination stops the decoding. Bits are read from a 64-bit buffer, least significant
// first; a code is looked up in a primary table indexed by the buffer's low bits, long codes
// through one sub-table. The fast loop runs while 16 input bytes and 258 output bytes remain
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
constexpr uint32_t symbol_entry(CodeKind kind, unsigned sym, unsigned len)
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

// The entries of every symbol of a kind with a codeword of 0 bits: adding len * ENTRY_PER_BIT
// gives the entry for len bits (the length and the bits to drop both grow by len).
constexpr uint32_t ENTRY_PER_BIT = 0x101;
template <size_t N>
struct SymbolEntries {
    uint32_t of[N];
};
template <size_t N>
constexpr SymbolEntries<N> symbol_entries(CodeKind kind)
{
    SymbolEntries<N> t{};
    for (unsigned sym = 0; sym < N; ++sym) t.of[sym] = symbol_entry(kind, sym, 0);
    return t;
}
constexpr SymbolEntries<MAX_LITLEN_SYMBOLS> LITLEN_ENTRIES = symbol_entries<MAX_LITLEN_SYMBOLS>(CodeKind::LITLEN);
constexpr SymbolEntries<MAX_DIST_SYMBOLS> DIST_ENTRIES = symbol_entries<MAX_DIST_SYMBOLS>(CodeKind::DIST);
constexpr SymbolEntries<19> CODELEN_ENTRIES = symbol_entries<19>(CodeKind::CODE_LENGTHS);
static_assert(symbol_entry(CodeKind::LITLEN, 270, 9) == LITLEN_ENTRIES.of[270] + 9 * ENTRY_PER_BIT);
static_assert(symbol_entry(CodeKind::DIST, 29, 15) == DIST_ENTRIES.of[29] + 15 * ENTRY_PER_BIT);

const uint32_t* entries_of(CodeKind kind)
{
    return kind == CodeKind::LITLEN ? LITLEN_ENTRIES.of : kind == CodeKind::DIST ? DIST_ENTRIES.of : CODELEN_ENTRIES.of;
}

// Each byte's bits in reverse order.
struct ByteReversal {
    uint8_t of[256];
};
constexpr ByteReversal byte_reversal()
{
    ByteReversal t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i) t.of[b] = static_cast<uint8_t>(t.of[b] | ((b >> i) & 1) << (7 - i));
    return t;
}
constexpr ByteReversal BYTE_REVERSAL = byte_reversal();

// The len low bits of code (len at most 16) in reverse order.
inline unsigned reverse_bits(unsigned code, unsigned len)
{
    const unsigned r16 = unsigned{BYTE_REVERSAL.of[code & 0xFF]} << 8 | BYTE_REVERSAL.of[(code >> 8) & 0xFF];
    return r16 >> (16 - len);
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
        // A single one-bit codeword: the other one-bit index is unused.
        table[0] = table[1] = unused_entry(kind);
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
    const uint32_t* const entries = entries_of(kind);
    // The primary table grows by doubling: while the codewords of len bits are placed it has
    // 2^filled_bits entries, each codeword's at its reversed bits, and a copy of the table
    // behind itself doubles it, every shorter codeword then standing at each index it matches.
    unsigned filled_bits = 1;
    const auto grow_to = [&](unsigned bits) {
        for (; filled_bits < bits; ++filled_bits)
            memcpy(table + (size_t{1} << filled_bits), table, (size_t{1} << filled_bits) * sizeof *table);
    };
    for (unsigned i = 0; i < total; ++i) {
        const unsigned sym = sorted[i];
        while (lens[sym] != len) {
            code <<= 1;
            ++len;
        }
        const unsigned rev = reverse_bits(code, len);
        if (len <= primary_bits) {
            grow_to(len);
            table[rev] = entries[sym] + len * ENTRY_PER_BIT;
        } else {
            grow_to(primary_bits);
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
            const uint32_t e = entries[sym] + len * ENTRY_PER_BIT;
            const size_t sub_size = size_t{1} << sub_bits;
            for (size_t at = rev >> primary_bits; at < sub_size; at += size_t{1} << (len - primary_bits))
                table[sub_start + at] = e;
        }
        --left_at[len];
        ++code;
    }
    grow_to(primary_bits);
    return true;
}

static_assert(std::is_trivially_copyable_v<ZlibInflateStream>);
static_assert(LITLEN_TABLE_SIZE + DIST_TABLE_SIZE == ZLIB_INFLATE_TABLE_ENTRIES);
static_assert(CODELEN_TABLE_SIZE == ZLIB_INFLATE_CODELEN_ENTRIES);
static_assert(MAX_LITLEN_SYMBOLS + MAX_DIST_SYMBOLS == sizeof ZlibInflateStream::lens);

// The fixed codes' tables (RFC 1951 3.2.6), built once for the whole process on first use (a
// function's static: its construction is thread-safe) and only read after that.
struct FixedTables {
    uint32_t entries[LITLEN_TABLE_SIZE + DIST_TABLE_SIZE];
};

FixedTables make_fixed_tables()
{
    FixedTables t{};
    uint8_t lens[MAX_LITLEN_SYMBOLS];
    std::fill(lens, lens + 144, 8);
    std::fill(lens + 144, lens + 256, 9);
    std::fill(lens + 256, lens + 280, 7);
    std::fill(lens + 280, lens + 288, 8);
    build_table(t.entries, LITLEN_TABLE_SIZE, LITLEN_BITS, lens, 288, CodeKind::LITLEN);
    std::fill(lens, lens + 32, 5);
    build_table(t.entries + LITLEN_TABLE_SIZE, DIST_TABLE_SIZE, DIST_BITS, lens, 32, CodeKind::DIST);
    return t;
}

const uint32_t* fixed_tables()
{
    static const FixedTables tables = make_fixed_tables();
    return tables.entries;
}

// Where a decoding ended: the stream's end (check value matched), a fault, or a stop for
// want of input or of room; the mode says where it goes on.
enum class Outcome { END, FAULT, STOP };

// Where the decoding is between two bits of input (ZlibInflateStream::mode).
enum Mode : uint32_t {
    MODE_HEADER,        // the stream's two header bytes
    MODE_BLOCK,         // the next block's three header bits, or the check value after the last
    MODE_STORED,        // a stored block's lengths
    MODE_STORED_COPY,   // its bytes (length of them left)
    MODE_DYNAMIC,       // a dynamic block's counts
    MODE_CODE_LENGTHS,  // its code length code's lengths (have of ncode read)
    MODE_LENGTHS,       // its literal/length and distance code lengths (have read)
    MODE_CODES,         // the next literal/length code
    MODE_DISTANCE,      // a match's distance code (its length known)
    MODE_MATCH,         // a match's bytes (length of them left, from distance back)
    MODE_CHECK,         // the Adler-32 after the last block
    MODE_END,
};

// One call's view: the input and output of the call, the bit buffer in registers' reach, and
// the record that keeps the rest.
struct Inflater {
    const uint8_t* in;
    const uint8_t* in_end;
    uint64_t bits;
    unsigned count;      // at most 63
    uint8_t* out_start;  // the call's output, whose bytes the window does not hold yet
    uint8_t* out;
    uint8_t* out_end;
    const uint32_t* tables;  // the block's literal/length, then distance, table
    const uint8_t* window;   // the output before the call: window_have bytes ending at window_next
    size_t window_next;
    size_t window_have;
    Outcome (*fast_codes)(Inflater& s);  // the build of the fast loop
    ZlibInflateBuild build;              // and of the Adler-32
    ZlibInflateStream* z;
};

uint32_t adler_update(uint32_t adler, const uint8_t* data, size_t size, ZlibInflateBuild build);

inline uint64_t load_u64le(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Loads whole bytes while the buffer has room for one and input remains: eight at once where
// the input has them (the bits above count are then the next input byte's low bits, which a
// later load puts there again), else one at a time.
template <typename Bits>
inline void fill(Bits& s)
{
    if (s.in_end - s.in >= 8) {
        s.bits |= load_u64le(s.in) << s.count;
        const unsigned n = (63 - s.count) >> 3;
        s.in += n;
        s.count += 8 * n;
        return;
    }
    while (s.count < 56 && s.in < s.in_end) {
        s.bits |= uint64_t{*s.in++} << s.count;
        s.count += 8;
    }
}

template <typename Bits>
inline bool need(Bits& s, unsigned n)
{
    fill(s);
    return s.count >= n;
}

template <typename Bits>
inline uint32_t take(Bits& s, unsigned n)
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

// Copies a match of len bytes from dist bytes back where dist reaches past the call's output
// into the window (dist - (out - out_start) bytes from the window's end); the window has them.
void copy_from_window(const Inflater& s, uint8_t* out, size_t dist, size_t len)
{
    constexpr size_t MASK = ZLIB_WINDOW_SIZE - 1;
    const size_t from_window = dist - static_cast<size_t>(out - s.out_start);
    size_t back = from_window;
    size_t at = (s.window_next + ZLIB_WINDOW_SIZE - back) & MASK;
    size_t i = 0;
    while (i < len && back > 0) {
        const size_t n = std::min({len - i, back, ZLIB_WINDOW_SIZE - at});
        memcpy(out + i, s.window + at, n);
        i += n;
        back -= n;
        at = (at + n) & MASK;
    }
    // The rest comes from the call's output, from its first byte on.
    for (; i < len; ++i) out[i] = s.out_start[i - from_window];
}

// Whether a match from dist back reaches before the stream's first byte.
inline bool too_far_back(const Inflater& s, const uint8_t* out, size_t dist)
{
    return dist > static_cast<size_t>(out - s.out_start) + s.window_have;
}

// Copies len bytes (width or more) width at a time, the last copy ending at len.
template <size_t WIDTH>
inline void copy_words(uint8_t* out, const uint8_t* from, size_t len)
{
    size_t i = 0;
    do {
        memcpy(out + i, from + i, WIDTH);
        i += WIDTH;
    } while (i + WIDTH < len);
    memcpy(out + len - WIDTH, from + len - WIDTH, WIDTH);
}

// Where copy_spread puts its four pieces of a match whose last piece starts at last: at 0, near
// a third and two thirds of the way, and at last.
constexpr size_t spread_at(size_t last, int i)
{
    return i == 0 ? 0 : i == 1 ? (last * 11) >> 5 : i == 2 ? (last * 22) >> 5 : last;
}

// Whether the pieces cover every match of width to 4 * width bytes: each starts at most width
// bytes after the one before it.
template <size_t WIDTH>
constexpr bool spread_covers()
{
    for (size_t last = 0; last <= 3 * WIDTH; ++last)
        for (int i = 1; i < 4; ++i)
            if (spread_at(last, i) < spread_at(last, i - 1) || spread_at(last, i) - spread_at(last, i - 1) > WIDTH)
                return false;
    return true;
}

// Copies a match of len bytes, width to 4 * width of them, from width or more back, as four
// pieces of width bytes without a branch on the length (whose spread defeats prediction).
// Each piece reads only bytes stored before it, and the last one ends at len.
template <size_t WIDTH>
inline void copy_spread(uint8_t* out, const uint8_t* from, size_t len)
{
    static_assert(spread_covers<WIDTH>());
    using Piece = std::conditional_t<WIDTH == 2, uint16_t, uint64_t>;
    static_assert(sizeof(Piece) == WIDTH);
    const size_t last = len - WIDTH;
    for (int i = 0; i < 4; ++i) {
        const size_t at = spread_at(last, i);
        Piece v;
        memcpy(&v, from + at, WIDTH);
        memcpy(out + at, &v, WIDTH);
    }
}

// Copies a match of len bytes (3 to 258) from dist bytes back, writing no byte past out + len.
// Wide copies are whole only where their source is written already: 16 bytes at a time from
// 16 or more back, 8 from 8 or more, and the last copy ends at the match's end.
inline void copy_match(uint8_t* out, size_t dist, size_t len)
{
    const uint8_t* from = out - dist;
    if (dist >= 8 && len <= 32) {
        if (len >= 8) {
            copy_spread<8>(out, from, len);
        } else {
            copy_spread<2>(out, from, len);
        }
        return;
    }
    if (len < 8) {
        if (len >= 4 && dist >= len) {
            uint32_t head, tail;
            memcpy(&head, from, 4);
            memcpy(&tail, from + len - 4, 4);
            memcpy(out, &head, 4);
            memcpy(out + len - 4, &tail, 4);
            return;
        }
        for (size_t i = 0; i < len; ++i) out[i] = from[i];
        return;
    }
    if (dist >= 16 && len > 16) {
        copy_words<16>(out, from, len);
        return;
    }
    if (dist >= 8) {
        copy_words<8>(out, from, len);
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
    copy_words<8>(out + lead, out + lead - wide, len - lead);
}

// The extra bits of a length or distance entry e, out of the buffer as it stood before the
// entry's bits were dropped. Such entries have no flags, so bits 8-13 are the codeword's length.
inline unsigned entry_extra(uint32_t e, uint64_t bits)
{
    return static_cast<unsigned>((bits & low_mask(entry_drop(e) & 63)) >> ((e >> 8) & 63));
}

// The fast loop over one block's codes, while 16 input bytes and 258 output bytes remain. Each
// round starts with 28 bits or more in the buffer, enough for a literal/length codeword and its
// extra bits, and refills it once, after that first symbol (an 8-byte load that the 16 bytes
// keep inside the input): then come the distance, or up to two more literals, leaving 28 bits
// again. The distance entry is looked up while the refill is under way (its first 8 bits are
// in the buffer before), and the next literal/length entry as soon as its 11 bits are there,
// before a match is copied. Only the low 6 bits of count are kept right: entries are
// subtracted whole, their bits above the low byte borrow into count's high bits only. Goes on
// into a next block of fixed codes (past an empty stored block) itself. Returns END at a
// block's end that it leaves to the careful steps (the state is then before a block header),
// FAULT at a fault, STOP when it leaves for the careful steps inside a block.
[[gnu::always_inline]] inline Outcome fast_codes_body(Inflater& s)
{
    const uint8_t* in = s.in;
    const uint8_t* const in_last = s.in_end - 16;
    uint8_t* out = s.out;
    uint8_t* const out_start = s.out_start;
    uint8_t* const out_last = s.out_end - 258;
    // One base for both tables: the distance entries are at a fixed offset from it.
    const uint32_t* litlen = s.tables;
    uint64_t bits = s.bits;
    uint32_t count = s.count;
    Outcome outcome = Outcome::STOP;
    // After a refill the buffer's bits above count are the input's next bits too, and a
    // shift brings zeros in only above them: an entry looked up while count is 11 or more
    // stays right through the next refill.
    const auto refill = [&] {
        bits |= load_u64le(in) << (count & 63);
        in += (~count >> 3) & 7;
        count |= 56;
    };
    refill();
    uint32_t e = litlen[bits & low_mask(LITLEN_BITS)];
    for (;;) {
        if (in > in_last) [[unlikely]]
            break;
        if (out > out_last) [[unlikely]]
            break;
        if (!(e & NOT_LITERAL)) {
            // The first literal may be 15 bits, through a sub-table; the next two are in the
            // primary table (11 bits or fewer).
            bits >>= e & 63;
            count -= e;
            *out++ = static_cast<uint8_t>(entry_value(e));
            e = litlen[bits & low_mask(LITLEN_BITS)];
            refill();
            if (!(e & NOT_LITERAL)) {
                bits >>= e & 63;
                count -= e;
                *out++ = static_cast<uint8_t>(entry_value(e));
                e = litlen[bits & low_mask(LITLEN_BITS)];
                if (!(e & NOT_LITERAL)) {
                    bits >>= e & 63;
                    count -= e;
                    *out++ = static_cast<uint8_t>(entry_value(e));
                    e = litlen[bits & low_mask(LITLEN_BITS)];
                }
            }
            continue;
        }
        if (e & EXCEPTIONAL) {
            if (e & LINK) {
                e = litlen[entry_value(e) + ((bits >> LITLEN_BITS) & low_mask(entry_code_bits(e)))];
                continue;
            }
            if (e & END_OF_BLOCK) {
                bits >>= e & 63;
                count -= e;
                outcome = Outcome::END;
                if (s.z->last) break;
                // The next block's header while the loop's bounds hold (this round has not
                // refilled yet; two refills stay within the 16 bytes): an empty stored block, a
                // flush's, is passed over, and a block of fixed codes goes on in the loop. Any
                // other block is left to the careful steps, from its header.
                refill();
                unsigned header = static_cast<unsigned>(bits & 7);
                if (header == 0) {
                    const unsigned skip = 3 + ((count - 3) & 7);  // the header and the padding
                    if (static_cast<uint32_t>(bits >> skip) != 0xFFFF0000u) break;
                    bits >>= skip + 32;
                    count -= skip + 32;
                    refill();
                    header = static_cast<unsigned>(bits & 7);
                }
                if ((header >> 1) != 1) break;
                bits >>= 3;
                count -= 3;
                s.z->last = (header & 1) != 0;
                s.z->fixed = true;
                litlen = fixed_tables();
                e = litlen[bits & low_mask(LITLEN_BITS)];
                outcome = Outcome::STOP;
                continue;
            } else {
                outcome = Outcome::FAULT;  // invalid literal/length code
            }
            break;
        }
        const size_t length = entry_value(e) + entry_extra(e, bits);
        bits >>= e & 63;
        count -= e;
        uint32_t d = litlen[LITLEN_TABLE_SIZE + (bits & low_mask(DIST_BITS))];
        refill();
        if (d & EXCEPTIONAL) {
            if (d & LINK)
                d = litlen[LITLEN_TABLE_SIZE + entry_value(d) + ((bits >> DIST_BITS) & low_mask(entry_code_bits(d)))];
            if (d & EXCEPTIONAL) {
                outcome = Outcome::FAULT;  // invalid distance code
                break;
            }
        }
        const size_t distance = entry_value(d) + entry_extra(d, bits);
        bits >>= d & 63;
        count -= d;
        e = litlen[bits & low_mask(LITLEN_BITS)];
        if (distance > static_cast<size_t>(out - out_start)) [[unlikely]] {
            if (too_far_back(s, out, distance)) {
                outcome = Outcome::FAULT;  // invalid distance too far back
                break;
            }
            copy_from_window(s, out, distance, length);
        } else {
            copy_match(out, distance, length);
        }
        out += length;
    }
    s.in = in;
    s.out = out;
    s.count = count & 63;
    s.bits = bits & low_mask(s.count);
    s.tables = litlen;
    return outcome;
}

// Shifts by a variable count are slow on x86 without BMI2; processors that have it get a
// second build of the fast loop.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZLIB_INFLATE_BMI2 1
__attribute__((target("bmi2"))) Outcome fast_codes_bmi2(Inflater& s) { return fast_codes_body(s); }
#endif
Outcome fast_codes_plain(Inflater& s) { return fast_codes_body(s); }

using FastCodes = Outcome (*)(Inflater& s);

FastCodes choose_fast_codes()
{
#ifdef ZLIB_INFLATE_BMI2
    if (__builtin_cpu_supports("bmi2")) return fast_codes_bmi2;
#endif
    return fast_codes_plain;
}

// One block's codes after its tables are built, from the mode where the last call left them.
Outcome block_codes(Inflater& s)
{
    ZlibInflateStream& z = *s.z;
    for (;;) {
        if (z.mode == MODE_CODES) {
            if (s.in_end - s.in >= 16 && s.out_end - s.out >= 258) {
                const Outcome o = s.fast_codes(s);
                if (o != Outcome::STOP) return o;
                continue;
            }
            fill(s);
            const uint32_t e = lookup(s.tables, LITLEN_BITS, s.bits);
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
            z.length = entry_value(e) + (take(s, entry_drop(e)) >> code_bits);
            z.mode = MODE_DISTANCE;
        }
        if (z.mode == MODE_DISTANCE) {
            fill(s);
            const uint32_t d = lookup(s.tables + LITLEN_TABLE_SIZE, DIST_BITS, s.bits);
            const unsigned dcode_bits = entry_code_bits(d);
            if (dcode_bits > s.count) return Outcome::STOP;
            if (d & EXCEPTIONAL) return Outcome::FAULT;  // invalid distance code
            if (entry_drop(d) > s.count) return Outcome::STOP;
            z.distance = entry_value(d) + (take(s, entry_drop(d)) >> dcode_bits);
            z.mode = MODE_MATCH;
        }
        // MODE_MATCH
        if (s.out == s.out_end) return Outcome::STOP;
        if (too_far_back(s, s.out, z.distance)) return Outcome::FAULT;  // invalid distance too far back
        const size_t n = std::min<size_t>(z.length, static_cast<size_t>(s.out_end - s.out));
        if (z.distance > static_cast<size_t>(s.out - s.out_start)) {
            copy_from_window(s, s.out, z.distance, n);
        } else {
            const uint8_t* from = s.out - z.distance;
            for (size_t i = 0; i < n; ++i) s.out[i] = from[i];
        }
        s.out += n;
        z.length -= static_cast<uint32_t>(n);
        if (z.length > 0) return Outcome::STOP;
        z.mode = MODE_CODES;
    }
}

// A stored block's bytes: first those the bit buffer holds, then the input's.
Outcome stored_copy(Inflater& s)
{
    ZlibInflateStream& z = *s.z;
    while (z.length > 0 && s.count >= 8 && s.out < s.out_end) {
        *s.out++ = static_cast<uint8_t>(take(s, 8));
        --z.length;
    }
    // The input read on from here is not in the bit buffer: what stands above its bits no longer
    // foretells the next input byte.
    if (s.count == 0) s.bits = 0;
    const size_t n =
        std::min({size_t{z.length}, static_cast<size_t>(s.in_end - s.in), static_cast<size_t>(s.out_end - s.out)});
    if (n > 0) memcpy(s.out, s.in, n);
    s.out += n;
    s.in += n;
    z.length -= static_cast<uint32_t>(n);
    return z.length > 0 ? Outcome::STOP : Outcome::END;
}

// A dynamic block's code descriptions, from the mode where the last call left them; END once
// its tables are built.
Outcome dynamic_tables(Inflater& s)
{
    ZlibInflateStream& z = *s.z;
    if (z.mode == MODE_DYNAMIC) {
        if (!need(s, 14)) return Outcome::STOP;
        z.nlen = static_cast<uint16_t>(take(s, 5) + 257);
        z.ndist = static_cast<uint16_t>(take(s, 5) + 1);
        z.ncode = static_cast<uint16_t>(take(s, 4) + 4);
        if (z.nlen > 286 || z.ndist > 30) return Outcome::FAULT;  // too many length or distance symbols
        std::fill(z.code_lens, z.code_lens + 19, 0);
        z.have = 0;
        z.mode = MODE_CODE_LENGTHS;
    }
    if (z.mode == MODE_CODE_LENGTHS) {
        while (z.have < z.ncode) {
            if (!need(s, 3)) return Outcome::STOP;
            z.code_lens[DEFLATE_CODELEN_ORDER[z.have++]] = static_cast<uint8_t>(take(s, 3));
        }
        if (!build_table(z.codelen, CODELEN_TABLE_SIZE, CODELEN_BITS, z.code_lens, 19, CodeKind::CODE_LENGTHS))
            return Outcome::FAULT;  // invalid code lengths set
        z.have = 0;
        z.mode = MODE_LENGTHS;
    }
    const unsigned total = z.nlen + z.ndist;
    while (z.have < total) {
        fill(s);
        const uint32_t e = z.codelen[s.bits & low_mask(CODELEN_BITS)];
        const unsigned code_bits = entry_code_bits(e);
        if (code_bits > s.count) return Outcome::STOP;
        const unsigned sym = entry_value(e);
        if (sym < 16) {
            take(s, code_bits);
            z.lens[z.have++] = static_cast<uint8_t>(sym);
            continue;
        }
        static constexpr uint8_t REPEAT_BITS[3] = {2, 3, 7};
        static constexpr uint8_t REPEAT_BASE[3] = {3, 3, 11};
        const unsigned extra = REPEAT_BITS[sym - 16];
        if (code_bits + extra > s.count) return Outcome::STOP;
        take(s, code_bits);
        if (sym == 16 && z.have == 0) return Outcome::FAULT;  // invalid bit length repeat
        const uint8_t len = sym == 16 ? z.lens[z.have - 1] : 0;
        const unsigned copies = REPEAT_BASE[sym - 16] + take(s, extra);
        if (z.have + copies > total) return Outcome::FAULT;  // invalid bit length repeat
        std::fill(z.lens + z.have, z.lens + z.have + copies, len);
        z.have = static_cast<uint16_t>(z.have + copies);
    }
    if (z.lens[256] == 0) return Outcome::FAULT;  // invalid code -- missing end-of-block
    if (!build_table(z.tables, LITLEN_TABLE_SIZE, LITLEN_BITS, z.lens, z.nlen, CodeKind::LITLEN))
        return Outcome::FAULT;  // invalid literal/lengths set
    if (!build_table(z.tables + LITLEN_TABLE_SIZE, DIST_TABLE_SIZE, DIST_BITS, z.lens + z.nlen, z.ndist,
                     CodeKind::DIST))
        return Outcome::FAULT;  // invalid distances set
    return Outcome::END;
}

// The bit buffer and the input in locals, kept in registers while the block headers are read
// (the Inflater's fields would be stored and loaded again around each step).
struct BitCursor {
    const uint8_t* in;
    const uint8_t* in_end;
    uint64_t bits;
    unsigned count;
};

// Block headers from MODE_BLOCK or MODE_STORED on: through empty stored blocks (a flush's), to
// the next block's codes or bytes, or the check value after the last block.
Outcome block_headers(Inflater& s)
{
    ZlibInflateStream& z = *s.z;
    BitCursor c{s.in, s.in_end, s.bits, s.count};
    Outcome o = Outcome::END;
    for (;;) {
        if (z.mode == MODE_BLOCK) {
            if (z.last) {
                take(c, c.count % 8);
                z.mode = MODE_CHECK;
                break;
            }
            if (!need(c, 3)) {
                o = Outcome::STOP;
                break;
            }
            z.last = take(c, 1) != 0;
            const unsigned type = take(c, 2);
            if (type == 1) {
                z.fixed = true;
                s.tables = fixed_tables();
                z.mode = MODE_CODES;
                break;
            }
            if (type == 2) {
                z.mode = MODE_DYNAMIC;
                break;
            }
            if (type == 3) {
                o = Outcome::FAULT;  // invalid block type
                break;
            }
            z.mode = MODE_STORED;
        }
        // MODE_STORED
        take(c, c.count % 8);
        if (!need(c, 32)) {
            o = Outcome::STOP;
            break;
        }
        const uint32_t lengths = take(c, 32);
        if ((lengths & 0xFFFF) != ((lengths >> 16) ^ 0xFFFF)) {
            o = Outcome::FAULT;  // invalid stored block lengths
            break;
        }
        z.length = lengths & 0xFFFF;
        if (z.length != 0) {
            z.mode = MODE_STORED_COPY;
            break;
        }
        z.mode = MODE_BLOCK;  // an empty stored block: on to the next header
    }
    s.in = c.in;
    s.bits = c.bits;
    s.count = c.count;
    return o;
}

// The stream from the mode where the last call left it, until its end, a fault or a stop.
Outcome inflate_stream(Inflater& s)
{
    ZlibInflateStream& z = *s.z;
    for (;;) {
        switch (z.mode) {
        case MODE_HEADER: {
            if (!need(s, 16)) return Outcome::STOP;
            const unsigned cmf = take(s, 8);
            const unsigned flg = take(s, 8);
            if ((cmf << 8 | flg) % 31 != 0) return Outcome::FAULT;  // incorrect header check
            if ((cmf & 15) != Z_DEFLATED) return Outcome::FAULT;    // unknown compression method
            if ((cmf >> 4) + 8 > 15) return Outcome::FAULT;         // invalid window size
            if (flg & 0x20) return Outcome::FAULT;  // a preset dictionary: Z_NEED_DICT, or the input ends first
            z.mode = MODE_BLOCK;
            break;
        }
        case MODE_BLOCK:
        case MODE_STORED: {
            const Outcome o = block_headers(s);
            if (o != Outcome::END) return o;
            break;
        }
        case MODE_STORED_COPY:
            if (stored_copy(s) != Outcome::END) return Outcome::STOP;
            z.mode = MODE_BLOCK;
            break;
        case MODE_DYNAMIC:
        case MODE_CODE_LENGTHS:
        case MODE_LENGTHS: {
            const Outcome o = dynamic_tables(s);
            if (o != Outcome::END) return o;
            z.fixed = false;
            s.tables = z.tables;
            z.mode = MODE_CODES;
            break;
        }
        case MODE_CODES:
        case MODE_DISTANCE:
        case MODE_MATCH: {
            const Outcome o = block_codes(s);
            if (o != Outcome::END) return o;
            z.mode = MODE_BLOCK;
            break;
        }
        case MODE_CHECK: {
            if (!need(s, 32)) return Outcome::STOP;
            const uint32_t v = take(s, 32);
            const uint32_t check = (v & 0xFF) << 24 | (v & 0xFF00) << 8 | (v >> 8 & 0xFF00) | v >> 24;
            const size_t made = static_cast<size_t>(s.out - s.out_start);
            if (check != adler_update(z.adler, s.out_start, made, s.build)) return Outcome::FAULT;
            z.mode = MODE_END;
            return Outcome::END;
        }
        default:
            return Outcome::END;
        }
    }
}

}  // namespace

namespace {

constexpr uint32_t ADLER_BASE = 65521;
constexpr size_t ADLER_NMAX = 5552;  // the most bytes before the sums can overflow 32 bits

// One piece of at most ADLER_NMAX bytes into the sums a and b (both below ADLER_BASE), byte by byte.
void adler_bytes(uint32_t& a, uint32_t& b, const uint8_t* data, size_t n)
{
    while (n-- > 0) {
        a += *data++;
        b += a;
    }
    a %= ADLER_BASE;
    b %= ADLER_BASE;
}

// The sums after chunks of width bytes whose byte sum is bytes_sum, whose sums before each
// chunk add up to prior_sum, and whose bytes weighted width down to 1 add up to weighted_sum.
void adler_chunks(uint32_t& a, uint32_t& b, size_t chunks, size_t width, uint64_t bytes_sum, uint64_t prior_sum,
                  uint64_t weighted_sum)
{
    b = static_cast<uint32_t>((b + uint64_t{a} * width * chunks + width * prior_sum + weighted_sum) % ADLER_BASE);
    a = static_cast<uint32_t>((a + bytes_sum) % ADLER_BASE);
}

#ifdef ZLIB_INFLATE_SSE2
uint64_t lane_sum(__m128i v, bool odd_lanes)
{
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return uint64_t{lanes[0]} + lanes[2] + (odd_lanes ? uint64_t{lanes[1]} + lanes[3] : 0);
}

// The 16 bytes of v weighted 16 down to 1, in four 32-bit sums (SSE2 has no byte multiply).
inline __m128i weighted_16(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9));
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1));
    return _mm_add_epi32(lo, hi);
}

// 16 bytes a step.
void adler_sse2(uint32_t& a, uint32_t& b, const uint8_t* data, size_t chunks)
{
    __m128i sum = _mm_setzero_si128(), prior = sum, weighted = sum;
    for (size_t i = 0; i < chunks; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
        prior = _mm_add_epi32(prior, sum);
        sum = _mm_add_epi32(sum, _mm_sad_epu8(v, _mm_setzero_si128()));
        weighted = _mm_add_epi32(weighted, weighted_16(v));
    }
    adler_chunks(a, b, chunks, 16, lane_sum(sum, false), lane_sum(prior, false), lane_sum(weighted, true));
}

// 32 bytes a step, for processors with AVX2.
__attribute__((target("avx2"))) void adler_avx2(uint32_t& a, uint32_t& b, const uint8_t* data, size_t chunks)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                             13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i sum = zero, prior = zero, weighted = zero;
    size_t i = 0;
    // Two chunks a round: the sum before the second is the sum before the first and its bytes.
    for (; i + 2 <= chunks; i += 2) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * i));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * i + 32));
        const __m256i s0 = _mm256_sad_epu8(v0, zero);
        prior = _mm256_add_epi32(prior, _mm256_add_epi32(_mm256_add_epi32(sum, sum), s0));
        sum = _mm256_add_epi32(sum, _mm256_add_epi32(s0, _mm256_sad_epu8(v1, zero)));
        const __m256i w0 = _mm256_madd_epi16(_mm256_maddubs_epi16(v0, weights), ones);
        const __m256i w1 = _mm256_madd_epi16(_mm256_maddubs_epi16(v1, weights), ones);
        weighted = _mm256_add_epi32(weighted, _mm256_add_epi32(w0, w1));
    }
    if (i < chunks) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32 * i));
        prior = _mm256_add_epi32(prior, sum);
        sum = _mm256_add_epi32(sum, _mm256_sad_epu8(v, zero));
        weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    const __m128i sum2 = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    const __m128i prior2 = _mm_add_epi32(_mm256_castsi256_si128(prior), _mm256_extracti128_si256(prior, 1));
    const __m128i weighted2 = _mm_add_epi32(_mm256_castsi256_si128(weighted), _mm256_extracti128_si256(weighted, 1));
    adler_chunks(a, b, chunks, 32, lane_sum(sum2, false), lane_sum(prior2, false), lane_sum(weighted2, true));
}
#endif

}  // namespace

uint32_t zlib_adler32(const uint8_t* data, size_t size) { return zlib_adler32_with(data, size, ZLIB_INFLATE_CHOSEN); }

uint32_t zlib_adler32_with(const uint8_t* data, size_t size, ZlibInflateBuild build)
{
    return adler_update(1, data, size, build);
}

namespace {

// The Adler-32 adler of some bytes carried on over size more.
uint32_t adler_update(uint32_t adler, const uint8_t* data, size_t size, ZlibInflateBuild build)
{
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
#ifdef ZLIB_INFLATE_SSE2
    const bool avx2 = build == ZLIB_INFLATE_CHOSEN && __builtin_cpu_supports("avx2");
    const bool wide = build != ZLIB_INFLATE_BYTEWISE;
#else
    (void)build;
#endif
    while (size > 0) {
        size_t n = std::min(size, ADLER_NMAX);
        size -= n;
#ifdef ZLIB_INFLATE_SSE2
        const size_t width = avx2 ? 32 : 16;
        const size_t chunks = wide ? n / width : 0;
        if (chunks > 0) {
            if (avx2) {
                adler_avx2(a, b, data, chunks);
            } else {
                adler_sse2(a, b, data, chunks);
            }
            data += width * chunks;
            n -= width * chunks;
        }
#endif
        adler_bytes(a, b, data, n);
        data += n;
    }
    return b << 16 | a;
}

}  // namespace

namespace {

FastCodes fast_codes_of(ZlibInflateBuild build)
{
    static const FastCodes chosen = choose_fast_codes();
    return build == ZLIB_INFLATE_CHOSEN ? chosen : fast_codes_plain;
}

// Puts the call's output into the window ring.
void keep_in_window(ZlibInflateStream& z, const uint8_t* data, size_t size)
{
    if (size == 0) return;  // data may be null with a room of 0
    if (size >= ZLIB_WINDOW_SIZE) {
        memcpy(z.window, data + size - ZLIB_WINDOW_SIZE, ZLIB_WINDOW_SIZE);
        z.window_next = 0;
        z.window_have = ZLIB_WINDOW_SIZE;
        return;
    }
    const size_t first = std::min(size, ZLIB_WINDOW_SIZE - z.window_next);
    memcpy(z.window + z.window_next, data, first);
    memcpy(z.window, data + first, size - first);
    z.window_next = static_cast<uint32_t>((z.window_next + size) & (ZLIB_WINDOW_SIZE - 1));
    z.window_have = static_cast<uint32_t>(std::min<size_t>(ZLIB_WINDOW_SIZE, z.window_have + size));
}

}  // namespace

void zlib_inflate_begin(ZlibInflateStream& z, uint64_t dest_size, ZlibInflateBuild build)
{
    z.no_room = dest_size == 0;
    z.scratch_made = 0;
    z.dest_size = dest_size;
    z.total_in = 0;
    z.total_out = 0;
    z.done = false;
    z.status = Z_OK;
    z.bits = 0;
    z.count = 0;
    z.mode = MODE_HEADER;
    z.adler = 1;
    z.length = 0;
    z.distance = 0;
    z.window_next = 0;
    z.window_have = 0;
    z.last = false;
    z.fixed = false;
    z.build = static_cast<uint8_t>(build);
}

ZlibInflateStep zlib_inflate_next(ZlibInflateStream& z, const uint8_t* in, size_t in_size, bool in_last, uint8_t* out,
                                  size_t room)
{
    if (z.done) return {};
    const uint64_t dest_left = z.no_room ? 1u - z.scratch_made : z.dest_size - z.total_out;
    // The call's output ends at the destination's end or at the room's, whichever comes first.
    const uint64_t span = z.no_room ? dest_left : std::min<uint64_t>(room, dest_left);
    Inflater s;
    s.in = in;
    s.in_end = in + in_size;
    s.bits = z.bits;
    s.count = z.count;
    s.out_start = z.no_room ? &z.scratch + z.scratch_made : out;
    s.out = s.out_start;
    s.out_end = s.out_start + span;
    s.tables = z.fixed ? fixed_tables() : z.tables;
    s.window = z.window;
    s.window_next = z.window_next;
    s.window_have = z.window_have;
    s.build = static_cast<ZlibInflateBuild>(z.build);
    s.fast_codes = fast_codes_of(s.build);
    s.z = &z;
    const Outcome o = inflate_stream(s);
    const size_t made = static_cast<size_t>(s.out - s.out_start);
    const size_t used = static_cast<size_t>(s.in - in);
    z.bits = s.bits & low_mask(s.count);  // the next call may be handed other bytes
    z.count = s.count;
    z.total_in += used;
    if (z.no_room) z.scratch_made = static_cast<uint8_t>(z.scratch_made + made);
    else z.total_out += made;
    bool ended = true;
    int status = Z_OK;
    if (o == Outcome::FAULT) {
        status = Z_DATA_ERROR;
    } else if (o == Outcome::STOP) {
        if (s.out == s.out_end && span < dest_left) ended = false;  // the room is full: more is asked for
        else if (s.in == s.in_end && !in_last) ended = false;       // more input follows
        else status = made == dest_left ? Z_BUF_ERROR : Z_DATA_ERROR;
    }
    if (ended) {
        z.done = true;
        z.status = z.no_room && status != Z_OK ? Z_DATA_ERROR : status;
    } else {
        z.adler = adler_update(z.adler, s.out_start, made, s.build);
        keep_in_window(z, s.out_start, made);
    }
    return {used, z.no_room ? 0 : made};
}

int zlib_inflate(uint8_t* dest, size_t* dest_len, const uint8_t* src, size_t src_len)
{
    return zlib_inflate_with(dest, dest_len, src, src_len, ZLIB_INFLATE_CHOSEN);
}

int zlib_inflate_with(uint8_t* dest, size_t* dest_len, const uint8_t* src, size_t src_len, ZlibInflateBuild build)
{
    ZlibInflateStream z;  // the window and the tables are written before they are read
    zlib_inflate_begin(z, *dest_len, build);
    zlib_inflate_next(z, src, src_len, true, dest, *dest_len);
    *dest_len = static_cast<size_t>(z.total_out);
    return z.status;
}
