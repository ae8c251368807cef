// make_key_bench_set DIR COUNT: writes COUNT records into DIR for timing keyweave: base_N.bmp
// and diff_N.bmp, both 1280 x 720 24-bit bottom-up BMP files, and the index visual.dat (record
// head 28) that pastes diff_N.bmp onto base_N.bmp at 0,0. Half of each difference image's rows
// are black (transparent), the other half carry a gradient, as an event's difference image
// holds a changed region and keyed-out rest.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "io_primitives.h"
#include "le_bytes.h"

namespace {

constexpr uint32_t WIDTH = 1280;
constexpr uint32_t HEIGHT = 720;
constexpr uint32_t HEAD_LENGTH = 28;

bool write_picture(const std::string& path, uint32_t seed, bool keyed)
{
    const uint32_t stride = (WIDTH * 3 + 3) & ~3u;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * HEIGHT, 0);
    for (uint32_t row = 0; row < HEIGHT; ++row) {
        if (keyed && (row / 16) % 2 == 0) continue;  // a black band: the key colour
        uint8_t* p = pixels.data() + static_cast<size_t>(row) * stride;
        for (uint32_t col = 0; col < WIDTH; ++col) {
            p[3 * col] = static_cast<uint8_t>(col + seed);
            p[3 * col + 1] = static_cast<uint8_t>(row + seed);
            p[3 * col + 2] = static_cast<uint8_t>((col ^ row) | 1);
        }
    }
    BmpEncoding encoding;
    std::string why;
    if (!encode_bmp(pixels.data(), static_cast<uint32_t>(pixels.size()), WIDTH, HEIGHT, 3, 0, nullptr, 0, encoding,
                    why))
        return false;
    const std::vector<uint8_t> file = bmp_file_bytes(encoding);
    UniqueFd fd(io_open(path, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE));
    return fd && io_write(fd.get(), file.data(), file.size()) && io_close(fd.release());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s DIR COUNT\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const long count = strtol(argv[2], nullptr, 10);
    std::vector<uint8_t> index;
    append_u32le(index, static_cast<uint32_t>(count));
    for (long i = 0; i < count; ++i) append_u32le(index, 0);
    for (long i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        if (!write_picture(dir + "/base_" + n + ".bmp", static_cast<uint32_t>(i), false) ||
            !write_picture(dir + "/diff_" + n + ".bmp", static_cast<uint32_t>(i) * 7, true)) {
            fprintf(stderr, "make_key_bench_set: cannot write into %s\n", dir.c_str());
            return 1;
        }
        index.insert(index.end(), HEAD_LENGTH, 0);
        for (const std::string& name : {"base_" + n + ".bmp", "diff_" + n + ".bmp"}) {
            append_bytes(index, name);
            index.push_back(0);
        }
        append_u32le(index, 0);  // x
        append_u32le(index, 0);  // y
    }
    UniqueFd fd(io_open(dir + "/visual.dat", OPEN_CREATE_FLAGS, OPEN_CREATE_MODE));
    if (!fd || !io_write(fd.get(), index.data(), index.size()) || !io_close(fd.release())) {
        fprintf(stderr, "make_key_bench_set: cannot write %s/visual.dat\n", dir.c_str());
        return 1;
    }
    return 0;
}
