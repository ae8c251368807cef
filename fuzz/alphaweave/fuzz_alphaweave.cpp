// The whole alphaweave driver over a generated one-record index whose base and difference
// images are fuzzed (layout: driver_input.h; flag bit 0: the base is a BMP file, bit 1: the
// difference image is one). Fatal exits are diverted into an exception and caught here.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "alphaweave_run.h"
#include "driver_input.h"
#include "fuzz_fatal_exit.h"
#include "one_record_index.h"
#include "scratch_dir.h"
#include "whole_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DriverInput input;
    if (!parse_driver_input(data, size, input)) return 0;
    divert_fatal_exits();
    const std::string& dir = scratch_dir();
    std::string base = dir + ((input.flags & 1) ? "/base.bmp" : "/base.png");
    std::string overlay = dir + ((input.flags & 2) ? "/diff.bmp" : "/diff.png");
    write_whole_file(base, input.base, input.base_size);
    write_whole_file(overlay, input.overlay, input.overlay_size);

    std::string index_name = dir + "/visual.dat";
    write_whole_file(index_name, one_record_index(32, 0xAB, base, overlay, input.x, input.y));

    std::string program = "alphaweave";
    char* argv[] = {program.data(), index_name.data(), nullptr};
    try {
        run_alphaweave(2, argv);
    } catch (const FuzzFatalExit&) {
    }
    std::error_code ec;
    std::filesystem::remove(dir + "/diff.bmp", ec);
    std::filesystem::remove(dir + "/base.bmp", ec);
    return 0;
}
