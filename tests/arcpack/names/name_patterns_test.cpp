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
        {"**", "ab", true},
        {"*a*b", "xaybzb", true},
        {"*a*b", "xaybz", false},
        {"", "", true},
        {"", "a", false},
        {"a*", "", false},
        {"\x95\x5c*", "\x95\x5c.txt", true},
        {"?\x5c.txt", "\x95\x5c.txt", true},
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
        {"*.txt", {1, 5, 6}},
        {"script/*", {0, 2}},
        {"s*", {0, 2, 5}},
        {"*", {0, 1, 2, 3, 4, 5, 6}},
        {"*/0?.txt", {0, 2}},
        {"bg\\*\\*", {4}},
        {"[x].txt", {6}},
        {"[st]op.txt", {1}},
        {"b?/*.bmp", {3}},
        {"*/sub", {4}},
        {"q*", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(entries_selected(index, c.name, NAMES_RAW), c.selected) << c.name;
}

}  // namespace
