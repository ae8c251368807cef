/*
 * Decodes LZSS and Huffman streams held in memory into a buffer of the size the caller asks for.
 * Both functions start with a zero-filled result and stop when input or output runs out, so a
 * short stream leaves zeros at the end instead of raising an error. They share no state, and only
 * the LZSS decoder can report how many bytes it produced.
 */
#include "stream_decoders.h"

// A plain transcription of the stream formats, used until the archive library's decoders
// are in place.
std::vector<uint8_t> decode_lzss(const std::vector<uint8_t>& src, size_t size, size_t* produced)
{
    std::vector<uint8_t> out(size);
    uint8_t window[4096] = {};
    uint32_t wp = 4078;
    size_t in = 0, n = 0;
    while (in < src.size() && n < size) {
        uint8_t flags = src[in++];
        for (int bit = 0; bit < 8; ++bit) {
            if (in >= src.size() || n >= size) goto done;
            if (flags >> bit & 1) {
                out[n++] = window[wp] = src[in++];
                wp = (wp + 1) & 4095;
            } else {
                if (src.size() - in < 2) goto done;
                // The 12-bit position is an absolute window index, not a distance back: bytes EE
                // F0 give 0xFEE = 4078, where the first output byte went, and length 3.
                uint32_t pos = src[in] | (src[in + 1] >> 4) << 8;
                uint32_t len = (src[in + 1] & 15) + 3;
                in += 2;
                for (uint32_t j = 0; j < len; ++j) {
                    if (n >= size) goto done;
                    // Copying byte by byte lets a match read what it has just written, so one 'a'
                    // can grow into a run.
                    out[n++] = window[wp] = window[(pos + j) & 4095];
                    wp = (wp + 1) & 4095;
                }
            }
        }
    }
done:
    if (produced) *produced = n;
    return out;
}

std::vector<uint8_t> decode_huff(const std::vector<uint8_t>& src, size_t size)
{
    std::vector<uint8_t> out(size);
    size_t bitpos = 0;
    bool bad = false;
    auto bit = [&]() -> uint32_t {
        if (bitpos >= src.size() * 8) {
            bad = true;
            return 0;
        }
        uint32_t b = src[bitpos / 8] >> (7 - bitpos % 8) & 1;
        ++bitpos;
        return b;
    };
    // Indexed by node number: values below 256 are leaves holding their byte, 256 to 511 are inner
    // nodes.
    uint16_t left[512] = {}, right[512] = {};
    uint16_t next = 256;
    // Iterative pre-order read: a stack of nodes waiting for their second child.
    struct Slot {
        uint16_t node;
        bool second;
    };
    std::vector<Slot> stack;
    uint16_t root = 0;
    bool have_root = false;
    while (!bad && next <= 512) {
        uint16_t node;
        if (bit()) {
            if (next == 512) return out;
            node = next++;
        } else {
            node = 0;
            for (int i = 0; i < 8; ++i) node = static_cast<uint16_t>(node << 1 | bit());
        }
        if (!have_root) {
            root = node;
            have_root = true;
        } else {
            Slot& s = stack.back();
            (s.second ? right : left)[s.node] = node;
            if (s.second)
                stack.pop_back();
            else
                s.second = true;
        }
        if (node >= 256) stack.push_back({node, false});
        // Pop nodes whose both children are known.
        if (stack.empty()) break;
    }
    for (size_t i = 0; i < size && !bad; ++i) {
        uint16_t node = root;
        while (node >= 256 && !bad) node = bit() ? right[node] : left[node];
        // A code cut off by the end of input stores nothing, so its byte stays zero.
        if (!bad) out[i] = static_cast<uint8_t>(node);
    }
    return out;
}
