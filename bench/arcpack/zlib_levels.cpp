// zlib_levels FILE...: zlib's compress2 against libdeflate's compressor at every level 1 to 9
// over the same files, stream bytes and seconds for each: the figures behind zlib_stream's
// choice of compressor per level.
#include <chrono>
#include <cstdio>
#include <libdeflate.h>
#include <vector>
#include <zlib.h>

#include "io_primitives.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    // All files are loaded before the first level, so reading them is not part of the seconds.
    std::vector<std::vector<uint8_t>> files(static_cast<size_t>(argc - 1));
    size_t content = 0;
    for (int i = 1; i < argc; ++i) {
        if (!io_read_file(argv[i], files[static_cast<size_t>(i - 1)])) {
            fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 1;
        }
        content += files[static_cast<size_t>(i - 1)].size();
    }
    printf("%zu files, %zu bytes\nlevel  zlib bytes  seconds  libdeflate bytes  seconds\n", files.size(), content);
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> out;
    for (int level = 1; level <= 9; ++level) {
        size_t zlib_bytes = 0, libdeflate_bytes = 0;
        double zlib_seconds = 0, libdeflate_seconds = 0;
        // One compressor serves all files of a level and is allocated outside the timed spans,
        // whereas compress2 sets up and frees its own state inside each timed call.
        libdeflate_compressor* c = libdeflate_alloc_compressor(level);
        if (c == nullptr) return 1;
        for (const std::vector<uint8_t>& f : files) {
            // The sum of both bounds is enough for either compressor. The resize comes before t0,
            // so growing the buffer is not timed.
            out.resize(compressBound(static_cast<uLong>(f.size())) + libdeflate_zlib_compress_bound(c, f.size()));
            // Holds the capacity on entry to compress2 and the stream size afterwards, so it must
            // be set again for each file.
            uLongf length = static_cast<uLongf>(out.size());
            Clock::time_point t0 = Clock::now();
            compress2(out.data(), &length, f.data(), static_cast<uLong>(f.size()), level);
            Clock::time_point t1 = Clock::now();
            // Overwrites zlib's stream, of which only the length is needed. A return of 0 would
            // mean the output did not fit, which the bound rules out.
            libdeflate_bytes += libdeflate_zlib_compress(c, f.data(), f.size(), out.data(), out.size());
            Clock::time_point t2 = Clock::now();
            zlib_bytes += length;
            zlib_seconds += std::chrono::duration<double>(t1 - t0).count();
            libdeflate_seconds += std::chrono::duration<double>(t2 - t1).count();
        }
        libdeflate_free_compressor(c);
        printf("%5d %11zu %8.2f %17zu %8.2f\n", level, zlib_bytes, zlib_seconds, libdeflate_bytes, libdeflate_seconds);
    }
    return 0;
}
