// arcspill end to end: exit status, both streams and every file the run leaves behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "extract_run.h"
#include "pac_fixture.h"
#include "pac_format.h"
#include "test_support.h"

namespace {

// The unpacked size is passed apart from the stored bytes so that a test can make the two
// disagree.
FixtureEntry entry(const std::string& name, const Bytes& stored, uint32_t unpacked)
{
    return fixture_entry(name, stored, unpacked);
}

Bytes text(const std::string& s) { return bytes_of(s); }

// Gives the stored form of data under a method. Numbers without a codec of their own, such as 5 or
// 0xFFFFFFFF, fall to the default and keep the bytes as they are, matching a program that copies
// entries of unknown methods.
Bytes encode(uint32_t method, const Bytes& data)
{
    switch (method) {
    case PAC_METHOD_LZSS:
        return lzss_literal_stream(data);
    case PAC_METHOD_HUFFMAN:
        return huff_identity_stream(data);
    case PAC_METHOD_ZLIB:
    // Under this method the reader decides by size: equal stored and unpacked sizes mean a plain
    // copy, unequal ones mean zlib. The stream's length therefore has to differ from the data's
    // for it to be decompressed.
    case PAC_METHOD_ZLIB_OR_STORED:
        return zlib_stream(data);
    default:
        return data;
    }
}

TEST(ArcspillProgram, EveryMethodInBothPlacements)
{
    const Files contents = {
        {"a.txt", text("the first entry, with some text in it\n")},
        {"sub/b.bin", Bytes{0, 1, 2, 3, 255, 254, 0, 0, 7}},
        {"c", Bytes(3000, 'x')},
        {"\x83\x5C.dat", text("shift-jis name whose second byte is 0x5C, an ordinary byte here")},
    };
    for (uint32_t method : {0u, 1u, 2u, 3u, 4u, 5u, 0xFFFFFFFFu}) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "method " << method << (packed ? " packed" : " plain"));
            std::vector<FixtureEntry> entries;
            for (const auto& [name, data] : contents)
                entries.push_back(entry(name, encode(method, data), static_cast<uint32_t>(data.size())));
            Bytes archive = packed ? packed_archive(method, entries, 0x12345678) : plain_archive(method, entries);
            ExtractRun run;
            // The program does not create directories, so the one that sub/b.bin needs must exist
            // before the run.
            mkdir((run.work + "/sub").c_str(), 0700);
            run.go(archive);
            EXPECT_EQ(run.result.status, 0);
            EXPECT_EQ(run.result.out, "");
            EXPECT_EQ(run.result.err, "");
            EXPECT_EQ(run.files, in_work(contents));
        }
    }
}

TEST(ArcspillProgram, WorkedExampleOf91Bytes)
{
    struct Case {
        uint32_t method;
        int status;
        Bytes file;
        std::string err;
    };
    // The 91 bytes are a 12-byte header, one 76-byte directory entry and 3 bytes of data. Method 4
    // copies them because both sizes are 3. Method 3 takes XYZ for a zlib stream, whose header
    // check fails at once, so the file is created but stays empty and the status is 255.
    const std::vector<Case> cases = {
        {0, 0, text("XYZ"), ""},
        {4, 0, text("XYZ"), ""},
        {3, 255, {}, std::string("x.bin: zlib error (") + zError(Z_DATA_ERROR) + ")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Bytes archive = plain_archive(c.method, {entry("x.bin", text("XYZ"), 3)}, 0);
        ASSERT_EQ(archive.size(), 91u);
        ExtractRun run;
        run.go(archive);
        EXPECT_EQ(run.result.status, c.status);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, c.err);
        EXPECT_EQ(run.files, (Files{{"work/x.bin", c.file}}));
    }
}

