// Fuzzes read_bmp: each input is written to a scratch file and read with several flag words.
// A refusal (rejected depth, size the file cannot back) ends read_bmp through fatal_exit; the
// hook turns that into an exception caught here, so the run goes on.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bmp_reader.h"
#include "fuzz_fatal_exit.h"

namespace {

// The scratch file is unlinked at once and reached through /proc/self/fd, so nothing is left
// behind however the fuzzer ends.
struct Scratch {
    int fd = -1;
    std::string path;
};

const Scratch& scratch()
{
    static const Scratch file = [] {
        char name[] = "/tmp/fuzz_read_bmp.XXXXXX";
        Scratch s;
        s.fd = mkstemp(name);
        if (s.fd < 0) abort();
        unlink(name);
        s.path = "/proc/self/fd/" + std::to_string(s.fd);
        return s;
    }();
    return file;
}

// Touches every delivered byte, so an array shorter than its stated size shows under the
// address sanitizer.
unsigned checksum(const Raster& raster)
{
    unsigned sum = 0;
    for (uint32_t i = 0; i < raster.size; ++i) sum += raster.pixels[i];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    divert_fatal_exits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Scratch& file = scratch();
    if (ftruncate(file.fd, 0) != 0) abort();
    if (size > 0 && pwrite(file.fd, data, size, 0) != static_cast<ssize_t>(size)) abort();

    static const unsigned flag_words[] = {0, BMP_READ_EXPAND_PALETTE, BMP_READ_REJECT_8 | BMP_READ_REJECT_32,
                                          BMP_READ_REJECT_16 | BMP_READ_REJECT_24 | BMP_READ_EXPAND_PALETTE};
    static volatile unsigned sink;
    for (unsigned flags : flag_words) {
        try {
            Raster raster;
            read_bmp(file.path, raster, flags);
            if (raster.pixels == nullptr) abort();
            if (raster.size != uint64_t{raster.stride} * raster.height) abort();
            sink = sink + checksum(raster);
        } catch (const FuzzFatalExit&) {
        }
    }
    return 0;
}
