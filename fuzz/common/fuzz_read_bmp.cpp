// Fuzzes read_bmp: each input is written to a scratch file and read with several flag words.
// A refusal (rejected depth, size the file cannot back) ends read_bmp through fatal_exit; the
// hook turns that into an exception caught here, so the run goes on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bmp_reader.h"
#include "file_io.h"

namespace {

struct Refused {};

[[noreturn]] void throw_refused() { throw Refused{}; }

const std::string& scratch_path()
{
    static const std::string path = [] {
        char name[] = "/tmp/fuzz_read_bmp.XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) abort();
        close(fd);
        return std::string(name);
    }();
    return path;
}

// Touches every delivered byte, so a byte that was never written shows under the sanitizers.
unsigned checksum(const Raster& raster)
{
    unsigned sum = 0;
    for (uint32_t i = 0; i < raster.size; ++i) sum += raster.pixels[i];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    set_fatal_exit_hook(throw_refused);
    std::atexit([] { unlink(scratch_path().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = scratch_path();
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, out) != size) abort();
    fclose(out);

    static const unsigned flag_words[] = {0, BMP_READ_EXPAND_PALETTE, BMP_READ_REJECT_8 | BMP_READ_REJECT_32,
                                          BMP_READ_REJECT_16 | BMP_READ_REJECT_24 | BMP_READ_EXPAND_PALETTE};
    static volatile unsigned sink;
    for (unsigned flags : flag_words) {
        try {
            Raster raster;
            read_bmp(path, raster, flags);
            if (raster.pixels == nullptr) abort();
            if (raster.size != uint64_t{raster.stride} * raster.height) abort();
            sink = sink + checksum(raster);
        } catch (const Refused&) {
        }
    }
    return 0;
}
