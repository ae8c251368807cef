#include "lzss_encode.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lzss_decode.h"

// The decoder's window, seen from output byte i, holds at distance d (1 to 4096) the output
// byte i - d, or a zero byte when i - d < 0: a position is rewritten only after all 4096
// positions have been passed, and positions not yet written are zero. So the encoder works on
// one buffer, 4096 zero bytes followed by the data, and looks for matches at distances 1 to
// 4096 behind the current byte; a match may overlap the bytes it produces, exactly as the
// decoder's byte-by-byte copy through the window repeats them.

namespace {

constexpr uint32_t MAX_HASH_BITS = 16;  // fewer for small inputs: less to clear per call
constexpr uint32_t MIN_HASH_BITS = 10;
constexpr uint32_t WINDOW_MASK = LZSS_WINDOW_SIZE - 1;
constexpr uint32_t MAX_DISTANCE = LZSS_WINDOW_SIZE;
constexpr uint32_t TREE_SLOTS = 2 * LZSS_WINDOW_SIZE;  // more than the 4097 positions in reach
constexpr uint32_t MAX_DEPTH = 32;                     // tree nodes visited per position
constexpr size_t OPTIMAL_BLOCK = size_t{1} << 18;      // bytes parsed optimally at a time
constexpr uint32_t LITERAL_BITS = 9;
constexpr uint32_t REFERENCE_BITS = 17;
// Positions are kept in 32 bits and only ever used through their distance from the current
// position (modulo 2^32), checked to be at most 4096: a node can only ever name a byte inside
// the window. NONE lies 65536 behind every position below 2^32 - 65536.
constexpr uint32_t NONE = 0u - 65536u;

// The length of the common prefix of a and b, at most limit. Reads 16 bytes at once, so the
// buffer holds BUFFER_SLACK readable bytes beyond its end.
constexpr size_t BUFFER_SLACK = 32;

inline uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
#if defined(__SSE2__)
    // 16 bytes compared at once; the first unequal byte is the lowest clear bit of the mask.
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    uint32_t equal = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
    uint32_t len = static_cast<uint32_t>(std::countr_one(equal));
    if (len == 16) {
        while (len < limit && a[len] == b[len]) ++len;
    }
    return std::min(len, limit);
#else
    // Every byte is compared here too: the bytes the tree's order says are equal are checked
    // rather than trusted, so a stale node can never yield a wrong length.
    uint32_t len = 0;
    while (len < limit && a[len] == b[len]) ++len;
    return len;
#endif
}

// Matches of TREE_KEY bytes or more lie in binary search trees, one per hash of the first
// TREE_KEY bytes; shorter ones come from a table per length (3 to TREE_KEY - 1) of the newest
// position with that hash. A long key keeps the trees small, so a walk visits few nodes.
constexpr uint32_t TREE_KEY = 7;

// A hash of the first `bytes` (at most 8) bytes at p; reads 8 bytes.

inline uint32_t hash_prefix(const uint8_t* p, uint32_t bytes, uint32_t shift)
{
    uint64_t v;
    memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    v <<= 64 - 8 * bytes;
    return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> 32) >> shift;
}

// The trees hold the positions of the last 4096 bytes (the zero prefix included), ordered by
// the up to 18 bytes that start at each position, the newest position at the root. Inserting
// a position walks its tree from the root, which passes the positions sharing the longest
// prefixes with it, and re-hangs the visited nodes below the new root. A node's children are
// older than the node itself, so a walk stops at the first position more than 4096 bytes back.
// The short-length tables keep only the low 16 bits of a position: an entry is a candidate,
// checked against the window's bytes and distance before it is reported, so an entry that has
// wrapped can only be passed over, never give a wrong match.
struct MatchFinder {
    const uint8_t* buf = nullptr;        // zero prefix + data
    size_t end = 0;                      // buffer length
    uint32_t hash_shift = 0;             // 32 less the hash's bits
    size_t hash_size = 0;                // entries per table
    std::unique_ptr<uint32_t[]> root;    // per hash of TREE_KEY bytes: the tree's newest position
    std::unique_ptr<uint16_t[]> newest;  // per length 3..TREE_KEY-1, per hash: the newest position
    // Per tree slot (position & (TREE_SLOTS - 1)): the subtree of smaller strings (0) and of
    // larger ones (1).
    std::unique_ptr<uint32_t[][2]> child;
};

