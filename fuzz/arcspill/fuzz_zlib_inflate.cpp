// Input: three bytes of destination size (little-endian, the low 18 bits), then a zlib stream.
// zlib's uncompress and each build of zlib_inflate decode it into destinations of that size
// filled alike; the run ends loudly when their statuses, their counts or any byte of the
// destinations differ (the bytes past the count included: none may touch them).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "fuzz_target.h"
#include "zlib_inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const size_t dest_size = data[0] | (data[1] << 8) | (size_t{data[2] & 0x03u} << 16);
    const uint8_t* src = data + 3;
    const size_t src_size = size - 3;
    std::vector<uint8_t> zlibs(dest_size + 1, 0x5A);
    uLongf zlib_count = dest_size;
    const int zlib_status = uncompress(zlibs.data(), &zlib_count, src, static_cast<uLong>(src_size));
    std::vector<uint8_t> ours(dest_size + 1);
    for (ZlibInflateBuild build : {ZLIB_INFLATE_CHOSEN, ZLIB_INFLATE_BASELINE, ZLIB_INFLATE_BYTEWISE}) {
        std::fill(ours.begin(), ours.end(), 0x5A);
        size_t our_count = dest_size;
        const int our_status = zlib_inflate_with(ours.data(), &our_count, src, src_size, build);
        if (our_status != zlib_status || our_count != zlib_count || ours != zlibs) {
            fprintf(stderr,
                    "zlib_inflate (build %d): status %d count %zu; uncompress: status %d count %lu (destination "
                    "%zu)%s\n",
                    static_cast<int>(build), our_status, our_count, zlib_status, static_cast<unsigned long>(zlib_count),
                    dest_size, ours != zlibs ? ", bytes differ" : "");
            abort();
        }
    }
    return 0;
}