TEST(ArcspillProgram, EntryEdgeCases)
{
    // The name field is 64 bytes long, so this name fills it and leaves no room for a terminating
    // zero.
    FixtureEntry nameless_end = entry(std::string(64, 'n'), text("all 64 name bytes"), 17);
    FixtureEntry skipped = entry("skipped", {}, 50);  // stored_size 0, unpacked_size 50
    Bytes zlib_bytes = zlib_stream(text("hello"));
    struct Case {
        const char* label;
        uint32_t method;
        std::vector<FixtureEntry> entries;
        Files expected;
    };
    // Method 7 in the cut case has no codec, so its entry is copied like a stored one and limited
    // to the unpacked size, giving ab from abcdef. The two method 4 cases use the same stored
    // bytes and differ only in the unpacked size: the stream's own length gives a copy, 5 gives
    // the decompressed text.
    const std::vector<Case> cases = {
        {"stored_size 0 makes no file, unpacked_size 0 an empty one",
         0,
         {skipped, entry("empty", text("abc"), 0)},
         {{"work/empty", {}}}},
        {"duplicate names: the later entry wins",
         0,
         {entry("dup", text("first"), 5), entry("dup", text("second"), 6)},
         {{"work/dup", text("second")}}},
        {"name without a zero byte", 0, {nameless_end}, {{"work/" + std::string(64, 'n'), text("all 64 name bytes")}}},
        {"stored longer than unpacked: cut", 7, {entry("cut", text("abcdef"), 2)}, {{"work/cut", text("ab")}}},
        {"method 4, equal sizes: copied even if zlib",
         4,
         {entry("z", zlib_bytes, static_cast<uint32_t>(zlib_bytes.size()))},
         {{"work/z", zlib_bytes}}},
        {"method 4, unequal sizes: zlib", 4, {entry("z", zlib_bytes, 5)}, {{"work/z", text("hello")}}},
    };
    for (const Case& c : cases) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.label << (packed ? " (packed)" : " (plain)"));
            ExtractRun run;
            run.go(packed ? packed_archive(c.method, c.entries) : plain_archive(c.method, c.entries));
            EXPECT_EQ(run.result.status, 0);
            EXPECT_EQ(run.result.out, "");
            EXPECT_EQ(run.result.err, "");
            EXPECT_EQ(run.files, c.expected);
        }
    }
}

TEST(ArcspillProgram, EntryCountZeroReadsNothing)
{
    Bytes archive = plain_archive(0, {entry("never", text("data"), 4)});
    // Offset 4 holds the entry count. The entry and its data are still in the archive, so a
    // program that looked past the count would leave a file named never.
    put_u32(archive, 4, 0);
    put_u32(archive, 0, 0xDEADBEEF);
    // The second archive is a bare header of 12 zero bytes, the smallest input with a count of
    // zero.
    for (const Bytes& a : {archive, Bytes(12, 0)}) {
        ExtractRun run;
        run.go(a);
        EXPECT_EQ(run.result.status, 0);
        EXPECT_EQ(run.result.out + run.result.err, "");
        EXPECT_TRUE(run.files.empty());
    }
}

