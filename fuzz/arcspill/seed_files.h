// Writing seed corpora: sample contents, the stream harnesses' size prefix, and the seed
// writers' driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::vector<std::vector<uint8_t>> seed_samples();

// The destination size prefix of the stream harnesses.
std::vector<uint8_t> sized_seed(size_t dst_size, const std::vector<uint8_t>& stream);

// Writes seeds[i] as DIR/seed_NNN (NNN = i). False with a one-line reason (no line break) when
// a file cannot be written.
bool write_seeds(const std::string& dir, const std::vector<std::vector<uint8_t>>& seeds, std::string& why);

// A seed writer's main: seeds_NAME DIR makes DIR and writes the seeds that make_seeds gives.
// Returns the exit status: 0, or 1 after a message on standard error.
int run_seed_writer(int argc, char** argv, std::vector<std::vector<uint8_t>> (*make_seeds)());