void finder_init(MatchFinder& f, const uint8_t* buf, size_t end)
{
    f.buf = buf;
    f.end = end;
    uint32_t bits = std::clamp(static_cast<uint32_t>(std::bit_width(end)), MIN_HASH_BITS, MAX_HASH_BITS);
    f.hash_shift = 32 - bits;
    f.hash_size = size_t{1} << bits;
    f.root.reset(new uint32_t[f.hash_size]);
    std::fill(f.root.get(), f.root.get() + f.hash_size, NONE);
    f.newest.reset(new uint16_t[f.hash_size * (TREE_KEY - 3)]);
    std::fill(f.newest.get(), f.newest.get() + f.hash_size * (TREE_KEY - 3), uint16_t{0});
    f.child.reset(new uint32_t[TREE_SLOTS][2]);
    for (uint32_t i = 0; i < TREE_SLOTS; ++i) f.child[i][0] = f.child[i][1] = NONE;
}

// Inserts pos and returns the longest match for the bytes there (0 when below 3), setting
// distance to it. Lengths are compared up to the end of the buffer and 18 at most; a
// reported match is always one whose bytes were compared.
uint32_t finder_insert(MatchFinder& f, size_t pos, uint32_t& distance)
{
    const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(LZSS_MAX_LENGTH, f.end - pos));
    if (limit < LZSS_MIN_LENGTH) return 0;
    const uint8_t* cur = f.buf + pos;
    const uint32_t here = static_cast<uint32_t>(pos);
    const uint32_t reach = static_cast<uint32_t>(std::min<size_t>(MAX_DISTANCE, pos));  // never before the buffer
    uint32_t best = 0;
    // Every short-length table takes pos; what they held is looked at only when the tree has
    // no match of TREE_KEY bytes.
    uint32_t olds[TREE_KEY];
    const uint32_t short_lengths = std::min(limit + 1, TREE_KEY);
    for (uint32_t len = LZSS_MIN_LENGTH; len < short_lengths; ++len) {
        uint16_t* slot = &f.newest[(len - 3) * f.hash_size + hash_prefix(cur, len, f.hash_shift)];
        olds[len] = *slot;
        *slot = static_cast<uint16_t>(here);
    }
    if (limit >= TREE_KEY) {
        uint32_t* root = &f.root[hash_prefix(cur, TREE_KEY, f.hash_shift)];
        uint32_t cand = *root;
        *root = here;
        const size_t slot = pos & (TREE_SLOTS - 1);
        uint32_t* small_link = &f.child[slot][0];  // where the next node below cur hangs
        uint32_t* large_link = &f.child[slot][1];  // where the next node above cur hangs
        for (uint32_t depth = 0;; ++depth) {
            const uint32_t back = here - cand;
            if (back > reach || back == 0 || depth == MAX_DEPTH) {
                *small_link = *large_link = NONE;
                break;
            }
            uint32_t* node = f.child[cand & (TREE_SLOTS - 1)];
            const uint8_t* c = cur - back;
            uint32_t len = common_length(c, cur, limit);
            if (len > best) {
                best = len;
                distance = back;
            }
            if (len == limit) {  // cand's bytes equal cur's: cur takes its place
                *small_link = node[0];
                *large_link = node[1];
                break;
            }
            if (c[len] < cur[len]) {  // cand hangs below cur; the walk goes on among larger ones
                *small_link = cand;
                small_link = &node[1];
                cand = node[1];
            } else {
                *large_link = cand;
                large_link = &node[0];
                cand = node[0];
            }
        }
        if (best >= TREE_KEY) return best;
    }
    // No match of TREE_KEY bytes: the longest shorter one is the newest position sharing that
    // many bytes, when it is in reach.
    for (uint32_t len = short_lengths - 1; len > best && len >= LZSS_MIN_LENGTH; --len) {
        const uint32_t back = (here - olds[len]) & 0xFFFF;
        if (back != 0 && back <= reach && memcmp(cur - back, cur, len) == 0) {
            best = len;
            distance = back;
            break;
        }
    }
    return best >= LZSS_MIN_LENGTH ? best : 0;
}

// Appends items to the stream, one flag bit per item, flag bits from bit 0 up, into a buffer
// sized for the worst case (every byte a literal).
struct ItemWriter {
    uint8_t* out = nullptr;
    size_t at = 0;       // bytes written
    size_t flag_at = 0;  // the current group's flag byte
    uint32_t items = 8;  // items in the current group; 8 = a new flag byte is needed
    size_t count = 0;    // items written
};

inline void start_item(ItemWriter& w)
{
    if (w.items == 8) {
        w.flag_at = w.at;
        w.out[w.at++] = 0;
        w.items = 0;
    }
}

inline void put_literal(ItemWriter& w, uint8_t byte)
{
    start_item(w);
    w.out[w.flag_at] = static_cast<uint8_t>(w.out[w.flag_at] | (1u << w.items));
    w.out[w.at++] = byte;
    ++w.items;
    ++w.count;
}

