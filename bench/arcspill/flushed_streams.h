// Streams for the benchmarks of many-block zlib data: script-like lines, and zlib's deflate with
// a Z_SYNC_FLUSH every N bytes or after every line, as producers that write a line at a time
// make them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
#include <zlib.h>

// Script-like lines of 15 to 60 bytes.
inline std::vector<uint8_t> script_lines(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    const char* words[] = {"the ",  "archive ", "holds ", "a ",    "scene ",    "script ", "of ",   "lines, ",
                           "said ", "she. ",    "and ",   "then ", "\"why?\" ", "night ",  "door ", "opened "};
    std::vector<uint8_t> data;
    while (data.size() < size) {
        const size_t line = 15 + rng() % 46;
        const size_t start = data.size();
        while (data.size() - start < line) {
            const char* w = words[rng() % 16];
            data.insert(data.end(), w, w + strlen(w));
        }
        data.back() = '\n';
    }
    data.resize(size);
    return data;
}

// zlib's deflate with these parameters, flushing (Z_SYNC_FLUSH) after every piece that
// piece_end marks (every byte, for a newline: after every line); flush_every 0: no flushes.
inline std::vector<uint8_t> deflate_with(const std::vector<uint8_t>& content, int level, int strategy, int mem_level,
                                         size_t flush_every, bool flush_lines)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, 15, mem_level, strategy);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(content.size())) + content.size() / 4 + 64);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    size_t at = 0;
    while (at < content.size()) {
        size_t end = content.size();
        if (flush_every > 0) end = std::min(content.size(), at + flush_every);
        if (flush_lines) {
            const uint8_t* nl = static_cast<const uint8_t*>(memchr(content.data() + at, '\n', content.size() - at));
            end = nl ? static_cast<size_t>(nl - content.data()) + 1 : content.size();
        }
        z.next_in = const_cast<Bytef*>(content.data() + at);
        z.avail_in = static_cast<uInt>(end - at);
        deflate(&z, end == content.size() ? Z_FINISH : (flush_every > 0 || flush_lines ? Z_SYNC_FLUSH : Z_NO_FLUSH));
        at = end;
    }
    if (content.empty()) deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
