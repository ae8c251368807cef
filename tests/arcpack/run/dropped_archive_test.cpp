/*
 * Checks how the folder for a dropped archive is named, in two stages. The first derives a folder
 * name from the archive's path by text alone. The second tries that name and then numbered ones
 * until a callback says that one is not there. The callbacks here answer from a set or a constant,
 * so the tests touch no disk and Windows paths can be checked on any system.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dropped_archive.h"

namespace {

TEST(DroppedArchive, FolderNamedAfterTheArchive)
{
    struct Row {
        const char* archive;
        const char* folder;
    };
    // The ending is matched without regard to case and needs its dot, so "xpac" gets ".files"
    // added. Trailing dots and spaces leave the stem next: "a..pac" gives "a." and then "a", while
    // "..pac" gives ".", of which nothing would remain, so the whole name is kept with ".files".
    const Row rows[] = {
        {"data.pac", "data"},
        {"C:\\Games\\Game.PAC", "C:\\Games\\Game"},
        {"C:\\Games\\Game.Pac", "C:\\Games\\Game"},
        {"/home/u/ゲーム 表/データ.pac", "/home/u/ゲーム 表/データ"},
        {"C:\\ゲーム 表\\表示.pac", "C:\\ゲーム 表\\表示"},
        {"data.bin", "data.bin.files"},
        {"C:\\Games\\pac", "C:\\Games\\pac.files"},
        {"C:\\Games\\xpac", "C:\\Games\\xpac.files"},
        // An empty stem, or one of dots and spaces, would be the folder beside the archive or
        // the one above it: the archive's whole name with ".files".
        {".pac", ".pac.files"},
        {"C:\\Games\\.pac", "C:\\Games\\.pac.files"},
        {"C:/Games/.PAC", "C:/Games/.PAC.files"},
        {"C:\\Games\\..pac", "C:\\Games\\..pac.files"},
        {"C:\\Games\\...pac", "C:\\Games\\...pac.files"},
        {"C:\\Games\\ .pac", "C:\\Games\\ .pac.files"},
        // Windows drops the dots and spaces that end a name.
        {"C:\\Games\\a..pac", "C:\\Games\\a"},
        {"C:\\Games\\a .pac", "C:\\Games\\a"},
        {"dir.pac\\x.pac", "dir.pac\\x"},
    };
    for (const Row& r : rows) EXPECT_EQ(dropped_folder_name(r.archive), r.folder) << r.archive;
}

TEST(DroppedArchive, NeverAFolderThatIsThere)
{
    struct Row {
        std::set<std::string> there;
        const char* folder;
    };
    // The archive itself being there does not make its folder's name taken. Numbers start at 2,
    // and the first gap wins: with "Game" and "Game (3)" there, the result is "Game (2)".
    const Row rows[] = {
        {{}, "C:\\g\\Game"},
        {{"C:\\g\\Game.PAC", "C:\\g\\Other"}, "C:\\g\\Game"},
        {{"C:\\g\\Game"}, "C:\\g\\Game (2)"},
        {{"C:\\g\\Game", "C:\\g\\Game (2)"}, "C:\\g\\Game (3)"},
        {{"C:\\g\\Game", "C:\\g\\Game (3)"}, "C:\\g\\Game (2)"},
    };
    for (const Row& r : rows) {
        std::set<std::string> asked;
        const std::string folder = dropped_archive_folder("C:\\g\\Game.PAC", [&](const std::string& name) {
            asked.insert(name);
            return r.there.count(name) != 0;
        });
        EXPECT_EQ(folder, r.folder);
        // A correct name is not enough: it must also have been put to the callback, or an existing
        // folder could be returned unnoticed.
        EXPECT_EQ(asked.count(folder), 1u) << "the folder chosen was not looked for";
    }
    // Every name taken: no folder.
    unsigned asked = 0;
    EXPECT_EQ(dropped_archive_folder("x\\.pac",
                                     [&](const std::string&) {
                                         ++asked;
                                         return true;
                                     }),
              "");
    // The plain name counts as number 1 and "(2)" follows it, so the search gives up after exactly
    // this many questions and returns the empty string.
    EXPECT_EQ(asked, DROPPED_FOLDER_MAX_NUMBER);
}

}  // namespace
