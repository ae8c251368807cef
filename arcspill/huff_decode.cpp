#include "huff_decode.h"

#include <algorithm>
#include <bit>
#include <cstring>

uint32_t read_bits(BitReader& reader, uint32_t count)
{
    while (reader.bit_count < count) {
        if (reader.bytes_left == 0) {
            reader.exhausted = true;
            reader.bit_count = 0;
            reader.bits = 0;
            return 0;
        }
        reader.bits = (reader.bits << 8) | *reader.next++;
        --reader.bytes_left;
        reader.bit_count += 8;
    }
    reader.bit_count -= count;
    uint32_t value = reader.bits >> reader.bit_count;
    reader.bits &= (uint32_t{1} << reader.bit_count) - 1;
    return value;
}

static bool tree_failed(const BitReader& reader, const HuffTree& tree) { return reader.exhausted || tree.overfull; }

uint16_t read_tree(BitReader& reader, HuffTree& tree)
{
    uint32_t marker = read_bits(reader, 1);
    if (tree_failed(reader, tree)) return 0;
    if (marker == 0) {
        uint32_t leaf = read_bits(reader, 8);
        return tree_failed(reader, tree) ? 0 : static_cast<uint16_t>(leaf);
    }
    if (tree.next_node >= HUFF_NODE_LIMIT) {
        tree.overfull = true;
        return 0;
    }
    uint16_t node = tree.next_node++;
    uint16_t first = read_tree(reader, tree);
    if (tree_failed(reader, tree)) return 0;
    tree.left[node] = first;
    uint16_t second = read_tree(reader, tree);
    if (tree_failed(reader, tree)) return 0;
    tree.right[node] = second;
    return node;
}

// HUFF_HOT: the table decoder's loops, inlined into both builds of table_codes (below);
// HUFF_COLD: the rare paths, kept out of them.
#if defined(__GNUC__)
#define HUFF_HOT  inline __attribute__((always_inline))
#define HUFF_COLD __attribute__((noinline, cold))
#else
#define HUFF_HOT inline
#define HUFF_COLD
#endif

