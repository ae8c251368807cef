// arcspill at the edges a user hits: symbolic links in the way, names holding control bytes,
// archives too short for a header, decompression bombs, and writes that fail (the write-fault
// library, and a really full tmpfs when the tests run as root).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "extract_run.h"
#include "pac_fixture.h"
#include "pac_format.h"
#include "test_support.h"

namespace {

// The stored bytes and the unpacked size are given separately, so a test can claim a size that its
// stream doesn't produce.
FixtureEntry entry(const std::string& name, const std::string& stored, uint32_t unpacked)
{
    return fixture_entry(name, bytes_of(stored), unpacked);
}

// The unpacked size equals the stored length, so an entry read with the stored method is complete
// and gets no zero fill.
FixtureEntry whole(const std::string& name, const std::string& content)
{
    return entry(name, content, static_cast<uint32_t>(content.size()));
}

// Each entry whose path meets a symbolic link is refused with a message while the rest of the
// archive is still extracted. The same folder serves both passes, so the packed pass also finds
// sub/ok already there and must replace it.
TEST(ArcspillSafety, SymbolicLinksAreNeverWrittenThrough)
{
    // work/link -> ../outside (a folder), work/flink -> ../outside/file, and a link deeper down.
    ExtractRun run;
    const std::string outside = run.dir.file("outside");
    mkdir(outside.c_str(), 0700);
    mkdir((run.work + "/sub").c_str(), 0700);
    // These bytes are compared after each run, so a write that followed flink would show up as
    // changed content.
    write_bytes(outside + "/file", bytes_of("outside"));
    ASSERT_EQ(symlink("../outside", (run.work + "/link").c_str()), 0);
    ASSERT_EQ(symlink("../outside/file", (run.work + "/flink").c_str()), 0);
    ASSERT_EQ(symlink("../../outside", (run.work + "/sub/deep").c_str()), 0);
    // A write through this link would create work/nowhere, which is why that path is checked
    // separately below.
    ASSERT_EQ(symlink("nowhere", (run.work + "/dangling").c_str()), 0);
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        std::vector<FixtureEntry> entries = {whole("link/x.txt", "into the folder link"),
                                             whole("flink", "over the file"), whole("sub/deep/y", "deeper"),
                                             whole("dangling", "a new file"), whole("sub/ok", "written")};
        run.go(packed ? packed_archive(0, entries) : plain_archive(0, entries));
        // Refused names alone don't make the run fail: four entries are skipped here and the
        // status is still 0.
        EXPECT_EQ(run.result.status, 0);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err,
                  "link/x.txt: name leaves the current directory (not written)\n"
                  "flink: name leaves the current directory (not written)\n"
                  "sub/deep/y: name leaves the current directory (not written)\n"
                  "dangling: name leaves the current directory (not written)\n");
        EXPECT_EQ(run.files, (Files{{"outside/file", bytes_of("outside")}, {"work/sub/ok", bytes_of("written")}}));
        EXPECT_FALSE(file_exists(run.work + "/nowhere"));
    }
}

