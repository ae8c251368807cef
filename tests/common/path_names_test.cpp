#include <gtest/gtest.h>

#include "path_names.h"

namespace {

struct StemCase {
    const char* name;
    const char* keep_directory;
    const char* strip_directory;
};

const StemCase kStemCases[] = {
    {"cg/ev01a.png", "cg/ev01a", "ev01a"},
    {"cg\\ev01a.png", "cg\\ev01a", "ev01a"},
    {"dir.x/name", "dir.x/name", "name"},
    {"name", "name", "name"},
    {"a.b.c", "a.b", "a.b"},
    {".hidden", "", ""},
    {"dir/.hidden", "dir/", ""},
    {"file.", "file", "file"},
    {"dir/", "dir/", ""},
    {"", "", ""},
    {"cg.d/ev01b", "cg.d/ev01b", "ev01b"},
    {"a\\b/c.d\\e.f", "a\\b/c.d\\e", "e"},
};

TEST(PathStem, TableOfNames)
{
    for (const auto& c : kStemCases) {
        EXPECT_EQ(path_stem(c.name, false), c.keep_directory) << c.name;
        EXPECT_EQ(path_stem(c.name, true), c.strip_directory) << c.name;
    }
}

TEST(PathStem, TrailByteBackslashIsASeparator)
{
    // 0x95 0x5C is one Shift-JIS character, but the searches are byte-wise.
    std::string name =
        "\x95\x5C"
        "a.png";
    EXPECT_EQ(path_stem(name, false),
              "\x95\x5C"
              "a");
    EXPECT_EQ(path_stem(name, true), "a");
}

struct LowerCase {
    std::string in;
    std::string out;
};

TEST(LowerSjis, TableOfNames)
{
    const LowerCase cases[] = {
        {"CG\\EV01A.BMP", "cg\\ev01a.bmp"},
        {"\x82\x41", "\x82\x41"},  // lead byte + 'A': one double-byte character
        {"\xA1\x41", "\xA1\x61"},  // half-width katakana is a single byte
        {"\x80\x41", "\x80\x61"},  // 0x80 is a single byte
        {"\xE0\x5A"
         "Z",
         "\xE0\x5A"
         "z"},  // upper lead-byte range
        {"\xEF\x41"
         "B",
         "\xEF\x41"
         "b"},
        {"\xF0\x41", "\xF0\x61"},  // 0xF0-0xFC are single bytes here
        {"\xFC"
         "Q",
         "\xFC"
         "q"},
        {"A\x81", "a\x81"},  // a lead byte at the very end stays and ends the scan
        {"", ""},
        {"@[`{", "@[`{"},  // neighbours of the capitals stay
        {"AZaz09", "azaz09"},
    };
    for (const auto& c : cases) EXPECT_EQ(lower_sjis(c.in), c.out) << c.in;
}

TEST(LowerSjis, LeavesArgumentUnchanged)
{
    std::string name = "ABC";
    EXPECT_EQ(lower_sjis(name), "abc");
    EXPECT_EQ(name, "ABC");
}

}  // namespace
