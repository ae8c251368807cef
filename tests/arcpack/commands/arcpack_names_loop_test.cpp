// The translator's loop end to end, on an archive such as the games ship: folders written
// with '\', Shift-JIS names whose 0x5C comes after another character. extract -> edit ->
// update, and extract -> create --like, give back every entry under its own name bytes, in its
// place, with nothing appended; extract --flat writes arcspill's files; what extract writes
// packs again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "arcpack_fixture.h"
#include "pac_format.h"
#include "pac_writer.h"

namespace {

const std::string NEN = "\x94\x4e";   // 年
const std::string HYOU = "\x95\x5c";  // 表, second byte 0x5C
const std::string KI = "\x8b\x40";    // 機
const std::string NOU = "\x94\x5c";   // 能, second byte 0x5C
const std::string KI_NOU_UTF8 = "\xe6\xa9\x9f\xe8\x83\xbd";

const std::string SYS_A = "sys\\" + KI + NOU + "\\a.txt";

std::vector<PacInputFile> game_files()
{
    return {
        {"top.txt", bytes_of("at the top")},
        {"script\\01.txt", bytes_of("the first scene, the first scene, the first scene")},
        {SYS_A, bytes_of("system text")},
        {NEN + HYOU + ".txt", bytes_of("a year table")},
        {HYOU, bytes_of("a table")},
        {"bg\\ev\\ev01.bmp", Bytes(3000, 0x41)},
        {"script\\02.txt", bytes_of("the second scene")},
    };
}

struct Layout {
    PacMethod method;
    bool packed;
};

const Layout LAYOUTS[] = {
    {PAC_METHOD_STORED, false}, {PAC_METHOD_STORED, true},   {PAC_METHOD_LZSS, false},
    {PAC_METHOD_LZSS, true},    {PAC_METHOD_HUFFMAN, false}, {PAC_METHOD_HUFFMAN, true},
    {PAC_METHOD_ZLIB, false},   {PAC_METHOD_ZLIB, true},     {PAC_METHOD_ZLIB_OR_STORED, false},
};

std::string label(const Layout& l) { return std::to_string(l.method) + (l.packed ? " packed" : " plain"); }

PacWriteOptions options_of(const Layout& l) { return {l.method, l.packed, 0x20434150, ZLIB_LEVEL_DEFAULT}; }

// The regular files beneath dir, relative to it, in reverse byte order (so that an entry order
// that comes out right comes from --like, not from the list).
std::vector<std::string> files_beneath(const std::string& dir)
{
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(files.rbegin(), files.rend());
    return files;
}

// What (cd dir && find . -type f -print0) writes.
Bytes find_print0(const std::string& dir)
{
    std::string list;
    for (const std::string& f : files_beneath(dir)) list += "./" + f + '\0';
    return bytes_of(list);
}

TEST(ArcpackNamesLoop, ExtractEditUpdateReplacesEveryEntryInItsPlace)
{
    for (const Layout& layout : LAYOUTS) {
        SCOPED_TRACE(label(layout));
        TempDir dir;
        std::vector<PacInputFile> files = game_files();
        write_bytes(dir.file("x.pac"), build_pac(files, options_of(layout)));
        RunResult r = run_program("arcpack", {"extract", "-C", "w", "x.pac"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(read_bytes(dir.file("w/sys/" + KI + NOU + "/a.txt")), bytes_of("system text"));
        write_bytes(dir.file("w/sys/" + KI + NOU + "/a.txt"), bytes_of("system text, translated"));
        write_bytes(dir.file("w/script/02.txt"), bytes_of("the second scene, translated"));
        write_bytes(dir.file("w/" + HYOU), bytes_of("a table, translated"));
        // The names as the user's shell gives them: folders with '/', with "./", and a name
        // that is one character with 0x5C in it.
        r = run_program(
            "arcpack", {"update", "--quiet", "-C", "w", "x.pac", "sys/" + KI + NOU + "/a.txt", "./script/02.txt", HYOU},
            dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        files[2].data = bytes_of("system text, translated");
        files[6].data = bytes_of("the second scene, translated");
        files[4].data = bytes_of("a table, translated");
        // The same archive as if packed afresh: same entries, same name bytes, same order.
        EXPECT_EQ(read_bytes(dir.file("x.pac")), build_pac(files, options_of(layout)));
        // And arcspill, which the game's files follow, reads the edit under the entry's name.
        std::filesystem::create_directory(dir.file("spilled"));
        r = run_program("arcspill", {"../x.pac"}, dir.file("spilled"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(dir.file("spilled/" + SYS_A)), bytes_of("system text, translated"));
    }
}

TEST(ArcpackNamesLoop, ExtractThenCreateLikeGivesTheArchiveBack)
{
    for (const Layout& layout : LAYOUTS) {
        for (const char* names : {"raw", "utf8"}) {
            for (bool flat : {false, true}) {
                const bool utf8 = std::string(names) == "utf8";
                SCOPED_TRACE(label(layout) + " " + names + (flat ? " flat" : " tree"));
                TempDir dir;
                const Bytes original = build_pac(game_files(), options_of(layout));
                write_bytes(dir.file("x.pac"), original);
                std::vector<std::string> extract = {"extract", "-C", "w", "x.pac"};
                if (utf8) extract.insert(extract.begin() + 1, {"--names", "utf8"});
                if (flat) extract.insert(extract.begin() + 1, "--flat");
                RunResult r = run_program("arcpack", extract, dir.path);
                ASSERT_EQ(r.status, 0) << r.err;
                if (utf8 && !flat) {
                    EXPECT_TRUE(file_exists(dir.file("w/sys/" + KI_NOU_UTF8 + "/a.txt")));
                }
                write_bytes(dir.file("list"), find_print0(dir.file("w")));
                std::vector<std::string> create = {"create", "--like", "x.pac", "-C",   "w",
                                                   "--null", "-T",     "list",  "y.pac"};
                if (utf8) create.insert(create.begin() + 1, {"--names", "utf8"});
                r = run_program("arcpack", create, dir.path);
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(read_bytes(dir.file("y.pac")), original);
            }
        }
    }
}

// The archive build_pac makes of files, except that the entries at the indexes `unwritten`
// hold no stored byte (stored size 0, each at the place the next entry's bytes take), as
// other packers leave a file they had no content for.
Bytes archive_with_unwritten(const std::vector<PacInputFile>& files, const std::vector<size_t>& unwritten,
                             const PacWriteOptions& options)
{
    Bytes archive = pac_head(options, static_cast<uint32_t>(files.size()));
    std::vector<PacEntry> entries;
    for (size_t i = 0; i < files.size(); ++i) {
        std::vector<uint8_t> stored;
        std::string why;
        if (std::find(unwritten.begin(), unwritten.end(), i) == unwritten.end()) {
            EXPECT_TRUE(encode_pac_entry(options.method, files[i].data.data(), files[i].data.size(), stored, why,
                                         options.zlib_level))
                << why;
        }
        PacEntry e;
        EXPECT_TRUE(make_pac_entry(files[i].name, archive.size(), files[i].data.size(), stored.size(), e, why)) << why;
        archive.insert(archive.end(), stored.begin(), stored.end());
        entries.push_back(e);
    }
    place_directory(archive, options, entries);
    return archive;
}

// Entries of stored size 0 hold no file after extract, so the loop cannot give them a FILE:
// create --like keeps each in its place with its name and sizes, and a FILE given for one
// replaces it as any other entry.
TEST(ArcpackNamesLoop, ExtractThenCreateLikeKeepsEntriesOfStoredSizeZero)
{
    std::vector<PacInputFile> files = game_files();
    files.insert(files.begin() + 2, {"voice\\v001.ogg", Bytes(1234, 'v')});
    files.insert(files.begin() + 5, {"empty.txt", {}});
    files.push_back({NEN + "\\last.txt", bytes_of("never stored")});
    const std::vector<size_t> unwritten = {2, 5, files.size() - 1};
    for (const Layout& layout : LAYOUTS) {
        for (bool allow_missing : {false, true}) {
            SCOPED_TRACE(label(layout) + (allow_missing ? " --allow-missing" : ""));
            TempDir dir;
            const Bytes original = archive_with_unwritten(files, unwritten, options_of(layout));
            write_bytes(dir.file("x.pac"), original);
            RunResult r = run_program("arcpack", {"extract", "-C", "w", "x.pac"}, dir.path);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_FALSE(file_exists(dir.file("w/voice/v001.ogg")));
            write_bytes(dir.file("list"), find_print0(dir.file("w")));
            std::vector<std::string> create = {"create", "--like", "x.pac", "-C", "w", "--null", "-T", "list", "y.pac"};
            if (allow_missing) create.insert(create.begin() + 1, "--allow-missing");
            r = run_program("arcpack", create, dir.path);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(read_bytes(dir.file("y.pac")), original);
            // A FILE for one of them gives it its content, in its place.
            std::filesystem::create_directory(dir.file("w/voice"));
            write_bytes(dir.file("w/voice/v001.ogg"), Bytes(1234, 'v'));
            write_bytes(dir.file("list"), find_print0(dir.file("w")));
            r = run_program("arcpack", create, dir.path);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_bytes(dir.file("y.pac")),
                      archive_with_unwritten(files, {5, files.size() - 1}, options_of(layout)));
        }
    }
}

TEST(ArcpackNamesLoop, FlatExtractWritesWhatArcspillWrites)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac(game_files(), options_of({PAC_METHOD_LZSS, true})));
    RunResult r = run_program("arcpack", {"extract", "--flat", "-C", "flat", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::filesystem::create_directory(dir.file("spilled"));
    r = run_program("arcspill", {"../x.pac"}, dir.file("spilled"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(dir.file("flat")), listing(dir.file("spilled")));
    EXPECT_EQ(folder_files(dir.file("flat")), folder_files(dir.file("spilled")));
    EXPECT_TRUE(file_exists(dir.file("flat/" + SYS_A)));
    // Flat names that need a folder go into it only when it is there: none is made.
    write_bytes(dir.file("slash.pac"), build_pac({{"d/e.txt", bytes_of("e")}}, {}));
    r = run_program("arcpack", {"extract", "--flat", "-C", "flat2", "slash.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcpack: d/e.txt: cannot open folder (No such file or directory)\n");
    EXPECT_EQ(listing(dir.file("flat2")), std::vector<std::string>{});
}

TEST(ArcpackNamesLoop, NewEntriesTakeTheArchivesSeparator)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac(game_files(), {}));
    write_loose_files(dir, {{"w/sys/new.txt", bytes_of("new")}, {"w/loose.txt", bytes_of("loose")}});
    RunResult r = run_program("arcpack", {"update", "-C", "w", "x.pac", "sys/new.txt", "loose.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<PacInputFile> expected = game_files();
    expected.push_back({"sys\\new.txt", bytes_of("new")});
    expected.push_back({"loose.txt", bytes_of("loose")});
    EXPECT_EQ(read_bytes(dir.file("x.pac")), build_pac(expected, {}));

    // An archive whose folders use '/' keeps '/'.
    write_bytes(dir.file("s.pac"), build_pac({{"a/b.txt", bytes_of("b")}}, {}));
    r = run_program("arcpack", {"update", "-C", "w", "s.pac", "sys/new.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir.file("s.pac")),
              build_pac({{"a/b.txt", bytes_of("b")}, {"sys/new.txt", bytes_of("new")}}, {}));

    // create chooses with --separator; without it folders are joined by '\\', as the games'
    // archives join them, whatever separator the FILE uses.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--separator", "backslash"}, "sys\\new.txt"},
        {{"--separator=slash"}, "sys/new.txt"},
        {{}, "sys\\new.txt"},
    };
    for (const auto& [option, name] : cases) {
        std::vector<std::string> args = {"create"};
        args.insert(args.end(), option.begin(), option.end());
        args.insert(args.end(), {"-C", "w", "n.pac", "./sys//new.txt"});
        r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(dir.file("n.pac")), build_pac({{name, bytes_of("new")}}, {})) << name;
    }
    r = run_program("arcpack", {"create", "--separator", "colon", "n.pac", "w/loose.txt"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "arcpack: --separator colon: not a separator (accepted: backslash, slash)\n");
    // --like takes the original's separator for the FILEs it does not hold.
    write_loose_files(dir, {{"w/top.txt", bytes_of("at the top")}});
    r = run_program("arcpack",
                    {"create", "--like", "x.pac", "--allow-missing", "-C", "w", "l.pac", "sys/new.txt", "top.txt"},
                    dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir.file("l.pac")),
              build_pac({{"top.txt", bytes_of("at the top")}, {"sys\\new.txt", bytes_of("new")}}, {}));
}

TEST(ArcpackNamesLoop, OneFileUnderTwoSpellingsIsGivenTwice)
{
    TempDir dir;
    const Bytes original = build_pac(game_files(), {});
    write_bytes(dir.file("x.pac"), original);
    write_loose_files(dir, {{"script/01.txt", bytes_of("new")}});
    RunResult r = run_program("arcpack", {"update", "x.pac", "script/01.txt", "./script//01.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcpack: script//01.txt: given twice\narcpack: x.pac not updated\n");
    EXPECT_EQ(read_bytes(dir.file("x.pac")), original);
}

TEST(ArcpackNamesLoop, ExtractRefusesWhatArcspillAndCreateRefuse)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac({{"C:evil5.txt", bytes_of("5")},
                                              {"c:\\evil6.txt", bytes_of("6")},
                                              {"ok.txt", bytes_of("ok")},
                                              {"\x83\\..\\x", bytes_of("x")},
                                              {"./.", bytes_of("dot")}},
                                             {}));
    for (const char* mode : {"--quiet", "--flat"}) {
        SCOPED_TRACE(mode);
        RunResult r = run_program("arcpack", {"extract", mode, "-C", "out", "x.pac"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "arcpack: C:evil5.txt: name leaves the folder (not written)\n"
                  "arcpack: c:\\evil6.txt: name leaves the folder (not written)\n"
                  "arcpack: \x83\\..\\x: name leaves the folder (not written)\n"
                  "arcpack: ./.: name names no file (not written)\n");
        EXPECT_EQ(listing(dir.file("out")), std::vector<std::string>{"ok.txt"});
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"out", "out/ok.txt", "x.pac"}));
    }
}

TEST(ArcpackNamesLoop, NamesMatchWhateverSeparatorTheyUse)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac(game_files(), {PAC_METHOD_HUFFMAN, false, 0, ZLIB_LEVEL_DEFAULT}));
    RunResult r = run_program(
        "arcpack",
        {"extract", "-C", "out", "x.pac", "sys/" + KI + NOU + "/a.txt", ".\\script\\01.txt", "bg/ev\\ev01.bmp"},
        dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(dir.file("out")),
              (std::vector<std::string>{"bg", "bg/ev", "bg/ev/ev01.bmp", "script", "script/01.txt", "sys",
                                        "sys/" + KI + NOU, "sys/" + KI + NOU + "/a.txt"}));
    r = run_program("arcpack", {"extract", "--names", "utf8", "-C", "u", "x.pac", "sys\\" + KI_NOU_UTF8 + "\\a.txt"},
                    dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir.file("u/sys/" + KI_NOU_UTF8 + "/a.txt")), bytes_of("system text"));
}

}  // namespace