TEST(ArcspillSafety, NamesInMessagesShowControlBytesAsHex)
{
    const std::string sjis = "\x82\xA0\x83\x5C";  // stays raw, 0x5C trail byte included
    ExtractRun run;
    ASSERT_EQ(symlink("elsewhere", (run.work + "/l\x07").c_str()), 0);
    FixtureEntry huge = entry(sjis + "\x1b[2J", "x", 1);
    // The directory states 0xFFFFFFF0 stored bytes although one is present. That is 4294967280 in
    // decimal, the number the message must show.
    huge.fixed_stored_size = true;
    huge.stored_size = 0xFFFFFFF0;
    Bytes archive = plain_archive(
        0, {whole("/\x1b]0;title\x07", "x"), whole("l\x07", "x"), whole("h\x1b", "x"), huge,
            whole("raw\x01\x1b", "written under its own bytes"), whole("nodir\t\x1b/x", "x"), whole("never", "x")});
    write_bytes(run.work + "/a.pac", archive);
    // A hard link gives the archive a second name, so the entry h\x1b would destroy the archive
    // being read although its name differs from a.pac. The link needs the file to exist first,
    // hence the archive is written by hand and the program started with exec.
    ASSERT_EQ(link((run.work + "/a.pac").c_str(), (run.work + "/h\x1b").c_str()), 0);
    run.exec({"a.pac"});
    // The refused entries and the oversized one are passed over, but the missing folder of
    // nodir\t\x1b/x ends the run with 255, so the entry named never has no output and no message.
    EXPECT_EQ(run.result.status, 255);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err,
              "/\\x1B]0;title\\x07: name leaves the current directory (not written)\n"
              "l\\x07: name leaves the current directory (not written)\n"
              "h\\x1B: would overwrite the archive itself (not written)\n" +
                  sjis +
                  "\\x1B[2J: stored size 4294967280 is larger than the archive (not written)\n"
                  "Could not open nodir\\x09\\x1B/x (No such file or directory)\n");
    // Escaping applies to messages alone: on disk the names keep their raw control bytes. The
    // archive's second name still holds the archive unchanged.
    EXPECT_EQ(run.files,
              (Files{{"work/h\x1b", archive}, {"work/raw\x01\x1b", bytes_of("written under its own bytes")}}));

    // The messages of an entry that is written: truncation and zlib errors.
    ExtractRun z;
    FixtureEntry bad = entry("z\x1b", "not zlib", 5);
    // A stored size of 2 is not larger than the archive, so this entry gets past the check that
    // stopped the oversized one above. Its offset lies far beyond the end, so it is reported as
    // truncated first and then as a zlib error.
    FixtureEntry short_zlib = entry("t\a", "", 4);
    short_zlib.fixed_offset = true;
    short_zlib.offset = 0xFFFFFF00;
    short_zlib.fixed_stored_size = true;
    short_zlib.stored_size = 2;
    z.go(plain_archive(PAC_METHOD_ZLIB, {bad, short_zlib}));
    EXPECT_EQ(z.result.status, 255);
    // The text comes from the zlib in use, so the expected message follows the library's wording.
    const std::string data_error = zError(Z_DATA_ERROR);
    EXPECT_EQ(z.result.err, "z\\x1B: zlib error (" + data_error +
                                ")\n"
                                "t\\x07: archive is truncated (missing bytes written as zero)\n"
                                "t\\x07: zlib error (" +
                                data_error + ")\n");
    // An entry whose zlib stream fails at once leaves an empty file, not one filled with zeros up
    // to its unpacked size. The first failure doesn't keep the second entry from being processed.
    EXPECT_EQ(z.files, (Files{{"work/z\x1b", {}}, {"work/t\a", {}}}));
}

TEST(ArcspillSafety, ArchivesShorterThanTheHeader)
{
    // The lengths are 0, 3, 8 and 11 bytes, the last being one byte short of the 12-byte header.
    for (const Bytes& archive : {Bytes{}, Bytes{1, 2, 3}, Bytes{0, 0, 0, 0, 1, 0, 0, 0}, Bytes(11, 0)}) {
        SCOPED_TRACE(archive.size());
        ExtractRun run;
        run.go(archive);
        EXPECT_EQ(run.result.status, 255);
        EXPECT_EQ(run.result.out, "");
        EXPECT_EQ(run.result.err, "a.pac: archive of " + std::to_string(archive.size()) +
                                      " bytes is shorter than its 12-byte header\n");
        EXPECT_TRUE(run.files.empty());
    }
}

