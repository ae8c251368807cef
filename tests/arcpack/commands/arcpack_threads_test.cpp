#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "arcpack_fixture.h"
#include "bench_data.h"
#include "io_primitives.h"
#include "lzss_encode.h"
#include "arcpack_support.h"
#include "pack_create.h"
#include "zlib_stream.h"

namespace {

// Files of every kind; for LZSS also inputs of several pieces: one just above a piece, one of
// 2.2 MiB that mixes text, image rows and noise; for zlib inputs of several zlib pieces: image
// rows with noise in them over three pieces and noise just above one piece (which
// zlib-or-stored keeps as it is). (Huffman-tree entries are encoded whole; zlib's level 9 is
// slow on text.)
std::vector<LooseFile> thread_test_files(bool lzss, bool zlib)
{
    std::vector<LooseFile> files = seeded_files(21, 12);
    files.push_back({"rows.bmp", bench_data(BENCH_IMAGE, 200000, 9)});
    if (lzss) {
        Bytes big = bench_data(BENCH_TEXT, 200000, 1);
        Bytes image = bench_data(BENCH_IMAGE, 1500000, 2);
        Bytes noise = bench_data(BENCH_NOISE, 600000, 3);
        big.insert(big.end(), image.begin(), image.end());
        big.insert(big.end(), noise.begin(), noise.end());
        files.push_back({"big.bin", big});
        files.push_back({"over_one_piece.bmp", bench_data(BENCH_IMAGE, LZSS_PIECE_SIZE + 1, 4)});
    }
    if (zlib) {
        Bytes rows = bench_data(BENCH_IMAGE, 2 * ZLIB_PIECE_SIZE + 4321, 5);
        const Bytes noise = bench_data(BENCH_NOISE, 300000, 6);
        std::copy(noise.begin(), noise.end(), rows.begin() + static_cast<std::ptrdiff_t>(ZLIB_PIECE_SIZE - 1000));
        files.push_back({"three_pieces.bmp", rows});
        files.push_back({"noise_over_one_piece.ogg", bench_data(BENCH_NOISE, ZLIB_PIECES_ABOVE + 1, 7)});
    }
    files.push_back({"after.txt", bytes_of("the entry after the large ones")});
    return files;
}

std::vector<std::string> names_of(const std::vector<LooseFile>& files)
{
    std::vector<std::string> names;
    for (const LooseFile& f : files) names.push_back(f.name);
    return names;
}

// A test's name after its method: zlib-or-stored is zlib_or_stored.
std::string method_test_name(const testing::TestParamInfo<const char*>& case_info)
{
    std::string name = case_info.param;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

// One method per test, so that the runs spread over ctest's jobs.
struct ThreadCountTest : testing::TestWithParam<const char*> {};

TEST_P(ThreadCountTest, SameArchiveForEveryThreadCount)
{
    const char* method = GetParam();
    TempDir dir;
    const std::string m = method;
    const std::vector<LooseFile> files = thread_test_files(m == "lzss", m == "zlib" || m == "zlib-or-stored");
    write_loose_files(dir, files);
    for (bool packed : {false, true}) {
        SCOPED_TRACE(std::string(method) + (packed ? " packed" : " plain"));
        Bytes first;
        for (const char* threads : {"1", "2", "3", "8"}) {
            std::vector<std::string> args = {"create", "-m", method, "-j", threads};
            if (packed) args.push_back("--packed-directory");
            args.push_back("x.pac");
            for (const std::string& name : names_of(files)) args.push_back(name);
            RunResult r = run_program("arcpack", args, dir.path);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "") << "no progress into a pipe";
            Bytes archive = read_bytes(dir.file("x.pac"));
            if (first.empty()) {
                first = archive;
                continue;
            }
            EXPECT_TRUE(archive == first) << "-j " << threads << " differs from -j 1";
        }
        // The same archive as the library's, which encodes every entry one after another.
        PacWriteOptions options;
        ASSERT_TRUE(method_from_name(method, options.method));
        options.packed_directory = packed;
        std::vector<PacInputFile> inputs;
        for (const LooseFile& f : files) inputs.push_back({f.name, f.data});
        EXPECT_TRUE(build_pac(inputs, options) == first);
        // The archive itself reads back through arcspill, file by file.
        TempDir out;
        RunResult r = run_program("arcspill", {dir.file("x.pac")}, out.path);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const LooseFile& f : files) EXPECT_TRUE(read_bytes(out.file(f.name)) == f.data) << f.name;
    }
}