namespace {

// The code bits live in a 64-bit accumulator, the next bit on top; avail counts the bits
// that belong to whole loaded bytes. Bits below those may already hold the start of the next
// unloaded byte (a wide load reads past the bytes it counts); they are the stream's own bits,
// so a later load over them ORs in the same values.
struct CodeBits {
    uint64_t acc = 0;
    uint32_t avail = 0;
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;  // the end of the input
};

HUFF_HOT size_t bytes_left(const CodeBits& c) { return static_cast<size_t>(c.end - c.next); }

HUFF_HOT uint64_t load_be64(const uint8_t* p)
{
    return uint64_t{p[0]} << 56 | uint64_t{p[1]} << 48 | uint64_t{p[2]} << 40 | uint64_t{p[3]} << 32 |
           uint64_t{p[4]} << 24 | uint64_t{p[5]} << 16 | uint64_t{p[6]} << 8 | p[7];
}

// Loads whole bytes while they fit, eight at once: at least 8 input bytes must be left.
// Afterwards avail is at least 56. Called with avail at most 63.
HUFF_HOT void refill_wide(CodeBits& c)
{
    c.acc |= load_be64(c.next) >> c.avail;
    uint32_t take = (63 - c.avail) >> 3;
    c.next += take;
    c.avail += take * 8;
}

// The same for any input: afterwards avail is at least 56 unless the input is used up. Never
// loads a byte at or past the end.
inline void refill(CodeBits& c)
{
    if (bytes_left(c) >= 8) {
        refill_wide(c);
        return;
    }
    while (c.avail <= 56 && c.next < c.end) {
        c.acc |= uint64_t{*c.next++} << (56 - c.avail);
        c.avail += 8;
    }
}

HUFF_HOT void consume(CodeBits& c, uint32_t n)
{
    c.acc <<= n;
    c.avail -= n;
}

// Both children of a node side by side: one load per bit, indexed by the bit itself.
using Kids = uint16_t[HUFF_NODE_LIMIT][2];

// From node down to a leaf, one bit at a time; false when the input ends first (the bits of
// the unfinished code are then used up).
inline bool walk_code(CodeBits& c, const Kids& kids, uint32_t node, uint32_t& leaf)
{
    do {
        if (c.avail == 0) {
            refill(c);
            if (c.avail == 0) return false;
        }
        node = kids[node][c.acc >> 63];
        consume(c, 1);
    } while (node >= HUFF_FIRST_INTERNAL);
    leaf = node;
    return true;
}

// What huff_decode and huff_table_decode share around their code loops: the tree, a root
// that is a leaf, the accumulator taken over from the reader and handed back to it, and the
// zeros behind the last decoded byte.
struct CodeRun {
    uint16_t root = 0;
    bool ready = false;  // an internal root: the codes are to be decoded
    size_t result = 0;   // the count when not ready
};

CodeRun start_codes(BitReader& reader, HuffTree& tree, uint8_t* out, size_t count)
{
    tree.next_node = HUFF_FIRST_INTERNAL;
    tree.overfull = false;
    CodeRun run;
    run.root = read_tree(reader, tree);
    if (tree_failed(reader, tree)) {
        if (count > 0) memset(out, 0, count);
        return run;
    }
    if (run.root < HUFF_FIRST_INTERNAL) {
        if (count > 0) memset(out, run.root, count);
        run.result = count;
        return run;
    }
    run.ready = true;
    return run;
}

void fill_kids(const HuffTree& tree, Kids& kids)
{
    for (uint32_t n = HUFF_FIRST_INTERNAL; n < tree.next_node; ++n) {
        kids[n][0] = tree.left[n];
        kids[n][1] = tree.right[n];
    }
}

CodeBits take_bits(const BitReader& reader)
{
    CodeBits c;
    c.avail = reader.bit_count;
    c.acc = c.avail ? uint64_t{reader.bits} << (64 - c.avail) : 0;
    c.next = reader.next;
    c.end = reader.next + reader.bytes_left;
    return c;
}

size_t finish_codes(BitReader& reader, const CodeBits& c, uint8_t* out, size_t done, size_t count)
{
    if (done < count) {
        memset(out + done, 0, count - done);
        reader.exhausted = true;
    }
    // Hand the whole bytes still in the accumulator back to the reader.
    uint32_t whole = c.avail / 8;
    reader.next = c.next - whole;
    reader.bytes_left = static_cast<uint32_t>(bytes_left(c) + whole);
    reader.bit_count = c.avail % 8;
    reader.bits = reader.bit_count ? static_cast<uint32_t>(c.acc >> (64 - reader.bit_count)) : 0;
    return done;
}

}  // namespace

size_t huff_decode(BitReader& reader, HuffTree& tree, uint8_t* out, size_t count)
{
    CodeRun run = start_codes(reader, tree, out, count);
    if (!run.ready) return run.result;
    const uint32_t root = run.root;
    Kids kids = {};
    fill_kids(tree, kids);

    // The longest code: internal nodes are numbered before their children, so one pass in
    // number order sees every parent's depth before its children's.
    uint32_t node_depth[HUFF_NODE_LIMIT] = {};
    uint32_t longest = 0;
    for (uint32_t n = HUFF_FIRST_INTERNAL; n < tree.next_node; ++n)
        for (uint16_t child : kids[n]) {
            if (child >= HUFF_FIRST_INTERNAL) node_depth[child] = node_depth[n] + 1;
            else if (node_depth[n] + 1 > longest) longest = node_depth[n] + 1;
        }

    CodeBits c = take_bits(reader);
    size_t done = 0;
    if (longest <= 56) {
        // While 8 input bytes remain, a wide load leaves at least 56 bits: every code that
        // starts with `longest` bits in hand completes without a test per bit.
        while (done < count && bytes_left(c) >= 8) {
            refill(c);
            while (c.avail >= longest && done < count) {
                uint32_t node = root;
                do {
                    node = kids[node][c.acc >> 63];
                    consume(c, 1);
                } while (node >= HUFF_FIRST_INTERNAL);
                out[done++] = static_cast<uint8_t>(node);
            }
        }
    }
    for (uint32_t leaf = 0; done < count; ++done) {
        if (c.avail < 32) refill(c);
        if (!walk_code(c, kids, root, leaf)) break;
        out[done] = static_cast<uint8_t>(leaf);
    }
    return finish_codes(reader, c, out, done, count);
}