// Each case runs through a plain and a packed archive and must give the same file, message and
// status both ways. The output has its full unpacked size even when the stream ends early.
TEST(ArcspillSafety, ShortStreamsAreReportedAndWrittenWithZeros)
{
    struct Case {
        const char* label;
        uint32_t method;
        FixtureEntry entry;
        // The whole expected file, including any zeros after the decoded bytes.
        Bytes written;
        // The number of bytes the stream itself yields; a value below written.size() means the run
        // must report a short stream.
        uint64_t produced;
    };
    // In the Huffman case 90 48 4C, the bits 1, 0 01000001, 0 01000010 build a tree with leaves
    // 0x41 and 0x42. The five bits left, 01100, decode to 41 42 42 41 41, so 5 of 7 bytes are
    // produced. In 2D 00 the tree is the single leaf 0x5A, whose code takes no bits, so it fills
    // all 40 bytes and can't run short.
    const std::vector<Case> cases = {
        {"stored, unpacked_size past stored_size", PAC_METHOD_STORED, fixture_entry("pad", bytes_of("ab"), 5),
         Bytes{'a', 'b', 0, 0, 0}, 2},
        {"zlib-or-stored with unequal sizes is zlib: no such line", PAC_METHOD_ZLIB_OR_STORED,
         fixture_entry("z", zlib_stream(bytes_of("hello")), 5), bytes_of("hello"), 5},
        {"LZSS stream ending early", PAC_METHOD_LZSS, fixture_entry("l", {0x03, 'a', 'b'}, 6),
         Bytes{'a', 'b', 0, 0, 0, 0}, 2},
        {"LZSS stream that ends exactly", PAC_METHOD_LZSS, fixture_entry("l", {0x03, 'a', 'b'}, 2), bytes_of("ab"), 2},
        {"Huffman stream ending early", PAC_METHOD_HUFFMAN, fixture_entry("h", {0x90, 0x48, 0x4C}, 7),
         Bytes{0x41, 0x42, 0x42, 0x41, 0x41, 0, 0}, 5},
        {"Huffman single leaf repeats: whole", PAC_METHOD_HUFFMAN, fixture_entry("r", {0x2D, 0x00}, 40),
         Bytes(40, 0x5A), 40},
    };
    for (const Case& c : cases) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.label << (packed ? " (packed)" : " (plain)"));
            const std::vector<FixtureEntry> entries = {c.entry};
            ExtractRun run;
            run.go(packed ? packed_archive(c.method, entries) : plain_archive(c.method, entries));
            // For the pad case 2 < 5, so the status is 255 with one message; where both counts are
            // equal the run must be silent and return 0.
            const bool short_stream = c.produced < c.written.size();
            EXPECT_EQ(run.result.status, short_stream ? 255 : 0);
            EXPECT_EQ(run.result.out, "");
            EXPECT_EQ(run.result.err, short_stream
                                          ? c.entry.name + ": decodes to " + std::to_string(c.produced) + " of its " +
                                                std::to_string(c.written.size()) + " bytes (rest written as zero)\n"
                                          : "");
            EXPECT_EQ(run.files, (Files{{"work/" + c.entry.name, c.written}}));
        }
    }
}

// Every output's size and the disk blocks it occupies, without reading it.
struct Sizes {
    uint64_t size;
    // Counted by stat in 512-byte units, so a hole adds to size but not to this.
    uint64_t blocks;
};

// A name that can't be examined is left out of the result, so the caller must compare the number
// of entries to notice a missing output.
std::map<std::string, Sizes> sizes_in(const std::string& folder, const std::vector<std::string>& names)
{
    std::map<std::string, Sizes> out;
    for (const std::string& name : names) {
        struct stat st {};
        if (lstat((folder + "/" + name).c_str(), &st) == 0)
            out[name] = {static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_blocks)};
    }
    return out;
}

