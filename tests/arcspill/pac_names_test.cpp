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