TEST(ArcspillProgram, ArgumentsAndMissingArchive)
{
    const std::string usage = "arcspill v1.1 by quennick\n\nusage: arcspill <input.pac>\n";
    // Exactly one argument is accepted: none and two both end in the usage text on the error
    // stream.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a.pac", "b.pac"}}) {
        ExtractRun run;
        run.exec(args);
        EXPECT_EQ(run.result.status, 255);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, usage);
        EXPECT_TRUE(run.files.empty());
    }
    ExtractRun run;
    // exec starts the program without writing an archive first, so the named file does not exist.
    run.exec({"missing.pac"});
    EXPECT_EQ(run.result.status, 255);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "Could not open missing.pac (No such file or directory)\n");
    EXPECT_TRUE(run.files.empty());

    // A directory opens read-only but holds no archive: a failure, not an empty archive.
    for (const std::string name : {".", "sub"}) {
        ExtractRun dir_run;
        // Both rounds create sub, though only the second opens it; the working directory itself is
        // the first round's argument.
        mkdir((dir_run.work + "/sub").c_str(), 0700);
        dir_run.exec({name});
        EXPECT_EQ(dir_run.result.status, 255) << name;
        EXPECT_EQ(dir_run.result.out, "");
        EXPECT_EQ(dir_run.result.err, "Could not open " + name + " (Is a directory)\n");
        EXPECT_TRUE(dir_run.files.empty());
    }

    // A pipe (an archive fed through standard input) cannot be read at the entries' offsets.
    ExtractRun pipe_run;
    write_bytes(pipe_run.work + "/a.pac", plain_archive(0, {entry("x", text("data"), 4)}));
    // After -c and its script, sh takes the next argument as $0, which carries the program's path
    // into the script without quoting it there. A pipeline's status is that of its last command,
    // so the 255 comes from arcspill and not from cat.
    pipe_run.result = run_executable("/bin/sh", "sh", {"-c", "cat a.pac | \"$0\" /dev/stdin", program_path("arcspill")},
                                     pipe_run.work);
    EXPECT_EQ(pipe_run.result.status, 255);
    EXPECT_EQ(pipe_run.result.out, "");
    EXPECT_EQ(pipe_run.result.err, "Could not open /dev/stdin (Illegal seek)\n");
    // This run does not go through the fixture's own go or exec, so the output is looked for
    // directly on disk instead of in the files list.
    EXPECT_FALSE(file_exists(pipe_run.work + "/x"));
}

TEST(ArcspillProgram, OutputThatCannotBeCreatedOrWritten)
{
    {
        ExtractRun run;
        // A file that cannot be created ends the run: the entry before it stays on disk and the
        // one after it is not extracted.
        run.go(plain_archive(
            0, {entry("before", text("1"), 1), entry("nodir/x", text("2"), 1), entry("after", text("3"), 1)}));
        EXPECT_EQ(run.result.status, 255);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, "Could not open nodir/x (No such file or directory)\n");
        EXPECT_EQ(run.files, (Files{{"work/before", text("1")}}));
    }
    {
        // A link to a device is a link like any other: not written through. A full disk is
        // driven through every write by the write-fault library (arcspill_safety_test).
        ExtractRun run;
        // The link has to be in place before the run, so that the entry's name already leads to
        // the device.
        ASSERT_EQ(symlink("/dev/full", (run.work + "/full").c_str()), 0);
        run.go(plain_archive(0, {entry("full", text("data"), 4), entry("after", text("3"), 1)}));
        // A name that is refused is reported but does not count as a failure. The run goes on to
        // the next entry and exits with 0.
        EXPECT_EQ(run.result.status, 0);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, "full: name leaves the current directory (not written)\n");
        EXPECT_EQ(run.files, (Files{{"work/after", text("3")}}));
    }
}

TEST(ArcspillProgram, NamesLeavingTheDirectoryAreNotWritten)
{
    // The names cover a leading slash or backslash, a drive prefix, and .. as a whole path
    // component behind either separator. Backslashes count here too, although they are ordinary
    // characters in a POSIX file name.
    const std::vector<std::string> names = {"/abs", "\\abs", "C:x", "z:", "../up", "a/../b", "a\\..\\b", ".."};
    std::vector<FixtureEntry> entries;
    std::string err;
    for (const std::string& name : names) {
        entries.push_back(entry(name, text("bad"), 3));
        err += name + ": name leaves the current directory (not written)\n";
    }
    // Two dots inside a longer component do not climb out of the directory, so this name must be
    // accepted.
    entries.push_back(entry("ok..name", text("good"), 4));
    ExtractRun run;
    run.go(plain_archive(0, entries));
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, err);
    EXPECT_EQ(run.files, (Files{{"work/ok..name", text("good")}}));
}

