// extract's NAMEs as folders and wildcards: the kit's matcher against fnmatch(3) (FNM_PATHNAME,
// FNM_NOESCAPE, C locale), and which entries a NAME selects.
#include <gtest/gtest.h>

#include <cstring>
#include <fnmatch.h>
#include <random>

#include "entry_names.h"

namespace {

TEST(NamePatterns, MatchAsFnmatchDoes)
{
    struct Case {
        std::string pattern, key;
        bool matches;
    } cases[] = {
        {"*", "a.txt", true},
        {"*", "script/a.txt", false},
        {"*/*", "script/a.txt", true},
        {"script/*", "script/a.txt", true},
        {"s*t/?.txt", "script/a.txt", true},
        {"*.txt", "a.bmp", false},
        {"a?c", "a/c", false},
        {"[ab]*", "b1", true},
        {"[!ab]*", "b1", false},
        {"[^ab]*", "c1", true},
        {"[a-c]x", "bx", true},
        {"[a-c]x", "dx", false},
        {"[]]", "]", true},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[/]", "/", false},
        {"[ab", "[ab", true},
        {"a[", "a[", true},
        {"[a-", "[a-", false},  // a range the pattern's end cuts off matches nothing
        {"**", "ab", true},
        {"*a*b", "xaybzb", true},
        {"*a*b", "xaybz", false},
        {"", "", true},
        {"", "a", false},
        {"a*", "", false},
        {"\x95\x5c*", "\x95\x5c.txt", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.key), c.matches) << c.pattern << " " << c.key;
        EXPECT_EQ(fnmatch(c.pattern.c_str(), c.key.c_str(), FNM_PATHNAME | FNM_NOESCAPE) == 0, c.matches)
            << "fnmatch: " << c.pattern << " " << c.key;
    }
    // Many random patterns and keys over the bytes that matter.
    std::mt19937 rng(19);
    const char pattern_bytes[] = "ab/*?[]!^-";
    const char key_bytes[] = "ab/]-[!";
    for (int n = 0; n < 200000; ++n) {
        std::string pattern, key;
        for (size_t k = rng() % 8; k > 0; --k) pattern += pattern_bytes[rng() % (sizeof pattern_bytes - 1)];
        for (size_t k = rng() % 8; k > 0; --k) key += key_bytes[rng() % (sizeof key_bytes - 1)];
        ASSERT_EQ(wildcard_match(pattern, key), fnmatch(pattern.c_str(), key.c_str(), FNM_PATHNAME | FNM_NOESCAPE) == 0)
            << "pattern '" << pattern << "' key '" << key << "'";
    }
}

PacEntry entry_named(const std::string& name)
{
    PacEntry e;
    memcpy(e.name, name.data(), name.size());
    return e;
}

