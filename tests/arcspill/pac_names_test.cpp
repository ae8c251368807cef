// The rule that keeps entry names inside the current directory, with and without the Windows
// additions (devices, alternate data streams, trailing dots and spaces), both checked on every
// platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pac_names.h"

namespace {

struct NameCase {
    std::string name;
    bool escapes_everywhere;  // refused by the rule of every platform
    bool escapes_on_windows;  // refused by the Windows rule
};

const std::vector<NameCase> name_cases = {
    // Plain names, on every platform.
    {"file.txt", false, false},
    {"sub/file.txt", false, false},
    {"sub\\file.txt", false, false},
    {"ok..name", false, false},
    {"...x", false, false},
    {"./file", false, false},
    {"a/./b", false, false},
    {"a//b", false, false},
    {"CONSOLE", false, false},
    {"CON1", false, false},
    {"COM0", false, false},
    {"LPT10", false, false},
    {"COMA", false, false},
    {"xnul", false, false},
    {"nul_x.txt", false, false},
    {"a.b", false, false},
    {" lead", false, false},
    {"\x83\x5c\x83\x67.txt", false, false},  // Shift-JIS, a trail byte that reads as '\\'
    {"\x83\x65\x83\x58\x83\x67.bmp", false, false},
    // Leaving the current directory, on every platform.
    {"/abs", true, true},
    {"\\abs", true, true},
    {"C:x", true, true},
    {"z:", true, true},
    {"..", true, true},
    {"../up", true, true},
    {"a/../b", true, true},
    {"a\\..\\b", true, true},
    {"a/..", true, true},
    // Devices, in any case, alone, before an extension or spaces, in any component.
    {"CON", false, true},
    {"con", false, true},
    {"Prn", false, true},
    {"AUX", false, true},
    {"nul", false, true},
    {"NUL.txt", false, true},
    {"nul.tar.gz", false, true},
    {"aux .log", false, true},
    {"CONIN$", false, true},
    {"conout$.x", false, true},
    {"COM1", false, true},
    {"com9.bin", false, true},
    {"LPT1", false, true},
    {"lpt9", false, true},
    {"sub/CON", false, true},
    {"sub\\aux.txt", false, true},
    {"nul/x", false, true},
    {"a/com5/b", false, true},
    // Components ending in a dot or a space.
    {"a.", false, true},
    {"a ", false, true},
    {"dir./x", false, true},
    {"dir /x", false, true},
    {"x\\y.", false, true},
    {"...", false, true},
    // ':' anywhere: an alternate data stream.
    {"x:y", true, true},  // a drive designation
    {"ab:y", false, true},
    {"file.txt:stream", false, true},
    {"file::$DATA", false, true},
    {"sub/x:", false, true},
};

TEST(PacNames, RuleOfEveryPlatformAndWindowsRule)
{
    for (const NameCase& c : name_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pac_name_escapes(c.name, 0), c.escapes_everywhere);
        EXPECT_EQ(pac_name_escapes(c.name, PAC_NAMES_WINDOWS), c.escapes_on_windows);
    }
}

TEST(PacNames, HostRuleIsWindowsRuleOnlyOnWindows)
{
#ifdef _WIN32
    EXPECT_EQ(PAC_NAMES_HOST, PAC_NAMES_WINDOWS);
#else
    EXPECT_EQ(PAC_NAMES_HOST, 0u);
#endif
    for (const NameCase& c : name_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pac_name_escapes(c.name), pac_name_escapes(c.name, PAC_NAMES_HOST));
    }
}

}  // namespace