namespace {

// The lookup table: indexed by the next BITS bits of the stream, an entry holds the whole
// codes those bits begin with (up to three, each code complete within them): their total
// length in its low 6 bits (so that a shift by the entry itself consumes them), their byte
// values in bits 6 to 29, the first lowest, and their count in the top 2 bits. When not even
// the first code is complete, the count is zero and bits 6 up hold the internal node that
// those bits lead to: the rest of that code is walked bit by bit.
constexpr uint32_t TABLE_SYMBOLS = 3;
constexpr uint32_t LONGEST_CODE = HUFF_NODE_LIMIT - HUFF_FIRST_INTERNAL;  // one bit per internal node

HUFF_HOT uint32_t entry_length(uint32_t e) { return e & 63; }
HUFF_HOT uint32_t entry_values(uint32_t e) { return e >> 6; }
HUFF_HOT uint32_t entry_count(uint32_t e) { return e >> 30; }
inline uint32_t make_entry(uint32_t values, uint32_t n, uint32_t length) { return n << 30 | values << 6 | length; }

template <uint32_t BITS>
struct CodeTable {
    static constexpr uint32_t SHIFT = 64 - BITS;
    uint32_t entry[1u << BITS];
    const Kids* kids;
    uint32_t root;
};

// Fills the entries whose index begins with the pos bits of prefix: below node of the tree,
// with n byte values in values decoded so far, whose codes end at bit used. Every index is
// reached once, so the work is about the table's size.
template <uint32_t BITS>
void fill_entries(CodeTable<BITS>& t, uint32_t node, uint32_t pos, uint32_t prefix, uint32_t values, uint32_t n,
                  uint32_t used)
{
    if (node < HUFF_FIRST_INTERNAL) {
        values |= node << (8 * n);
        ++n;
        used = pos;
        if (n == TABLE_SYMBOLS || pos == BITS) {
            std::fill_n(t.entry + (prefix << (BITS - pos)), size_t{1} << (BITS - pos), make_entry(values, n, used));
            return;
        }
        node = t.root;
    }
    if (pos == BITS) {
        t.entry[prefix] = n ? make_entry(values, n, used) : make_entry(node, 0, BITS);
        return;
    }
    fill_entries(t, (*t.kids)[node][0], pos + 1, prefix << 1, values, n, used);
    fill_entries(t, (*t.kids)[node][1], pos + 1, (prefix << 1) | 1, values, n, used);
}

// The entry's byte values, and a byte of no meaning behind them.
HUFF_HOT void store_values(uint8_t* out, uint32_t e)
{
    e = entry_values(e);
    if constexpr (std::endian::native == std::endian::little) {
        memcpy(out, &e, 4);
    } else {
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(e >> (8 * i));
    }
}

// The rest of a code longer than the table, from the node its first BITS bits lead to; the
// input must hold the whole code. Takes and returns the bits by value, so that the hot loops'
// copies never have their address taken.
struct LongCode {
    CodeBits bits;
    uint8_t value;
};

HUFF_COLD LongCode finish_long_code(CodeBits c, const Kids& kids, uint32_t node, uint32_t table_bits)
{
    consume(c, table_bits);
    uint32_t leaf = 0;
    walk_code(c, kids, node, leaf);
    refill(c);
    return LongCode{c, static_cast<uint8_t>(leaf)};
}

// Stream bits not yet consumed: falls as decoding goes on, so it marks a position.
HUFF_HOT uint64_t bits_left(const CodeBits& c) { return uint64_t{bytes_left(c)} * 8 + c.avail; }

// Four lookups consume at most four longest codes: with this many bytes left before a batch,
// every refill in it can be a wide one.
constexpr uint32_t BATCH_BYTES = 4 * LONGEST_CODE / 8 + 8;
// A batch stores at most 4 × 3 bytes, four bytes at a time.
constexpr size_t BATCH_ROOM = 16;

// One lookup: its byte values stored at o (four bytes, so four bytes of room), or a long
// code. Needs BITS bits in hand, and the input for a whole long code; after a long code at
// least 56 bits are in hand again.
template <uint32_t BITS>
HUFF_HOT void table_step(const CodeTable<BITS>& t, CodeBits& c, uint8_t*& o)
{
    uint32_t e = t.entry[c.acc >> t.SHIFT];
    if (entry_count(e) == 0) [[unlikely]] {
        LongCode r = finish_long_code(c, *t.kids, entry_values(e), BITS);
        c = r.bits;
        *o++ = r.value;
        return;
    }
    store_values(o, e);
    c.acc <<= e & 63;  // the length, the low 6 bits: one shift on x86
    c.avail -= entry_length(e);
    o += entry_count(e);
}

// A refill, then four lookups (at most 4 × 12 bits, within the 56 bits a refill leaves).
template <uint32_t BITS>
HUFF_HOT void table_batch(const CodeTable<BITS>& t, CodeBits& c, uint8_t*& o)
{
    static_assert(4 * BITS <= 56);
    refill_wide(c);
    table_step(t, c, o);
    table_step(t, c, o);
    table_step(t, c, o);
    table_step(t, c, o);
}

// Each lookup waits for the one before it, so one stream of codes leaves the processor
// mostly idle. Long outputs are decoded in rounds by two chains instead: the main one into
// the output, and a second one that starts some way ahead, at a guessed bit position, into a
// buffer. The second chain's first positions are recorded; when the main one, walking code
// by code from there, meets one of them, both agree from that code on (a code's bits decide
// where the next code starts), and the second chain's bytes from that code on are the next
// output bytes. A guess that does not meet within the recorded positions costs the round's
// second chain and nothing else. The distance ahead is a multiple of 840 bits, which every
// length from 1 to 8 divides, so that a tree whose codes all have one length always meets.
constexpr size_t SPLIT_BYTES = 8192;
constexpr uint32_t SPLIT_RECORDED = 64;
constexpr uint64_t SPLIT_STEP_BITS = 840;
constexpr int SPLIT_MISSES = 4;  // misses in a row after which the main chain goes on alone

struct SecondChain {
    CodeBits bits;
    uint64_t start = 0;                  // bits_left at its first code
    uint64_t mark[SPLIT_RECORDED];       // bits_left before each of its first lookups
    uint32_t mark_done[SPLIT_RECORDED];  // bytes decoded before each of them
    uint32_t marks = 0;
    size_t done = 0;
    uint8_t out[SPLIT_BYTES];
};

// Starts the second chain skip bits after the main one; false when the input is too short.
bool start_second(SecondChain& b, const CodeBits& a, uint64_t skip)
{
    uint64_t ahead = skip - a.avail;  // bits past the main chain's loaded bytes
    if (bytes_left(a) < ahead / 8 + 2 * BATCH_BYTES) return false;
    b.bits = CodeBits{};
    b.bits.next = a.next + ahead / 8;
    b.bits.end = a.end;
    refill_wide(b.bits);
    consume(b.bits, static_cast<uint32_t>(ahead % 8));
    b.start = bits_left(b.bits);
    b.marks = 0;
    b.done = 0;
    return true;
}

// One round; false when the chains did not meet. The chains' bits and output pointers are
// copied into locals: stores through the byte pointers could otherwise alias them and keep
// them in memory.
template <uint32_t BITS>
HUFF_HOT bool split_round(const CodeTable<BITS>& t, CodeBits& main_bits, uint8_t* out, size_t& main_done, size_t count,
                          SecondChain& b)
{
    CodeBits a = main_bits, c = b.bits;
    uint8_t* o = out + main_done;
    uint8_t* co = b.out;
    uint8_t* const o_limit = out + count - BATCH_ROOM;
    uint8_t* const co_limit = b.out + SPLIT_BYTES - BATCH_ROOM;
    const uint8_t* const in_limit = c.end - BATCH_BYTES;  // start_second left more than that
    // The main chain stays four longest codes before the second one's start.
    const size_t a_keep = (b.start + 4 * LONGEST_CODE + 64 + 7) / 8;
    auto a_fits = [&] { return bytes_left(a) >= a_keep; };
    while (b.marks < SPLIT_RECORDED && co <= co_limit && c.next <= in_limit) {
        refill_wide(c);
        for (int k = 0; k < 4; ++k) {
            b.mark[b.marks] = bits_left(c);
            b.mark_done[b.marks++] = static_cast<uint32_t>(co - b.out);
            table_step(t, c, co);
        }
    }
    while (o <= o_limit && a_fits() && co <= co_limit && c.next <= in_limit) {
        refill_wide(a);
        refill_wide(c);
        table_step(t, a, o);
        table_step(t, c, co);
        table_step(t, a, o);
        table_step(t, c, co);
        table_step(t, a, o);
        table_step(t, c, co);
        table_step(t, a, o);
        table_step(t, c, co);
    }
    while (co <= co_limit && c.next <= in_limit) table_batch(t, c, co);
    while (o <= o_limit && a_fits()) table_batch(t, a, o);
    b.bits = c;
    b.done = static_cast<size_t>(co - b.out);
    size_t done = static_cast<size_t>(o - out);
    while (count - done >= 4 && a.next <= in_limit && bits_left(a) > b.start + BITS) {
        if (a.avail < BITS) refill_wide(a);
        table_step(t, a, o);
        done = static_cast<size_t>(o - out);
    }
    // Code by code up to a recorded position of the second chain.
    bool met = false;
    uint32_t i = 0;
    for (;;) {
        uint64_t here = bits_left(a);
        while (i < b.marks && b.mark[i] > here) ++i;
        if (i == b.marks || done == count) break;
        if (b.mark[i] == here) {
            met = b.done - b.mark_done[i] <= count - done;
            break;
        }
        if (a.avail < 32) refill(a);
        uint32_t leaf = 0;
        if (!walk_code(a, *t.kids, t.root, leaf)) break;
        out[done++] = static_cast<uint8_t>(leaf);
    }
    if (met) {
        size_t gained = b.done - b.mark_done[i];
        memcpy(out + done, b.out + b.mark_done[i], gained);
        done += gained;
        a = b.bits;
    }
    main_bits = a;
    main_done = done;
    return met;
}

template <uint32_t BITS>
HUFF_HOT void split_decode(const CodeTable<BITS>& t, CodeBits& a, uint8_t* out, size_t& done, size_t count)
{
    SecondChain b;
    uint64_t skip = SPLIT_BYTES * 8;  // bits of SPLIT_BYTES codes, as the last round found
    for (int misses = 0; misses < SPLIT_MISSES && count - done >= 2 * SPLIT_BYTES;) {
        skip = skip / SPLIT_STEP_BITS * SPLIT_STEP_BITS;
        if (skip < SPLIT_STEP_BITS) skip = SPLIT_STEP_BITS;
        if (!start_second(b, a, skip)) return;
        misses = split_round(t, a, out, done, count, b) ? 0 : misses + 1;
        if (b.done == 0) return;
        skip = (b.start - bits_left(b.bits)) * SPLIT_BYTES / b.done;
    }
}

// The codes after the tree, through a table of BITS bits.
template <uint32_t BITS>
HUFF_HOT size_t table_codes(BitReader& reader, const Kids& kids, uint32_t root, uint8_t* out, size_t count)
{
    CodeTable<BITS> t;
    t.kids = &kids;
    t.root = root;
    fill_entries(t, root, 0, 0, 0, 0, 0);

    CodeBits bits = take_bits(reader);
    size_t done = 0;
    if constexpr (BITS == 12)
        if (count >= 2 * SPLIT_BYTES) split_decode(t, bits, out, done, count);
    CodeBits c = bits;
    uint8_t* o = out + done;
    if (count - done >= BATCH_ROOM && bytes_left(c) >= BATCH_BYTES) {
        uint8_t* const o_limit = out + count - BATCH_ROOM;
        const uint8_t* const in_limit = c.end - BATCH_BYTES;
        while (o <= o_limit && c.next <= in_limit) table_batch(t, c, o);
    }
    done = static_cast<size_t>(o - out);
    // The last bytes of output or input: an entry is taken only when its codes lie within the
    // loaded bits and its values fit the output; otherwise one code is walked.
    while (done < count) {
        if (c.avail < BITS) refill(c);
        uint32_t e = t.entry[c.acc >> t.SHIFT];
        uint32_t n = entry_count(e);
        uint32_t leaf = 0;
        if (n == 0 && c.avail >= BITS) {
            consume(c, BITS);
            if (!walk_code(c, kids, entry_values(e), leaf)) break;
            out[done++] = static_cast<uint8_t>(leaf);
        } else if (n > 0 && entry_length(e) <= c.avail && n <= count - done) {
            for (uint32_t i = 0; i < n; ++i) out[done++] = static_cast<uint8_t>(entry_values(e) >> (8 * i));
            consume(c, entry_length(e));
        } else {
            if (!walk_code(c, kids, root, leaf)) break;
            out[done++] = static_cast<uint8_t>(leaf);
        }
    }
    return finish_codes(reader, c, out, done, count);
}

// The shifts by a variable count that every lookup makes are slow on x86 without BMI2 (they
// keep the flags); processors that have it get a second build of the long-output decoder.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define HUFF_BMI2_BUILD 1
__attribute__((target("bmi2"))) size_t table_codes_bmi2(BitReader& reader, const Kids& kids, uint32_t root,
                                                        uint8_t* out, size_t count)
{
    return table_codes<12>(reader, kids, root, out, count);
}
#else
#define HUFF_BMI2_BUILD 0
#endif

}  // namespace