namespace {

// A name from the command line is printed as every other name: its control bytes as \xNN, so
// that an archive's name cannot retitle the terminal either.
TEST(ArcpackNamesLoop, ArchiveNamesInMessagesShowControlBytes)
{
    TempDir dir;
    const std::string archive = "a\x1b]0;title\x07.pac";
    const std::string shown = "a\\x1B]0;title\\x07.pac";
    RunResult r = run_program("arcpack", {"create", archive, "missing.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "arcpack: missing.txt: cannot be read (No such file or directory)\narcpack: " + shown + " not written\n");
    write_bytes(dir.file(archive), bytes_of("short"));
    r = run_program("arcpack", {"list", archive}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("arcpack: " + shown + ": shorter than the 12-byte header", 0), 0u) << r.err;
    r = run_program("arcpack", {"verify", archive}, dir.path);
    EXPECT_EQ(r.status, 1);
    write_bytes(dir.file(archive), build_pac({{"a.txt", bytes_of("a")}}, {}));
    r = run_program("arcpack", {"verify", archive}, dir.path);
    EXPECT_EQ(r.out, shown + ": 1 entries, all sound\n");
    write_bytes(dir.file("n\x1b.txt"), bytes_of("some notes, no archive"));
    write_bytes(dir.file("x.pac"), build_pac({{"a.txt", bytes_of("a")}}, {}));
    r = run_program("arcpack", {"create", "n\x1b.txt", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("arcpack: n\\x1B.txt: exists and is not a .pac archive (", 0), 0u) << r.err;
    write_bytes(dir.file(archive), bytes_of("short"));
    r = run_program("arcspill", {archive}, dir.path);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, shown + ": archive of 5 bytes is shorter than its 12-byte header\n");
    write_bytes(dir.file("x.pac"), build_pac({{"a.txt", bytes_of("a")}}, {}));
    r = run_program("arcpack", {"extract", "x.pac", "b\x1b.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcpack: b\\x1B.txt: not in x.pac\n");
}

}  // namespace
