// The mapping between entry names and files: where names split into folders (Shift-JIS
// characters whose second byte is 0x5C included), which FILEs match which entries, the paths
// extract writes in a tree and flat, and what it refuses.
#include <gtest/gtest.h>

#include "entry_names.h"
#include "pac_names.h"

namespace {

// Shift-JIS characters; the second byte of HYOU, NOU and SO is 0x5C, the backslash's code.
const std::string NEN = "\x94\x4e";   // 年
const std::string HYOU = "\x95\x5c";  // 表
const std::string KI = "\x8b\x40";    // 機
const std::string NOU = "\x94\x5c";   // 能
const std::string SO = "\x83\x5c";    // ソ
const std::string NEN_UTF8 = "\xe5\xb9\xb4";
const std::string HYOU_UTF8 = "\xe8\xa1\xa8";
const std::string KI_UTF8 = "\xe6\xa9\x9f";
const std::string NOU_UTF8 = "\xe8\x83\xbd";

// The converters of both charsets, opened once.
struct Converters {
    NameConverter raw, utf8;
    Converters()
    {
        EXPECT_TRUE(raw.open(NAMES_RAW));
        EXPECT_TRUE(utf8.open(NAMES_UTF8));
    }
};

PacEntry entry_named(const std::string& name)
{
    PacEntry e;
    memcpy(e.name, name.data(), name.size());
    return e;
}

struct SplitCase {
    std::string name;
    std::vector<std::string> components;
    std::string separators;
    bool absolute;
};

TEST(EntryNames, SplitAtEitherSeparatorButNotInsideACharacter)
{
    const SplitCase cases[] = {
        {"a.txt", {"a.txt"}, "", false},
        {"a\\b.txt", {"a", "b.txt"}, "\\", false},
        {"a/b\\c", {"a", "b", "c"}, "/\\", false},
        {".\\a\\\\b/./c/", {"a", "b", "c"}, "\\/", false},
        {"\\abs", {"abs"}, "", true},
        {"/", {}, "", true},
        {NEN + HYOU + ".txt", {NEN + HYOU + ".txt"}, "", false},
        {"sys\\" + KI + NOU + "\\a.txt", {"sys", KI + NOU, "a.txt"}, "\\\\", false},
        {HYOU, {HYOU}, "", false},
        {SO + ".", {SO + "."}, "", false},
        {SO + "CON.txt", {SO + "CON.txt"}, "", false},
        // '/' is never a second byte: it separates even after a lead byte.
        {"\x82/..", {"\x82", ".."}, "/", false},
        // A lead byte at the end stands alone.
        {"a\\\x82", {"a", "\x82"}, "\\", false},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const NameParts parts = split_entry_name(c.name);
        EXPECT_EQ(parts.components, c.components);
        EXPECT_EQ(std::string(parts.separators.begin(), parts.separators.end()), c.separators);
        EXPECT_EQ(parts.absolute, c.absolute);
        EXPECT_EQ(split_file_name(c.name, NAMES_RAW).components, c.components);
    }
    // UTF-8 file names have no second bytes below 0x80: every backslash separates.
    EXPECT_EQ(split_file_name("\x83\\a", NAMES_UTF8).components, (std::vector<std::string>{"\x83", "a"}));
    EXPECT_EQ(split_file_name(KI_UTF8 + NOU_UTF8 + "\\a", NAMES_UTF8).components,
              (std::vector<std::string>{KI_UTF8 + NOU_UTF8, "a"}));
}

TEST(EntryNames, AFileMatchesTheEntryOfTheSameComponents)
{
    const Converters converters;
    const NameConverter& raw = converters.raw;
    const NameConverter& utf8 = converters.utf8;
    struct MatchCase {
        std::string entry;
        std::vector<std::string> raw_files;   // names that match it without --names
        std::vector<std::string> utf8_files;  // names that match it with --names utf8
    };
    const MatchCase cases[] = {
        {"a\\b.txt", {"a/b.txt", "a\\b.txt", ".\\a\\b.txt", "./a//b.txt", "a/./b.txt"}, {"a/b.txt", ".\\a\\b.txt"}},
        {"a/b.txt", {"a\\b.txt", "a/b.txt"}, {"a\\b.txt"}},
        {"sys\\" + KI + NOU + "\\a.txt",
         {"sys/" + KI + NOU + "/a.txt", "sys\\" + KI + NOU + "\\a.txt"},
         {"sys/" + KI_UTF8 + NOU_UTF8 + "/a.txt", "./sys\\" + KI_UTF8 + NOU_UTF8 + "\\a.txt"}},
        {NEN + HYOU + ".txt", {"./" + NEN + HYOU + ".txt"}, {NEN_UTF8 + HYOU_UTF8 + ".txt"}},
        {HYOU, {HYOU}, {HYOU_UTF8}},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string raw_key, utf8_key, why;
        ASSERT_TRUE(entry_match_key(raw, c.entry, raw_key, why)) << why;
        ASSERT_TRUE(entry_match_key(utf8, c.entry, utf8_key, why)) << why;
        for (const std::string& file : c.raw_files) EXPECT_EQ(file_match_key(file, NAMES_RAW), raw_key) << file;
        for (const std::string& file : c.utf8_files) EXPECT_EQ(file_match_key(file, NAMES_UTF8), utf8_key) << file;
    }
    // A character whose second byte is 0x5C is not the folder of the character before it.
    std::string key, why;
    ASSERT_TRUE(entry_match_key(raw, "a" + SO + "b", key, why));
    EXPECT_NE(file_match_key("a\x83/b", NAMES_RAW), key);
    // A name that does not convert has no key.
    EXPECT_FALSE(entry_match_key(utf8, "\x82", key, why));
    EXPECT_EQ(why, "name is not valid code page 932 (Shift-JIS)");
}

TEST(EntryNames, TheIndexFindsEveryEntryOfAKey)
{
    const Converters converters;
    const NameConverter& raw = converters.raw;
    const std::vector<PacEntry> entries = {entry_named("a\\b.txt"), entry_named("c.txt"), entry_named("a/b.txt")};
    EntryIndex index;
    build_entry_index(raw, entries, index);
    const std::vector<size_t>* found = find_entries(index, file_match_key(".\\a/b.txt", NAMES_RAW));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(find_entries(index, "b.txt"), nullptr);
}

TEST(EntryNames, NewNamesTakeTheChosenSeparator)
{
    const Converters converters;
    const NameConverter& raw = converters.raw;
    const NameConverter& utf8 = converters.utf8;
    struct NewName {
        std::string file;
        char separator;
        std::string entry;
    };
    const NewName cases[] = {
        {"./a/b.txt", '\\', "a\\b.txt"},
        {"./a/b.txt", 0, "a/b.txt"},
        {".\\a\\b.txt", 0, "a\\b.txt"},
        {"a//b\\\\c", 0, "a/b\\c"},
        {"a\\b/c", '/', "a/b/c"},
        {"sys/" + KI + NOU + "/a.txt", '\\', "sys\\" + KI + NOU + "\\a.txt"},
        {"/abs/x", 0, "/abs/x"},  // kept absolute, for the name check to refuse
        {"../a", '\\', "..\\a"},  // likewise
        {"./", '\\', ""},
    };
    for (const NewName& c : cases) {
        std::string entry, why;
        ASSERT_TRUE(entry_name_of_file_name(raw, c.file, c.separator, entry, why)) << c.file;
        EXPECT_EQ(entry, c.entry) << c.file;
    }
    std::string entry, why;
    ASSERT_TRUE(entry_name_of_file_name(utf8, "sys/" + KI_UTF8 + NOU_UTF8 + "/a.txt", '\\', entry, why));
    EXPECT_EQ(entry, "sys\\" + KI + NOU + "\\a.txt");
    EXPECT_FALSE(entry_name_of_file_name(utf8, "a/\xc3\xa9", '/', entry, why));
    EXPECT_EQ(why, "name is not valid UTF-8 or has no code page 932 (Shift-JIS) form");

    EXPECT_EQ(archive_separator({entry_named("a.txt"), entry_named(HYOU), entry_named("d\\e"), entry_named("f/g")}),
              '\\');
    EXPECT_EQ(archive_separator({entry_named("a.txt"), entry_named("f/g"), entry_named("d\\e")}), '/');
    EXPECT_EQ(archive_separator({entry_named("a.txt"), entry_named(SO + ".txt")}), '\\');
    EXPECT_EQ(archive_separator({}), '\\');
    EntrySeparator separator = ENTRY_SEPARATOR_AS_GIVEN;
    EXPECT_TRUE(separator_from_option("backslash", separator));
    EXPECT_EQ(separator_byte(separator), '\\');
    EXPECT_TRUE(separator_from_option("slash", separator));
    EXPECT_EQ(separator_byte(separator), '/');
    EXPECT_FALSE(separator_from_option("colon", separator));
}

TEST(EntryNames, ExtractPathsInATreeAndFlat)
{
    const Converters converters;
    const NameConverter& raw = converters.raw;
    const NameConverter& utf8 = converters.utf8;
    struct PathCase {
        std::string entry;
        std::string tree;       // raw, in folders
        std::string flat;       // raw, as it stands
        std::string utf8_tree;  // --names utf8, in folders
    };
    const PathCase cases[] = {
        {"a\\b.txt", "a/b.txt", "a\\b.txt", "a/b.txt"},
        {"bg\\sub\\\\02.bmp", "bg/sub/02.bmp", "bg\\sub\\\\02.bmp", "bg/sub/02.bmp"},
        {"sys\\" + KI + NOU + "\\a.txt", "sys/" + KI + NOU + "/a.txt", "sys\\" + KI + NOU + "\\a.txt",
         "sys/" + KI_UTF8 + NOU_UTF8 + "/a.txt"},
        {NEN + HYOU + ".txt", NEN + HYOU + ".txt", NEN + HYOU + ".txt", NEN_UTF8 + HYOU_UTF8 + ".txt"},
        {HYOU, HYOU, HYOU, HYOU_UTF8},
        {"./a.txt", "a.txt", "./a.txt", "a.txt"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string path, why;
        ASSERT_TRUE(output_path_of_entry(raw, c.entry, false, path, why)) << why;
        EXPECT_EQ(path, c.tree);
        ASSERT_TRUE(output_path_of_entry(raw, c.entry, true, path, why)) << why;
        EXPECT_EQ(path, c.flat);
        ASSERT_TRUE(output_path_of_entry(utf8, c.entry, false, path, why)) << why;
        EXPECT_EQ(path, c.utf8_tree);
    }
    // What arcspill and create refuse, extract refuses in a tree and flat: drive designations
    // included, so that whatever extract writes packs again.
    const std::string refused[] = {
        "",
        "/etc/x",
        "\\x",
        "C:evil5.txt",
        "c:\\evil6.txt",
        "..",
        "a/../b",
        "..\\x",
        "a\\..",
        "\x83\\..\\x",  // arcspill splits this one byte by byte
    };
    for (const std::string& name : refused) {
        for (bool flat : {false, true}) {
            std::string path, why;
            EXPECT_FALSE(output_path_of_entry(raw, name, flat, path, why)) << name << " -> " << path;
            EXPECT_EQ(why, "name leaves the folder") << name;
        }
    }
    // A name of nothing but separators and "." components leaves nothing: it names no file, as
    // verify says of it.
    for (const std::string name : {".", "./", "./.", ".\\"}) {
        for (bool flat : {false, true}) {
            std::string path, why;
            EXPECT_FALSE(output_path_of_entry(raw, name, flat, path, why)) << name << " -> " << path;
            EXPECT_EQ(why, "name names no file") << name;
        }
    }
    std::string path, why;
    EXPECT_FALSE(output_path_of_entry(utf8, "a\\\x82", false, path, why));
    EXPECT_EQ(why, "name is not valid code page 932 (Shift-JIS)");
}

TEST(EntryNames, MessagesNameEntriesInTheRunsOneEncoding)
{
    Converters converters;
    struct Case {
        std::string entry;
        std::string raw;   // without --names utf8: the bytes
        std::string utf8;  // with it: UTF-8, or \xNN for what does not convert
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt", "plain.txt"},
        {HYOU + "\\" + NOU + ".txt", HYOU + "\\" + NOU + ".txt", HYOU_UTF8 + "\\" + NOU_UTF8 + ".txt"},
        {"bad\x82", "bad\x82", "bad\\x82"},
        {"\x80" + HYOU + ".txt", "\x80" + HYOU + ".txt", "\\x80\\x95\\.txt"},  // 0x5C is ASCII: kept
        {"a\xff\x1b", "a\xff\x1b", "a\\xFF\x1b"},                              // control bytes are printable_name's
    };
    for (const Case& c : cases) {
        EXPECT_EQ(message_name_of_entry(converters.raw, c.entry), c.raw);
        EXPECT_EQ(message_name_of_entry(converters.utf8, c.entry), c.utf8);
    }
}

TEST(EntryNames, CaseFoldingKeepsDoubleByteCharacters)
{
    EXPECT_EQ(case_folded_path("Sys/READ.Me"), "sys/read.me");
    // The second byte of a double-byte character may be a capital letter's code (0x82 0x41 is
    // A in full width): it is not folded.
    EXPECT_EQ(case_folded_path("\x82\x41"
                               "A"),
              "\x82\x41"
              "a");
}

// The Windows rule, checked where the names are split as a Japanese Windows splits them: the
// 0x5C of a double-byte character is no separator, and Windows' reserved characters are refused.
TEST(EntryNames, WindowsRuleStepsOverDoubleByteCharacters)
{
    const std::pair<std::string, bool> cases[] = {
        {SO + ".", true},         // one component that ends in a dot
        {SO + "CON.txt", false},  // no component is CON
        {"a\\CON.txt", true},
        {"sys\\" + KI + NOU + "\\a.txt", false},
        {NEN + HYOU, false},
        {"a<b", true},
        {"a>b", true},
        {"a\"b", true},
        {"a|b", true},
        {"a?b", true},
        {"a*b", true},
        {"a\x01"
         "b",
         true},
        {"\x81\x7c", false},  // a character whose second byte is '|'
        {"\x81\x3f", true},   // '?' is no second byte: the pair is not a character
    };
    for (const auto& [name, refused] : cases) EXPECT_EQ(pac_name_escapes(name, PAC_NAMES_WINDOWS), refused) << name;
}

}  // namespace

namespace {

// The Windows rules on the names' characters in the character set at hand: the entry's
// Shift-JIS by its lead-byte rule, or its UTF-8 form with --names utf8. Names whose second
// byte is 0x7C ('|') or 0x5C ('\\') are sound either way; each refusal gives its own reason,
// alike for extract (output_path_of_entry) and for a new entry (entry_name_refusal).
TEST(EntryNames, WindowsRefusalsOnCharactersWithTheirReasons)
{
    Converters c;
    const std::string POZU = "\x83\x7c\x81\x5b\x83\x59.txt";  // ポーズ.txt
    const std::string HONYAKU = "\x96\x7c\x96\xf3\\a.txt";    // 翻訳\a.txt
    const std::string MINUS = "\x81\x7c.txt";                 // －.txt
    const std::string HYOUJI = HYOU + "\x8e\xa6\\" + HYOU + ".txt";
    struct Case {
        std::string entry;
        std::string why;  // "" for a sound name, in both character sets
    } cases[] = {
        {POZU, ""},
        {HONYAKU, ""},
        {MINUS, ""},
        {HYOUJI, ""},
        {SO + "CON.txt", ""},
        {"CON", "a device name on Windows"},
        {"sub\\lpt1.txt", "a device name on Windows"},
        {"g|h", "reserved character '|'"},
        {"q?", "reserved character '?'"},
        {"ab:cd", "reserved character ':'"},
        {"trail.", "ends in a dot or a space"},
        {"a.txt ", "ends in a dot or a space"},
        {SO + ".", "ends in a dot or a space"},
    };
    for (const Case& k : cases) {
        for (const NameConverter* names : {&c.raw, &c.utf8}) {
            SCOPED_TRACE(k.entry + (names == &c.raw ? " raw" : " utf8"));
            std::string path, why;
            EXPECT_EQ(output_path_of_entry(*names, k.entry, false, path, why, PAC_NAMES_WINDOWS), k.why.empty());
            EXPECT_EQ(why, k.why);
            EXPECT_EQ(entry_name_refusal(*names, k.entry, PAC_NAMES_WINDOWS), k.why);
            // Off the Windows rules every one of them is a plain name.
            EXPECT_EQ(entry_name_refusal(*names, k.entry, 0), "");
        }
    }
    // Leaving is tested on the entry's bytes, as arcspill reads them, in both character sets.
    std::string path, why;
    EXPECT_FALSE(output_path_of_entry(c.utf8, "a:b", false, path, why, PAC_NAMES_WINDOWS));
    EXPECT_EQ(why, "name leaves the folder");
    EXPECT_EQ(entry_name_refusal(c.utf8, "../x", PAC_NAMES_WINDOWS), "name leaves the current directory");
}

}  // namespace