TEST(ArcspillSafety, DecompressionBombTakesNoDiskBlocks)
{
    // 50 entries of a few stored bytes, each claiming 4 GiB - 1: the zeros after what each
    // stream produced are a hole, the bytes the same.
    struct Case {
        uint32_t method;
        Bytes stored;
        Bytes head;  // what the stream produces
    };
    const std::vector<Case> cases = {
        {PAC_METHOD_STORED, bytes_of("s"), bytes_of("s")},
        {PAC_METHOD_LZSS, lzss_literal_stream(bytes_of("lz")), bytes_of("lz")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::vector<FixtureEntry> entries;
        std::vector<std::string> names;
        for (int i = 0; i < 50; ++i) {
            names.push_back("bomb" + std::to_string(i));
            entries.push_back(fixture_entry(names.back(), c.stored, 0xFFFFFFFF));
        }
        Bytes archive = plain_archive(c.method, entries);
        // The archive stays under 4000 bytes while its entries together claim about 200 GiB.
        ASSERT_LT(archive.size(), 4000u);
        // ExtractRun is not used here because its files map holds file contents, which would mean
        // loading 50 outputs of almost 4 GiB each.
        TempDir dir;
        write_bytes(dir.file("a.pac"), archive);
        RunResult r = run_program("arcspill", {"a.pac"}, dir.path);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        std::string err;
        for (const std::string& name : names)
            err += name + ": decodes to " + std::to_string(c.head.size()) +
                   " of its 4294967295 bytes (rest written as zero)\n";
        EXPECT_EQ(r.err, err);
        auto sizes = sizes_in(dir.path, names);
        ASSERT_EQ(sizes.size(), 50u);
        for (const auto& [name, s] : sizes) {
            EXPECT_EQ(s.size, 0xFFFFFFFFu) << name;
            EXPECT_LE(s.blocks, 64u) << name;  // 32 KiB at most for a few bytes and no fill
        }
        FILE* f = fopen(dir.file("bomb49").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // The filler 0xEE is neither zero nor stream content, so the zeros compared below must
        // have been read from the file. The eight extra bytes reach past the decoded part into the
        // hole.
        Bytes head(c.head.size() + 8, 0xEE);
        EXPECT_EQ(fread(head.data(), 1, head.size(), f), head.size());
        Bytes expected = c.head;
        expected.resize(head.size(), 0);
        EXPECT_EQ(head, expected);
        // The last byte must exist and read as 0; fgetc would return EOF, a negative value, if it
        // did not.
        ASSERT_EQ(fseek(f, -1, SEEK_END), 0);
        EXPECT_EQ(fgetc(f), 0);
        fclose(f);
    }
}

// A sparse file of `size` bytes: head at its start, tail at its end, a hole between.
void write_sparse(const std::string& path, const std::string& head, const std::string& tail, uint64_t size)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(head.data(), 1, head.size(), f);
    ASSERT_EQ(fseeko(f, static_cast<off_t>(size - tail.size()), SEEK_SET), 0);
    fwrite(tail.data(), 1, tail.size(), f);
    fclose(f);
}

// One entry name a hundred times, each a stream of one byte claiming 64 MiB: every entry
// replaces the file of the one before it, and what is kept to give the old file back is its
// data, not its hole. A failure anywhere gives back the old sparse file as it was.
TEST(ArcspillSafety, SparseFilesReplacedAndGivenBack)
{
    std::vector<FixtureEntry> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back(
            fixture_entry("same", lzss_literal_stream(bytes_of(std::string(1, char('a' + i % 26)))), 64u << 20));
    ExtractRun run;
    run.go(plain_archive(PAC_METHOD_LZSS, entries));
    EXPECT_EQ(run.result.status, 255);  // each entry is short of its claimed size
    auto sizes = sizes_in(run.work, {"same"});
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes["same"].size, 64u << 20);
    EXPECT_LE(sizes["same"].blocks, 64u);

    const uint64_t old_size = 48u << 20;
    const Bytes archive =
        plain_archive(PAC_METHOD_LZSS, {fixture_entry("old", lzss_literal_stream(bytes_of("new")), 8u << 20)});
    bool finished = false;
    for (long at = 1; at <= 20 && !finished; ++at) {
        SCOPED_TRACE(at);
        ExtractRun failing;
        write_sparse(failing.work + "/old", "old head", "old tail", old_size);
        WriteFault fault;
        fault.at = at;
        failing.go_with_fault(archive, fault);
        auto after = sizes_in(failing.work, {"old"});
        ASSERT_EQ(after.size(), 1u);
        EXPECT_LE(after["old"].blocks, 64u) << "the hole stays a hole";
        if (!failing.fault_hit) {
            EXPECT_EQ(after["old"].size, 8u << 20);
            finished = true;
            continue;
        }
        EXPECT_EQ(failing.result.err,
                  "old: decodes to 3 of its 8388608 bytes (rest written as zero)\n"
                  "Could not write old (No space left on device)\n");
        EXPECT_EQ(after["old"].size, old_size);
        Bytes bytes = read_bytes(failing.work + "/old");
        ASSERT_EQ(bytes.size(), old_size);
        Bytes expected(old_size, 0);
        const std::string head = "old head", tail = "old tail";
        std::copy(head.begin(), head.end(), expected.begin());
        std::copy(tail.begin(), tail.end(), expected.end() - static_cast<long>(tail.size()));
        EXPECT_TRUE(bytes == expected) << "the old bytes are given back";
    }
    EXPECT_TRUE(finished);
}