TEST(ArcspillProgram, NamesThatWindowsRefusesAreOrdinaryFilesHere)
{
    // Devices, trailing dots and spaces and ':' mean something only to Windows; the Windows
    // build refuses them, here they are files like any other.
    const std::vector<std::string> names = {"CON", "nul.txt", "Com1", "lpt9.bin", "a.", "b ", "ab:cd"};
    std::vector<FixtureEntry> entries;
    Files expected;
    for (const std::string& name : names) {
        entries.push_back(entry(name, text(name), static_cast<uint32_t>(name.size())));
        // Each file holds its own name, so contents written under the wrong name would be noticed.
        // ab:cd is among them because its colon follows two letters, and only a single letter
        // before the colon makes a drive prefix.
        expected["work/" + name] = text(name);
    }
    ExtractRun run;
    run.go(plain_archive(0, entries));
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.files, expected);
}

TEST(ArcspillProgram, TruncatedEntriesAreWrittenWithZeros)
{
    // "beyond" starts past the archive's end; "last" runs 3 bytes past it. Both are decoded
    // with the missing bytes as zeros; the entry between them is extracted.
    // For zlib, "beyond" (three zero bytes) is no zlib stream either: both lines, and no byte
    // left by uncompress; "last" is a whole stream that three zeros follow.
    struct Case {
        uint32_t method;
        Bytes last_stored;  // the bytes present; 3 more are missing
        Bytes last_out;
        Bytes beyond_out;
        std::string beyond_zlib_err;
        std::string last_short_err;  // "last" decodes to fewer than its 8 bytes
    };
    // Three zero bytes fail in the zlib header, whose compression method would be 0 where zlib
    // requires 8.
    const std::string zeros_zlib_err = std::string("beyond: zlib error (") + zError(Z_DATA_ERROR) + ")\n";
    // Under method 0, last has 4 bytes present and 3 missing, so 7 of its 8 are accounted for and
    // the eighth is filled in. Under method 1 the flag byte FF announces eight literals, of which
    // four are present and three come from the zeros: again 7. Under method 3 the stream ends
    // before the added zeros, and the file keeps the 4 bytes it produced without being filled to
    // 8.
    const std::vector<Case> cases = {
        {0, text("abcd"), Bytes{'a', 'b', 'c', 'd', 0, 0, 0, 0}, Bytes(3, 0), "",
         "last: decodes to 7 of its 8 bytes (rest written as zero)\n"},  // stored_size 7
        {1, lzss_literal_stream(text("abcd")), Bytes{'a', 'b', 'c', 'd', 0, 0, 0, 0}, Bytes(3, 0), "",
         "last: decodes to 7 of its 8 bytes (rest written as zero)\n"},  // FF a b c d 0 0 0
        {3, zlib_stream(text("abcd")), text("abcd"), {}, zeros_zlib_err, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        FixtureEntry beyond = entry("beyond", {}, 3);
        beyond.fixed_offset = true;
        // The offset lies far past the end of the archive, yet adding the 3 stored bytes still
        // fits in 32 bits.
        beyond.offset = 0xFFFFFF00;
        beyond.fixed_stored_size = true;
        beyond.stored_size = 3;  // zeros: stored, or an LZSS reference to the zero window
        FixtureEntry last = entry("last", c.last_stored, 8);
        last.fixed_stored_size = true;
        // This only reaches past the end because the entry is placed last; anywhere else the 3
        // extra bytes would be read from its neighbour's data.
        last.stored_size = static_cast<uint32_t>(c.last_stored.size() + 3);
        ExtractRun run;
        run.go(plain_archive(c.method, {entry("first", encode(c.method, text("mid")), 3), beyond, last}));
        // Missing bytes make the status 255 even though every entry gets its file.
        EXPECT_EQ(run.result.status, 255);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, "beyond: archive is truncated (missing bytes written as zero)\n" + c.beyond_zlib_err +
                                      "last: archive is truncated (missing bytes written as zero)\n" +
                                      c.last_short_err);
        Files expected = {{"work/first", text("mid")}, {"work/beyond", c.beyond_out}, {"work/last", c.last_out}};
        EXPECT_EQ(run.files, expected);
    }
}

