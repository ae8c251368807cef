// The modder's workbench end to end: create keeping what the game expects (--like,
// --first-word), file lists (-T, --null, -C), names in UTF-8, list --json, and update.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

#include "arcpack_fixture.h"
#include "io_primitives.h"
#include "le_bytes.h"
#include "pac_format.h"
#include "pac_reader.h"
#include "pac_writer.h"

namespace {

// One hiragana character in two encodings: the bytes 82 A0 in Shift-JIS, as an archive's directory
// holds it, and E3 81 82 in UTF-8, as a file name or JSON output holds it. The name tests put one
// form in and look for the other in the result. The byte 82 alone is a Shift-JIS lead byte with
// nothing after it, which these tests use as a name that cannot be decoded.
const std::string HIRAGANA_A_SJIS = "\x82\xa0";
const std::string HIRAGANA_A_UTF8 = "\xe3\x81\x82";

// The list output of an archive.
std::string list_of(const std::string& dir, const std::string& archive, const std::vector<std::string>& options = {})
{
    // The options go between the command and the archive name, so a caller can pass a pair such as
    // --names utf8 as two elements.
    std::vector<std::string> args = {"list"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(archive);
    RunResult r = run_program("arcpack", args, dir);
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. On a
    // failed run the caller still gets the output and its own comparison fails too.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

// Every file arcspill writes for an archive, by name.
std::vector<LooseFile> unpacked(const std::string& archive)
{
    // arcspill runs in a fresh folder, so whatever the listing finds there came from the archive.
    // The archive must therefore be given by a path that holds from another folder, which is why
    // callers pass dir.file(...) and not a bare name.
    TempDir out;
    RunResult r = run_program("arcspill", {archive}, out.path);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<LooseFile> files;
    // The files come in the listing's order, not in the order of the archive's directory; tests
    // that care about entry order compare the list output instead.
    for (const std::string& name : listing(out.path)) files.push_back({name, read_bytes(out.file(name))});
    return files;
}

// Writes an archive for each accepted spelling and checks the word twice, in the first four bytes
// of the file and in list's label. Characters go into the file in the order typed, so "PAC " (50
// 41 43 20) read as a little-endian number is 0x20434150. "1234" is both four characters and a
// number, and the number wins: 0x000004D2.
TEST(ArcpackWorkbench, FirstWordSetAndListed)
{
    struct Case {
        std::string value;
        uint32_t word;
        std::string label;
    } cases[] = {
        {"PAC ", 0x20434150u, "0x20434150 \"PAC \""},
        {"0", 0, "0x00000000"},
        {"4294967295", 0xFFFFFFFFu, "0xFFFFFFFF"},
        {"0x20434150", 0x20434150u, "0x20434150 \"PAC \""},
        {"0XFF", 0xFF, "0x000000FF"},
        {"1234", 1234, "0x000004D2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        write_loose_files(dir, {{"a", bytes_of("abc")}});
        RunResult r = run_program("arcpack", {"create", "--first-word", c.value, "x.pac", "a"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        Bytes archive = read_bytes(dir.file("x.pac"));
        ASSERT_GE(archive.size(), 4u);
        EXPECT_EQ(load_u32le(archive.data()), c.word);
        // The entry's data starts at 88: a 12-byte header and one directory record of 76 bytes.
        // The same sum gives the other offsets expected in this file, 12 + 2 * 76 = 164 for two
        // entries and 12 + 3 * 76 = 240 for three.
        EXPECT_EQ(list_of(dir.path, "x.pac"),
                  "placement: plain\nfirst word: " + c.label + "\nmethod: 0 stored\nentries: 1\na\t88\t3\t3\n");
    }
    // Each value just misses an accepted form: three and five characters, one more than the
    // largest 32-bit number, 0x without digits, nine hexadecimal digits, nothing at all, and a
    // negative number.
    for (const std::string bad : {"PAC", "PAC  ", "4294967296", "0x", "0x123456789", "", "-1"}) {
        TempDir dir;
        write_loose_files(dir, {{"a", bytes_of("abc")}});
        RunResult r = run_program("arcpack", {"create", "--first-word", bad, "x.pac", "a"}, dir.path);
        // Status 2 marks a wrong command line, as opposed to the 1 that the tests below expect
        // when the arguments are fine but the files are not.
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err, "arcpack: --first-word " + bad +
                             ": not a first word (accepted: a number 0 to 4294967295, 0x and up to 8 hexadecimal "
                             "digits, or four characters)\n");
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a"}));
    }
}

// An original archive as a game ships it: first word "PAC ", LZSS, packed directory, an
// order that is not alphabetical, a name in a folder.
Bytes original_archive()
{
    // The fields are, in order, the method, whether the directory is packed, and the first word.
    // All three differ from what create writes by default (stored, plain, 0), so a test can tell
    // that a value was taken over from this archive.
    PacWriteOptions options{PAC_METHOD_LZSS, true, 0x20434150u};
    return build_pac({{"script.txt", bytes_of("old script")},
                      {"bg\\01.bmp", bytes_of("old picture")},
                      {"credits.txt", bytes_of("old credits")}},
                     options);
}

// Packs loose files with --like and expects the original's placement, method, first word and entry
// order without naming any of them on the command line. A second run then overrides two of the
// values to show which side wins.
TEST(ArcpackWorkbench, CreateLikeAnOriginal)
{
    TempDir dir;
    write_bytes(dir.file("orig.pac"), original_archive());
    // The picture is a flat file whose name holds a backslash, so the FILE argument has the same
    // spelling as the entry. "./script.txt" has to lose its "./" before it can match the entry
    // script.txt.
    write_loose_files(dir, {{"credits.txt", bytes_of("new credits")},
                            {"script.txt", bytes_of("new script")},
                            {"bg\\01.bmp", bytes_of("new picture")},
                            {"extra.txt", bytes_of("an extra file")}});
    // FILEs in any order: the original's order, then the FILEs it does not hold.
    RunResult r = run_program(
        "arcpack", {"create", "--like", "orig.pac", "x.pac", "extra.txt", "credits.txt", "./script.txt", "bg\\01.bmp"},
        dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<LooseFile> expected = {{"script.txt", bytes_of("new script")},
                                             {"bg\\01.bmp", bytes_of("new picture")},
                                             {"credits.txt", bytes_of("new credits")},
                                             {"extra.txt", bytes_of("an extra file")}};
    // The entries are expected as script, picture, credits, extra although the command line gave
    // extra first and credits second.
    check_list(list_of(dir.path, "x.pac"), "packed", "1 lzss", expected, "0x20434150 \"PAC \"");
    EXPECT_EQ(unpacked(dir.file("x.pac")).size(), 4u);
    // Explicit options win over the original's.
    r = run_program("arcpack",
                    {"create", "--like", "orig.pac", "-m", "zlib", "--first-word", "0", "y.pac", "credits.txt",
                     "script.txt", "bg\\01.bmp"},
                    dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // Just the header lines in front of "entries:" are compared. The placement stays packed
    // because no option on this command line speaks about it, while the method and the first word
    // come from the options.
    std::string out = list_of(dir.path, "y.pac");
    EXPECT_EQ(out.substr(0, out.find("entries:")), "placement: packed\nfirst word: 0x00000000\nmethod: 3 zlib\n");
}

// Gives one FILE for an original of three entries. Both entries without a FILE are reported in the
// original's order before the run gives up, so a user sees the whole list at once; --allow-missing
// then turns the same call into a one-entry archive.
TEST(ArcpackWorkbench, CreateLikeRefusesMissingEntriesUnlessAllowed)
{
    TempDir dir;
    write_bytes(dir.file("orig.pac"), original_archive());
    write_loose_files(dir, {{"credits.txt", bytes_of("new credits")}});
    // Taken before the run and compared after it, so that a half-written x.pac or a leftover
    // temporary file would show up.
    std::vector<std::string> before = listing(dir.path);
    RunResult r = run_program("arcpack", {"create", "--like", "orig.pac", "x.pac", "credits.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "arcpack: script.txt: an entry of orig.pac with no FILE (--allow-missing leaves it out)\n"
              "arcpack: bg\\01.bmp: an entry of orig.pac with no FILE (--allow-missing leaves it out)\n"
              "arcpack: x.pac not written\n");
    EXPECT_EQ(listing(dir.path), before);
    r = run_program("arcpack", {"create", "--like", "orig.pac", "--allow-missing", "x.pac", "credits.txt"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(unpacked(dir.file("x.pac")), (std::vector<LooseFile>{{"credits.txt", bytes_of("new credits")}}));
    // An ORIGINAL that is no archive.
    write_bytes(dir.file("text.pac"), bytes_of("plain text, not an archive at all"));
    r = run_program("arcpack", {"create", "--like", "text.pac", "z.pac", "credits.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match at the start alone, so this is a test for a prefix. The rest
    // of the message, which gives the reason, is left open here.
    EXPECT_EQ(r.err.rfind("arcpack: text.pac: ", 0), 0u) << r.err;
    EXPECT_FALSE(file_exists(dir.file("z.pac")));
}

TEST(ArcpackWorkbench, FileListsAndAFolder)
{
    // 2,000 names through one list (what xargs would split across calls), NUL-separated names
    // holding a line break, names read in a folder and stored relative to it, "./" dropped.
    TempDir dir;
    // files holds the names as the archive should store them, without the five characters of
    // "game/", and in the order of the list. That order is numeric, f9.txt before f10.txt, so
    // sorting the names would give a different archive.
    std::vector<LooseFile> files;
    std::string lines, nul;
    for (int i = 0; i < 2000; ++i) {
        std::string name = "game/f" + std::to_string(i) + ".txt";
        files.push_back({name.substr(5), bytes_of("file " + std::to_string(i))});
        lines += "./" + name.substr(5) + "\n";
    }
    std::filesystem::create_directory(dir.file("game"));
    for (const LooseFile& f : files) write_bytes(dir.file("game/" + f.name), f.data);
    write_bytes(dir.file("lines.txt"), bytes_of(lines));
    // lines.txt lies beside the folder game and not in it: -C applies to the FILE names read from
    // the list, not to the path of the list itself.
    RunResult r = run_program("arcpack", {"create", "-T", "lines.txt", "-C", "game", "x.pac"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    check_list(list_of(dir.path, "x.pac"), "plain", "0 stored", files);

    write_loose_files(dir, {{"odd/a\nb", bytes_of("line break")}, {"odd/c", bytes_of("c")}, {"odd/d", bytes_of("d")}});
    // The length 8 is needed because the text holds NUL bytes; without it the string would end at
    // the first one. It covers two names, "./a\nb" and "c", each closed by its NUL.
    write_bytes(dir.file("nul.txt"), bytes_of(std::string("./a\nb\0c\0", 8)));
    r = run_program("arcpack", {"create", "-T", "nul.txt", "--null", "-C", "odd", "y.pac", "d"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // The names from the list come first and the argument d after them. The line break inside the
    // first name is printed as \x0A, which keeps the list output at one line for each entry.
    check_list(list_of(dir.path, "y.pac"), "plain", "0 stored",
               {{"a\\x0Ab", bytes_of("line break")}, {"c", bytes_of("c")}, {"d", bytes_of("d")}});
    // The same FILE from the list and as an argument is one file given twice.
    r = run_program("arcpack", {"create", "-T", "nul.txt", "--null", "-C", "odd", "y.pac", "c"}, dir.path);
    // y.pac is still there from the run before, so this case checks the status and the message and
    // not that the file is absent.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcpack: c: given twice\narcpack: y.pac not written\n");

    // A list that cannot be read writes nothing.
    r = run_program("arcpack", {"create", "-T", "missing.txt", "z.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcpack: missing.txt: cannot be read (No such file or directory)\narcpack: z.pac not written\n");
    EXPECT_FALSE(file_exists(dir.file("z.pac")));

    // A name from a list is printed with its control bytes as \xNN, so that it cannot retitle
    // the terminal; the list's other names are still checked.
    write_bytes(dir.file("escapes.txt"), bytes_of("gone\x1b]0;title\x07.txt\nalso\x7f\n"));
    r = run_program("arcpack", {"create", "-T", "escapes.txt", "e.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    // Both names of the list are reported although the first one already failed, and the escape,
    // bell and delete bytes appear as \x1B, \x07 and \x7F.
    EXPECT_EQ(r.err,
              "arcpack: gone\\x1B]0;title\\x07.txt: cannot be read (No such file or directory)\n"
              "arcpack: also\\x7F: cannot be read (No such file or directory)\n"
              "arcpack: e.pac not written\n");
    EXPECT_FALSE(file_exists(dir.file("e.pac")));
}

TEST(ArcpackWorkbench, NamesInUtf8)
{
    // The archive's names are Shift-JIS; with --names utf8 the files are named in UTF-8.
    TempDir dir;
    // The kana name exists on disk in UTF-8 alone, so create has to open the file under that name
    // and store the other encoding in the directory.
    write_loose_files(dir, {{HIRAGANA_A_UTF8 + ".txt", bytes_of("a")}, {"plain.txt", bytes_of("p")}});
    RunResult r =
        run_program("arcpack", {"create", "--names", "utf8", "x.pac", HIRAGANA_A_UTF8 + ".txt", "plain.txt"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // Without --names the list prints the name's bytes as the archive holds them, which shows what
    // create really stored; the second list converts them back.
    std::string raw = list_of(dir.path, "x.pac");
    // The line break in front and the tab behind tie the match to a whole name column, so a longer
    // name that merely contains these bytes would not pass.
    EXPECT_NE(raw.find("\n" + HIRAGANA_A_SJIS + ".txt\t"), std::string::npos) << raw;
    std::string utf8 = list_of(dir.path, "x.pac", {"--names", "utf8"});
    EXPECT_NE(utf8.find("\n" + HIRAGANA_A_UTF8 + ".txt\t"), std::string::npos) << utf8;
    // A file name with no code page 932 form is an error for that FILE; nothing is written.
    write_loose_files(dir, {{"caf\xc3\xa9.txt", bytes_of("e")}});
    // The bytes C3 A9 are valid UTF-8 for an accented e, so it is the second half of the message
    // that applies here: the character has no place in code page 932.
    r = run_program("arcpack", {"create", "--names", "utf8", "y.pac", "caf\xc3\xa9.txt", "plain.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "arcpack: caf\xc3\xa9.txt: name is not valid UTF-8 or has no code page 932 (Shift-JIS) form\n"
              "arcpack: y.pac not written\n");
    EXPECT_FALSE(file_exists(dir.file("y.pac")));
    // An entry name that is not Shift-JIS: listed with its bytes from 0x80 up as \xNN (the run's
    // output stays UTF-8), reported, status 1.
    write_bytes(dir.file("bad.pac"), build_pac({{"\x82", bytes_of("x")}, {"ok", bytes_of("y")}}, {}));
    r = run_program("arcpack", {"list", "--names", "utf8", "bad.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    // The undecodable name does not stop the listing: its row and the row after it are printed in
    // full, and the status and the error line alone tell of the problem.
    EXPECT_EQ(
        r.out,
        "placement: plain\nfirst word: 0x00000000\nmethod: 0 stored\nentries: 2\n\\x82\t164\t1\t1\nok\t165\t1\t1\n");
    EXPECT_EQ(r.err, "arcpack: \\x82: name is not valid code page 932 (Shift-JIS) (listed with its bytes as \\xNN)\n");
}

TEST(ArcpackWorkbench, ListAsJson)
{
    TempDir dir;
    // Each name tests one thing about the JSON output: characters that need a backslash (a quote
    // and a backslash) beside a two-byte character, a name that cannot be decoded, and a tab, here
    // on an empty file.
    write_bytes(dir.file("x.pac"),
                build_pac({{HIRAGANA_A_SJIS + "\"q\\", bytes_of("abc")}, {"\x82", bytes_of("d")}, {"t\tb", {}}},
                          {PAC_METHOD_STORED, false, 0x20434150u}));
    RunResult r = run_program("arcpack", {"list", "--json", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // first_word is the decimal form of 0x20434150. An undecodable name becomes null, and name_hex
    // still carries its exact bytes, so nothing is lost and the status stays 0, unlike list
    // --names utf8. The empty file takes one stored byte with an unpacked size of 0.
    EXPECT_EQ(r.out,
              "{\"placement\":\"plain\",\"first_word\":541278544,\"method\":0,\"method_name\":\"stored\","
              "\"entry_count\":3,\n\"entries\":[\n"
              "{\"name\":\"" +
                  HIRAGANA_A_UTF8 +
                  "\\\"q\\\\\",\"name_hex\":\"82a022715c\",\"offset\":240,"
                  "\"stored_size\":3,\"unpacked_size\":3},\n"
                  "{\"name\":null,\"name_hex\":\"82\",\"offset\":243,\"stored_size\":1,\"unpacked_size\":1},\n"
                  "{\"name\":\"t\\u0009b\",\"name_hex\":\"740962\",\"offset\":244,\"stored_size\":1,"
                  "\"unpacked_size\":0}]}\n");
}

// Runs list and verify on files that are not archives and on one that is damaged. The hint belongs
// to the first kind; on a damaged archive it would mislead the user.
TEST(ArcpackWorkbench, PlainlyNoArchiveGetsAHint)
{
    TempDir dir;
    // The end of this text decides the number in the expected message. Its last four bytes,
    // "lve+", are read as a little-endian packed directory length: 0x2B65766C is 728069740, far
    // more than the file holds. Changing the last four characters changes the message.
    write_bytes(dir.file("text.pac"), bytes_of("plain text, not an archive at all, twelve+"));
    write_bytes(dir.file("short.pac"), bytes_of("PAC "));
    write_bytes(dir.file("empty.pac"), {});
    // A real archive cut short is damage, not a foreign file: no hint.
    Bytes cut = build_pac({{"a", Bytes(1000, 'a')}}, {PAC_METHOD_STORED, false, 0});
    // The whole archive has 88 + 1000 bytes. Cutting it to 500 keeps the header and the directory
    // record intact and loses part of the entry's data.
    cut.resize(500);
    write_bytes(dir.file("cut.pac"), cut);
    const std::pair<std::string, std::string> cases[] = {
        {"text.pac",
         "arcpack: text.pac: packed directory length 728069740 runs past the start of the archive "
         "(not a .pac archive?)\n"},
        {"short.pac", "arcpack: short.pac: shorter than the 12-byte header (4 bytes; not a .pac archive?)\n"},
        {"empty.pac", "arcpack: empty.pac: shorter than the 12-byte header (0 bytes; not a .pac archive?)\n"},
        {"cut.pac", ""},
    };
    for (const auto& [name, err] : cases) {
        for (const std::string command : {"list", "verify"}) {
            SCOPED_TRACE(name + " " + command);
            RunResult r = run_program("arcpack", {command, name}, dir.path);
            // An empty err marks the damaged archive. For it just the absence of the hint is
            // checked, not the status or what else the command prints.
            if (err.empty()) {
                EXPECT_EQ(r.err.find("not a .pac archive?"), std::string::npos) << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, err);
        }
    }
}

}  // namespace

namespace {

// The stored bytes of every entry of an archive, by directory order.
std::vector<Bytes> stored_bytes(const Bytes& archive, PacDirectory& directory)
{
    // The directory reader works on a descriptor, so the bytes in memory go through a temporary
    // file first. The caller also gets the directory back through the reference, for checks on the
    // header and the placement.
    TempDir dir;
    write_bytes(dir.file("a.pac"), archive);
    UniqueFd fd(io_open(dir.file("a.pac"), O_RDONLY));
    std::string why;
    EXPECT_TRUE(read_pac_directory(fd.get(), archive.size(), directory, why)) << why;
    std::vector<Bytes> stored;
    // Each entry's range is cut out of the archive as it stands, still encoded. The offset and
    // size must lie inside the archive, so this is for whole archives and not for truncated ones.
    for (const PacEntry& e : directory.entries)
        stored.emplace_back(archive.begin() + e.offset, archive.begin() + e.offset + e.stored_size);
    return stored;
}

// Replaces one entry, appends another and keeps two. The kept ones are compared by their stored
// bytes and not just by their unpacked content, since decoding and encoding them again could give
// the same content from other bytes.
TEST(ArcpackWorkbench, UpdateReplacesAndAppendsAndCopiesTheRest)
{
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        PacWriteOptions options{PAC_METHOD_LZSS, packed, 0x20434150u};
        // "keep.bin" is stored by a foreign packer's LZSS stream (all literals), which arcpack
        // would encode differently: a verbatim copy keeps it as it is.
        Bytes foreign = {0xFF, 'k', 'e', 'e', 'p', ' ', 'm', 'e', ' '};
        Bytes original = build_pac(
            {{"a.txt", bytes_of("old a")}, {"keep.bin", bytes_of("keep me ")}, {"b.txt", bytes_of("old b")}}, options);
        PacDirectory before;
        std::vector<Bytes> old_stored = stored_bytes(original, before);
        // The foreign stream is also 9 bytes, one flag byte and the eight characters of "keep me
        // ". Equal length lets it overwrite the entry in place while the directory's offsets and
        // sizes stay true, so the test stops here if the lengths ever differ.
        ASSERT_EQ(before.entries[1].stored_size, 9u) << "the fixture's second entry is 9 literal bytes";
        std::copy(foreign.begin(), foreign.end(), original.begin() + before.entries[1].offset);
        TempDir dir;
        write_bytes(dir.file("x.pac"), original);
        write_loose_files(dir, {{"b.txt", bytes_of("new b, longer than before")}, {"new.txt", bytes_of("new")}});
        // The new file is named before the replaced one, yet b.txt must stay the third entry and
        // new.txt become the fourth: a replacement keeps its place, and new names go to the end.
        RunResult r = run_program("arcpack", {"update", "x.pac", "new.txt", "./b.txt"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"b.txt", "new.txt", "x.pac"}));
        Bytes updated = read_bytes(dir.file("x.pac"));
        PacDirectory after;
        std::vector<Bytes> new_stored = stored_bytes(updated, after);
        EXPECT_EQ(after.header.first_word, 0x20434150u);
        EXPECT_EQ(after.header.method, PAC_METHOD_LZSS);
        EXPECT_EQ(after.placement, packed ? PAC_PLACEMENT_PACKED : PAC_PLACEMENT_PLAIN);
        ASSERT_EQ(after.entries.size(), 4u);
        // Entries are compared by index, which works because the kept ones stay at 0 and 1 even if
        // their offsets move.
        EXPECT_EQ(new_stored[0], old_stored[0]);
        EXPECT_EQ(new_stored[1], foreign);
        check_list(list_of(dir.path, "x.pac"), packed ? "packed" : "plain", "1 lzss",
                   {{"a.txt", bytes_of("old a")},
                    {"keep.bin", bytes_of("keep me ")},
                    {"b.txt", bytes_of("new b, longer than before")},
                    {"new.txt", bytes_of("new")}},
                   "0x20434150 \"PAC \"");
        // Here the files are in the listing's order, with b.txt before keep.bin, while the check
        // above has them in the archive's order.
        EXPECT_EQ(unpacked(dir.file("x.pac")), (std::vector<LooseFile>{{"a.txt", bytes_of("old a")},
                                                                       {"b.txt", bytes_of("new b, longer than before")},
                                                                       {"keep.bin", bytes_of("keep me ")},
                                                                       {"new.txt", bytes_of("new")}}));
        r = run_program("arcpack", {"verify", "x.pac"}, dir.path);
        EXPECT_EQ(r.out, "x.pac: 4 entries, all sound\n");
    }
}

// Combines the options that change a FILE's name on its way to an entry name: the folder of -C is
// left off, "./" is dropped, UTF-8 becomes Shift-JIS and a slash becomes a backslash.
TEST(ArcpackWorkbench, UpdateWithListsFoldersAndUtf8Names)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac({{HIRAGANA_A_SJIS + ".txt", bytes_of("old")}, {"z", bytes_of("z")}},
                                             {PAC_METHOD_HUFFMAN, false, 7}));
    write_loose_files(dir,
                      {{"work/" + HIRAGANA_A_UTF8 + ".txt", bytes_of("new kana")}, {"work/sub/n.txt", bytes_of("n")}});
    // The list lies outside work although its names are relative to work, and -C stands before -T
    // in the call: the folder does not apply to the list's own path in this order either.
    write_bytes(dir.file("list"), bytes_of("./" + HIRAGANA_A_UTF8 + ".txt\nsub/n.txt\n"));
    RunResult r = run_program("arcpack", {"update", "--names", "utf8", "-C", "work", "-T", "list", "x.pac"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // The kana file replaces the first entry instead of being appended, so its name must be
    // converted before it is looked up. The method and the first word 7 come from the old archive,
    // as update is given neither.
    check_list(list_of(dir.path, "x.pac"), "plain", "2 huffman",
               {{HIRAGANA_A_SJIS + ".txt", bytes_of("new kana")}, {"z", bytes_of("z")}, {"sub\\n.txt", bytes_of("n")}},
               "0x00000007");
}

// One update that must be refused. archive is the content of x.pac before the run and has to be
// its content afterwards; files follow "update x.pac" on the command line; err leaves out the
// closing "x.pac not updated" line, which the loop adds for each case.
struct UpdateRefusal {
    std::string label;
    Bytes archive;
    std::vector<std::string> files;
    std::string err;
};

TEST(ArcpackWorkbench, UpdateRefusalsWriteNothing)
{
    const Bytes good = build_pac({{"a.txt", bytes_of("a")}, {"b.txt", bytes_of("b")}}, {});
    // The archive has 166 bytes: two one-byte entries at 164 and 165. Without the last byte b.txt
    // is incomplete, and an update of a.txt has to copy b.txt, so the damage matters even though
    // the user did not name that entry.
    Bytes truncated = good;
    truncated.pop_back();
    const UpdateRefusal cases[] = {
        {"missing FILE",
         good,
         {"a.txt", "missing.txt"},
         "arcpack: missing.txt: cannot be read (No such file or directory)\n"},
        // A folder is walked; a FIFO given as FILE is refused.
        {"a FIFO", good, {"fifo"}, "arcpack: fifo: not a regular file\n"},
        {"given twice", good, {"a.txt", "./a.txt"}, "arcpack: a.txt: given twice\n"},
        {"new name leaves",
         good,
         {"../a.txt"},
         "arcpack: ../a.txt: name leaves the current directory (give -C DIR and a path beneath it)\n"},
        {"the archive itself", good, {"x.pac"}, "arcpack: x.pac: is the archive being written\n"},
        {"a damaged entry to copy",
         truncated,
         {"a.txt"},
         "arcpack: b.txt: truncated: its stored bytes run past the end of the archive\n"},
        // No extractor writes a file and a folder of one name (here flat files whose names hold
        // '\\', as arcspill writes them on this system).
        {"a new name beneath an entry",
         good,
         {"a.txt\\x"},
         "arcpack: a.txt\\x: would be in a folder that is the file a.txt (no extractor writes both)\n"},
        {"a new name that is a folder of entries",
         build_pac({{"d\\e.txt", bytes_of("e")}}, {}),
         {"d"},
         "arcpack: d: would be a folder of d\\e.txt and a file (no extractor writes both)\n"},
        {"two new names, a file and its folder",
         good,
         {"n", "n\\x"},
         "arcpack: n\\x: would be in a folder that is the file n (no extractor writes both)\n"},
    };
    for (const UpdateRefusal& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_bytes(dir.file("x.pac"), c.archive);
        // One set of files serves all the cases, so that the names which clash with an entry or
        // with each other do exist on disk and are refused for the clash, not because they cannot
        // be read.
        write_loose_files(dir, {{"a.txt", bytes_of("new a")},
                                {"sub/in", bytes_of("in")},
                                {"a.txt\\x", bytes_of("x")},
                                {"d", bytes_of("d")},
                                {"n", bytes_of("n")},
                                {"n\\x", bytes_of("x")}});
        // Opening a FIFO for reading normally waits until someone writes to it, and nobody does
        // here, so a run that simply opened its FILE would hang instead of failing.
        ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
        std::vector<std::string> before = listing(dir.path);
        std::vector<std::string> args = {"update", "x.pac"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        RunResult r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err + "arcpack: x.pac not updated\n");
        EXPECT_EQ(listing(dir.path), before);
        EXPECT_EQ(read_bytes(dir.file("x.pac")), c.archive);
    }
    TempDir dir;
    write_bytes(dir.file("x.pac"), bytes_of("not an archive, just some text"));
    write_loose_files(dir, {{"a.txt", bytes_of("new a")}});
    RunResult r = run_program("arcpack", {"update", "x.pac", "a.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    // The start and the closing hint are checked apart, which leaves out the reason between them,
    // as that depends on the bytes of the text.
    EXPECT_EQ(r.err.rfind("arcpack: x.pac: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(not a .pac archive?)\n"), std::string::npos) << r.err;
    EXPECT_EQ(read_bytes(dir.file("x.pac")), bytes_of("not an archive, just some text"));
}

TEST(ArcpackWorkbench, EveryFailedWriteOfUpdateLeavesTheArchive)
{
    // Each write, flush, close and rename in turn fails: status 1, one message, the archive as
    // it was, no temporary file. For lack of room the message names the archive, never the
    // temporary file; for another error the temporary file and the error. Then an interrupt at
    // each write. The entry kept is copied inside the kernel (copy_file_range, whose write
    // fails as the others do), or through a buffer where the system cannot copy (EXDEV).
    for (bool packed : {false, true}) {
        // The empty string leaves copy_file_range as the system has it; EXDEV makes it report that
        // it cannot copy between the files, which sends the kept entry through the buffer.
        for (const std::string copy_error : {"", "EXDEV"}) {
            SCOPED_TRACE(std::string(packed ? "packed" : "plain") + " " + copy_error);
            const Bytes original =
                build_pac({{"a.txt", Bytes(5000, 'a')}, {"b.txt", bytes_of("b")}}, {PAC_METHOD_ZLIB, packed, 0});
            for (const std::string error : {"ENOSPC", "EIO"}) {
                SCOPED_TRACE(error);
                long failed = 0;
                // The loop has no upper bound of its own: it moves the fault one call further each
                // time until a run ends without reaching it. That run must succeed, and the number
                // of failed runs is then the number of calls that can fail.
                for (long at = 1;; ++at) {
                    SCOPED_TRACE(at);
                    TempDir dir;
                    write_bytes(dir.file("x.pac"), original);
                    write_loose_files(dir, {{"b.txt", Bytes(3000, 'b')}, {"c.txt", bytes_of("c")}});
                    WriteFault fault;
                    fault.at = at;
                    fault.error = error;
                    fault.copy_error = copy_error;
                    bool hit = false;
                    RunResult r =
                        run_program_with_fault("arcpack", {"update", "x.pac", "b.txt", "c.txt"}, dir.path, fault, hit);
                    if (!hit) {
                        EXPECT_EQ(r.status, 0) << r.err;
                        break;
                    }
                    ++failed;
                    EXPECT_EQ(r.status, 1);
                    EXPECT_EQ(r.out, "");
                    if (error == "ENOSPC") {
                        EXPECT_EQ(r.err, "arcpack: x.pac not updated: no space left on device\n");
                    } else {
                        // The temporary file's full name is not known beforehand, so the message
                        // is searched for its fixed beginning and for the system's error text.
                        EXPECT_NE(r.err.find("x.pac.arcpack-"), std::string::npos) << r.err;
                        EXPECT_NE(r.err.find(" (Input/output error)\n"), std::string::npos) << r.err;
                    }
                    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"b.txt", "c.txt", "x.pac"}));
                    EXPECT_EQ(read_bytes(dir.file("x.pac")), original);
                }
                // The head, the copied entry, two new ones, the directory, the flush, the close, the
                // rename.
                EXPECT_EQ(failed, 8);
            }
            // With calls limited to write and pwrite, the flush, the close, the rename and the
            // kernel's copy no longer count. That leaves four writes: the head, two new entries
            // and the directory. So 4 can be reached in both copy modes; the buffered copy adds a
            // fifth.
            for (long at : {1L, 2L, 4L}) {
                TempDir dir;
                write_bytes(dir.file("x.pac"), original);
                write_loose_files(dir, {{"b.txt", Bytes(3000, 'b')}, {"c.txt", bytes_of("c")}});
                WriteFault fault;
                fault.at = at;
                fault.calls = "write,pwrite";
                fault.signal = SIGTERM;
                bool hit = false;
                RunResult r =
                    run_program_with_fault("arcpack", {"update", "x.pac", "b.txt", "c.txt"}, dir.path, fault, hit);
                EXPECT_TRUE(hit);
                // 128 plus the signal's number is how a shell reports a process ended by a signal,
                // 143 for SIGTERM on Linux. The listing below shows that the temporary file is
                // gone even so.
                EXPECT_EQ(r.status, 128 + SIGTERM);
                EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"b.txt", "c.txt", "x.pac"}));
                EXPECT_EQ(read_bytes(dir.file("x.pac")), original);
            }
        }
    }
}

}  // namespace

namespace {

// The entry names of an archive, in order, as list prints them.
std::vector<std::string> entry_names_of(const std::string& dir, const std::string& archive)
{
    RunResult r = run_program("arcpack", {"list", archive}, dir);
    std::vector<std::string> names;
    size_t at = 0;
    // Skips the four header lines: placement, first word, method and entry count. If the output is
    // empty, find gives npos and adding 1 wraps to 0, so at stays 0 and no names are returned.
    for (int header = 0; header < 4; ++header) at = r.out.find('\n', at) + 1;
    // A name runs up to the first tab of its line. The loop ends because the last line also closes
    // with a line break, which puts at exactly at the end of the output.
    while (at < r.out.size()) {
        const size_t tab = r.out.find('\t', at);
        names.push_back(r.out.substr(at, tab - at));
        at = r.out.find('\n', at) + 1;
    }
    return names;
}

// An update holds the archive from its reading to its rename: a second one waits and then
// reads what the first wrote, so no update is lost; with --no-wait it fails instead.
TEST(ArcpackWorkbench, AFailedCopyOfAKeptEntryIsAFailedWrite)
{
    // The kept entries' bytes go from the old archive to the new one through copy_file_range;
    // when it fails, update fails as for any other write: one line for lack of room, the
    // temporary file and the error otherwise, the archive as it was.
    struct Case {
        // For the two errors about room, err is the whole output. For EIO it is only the end,
        // because the line begins with the temporary file's name, which varies.
        std::string error, err;
    } cases[] = {
        {"ENOSPC", "arcpack: x.pac not updated: no space left on device\n"},
        {"EDQUOT", "arcpack: x.pac not updated: disk quota exceeded\n"},
        {"EIO", " (Input/output error)\narcpack: x.pac not updated\n"},
    };
    // b.txt is replaced, so kept.bin is the one entry to copy and the fault below can hit no other
    // entry.
    const Bytes original = build_pac({{"kept.bin", Bytes(70000, 'k')}, {"b.txt", bytes_of("b")}}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TempDir dir;
        write_bytes(dir.file("x.pac"), original);
        write_loose_files(dir, {{"b.txt", bytes_of("new b")}});
        WriteFault fault;
        fault.calls = "copy";
        fault.error = c.error;
        bool hit = false;
        RunResult r = run_program_with_fault("arcpack", {"update", "x.pac", "b.txt"}, dir.path, fault, hit);
        EXPECT_TRUE(hit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        if (c.error == "EIO") {
            EXPECT_EQ(r.err.rfind("Could not write x.pac.arcpack-", 0), 0u) << r.err;
            // Subtracting the sizes would wrap round if the message were shorter than the expected
            // ending, and substr would then throw, so a short message stops the test here.
            ASSERT_GE(r.err.size(), c.err.size());
            EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err);
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"b.txt", "x.pac"}));
        EXPECT_EQ(read_bytes(dir.file("x.pac")), original);
    }
}

// Checks first that --no-wait fails while the archive is locked, then lets two updates run at once
// and expects the work of both in the result.
TEST(ArcpackWorkbench, UpdatesOfOneArchiveTakeTurns)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac({{"a.txt", bytes_of("a")}}, {}));
    write_loose_files(dir, {{"one.txt", Bytes(200000, '1')}, {"two.txt", Bytes(200000, '2')}});
    {
        // An flock belongs to the open file, so the lock held here also blocks an arcpack that
        // opens the archive itself. The inner block ends the lock's life before the rounds below,
        // whose updates wait for it.
        UniqueFd held(io_open(dir.file("x.pac"), OPEN_READ_FLAGS));
        ASSERT_EQ(flock(held.get(), LOCK_EX), 0);
        RunResult r = run_program("arcpack", {"update", "--no-wait", "x.pac", "one.txt"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "arcpack: x.pac is being changed by another arcpack\n");
        r = run_program("arcpack", {"create", "--no-wait", "x.pac", "one.txt"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "arcpack: x.pac is being changed by another arcpack\n");
    }
    // Neither refused run may have added one.txt or replaced the archive.
    EXPECT_EQ(entry_names_of(dir.path, "x.pac"), std::vector<std::string>{"a.txt"});
    // Which update gets the lock first is up to the scheduler, so the race is run several times,
    // each from a fresh one-entry archive.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        write_bytes(dir.file("x.pac"), build_pac({{"a.txt", bytes_of("a")}}, {PAC_METHOD_LZSS, false, 0}));
        RunResult first, second;
        std::thread a([&] { first = run_program("arcpack", {"update", "x.pac", "one.txt"}, dir.path); });
        std::thread b([&] { second = run_program("arcpack", {"update", "x.pac", "two.txt"}, dir.path); });
        // Each thread writes its own result, and both are read after the joins, so the results
        // need no lock.
        a.join();
        b.join();
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(second.status, 0) << second.err;
        std::vector<std::string> names = entry_names_of(dir.path, "x.pac");
        // If the second update had read the archive before the first one's rename, its own rename
        // would drop the other's file and leave two names.
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0], "a.txt");
        // Both orders of the two new files are right, so they are sorted before the comparison.
        // The old entry is left out of the sort because it must stay in front.
        std::sort(names.begin() + 1, names.end());
        EXPECT_EQ(names[1], "one.txt");
        EXPECT_EQ(names[2], "two.txt");
    }
}

// The archive a run replaces stays what it was to the system: a symbolic link stays a link (its
// target is written), the mode stays, and an archive that other hard links lead to is refused
// unless --force (the new file would leave the other names with the old archive).
TEST(ArcpackWorkbench, LinksAndModeOfTheArchiveAreKept)
{
    TempDir dir;
    const Bytes old = build_pac({{"a.txt", bytes_of("a")}}, {});
    write_loose_files(dir, {{"a.txt", bytes_of("new a")}});
    ASSERT_EQ(mkdir(dir.file("game").c_str(), 0700), 0);
    write_bytes(dir.file("game/real.pac"), old);
    // Set with chmod, because the mode of a newly created file also depends on the umask of
    // whoever runs the test.
    ASSERT_EQ(chmod(dir.file("game/real.pac").c_str(), 0644), 0);
    ASSERT_EQ(symlink("game/real.pac", dir.file("link.pac").c_str()), 0);
    // create works on the archive that update has just written. Both commands end with a.txt as
    // the single entry with the new content, so one expected archive fits both.
    for (const char* command : {"update", "create"}) {
        SCOPED_TRACE(command);
        RunResult r = run_program("arcpack", {command, "link.pac", "a.txt"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat st {};
        // lstat looks at the link itself, where stat would follow it and report a regular file
        // even if the link had been kept or replaced.
        ASSERT_EQ(lstat(dir.file("link.pac").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(stat(dir.file("game/real.pac").c_str(), &st), 0);
        // The mask keeps the permission bits along with set-user-ID, set-group-ID and sticky, and
        // drops the file type that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(read_bytes(dir.file("game/real.pac")), build_pac({{"a.txt", bytes_of("new a")}}, {}));
        // The folder of the link's target is listed too, since a temporary file left beside the
        // target would not show in the link's folder.
        EXPECT_EQ(listing(dir.file("game")), std::vector<std::string>{"real.pac"});
    }

    write_bytes(dir.file("x.pac"), old);
    // The second name leads to the same file, so its link count is 2, the number the message
    // gives.
    ASSERT_EQ(link(dir.file("x.pac").c_str(), dir.file("copy.pac").c_str()), 0);
    for (const char* command : {"update", "create"}) {
        SCOPED_TRACE(command);
        RunResult r = run_program("arcpack", {command, "x.pac", "a.txt"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "arcpack: x.pac: has 2 hard links, which a new file would split; not replaced without --force\n");
        EXPECT_EQ(read_bytes(dir.file("x.pac")), old);
    }
    RunResult r = run_program("arcpack", {"update", "--force", "x.pac", "a.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir.file("x.pac")), build_pac({{"a.txt", bytes_of("new a")}}, {}));
    // This is the split that the refusal warns of: x.pac now leads to a new file, while copy.pac
    // still leads to the old one.
    EXPECT_EQ(read_bytes(dir.file("copy.pac")), old);
}

}  // namespace
