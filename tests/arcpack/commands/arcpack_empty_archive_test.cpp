// Files whose entry count reads as 0: an empty archive is exactly its 12-byte header, or its
// header and the empty packed directory arcpack writes; anything else (a picture under 64 KiB,
// a visual index) is no archive, and create, update, list, verify and extract say so instead
// of taking it for an empty one.
#include <gtest/gtest.h>

#include "arcpack_fixture.h"
#include "le_bytes.h"
#include "pac_writer.h"

namespace {

// Two generators feed these tests: one builds genuine archives with no entry through build_pac,
// the other builds look-alikes, partly by altering a single spot of a genuine one. Each test
// writes such bytes into a fresh TempDir, runs the arcpack program on them and compares exit
// status, output and resulting files. Refusals must leave the folder as it was, while successful
// writes are compared byte for byte with what build_pac gives for the same options. In the test of
// genuine archives the read-only commands run first, because update and create then rewrite x.pac.
// The callback here ignores its arguments, so every picture is one flat colour.
Bgr grey(int, int, void*) { return {0x40, 0x80, 0xC0}; }

// An empty archive: 12 bytes (plain) or 86 (packed), any first word and method.
Bytes empty_archive(bool packed, uint32_t first_word = 0x20434150u, PacMethod method = PAC_METHOD_LZSS)
{
    return build_pac({}, {method, packed, first_word});
}

// A file that is no archive though its bytes 4 to 7 are zero.
struct Foreign {
    std::string name;
    Bytes data;
};

// In a BMP, bytes 2 to 5 hold the file size and 6 to 7 are reserved, so a picture under 64 KiB has
// zeros at 4 to 7, just where an archive keeps its entry count. The altered archives are each one
// change away from the genuine 86 bytes, so a check of the length alone would let three of them
// through.
std::vector<Foreign> foreign_files()
{
    // One byte more than a bare header, the shortest file that has to be refused for its length.
    Bytes thirteen(13, 0);
    Bytes packed_plus_one = empty_archive(true);
    packed_plus_one.push_back(0);
    Bytes packed_changed_tail = empty_archive(true);
    packed_changed_tail[81] = 0xFE;  // the packed directory's bytes, not what arcpack writes
    Bytes packed_changed_gap = empty_archive(true);
    // Byte 40 lies behind the 12-byte header and before the word at 76, so the filler between them
    // has to match too.
    packed_changed_gap[40] = 1;
    Bytes packed_no_marker = empty_archive(true);
    store_u32le(packed_no_marker.data() + 76, 0);
    return {
        {"ev01.bmp", bmp24(4, 3, grey)},   {"visual.dat", visual_index(28, {{"base.bmp", "ev01.bmp", 2, 1}}, 1)},
        {"thirteen.pac", thirteen},        {"plus-one.pac", packed_plus_one},
        {"tail.pac", packed_changed_tail}, {"gap.pac", packed_changed_gap},
        {"marker.pac", packed_no_marker},
    };
}

// The size must be at least 12, or the unsigned subtraction would wrap. The 13-byte file gives "1
// bytes" and the 87-byte one "75 bytes": the wording stays plural.
std::string reason(const Foreign& f)
{
    return "0 entries, but " + std::to_string(f.data.size() - 12) +
           " bytes after the header that are no empty directory (not a .pac archive)";
}

TEST(ArcpackEmptyArchive, AFileWithAZeroCountIsNoArchiveUnlessItIsAnEmptyOne)
{
    for (const Foreign& f : foreign_files()) {
        // Guards the sample itself: with a nonzero count the file would be refused for another
        // reason, and the cases below would prove nothing about empty archives.
        ASSERT_EQ(load_u32le(f.data.data() + 4), 0u) << f.name;
        const std::string refused = "arcpack: " + f.name + ": " + reason(f) + "\n";
        // The commands that would overwrite the file wrap the reason in their own message about
        // --force; those that read it, create --like included, report the reason bare.
        const struct Case {
            std::vector<std::string> args;
            std::string err;
        } cases[] = {
            {{"create", f.name, "base.bmp"},
             "arcpack: " + f.name + ": exists and is not a .pac archive (" + reason(f) +
                 "); not replaced without --force\n"},
            {{"create", "--packed-directory", "-m", "lzss", f.name, "base.bmp"},
             "arcpack: " + f.name + ": exists and is not a .pac archive (" + reason(f) +
                 "); not replaced without --force\n"},
            {{"update", f.name, "base.bmp"}, refused},
            {{"list", f.name}, refused},
            {{"list", "--json", f.name}, refused},
            {{"verify", f.name}, refused},
            {{"extract", "-C", "out", f.name}, refused},
            {{"create", "--like", f.name, "new.pac", "base.bmp"}, refused},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args[0] + " " + f.name);
            TempDir dir;
            write_bytes(dir.file(f.name), f.data);
            // The input named by create and update does exist, so a missing file cannot be what
            // makes them fail.
            write_bytes(dir.file("base.bmp"), bmp24(8, 8, grey));
            // Taken after both files are written, so the later comparison also shows that no out
            // folder, new.pac or temporary file was left behind.
            const std::vector<std::string> before = listing(dir.path);
            RunResult r = run_program("arcpack", c.args, dir.path);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(read_bytes(dir.file(f.name)), f.data);
            EXPECT_EQ(listing(dir.path), before);
        }
    }
}

