// End-to-end cases: keyweave and keystitch run in a temporary folder on generated BMP files and
// visual indexes; every case checks the exit status, both output streams and every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "le_bytes.h"
#include "test_support.h"

namespace {

const std::string BANNER = "keyweave, v1.0 by quennick\n\n";

struct Program {
    const char* name;
    uint32_t head_length;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class BothComposers : public ::testing::TestWithParam<Program> {
protected:
    std::string program() const { return GetParam().name; }
    Bytes index(const std::vector<IndexRecord>& records) const
    {
        return visual_index(GetParam().head_length, records, 2);
    }
};

INSTANTIATE_TEST_SUITE_P(, BothComposers, ::testing::Values(Program{"keyweave", 28}, Program{"keystitch", 32}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A picture with no black pixel, different for every seed.
Bytes picture(int32_t width, int32_t height, int seed)
{
    return bmp24(
        width, height,
        [](int col, int row, void* ctx) {
            int s = *static_cast<int*>(ctx);
            return Bgr{static_cast<uint8_t>(1 + (col * 7 + s) % 250), static_cast<uint8_t>(1 + (row * 5 + s) % 250),
                       static_cast<uint8_t>(s)};
        },
        &seed);
}

// A difference image: every third pixel black (transparent), a few almost black (opaque).
Bytes keyed(int32_t width, int32_t height, int seed)
{
    return bmp24(
        width, height,
        [](int col, int row, void* ctx) {
            int s = *static_cast<int*>(ctx);
            if ((col + row) % 3 == 0) return Bgr{0, 0, 0};
            if ((col + row) % 7 == 1) return Bgr{0, 0, 1};
            if ((col + row) % 7 == 2) return Bgr{1, 0, 0};
            return Bgr{static_cast<uint8_t>(200 - s), static_cast<uint8_t>(col * 9), static_cast<uint8_t>(row * 11)};
        },
        &seed);
}

int32_t field(const Bytes& bmp, size_t offset) { return load_i32le(bmp.data() + offset); }
size_t row_size(int32_t width) { return (3 * static_cast<size_t>(width) + 3) & ~size_t{3}; }

// What a composed file must hold, worked out in picture terms (rows from the top): the
// overlay's picture row r covers the base's picture row y + r. Bytes missing from either
// file count as zero.
Bytes composed(Bytes base, Bytes over, int32_t x, int32_t y)
{
    const int32_t wb = field(base, 18), hb = field(base, 22), wo = field(over, 18), ho = field(over, 22);
    const size_t rb = row_size(wb), ro = row_size(wo);
    base.resize(54 + hb * rb, 0);
    over.resize(54 + ho * ro, 0);
    for (int32_t r = 0; r < ho; ++r)
        for (int32_t c = 0; c < wo; ++c) {
            const uint8_t* p = &over[54 + (ho - 1 - r) * ro + 3 * c];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            std::copy(p, p + 3, &base[54 + (hb - 1 - y - r) * rb + 3 * (x + c)]);
        }
    return base;
}

using Files = std::map<std::string, Bytes>;

void write_files(const TempDir& dir, const Files& files)
{
    for (const auto& [name, data] : files) write_bytes(dir.file(name), data);
}

// Writes the images and the index (as visual.dat); returns what the folder then holds.
Files prepare(const TempDir& dir, const Files& images, const Bytes& idx)
{
    Files files = images;
    files["visual.dat"] = idx;
    write_files(dir, files);
    return files;
}

// Every file in the folder, with its bytes.
Files folder(const TempDir& dir) { return folder_files(dir.path); }

void expect_run(const RunResult& r, int status, const std::string& out, const std::string& err)
{
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
}

TEST_P(BothComposers, WrongArgumentCountPrintsBannerAndUsage)
{
    const std::vector<std::vector<std::string>> arg_lists = {{}, {"visual.dat", "extra"}};
    for (const auto& args : arg_lists) {
        TempDir dir;
        write_files(dir, {{"visual.dat", index({})}});
        expect_run(run_program(program(), args, dir.path), 255, "", BANNER + "usage: " + program() + " <visual.dat>\n");
        EXPECT_EQ(folder(dir), (Files{{"visual.dat", index({})}}));
    }
    // The usage line names the program as it was invoked.
    TempDir dir;
    expect_run(run_executable(program_path(program()), "tools/renamed", {}, dir.path), 255, "",
               BANNER + "usage: tools/renamed <visual.dat>\n");
}

TEST_P(BothComposers, MissingIndexIsFatal)
{
    TempDir dir;
    expect_run(run_program(program(), {"nothing.dat"}, dir.path), 255, "",
               "Could not open nothing.dat (No such file or directory)\n");
    EXPECT_TRUE(folder(dir).empty());
}

TEST_P(BothComposers, PipedIndexIsRefusedAsAnOpenFailure)
{
    // A pipe has no size to read whole; it is refused as arcspill refuses a piped archive, not
    // read as an empty (truncated) index. The images stay as they were.
    TempDir dir;
    const Bytes base = bmp24(4, 4, [](int, int, void*) { return Bgr{1, 2, 3}; });
    const Files files = prepare(dir, {{"base.bmp", base}, {"ev.bmp", base}}, index({{"base.bmp", "ev.bmp", 0, 0}}));
    expect_run(run_executable("/bin/sh", "sh", {"-c", "cat visual.dat | \"$0\" /dev/stdin", program_path(program())},
                              dir.path),
               255, "", "Could not open /dev/stdin (Illegal seek)\n");
    EXPECT_EQ(folder(dir), files);
}

TEST_P(BothComposers, ComposesEveryRecordInOrder)
{
    const std::string sjis_base = "\x8a\xee\x96\x7b.bmp";            // two double-byte characters
    const std::string sjis_over = "cg\x83\x5c\x83\x74\x83\x67.BMP";  // 0x5C as a trailing byte
    Files in = {
        {"base.bmp", picture(40, 30, 1)}, {"a.bmp", keyed(8, 6, 2)},    {"b.bmp", keyed(5, 4, 3)},
        {"full.bmp", keyed(40, 30, 4)},   {"zero.bmp", keyed(0, 3, 5)}, {sjis_base, picture(9, 9, 6)},
        {sjis_over, keyed(3, 2, 7)},
    };
    TempDir dir;
    const Bytes idx = index({
        {"base.bmp", "a.bmp", 10, 20},
        {"never.bmp", "", 5, 5},    // no overlay name: passed over, nothing opened
        {"a.bmp", "b.bmp", 35, 0},  // a.bmp is the picture the first record wrote
        {"base.bmp", "full.bmp", 0, 0},
        {"base.bmp", "zero.bmp", 40, 27},  // 0 x 3 in the bottom right corner
        {sjis_base, sjis_over, 6, 7},
    });
    Files want = prepare(dir, in, idx);
    expect_run(run_program(program(), {"visual.dat"}, dir.path), 0, "", "");
    want["a.bmp"] = composed(in["base.bmp"], in["a.bmp"], 10, 20);
    want["b.bmp"] = composed(want["a.bmp"], in["b.bmp"], 35, 0);
    want["full.bmp"] = composed(in["base.bmp"], in["full.bmp"], 0, 0);
    want["zero.bmp"] = in["base.bmp"];
    want[sjis_over] = composed(in[sjis_base], in[sjis_over], 6, 7);
    EXPECT_EQ(folder(dir), want);
    EXPECT_NE(want["b.bmp"], composed(in["base.bmp"], in["b.bmp"], 35, 0));
}

TEST_P(BothComposers, MissingOverlayIsFatalAndEarlierOutputsStay)
{
    Files in = {{"base.bmp", picture(20, 10, 1)}, {"a.bmp", keyed(4, 4, 2)}, {"c.bmp", keyed(4, 4, 3)}};
    const Bytes idx = index({{"base.bmp", "a.bmp", 1, 1}, {"base.bmp", "gone.bmp", 0, 0}, {"base.bmp", "c.bmp", 0, 0}});
    TempDir dir;
    Files want = prepare(dir, in, idx);
    expect_run(run_program(program(), {"visual.dat"}, dir.path), 255, "",
               "Could not open gone.bmp (No such file or directory)\n");
    want["a.bmp"] = composed(in["base.bmp"], in["a.bmp"], 1, 1);
    EXPECT_EQ(folder(dir), want);
}

TEST(Keyweave, MissingBaseIsFatalAndEarlierOutputsStay)
{
    Files in = {{"base.bmp", picture(20, 10, 1)}, {"a.bmp", keyed(4, 4, 2)}, {"c.bmp", keyed(4, 4, 4)}};
    const Bytes idx =
        visual_index(28, {{"base.bmp", "a.bmp", 2, 3}, {"lost.bmp", "gone.bmp", 0, 0}, {"base.bmp", "c.bmp", 0, 0}});
    TempDir dir;
    Files want = prepare(dir, in, idx);
    // The base is opened first: the missing overlay is never reached.
    expect_run(run_program("keyweave", {"visual.dat"}, dir.path), 255, "",
               "Could not open lost.bmp (No such file or directory)\n");
    want["a.bmp"] = composed(in["base.bmp"], in["a.bmp"], 2, 3);
    EXPECT_EQ(folder(dir), want);
}

TEST(Keystitch, MissingBaseIsReportedAndSkipped)
{
    Files in = {{"base.bmp", picture(20, 10, 1)},
                {"a.bmp", keyed(4, 4, 2)},
                {"b.bmp", keyed(4, 4, 3)},
                {"c.bmp", keyed(4, 4, 4)}};
    const Bytes idx =
        visual_index(32, {{"base.bmp", "a.bmp", 2, 3},
                          {"lost.bmp", "b.bmp", 0, 0},
                          {"", "absent.bmp", 0, 0},  // an empty base: skipped before its overlay is opened
                          {"base.bmp", "c.bmp", 16, 6}});
    TempDir dir;
    Files want = prepare(dir, in, idx);
    expect_run(run_program("keystitch", {"visual.dat"}, dir.path), 0,
               "could not open base lost.bmp\ncould not open base \n", "");
    want["a.bmp"] = composed(in["base.bmp"], in["a.bmp"], 2, 3);
    want["c.bmp"] = composed(in["base.bmp"], in["c.bmp"], 16, 6);
    EXPECT_EQ(folder(dir), want);
}

TEST_P(BothComposers, TruncatedIndexEndsTheWalkWithMinusOne)
{
    struct Case {
        const char* what;
        Bytes tail;
    };
    const Bytes head(GetParam().head_length, 0x11);
    auto with_head = [&](const std::string& rest) {
        Bytes b = head;
        append_bytes(b, rest);
        return b;
    };
    const Case cases[] = {
        {"head only", Bytes(head.begin(), head.begin() + 5)},
        {"base name without its NUL", with_head("base.bmp")},
        {"overlay name without its NUL", with_head(std::string("base.bmp\0b.bmp", 14))},
        {"no room for y", with_head(std::string("base.bmp\0b.bmp\0\1\0\0\0\2\0", 22))},
    };
    for (const Case& c : cases) {
        Files in = {{"base.bmp", picture(10, 10, 1)}, {"a.bmp", keyed(3, 3, 2)}, {"b.bmp", keyed(3, 3, 3)}};
        Bytes idx = index({{"base.bmp", "a.bmp", 1, 2}});
        const size_t damaged_at = idx.size();
        idx.insert(idx.end(), c.tail.begin(), c.tail.end());
        TempDir dir;
        Files want = prepare(dir, in, idx);
        expect_run(run_program(program(), {"visual.dat"}, dir.path), 255, "",
                   "visual.dat: visual index is truncated at offset " + std::to_string(damaged_at) + "\n");
        want["a.bmp"] = composed(in["base.bmp"], in["a.bmp"], 1, 2);
        EXPECT_EQ(folder(dir), want) << c.what;
    }
}

TEST_P(BothComposers, IndexShorterThanItsCountIsDamaged)
{
    for (size_t length : {0, 1, 3}) {
        TempDir dir;
        const Bytes idx(length, 0);
        write_bytes(dir.file("v.dat"), idx);
        expect_run(run_program(program(), {"v.dat"}, dir.path), 255, "",
                   "v.dat: visual index is truncated at offset 0\n");
        EXPECT_EQ(folder(dir), (Files{{"v.dat", idx}})) << length;
    }
}

// A count whose table of values runs past the end of the file is damage, reported at the
// table's offset: what a picture given where the index belongs looks like.
TEST_P(BothComposers, TablePastTheEndIsDamaged)
{
    Bytes one_short = index({{"base.bmp", "ev.bmp", 0, 0}});
    store_u32le(one_short.data(), static_cast<uint32_t>(one_short.size() / 4));  // table passes the end
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"ev.bmp", keyed(8, 6, 2)},  // keyweave ev.bmp
        {"visual.dat", one_short},
    };
    for (const auto& [name, given] : cases) {
        TempDir dir;
        Files files = {{"base.bmp", picture(8, 6, 1)}, {"ev.bmp", keyed(8, 6, 2)}};
        files[name] = given;
        write_files(dir, files);
        expect_run(run_program(program(), {name}, dir.path), 255, "",
                   name + ": visual index is truncated at offset 4\n");
        EXPECT_EQ(folder(dir), files) << name;
    }
}

TEST_P(BothComposers, IndexWithoutRecordsDoesNothing)
{
    TempDir dir;
    Bytes idx = index({});
    write_bytes(dir.file("v.dat"), idx);
    expect_run(run_program(program(), {"v.dat"}, dir.path), 0, "", "");
    EXPECT_EQ(folder(dir), (Files{{"v.dat", idx}}));
}

// A BMP file from header fields with pixel_bytes bytes of pixels after the headers.
Bytes bmp_file(const BmpFields& fields, size_t pixel_bytes)
{
    Bytes out = bmp_headers(fields, static_cast<uint32_t>(pixel_bytes));
    for (size_t i = 0; i < pixel_bytes; ++i) out.push_back(static_cast<uint8_t>(1 + i % 200));
    return out;
}

BmpFields fields(int32_t width, int32_t height) { return BmpFields{width, height, 24, 0, 40, 54}; }

TEST_P(BothComposers, UnusableImagesAndPlacementsAreSkipped)
{
    const char* NOT_BMP = "%s: not an uncompressed bottom-up 24-bit BMP (skipped)\n";
    const char* TOO_LARGE = "%s: pixel rows larger than the file can hold (skipped)\n";
    const char* OUTSIDE = "ev.bmp: does not lie inside its base base.bmp (skipped)\n";
    auto with = [](BmpFields f, auto change) {
        change(f);
        return bmp_file(f, 600);
    };
    const Bytes good_base = picture(20, 10, 1);
    const Bytes good_over = keyed(4, 3, 2);
    struct Case {
        const char* what;
        bool bad_base;  // the base is refused, before its overlay (absent here) is opened
        Bytes image;    // the refused image, or the overlay placed outside
        int32_t x, y;
        const char* message;
    };
    const Case cases[] = {
        {"base of 32 bits", true, with(fields(20, 10), [](BmpFields& f) { f.bit_count = 32; }), 0, 0, NOT_BMP},
        {"base compressed", true, with(fields(20, 10), [](BmpFields& f) { f.compression = 1; }), 0, 0, NOT_BMP},
        {"base info header 124", true, with(fields(20, 10), [](BmpFields& f) { f.info_size = 124; }), 0, 0, NOT_BMP},
        {"base rows at 138", true, with(fields(20, 10), [](BmpFields& f) { f.off_bits = 138; }), 0, 0, NOT_BMP},
        {"base top-down", true, with(fields(20, -10), [](BmpFields&) {}), 0, 0, NOT_BMP},
        {"base headers cut short", true, Bytes(good_base.begin(), good_base.begin() + 20), 0, 0, NOT_BMP},
        {"base claims a huge block", true, with(fields(20000, 30000), [](BmpFields&) {}), 0, 0, TOO_LARGE},
        {"overlay of 32 bits", false, with(fields(4, 3), [](BmpFields& f) { f.bit_count = 32; }), 0, 0, NOT_BMP},
        {"overlay of 8 bits", false, with(fields(4, 3), [](BmpFields& f) { f.bit_count = 8; }), 0, 0, NOT_BMP},
        {"overlay compressed", false, with(fields(4, 3), [](BmpFields& f) { f.compression = 1; }), 0, 0, NOT_BMP},
        {"overlay info header 124", false, with(fields(4, 3), [](BmpFields& f) { f.info_size = 124; }), 0, 0, NOT_BMP},
        {"overlay top-down", false, with(fields(4, -3), [](BmpFields&) {}), 0, 0, NOT_BMP},
        {"overlay negative width", false, with(fields(-4, 3), [](BmpFields&) {}), 0, 0, NOT_BMP},
        {"overlay claims a huge block", false, with(fields(0x7FFFFFFF, 0x7FFFFFFF), [](BmpFields&) {}), 0, 0,
         TOO_LARGE},
        {"left of the base", false, good_over, -1, 0, OUTSIDE},
        {"above the base", false, good_over, 0, -1, OUTSIDE},
        {"past the right edge", false, good_over, 17, 0, OUTSIDE},
        {"past the bottom edge", false, good_over, 0, 8, OUTSIDE},
        {"far past the corner", false, good_over, 0x7FFFFFFF, 0x7FFFFFFF, OUTSIDE},
    };
    for (const Case& c : cases) {
        Files in = {{"base.bmp", good_base}, {"ok.bmp", keyed(4, 3, 3)}};
        if (c.bad_base) in["bad.bmp"] = c.image;
        else in["ev.bmp"] = c.image;
        const std::string base = c.bad_base ? "bad.bmp" : "base.bmp";
        const std::string over = c.bad_base ? "absent.bmp" : "ev.bmp";
        const Bytes idx = index({{base, over, c.x, c.y}, {"base.bmp", "ok.bmp", 16, 7}});
        TempDir dir;
        Files want = prepare(dir, in, idx);
        char message[200];
        snprintf(message, sizeof message, c.message, c.bad_base ? "bad.bmp" : "ev.bmp");
        SCOPED_TRACE(c.what);
        expect_run(run_program(program(), {"visual.dat"}, dir.path), 0, "", message);
        want["ok.bmp"] = composed(good_base, in["ok.bmp"], 16, 7);
        EXPECT_EQ(folder(dir), want);
    }
}

TEST_P(BothComposers, BytesMissingFromShortFilesAreZero)
{
    Bytes base = picture(12, 8, 1);
    Bytes over = keyed(6, 4, 2);
    base.erase(base.end() - 100, base.end());        // the top rows of the base are missing
    over.erase(over.begin() + 54 + 30, over.end());  // the overlay's rows stop part way through its second row
    Files in = {{"base.bmp", base}, {"ev.bmp", over}};
    const Bytes idx = index({{"base.bmp", "ev.bmp", 3, 1}});
    TempDir dir;
    Files want = prepare(dir, in, idx);
    expect_run(run_program(program(), {"visual.dat"}, dir.path), 0, "", "");
    want["ev.bmp"] = composed(base, over, 3, 1);
    EXPECT_EQ(want["ev.bmp"].size(), 54 + 8 * row_size(12));
    EXPECT_EQ(folder(dir), want);
}

TEST_P(BothComposers, SecondRunOverTheSameIndexSkipsInsteadOfShifting)
{
    Files in = {{"base.bmp", picture(16, 12, 1)}, {"a.bmp", keyed(5, 4, 2)}, {"b.bmp", keyed(16, 12, 3)}};
    const Bytes idx = index({{"base.bmp", "a.bmp", 4, 3}, {"base.bmp", "b.bmp", 0, 0}});
    TempDir dir;
    prepare(dir, in, idx);
    expect_run(run_program(program(), {"visual.dat"}, dir.path), 0, "", "");
    const Files first = folder(dir);
    expect_run(run_program(program(), {"visual.dat"}, dir.path), 0, "",
               "a.bmp: does not lie inside its base base.bmp (skipped)\n");
    // b.bmp lies at 0,0 and is as large as its base: composing it again changes nothing.
    EXPECT_EQ(folder(dir), first);
    EXPECT_EQ(first.at("a.bmp"), composed(in["base.bmp"], in["a.bmp"], 4, 3));
}

// Runs program on visual.dat in dir through /bin/sh with a file-size limit of limit_blocks
// 512-byte blocks; SIGXFSZ is ignored, so a write past the limit fails with EFBIG.
RunResult run_with_file_size_limit(const std::string& program, const TempDir& dir, int limit_blocks)
{
    const std::string script = "ulimit -f " + std::to_string(limit_blocks) + " && trap '' XFSZ && exec \"$0\" \"$@\"";
    return run_executable("/bin/sh", "sh", {"-c", script, program_path(program), "visual.dat"}, dir.path);
}

TEST_P(BothComposers, FailedWriteIsReported)
{
    Files in = {{"base.bmp", picture(40, 30, 1)}, {"ev.bmp", keyed(4, 3, 2)}, {"next.bmp", keyed(4, 3, 3)}};
    const Bytes idx = index({{"base.bmp", "ev.bmp", 1, 1}, {"base.bmp", "next.bmp", 0, 0}});
    TempDir dir;
    Files want = prepare(dir, in, idx);
    expect_run(run_with_file_size_limit(program(), dir, 1), 255, "", "Could not write ev.bmp (File too large)\n");
    // The composed picture does not fit under the limit: its reservation fails, and the
    // difference image is left whole.
    EXPECT_GT(composed(in["base.bmp"], in["ev.bmp"], 1, 1).size(), 512u);
    EXPECT_EQ(folder(dir), want);
}

TEST_P(BothComposers, OutputThatCannotBeCreatedIsFatal)
{
    // Opening for writing must fail with the file still readable: a read-only file in a
    // read-only folder, used by an unprivileged user.
    std::vector<std::string> prefix;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
        prefix = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    Files in = {{"base.bmp", picture(10, 8, 1)}, {"a.bmp", keyed(3, 3, 2)}, {"ro.bmp", keyed(3, 3, 3)}};
    const Bytes idx = index({{"base.bmp", "a.bmp", 0, 0}, {"base.bmp", "ro.bmp", 2, 2}});
    TempDir dir;
    Files want = prepare(dir, in, idx);
    for (const auto& [name, data] : folder(dir)) chmod(dir.file(name).c_str(), name == "a.bmp" ? 0666 : 0444);
    chmod(dir.path.c_str(), 0555);
    RunResult r;
    if (prefix.empty()) {
        r = run_program(program(), {"visual.dat"}, dir.path);
    } else {
        prefix.push_back(program_path(program()));
        prefix.push_back("visual.dat");
        r = run_executable("/usr/bin/setpriv", "setpriv", prefix, dir.path);
    }
    chmod(dir.path.c_str(), 0700);
    expect_run(r, 255, "", "Could not open ro.bmp (Permission denied)\n");
    want["a.bmp"] = composed(in["base.bmp"], in["a.bmp"], 0, 0);
    EXPECT_EQ(folder(dir), want);
}

struct FileIdentity {
    ino_t inode = 0;
    nlink_t links = 0;
    mode_t mode = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_nlink, st.st_mode};
}

// Every write, reservation, length change and close of a run fails in turn (the Nth such call
// with ENOSPC or EIO, N = 1, 2, ... until a run no longer reaches N). Each failure is reported,
// ends the run with 255 and leaves the difference image that was being written byte for byte
// as it was, in the same file (inode, mode and links kept): the composed pictures of earlier
// records stay, nothing else changes. The first overlay grows to its base's size; the second
// is longer than its composed picture (trailing bytes), so its file is cut to length.
// Names with control bytes (ESC, BEL, DEL and others could retitle a terminal or hide lines)
// are quoted with those bytes as \xNN in every message; Shift-JIS and other high bytes stay
// raw, and the files themselves are read and written under their names as they are.
TEST_P(BothComposers, ControlBytesInQuotedNamesAreEscaped)
{
    const std::string over = "ev\x1b]0;t\x07\x7f\x83\x5c.bmp", over_shown = "ev\\x1B]0;t\\x07\\x7F\x83\x5c.bmp";
    const std::string base = "\x01\x8a\xee.bmp", base_shown = "\\x01\x8a\xee.bmp";
    const bool stitch = program() == "keystitch";
    BmpFields thirty_two = fields(4, 3);
    thirty_two.bit_count = 32;
    struct Case {
        const char* what;
        Files images;
        IndexRecord record;
        int status;
        std::string out, err;
        bool composes;  // the overlay's file ends up composed
    };
    const Case cases[] = {
        {"composed under its own name",
         {{base, picture(10, 8, 1)}, {over, keyed(4, 3, 2)}},
         {base, over, 2, 1},
         0,
         "",
         "",
         true},
        {"overlay missing",
         {{base, picture(10, 8, 1)}},
         {base, over, 0, 0},
         255,
         "",
         "Could not open " + over_shown + " (No such file or directory)\n",
         false},
        {"base missing",
         {{over, keyed(4, 3, 2)}},
         {base, over, 0, 0},
         stitch ? 0 : 255,
         stitch ? "could not open base " + base_shown + "\n" : "",
         stitch ? "" : "Could not open " + base_shown + " (No such file or directory)\n",
         false},
        {"overlay not composed",
         {{base, picture(10, 8, 1)}, {over, bmp_file(thirty_two, 48)}},
         {base, over, 0, 0},
         0,
         "",
         over_shown + ": not an uncompressed bottom-up 24-bit BMP (skipped)\n",
         false},
        {"overlay claims a huge block",
         {{base, picture(10, 8, 1)}, {over, bmp_file(fields(20000, 30000), 48)}},
         {base, over, 0, 0},
         0,
         "",
         over_shown + ": pixel rows larger than the file can hold (skipped)\n",
         false},
        {"outside the base",
         {{base, picture(10, 8, 1)}, {over, keyed(4, 3, 2)}},
         {base, over, -1, 0},
         0,
         "",
         over_shown + ": does not lie inside its base " + base_shown + " (skipped)\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Files want = prepare(dir, c.images, index({c.record}));
        expect_run(run_program(program(), {"visual.dat"}, dir.path), c.status, c.out, c.err);
        if (c.composes) want[over] = composed(c.images.at(base), c.images.at(over), c.record.x, c.record.y);
        EXPECT_EQ(folder(dir), want);
    }

    // The same rule for every name: the index's own, and a failed write's.
    TempDir dir;
    const std::string idx_name = "v\x1b[2J.dat";
    write_bytes(dir.file(idx_name), Bytes{1, 0});
    expect_run(run_program(program(), {idx_name}, dir.path), 255, "",
               "v\\x1B[2J.dat: visual index is truncated at offset 0\n");
    Files want = prepare(dir, {{base, picture(10, 8, 1)}, {over, keyed(4, 3, 2)}}, index({{base, over, 0, 0}}));
    WriteFault fault;
    bool hit = false;
    expect_run(run_program_with_fault(program(), {"visual.dat"}, dir.path, fault, hit), 255, "",
               "Could not write " + over_shown + " (No space left on device)\n");
    EXPECT_TRUE(hit);
    want[idx_name] = Bytes{1, 0};
    EXPECT_EQ(folder(dir), want);
}

TEST_P(BothComposers, EveryFailedWriteLeavesTheDifferenceImageAsItWas)
{
    Bytes long_over = keyed(6, 5, 3);
    long_over.resize(54 + 16 * 12 * 3 + 500, 0x5A);  // longer than the composed 16 x 12 picture
    const Files in = {{"base.bmp", picture(16, 12, 1)}, {"a.bmp", keyed(5, 4, 2)}, {"b.bmp", long_over}};
    const Bytes idx = index({{"base.bmp", "a.bmp", 2, 3}, {"base.bmp", "b.bmp", 4, 1}});
    const Bytes a_composed = composed(in.at("base.bmp"), in.at("a.bmp"), 2, 3);
    const Bytes b_composed = composed(in.at("base.bmp"), in.at("b.bmp"), 4, 1);
    ASSERT_LT(b_composed.size(), long_over.size());
    for (const char* error : {"ENOSPC", "EIO"}) {
        std::set<std::string> failed;
        Files want;
        FileIdentity a_before, b_before;
        auto fill = [&](const TempDir& dir) {
            want = prepare(dir, in, idx);
            chmod(dir.file("a.bmp").c_str(), 0640);
            ASSERT_EQ(link(dir.file("a.bmp").c_str(), dir.file("a-link.bmp").c_str()), 0);
            want["a-link.bmp"] = in.at("a.bmp");
            a_before = identity(dir.file("a.bmp"));
            b_before = identity(dir.file("b.bmp"));
        };
        auto check = [&](const TempDir& dir, const RunResult& r, bool hit) {
            if (!hit) {
                expect_run(r, 0, "", "");
                want["a.bmp"] = want["a-link.bmp"] = a_composed;
                want["b.bmp"] = b_composed;
            } else {
                const std::string which = r.err.rfind("Could not write b.bmp", 0) == 0 ? "b.bmp" : "a.bmp";
                failed.insert(which);
                expect_run(r, 255, "", "Could not write " + which + " (" + fault_error_text(error) + ")\n");
                if (which == "b.bmp") want["a.bmp"] = want["a-link.bmp"] = a_composed;
            }
            EXPECT_EQ(folder(dir), want);
            EXPECT_EQ(identity(dir.file("a.bmp")), a_before);
            EXPECT_EQ(identity(dir.file("b.bmp")), b_before);
        };
        const long runs = sweep_write_faults(program(), {"visual.dat"}, error, fill, check);
        // Both records were made to fail, each at more than one call: reservation, writes, close.
        EXPECT_EQ(failed, (std::set<std::string>{"a.bmp", "b.bmp"})) << error;
        EXPECT_GE(runs, 6) << error;
    }
}

// A difference image is written over, so its name must stay inside the current directory, by
// the test arcspill applies to its entries: each record whose name leaves is skipped with one
// line and touches nothing, outside files of those names included, and the walk goes on.
TEST_P(BothComposers, OverlayNamesThatLeaveTheCurrentDirectoryAreSkipped)
{
    TempDir dir;  // the run's folder is work/; x.bmp and abs.bmp lie beside it
    std::filesystem::create_directories(dir.file("work/sub"));
    const std::string outside = dir.file("abs.bmp");
    const struct {
        std::string overlay;  // as the index names it
        std::string file;     // the file that name reaches, relative to dir ("" for none)
    } leaving[] = {
        {"../x.bmp", "x.bmp"},
        {outside, "abs.bmp"},
        {"c:x.bmp", "work/c:x.bmp"},                    // a plain file name on this system
        {"a\\..\\..\\b.bmp", "work/a\\..\\..\\b.bmp"},  // likewise
        {"sub/../../x.bmp", "x.bmp"},
        {"..\\x.bmp", "work/..\\x.bmp"},
        {"../\x1b]0;t\x07.bmp", "\x1b]0;t\x07.bmp"},
        {"/abs.bmp", ""},  // last: without the test its open failure would end the walk
    };
    Files in = {{"work/base.bmp", picture(20, 16, 1)},
                {"work/ev01.bmp", keyed(4, 3, 2)},
                {"work/ev02.bmp", keyed(5, 2, 3)},
                {"work/sub/keep.bmp", keyed(2, 2, 4)}};
    std::vector<IndexRecord> records = {{"base.bmp", "ev01.bmp", 3, 4}};
    std::string err;
    int seed = 10;
    for (const auto& l : leaving) {
        if (!l.file.empty()) in[l.file] = keyed(4, 3, seed++);
        records.push_back({"base.bmp", l.overlay, 1, 1});
        std::string shown = l.overlay;
        if (shown.find('\x1b') != std::string::npos) shown = "../\\x1B]0;t\\x07.bmp";
        err += shown + ": name leaves the current directory (not written)\n";
    }
    records.push_back({"base.bmp", "ev02.bmp", 15, 14});
    for (const auto& [name, data] : in) write_bytes(dir.file(name), data);
    write_bytes(dir.file("work/visual.dat"), index(records));

    expect_run(run_program(program(), {"visual.dat"}, dir.file("work")), 0, "", err);
    Files want = in;
    want["work/visual.dat"] = index(records);
    want["work/ev01.bmp"] = composed(in["work/base.bmp"], in["work/ev01.bmp"], 3, 4);
    want["work/ev02.bmp"] = composed(in["work/base.bmp"], in["work/ev02.bmp"], 15, 14);
    EXPECT_EQ(tree_files(dir.path), want);
}

// A real full disk (a small tmpfs, root only): the composed picture needs more blocks than are
// left, so its reservation fails before a byte of the difference image changes.
TEST_P(BothComposers, AReallyFullFileSystemLeavesTheDifferenceImageWhole)
{
    SmallFileSystem fs("256k");
    if (!fs.mounted) GTEST_SKIP() << "mounting a tmpfs needs root (and the right to mount)";
    const Files in = {{"base.bmp", picture(64, 48, 1)}, {"ev.bmp", keyed(4, 3, 2)}};  // 9270 and 90 bytes
    const Bytes idx = index({{"base.bmp", "ev.bmp", 5, 6}});
    for (const auto& [name, data] : in) write_bytes(fs.mount_point + "/" + name, data);
    write_bytes(fs.mount_point + "/visual.dat", idx);
    ASSERT_TRUE(fs.fill_leaving(0));
    expect_run(run_program(program(), {"visual.dat"}, fs.mount_point), 255, "",
               "Could not write ev.bmp (No space left on device)\n");
    EXPECT_EQ(read_bytes(fs.mount_point + "/ev.bmp"), in.at("ev.bmp"));
    EXPECT_EQ(read_bytes(fs.mount_point + "/base.bmp"), in.at("base.bmp"));
    EXPECT_EQ(read_bytes(fs.mount_point + "/visual.dat"), idx);
}

// The example that scripts/example.sh runs: the shipped files are what make_key_example writes,
// and keyweave turns ev01.bmp into expected.bmp.
TEST(Keyweave, ShippedExampleIsGeneratedAndComposes)
{
    const std::vector<std::string> names = {"base.bmp", "ev01.bmp", "expected.bmp", "visual.dat"};
    TempDir dir;
    expect_run(run_program("make_key_example", {dir.path}, dir.path), 0, "", "");
    Files shipped;
    for (const auto& name : names) shipped[name] = read_bytes(std::string(KEY_EXAMPLE_DIR) + "/" + name);
    ASSERT_EQ(folder(dir), shipped);

    std::filesystem::remove(dir.file("expected.bmp"));
    expect_run(run_program("keyweave", {"visual.dat"}, dir.path), 0, "", "");
    EXPECT_EQ(read_bytes(dir.file("ev01.bmp")), shipped["expected.bmp"]);
    EXPECT_NE(shipped["ev01.bmp"], shipped["expected.bmp"]);
}

}  // namespace