inline void put_reference(ItemWriter& w, uint32_t position, uint32_t length)
{
    start_item(w);
    w.out[w.at] = static_cast<uint8_t>(position & 0xFF);
    w.out[w.at + 1] = static_cast<uint8_t>(((position >> 8) << 4) | (length - LZSS_MIN_LENGTH));
    w.at += 2;
    ++w.items;
    ++w.count;
}

inline uint32_t max_length_at(size_t i, size_t size)
{
    return static_cast<uint32_t>(std::min<size_t>(LZSS_MAX_LENGTH, size - i));
}

// Both parses encode the size bytes at data, which are the input's bytes from offset on, and
// cut every match at size.
void encode_greedy(MatchFinder& f, const uint8_t* data, size_t size, uint64_t offset, ItemWriter& w)
{
    size_t i = 0;
    uint32_t unused = 0;
    while (i < size) {
        uint32_t distance = 0;
        uint32_t len = std::min(finder_insert(f, LZSS_WINDOW_SIZE + i, distance), max_length_at(i, size));
        if (len < LZSS_MIN_LENGTH) {
            put_literal(w, data[i]);
            ++i;
            continue;
        }
        put_reference(w, lzss_window_position(offset + i, distance), len);
        for (uint32_t k = 1; k < len; ++k) finder_insert(f, LZSS_WINDOW_SIZE + i + k, unused);
        i += len;
    }
}

// Block by block: the longest match at every position of the block, then a backward pass
// that finds the fewest bits to the block's end (every length from 3 to the longest is
// available at a position, since a match's prefix is a match too), then the items forward.
void encode_optimal(MatchFinder& f, const uint8_t* data, size_t size, uint64_t offset, ItemWriter& w)
{
    size_t block = std::min(size, OPTIMAL_BLOCK);
    std::vector<uint8_t> longest(block);
    std::vector<uint16_t> dist(block);
    std::vector<uint32_t> cost(block + 1);
    std::vector<uint8_t> take(block);  // 0: literal, else reference length
    for (size_t start = 0; start < size; start += block) {
        size_t n = std::min(block, size - start);
        for (size_t k = 0; k < n; ++k) {
            size_t i = start + k;
            uint32_t distance = 0;
            uint32_t len = std::min(finder_insert(f, LZSS_WINDOW_SIZE + i, distance), max_length_at(i, start + n));
            longest[k] = static_cast<uint8_t>(len >= LZSS_MIN_LENGTH ? len : 0);
            dist[k] = static_cast<uint16_t>(distance - 1);
        }
        cost[n] = 0;
        for (size_t k = n; k-- > 0;) {
            uint32_t best = (cost[k + 1] + LITERAL_BITS) << 5;
            for (uint32_t len = longest[k]; len >= LZSS_MIN_LENGTH; --len) {
                uint32_t c = ((cost[k + len] + REFERENCE_BITS) << 5) | len;
                best = c < best ? c : best;
            }
            cost[k] = best >> 5;
            take[k] = static_cast<uint8_t>(best & 31);
        }
        for (size_t k = 0; k < n;) {
            if (take[k] == 0) {
                put_literal(w, data[start + k]);
                ++k;
            } else {
                put_reference(w, lzss_window_position(offset + start + k, uint32_t{dist[k]} + 1), take[k]);
                k += take[k];
            }
        }
    }
}

}  // namespace

uint32_t lzss_window_position(uint64_t index, uint32_t distance)
{
    return static_cast<uint32_t>((LZSS_START_POSITION + index - distance) & WINDOW_MASK);
}

uint64_t lzss_piece_count(uint64_t size) { return size / LZSS_PIECE_SIZE + (size % LZSS_PIECE_SIZE != 0); }

LzssPieceRange lzss_piece_range(uint64_t size, uint64_t index)
{
    LzssPieceRange r;
    r.begin = index < lzss_piece_count(size) ? index * LZSS_PIECE_SIZE : size;
    r.end = std::min<uint64_t>(size, r.begin + LZSS_PIECE_SIZE);
    r.read_begin = r.begin - std::min<uint64_t>(r.begin, LZSS_WINDOW_SIZE);
    r.read_end = std::min<uint64_t>(size, r.end + LZSS_MAX_LENGTH);
    return r;
}