namespace {

// Each refusal with its own reason, on the name's characters: Shift-JIS by its lead-byte rule,
// or UTF-8. A second byte 0x7C (ポ 0x83 0x7C, － 0x81 0x7C, 翻 0x96 0x7C) is no '|', one of 0x5C
// no separator; the superscript digits make devices of COM and LPT.
struct VerdictCase {
    std::string name;
    PacNameCharacters characters;
    PacNameFault fault;
    std::string text;
};

const std::vector<VerdictCase> verdict_cases = {
    {"\x83\x7C\x81\x5B\x83\x59.txt", PAC_CHARACTERS_CP932, PAC_NAME_SOUND, ""},    // ポーズ.txt
    {"\x96\x7C\x96\xF3\\a.txt", PAC_CHARACTERS_CP932, PAC_NAME_SOUND, ""},         // 翻訳\a.txt
    {"\x81\x7C.txt", PAC_CHARACTERS_CP932, PAC_NAME_SOUND, ""},                    // －.txt
    {"\x95\x5C\x8E\xA6\\\x95\x5C.txt", PAC_CHARACTERS_CP932, PAC_NAME_SOUND, ""},  // 表示\表.txt
    {"\xE3\x83\x9D\xE3\x83\xBC\xE3\x82\xBA.txt", PAC_CHARACTERS_UTF8, PAC_NAME_SOUND, ""},
    {"\xE7\xBF\xBB\xE8\xA8\xB3/a.txt", PAC_CHARACTERS_UTF8, PAC_NAME_SOUND, ""},
    {"\x83\x5C\x83\x7C", PAC_CHARACTERS_CP932, PAC_NAME_SOUND, ""},
    {"COM\xB9", PAC_CHARACTERS_CP932, PAC_NAME_SOUND, ""},  // half-width katakana, no superscript
    {"COM\xC2\xB9", PAC_CHARACTERS_UTF8, PAC_NAME_DEVICE, "a device name on Windows"},
    {"lpt\xC2\xB3.txt", PAC_CHARACTERS_UTF8, PAC_NAME_DEVICE, "a device name on Windows"},
    {"sub/Com\xC2\xB2", PAC_CHARACTERS_UTF8, PAC_NAME_DEVICE, "a device name on Windows"},
    {"COM\xC2\xB4", PAC_CHARACTERS_UTF8, PAC_NAME_SOUND, ""},  // an acute accent is no digit
    {"con.txt", PAC_CHARACTERS_CP932, PAC_NAME_DEVICE, "a device name on Windows"},
    {"CON", PAC_CHARACTERS_UTF8, PAC_NAME_DEVICE, "a device name on Windows"},
    {"\x83\x5C"
     "CON",
     PAC_CHARACTERS_CP932, PAC_NAME_SOUND, ""},
    {"g|h", PAC_CHARACTERS_CP932, PAC_NAME_RESERVED, "reserved character '|'"},
    {"g|h", PAC_CHARACTERS_UTF8, PAC_NAME_RESERVED, "reserved character '|'"},
    {"q?", PAC_CHARACTERS_CP932, PAC_NAME_RESERVED, "reserved character '?'"},
    {"ab:c", PAC_CHARACTERS_CP932, PAC_NAME_RESERVED, "reserved character ':'"},
    {"a:b", PAC_CHARACTERS_UTF8, PAC_NAME_LEAVES, "leaves the folder"},  // drive a, its current folder
    {"m\x01n", PAC_CHARACTERS_UTF8, PAC_NAME_RESERVED, "reserved character '\\x01'"},
    {"|\x83\x7C", PAC_CHARACTERS_CP932, PAC_NAME_RESERVED, "reserved character '|'"},
    {"\xB0|", PAC_CHARACTERS_CP932, PAC_NAME_RESERVED, "reserved character '|'"},  // 0xB0: a katakana of its own
    {"trail.", PAC_CHARACTERS_CP932, PAC_NAME_DOT_OR_SPACE, "ends in a dot or a space"},
    {"a.txt ", PAC_CHARACTERS_UTF8, PAC_NAME_DOT_OR_SPACE, "ends in a dot or a space"},
    {"\x83\x5C.", PAC_CHARACTERS_CP932, PAC_NAME_DOT_OR_SPACE, "ends in a dot or a space"},
    {"\x83\x5C..", PAC_CHARACTERS_CP932, PAC_NAME_LEAVES, "leaves the folder"},  // arcspill's bytes: "\x83", ".."
    {"../x", PAC_CHARACTERS_UTF8, PAC_NAME_LEAVES, "leaves the folder"},
    {"C:x", PAC_CHARACTERS_CP932, PAC_NAME_LEAVES, "leaves the folder"},
    {"\\x", PAC_CHARACTERS_UTF8, PAC_NAME_LEAVES, "leaves the folder"},
};

TEST(PacNames, VerdictOnCharactersWithItsReason)
{
    for (const VerdictCase& c : verdict_cases) {
        SCOPED_TRACE(c.name);
        const PacNameVerdict verdict = pac_name_verdict(c.name, PAC_NAMES_WINDOWS, c.characters);
        EXPECT_EQ(verdict.fault, c.fault);
        EXPECT_EQ(pac_name_fault_text(verdict), c.text);
        // Without the Windows rules only leaving counts.
        EXPECT_EQ(pac_name_verdict(c.name, 0, c.characters).fault == PAC_NAME_LEAVES, c.fault == PAC_NAME_LEAVES);
    }
}

}  // namespace
