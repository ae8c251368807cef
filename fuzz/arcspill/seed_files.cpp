/*
 * Builds sample contents and writes seed files for the fuzz harnesses. run_seed_writer has the
 * directory made first, then calls the given generator and hands its result to write_seeds, which
 * stops at the first failure and leaves earlier files in place. The generator is seeded with a
 * constant, so runs of one build repeat the same samples.
 */
#include "seed_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "io_primitives.h"
#include "le_bytes.h"
#include "seed_dir.h"

std::vector<std::vector<uint8_t>> seed_samples()
{
    std::mt19937 rng(5);
    std::vector<uint8_t> noise(600), text, runs, far;
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    const char* words[] = {"pac ", "entry ", "window ", "tree ", "\n"};
    while (text.size() < 3000) {
        const char* w = words[rng() % 5];
        while (*w) text.push_back(static_cast<uint8_t>(*w++));
    }
    for (int i = 0; i < 40; ++i) runs.insert(runs.end(), rng() % 40, static_cast<uint8_t>(rng() % 3));
    // Random for 4096 bytes, then the first 104 again, so the repeat lies exactly 4096 bytes back.
    for (int i = 0; i < 4200; ++i) far.push_back(static_cast<uint8_t>(i < 4096 ? rng() : far[i - 4096]));
    return {{}, {7}, noise, text, runs, far, std::vector<uint8_t>(300, 0)};
}

std::vector<uint8_t> sized_seed(size_t dst_size, const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> seed(2 + stream.size());
    // Only the low 16 bits are kept: 70000 would be stored as 4464, so sizes must stay below
    // 65536.
    store_u16le(seed.data(), static_cast<uint16_t>(dst_size));
    std::copy(stream.begin(), stream.end(), seed.begin() + 2);
    return seed;
}

bool write_seeds(const std::string& dir, const std::vector<std::vector<uint8_t>>& seeds, std::string& why)
{
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        snprintf(name, sizeof name, "/seed_%03zu", i);
        const std::string path = dir + name;
        UniqueFd fd(io_open(path, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE));
        // release() gives up ownership before the close, so the descriptor isn't closed twice, and
        // a failed close counts as a failed write.
        if (!fd || !io_write(fd.get(), seeds[i].data(), seeds[i].size()) || !io_close(fd.release())) {
            why = "could not write " + path + " (" + strerror(errno) + ")";
            return false;
        }
    }
    return true;
}

int run_seed_writer(int argc, char** argv, std::vector<std::vector<uint8_t>> (*make_seeds)())
{
    const std::string dir = seed_dir_from_args(argc, argv);
    if (dir.empty()) return 1;
    std::string why;
    if (!write_seeds(dir, make_seeds(), why)) {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    return 0;
}
