// The whole alphaweave driver over a generated one-record index whose base and difference
// images are fuzzed (layout: driver_input in fuzz_support.h). Fatal exits are diverted into an
// exception and caught here.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "alphaweave_run.h"
#include "fuzz_support.h"
#include "le_bytes.h"

namespace {

void append_name(std::vector<uint8_t>& out, const std::string& name)
{
    append_bytes(out, name);
    out.push_back(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < DRIVER_INPUT_HEAD) return 0;
    divert_fatal_exits();
    const std::string& dir = scratch_dir();
    uint8_t flags = data[0];
    int16_t x = static_cast<int16_t>(load_u16le(data + 1));
    int16_t y = static_cast<int16_t>(load_u16le(data + 3));
    uint64_t base_size = load_u32le(data + 5);
    size_t rest = size - DRIVER_INPUT_HEAD;
    if (base_size > rest) base_size = rest;
    std::string base = dir + ((flags & 1) ? "/base.bmp" : "/base.png");
    std::string overlay = dir + ((flags & 2) ? "/diff.bmp" : "/diff.png");
    write_whole_file(base, data + DRIVER_INPUT_HEAD, static_cast<size_t>(base_size));
    write_whole_file(overlay, data + DRIVER_INPUT_HEAD + base_size, static_cast<size_t>(rest - base_size));

    std::vector<uint8_t> index;
    append_u32le(index, 0);               // no table
    index.insert(index.end(), 32, 0xAB);  // record head
    append_name(index, base);
    append_name(index, overlay);
    append_u32le(index, static_cast<uint32_t>(static_cast<int32_t>(x)));
    append_u32le(index, static_cast<uint32_t>(static_cast<int32_t>(y)));
    std::string index_name = dir + "/visual.dat";
    write_whole_file(index_name, index.data(), index.size());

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