bool huff_table_bmi2_available()
{
#if HUFF_BMI2_BUILD
    return __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

size_t huff_table_decode_with(BitReader& reader, HuffTree& tree, uint8_t* out, size_t count, HuffTableBuild build)
{
    CodeRun run = start_codes(reader, tree, out, count);
    if (!run.ready) return run.result;
    return huff_table_decode_codes(reader, tree, run.root, out, count, build);
}

size_t huff_table_decode_codes(BitReader& reader, const HuffTree& tree, uint16_t root, uint8_t* out, size_t count,
                               HuffTableBuild build)
{
    CodeRun run;
    run.root = root;
    Kids kids = {};
    fill_kids(tree, kids);
    // A table pays for itself when it is small beside the output: 4096 entries for long
    // outputs, 256 for short ones.
    if (count >= 8192) {
#if HUFF_BMI2_BUILD
        if (build != HUFF_TABLE_PORTABLE && huff_table_bmi2_available())
            return table_codes_bmi2(reader, kids, run.root, out, count);
#else
        (void)build;
#endif
        return table_codes<12>(reader, kids, run.root, out, count);
    }
    return table_codes<8>(reader, kids, run.root, out, count);
}

size_t huff_table_decode(BitReader& reader, HuffTree& tree, uint8_t* out, size_t count)
{
    return huff_table_decode_with(reader, tree, out, count, HUFF_TABLE_CHOSEN);
}

size_t huff_unpack(uint8_t* dst, size_t dst_size, const uint8_t* src, size_t src_size)
{
    BitReader reader;
    reader.next = src;
    reader.bytes_left = src_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(src_size);
    HuffTree tree;
    return huff_table_decode(reader, tree, dst, dst_size);
}
