// make_bench_archive DIR MiB: writes a realistic mix of loose files (scripts, binaries,
// images, already-compressed data) of about MiB mebibytes into DIR/files, and the same files
// as DIR/m0.pac (stored), m1.pac (LZSS), m2.pac (Huffman) and m3.pac (zlib).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "io_primitives.h"
#include "pac_writer.h"

namespace {

using Data = std::vector<uint8_t>;

// The generators draw from the caller's one random sequence, so a change in the number of draws
// here alters the files made after it.
Data script(std::mt19937& rng, size_t size)
{
    static const char* words[] = {"the ", "door ",  "opened ", "and ",  "she ",    "said, ",  "\"why?\" ", "night ",
                                  "@bg ", "ev01a ", "wait ",   "500\n", "#voice ", "a_0012 ", "\n",        "I "};
    Data d;
    while (d.size() < size) {
        const char* w = words[rng() % 16];
        d.insert(d.end(), w, w + strlen(w));
    }
    // The loop adds whole words and can overshoot; the cut gives the exact size.
    d.resize(size);
    return d;
}

Data binary(std::mt19937& rng, size_t size)  // records of small integers, offsets, flags
{
    Data d;
    uint32_t offset = 0;
    while (d.size() < size) {
        // One 16-byte record: a small integer, a growing offset, a constant zero and a flag from 0
        // to 2. Braces evaluate left to right, which fixes the order of the random draws.
        uint32_t fields[4] = {static_cast<uint32_t>(rng() % 64), offset += rng() % 4096, 0,
                              static_cast<uint32_t>(rng() % 3)};
        // Stores each field low byte first: 0x1234 becomes 34 12 00 00.
        for (uint32_t f : fields)
            for (int b = 0; b < 4; ++b) d.push_back(static_cast<uint8_t>(f >> (8 * b)));
    }
    d.resize(size);
    return d;
}

Data image(std::mt19937& rng, size_t size)  // 24-bit rows: gradients, flat areas, light noise
{
    Data d(size);
    const size_t width = 800 * 3;
    // Shifts both the pattern of flat areas and the brightness, so images differ from one another.
    uint32_t tint = rng() % 256;
    for (size_t i = 0; i < size; ++i) {
        size_t x = i % width, y = i / width;
        // Flat blocks are 240 bytes (80 pixels) wide and 50 rows high. With tint 100 the block at
        // x 0, y 0 gives 100 % 3 = 1, a gradient starting at 25 plus noise; the one at x 480 gives
        // 102 % 3 = 0 and is filled with 100.
        bool flat = ((x / 240) + (y / 50) + tint) % 3 == 0;
        d[i] = flat ? static_cast<uint8_t>(tint) : static_cast<uint8_t>((x / 3 + y + tint) / 4 + (rng() % 4));
    }
    return d;
}

// Writes data as the file name; false with errno set when it cannot.
bool write_data(const std::string& name, const Data& data)
{
    UniqueFd fd(io_open(name, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE));
    // The result of the close counts as well, since some write errors are reported only there.
    return fd && io_write(fd.get(), data.data(), data.size()) && io_close(fd.release());
}

Data noise(std::mt19937& rng, size_t size)  // music and voices: compressed already
{
    Data d(size);
    for (uint8_t& b : d) b = static_cast<uint8_t>(rng());
    return d;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s <dir> <MiB>\n", argv[0]);
        return 1;
    }
    std::string dir = argv[1];
    // Mebibytes to bytes: 100 becomes 104,857,600. Text that is not a number gives 0, and the loop
    // below then makes no files.
    uint64_t total = strtoull(argv[2], nullptr, 10) << 20;
    // The results are not looked at, so existing directories are accepted; one that could not be
    // made shows when the first file is written.
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/files").c_str(), 0700);
    auto written = [](const std::string& name, const Data& data) {
        if (write_data(name, data)) return true;
        fprintf(stderr, "could not write %s (%s)\n", name.c_str(), strerror(errno));
        return false;
    };
    // The fixed seed makes runs with the same MiB value produce the same files.
    std::mt19937 rng(2026);
    std::vector<PacInputFile> files;
    uint64_t sum = 0;
    // Stops after the file that reaches the total, so the content can exceed it by part of that
    // file. The counter also goes into the names and keeps them distinct.
    for (int i = 0; sum < total; ++i) {
        int kind = i % 10;  // 3 scripts, 2 binaries, 3 images, 2 compressed
        PacInputFile f;
        char name[40];
        if (kind < 3) {
            snprintf(name, sizeof name, "scr%04d.txt", i);
            f.data = script(rng, 20000 + rng() % 200000);
        } else if (kind < 5) {
            snprintf(name, sizeof name, "dat%04d.bin", i);
            f.data = binary(rng, 10000 + rng() % 400000);
        } else if (kind < 8) {
            snprintf(name, sizeof name, "ev%04d.bmp", i);
            // Each image is 1,440,000 bytes, 600 full rows of 2,400.
            f.data = image(rng, 800 * 3 * 600);
        } else {
            snprintf(name, sizeof name, "voice%04d.ogg", i);
            f.data = noise(rng, 50000 + rng() % 2000000);
        }
        f.name = name;
        sum += f.data.size();
        // Must come before the move below, which takes the data out of f.
        if (!written(dir + "/files/" + f.name, f.data)) return 1;
        files.push_back(std::move(f));
    }
    for (PacMethod method : {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_HUFFMAN, PAC_METHOD_ZLIB}) {
        PacWriteOptions options;
        options.method = method;
        // Methods 1 and 3 get a packed directory and 0 and 2 a plain one, so the set covers both
        // forms.
        options.packed_directory = method % 2 == 1;
        std::vector<uint8_t> archive = build_pac(files, options);
        std::string name = dir + "/m" + std::to_string(method) + ".pac";
        if (archive.empty()) {
            fprintf(stderr, "could not build %s\n", name.c_str());
            return 1;
        }
        if (!written(name, archive)) return 1;
        printf("%s: %zu files, %llu bytes of content, %zu bytes\n", name.c_str(), files.size(),
               static_cast<unsigned long long>(sum), archive.size());
        // Shows each line at once even when the output is piped, as the next archive may take a
        // while.
        fflush(stdout);
    }
    return 0;
}
