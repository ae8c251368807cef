/*
 * Runs the arcpack program with different thread counts and compression levels and compares the
 * archives it writes. The thread count must not show in the bytes, so one archive serves as the
 * reference for the others, and arcspill unpacks the results to compare them with the source
 * files. Option errors are checked by exit status, exact message and the files left behind. The
 * last test calls the piece reader directly, because it has to change the file between one read
 * and the next.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "arcpack_fixture.h"
#include "bench_data.h"
#include "io_primitives.h"
#include "lzss_encode.h"
#include "pack_create.h"

namespace {

// Files of every kind; for LZSS also inputs of several pieces: one just above a piece, one of
// 2.2 MiB that mixes text, image rows and noise. (The other methods encode a file whole, and
// zlib's level 9 is slow on such data.)
std::vector<LooseFile> thread_test_files(bool lzss)
{
    std::vector<LooseFile> files = seeded_files(21, 12);
    files.push_back({"rows.bmp", bench_data(BENCH_IMAGE, 200000, 9)});
    if (lzss) {
        // Three kinds of data are joined into one entry of 200000 + 1500000 + 600000 = 2300000
        // bytes, so the content changes its nature inside the file.
        Bytes big = bench_data(BENCH_TEXT, 200000, 1);
        Bytes image = bench_data(BENCH_IMAGE, 1500000, 2);
        Bytes noise = bench_data(BENCH_NOISE, 600000, 3);
        big.insert(big.end(), image.begin(), image.end());
        big.insert(big.end(), noise.begin(), noise.end());
        files.push_back({"big.bin", big});
        // One byte above the piece size is the smallest input that no longer fits in a single
        // piece.
        files.push_back({"over_one_piece.bmp", bench_data(BENCH_IMAGE, LZSS_PIECE_SIZE + 1, 4)});
    }
    // A small entry behind the large ones shows whether what follows them is still placed and read
    // correctly.
    files.push_back({"after.txt", bytes_of("the entry after the large ones")});
    return files;
}

std::vector<std::string> names_of(const std::vector<LooseFile>& files)
{
    std::vector<std::string> names;
    for (const LooseFile& f : files) names.push_back(f.name);
    return names;
}

// One method per test, so that the runs spread over ctest's jobs.
struct ThreadCountTest : testing::TestWithParam<const char*> {};

// For each directory form, the archive made with -j 1 is the reference for the runs with 2, 3 and
// 8 threads. Each run writes the same x.pac, so create must replace an existing archive, and the
// bytes are read back before the next run.
TEST_P(ThreadCountTest, SameArchiveForEveryThreadCount)
{
    const char* method = GetParam();
    TempDir dir;
    const std::vector<LooseFile> files = thread_test_files(std::string(method) == "lzss");
    write_loose_files(dir, files);
    for (bool packed : {false, true}) {
        SCOPED_TRACE(std::string(method) + (packed ? " packed" : " plain"));
        // Declared inside the loop, so that the plain and packed forms, whose bytes differ, each
        // get a reference of their own.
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
            // Empty means that no run of this form has finished yet. The "1" must therefore stay
            // first in the list, or the failure message below would name the wrong reference.
            if (first.empty()) {
                first = archive;
                continue;
            }
            EXPECT_TRUE(archive == first) << "-j " << threads << " differs from -j 1";
        }
        // The archive itself reads back through arcspill, file by file.
        TempDir out;
        // x.pac is now the archive of the last run, with 8 threads. As it has been compared with
        // the reference, unpacking this one speaks for the other thread counts too.
        RunResult r = run_program("arcspill", {dir.file("x.pac")}, out.path);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const LooseFile& f : files) EXPECT_TRUE(read_bytes(out.file(f.name)) == f.data) << f.name;
    }
}

INSTANTIATE_TEST_SUITE_P(ArcpackThreads, ThreadCountTest,
                         testing::Values("stored", "lzss", "huffman", "zlib", "zlib-or-stored"),
                         [](const testing::TestParamInfo<const char*>& case_info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "zlib-or-stored" becomes "zlib_or_stored".
                             std::string name = case_info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(ArcpackThreads, DefaultThreadsAndQuietGiveTheSameArchive)
{
    TempDir dir;
    // Two full pieces and 5 bytes more, so that there is work to share among threads when -j is
    // left out.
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

// Each level must give an archive that passes verify and unpacks to the source files. Only the two
// ends of the scale are compared by size, as level 4 need not lie strictly between them.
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
            // Only the plain zlib runs are recorded, so sizes[0], sizes[1] and sizes[2] belong to
            // levels 1, 4 and 9.
            if (std::string(method) == "zlib") sizes.push_back(read_bytes(dir.file("x.pac")).size());
        }
    }
    // The indexing below needs all three sizes, so a shortfall has to end the test here.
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
    // An option is held as separate arguments, because "--level" "9x" and the single argument
    // "--level=x" take different forms on the command line, yet the message reads the same for
    // both.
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
        // A new folder for each case, so that an archive left by one could not be blamed on
        // another.
        TempDir dir;
        write_loose_files(dir, {{"a.txt", bytes_of("a")}});
        std::vector<std::string> args = {"create"};
        args.insert(args.end(), c.option.begin(), c.option.end());
        args.insert(args.end(), {"x.pac", "a.txt"});
        RunResult r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message);
        // A refused command must not leave an archive behind, not even an empty one.
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.txt"}));
    }
    // -j and --level belong to create only.
    TempDir dir;
    write_loose_files(dir, {{"a.txt", bytes_of("a")}});
    // A valid archive must exist first, so that status 2 below comes from the option and not from
    // a missing file.
    ASSERT_EQ(run_program("arcpack", {"create", "x.pac", "a.txt"}, dir.path).status, 0);
    EXPECT_EQ(run_program("arcpack", {"list", "-j", "2", "x.pac"}, dir.path).status, 2);
    EXPECT_EQ(run_program("arcpack", {"verify", "--level", "2", "x.pac"}, dir.path).status, 2);
}

// The reads of one LZSS piece against a file that changed after its size was taken.
TEST(ArcpackThreads, PieceReadsSeeAFileThatChanged)
{
    TempDir dir;
    // Pieces 0 and 1 are full and piece 2 holds the last 100 bytes; the piece numbers used below
    // rest on this.
    const uint64_t size = 2 * LZSS_PIECE_SIZE + 100;
    Bytes data = bench_data(BENCH_TEXT, size, 8);
    write_bytes(dir.file("f"), data);
    // Opened for reading and writing, because the same descriptor is used to read, extend and
    // shorten the file.
    UniqueFd fd(io_open(dir.file("f"), O_RDWR));
    ASSERT_TRUE(fd);
    std::string why;
    Bytes bytes;
    for (uint64_t k = 0; k < lzss_piece_count(size); ++k) {
        LzssPieceRange r = lzss_piece_range(size, k);
        ASSERT_TRUE(read_lzss_piece(fd.get(), size, r, bytes, why)) << why;
        // The buffer is reused for each piece, so a read must replace its old content and not
        // append to it.
        EXPECT_TRUE(Bytes(data.begin() + static_cast<std::ptrdiff_t>(r.read_begin),
                          data.begin() + static_cast<std::ptrdiff_t>(r.read_end)) == bytes);
    }
    // Grown: only the last piece looks past the end.
    ASSERT_EQ(pwrite(fd.get(), "+", 1, static_cast<off_t>(size)), 1);
    // size is still the old value: the reader is told what was measured before the file grew by
    // one byte.
    EXPECT_TRUE(read_lzss_piece(fd.get(), size, lzss_piece_range(size, 1), bytes, why));
    EXPECT_FALSE(read_lzss_piece(fd.get(), size, lzss_piece_range(size, 2), bytes, why));
    EXPECT_EQ(why, "changed while it was read");
    // Shortened into the last piece, then into the middle one.
    for (uint64_t cut : {size - 50, LZSS_PIECE_SIZE + 10}) {
        ASSERT_EQ(ftruncate(fd.get(), static_cast<off_t>(cut)), 0);
        // Without this the message of the previous failure could pass for a new one.
        why.clear();
        EXPECT_FALSE(read_lzss_piece(fd.get(), size, lzss_piece_range(size, cut / LZSS_PIECE_SIZE), bytes, why));
        EXPECT_EQ(why, "changed while it was read");
    }
    // A descriptor that cannot be read.
    UniqueFd write_only(io_open(dir.file("f"), O_WRONLY));
    EXPECT_FALSE(read_lzss_piece(write_only.get(), size, lzss_piece_range(size, 0), bytes, why));
    EXPECT_EQ(why, "read failed (Bad file descriptor)");
}

}  // namespace
