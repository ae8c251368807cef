// Input: three bytes of destination size (little-endian, the low 18 bits; the top 6 bits pick
// how a streamed decoding cuts its input and output), then a zlib stream. zlib's uncompress and
// each build of zlib_inflate decode it into destinations of that size filled alike, whole and a
// piece at a time (once with the record copied after every call, as a checkpoint is); the run
// ends loudly when their statuses, their counts or any byte of the destinations differ (the
// bytes past the count included: none may touch them).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <zlib.h>

#include "fuzz_target.h"
#include "zlib_inflate.h"

namespace {

// Decodes src into dest (its size the destination's) in_piece bytes of input and out_piece bytes
// of room at a time; returns the status and sets count.
int streamed(std::vector<uint8_t>& dest, size_t dest_size, const uint8_t* src, size_t src_size, size_t in_piece,
             size_t out_piece, bool checkpoint, ZlibInflateBuild build, size_t& count)
{
    auto z = std::make_unique<ZlibInflateStream>();
    auto copy = std::make_unique<ZlibInflateStream>();
    zlib_inflate_begin(*z, dest_size, build);
    size_t at = 0;
    count = 0;
    while (!z->done) {
        const size_t n = std::min(in_piece, src_size - at);
        const size_t room = std::min(out_piece, dest_size - count);
        const ZlibInflateStep step = zlib_inflate_next(*z, src + at, n, at + n == src_size, dest.data() + count, room);
        if (step.in_used > n || step.out_made > room) abort();
        at += step.in_used;
        count += step.out_made;
        if (checkpoint) {
            *copy = *z;
            memset(static_cast<void*>(z.get()), 0x6B, sizeof *z);
            std::swap(z, copy);
        }
    }
    if (z->total_out != count || z->total_in != at) abort();
    return z->status;
}

void report(const char* how, int build, int our_status, size_t our_count, int zlib_status, size_t zlib_count,
            size_t dest_size, bool bytes_differ)
{
    fprintf(stderr,
            "zlib_inflate (%s, build %d): status %d count %zu; uncompress: status %d count %zu (destination %zu)%s\n",
            how, build, our_status, our_count, zlib_status, zlib_count, dest_size,
            bytes_differ ? ", bytes differ" : "");
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const size_t dest_size = data[0] | (data[1] << 8) | (size_t{data[2] & 0x03u} << 16);
    const size_t in_piece = 1 + ((data[2] >> 2) & 7) * 11;
    const size_t out_piece = 1 + (data[2] >> 5) * 300;
    const uint8_t* src = data + 3;
    const size_t src_size = size - 3;
    std::vector<uint8_t> zlibs(dest_size + 1, 0x5A);
    uLongf zlib_count = dest_size;
    const int zlib_status = uncompress(zlibs.data(), &zlib_count, src, static_cast<uLong>(src_size));
    std::vector<uint8_t> ours(dest_size + 1);
    for (ZlibInflateBuild build : {ZLIB_INFLATE_CHOSEN, ZLIB_INFLATE_BASELINE, ZLIB_INFLATE_BYTEWISE}) {
        std::fill(ours.begin(), ours.end(), 0x5A);
        size_t our_count = dest_size;
        int our_status = zlib_inflate_with(ours.data(), &our_count, src, src_size, build);
        if (our_status != zlib_status || our_count != zlib_count || ours != zlibs)
            report("whole", build, our_status, our_count, zlib_status, zlib_count, dest_size, ours != zlibs);
        std::fill(ours.begin(), ours.end(), 0x5A);
        our_status = streamed(ours, dest_size, src, src_size, in_piece, out_piece, false, build, our_count);
        if (our_status != zlib_status || our_count != zlib_count || ours != zlibs)
            report("streamed", build, our_status, our_count, zlib_status, zlib_count, dest_size, ours != zlibs);
    }
    // Pieces that the stream's size picks, and a checkpoint after every call.
    std::fill(ours.begin(), ours.end(), 0x5A);
    size_t our_count = 0;
    const int our_status = streamed(ours, dest_size, src, src_size, 1 + src_size % 61, 1 + src_size % 37, true,
                                    ZLIB_INFLATE_CHOSEN, our_count);
    if (our_status != zlib_status || our_count != zlib_count || ours != zlibs)
        report("checkpoints", 0, our_status, our_count, zlib_status, zlib_count, dest_size, ours != zlibs);
    return 0;
}
