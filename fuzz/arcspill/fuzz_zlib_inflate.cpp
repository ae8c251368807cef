// Input: three bytes of destination size (little-endian, the low 20 bits), then a zlib stream.
// zlib_inflate and zlib's uncompress decode it into destinations of that size filled alike;
// the run ends loudly when their statuses, their counts or any byte of the destinations
// differ (the bytes past the count included: neither may touch them).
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
    const size_t dest_size = data[0] | (data[1] << 8) | (size_t{data[2] & 0x0Fu} << 16);
    const uint8_t* src = data + 3;
    const size_t src_size = size - 3;
    std::vector<uint8_t> ours(dest_size + 1, 0x5A), zlibs(dest_size + 1, 0x5A);
    size_t our_count = dest_size;
    const int our_status = zlib_inflate(ours.data(), &our_count, src, src_size);
    uLongf zlib_count = dest_size;
    const int zlib_status = uncompress(zlibs.data(), &zlib_count, src, static_cast<uLong>(src_size));
    if (our_status != zlib_status || our_count != zlib_count || ours != zlibs) {
        fprintf(stderr, "zlib_inflate: status %d count %zu; uncompress: status %d count %lu (destination %zu)%s\n",
                our_status, our_count, zlib_status, static_cast<unsigned long>(zlib_count), dest_size,
                ours != zlibs ? ", bytes differ" : "");
        abort();
    }
    return 0;
}