TEST(NamePatterns, WhatANameSelects)
{
    const std::vector<PacEntry> entries = {
        entry_named("script\\01.txt"), entry_named("top.txt"),        entry_named("script/02.txt"),
        entry_named("bg\\a.bmp"),      entry_named("bg\\sub\\b.bmp"), entry_named("scripts.txt"),
        entry_named("[x].txt"),
    };
    NameConverter raw;
    ASSERT_TRUE(raw.open(NAMES_RAW));
    EntryIndex index;
    build_entry_index(raw, entries, index);
    struct Case {
        std::string name;
        std::vector<size_t> selected;
    } cases[] = {
        {"script", {0, 2}},
        {"./script/", {0, 2}},
        {"script\\01.txt", {0}},
        {"bg", {3, 4}},
        {"bg/sub", {4}},
        {"scr", {}},
        {"*.txt", {0, 1, 2, 5, 6}},  // no '/': the last component, at any depth
        {"script/*", {0, 2}},
        {"s*", {0, 2, 4, 5}},  // the folders script and bg\sub, and scripts.txt
        {"*", {0, 1, 2, 3, 4, 5, 6}},
        {"*/0?.txt", {0, 2}},
        {"bg\\*\\*", {4}},
        {"[x].txt", {6}},
        {"[st]op.txt", {1}},
        {"b?/*.bmp", {3}},
        {"*/sub", {4}},
        {"sub", {}},   // a name without wildcards is the whole name
        {"su?", {4}},  // a pattern, a folder at any depth
        {"*.bmp", {3, 4}},
        {"bg/*.bmp", {3}},  // with a '/', the whole name
        {"q*", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(entries_selected(index, c.name, NAMES_RAW), c.selected) << c.name;
}

// Patterns by character: a double-byte Shift-JIS character in raw names, a UTF-8 character
// with --names utf8, is what '?' takes and what a bracket holds, so that ソ (0x83 0x5C) and
// テ (0x83 0x65), which share their first byte, are told apart.
TEST(NamePatterns, CharactersNotBytes)
{
    const std::string SO = "\x83\x5c", TE = "\x83\x65", A = "\x83\x41", KAN = "\x8a\xbf", JI = "\x8e\x9a";
    const std::string SO_UTF8 = "\xe3\x82\xbd", TE_UTF8 = "\xe3\x83\x86", KAN_UTF8 = "\xe6\xbc\xa2",
                      JI_UTF8 = "\xe5\xad\x97";
    struct Case {
        std::string pattern, key;
        NameCharset charset;
        bool matches;
    } cases[] = {
        {"?.txt", KAN + JI + ".txt", NAMES_RAW, false},
        {"?" + JI + ".txt", KAN + JI + ".txt", NAMES_RAW, true},
        {"??.txt", KAN + JI + ".txt", NAMES_RAW, true},
        {"?.txt", SO + ".txt", NAMES_RAW, true},
        {"?\x5c.txt", SO + ".txt", NAMES_RAW, false},  // 0x5C is the second byte of one character
        {"[" + SO + "]*", SO + "1.txt", NAMES_RAW, true},
        {"[" + SO + "]*", TE + "2.txt", NAMES_RAW, false},
        {"[" + SO + "]*", A + "3.txt", NAMES_RAW, false},
        {"[!" + SO + "]*", TE + "2.txt", NAMES_RAW, true},
        {"[" + A + "-" + TE + "]", SO, NAMES_RAW, true},  // a range of codes: 0x8341 to 0x8365
        {"[" + A + "-" + SO + "]", TE, NAMES_RAW, false},
        {"??.txt", KAN_UTF8 + JI_UTF8 + ".txt", NAMES_UTF8, true},
        {"???.txt", KAN_UTF8 + ".txt", NAMES_UTF8, false},  // three bytes, one character
        {"?.txt", KAN_UTF8 + ".txt", NAMES_UTF8, true},
        {"[" + SO_UTF8 + "]*", SO_UTF8 + "1.txt", NAMES_UTF8, true},
        {"[" + SO_UTF8 + "]*", TE_UTF8 + "2.txt", NAMES_UTF8, false},
        {"*" + JI_UTF8 + "*", "a/" + KAN_UTF8 + JI_UTF8, NAMES_UTF8, false},  // '*' never crosses '/'
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.key, c.charset), c.matches) << c.pattern << " " << c.key;
}

// Where the file system folds case, the index matches names as it folds them: a FILE or NAME in
// another case finds the entry, patterns included; both bytes of a double-byte character stay.
TEST(NamePatterns, FoldedIndex)
{
    const std::vector<PacEntry> entries = {entry_named("BG\\x.bmp"), entry_named("bg\\Y.BMP"),
                                           entry_named("\x82\x60.txt"), entry_named("\x82\x81.txt")};
    NameConverter raw;
    ASSERT_TRUE(raw.open(NAMES_RAW));
    EntryIndex folded, exact;
    build_entry_index(raw, entries, folded, true);
    build_entry_index(raw, entries, exact, false);
    const std::vector<size_t>* found = find_entries(folded, file_match_key("bg/X.BMP", NAMES_RAW));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, (std::vector<size_t>{0}));
    EXPECT_EQ(find_entries(exact, file_match_key("bg/X.BMP", NAMES_RAW)), nullptr);
    EXPECT_EQ(entries_selected(folded, "Bg", NAMES_RAW), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(entries_selected(folded, "*.bmp", NAMES_RAW), (std::vector<size_t>{0, 1}));
    EXPECT_EQ(entries_selected(exact, "*.bmp", NAMES_RAW), (std::vector<size_t>{0}));
    // The full-width A (0x82 0x60) and a (0x82 0x81) are not folded into each other here: only
    // ASCII letters are, the second byte of a double-byte character never.
    found = find_entries(folded, "\x82\x60.TXT");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, (std::vector<size_t>{2}));
}

}  // namespace
