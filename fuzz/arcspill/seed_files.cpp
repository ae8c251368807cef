#include "seed_files.h"

#include <cstdio>
#include <random>

#include "whole_file.h"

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
    for (int i = 0; i < 4200; ++i) far.push_back(static_cast<uint8_t>(i < 4096 ? rng() : far[i - 4096]));
    return {{}, {7}, noise, text, runs, far, std::vector<uint8_t>(300, 0)};
}

void write_seed(const std::string& dir, int number, const std::vector<uint8_t>& data)
{
    char name[32];
    snprintf(name, sizeof name, "/seed_%03d", number);
    write_whole_file(dir + name, data);
}

std::vector<uint8_t> sized_seed(size_t dst_size, const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> seed = {static_cast<uint8_t>(dst_size), static_cast<uint8_t>(dst_size >> 8)};
    seed.insert(seed.end(), stream.begin(), stream.end());
    return seed;
}