// The outputs of the write-failure runs: existing files with their bytes before, and what
// every entry makes of them.
struct Output {
    std::string name;
    // True when the file is put in place before the run; before is then its content.
    bool existing;
    std::string before;
    std::string after;
};

// The order is part of the contract: the archive is built in it, and expect_outputs walks it to
// tell the entries before a failure from those after it.
const std::vector<Output>& failure_outputs()
{
    // In the zero tail case 60 old bytes become 40: "ab" and 38 zeros. If the old content stayed
    // under the skipped zeros, bytes 2 to 39 would still read as 'o'.
    static const std::vector<Output> outputs = {
        {"new", false, "", "a new file"},
        {"longer", true, "an existing file, longer than what replaces it", "shorter"},
        {"shorter", true, "old", "an existing file replaced by longer content"},
        {"zero tail", true, std::string(60, 'o'), "ab" + std::string(38, '\0')},  // becomes a hole
        {"new tail", false, "", "cd" + std::string(5000, '\0')},
        {"last", false, "", "the last entry"},
    };
    return outputs;
}

// The zero tails are part of the stored bytes here, not fill after a short stream, so an
// undisturbed run prints nothing and returns 0.
Bytes failure_archive()
{
    std::vector<FixtureEntry> entries;
    for (const Output& o : failure_outputs()) entries.push_back(whole(o.name, o.after));
    return plain_archive(PAC_METHOD_STORED, entries);
}

// After a run that failed at the entry named failed (or at none): every entry before it is
// written; every one after it holds what it held before (an existing file its old bytes, a new
// one is not there); the failed entry's existing file holds its old bytes or its whole new
// content, and a new one is not there. Nothing else is there.
void expect_outputs(const ExtractRun& run, const std::string& failed)
{
    Files expected;
    bool reached = false;
    for (const Output& o : failure_outputs()) {
        const std::string path = "work/" + o.name;
        // Once set, this stays true for the rest of the list. An empty failed matches no name, so
        // all entries are then expected to be written.
        reached = reached || o.name == failed;
        if (!reached) {
            expected[path] = bytes_of(o.after);
        } else if (o.existing) {
            // The failed file may hold its old or its new bytes, so the actual result decides
            // which one is expected. A partly written file equals neither; the old bytes are then
            // expected and the comparison fails. A missing file fails the same way.
            auto found = run.files.find(path);
            bool replaced = o.name == failed && found != run.files.end() && found->second == bytes_of(o.after);
            expected[path] = bytes_of(replaced ? o.after : o.before);
        }
    }
    // The whole map is compared, so a leftover temporary file fails the test as well.
    EXPECT_EQ(run.files, expected);
}

