// The pieces that turn create's and update's arguments into files and entry names: name
// lists, the leading "./", the folder of -C, and the code page 932 <-> UTF-8 conversion.
#include <gtest/gtest.h>

#include "file_list.h"
#include "name_charset.h"
#include "test_support.h"

namespace {

// One list file and the names it must yield: `content` is written to disk byte for byte, and `nul`
// becomes read_name_list's second argument, which picks NUL instead of the line feed as the
// separator.
struct ListCase {
    std::string label;
    std::string content;
    bool nul;
    std::vector<std::string> names;
};

TEST(NameLists, LinesOrNulSeparated)
{
    // Contents with a NUL inside pass an explicit length, because a std::string built from a bare
    // literal ends at the first NUL. The length 7 leaves out the closing NUL, so "b" there is a
    // last name without a terminator, while the 10 of "find -print0" counts its closing NUL.
    // Literals are split after \xBF since a hex escape would take the "b" that follows as another
    // digit.
    const ListCase cases[] = {
        {"lines", "a.txt\nsub/b.txt\n", false, {"a.txt", "sub/b.txt"}},
        {"no last line break", "a\nb", false, {"a", "b"}},
        {"empty lines passed over", "\na\n\n\nb\n\n", false, {"a", "b"}},
        {"CR LF line ends (a list written on Windows)", "a\r\nb c\r\nd\r", false, {"a", "b c", "d"}},
        {"a carriage return inside a line stays", "a\rb\n", false, {"a\rb"}},
        {"a UTF-8 byte order mark",
         "\xEF\xBB\xBF"
         "a\r\nb\r\n",
         false,
         {"a", "b"}},
        {"a byte order mark later on stays",
         "a\n\xEF\xBB\xBF"
         "b\n",
         false,
         {"a",
          "\xEF\xBB\xBF"
          "b"}},
        {"a carriage return under --null belongs to the name",
         std::string("a\r\0\xEF\xBB\xBF"
                     "b\0",
                     7),
         true,
         {"a\r",
          "\xEF\xBB\xBF"
          "b"}},
        {"find -print0", std::string("./a\0./b\nc\0", 10), true, {"./a", "./b\nc"}},
        {"empty items under --null", std::string("\0a\0\0", 4), true, {"a"}},
        {"empty list", "", false, {}},
        {"Shift-JIS bytes as they are", "\x82\xa0\x5c.txt\n", false, {"\x82\xa0\x5c.txt"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_bytes(dir.file("list"), bytes_of(c.content));
        // The vector starts with a name already in it, so the comparison below fails if
        // read_name_list clears or reorders what earlier arguments put there instead of appending.
        std::vector<std::string> names = {"before"};
        std::string why;
        ASSERT_TRUE(read_name_list(dir.file("list"), c.nul, names, why)) << why;
        std::vector<std::string> expected = {"before"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(names, expected);
    }
    std::vector<std::string> names;
    std::string why;
    // A list that cannot be opened returns false, gives the reason without the path, and adds no
    // name.
    EXPECT_FALSE(read_name_list("/nonexistent/list", false, names, why));
    EXPECT_EQ(why, "cannot be read (No such file or directory)");
    EXPECT_TRUE(names.empty());
}

TEST(NameLists, LeadingDotSlashIsNeverStored)
{
    // Each leading "." goes together with the run of separators behind it, and a backslash counts
    // as one: ".\.\/a" loses ".\" and then ".\/", leaving "a". A "." with no separator after it
    // stays, so "." and ".a" are unchanged, and so is a "./" further inside the name. "./" alone
    // becomes the empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"./a.txt", "a.txt"}, {"././a", "a"}, {".//a", "a"},       {"./sub/./a", "sub/./a"},
        {"a/./b", "a/./b"},   {".a", ".a"},   {"../a", "../a"},    {"./", ""},
        {".", "."},           {"a", "a"},     {".\\a\\b", "a\\b"}, {".\\.\\/a", "a"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(without_leading_dot_slash(in), out) << in;
}

TEST(NameLists, PackSourceUnderAFolder)
{
    NameConverter raw;
    ASSERT_TRUE(raw.open(NAMES_RAW));
    // The same PackSource is filled again by each call below, so every successful call has to
    // overwrite what the one before left in it.
    PackSource s;
    std::string why;
    ASSERT_TRUE(pack_source_of("./sub/a.txt", "game/files", raw, s, why));
    // The path to open keeps the argument as typed, "./" included, behind the folder and a "/";
    // the leading "./" is dropped from `file` and `name` alone.
    EXPECT_EQ(s.path, "game/files/./sub/a.txt");
    EXPECT_EQ(s.file, "sub/a.txt");
    EXPECT_EQ(s.name, "sub/a.txt");
    // An empty folder adds no "/" in front, which would turn the relative "b" into "/b" at the
    // root.
    ASSERT_TRUE(pack_source_of("b", "", raw, s, why));
    EXPECT_EQ(s.path, "b");
    EXPECT_EQ(s.name, "b");
    NameConverter utf8;
    ASSERT_TRUE(utf8.open(NAMES_UTF8));
    ASSERT_TRUE(pack_source_of("./\xe3\x81\x82", "", utf8, s, why));
    // With UTF-8 names the path and `file` keep the bytes given, and only `name` is converted: e3
    // 81 82 becomes 82 a0.
    EXPECT_EQ(s.path, "./\xe3\x81\x82");
    EXPECT_EQ(s.file, "\xe3\x81\x82");
    EXPECT_EQ(s.name, "\x82\xa0");
    // An e with acute has no code page 932 form, so the call fails instead of producing a
    // substitute name.
    EXPECT_FALSE(pack_source_of("\xc3\xa9", "", utf8, s, why));
}

// A pair that must convert exactly in both directions; a character that maps one way only belongs
// among the errors below.
struct Conversion {
    std::string sjis;
    std::string utf8;
};

TEST(NameCharsets, CodePage932AndUtf8BothWays)
{
    NameConverter names;
    ASSERT_TRUE(names.open(NAMES_UTF8));
    const Conversion cases[] = {
        {"script.txt", "script.txt"},
        {"\x82\xa0\x82\xa2.txt", "\xe3\x81\x82\xe3\x81\x84.txt"},  // hiragana a, i
        {"bg\\01.bmp", "bg\\01.bmp"},                              // 0x5C stays the backslash
        {"\x95\x5c", "\xe8\xa1\xa8"},                              // a second byte 0x5C
        {"\xb1\xb2", "\xef\xbd\xb1\xef\xbd\xb2"},                  // half-width katakana
        {"\x87\x40", "\xe2\x91\xa0"},                              // a NEC row character
        {"\x83\x7c\x81\x7c", "\xe3\x83\x9d\xef\xbc\x8d"},          // a second byte 0x7C: po, full-width minus
        {"", ""},
    };
    for (const Conversion& c : cases) {
        // `out` is shared by both conversions, so the second has to replace the first result, not
        // append to it.
        std::string out, why;
        EXPECT_TRUE(file_name_of_entry(names, c.sjis, out, why)) << c.sjis;
        EXPECT_EQ(out, c.utf8);
        EXPECT_TRUE(entry_name_of_file(names, c.utf8, out, why)) << c.utf8;
        EXPECT_EQ(out, c.sjis);
    }
}

TEST(NameCharsets, NamesThatDoNotConvertAreErrors)
{
    NameConverter names;
    ASSERT_TRUE(names.open(NAMES_UTF8));
    // The first three are a lead byte with nothing behind it or with 0x20, which cannot be a
    // second byte; the others are single bytes that stand for no character here.
    for (const std::string bad : {"\x82", "a\x82", "\x82\x20", "\x80", "\xa0", "\xfd"}) {
        std::string out = "x", why;
        EXPECT_FALSE(file_name_of_entry(names, bad, out, why)) << bad;
        EXPECT_EQ(why, "name is not valid code page 932 (Shift-JIS)");
    }
    // Not UTF-8, or UTF-8 without a code page 932 form (e with acute, an emoji, U+0080), or
    // one that does not convert back to itself: the yen sign would be 0x5C, a separator, and
    // U+2212 the code of U+FF0D.
    for (const std::string bad : {"\xff", "\xe3\x81", "\xc3\xa9", "\xf0\x9f\x98\x80", "\xc2\x80",
                                  "a\xc2\xa5"
                                  "b",
                                  "\xe2\x88\x92.txt"}) {
        std::string out, why;
        EXPECT_FALSE(entry_name_of_file(names, bad, out, why)) << bad;
        EXPECT_EQ(why, "name is not valid UTF-8 or has no code page 932 (Shift-JIS) form");
    }
}

TEST(NameCharsets, RawNamesStayByteForByte)
{
    NameConverter raw;
    ASSERT_TRUE(raw.open(NAMES_RAW));
    // Bytes that are neither valid Shift-JIS nor valid UTF-8 pass through both directions, since
    // raw names are not checked against any charset.
    for (const std::string name : {"\x82", "\xff\xfe", "plain"}) {
        std::string out, why;
        EXPECT_TRUE(file_name_of_entry(raw, name, out, why));
        EXPECT_EQ(out, name);
        EXPECT_TRUE(entry_name_of_file(raw, name, out, why));
        EXPECT_EQ(out, name);
    }
    NameCharset charset = NAMES_RAW;
    EXPECT_TRUE(charset_from_option("UTF-8", charset));
    EXPECT_EQ(charset, NAMES_UTF8);
    // `charset` is already NAMES_UTF8 from the call before, so here just the return value tells
    // that this spelling is accepted.
    EXPECT_TRUE(charset_from_option("utf8", charset));
    EXPECT_FALSE(charset_from_option("sjis", charset));
}

}  // namespace
