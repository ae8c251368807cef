/*
 * Runs the arcpack and arcspill programs in temporary folders and compares exit status, both
 * output streams and the files left behind with expected values. On the main path loose files go
 * through create, list, verify and arcspill and must come back byte for byte, for each method and
 * directory placement. Other tests build archives in memory or alter bytes of a finished one, then
 * check what list or verify says about them. The tests share constants and helpers but no written
 * files, so they can run in any order. Throughout, status 0 means success, 1 a failed operation or
 * an unsound archive, and 2 a refused command line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "arcpack_fixture.h"
#include "le_bytes.h"
#include "pac_format.h"
#include "pac_writer.h"

namespace {

struct MethodCase {
    // Passed as the value of -m; the label below must name the same method, since round_trip uses
    // one to create and the other to check.
    std::string option;
    std::string label;  // as list prints it
};

// The five named methods, with the numbers 0 to 4 that list prints before each name. The
// round-trip test runs its whole collection of file sets once per row and placement, so a new row
// is covered there without further code.
const MethodCase METHODS[] = {
    {"stored", "0 stored"},
    {"lzss", "1 lzss"},
    {"huffman", "2 huffman"},
    {"zlib", "3 zlib"},
    {"zlib-or-stored", "4 zlib-or-stored"},
};

// Builds the argument list for create: options first, then the archive, then the files in their
// given order, which is also the order of the entries. No "--" is put before the operands, so the
// names in files must not begin with '-'.
std::vector<std::string> create_args(const std::string& method, bool packed, const std::string& archive,
                                     const std::vector<LooseFile>& files)
{
    // Folders joined by '/', which arcspill on this system writes into the folders made for it
    // (the default '\\' makes one flat file there, as the games' archives do).
    std::vector<std::string> args = {"create", "-m", method, "--separator", "slash"};
    if (packed) args.push_back("--packed-directory");
    // An archive of no entries comes from an empty list (standard input is empty): without a
    // FILE and without a list create refuses to run.
    if (files.empty()) args.insert(args.end(), {"-T", "-"});
    args.push_back(archive);
    for (const LooseFile& f : files) args.push_back(f.name);
    return args;
}

// create, then list, verify and arcspill in a fresh folder: every file back byte for byte.
void round_trip(const std::vector<LooseFile>& files, const MethodCase& method, bool packed)
{
    // The trace is attached to each failure below until the function returns; without it a failing
    // check would not tell which of the many method and placement pairs was running.
    SCOPED_TRACE("method " + method.option + (packed ? " packed" : " plain"));
    TempDir src;
    write_loose_files(src, files);
    RunResult r = run_program("arcpack", create_args(method.option, packed, "x.pac", files), src.path);
    // A fatal check leaves only this function, so the caller still goes on to the next
    // combination; the steps after it would be pointless without an archive.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::vector<std::string> expected_src;
    for (const LooseFile& f : files) {
        // Adds the file and each folder above it, because the listing shows folders as well:
        // "sub/deep/a.txt" gives itself, "sub/deep" and "sub", and the empty parent then ends the
        // loop. The names must be relative, since the parent of "/" is "/" again and the loop
        // would not end.
        for (std::filesystem::path p = f.name; !p.empty(); p = p.parent_path()) expected_src.push_back(p.string());
    }
    expected_src.push_back("x.pac");
    std::sort(expected_src.begin(), expected_src.end());
    // Files in one folder push that folder once each. unique drops only neighbouring duplicates,
    // so the sort has to come first; the sorted order is also what the comparison with listing
    // relies on.
    expected_src.erase(std::unique(expected_src.begin(), expected_src.end()), expected_src.end());
    EXPECT_EQ(listing(src.path), expected_src) << "no temporary file left behind";

    r = run_program("arcpack", {"list", "x.pac"}, src.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    check_list(r.out, packed ? "packed" : "plain", method.label, files);

    r = run_program("arcpack", {"verify", "x.pac"}, src.path);
    EXPECT_EQ(r.status, 0);
    // The count comes from the input, so the set without files expects "x.pac: 0 entries, all
    // sound".
    EXPECT_EQ(r.out, "x.pac: " + std::to_string(files.size()) + " entries, all sound\n");
    EXPECT_EQ(r.err, "");

    TempDir out;
    for (const LooseFile& f : files)
        std::filesystem::create_directories(std::filesystem::path(out.file(f.name)).parent_path());
    // arcspill writes into its working directory, so it runs in the fresh folder and gets the
    // archive by its path in the other one. The output can then hold nothing left over from the
    // sources.
    r = run_program("arcspill", {src.file("x.pac")}, out.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // The unpacked folder should match the source folder apart from the archive itself. The find
    // cannot miss, as "x.pac" was added above; erasing at the end position would be undefined.
    expected_src.erase(std::find(expected_src.begin(), expected_src.end(), "x.pac"));
    EXPECT_EQ(listing(out.path), expected_src);
    // Comparing inside EXPECT_TRUE makes a failure print the file's name instead of the contents
    // of two buffers that may be 100000 bytes long.
    for (const LooseFile& f : files) EXPECT_TRUE(read_bytes(out.file(f.name)) == f.data) << f.name;
}

TEST(ArcpackProgram, RoundTripsThroughArcspill)
{
    // Each set aims at a different edge: no entries at all, a file of zero bytes, long runs that
    // compress well, seeded data, and names with folders, Shift-JIS bytes, 63 characters or a
    // one-byte content. With the noise set and the three seeded sets added below there are nine,
    // so the loops at the end make 5 * 2 * 9 = 90 round trips.
    std::vector<std::vector<LooseFile>> sets = {
        {},
        {{"empty", {}}},
        {{"run.bin", Bytes(100000, 0x41)}, {"zeros.bin", Bytes(5000, 0)}},
        {{"noise.bin", seeded_files(1, 1)[0].data}},
        {{"sub/deep/a.txt", bytes_of("in a folder\n")},
         {"\x82\xa0\x82\xa2.txt", bytes_of("Shift-JIS name")},
         {std::string(63, 'n'), bytes_of("longest name")},
         {"dup", bytes_of("x")}},
    };
    {
        std::vector<LooseFile> noise = {{"noise64k.bin", Bytes(65536)}};
        uint32_t v = 12345;
        // A linear congruential generator: v wraps modulo 2^32, which is defined for unsigned
        // arithmetic, and bits 16 to 23 become the byte because the lowest bits of such a
        // generator repeat after short periods. The fixed start value gives the same 65536 bytes
        // on each run, so a failure can be repeated.
        for (uint8_t& b : noise[0].data) b = static_cast<uint8_t>((v = v * 1103515245 + 12345) >> 16);
        sets.push_back(noise);
    }
    // The second argument grows with the seed: 9, 14 and 19 for seeds 1, 2 and 3.
    for (uint32_t seed = 1; seed <= 3; ++seed) sets.push_back(seeded_files(seed, 4 + seed * 5));
    for (const MethodCase& m : METHODS)
        for (bool packed : {false, true})
            for (const std::vector<LooseFile>& files : sets) round_trip(files, m, packed);
}

// Checks the method used when none is given, the options in the opposite order to create_args, and
// a file name that looks like an option.
TEST(ArcpackProgram, DefaultsAndOptionOrder)
{
    // Without -m the entries are stored; options may come in either order; "--" ends them.
    TempDir dir;
    write_loose_files(dir, {{"a", bytes_of("abc")}, {"-b", bytes_of("dash")}});
    RunResult r = run_program("arcpack", {"create", "x.pac", "a"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_program("arcpack", {"list", "x.pac"}, dir.path);
    // The fields after the name are offset, stored size and unpacked size. The offset 88 is the
    // 12-byte header plus one 76-byte directory entry, and both sizes are 3 because "abc" is
    // stored as it is.
    EXPECT_EQ(r.out, "placement: plain\nfirst word: 0x00000000\nmethod: 0 stored\nentries: 1\na\t88\t3\t3\n");
    // 88 bytes before the data plus the 3 bytes of "abc".
    EXPECT_EQ(read_bytes(dir.file("x.pac")).size(), 91u);
    // After "--" the name "-b" is taken as a file; before it, it would be read as an option.
    r = run_program("arcpack", {"create", "--packed-directory", "-m", "lzss", "--", "y.pac", "-b"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_program("arcpack", {"list", "y.pac"}, dir.path);
    // The four bytes of "dash" hold nothing to repeat, so LZSS makes them longer: 5 stored bytes
    // for 4 unpacked. The entry keeps its method all the same.
    EXPECT_EQ(r.out, "placement: packed\nfirst word: 0x00000000\nmethod: 1 lzss\nentries: 1\n-b\t80\t5\t4\n");
}

TEST(ArcpackProgram, ReplacesAnExistingArchive)
{
    // An archive is replaced; so is any other file, but only with --force.
    const Bytes old_archive = build_pac({{"old", bytes_of("old contents")}}, {PAC_METHOD_LZSS, true, 7});
    // The first pass starts from a real archive and needs no option; the second starts from plain
    // text, which create replaces only when told to.
    for (const Bytes& old : {old_archive, bytes_of("old contents")}) {
        TempDir dir;
        write_loose_files(dir, {{"a", bytes_of("new")}});
        write_bytes(dir.file("x.pac"), old);
        std::vector<std::string> args = {"create", "x.pac", "a"};
        // Inserting at begin() + 1 puts the option right after the command word: create --force
        // x.pac a.
        if (old != old_archive) args.insert(args.begin() + 1, "--force");
        RunResult r = run_program("arcpack", args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Bytes archive = read_bytes(dir.file("x.pac"));
        // The old archive was LZSS with a packed directory. A size of exactly 91, that is 12 + 76
        // + 3, shows that the new one took over neither setting and kept none of the old bytes.
        ASSERT_EQ(archive.size(), 91u);
        EXPECT_EQ(string_of(Bytes(archive.begin() + 88, archive.end())), "new");
        // Only the source and the archive may remain, so a temporary file left by the replacement
        // would fail here.
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a", "x.pac"}));
    }
}

// Checks that a refused create or update leaves the folder as it was, and that the message
// explains why the target was not accepted as an archive.
TEST(ArcpackProgram, CreateNeverReplacesAFileThatIsNoArchive)
{
    // The archive given in the wrong place: "create script.txt" with no FILE is a usage error;
    // "create script.txt credits.txt out.pac" finds script.txt is no archive and leaves it.
    const Bytes script = bytes_of("The night train to the river, she said, and the credits roll.\n");
    const std::string missing_file =
        "arcpack: missing FILE (or -T LIST; -T /dev/null for an archive of no entries)\nusage: arcpack create [-m "
        "METHOD] [--packed-directory] [--first-word VALUE] [--like ORIGINAL [--allow-missing]] [-T LIST [--null]] "
        "[-C DIR] [--names utf8] [--separator backslash|slash] [--level 1..9] [-j N] [--force] [--no-wait] [--quiet] "
        "ARCHIVE FILE...\n";
    struct Case {
        std::vector<std::string> args;
        // 2 when the command line itself is incomplete, 1 when it is well formed but the target is
        // refused.
        int status;
        std::string err;
    } cases[] = {
        {{"create", "script.txt"}, 2, missing_file},
        {{"create", "-m", "lzss", "script.txt"}, 2, missing_file},
        {{"create", "script.txt", "credits.txt", "out.pac"},
         1,
         "arcpack: script.txt: exists and is not a .pac archive (packed directory length 170814572 runs past the start "
         "of the archive (not a .pac archive?)); not replaced without --force\n"},
        {{"create", "short.txt", "credits.txt"},
         1,
         "arcpack: short.txt: exists and is not a .pac archive (shorter than the 12-byte header (5 bytes; not a .pac "
         "archive?)); not replaced without --force\n"},
        {{"create", "empty.txt", "credits.txt"},
         1,
         "arcpack: empty.txt: exists and is not a .pac archive (shorter than the 12-byte header (0 bytes; not a .pac "
         "archive?)); not replaced without --force\n"},
        {{"create", "sub", "credits.txt"},
         1,
         "arcpack: sub: exists and is not a .pac archive (cannot be read (Is a directory)); not replaced without "
         "--force\n"},
        // The operands swapped: a FILE is the archive.
        {{"create", "short.txt", "credits.txt", "old.pac"},
         1,
         "arcpack: short.txt: exists and is not a .pac archive (shorter than the 12-byte header (5 bytes; not a .pac "
         "archive?)); not replaced without --force\narcpack: ARCHIVE comes first (old.pac is an archive, short.txt is "
         "not)\n"},
        {{"update", "short.txt", "old.pac"},
         1,
         "arcpack: short.txt: shorter than the 12-byte header (5 bytes; not a .pac archive?)\narcpack: ARCHIVE comes "
         "first (old.pac is an archive, short.txt is not)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        TempDir dir;
        // One file for each way of not being an archive: script.txt is long enough for a header
        // but has an impossible directory length, short.txt has 5 bytes and empty.txt none, both
        // less than the 12-byte header, and sub exists as a folder because a file is written
        // inside it. old.pac is the real archive for the swapped operands.
        write_loose_files(dir, {{"script.txt", script},
                                {"credits.txt", bytes_of("credits")},
                                {"short.txt", bytes_of("short")},
                                {"empty.txt", {}},
                                {"sub/in", bytes_of("in")},
                                {"old.pac", build_pac({{"a", bytes_of("a")}}, {})}});
        // Taken after the files are written and before the program runs, so that an added or
        // removed file shows up in the comparison.
        std::vector<std::string> before = listing(dir.path);
        RunResult r = run_program("arcpack", c.args, dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listing(dir.path), before);
        // The listing compares names alone, so the text files that the cases offer as the archive
        // are also read back to show that their contents did not change.
        EXPECT_EQ(read_bytes(dir.file("script.txt")), script);
        EXPECT_EQ(read_bytes(dir.file("short.txt")), bytes_of("short"));
        EXPECT_EQ(read_bytes(dir.file("empty.txt")), Bytes{});
    }
}

// Checks the spellings that -m accepts and refuses. A number without a method of its own, such as
// 7, is kept in the archive and listed as stored.
TEST(ArcpackProgram, MethodsInAnyCaseOrByNumber)
{
    struct Case {
        // Given to -m as it stands. 4294967295 is 2^32 - 1, the largest value that fits the 32-bit
        // method field.
        std::string value;
        std::string label;  // as list prints it
    } cases[] = {
        {"LZSS", "1 lzss"},
        {"Huffman", "2 huffman"},
        {"ZLIB-OR-STORED", "4 zlib-or-stored"},
        {"0", "0 stored"},
        {"1", "1 lzss"},
        {"3", "3 zlib"},
        {"7", "7 stored"},
        {"4294967295", "4294967295 stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        write_loose_files(dir, {{"a.txt", bytes_of("alpha alpha alpha alpha")}});
        RunResult r = run_program("arcpack", {"create", "-m", c.value, "x.pac", "a.txt"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        r = run_program("arcpack", {"list", "x.pac"}, dir.path);
        EXPECT_EQ(r.status, 0);
        // The label carries the number as well as the name, so a method 7 silently turned into 0
        // would fail here although both are stored.
        check_list(r.out, "plain", c.label, {{"a.txt", bytes_of("alpha alpha alpha alpha")}});
        TempDir out;
        r = run_program("arcspill", {dir.file("x.pac")}, out.path);
        EXPECT_EQ(r.status, 0) << r.err;
        // For 7 and 4294967295 this shows that create wrote the bytes uncompressed, as arcspill
        // gives them back unchanged.
        EXPECT_EQ(read_bytes(out.file("a.txt")), bytes_of("alpha alpha alpha alpha"));
    }
    const std::string accepted =
        "(accepted: stored, lzss, huffman, zlib, zlib-or-stored in any case, or a number 0 to 4294967295)\n";
    // Each value sits just outside a rule: an unknown word, the beginning of a real name, one more
    // than the largest number, a negative number that must not wrap round, hexadecimal, and no
    // text at all.
    for (const std::string bad : {"bogus", "lz", "4294967296", "-1", "0x1", ""}) {
        TempDir dir;
        write_loose_files(dir, {{"a.txt", bytes_of("a")}});
        RunResult r = run_program("arcpack", {"create", "-m", bad, "x.pac", "a.txt"}, dir.path);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "arcpack: -m " + bad + ": unknown method " + accepted);
        // The method is refused before an archive is written, so only the source is there.
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.txt"}));
    }
}

// Pins the help text, and the message, status and usage line for each kind of wrong command line.
// A change of wording or a new option in the program needs the same change here.
TEST(ArcpackProgram, UsageAndHelp)
{
    RunResult r = run_program("arcpack", {"--help"}, ".");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, arcpack_usage());
    // The first line is spelled out as well, so the check does not rest on the helper's text
    // alone.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
              "usage: arcpack create [-m METHOD] [--packed-directory] [--first-word VALUE] [--like ORIGINAL "
              "[--allow-missing]]");
    EXPECT_EQ(r.err, "");
    // Without arguments: the whole usage text. A wrong argument is named, then the command's
    // usage line follows when the command line's shape is wrong.
    r = run_program("arcpack", {}, ".");
    // The same text as --help, but on standard error and with status 2, because here it answers a
    // mistake and not a request.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, arcpack_usage());
    const std::string create_line =
        "usage: arcpack create [-m METHOD] [--packed-directory] [--first-word VALUE] [--like ORIGINAL "
        "[--allow-missing]] [-T LIST [--null]] [-C DIR] [--names utf8] [--separator backslash|slash] [--level 1..9] "
        "[-j N] [--force] [--no-wait] [--quiet] ARCHIVE FILE...\n";
    const std::string update_line =
        "usage: arcpack update [-T LIST [--null]] [-C DIR] [--names utf8] [-j N] [--force] [--no-wait] [--quiet] "
        "ARCHIVE FILE...\n";
    const std::string list_line = "usage: arcpack list [--json] [--sha256] [--names utf8] [-j N] ARCHIVE\n";
    const std::string verify_line = "usage: arcpack verify [--names utf8] [-j N] [--quiet] ARCHIVE\n";
    const std::string diff_line = "usage: arcpack diff [--names utf8] [-j N] ARCHIVE OTHER\n";
    const std::string no_file = "arcpack: missing FILE (or -T LIST; -T /dev/null for an archive of no entries)\n";
#ifdef KIT_HAVE_FUSE
    // The list of commands depends on the build: mount and unmount are offered only with FUSE.
    const std::string commands =
        "(list, verify, extract, create, update, delete, rename, diff, view, mount, unmount)\n";
#else
    const std::string commands = "(list, verify, extract, create, update, delete, rename, diff, view)\n";
#endif
    struct Case {
        // The first element is the command word or a top-level option. Where there is no valid
        // command to show a usage line for, the expected text ends after the message. Options must
        // be written in full: "--packed" is unknown although "--packed-directory" begins with it.
        // Control bytes in an unknown command are printed as escapes such as \x1B.
        std::vector<std::string> args;
        std::string err;
    } wrong[] = {
        {{"create"}, "arcpack: missing ARCHIVE\n" + create_line},
        {{"create", "-m"}, "arcpack: option '-m' needs a value\n" + create_line},
        {{"create", "-m", "lzss"}, "arcpack: missing ARCHIVE\n" + create_line},
        {{"create", "--packed", "x.pac"},
         "arcpack: unknown option '--packed' (see arcpack create --help)\n" + create_line},
        {{"create", "--allow-missing", "x.pac", "a"}, "arcpack: --allow-missing needs --like\n" + create_line},
        {{"create", "--json", "x.pac", "a"},
         "arcpack: unknown option '--json' (see arcpack create --help)\n" + create_line},
        {{"create", "--quiet=yes", "x.pac", "a"}, "arcpack: option '--quiet' takes no value\n" + create_line},
        {{"create", "x.pac"}, no_file + create_line},
        {{"update", "x.pac"}, no_file + update_line},
        {{"update", "-m", "lzss", "x.pac", "a"},
         "arcpack: unknown option '-m' (see arcpack update --help)\n" + update_line},
        {{"list", "--quiet", "x.pac"}, "arcpack: unknown option '--quiet' (see arcpack list --help)\n" + list_line},
        {{"list", "--jsn", "x.pac"}, "arcpack: unknown option '--jsn' (see arcpack list --help)\n" + list_line},
        {{"list", "x.pac", "--jsn"}, "arcpack: unknown option '--jsn' (see arcpack list --help)\n" + list_line},
        {{"verify", "--json", "x.pac"}, "arcpack: unknown option '--json' (see arcpack verify --help)\n" + verify_line},
        {{"list"}, "arcpack: missing ARCHIVE\n" + list_line},
        {{"list", "a", "b"}, "arcpack: unexpected argument 'b'\n" + list_line},
        {{"list", "--sha256", "--json", "x.pac"}, "arcpack: --json and --sha256: one or the other\n" + list_line},
        {{"list", "-j", "2", "x.pac"}, "arcpack: -j needs --sha256\n" + list_line},
        {{"diff", "a.pac"}, "arcpack: missing OTHER\n" + diff_line},
        {{"diff", "a.pac", "b.pac", "c.pac"}, "arcpack: unexpected argument 'c.pac'\n" + diff_line},
        {{"diff", "--quiet", "a.pac", "b.pac"},
         "arcpack: unknown option '--quiet' (see arcpack diff --help)\n" + diff_line},
        {{"verify"}, "arcpack: missing ARCHIVE\n" + verify_line},
        {{"verify", "a", "b"}, "arcpack: unexpected argument 'b'\n" + verify_line},
        {{"delete", "x.pac"},
         "arcpack: missing NAME\nusage: arcpack delete [--names utf8] [--force] [--no-wait] "
         "[--quiet] ARCHIVE NAME...\n"},
        {{"rename", "x.pac", "a"},
         "arcpack: missing NEW\nusage: arcpack rename [--names utf8] [--force] [--no-wait] "
         "[--quiet] ARCHIVE OLD NEW\n"},
        {{"rename", "x.pac", "a", "b", "c"},
         "arcpack: unexpected argument 'c'\nusage: arcpack rename [--names utf8] "
         "[--force] [--no-wait] [--quiet] ARCHIVE OLD NEW\n"},
        {{"extract", "-C"},
         "arcpack: option '-C' needs a value\nusage: arcpack extract [-C DIR] [--names utf8] "
         "[--flat] [-O] [-j N] [--quiet] ARCHIVE [NAME...]\n"},
        {{"frobnicate", "x.pac"}, "arcpack: unknown command 'frobnicate' " + commands},
        {{"lst", "x.pac"}, "arcpack: unknown command 'lst' " + commands},
        {{"l\x1b[2Jst"}, "arcpack: unknown command 'l\\x1B[2Jst' " + commands},
        {{"--help", "list"}, "arcpack: unexpected argument 'list' after --help (see arcpack --help)\n"},
        {{"--version", "x"}, "arcpack: unexpected argument 'x' after --version (see arcpack --help)\n"},
        {{"-h"}, "arcpack: unknown option '-h' (see arcpack --help)\n"},
        // An error before --help wins, as it comes first.
        {{"list", "--jsn", "--help"}, "arcpack: unknown option '--jsn' (see arcpack list --help)\n" + list_line},
    };
    // The folder stays empty, so the archives named in the cases do not exist. A program that
    // opened files before checking its arguments would report a missing file with status 1
    // instead.
    TempDir dir;
    for (const Case& c : wrong) {
        // Some cases have a single argument, so the second is used only when it is there.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        r = run_program("arcpack", c.args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(listing(dir.path).empty());
}

TEST(ArcpackProgram, VerifyReportsTheSameForEveryThreadCount)
{
    // Many entries, every third one claiming a byte more than it holds, every seventh one
    // without a name, the last one cut short: the lines come in directory order, the same for
    // every -j.
    std::vector<PacInputFile> files;
    for (int i = 0; i < 40; ++i) {
        PacInputFile f;
        f.name = std::to_string(i);
        // Together with the next line this gives names such as e0.txt and e39.txt.
        f.name.insert(0, 1, 'e');
        f.name.append(".txt");
        // Each entry has its own length, 100 to 139 bytes, so a line reported under the wrong
        // entry would also show the wrong numbers.
        f.data.assign(static_cast<size_t>(100 + i), static_cast<uint8_t>(i));
        files.push_back(f);
    }
    Bytes archive = build_pac(files, {});
    std::string expected;
    // Damages the directory and writes the expected report in one pass, in directory order. Of the
    // 40 entries 6 lose their name, 11 claim a byte too many (13 match the test, but 10 and 31 are
    // already nameless) and the last is cut, which makes 18 unsound.
    for (size_t i = 0; i < files.size(); ++i) {
        uint8_t* entry = archive.data() + PAC_HEADER_SIZE + i * PAC_ENTRY_SIZE;
        if (i % 7 == 3) {
            // The name begins at the entry's first byte, so a zero there makes it empty and the
            // report line starts with the colon.
            entry[0] = 0;
            expected += ": empty name: no extractor writes it\n";
        } else if (i % 3 == 1) {
            // Adds to the low byte of a little-endian size. The largest size changed here is 137,
            // so there is no carry into the next byte.
            entry[PAC_ENTRY_UNPACKED_SIZE] += 1;
            const size_t size = files[i].data.size();
            expected += files[i].name;
            expected += ": decodes to " + std::to_string(size) + " of its " + std::to_string(size + 1) + " bytes\n";
        } else if (i + 1 == files.size()) {
            // Reached only because 39 passes neither test above. With 41 files the last index
            // would be 40, and 40 % 3 is 1, so the branch above would take it and the expected
            // report would lack the truncation.
            expected += files[i].name;
            expected += ": truncated: its stored bytes run past the end of the archive\n";
        }
    }
    // In a plain archive the directory stands before the data, so the last byte belongs to the
    // last entry's content.
    archive.pop_back();
    // The right side is worked out before it is appended, so the count covers the entry lines and
    // not this summary.
    expected +=
        "x.pac: " + std::to_string(std::count(expected.begin(), expected.end(), '\n')) + " of 40 entries unsound\n";
    TempDir dir;
    write_bytes(dir.file("x.pac"), archive);
    // One thread gives the natural order; with 2 and 8 the entries may finish in any order, yet
    // the output has to be the same text.
    for (const char* threads : {"1", "2", "8"}) {
        SCOPED_TRACE(threads);
        RunResult r = run_program("arcpack", {"verify", "-j", threads, "x.pac"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
}

// An archive of two zlib entries and one LZSS-free stored entry, to damage in the tests below.
struct Damage {
    std::string label;
    std::string method;
    bool packed;
    // Changes the finished archive in place between create and verify. It is a plain function
    // pointer, so the lambdas given for it cannot capture anything.
    void (*damage)(Bytes&);
    int status;
    // A fault in one entry is a line of the report on standard output. A directory that cannot be
    // read leaves this empty and puts the message in err instead.
    std::string out;
    std::string err;
};

TEST(ArcpackProgram, VerifyReportsDamagedEntries)
{
    // Both texts are 30 bytes long, the number that the expected reports count from.
    const std::vector<LooseFile> files = {{"a.txt", bytes_of("alpha alpha alpha alpha alpha\n")},
                                          {"b.txt", bytes_of("beta beta beta beta beta beta\n")}};
    // Sizes are little-endian, so the byte at offset + 3 is worth 2^24 per step. Flipping 0x40
    // there adds 1073741824 to a stored size of 30, giving 1073741854; adding 4 gives 67108864 +
    // 30 = 67108894. Offset 12 is the first entry, and 12 + PAC_ENTRY_SIZE the second. The flipped
    // zlib byte is the last but one, inside the Adler-32 checksum that ends b.txt's stream, so the
    // error comes from the checksum. Huffman's 30 + 40 gives 70.
    const Damage cases[] = {
        {"last entry cut short", "zlib", false, [](Bytes& a) { a.erase(a.end() - 3, a.end()); }, 1,
         "b.txt: truncated: its stored bytes run past the end of the archive\nx.pac: 1 of 2 entries unsound\n", ""},
        {"zlib stream flipped", "zlib", false, [](Bytes& a) { a[a.size() - 2] ^= 0xFF; }, 1,
         "b.txt: zlib error -3 (data error)\nx.pac: 1 of 2 entries unsound\n", ""},
        {"stored size beyond the archive", "stored", false, [](Bytes& a) { a[12 + PAC_ENTRY_STORED_SIZE + 3] ^= 0x40; },
         1, "a.txt: stored size 1073741854 is larger than the archive\nx.pac: 1 of 2 entries unsound\n", ""},
        {"stored entry shorter than its size", "stored", false, [](Bytes& a) { a[12 + PAC_ENTRY_UNPACKED_SIZE] += 1; },
         1, "a.txt: decodes to 30 of its 31 bytes\nx.pac: 1 of 2 entries unsound\n", ""},
        {"lzss stream ends early", "lzss", false,
         [](Bytes& a) { a[12 + PAC_ENTRY_SIZE + PAC_ENTRY_UNPACKED_SIZE] += 1; }, 1,
         "b.txt: decodes to 30 of its 31 bytes\nx.pac: 1 of 2 entries unsound\n", ""},
        // Entries that claim 64 MiB more are decoded as streams: the same reports.
        {"lzss entry claiming 64 MiB", "lzss", false,
         [](Bytes& a) { a[12 + PAC_ENTRY_SIZE + PAC_ENTRY_UNPACKED_SIZE + 3] += 4; }, 1,
         "b.txt: decodes to 30 of its 67108894 bytes\nx.pac: 1 of 2 entries unsound\n", ""},
        {"zlib entry cut, claiming 64 MiB", "zlib", false,
         [](Bytes& a) {
             // Two faults in one entry: it claims 64 MiB more and loses its last 3 bytes. The
             // truncation is what gets reported, not the size.
             a[12 + PAC_ENTRY_SIZE + PAC_ENTRY_UNPACKED_SIZE + 3] += 4;
             a.erase(a.end() - 3, a.end());
         },
         1, "b.txt: truncated: its stored bytes run past the end of the archive\nx.pac: 1 of 2 entries unsound\n", ""},
        // The padding bits of the last byte decode one byte more.
        {"huffman stream ends early", "huffman", false, [](Bytes& a) { a[12 + PAC_ENTRY_UNPACKED_SIZE] += 40; }, 1,
         "a.txt: decodes to 31 of its 70 bytes\nx.pac: 1 of 2 entries unsound\n", ""},
        // The last 4 bytes now end in the directory's last byte: L = 0x2751.
        {"packed directory cut off", "lzss", true, [](Bytes& a) { a.erase(a.end() - 1, a.end()); }, 1, "",
         "arcpack: x.pac: packed directory length 10065 runs past the start of the archive\n"},
        {"packed directory flipped", "lzss", true,
         [](Bytes& a) {
             // The last four bytes hold the length of the packed directory. Distances 5 to 8 from
             // the end are the four bytes before it, so the directory is still found at its place
             // but no longer decodes.
             for (size_t i = 5; i < 9; ++i) a[a.size() - i] ^= 0xFF;
         },
         1, "", "arcpack: x.pac: packed directory does not decode into 2 entries\n"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_loose_files(dir, files);
        std::vector<std::string> args = {"create", "-m", c.method};
        if (c.packed) args.push_back("--packed-directory");
        args.insert(args.end(), {"x.pac", "a.txt", "b.txt"});
        // Without an archive the damage functions would index into an empty buffer, so a failure
        // here ends the test.
        ASSERT_EQ(run_program("arcpack", args, dir.path).status, 0);
        Bytes archive = read_bytes(dir.file("x.pac"));
        c.damage(archive);
        write_bytes(dir.file("x.pac"), archive);
        RunResult r = run_program("arcpack", {"verify", "x.pac"}, dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.txt", "b.txt", "x.pac"})) << "verify writes nothing";
    }
}

// One entry of a hand-made archive: its name, content and the sizes its directory claims.
struct ClaimedEntry {
    std::string name;
    Bytes data;
    // What the directory says, independent of data.size(). The unpacked size comes first here,
    // while list prints the stored size first.
    uint32_t unpacked_size;
    uint32_t stored_size;
};

// An archive whose directory says what the entries claim, whatever their bytes hold (the
// writer's pieces, which check nothing about names or sizes).
Bytes claimed_archive(const std::vector<ClaimedEntry>& claimed, bool packed)
{
    // The stored method lets the data go in as it is, without an encoder that would set the sizes
    // itself.
    PacWriteOptions options{PAC_METHOD_STORED, packed, 0};
    Bytes archive = pac_head(options, static_cast<uint32_t>(claimed.size()));
    std::vector<PacEntry> entries(claimed.size());
    std::string why;
    for (size_t i = 0; i < claimed.size(); ++i) {
        // The entry's offset is the archive's size at this moment, so the entry must be made
        // before its data is appended below.
        EXPECT_TRUE(make_pac_entry(claimed[i].name, archive.size(), claimed[i].unpacked_size, claimed[i].stored_size,
                                   entries[i], why))
            << why;
        archive.insert(archive.end(), claimed[i].data.begin(), claimed[i].data.end());
    }
    // Comes after the loop because it needs all the entries filled in.
    place_directory(archive, options, entries);
    return archive;
}

TEST(ArcpackProgram, VerifyReportsEntriesNoExtractorWrites)
{
    // Beside a sound entry, each case's entry: its line on verify's report ("" when sound).
    const struct Case {
        // Names use both separators, '/' and '\\'. A ".." component is reported even where the
        // path would end up inside, as in first.txt/../x, while "..a" is an ordinary name. In
        // "\x95\x5c.txt" the 0x5C is the second byte of a Shift-JIS character and no separator.
        ClaimedEntry entry;
        // The whole expected line, with control bytes in the name already written as escapes. For
        // a clash between file and folder it names first.txt, the entry all cases share, and not
        // the case's own entry.
        std::string line;
    } cases[] = {
        {{"../../.bashrc", bytes_of("rc"), 2, 2},
         "../../.bashrc: name leaves the current directory: no extractor writes it"},
        {{"/etc/passwd", bytes_of("pw"), 2, 2},
         "/etc/passwd: name leaves the current directory: no extractor writes it"},
        {{"\\abs", bytes_of("b"), 1, 1}, "\\abs: name leaves the current directory: no extractor writes it"},
        {{"c:x.txt", bytes_of("c"), 1, 1}, "c:x.txt: name leaves the current directory: no extractor writes it"},
        {{"a\\..\\..\\b", bytes_of("d"), 1, 1},
         "a\\..\\..\\b: name leaves the current directory: no extractor writes it"},
        {{"sub/..", bytes_of("d"), 1, 1}, "sub/..: name leaves the current directory: no extractor writes it"},
        {{"../\x1b]0;x\x07", bytes_of("e"), 1, 1},
         "../\\x1B]0;x\\x07: name leaves the current directory: no extractor writes it"},
        {{"", bytes_of("empty"), 5, 5}, ": empty name: no extractor writes it"},
        {{".", bytes_of("dot"), 3, 3}, ".: name names no file: no extractor writes it"},
        {{"./.", bytes_of("dot"), 3, 3}, "./.: name names no file: no extractor writes it"},
        {{".\\", bytes_of("dot"), 3, 3}, ".\\: name names no file: no extractor writes it"},
        {{"gap.bin", {}, 5000, 0}, "gap.bin: stored size 0: no extractor writes it"},
        {{"esc\x1b[2J", {}, 3, 0}, "esc\\x1B[2J: stored size 0: no extractor writes it"},
        // A bad name is reported before a stored size of 0.
        {{"..", {}, 3, 0}, "..: name leaves the current directory: no extractor writes it"},
        // No extractor writes a file and a folder of one name: the file is reported.
        {{"first.txt\\sub", bytes_of("s"), 1, 1},
         "first.txt: a folder of first.txt\\sub and a file: no extractor writes both"},
        {{"first.txt/a/b", bytes_of("s"), 1, 1},
         "first.txt: a folder of first.txt/a/b and a file: no extractor writes both"},
        // An entry beneath it that no extractor writes makes no pair.
        {{"first.txt\\gap", {}, 0, 0}, ""},
        {{"first.txt/../x", bytes_of("s"), 1, 1},
         "first.txt/../x: name leaves the current directory: no extractor writes it"},
        // Sound: an empty entry skipped on purpose, names that stay inside.
        {{"nothing.bin", {}, 0, 0}, ""},
        {{"sub\\ok.txt", bytes_of("ok"), 2, 2}, ""},
        {{"./a/./b", bytes_of("ab"), 2, 2}, ""},
        {{"..a", bytes_of("x"), 1, 1}, ""},
        {{"\x95\x5c.txt", bytes_of("s"), 1, 1}, ""},
    };
    // The reports depend on names and sizes only, so both placements must give the same text.
    for (bool packed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line + (packed ? " packed" : " plain"));
            TempDir dir;
            write_bytes(dir.file("x.pac"), claimed_archive({{"first.txt", bytes_of("first"), 5, 5}, c.entry}, packed));
            RunResult r = run_program("arcpack", {"verify", "x.pac"}, dir.path);
            EXPECT_EQ(r.err, "");
            if (c.line.empty()) {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out, "x.pac: 2 entries, all sound\n");
            } else {
                EXPECT_EQ(r.status, 1);
                // One unsound entry even for a file and folder clash: only the file of the pair is
                // counted.
                EXPECT_EQ(r.out, c.line + "\nx.pac: 1 of 2 entries unsound\n");
            }
            EXPECT_EQ(listing(dir.path), std::vector<std::string>{"x.pac"}) << "verify writes nothing";
        }
    }
}

TEST(ArcpackProgram, ListAndVerifyOfMissingOrForeignFiles)
{
    TempDir dir;
    RunResult r = run_program("arcpack", {"list", "missing.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "arcpack: missing.pac: cannot be read (No such file or directory)\n");
    r = run_program("arcpack", {"verify", "missing.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "arcpack: missing.pac: cannot be read (No such file or directory)\n");
    // Not an archive: its would-be entry count needs a directory larger than the file.
    write_bytes(dir.file("text.pac"), bytes_of("plain text, not an archive at all, twelve+"));
    // The text is 42 bytes long, more than the 12-byte header, so it gets past the length check
    // and is refused for what its header would mean.
    r = run_program("arcpack", {"list", "text.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Only the beginning of the message is compared, so its reason may be worded differently.
    EXPECT_NE(r.err.find("arcpack: text.pac: "), std::string::npos);
    // The method is printed with its number even when the extractor would treat it as stored.
    Bytes odd(PAC_HEADER_SIZE, 0);
    // Twelve bytes of header make a complete archive here: the zeros stand for no entries and a
    // first word of 0, and only the method is set.
    store_u32le(odd.data() + PAC_HEADER_METHOD, 7);
    write_bytes(dir.file("odd.pac"), odd);
    r = run_program("arcpack", {"list", "odd.pac"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "placement: plain\nfirst word: 0x00000000\nmethod: 7 stored\nentries: 0\n");
    r = run_program("arcpack", {"verify", "odd.pac"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "odd.pac: 0 entries, all sound\n");
}

}  // namespace

namespace {

TEST(ArcpackProgram, ControlBytesInNamesCannotBreakLines)
{
    // A foreign archive's names may hold any byte: list and verify keep one line per entry and
    // its tab-separated fields; Shift-JIS bytes and the backslash stay as they are.
    TempDir dir;
    const std::string odd = "a\tb\nc\x7f\x01";
    // The second byte, 0x5C, has the value of a backslash but is half of a two-byte character.
    // Escaping bytes one by one without regard to this would change the name.
    const std::string sjis = "\x95\x5c.txt";
    Bytes archive = build_pac({{odd, bytes_of("xyz")}, {sjis, bytes_of("s")}}, {PAC_METHOD_STORED, false, 0});
    // list prints the claimed 4 beside the 3 stored bytes and still succeeds, as it does not
    // decode; verify decodes the entry and reports the difference.
    store_u32le(archive.data() + 12 + PAC_ENTRY_UNPACKED_SIZE, 4);  // the first entry is one byte short
    write_bytes(dir.file("x.pac"), archive);
    RunResult r = run_program("arcpack", {"list", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 0);
    // The first offset is 12 + 2 * 76 = 164 and the second 164 + 3 = 167. Tab, newline, 0x7F and
    // 0x01 are written as \x09, \x0A, \x7F and \x01, so the only real tabs are those between
    // fields.
    EXPECT_EQ(r.out,
              "placement: plain\nfirst word: 0x00000000\nmethod: 0 stored\nentries: 2\n"
              "a\\x09b\\x0Ac\\x7F\\x01\t164\t3\t4\n" +
                  sjis + "\t167\t1\t1\n");
    EXPECT_EQ(r.err, "");
    r = run_program("arcpack", {"verify", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a\\x09b\\x0Ac\\x7F\\x01: decodes to 3 of its 4 bytes\nx.pac: 1 of 2 entries unsound\n");
    EXPECT_EQ(r.err, "");
}

TEST(ArcpackProgram, ShippedExampleIsWhatArcpackMakes)
{
    // The quick start: the sample archive unpacks to the files beside it (arcspill writes the
    // entry bg\cg01.txt as one file here; extract makes its folder), and packing the extracted
    // tree again with the command it was made with gives the same archive byte for byte: the
    // folder is joined by '\\' as the games join it.
    const std::string example = ARCPACK_EXAMPLE_DIR;
    // The order counts: create writes entries in the order of its operands, so another order would
    // give a different archive in the last comparison.
    const std::vector<std::string> names = {"script.txt", "credits.txt", "palette.bin", "bg/cg01.txt"};
    TempDir out;
    RunResult r = run_program("arcspill", {example + "/sample.pac"}, out.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(out.path),
              (std::vector<std::string>{"bg\\cg01.txt", "credits.txt", "palette.bin", "script.txt"}));
    EXPECT_EQ(read_bytes(out.file("bg\\cg01.txt")), read_bytes(example + "/files/bg/cg01.txt"));
    // Unlike arcspill, extract splits the entry's name at the backslash, which gives the tree its
    // bg folder for the repacking below.
    r = run_program("arcpack", {"extract", "-C", "tree", example + "/sample.pac"}, out.path);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& n : names)
        EXPECT_EQ(read_bytes(out.file("tree/" + n)), read_bytes(example + "/files/" + n)) << n;
    // The program runs inside the tree, so "../" puts the new archive beside it. No separator is
    // given, which leaves the default backslash that the sample has.
    std::vector<std::string> args = {"create", "-m", "lzss", "--packed-directory", "../again.pac"};
    args.insert(args.end(), names.begin(), names.end());
    r = run_program("arcpack", args, out.file("tree"));
    ASSERT_EQ(r.status, 0) << r.err;
    // The strictest check here: compressed data, packed directory, names and header must all agree
    // with the shipped file.
    EXPECT_EQ(read_bytes(out.file("again.pac")), read_bytes(example + "/sample.pac"));
}

}  // namespace

namespace {

TEST(ArcpackProgram, ListAndVerifyIntoAFullDiskFail)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac({{"a", bytes_of("abc")}}, {PAC_METHOD_STORED, false, 0}));
    // The help texts too, which fill the stream's buffer before it is flushed: the system's
    // error, never a made-up one.
    for (const std::string command : {"list x.pac", "verify x.pac", "--help", "list --help", "--version"}) {
        // The shell is needed for the redirection to /dev/full, where each write fails for lack of
        // space. The program's path follows the script and so becomes $0, quoted to survive
        // spaces, while the command text is pasted in and split into words. exec replaces the
        // shell, so status and error output are the program's own.
        RunResult r = run_executable(
            "/bin/sh", "sh", {"-c", "exec \"$0\" " + command + " > /dev/full", program_path("arcpack")}, dir.path);
        // Output that could not be written turns an otherwise successful command into a failure,
        // even for help and version texts.
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, "arcpack: standard output: write failed (No space left on device)\n") << command;
    }
}

}  // namespace