TEST(ArcspillProgram, ZlibErrorsKeepWhatUncompressLeft)
{
    Bytes full = zlib_stream(Bytes(5000, 'q'));
    // Half of the stream keeps a valid header, so decompression starts and then runs out of input.
    Bytes cut(full.begin(), full.begin() + static_cast<long>(full.size() / 2));
    // 78 9C is a valid zlib header. The FF after it sets the block type bits to 3, a value the
    // deflate format reserves, so the error comes in the first block.
    Bytes garbage = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* label;
        Bytes stored;
        uint32_t unpacked;
    };
    for (const Case& c : std::vector<Case>{
             {"cut stream", cut, 5000}, {"garbage", garbage, 100}, {"destination too small", full, 4000}}) {
        SCOPED_TRACE(c.label);
        Bytes expected(c.unpacked);
        uLongf length = c.unpacked;
        // The expected file is worked out with the same zlib call on a zeroed buffer of the
        // entry's unpacked size. length returns the bytes produced before the error, so with room
        // for 4000 of the 5000 bytes the file keeps 4000.
        int status = uncompress(expected.data(), &length, c.stored.data(), static_cast<uLong>(c.stored.size()));
        // Makes sure that each case really is an error before the program is judged on it.
        ASSERT_NE(status, Z_OK);
        expected.resize(length);
        ExtractRun run;
        // The entry behind the broken one must still be extracted: a zlib error sets the status
        // but does not end the run.
        run.go(plain_archive(3, {entry("z", c.stored, c.unpacked), entry("next", zlib_stream(text("ok")), 2)}));
        EXPECT_EQ(run.result.status, 255);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, std::string("z: zlib error (") + zError(status) + ")\n");
        EXPECT_EQ(run.files, (Files{{"work/z", expected}, {"work/next", text("ok")}}));
    }
}