// Makes the first, second, third and later write calls fail in turn, with a new folder for each
// run, until a run finishes without meeting the fault. The number of calls the program makes
// therefore needn't be known.
TEST(ArcspillSafety, EveryFailedWriteIsReportedAndLosesNothing)
{
    const Bytes archive = failure_archive();
    for (const std::string calls : {"all", "write", "pwrite", "fallocate", "ftruncate", "close"}) {
        for (const std::string error : {"ENOSPC", "EIO"}) {
            // EIO runs just with "all"; the single kinds of call are tried with ENOSPC.
            if (error == "EIO" && calls != "all") continue;
            bool finished = false;
            for (long at = 1; at <= 60 && !finished; ++at) {
                SCOPED_TRACE(testing::Message() << calls << " #" << at << " " << error);
                ExtractRun run;
                for (const Output& o : failure_outputs())
                    if (o.existing) write_bytes(run.work + "/" + o.name, bytes_of(o.before));
                WriteFault fault;
                fault.at = at;
                fault.calls = calls;
                fault.error = error;
                run.go_with_fault(archive, fault);
                // The archive sits in the folder being written to, so it must come through each
                // failure unchanged.
                EXPECT_EQ(read_bytes(run.work + "/a.pac"), archive);
                EXPECT_EQ(run.result.out, "");
                // A kind of call the program doesn't make ends here at the first attempt, since
                // the fault is never hit.
                if (!run.fault_hit) {
                    // Past the last write of this kind: the run is whole.
                    EXPECT_EQ(run.result.status, 0);
                    EXPECT_EQ(run.result.err, "");
                    expect_outputs(run, "");
                    finished = true;
                    continue;
                }
                EXPECT_EQ(run.result.status, 255);
                const std::string text = error == "EIO" ? "Input/output error" : "No space left on device";
                std::string failed;
                // The whole error text must match, so a second message or output from a later
                // entry leaves failed empty and the check below prints what was received.
                for (const Output& o : failure_outputs())
                    if (run.result.err == "Could not write " + o.name + " (" + text + ")\n") failed = o.name;
                EXPECT_NE(failed, "") << run.result.err;
                expect_outputs(run, failed);
            }
            // Fails if 60 attempts were not enough to get past the last call, so the limit can't
            // hide untested writes.
            EXPECT_TRUE(finished) << calls;
        }
    }
}

TEST(ArcspillSafety, AReallyFullFileSystem)
{
    const std::string big(100 * 1024, 'B');
    struct Case {
        const char* label;
        std::string target;  // the entry that does not fit
        bool existing;
    };
    for (const Case& c : std::vector<Case>{{"an existing file keeps its bytes", "keep", true},
                                           {"a new file is removed", "fresh", false}}) {
        SCOPED_TRACE(c.label);
        SmallFileSystem fs("256k");
        // The skip leaves the test function at once, so neither case runs without a mount.
        if (!fs.mounted) GTEST_SKIP() << "mounting a tmpfs needs root (and the right to mount)";
        const std::string before(20 * 1024, 'k');
        if (c.existing) write_bytes(fs.mount_point + "/keep", bytes_of(before));
        // The old file is written before the rest is filled, leaving 16 KiB. The 100 KiB entry
        // can't fit even if the old file's 20 KiB were released, as that makes about 36 KiB.
        ASSERT_TRUE(fs.fill_leaving(16 * 1024));
        // The archive lives outside the small file system so that it takes none of the space
        // measured there.
        TempDir archive_dir;
        Bytes archive =
            plain_archive(PAC_METHOD_STORED, {whole("first", "fits"), whole(c.target, big), whole("after", "x")});
        write_bytes(archive_dir.file("a.pac"), archive);
        RunResult r = run_program("arcspill", {archive_dir.file("a.pac")}, fs.mount_point);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Could not write " + c.target + " (No space left on device)\n");
        EXPECT_EQ(read_bytes(archive_dir.file("a.pac")), archive);
        EXPECT_EQ(read_bytes(fs.mount_point + "/first"), bytes_of("fits"));
        if (c.existing) EXPECT_EQ(read_bytes(fs.mount_point + "/keep"), bytes_of(before));
        else EXPECT_FALSE(file_exists(fs.mount_point + "/" + c.target));
        // The run stops at the entry that doesn't fit, so the one-byte entry after it must not
        // appear.
        EXPECT_FALSE(file_exists(fs.mount_point + "/after"));
    }
}

}  // namespace

