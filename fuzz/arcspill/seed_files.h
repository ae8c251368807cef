// Writing seed corpora: sample contents and numbered files in a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<std::vector<uint8_t>> seed_samples();

// Writes data as DIR/seed_NNN; exits with a message when the folder is not writable.
void write_seed(const std::string& dir, int number, const std::vector<uint8_t>& data);

// The destination size prefix of the stream harnesses.
std::vector<uint8_t> sized_seed(size_t dst_size, const std::vector<uint8_t>& stream);
