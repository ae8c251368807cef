/*
 * Supplies a fatal-exit hook that throws, a scratch directory shared by the whole process, and
 * builders for fuzz input bytes. A generated BMP takes a detour over the disk: it is written into
 * the scratch directory, read back whole and deleted. The directory is made by the first call that
 * asks for it and removed at normal exit.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bmp_writer.h"
#include "file_io.h"
#include "le_bytes.h"
#include "raster.h"

namespace {
[[noreturn]] void throw_fatal_exit() { throw FuzzFatalExit{}; }
void remove_scratch_dir()
{
    // With ec a failed removal is ignored instead of thrown; an exception leaving an atexit
    // handler would end in std::terminate.
    std::error_code ec;
    std::filesystem::remove_all(scratch_dir(), ec);
}
}  // namespace

void divert_fatal_exits() { set_fatal_exit_hook(throw_fatal_exit); }

const std::string& scratch_dir()
{
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "alphaweave-fuzz-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        // mkdtemp replaces the six X characters in place, so it needs a writable, NUL-terminated
        // copy of the pattern.
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        return std::string(buf.data());
    }();
    // Registered once the name is complete, so the removal runs before the name is destroyed.
    static const bool removed_at_exit = std::atexit(remove_scratch_dir) == 0;
    (void)removed_at_exit;
    return dir;
}

void write_whole_file(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take raw bytes, whitespace included. A file that cannot be opened
    // yields an empty vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> driver_input(uint8_t flags, int16_t x, int16_t y, const std::vector<uint8_t>& base,
                                  const std::vector<uint8_t>& overlay)
{
    std::vector<uint8_t> out{flags};
    // The cast keeps the two's complement bits, so x = -1 is stored as FF FF. Flags, x, y and the
    // length add up to the 9 bytes of DRIVER_INPUT_HEAD.
    append_u16le(out, static_cast<uint16_t>(x));
    append_u16le(out, static_cast<uint16_t>(y));
    append_u32le(out, static_cast<uint32_t>(base.size()));
    out.insert(out.end(), base.begin(), base.end());
    out.insert(out.end(), overlay.begin(), overlay.end());
    return out;
}

std::vector<uint8_t> generated_bmp(uint32_t width, uint32_t height, uint32_t depth, uint32_t seed)
{
    uint32_t stride = static_cast<uint32_t>(bmp_row_size(width, depth));
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + seed * 17 + (i >> 5));
    // Every call uses this one name, so calls must not overlap.
    std::string path = scratch_dir() + "/seed.bmp";
    write_bmp(path, pixels.data(), static_cast<uint32_t>(pixels.size()), width, height, depth, 0);
    std::vector<uint8_t> bytes = read_whole_file(path);
    std::filesystem::remove(path);
    return bytes;
}

std::string seed_dir_from_args(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus-dir>\n", argc > 0 ? argv[0] : "seeds");
        return {};
    }
    // A folder that already exists is accepted; a failure to create it throws.
    std::filesystem::create_directories(argv[1]);
    return argv[1];
}