TEST(ArcspillProgram, DirectoriesThatCannotBeReadWhole)
{
    const std::vector<FixtureEntry> one = {entry("f", text("data"), 4)};
    struct Case {
        const char* label;
        Bytes archive;
        std::string reason;
    };
    std::vector<Case> cases;
    {
        Bytes a = packed_archive(0, one);
        // The last four bytes hold the packed directory's length L. With L at size - 3, L + 4 is
        // one byte more than the file, the smallest excess possible.
        put_u32(a, a.size() - 4, static_cast<uint32_t>(a.size() - 3));
        cases.push_back(
            {"L + 4 beyond the file", a,
             "packed directory length " + std::to_string(a.size() - 3) + " runs past the start of the archive"});
    }
    {
        Bytes a = packed_archive(0, one);
        // Adding 4 to this length in 32 bits would wrap round to 3 and pass for a small directory,
        // so the sum needs a wider type.
        put_u32(a, a.size() - 4, 0xFFFFFFFF);
        cases.push_back(
            {"L of 0xFFFFFFFF", a, "packed directory length 4294967295 runs past the start of the archive"});
    }
    {
        // Header, one entry's data, then the packed directory cut to 330 of its 396 bytes: the
        // identity tree takes 2559 bits, the directory's codes 608 more.
        Bytes a = packed_archive(0, one);
        // The tree has 256 leaves of 9 bits and 255 inner nodes of 1 bit, 2559 in all. With 76
        // codes of 8 bits that makes 3167 bits, or 396 bytes. Cut to 330 bytes, 2640 bits remain:
        // the tree is whole, but only 81 bits are left for codes, enough for 10 of the 76
        // directory bytes.
        Bytes packed = inverted(huff_identity_stream(directory_bytes(one, 12)));
        ASSERT_EQ(packed.size(), 396u);
        packed.resize(330);
        Bytes b = a;
        // Keeps the 12-byte header and the entry's 4 data bytes, then puts the shortened directory
        // and its new length in place of the old ones.
        b.resize(16);
        append_bytes(b, string_of(packed));
        append_u32le(b, 330);
        cases.push_back({"stream ends early", b, "packed directory does not decode into 1 entries"});
    }
    {
        Bytes b(12, 0);
        put_u32(b, 4, 1);
        // The directory is stored inverted, so these bytes are zeros in the file. Their 320 bits
        // are enough to pass the capacity check for one 76-byte entry, which leaves the tree
        // itself as the reason for the failure.
        Bytes packed = inverted(Bytes(40, 0xFF));  // all one bits: a 257th internal node
        b.insert(b.end(), packed.begin(), packed.end());
        append_u32le(b, 40);
        cases.push_back({"over-full tree", b, "packed directory does not decode into 1 entries"});
    }
    {
        Bytes a = packed_archive(0, one);
        // The capacity check allows at most one directory byte for each bit of the packed stream,
        // since a code in a tree with more than one leaf takes at least one bit: 2000 entries of
        // 76 bytes would need 19000 packed bytes.
        put_u32(a, 4, 2000);  // 152000 directory bytes from a stream of far fewer than 19000
        cases.push_back({"entry_count the packed directory cannot hold", a,
                         "packed directory of " + std::to_string(load_u32le(a.data() + a.size() - 4)) +
                             " bytes cannot hold 2000 entries"});
    }
    {
        Bytes a = packed_archive(0, one);
        // The directory would be 326417514420 bytes, which does not fit in 32 bits, and the
        // message has to print the count as unsigned.
        put_u32(a, 4, 0xFFFFFFFF);
        cases.push_back({"entry_count 0xFFFFFFFF", a,
                         "packed directory of " + std::to_string(load_u32le(a.data() + a.size() - 4)) +
                             " bytes cannot hold 4294967295 entries"});
    }
    {
        // The value at offset 76 names a plain directory of 100 entries, 7612 bytes: too long.
        Bytes a = plain_archive(0, one);
        put_u32(a, 4, 100);
        // Offset 76 is the first entry's data offset, behind the 12-byte header and the 64-byte
        // name. A directory counts as plain when this offset equals the directory's end, so the
        // value has to agree with the count of 100 for the length check to be reached.
        put_u32(a, 76, 12 + 76 * 100);
        cases.push_back(
            {"plain directory past the end", a, "directory of 100 entries runs past the end of the archive"});
    }
    {
        // A plain directory whose first entry's data does not start right behind it is taken
        // for a packed one: here the tail's length field reads 0.
        Bytes a = plain_archive(0, {entry("f", Bytes{'d', 'a', 't', 'a', 0, 0, 0, 0}, 8)});
        // With one entry the directory ends at 12 + 76 = 88, so 89 misses by one. The archive is
        // then read as packed, and the four zero bytes ending the entry's data serve as the
        // length.
        put_u32(a, 76, 89);
        cases.push_back(
            {"plain test fails: read from the tail", a, "packed directory of 0 bytes cannot hold 1 entries"});
    }
    // 12 bytes: entry_count 1, and the header's method field doubles as L.
    cases.push_back({"header alone", Bytes{0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                     "packed directory of 1 bytes cannot hold 1 entries"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExtractRun run;
        run.go(c.archive);
        EXPECT_EQ(run.result.status, 255);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, "a.pac: " + c.reason + "\n");
        // The directory is checked before any entry is written, so even entries whose data is
        // intact leave no file.
        EXPECT_TRUE(run.files.empty());
    }
}

TEST(ArcspillProgram, StoredSizeLargerThanTheArchive)
{
    FixtureEntry huge = entry("huge", text("x"), 10);
    huge.fixed_stored_size = true;
    // This is 4294967280, far more than the archive holds. Unlike a truncated entry, such an entry
    // is not padded with zeros: no file is made for it.
    huge.stored_size = 0xFFFFFFF0;
    // The message is the same for all four methods, as the stored size is judged before any
    // decoding, and the next entry is extracted as usual.
    for (uint32_t method : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(method);
        ExtractRun run;
        run.go(plain_archive(method, {huge, entry("next", encode(method, text("ok")), 2)}));
        EXPECT_EQ(run.result.status, 255);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, "huge: stored size 4294967280 is larger than the archive (not written)\n");
        EXPECT_EQ(run.files, (Files{{"work/next", text("ok")}}));
    }
}