TEST(ArcpackEmptyArchive, ForceStillReplacesTheFile)
{
    for (const Foreign& f : foreign_files()) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        write_bytes(dir.file(f.name), f.data);
        write_loose_files(dir, {{"a.txt", bytes_of("new")}});
        RunResult r = run_program("arcpack", {"create", "--force", f.name, "a.txt"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The expected archive has default options, so nothing of the replaced file may carry
        // over, even where it was a damaged packed archive.
        EXPECT_EQ(read_bytes(dir.file(f.name)), build_pac({{"a.txt", bytes_of("new")}}, {}));
    }
}

TEST(ArcpackEmptyArchive, RealEmptyArchivesAreListedVerifiedAndUpdatedWithTheirPlacement)
{
    const struct Case {
        Bytes archive;
        bool packed;
        uint32_t first_word;
        PacMethod method;
    } cases[] = {
        {empty_archive(false, 0, PAC_METHOD_STORED), false, 0, PAC_METHOD_STORED},
        {empty_archive(false), false, 0x20434150u, PAC_METHOD_LZSS},
        {empty_archive(true, 0, PAC_METHOD_STORED), true, 0, PAC_METHOD_STORED},
        {empty_archive(true), true, 0x20434150u, PAC_METHOD_LZSS},
        {empty_archive(true, 0x12345678u, PAC_METHOD_ZLIB), true, 0x12345678u, PAC_METHOD_ZLIB},
    };
    for (const Case& c : cases) {
        const std::string placement = c.packed ? "packed" : "plain";
        SCOPED_TRACE(placement + " " + std::to_string(c.method));
        // Pins the two sizes, so a change in build_pac cannot quietly turn these samples into
        // something else.
        ASSERT_EQ(c.archive.size(), c.packed ? 86u : 12u);
        TempDir dir;
        write_bytes(dir.file("x.pac"), c.archive);
        write_loose_files(dir, {{"a.txt", bytes_of("added text, added text")}});

        RunResult r = run_program("arcpack", {"list", "x.pac"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "placement: " + placement);
        EXPECT_NE(r.out.find("\nentries: 0\n"), std::string::npos) << r.out;
        r = run_program("arcpack", {"list", "--json", "x.pac"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(r.out.rfind("{\"placement\":\"" + placement + "\",", 0), 0u) << r.out;
        r = run_program("arcpack", {"verify", "x.pac"}, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "x.pac: 0 entries, all sound\n");
        r = run_program("arcpack", {"extract", "-C", "out", "x.pac"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");

        // update keeps placement, first word and method: the archive create would write.
        r = run_program("arcpack", {"update", "x.pac", "a.txt"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Serves twice: update on the empty archive and create --like modelled on it must both
        // give exactly these bytes.
        const Bytes updated =
            build_pac({{"a.txt", bytes_of("added text, added text")}}, {c.method, c.packed, c.first_word});
        EXPECT_EQ(read_bytes(dir.file("x.pac")), updated);
        r = run_program("arcpack", {"list", "x.pac"}, dir.path);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "placement: " + placement);

        // create --like takes the placement too; create replaces an empty archive without --force.
        write_bytes(dir.file("x.pac"), c.archive);
        r = run_program("arcpack", {"create", "--like", "x.pac", "y.pac", "a.txt"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(dir.file("y.pac")), updated);
        // Without --like nothing is inherited: a packed zlib x.pac also becomes an archive with
        // default options.
        r = run_program("arcpack", {"create", "x.pac", "a.txt"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(dir.file("x.pac")), build_pac({{"a.txt", bytes_of("added text, added text")}}, {}));
    }
}

TEST(ArcpackEmptyArchive, CreateWritesTheEmptyArchivesThatAreAccepted)
{
    // What create writes for an empty list is what the strict test accepts, byte for byte.
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        TempDir dir;
        // A list file of zero bytes names no input, which is how create is brought to write an
        // archive without entries.
        write_bytes(dir.file("list.txt"), {});
        std::vector<std::string> args = {"create", "-T", "list.txt", "e.pac"};
        // Inserted right behind the command word, giving create --packed-directory -T list.txt
        // e.pac.
        if (packed) args.insert(args.begin() + 1, "--packed-directory");
        RunResult r = run_program("arcpack", args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        // With no method given, create is expected to use the stored method and a first word of 0,
        // so the helper's own defaults are overridden here.
        EXPECT_EQ(read_bytes(dir.file("e.pac")), empty_archive(packed, 0, PAC_METHOD_STORED));
        r = run_program("arcpack", args, dir.path);  // and replaces it again without --force
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

}  // namespace
