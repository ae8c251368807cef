#include "lzss_encode.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "lzss_decode.h"

// The decoder's window, seen from output byte i, holds at distance d (1 to 4096) the output
// byte i - d, or a zero byte when i - d < 0: a position is rewritten only after all 4096
// positions have been passed, and positions not yet written are zero. So the encoder works on
// one buffer, 4096 zero bytes followed by the data, and looks for matches at distances 1 to
// 4096 behind the current byte; a match may overlap the bytes it produces, exactly as the
// decoder's byte-by-byte copy through the window repeats them.

namespace {

constexpr uint32_t HASH_BITS = 15;
constexpr uint32_t HASH_SIZE = 1u << HASH_BITS;
constexpr uint32_t WINDOW_MASK = LZSS_WINDOW_SIZE - 1;
constexpr uint32_t MAX_CHAIN = 96;                // candidates tried per position
constexpr size_t OPTIMAL_BLOCK = size_t{1} << 18;  // bytes parsed optimally at a time
constexpr uint32_t LITERAL_BITS = 9;
constexpr uint32_t REFERENCE_BITS = 17;

inline uint32_t hash3(const uint8_t* p)
{
    uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

// Hash chains over the last 4096 positions of the buffer (zero prefix included).
struct MatchFinder {
    const uint8_t* buf = nullptr;  // zero prefix + data
    size_t end = 0;                // buffer length
    std::unique_ptr<int64_t[]> head;
    std::unique_ptr<int64_t[]> prev;  // indexed by position & WINDOW_MASK
};

void finder_init(MatchFinder& f, const uint8_t* buf, size_t end)
{
    f.buf = buf;
    f.end = end;
    f.head.reset(new int64_t[HASH_SIZE]);
    f.prev.reset(new int64_t[LZSS_WINDOW_SIZE]);
    std::fill(f.head.get(), f.head.get() + HASH_SIZE, int64_t{-1});
    std::fill(f.prev.get(), f.prev.get() + LZSS_WINDOW_SIZE, int64_t{-1});
}

inline void finder_insert(MatchFinder& f, size_t pos)
{
    if (pos + 3 > f.end) return;
    uint32_t h = hash3(f.buf + pos);
    f.prev[pos & WINDOW_MASK] = f.head[h];
    f.head[h] = static_cast<int64_t>(pos);
}

// The longest match (at most max_len) for the bytes at pos among the 4096 positions before
// it; returns its length (0 when below 3) and sets distance.
inline uint32_t finder_longest(const MatchFinder& f, size_t pos, uint32_t max_len, uint32_t& distance)
{
    if (max_len < LZSS_MIN_LENGTH) return 0;
    const uint8_t* cur = f.buf + pos;
    const int64_t lowest = static_cast<int64_t>(pos) - static_cast<int64_t>(LZSS_WINDOW_SIZE);
    uint32_t best = 0;
    int64_t cand = f.head[hash3(cur)];
    for (uint32_t tries = 0; cand >= 0 && cand >= lowest && tries < MAX_CHAIN; ++tries) {
        const uint8_t* c = f.buf + cand;
        if (c[best] == cur[best] && c[0] == cur[0]) {
            uint32_t len = 0;
            while (len < max_len && c[len] == cur[len]) ++len;
            if (len > best) {
                best = len;
                distance = static_cast<uint32_t>(static_cast<int64_t>(pos) - cand);
                if (len == max_len) break;
            }
        }
        int64_t next = f.prev[static_cast<size_t>(cand) & WINDOW_MASK];
        if (next >= cand) break;  // the slot was reused by a newer position: chain ends
        cand = next;
    }
    return best >= LZSS_MIN_LENGTH ? best : 0;
}

// Appends items to the stream, one flag bit per item, flag bits from bit 0 up.
struct ItemWriter {
    std::vector<uint8_t>* out = nullptr;
    size_t flag_at = 0;
    uint32_t items = 8;  // items in the current group; 8 = a new flag byte is needed
};

inline void start_item(ItemWriter& w)
{
    if (w.items == 8) {
        w.flag_at = w.out->size();
        w.out->push_back(0);
        w.items = 0;
    }
}

inline void put_literal(ItemWriter& w, uint8_t byte)
{
    start_item(w);
    (*w.out)[w.flag_at] = static_cast<uint8_t>((*w.out)[w.flag_at] | (1u << w.items));
    w.out->push_back(byte);
    ++w.items;
}

inline void put_reference(ItemWriter& w, uint32_t position, uint32_t length)
{
    start_item(w);
    w.out->push_back(static_cast<uint8_t>(position & 0xFF));
    w.out->push_back(static_cast<uint8_t>(((position >> 8) << 4) | (length - LZSS_MIN_LENGTH)));
    ++w.items;
}

inline uint32_t max_length_at(size_t i, size_t size)
{
    return static_cast<uint32_t>(std::min<size_t>(LZSS_MAX_LENGTH, size - i));
}

void encode_greedy(MatchFinder& f, const uint8_t* data, size_t size, ItemWriter& w)
{
    size_t i = 0;
    while (i < size) {
        uint32_t distance = 0;
        uint32_t len = finder_longest(f, LZSS_WINDOW_SIZE + i, max_length_at(i, size), distance);
        if (len == 0) {
            put_literal(w, data[i]);
            finder_insert(f, LZSS_WINDOW_SIZE + i);
            ++i;
            continue;
        }
        put_reference(w, lzss_window_position(i, distance), len);
        for (uint32_t k = 0; k < len; ++k) finder_insert(f, LZSS_WINDOW_SIZE + i + k);
        i += len;
    }
}

// Block by block: the longest match at every position of the block, then a backward pass
// that finds the fewest bits to the block's end (every length from 3 to the longest is
// available at a position, since a match's prefix is a match too), then the items forward.
void encode_optimal(MatchFinder& f, const uint8_t* data, size_t size, ItemWriter& w)
{
    size_t block = std::min(size, OPTIMAL_BLOCK);
    std::vector<uint8_t> longest(block);
    std::vector<uint16_t> dist(block);
    std::vector<uint64_t> cost(block + 1);
    std::vector<uint8_t> take(block);  // 0: literal, else reference length
    for (size_t start = 0; start < size; start += block) {
        size_t n = std::min(block, size - start);
        for (size_t k = 0; k < n; ++k) {
            size_t i = start + k;
            uint32_t distance = 0;
            longest[k] = static_cast<uint8_t>(finder_longest(f, LZSS_WINDOW_SIZE + i, max_length_at(i, start + n), distance));
            dist[k] = static_cast<uint16_t>(distance - 1);
            finder_insert(f, LZSS_WINDOW_SIZE + i);
        }
        cost[n] = 0;
        for (size_t k = n; k-- > 0;) {
            uint64_t best = cost[k + 1] + LITERAL_BITS;
            uint8_t choice = 0;
            for (uint32_t len = longest[k]; len >= LZSS_MIN_LENGTH; --len) {
                uint64_t c = cost[k + len] + REFERENCE_BITS;
                if (c < best) {
                    best = c;
                    choice = static_cast<uint8_t>(len);
                }
            }
            cost[k] = best;
            take[k] = choice;
        }
        for (size_t k = 0; k < n;) {
            if (take[k] == 0) {
                put_literal(w, data[start + k]);
                ++k;
            } else {
                put_reference(w, lzss_window_position(start + k, uint32_t{dist[k]} + 1), take[k]);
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

std::vector<uint8_t> lzss_encode(const uint8_t* src, size_t size, LzssParse parse)
{
    std::vector<uint8_t> out;
    if (size == 0) return out;
    out.reserve(size + size / 8 + 16);
    std::vector<uint8_t> buf(LZSS_WINDOW_SIZE + size);  // zero prefix, then the data
    memcpy(buf.data() + LZSS_WINDOW_SIZE, src, size);
    MatchFinder f;
    finder_init(f, buf.data(), buf.size());
    for (size_t pos = 0; pos < LZSS_WINDOW_SIZE; ++pos) finder_insert(f, pos);
    ItemWriter w;
    w.out = &out;
    if (parse == LZSS_PARSE_GREEDY)
        encode_greedy(f, buf.data() + LZSS_WINDOW_SIZE, size, w);
    else
        encode_optimal(f, buf.data() + LZSS_WINDOW_SIZE, size, w);
    return out;
}
