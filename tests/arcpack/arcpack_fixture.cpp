/*
 * Builds inputs for the arcpack tests and checks what comes out of them. Loose files are made from
 * a seed and written under a temporary folder, and their names and sizes are later held against
 * the lines of a listing. The order of the vector matters, because check_list matches the entry on
 * line i with files[i]. place_directory works on archive bytes in memory instead, and is the last
 * step once the stored bytes are in place.
 */
#include "arcpack_fixture.h"

#include "arcpack_support.h"
#include "command_line.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

void write_loose_files(const TempDir& dir, const std::vector<LooseFile>& files)
{
    for (const LooseFile& f : files) {
        std::filesystem::path p = std::filesystem::path(dir.path) / f.name;
        // A name such as "sub/a.txt" needs its folder before the file can be opened for writing.
        std::filesystem::create_directories(p.parent_path());
        write_bytes(p.string(), f.data);
    }
}

std::vector<std::string> listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(std::filesystem::relative(e.path(), dir).string());
    // Directory iteration has no fixed order, so only the sorted names can be compared with an
    // expected list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string arcpack_usage() { return usage_text("arcpack"); }

std::vector<LooseFile> seeded_files(uint32_t seed, size_t count)
{
    // The standard fixes the output of mt19937, so a seed gives the same files on each run,
    // provided the order of the draws below is kept.
    std::mt19937 rng(seed);
    std::vector<LooseFile> files;
    for (size_t i = 0; i < count; ++i) {
        LooseFile f;
        f.name = std::to_string(seed);
        f.name.append("_").append(std::to_string(i)).append(i % 3 == 0 ? ".txt" : ".bin");
        size_t size = 0;
        switch (rng() % 6) {
        case 0:
            size = 0;
            break;
        case 1:
            size = 1 + rng() % 20;
            break;
        case 2:
            size = rng() % 5000;
            break;
        case 3:
            size = 65536;
            break;
        default:
            size = rng() % 40000;
            break;
        }
        f.data.resize(size);
        uint32_t kind = rng() % 4;
        const char* text = "the night train to the river, she said. ";
        for (size_t k = 0; k < size; ++k) {
            if (kind == 0) f.data[k] = static_cast<uint8_t>(rng());
            else if (kind == 1) f.data[k] = static_cast<uint8_t>(seed);
            else if (kind == 2) f.data[k] = static_cast<uint8_t>(text[(k + rng() % 2) % 41]);
            else f.data[k] = static_cast<uint8_t>((k / 300) * 17);
        }
        files.push_back(f);
    }
    return files;
}

void check_list(const std::string& out, const std::string& placement, const std::string& method,
                const std::vector<LooseFile>& files, const std::string& first_word)
{
    std::istringstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "placement: " + placement);
    std::getline(in, line);
    EXPECT_EQ(line, "first word: " + first_word);
    std::getline(in, line);
    EXPECT_EQ(line, "method: " + method);
    std::getline(in, line);
    EXPECT_EQ(line, "entries: " + std::to_string(files.size()));
    uint64_t next = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(std::getline(in, line)) << "entry line " << i;
        std::istringstream fields(line);
        std::string name, offset, stored, unpacked;
        std::getline(fields, name, '\t');
        std::getline(fields, offset, '\t');
        std::getline(fields, stored, '\t');
        std::getline(fields, unpacked, '\t');
        EXPECT_EQ(name, files[i].name);
        EXPECT_EQ(unpacked, std::to_string(files[i].data.size()));
        // This holds for empty files as well: their stored form must still take up bytes.
        EXPECT_GT(std::stoull(stored), 0u);
        // The first offset has no predecessor to be checked against, so it only sets the start for
        // the rest.
        if (i > 0) {
            EXPECT_EQ(std::stoull(offset), next) << "entries lie back to back";
        }
        next = std::stoull(offset) + std::stoull(stored);
    }
    EXPECT_FALSE(std::getline(in, line)) << "no line after the entries";
    // getline accepts a last line without its newline, so that is checked here.
    EXPECT_EQ(out.back(), '\n');
}

void place_directory(Bytes& archive, const PacWriteOptions& options, const std::vector<PacEntry>& entries)
{
    if (options.packed_directory) {
        Bytes tail = pac_tail(options, entries);
        archive.insert(archive.end(), tail.begin(), tail.end());
    } else {
        Bytes directory = pac_directory_bytes(entries);
        // The copy does not grow the vector, so the head must already have room for the whole
        // directory.
        std::copy(directory.begin(), directory.end(), archive.begin() + PAC_HEADER_SIZE);
    }
}
