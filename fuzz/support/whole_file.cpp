#include "whole_file.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

void write_whole_file(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        fprintf(stderr, "could not write %s\n", path.c_str());
        exit(1);
    }
}

void write_whole_file(const std::string& path, const std::vector<uint8_t>& data)
{
    write_whole_file(path, data.data(), data.size());
}

std::vector<uint8_t> read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