TEST(ArcspillProgram, NeverOverwritesTheArchive)
{
    ExtractRun run;
    // A symbolic link may be made before its target exists. The hard link further down needs the
    // archive on disk, which is why the archive is written by hand between the two and the program
    // started with exec.
    ASSERT_EQ(symlink("a.pac", (run.work + "/soft.pac").c_str()), 0);
    // The first four names reach the archive in different ways: directly, through ./, through a
    // symbolic link and through a hard link. Comparing names would catch only the first. The last
    // entry shows that the run continues.
    Bytes archive =
        plain_archive(0, {entry("a.pac", text("x"), 1), entry("./a.pac", text("x"), 1), entry("soft.pac", text("x"), 1),
                          entry("hard.pac", text("x"), 1), entry("after", text("after"), 5)});
    write_bytes(run.work + "/a.pac", archive);
    ASSERT_EQ(link((run.work + "/a.pac").c_str(), (run.work + "/hard.pac").c_str()), 0);
    run.exec({"a.pac"});
    EXPECT_EQ(run.result.status, 255);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err,
              "a.pac: would overwrite the archive itself (not written)\n"
              "./a.pac: would overwrite the archive itself (not written)\n"
              "soft.pac: would overwrite the archive itself (not written)\n"
              "hard.pac: would overwrite the archive itself (not written)\n");
    EXPECT_EQ(read_bytes(run.work + "/a.pac"), archive);
    // hard.pac is listed because it is a regular file, and its bytes are the archive's, unchanged.
    // The symbolic link is not part of the list.
    EXPECT_EQ(run.files, (Files{{"work/hard.pac", archive}, {"work/after", text("after")}}));
}

TEST(ArcspillProgram, LargeOutputsFromSmallArchives)
{
    // Past 64 MiB the part no stream can produce is written without being held in memory: a
    // stored entry's zero tail, and a single-leaf Huffman tree's endless repeat.
    const uint32_t size = (65u << 20) + 3;
    struct Case {
        uint32_t method;
        Bytes stored;
        Bytes head;
        uint8_t rest;
    };
    // The stored entry holds 4 of its bytes: reported as damage, written all the same.
    const std::string short_line =
        "big: decodes to 4 of its " + std::to_string(size) + " bytes (rest written as zero)\n";
    // The second stream is one leaf: the bits of 2D 00 start with 0 for a leaf, and the next
    // eight, 01011010, are its value 5A. With no code bits to read, it repeats for the whole size
    // of 68157443 bytes.
    for (const Case& c : std::vector<Case>{{0, text("head"), text("head"), 0}, {2, {0x2D, 0x00}, {}, 0x5A}}) {
        SCOPED_TRACE(c.method);
        ExtractRun run;
        run.go(plain_archive(c.method, {entry("big", c.stored, size)}));
        // The repeat is a full decode and so exits with 0, while the stored entry lacks most of
        // its bytes and counts as damaged.
        EXPECT_EQ(run.result.status, c.method == 0 ? 255 : 0);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, c.method == 0 ? short_line : "");
        Bytes expected = c.head;
        // resize fills only what lies behind the head: zeros after the four stored bytes, or 5A
        // from the first byte on.
        expected.resize(size, c.rest);
        ASSERT_EQ(run.files.size(), 1u);
        EXPECT_TRUE(run.files["work/big"] == expected);
    }
}

}  // namespace
