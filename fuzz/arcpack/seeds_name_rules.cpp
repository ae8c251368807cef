// seeds_name_rules DIR: seed inputs for fuzz_name_rules: Shift-JIS and UTF-8 names with second
// bytes 0x5C and 0x7C, devices, patterns with brackets and ranges, in both character sets.
#include <string>
#include <vector>

#include "seed_files.h"

namespace {

std::vector<std::vector<uint8_t>> name_seeds()
{
    const std::string inputs[] = {
        std::string("\0", 1) + "[\x83\x5c]*" + std::string("\0", 1) +
            "\x83\x65"
            "2.txt",
        std::string("\0", 1) + "?.txt" + std::string("\0", 1) + "\x8a\xbf\\\x8e\x9a.txt",
        std::string("\1", 1) + "[\xe3\x82\xbd]*" + std::string("\0", 1) +
            "\xe3\x82\xbd"
            "1.txt",
        std::string("\1", 1) + "*.txt" + std::string("\0", 1) + "a/b/\xe3\x83\x9d.txt",
        std::string("\0", 1) + "[a-" + std::string("\0", 1) + "COM\xb9",
        std::string("\1", 1) + "b?/*" + std::string("\0", 1) + "lpt\xc2\xb3.txt",
        std::string("\0", 1) + "\x83\x7c\x81\x7c|" + std::string("\0", 1) + "..\\x:y. ",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::string& s : inputs) seeds.emplace_back(s.begin(), s.end());
    return seeds;
}

}  // namespace

int main(int argc, char** argv) { return run_seed_writer(argc, argv, name_seeds); }