namespace {

// A folder made with cp -al from a pristine copy shares its files' bytes: writing into them
// would change the copy. A FIFO named like an entry would take the entry or hang the run.
// Both are named and skipped; the run goes on and ends -1.
TEST(ArcspillSafety, HardLinksAndFifosAreNotWrittenInto)
{
    ExtractRun run;
    const std::string pristine = run.dir.file("pristine");
    ASSERT_EQ(mkdir(pristine.c_str(), 0700), 0);
    write_bytes(pristine + "/shared", bytes_of("the pristine bytes"));
    ASSERT_EQ(link((pristine + "/shared").c_str(), (run.work + "/shared").c_str()), 0);
    ASSERT_EQ(mkfifo((run.work + "/fifo").c_str(), 0600), 0);
    run.go(plain_archive(PAC_METHOD_STORED,
                         {whole("shared", "new bytes"), whole("fifo", "into a pipe"), whole("after", "written")}));
    EXPECT_EQ(run.result.status, 255);
    EXPECT_EQ(run.result.err,
              "shared: has other hard links (not written)\n"
              "fifo: is not a regular file (not written)\n");
    EXPECT_EQ(read_bytes(pristine + "/shared"), bytes_of("the pristine bytes"));
    EXPECT_EQ(read_bytes(run.work + "/after"), bytes_of("written"));
    struct stat st {};
    ASSERT_EQ(lstat((run.work + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace

namespace {

// A signal that arrives while an existing file is overwritten in place waits until the file is
// whole: it is all new (or, had the signal come first, all old), never a mix of the two. The
// entry here is a repeated byte written in several pieces; the signal comes at the second.
TEST(ArcspillSafety, AnInterruptNeverLeavesAFileHalfReplaced)
{
    const Bytes single_leaf_r = {0x39, 0x00};  // a Huffman tree of one leaf, byte 'r'
    const uint32_t size = 3u << 20;
    for (long at : {1L, 2L, 3L}) {
        SCOPED_TRACE(at);
        ExtractRun run;
        write_bytes(run.work + "/old", Bytes(100000, 'o'));
        WriteFault fault;
        fault.at = at;
        fault.calls = "pwrite,write";
        fault.signal = SIGINT;
        run.go_with_fault(plain_archive(PAC_METHOD_HUFFMAN, {fixture_entry("old", single_leaf_r, size)}), fault);
        EXPECT_TRUE(run.fault_hit);
        EXPECT_EQ(run.result.status, 128 + SIGINT);
        const Bytes after = read_bytes(run.work + "/old");
        EXPECT_TRUE(after == Bytes(size, 'r')) << "a file of " << after.size() << " bytes";
    }
}

}  // namespace

namespace {

// A zlib entry of 160 MiB of zeros, about 160 KB stored, that claims 1 GiB: decoding it needs a
// buffer of what the stream can produce, more than a process limited to 120 MiB of address
// space may have.
Bytes greedy_zlib_archive()
{
    const Bytes zeros(160u << 20, 0);
    return plain_archive(PAC_METHOD_ZLIB, {fixture_entry("greedy", zlib_stream(zeros), 1u << 30)});
}

// An allocation that fails is one line naming the entry and what it needed, and exit -1: no
// abort, no "terminate called".
TEST(ArcspillSafety, AFailedAllocationIsReported)
{
    if (SANITIZED_BUILD) GTEST_SKIP() << "a sanitized build cannot run under an address-space limit";
    ExtractRun run;
    write_bytes(run.work + "/a.pac", greedy_zlib_archive());
    RunResult r = run_executable("/bin/sh", "sh",
                                 {"-c", "ulimit -v 122880 && exec \"$0\" a.pac", program_path("arcspill")}, run.work);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("greedy: not enough memory for decoding its ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" stored bytes into up to 1073741824 bytes\n"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(run.work + "/greedy"));
}

}  // namespace
