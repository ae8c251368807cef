// seeds_zlib_inflate DIR: zlib streams of the sample contents from zlib (every level, several
// strategies, flushed per line or every 100 bytes, memLevel 1) and libdeflate (every level),
// whole, cut and with a byte changed, and the hand-built streams; each with destination sizes
// that hold the output, cut it short, or are 0.
#include <algorithm>
#include <zlib.h>

#include "seed_files.h"
#include "zlib_fixtures.h"

namespace {

std::vector<uint8_t> seed_of(size_t dest_size, const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> seed(3 + stream.size());
    seed[0] = static_cast<uint8_t>(dest_size);
    seed[1] = static_cast<uint8_t>(dest_size >> 8);
    seed[2] = static_cast<uint8_t>((dest_size >> 16) & 0x03);
    std::copy(stream.begin(), stream.end(), seed.begin() + 3);
    return seed;
}

void add_stream(std::vector<std::vector<uint8_t>>& seeds, size_t content_size, const std::vector<uint8_t>& stream,
                bool variants)
{
    seeds.push_back(seed_of(content_size, stream));
    if (!variants) return;
    seeds.push_back(seed_of(content_size / 2, stream));
    seeds.push_back(seed_of(0, stream));
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + stream.size() * 2 / 3);
    seeds.push_back(seed_of(content_size + 64, cut));
    if (stream.size() > 4) {
        std::vector<uint8_t> changed = stream;
        changed[changed.size() / 2] ^= 0x24;
        seeds.push_back(seed_of(content_size + 64, changed));
    }
}

std::vector<std::vector<uint8_t>> zlib_inflate_seeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const NamedBytes& sample : zlib_sample_contents()) {
        const size_t size = sample.bytes.size();
        for (int level = 0; level <= 9; ++level)
            add_stream(seeds, size, zlib_compress(sample.bytes, level, Z_DEFAULT_STRATEGY), level % 3 == 0);
        for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED})
            add_stream(seeds, size, zlib_compress(sample.bytes, 6, strategy), true);
        add_stream(seeds, size, zlib_compress(sample.bytes, 9, Z_DEFAULT_STRATEGY, 9), false);
        // Many blocks: flushed per line, fixed codes flushed every 100 bytes, memLevel 1.
        add_stream(seeds, size, zlib_compress_flushed(sample.bytes, 6, Z_DEFAULT_STRATEGY, 0), true);
        add_stream(seeds, size, zlib_compress_flushed(sample.bytes, 6, Z_FIXED, 100), true);
        add_stream(seeds, size, zlib_compress_flushed(sample.bytes, 6, Z_DEFAULT_STRATEGY, SIZE_MAX, 1), true);
        if (have_libdeflate()) {
            for (int level = 1; level <= 12; ++level)
                add_stream(seeds, size, libdeflate_compress(sample.bytes, level), level % 4 == 1);
        }
    }
    for (const NamedBytes& stream : hand_built_streams()) {
        for (size_t dest_size : {size_t{0}, size_t{1}, size_t{4}, size_t{5}, size_t{40000}})
            seeds.push_back(seed_of(dest_size, stream.bytes));
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) { return run_seed_writer(argc, argv, zlib_inflate_seeds); }
