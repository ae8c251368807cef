// Whole-file reads and writes for harnesses and seed writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Creates or truncates path and writes size bytes into it. A failure prints
// "could not write PATH" on standard error and exits with status 1 (which libFuzzer reports).
void write_whole_file(const std::string& path, const uint8_t* data, size_t size);
void write_whole_file(const std::string& path, const std::vector<uint8_t>& data);

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> read_whole_file(const std::string& path);