LzssPiece lzss_encode_piece(const uint8_t* read, const LzssPieceRange& range, LzssParse parse)
{
    LzssPiece piece;
    const uint64_t size64 = range.end - range.begin;
    if (size64 == 0) return piece;
    // No piece this large fits in memory; past this test the buffer sizes below cannot wrap.
    if (size64 > SIZE_MAX / 4) abort();
    const size_t size = static_cast<size_t>(size64);
    const size_t before = static_cast<size_t>(range.begin - range.read_begin);  // 4096, or fewer at the start
    const size_t after = static_cast<size_t>(range.read_end - range.end);       // for the match finder only
    piece.stream.resize(size + size / 8 + 2);
    // The window, the piece, what follows it, slack; zero where the input has no window yet.
    std::vector<uint8_t> buf(LZSS_WINDOW_SIZE + size + after + BUFFER_SLACK);
    memcpy(buf.data() + LZSS_WINDOW_SIZE - before, read, before + size + after);
    MatchFinder f;
    finder_init(f, buf.data(), LZSS_WINDOW_SIZE + size + after);
    uint32_t unused = 0;
    // Every zero position more than 18 before the data starts the same 18 zero bytes, and the
    // newest of them is in reach whenever an older one is, so the last few stand for all; the
    // input's own bytes before the piece are all taken.
    const size_t zeros = LZSS_WINDOW_SIZE - before;
    const size_t prime_from = zeros > 2 * LZSS_MAX_LENGTH ? zeros - 2 * LZSS_MAX_LENGTH : 0;
    for (size_t pos = prime_from; pos < LZSS_WINDOW_SIZE; ++pos) finder_insert(f, pos, unused);
    ItemWriter w;
    w.out = piece.stream.data();
    if (parse == LZSS_PARSE_GREEDY) encode_greedy(f, buf.data() + LZSS_WINDOW_SIZE, size, range.begin, w);
    else encode_optimal(f, buf.data() + LZSS_WINDOW_SIZE, size, range.begin, w);
    piece.stream.resize(w.at);
    piece.items = w.count;
    return piece;
}

void lzss_join_piece(LzssJoin& join, const LzssPiece& piece)
{
    const std::vector<uint8_t>& s = piece.stream;
    if (join.items == 8) {
        // On a group boundary the piece's groups are the stream's own.
        const size_t base = join.stream.size();
        join.stream.insert(join.stream.end(), s.begin(), s.end());
        if (piece.items == 0) return;
        const size_t last_group = (piece.items - 1) / 8;
        size_t at = 0;
        for (size_t g = 0; g < last_group; ++g) {
            at += 1 + 8 + static_cast<size_t>(8 - std::popcount(static_cast<unsigned>(s[at])));
        }
        join.flag_at = base + at;
        join.items = static_cast<uint32_t>((piece.items - 1) % 8 + 1);
        return;
    }
    // Otherwise every item moves to the flag bit after the stream's last one.
    join.stream.reserve(join.stream.size() + s.size() + s.size() / 8 + 1);
    size_t at = 0;
    size_t left = piece.items;
    while (left > 0) {
        const uint8_t flags = s[at++];
        for (uint32_t bit = 0; bit < 8 && left > 0; ++bit, --left) {
            if (join.items == 8) {
                join.flag_at = join.stream.size();
                join.stream.push_back(0);
                join.items = 0;
            }
            if ((flags >> bit) & 1) {
                join.stream[join.flag_at] = static_cast<uint8_t>(join.stream[join.flag_at] | (1u << join.items));
                join.stream.push_back(s[at++]);
            } else {
                join.stream.push_back(s[at]);
                join.stream.push_back(s[at + 1]);
                at += 2;
            }
            ++join.items;
        }
    }
}

void lzss_join_take(LzssJoin& join, std::vector<uint8_t>& out, bool last)
{
    if (last || join.items == 8) {
        out.swap(join.stream);
        join.stream.clear();
        join.flag_at = 0;
        return;
    }
    out.assign(join.stream.begin(), join.stream.begin() + static_cast<std::ptrdiff_t>(join.flag_at));
    join.stream.erase(join.stream.begin(), join.stream.begin() + static_cast<std::ptrdiff_t>(join.flag_at));
    join.flag_at = 0;
}

std::vector<uint8_t> lzss_encode(const uint8_t* src, size_t size, LzssParse parse)
{
    const uint64_t pieces = lzss_piece_count(size);
    if (pieces <= 1) {
        LzssPieceRange whole = lzss_piece_range(size, 0);
        return lzss_encode_piece(src, whole, parse).stream;
    }
    LzssJoin join;
    for (uint64_t k = 0; k < pieces; ++k) {
        LzssPieceRange range = lzss_piece_range(size, k);
        lzss_join_piece(join, lzss_encode_piece(src + range.read_begin, range, parse));
    }
    return std::move(join.stream);
}