INSTANTIATE_TEST_SUITE_P(ArcpackThreads, ThreadCountTest,
                         testing::Values("stored", "lzss", "huffman", "zlib", "zlib-or-stored"), method_test_name);

// update's new entries are encoded on the pool as create encodes them: the same archive for
// every thread count, whichever way the kept entries are copied (inside the kernel, or
// through the buffer where the system cannot copy between the files), and the archive the
// library builds for the new content.
struct UpdateThreadsTest : testing::TestWithParam<const char*> {};

TEST_P(UpdateThreadsTest, SameArchiveForEveryThreadCountAndCopy)
{
    const char* method = GetParam();
    PacWriteOptions options;
    ASSERT_TRUE(method_from_name(method, options.method));
    const std::string m = method;
    const bool lzss = m == "lzss", zlib = m == "zlib" || m == "zlib-or-stored";
    std::vector<LooseFile> before = seeded_files(31, 6);
    before.push_back({"kept_large.bmp", bench_data(BENCH_IMAGE, 5 << 20, 12)});
    // Two entries replaced, one of them by a file of several pieces, and two appended.
    std::vector<LooseFile> after = before;
    const uint64_t large = lzss ? 2 * LZSS_PIECE_SIZE + 77 : zlib ? 2 * ZLIB_PIECE_SIZE + 77 : 300000;
    after[1].data = bench_data(BENCH_IMAGE, static_cast<size_t>(large), 13);
    after[4].data = bytes_of("replaced");
    after.push_back({"new_large.ogg", bench_data(BENCH_NOISE, static_cast<size_t>(large), 14)});
    after.push_back({"new.txt", bytes_of("new")});
    std::vector<PacInputFile> old_inputs, new_inputs;
    for (const LooseFile& f : before) old_inputs.push_back({f.name, f.data});
    for (const LooseFile& f : after) new_inputs.push_back({f.name, f.data});
    for (bool packed : {false, true}) {
        SCOPED_TRACE(m + (packed ? " packed" : " plain"));
        options.packed_directory = packed;
        const Bytes old = build_pac(old_inputs, options);
        const Bytes expected = build_pac(new_inputs, options);
        ASSERT_FALSE(old.empty() || expected.empty());
        struct Run {
            const char* threads;
            std::string copy_error;  // "": copy_file_range as the system has it
        } runs[] = {{"1", ""},       {"2", ""},       {"8", ""},          {"3", "EXDEV"},
                    {"3", "ENOSYS"}, {"3", "EINVAL"}, {"3", "EOPNOTSUPP"}};
        for (const Run& run : runs) {
            SCOPED_TRACE(std::string("-j ") + run.threads + " " + run.copy_error);
            TempDir dir;
            write_loose_files(dir, after);
            write_bytes(dir.file("x.pac"), old);
            const std::vector<std::string> args = {"update",      "-j",          run.threads,     "x.pac",
                                                   after[1].name, after[4].name, "new_large.ogg", "new.txt"};
            RunResult r;
            if (run.copy_error.empty()) {
                r = run_program("arcpack", args, dir.path);
            } else {
                WriteFault fault;
                fault.at = 1000000;  // no write fails
                fault.copy_error = run.copy_error;
                bool hit = false;
                r = run_program_with_fault("arcpack", args, dir.path, fault, hit);
                EXPECT_FALSE(hit);
            }
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(read_bytes(dir.file("x.pac")) == expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ArcpackThreads, UpdateThreadsTest,
                         testing::Values("stored", "lzss", "huffman", "zlib", "zlib-or-stored"), method_test_name);

TEST(ArcpackThreads, DefaultThreadsAndQuietGiveTheSameArchive)
{
    TempDir dir;
    std::vector<LooseFile> files = {{"a.bmp", bench_data(BENCH_IMAGE, 2 * LZSS_PIECE_SIZE + 5, 5)},
                                    {"b.txt", bytes_of("b")}};
    write_loose_files(dir, files);
    RunResult r = run_program("arcpack", {"create", "-m", "lzss", "-j", "1", "one.pac", "a.bmp", "b.txt"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_program("arcpack", {"create", "-m", "lzss", "--quiet", "all.pac", "a.bmp", "b.txt"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_bytes(dir.file("one.pac")) == read_bytes(dir.file("all.pac")));
}

TEST(ArcpackThreads, ZlibLevels)
{
    TempDir dir;
    std::vector<LooseFile> files = {{"t.txt", bench_data(BENCH_TEXT, 400000, 6)},
                                    {"i.bin", bench_data(BENCH_IMAGE, 300000, 7)},
                                    {"tiny", bytes_of("tiny")},
                                    {"empty", {}}};
    write_loose_files(dir, files);
    std::vector<uint64_t> sizes;
    for (const char* level : {"1", "4", "9"}) {
        for (const char* method : {"zlib", "zlib-or-stored"}) {
            SCOPED_TRACE(std::string(method) + " --level " + level);
            RunResult r = run_program(
                "arcpack", {"create", "-m", method, "--level", level, "x.pac", "t.txt", "i.bin", "tiny", "empty"},
                dir.path);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            r = run_program("arcpack", {"verify", "x.pac"}, dir.path);
            EXPECT_EQ(r.status, 0) << r.out;
            TempDir out;
            r = run_program("arcspill", {dir.file("x.pac")}, out.path);
            ASSERT_EQ(r.status, 0) << r.err;
            for (const LooseFile& f : files) EXPECT_TRUE(read_bytes(out.file(f.name)) == f.data) << f.name;
            if (std::string(method) == "zlib") sizes.push_back(read_bytes(dir.file("x.pac")).size());
        }
    }
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_GT(sizes[0], sizes[2]) << "level 1 makes a larger archive than level 9";
    // The default is level 9.
    RunResult r =
        run_program("arcpack", {"create", "-m", "zlib", "d.pac", "t.txt", "i.bin", "tiny", "empty"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir.file("d.pac")).size(), sizes[2]);
}

TEST(ArcpackThreads, WrongThreadCountsAndLevels)
{
    struct Case {
        std::vector<std::string> option;
        std::string message;
    };
    const std::string threads = ": not a thread count (accepted: 1 to 1024)\n";
    const std::string level = ": not a zlib level (accepted: 1 to 9)\n";
    const Case cases[] = {
        {{"-j", "0"}, "arcpack: -j 0" + threads},
        {{"-j", "1025"}, "arcpack: -j 1025" + threads},
        {{"-j", "x"}, "arcpack: -j x" + threads},
        {{"-j", "-1"}, "arcpack: -j -1" + threads},
        {{"-j", ""}, "arcpack: -j " + threads},
        {{"--level", "0"}, "arcpack: --level 0" + level},
        {{"--level", "10"}, "arcpack: --level 10" + level},
        {{"--level", "9x"}, "arcpack: --level 9x" + level},
        {{"--level=x"}, "arcpack: --level x" + level},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option[0] + (c.option.size() > 1 ? " " + c.option[1] : ""));
        TempDir dir;
        write_loose_files(dir, {{"a.txt", bytes_of("a")}});
        std::vector<std::string> args = {"create"};
        args.insert(args.end(), c.option.begin(), c.option.end());
        args.insert(args.end(), {"x.pac", "a.txt"});
        RunResult r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.txt"}));
    }
    // --level belongs to create only, and list takes -j only for --sha256.
    TempDir dir;
    write_loose_files(dir, {{"a.txt", bytes_of("a")}});
    ASSERT_EQ(run_program("arcpack", {"create", "x.pac", "a.txt"}, dir.path).status, 0);
    EXPECT_EQ(run_program("arcpack", {"list", "-j", "2", "x.pac"}, dir.path).status, 2);
    EXPECT_EQ(run_program("arcpack", {"verify", "--level", "2", "x.pac"}, dir.path).status, 2);
}

TEST(ArcpackThreads, AFailedWriteOfAPieceLeavesTheArchive)
{
    // Each write of a create whose large zlib entries are made in pieces fails in turn: the
    // old archive stays, no temporary file is left. zlib-or-stored keeps the noise as it is,
    // written from the file again once its pieces turn out no smaller.
    const Bytes old = build_pac({{"old", bytes_of("old")}}, {});
    const std::vector<LooseFile> files = {{"rows.bmp", bench_data(BENCH_IMAGE, 2 * ZLIB_PIECE_SIZE + 5, 8)},
                                          {"noise.ogg", bench_data(BENCH_NOISE, ZLIB_PIECES_ABOVE + 9, 9)},
                                          {"small.txt", bytes_of("small")}};
    struct Case {
        const char* method;
        long writes;  // the head, the entries' writes, the directory, the flush, the close, the rename
    } cases[] = {{"zlib", 1 + 3 + 2 + 1 + 4}, {"zlib-or-stored", 1 + 3 + 1 + 1 + 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        long failed = sweep_write_faults(
            "arcpack", {"create", "-m", c.method, "-j", "4", "x.pac", "rows.bmp", "noise.ogg", "small.txt"}, "ENOSPC",
            [&](const TempDir& dir) {
                write_loose_files(dir, files);
                write_bytes(dir.file("x.pac"), old);
            },
            [&](const TempDir& dir, const RunResult& r, bool hit) {
                EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"noise.ogg", "rows.bmp", "small.txt", "x.pac"}));
                if (!hit) {
                    EXPECT_EQ(r.status, 0) << r.err;
                    return;
                }
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, "arcpack: x.pac not written: no space left on device\n");
                EXPECT_TRUE(read_bytes(dir.file("x.pac")) == old);
            });
        EXPECT_EQ(failed, c.writes);
    }
}

TEST(ArcpackThreads, ALargeZlibFileNeedsOnlyItsPiecesInMemory)
{
    // Under an address-space limit below the file's size: a method that encodes the file whole
    // cannot hold it and names it (nothing written); zlib's pieces, read one at a time, pack it.
    if (SANITIZED_BUILD) GTEST_SKIP() << "a sanitized build cannot run under an address-space limit";
    TempDir dir;
    Bytes big(static_cast<size_t>(96) << 20, 0);
    const Bytes rows = bench_data(BENCH_IMAGE, 1 << 20, 15);
    std::copy(rows.begin(), rows.end(), big.begin() + (60 << 20));
    write_bytes(dir.file("big.bin"), big);
    struct Case {
        const char* method;
        int status;
        std::string err;
    } cases[] = {
        {"huffman", 1,
         "arcpack: big.bin: not enough memory to pack 100663296 bytes of it\narcpack: x.pac not written\n"},
        {"zlib", 0, ""},
        {"zlib-or-stored", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const std::string line =
            std::string("ulimit -v 81920 && exec \"$0\" create -m ") + c.method + " -j 1 --level 9 x.pac big.bin";
        RunResult r = run_executable("/bin/sh", "sh", {"-c", line, program_path("arcpack")}, dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        if (c.status != 0) {
            EXPECT_FALSE(file_exists(dir.file("x.pac")));
            continue;
        }
        TempDir out;
        ASSERT_EQ(run_program("arcspill", {dir.file("x.pac")}, out.path).status, 0);
        EXPECT_TRUE(read_bytes(out.file("big.bin")) == big);
    }
}

// What piece k of a file of `size` bytes reads ([from, to)), for either encoder's pieces.
struct PieceReads {
    const char* label;
    uint64_t piece_size;
    uint64_t (*count)(uint64_t size);
    bool (*read)(int fd, uint64_t size, uint64_t k, Bytes& bytes, std::string& why, uint64_t& from, uint64_t& to);
};

bool reads(uint64_t begin, uint64_t end, uint64_t& from, uint64_t& to)
{
    from = begin;
    to = end;
    return true;
}

const PieceReads PIECE_READS[] = {
    {"lzss", LZSS_PIECE_SIZE, lzss_piece_count,
     [](int fd, uint64_t size, uint64_t k, Bytes& bytes, std::string& why, uint64_t& from, uint64_t& to) {
         const LzssPieceRange r = lzss_piece_range(size, k);
         return reads(r.read_begin, r.read_end, from, to) && read_lzss_piece(fd, size, r, bytes, why);
     }},
    {"zlib", ZLIB_PIECE_SIZE, zlib_piece_count,
     [](int fd, uint64_t size, uint64_t k, Bytes& bytes, std::string& why, uint64_t& from, uint64_t& to) {
         const ZlibPieceRange r = zlib_piece_range(size, k);
         return reads(r.read_begin, r.end, from, to) && read_zlib_piece(fd, size, r, bytes, why);
     }},
};

// The reads of one LZSS or zlib piece against a file that changed after its size was taken.
TEST(ArcpackThreads, PieceReadsSeeAFileThatChanged)
{
    for (const PieceReads& kind : PIECE_READS) {
        SCOPED_TRACE(kind.label);
        TempDir dir;
        const uint64_t size = 2 * kind.piece_size + 100;
        Bytes data = bench_data(BENCH_TEXT, size, 8);
        write_bytes(dir.file("f"), data);
        UniqueFd fd(io_open(dir.file("f"), O_RDWR));
        ASSERT_TRUE(fd);
        std::string why;
        Bytes bytes;
        uint64_t from = 0, to = 0;
        ASSERT_EQ(kind.count(size), 3u);
        for (uint64_t k = 0; k < kind.count(size); ++k) {
            ASSERT_TRUE(kind.read(fd.get(), size, k, bytes, why, from, to)) << why;
            EXPECT_TRUE(Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                              data.begin() + static_cast<std::ptrdiff_t>(to)) == bytes);
        }
        // Grown: only the last piece looks past the end.
        ASSERT_EQ(pwrite(fd.get(), "+", 1, static_cast<off_t>(size)), 1);
        EXPECT_TRUE(kind.read(fd.get(), size, 1, bytes, why, from, to));
        EXPECT_FALSE(kind.read(fd.get(), size, 2, bytes, why, from, to));
        EXPECT_EQ(why, "changed while it was read");
        // Shortened into the last piece, then into the middle one.
        for (uint64_t cut : {size - 50, kind.piece_size + 10}) {
            ASSERT_EQ(ftruncate(fd.get(), static_cast<off_t>(cut)), 0);
            why.clear();
            EXPECT_FALSE(kind.read(fd.get(), size, cut / kind.piece_size, bytes, why, from, to));
            EXPECT_EQ(why, "changed while it was read");
        }
        // A descriptor that cannot be read.
        UniqueFd write_only(io_open(dir.file("f"), O_WRONLY));
        EXPECT_FALSE(kind.read(write_only.get(), size, 0, bytes, why, from, to));
        EXPECT_EQ(why, "read failed (Bad file descriptor)");
    }
}

}  // namespace
