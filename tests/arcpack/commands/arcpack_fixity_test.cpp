// arcpack list --sha256 and arcpack diff end to end: the manifest is checked against an
// extraction by sha256sum -c (every method and placement, streamed entries, paths that
// sha256sum escapes, an entry written twice, damaged and refused entries), and diff tells the
// entries added, removed and changed by their content.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "arcpack_fixture.h"
#include "pac_format.h"
#include "pac_writer.h"

namespace {

const std::string KANJI_5C = "\x95\x5c";  // a double-byte character whose second byte is the backslash's

// Bytes that no method packs much: a linear congruential sequence.
Bytes noise(size_t size, uint32_t seed)
{
    Bytes out(size);
    for (uint8_t& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return out;
}

std::vector<PacInputFile> fixity_files(bool with_large)
{
    std::vector<PacInputFile> files = {{"script.txt", bytes_of("the script\n")},
                                       {"bg\\01.bmp", bytes_of("picture one")},
                                       {"bg/sub/02.bmp", noise(70000, 2)},
                                       {KANJI_5C + ".txt", bytes_of("kanji")},  // a backslash byte in its path
                                       {"new\nline.txt", bytes_of("a line feed in the name")},
                                       {"twice.txt", bytes_of("the first")},
                                       {"empty", {}},
                                       {"twice.txt", bytes_of("the second, which extract leaves")}};
    // Above extract's limit for decoding in memory: streamed, and hashed as it streams.
    if (with_large) files.push_back({"large.bin", noise((9u << 20) + 5, 3)});
    return files;
}

// The regular files beneath dir, relative to it.
size_t regular_files(const std::string& dir)
{
    size_t count = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) count += e.is_regular_file() ? 1 : 0;
    return count;
}

// Runs sha256sum -c MANIFEST in folder; its status and standard output.
RunResult check_manifest(const std::string& folder, const std::string& manifest)
{
    return run_executable("/bin/sh", "sh", {"-c", "exec sha256sum -c \"$0\"", manifest}, folder);
}

TEST(ArcpackFixity, TheManifestChecksAnExtraction)
{
    if (access("/usr/bin/sha256sum", X_OK) != 0) GTEST_SKIP() << "no sha256sum";
    for (PacMethod method : {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_HUFFMAN, PAC_METHOD_ZLIB}) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(std::to_string(method) + (packed ? " packed" : " plain"));
            // The large entry where its encoding is quick.
            const bool with_large = method == PAC_METHOD_STORED || method == PAC_METHOD_ZLIB;
            TempDir dir;
            write_bytes(dir.file("x.pac"), build_pac(fixity_files(with_large), {method, packed, 0}));
            RunResult one = run_program("arcpack", {"list", "--sha256", "-j", "1", "x.pac"}, dir.path);
            EXPECT_EQ(one.status, 0) << one.err;
            EXPECT_EQ(one.err, "");
            RunResult four = run_program("arcpack", {"list", "-j", "4", "x.pac", "--sha256"}, dir.path);
            EXPECT_EQ(four.out, one.out) << "the same for every thread count";
            write_bytes(dir.file("x.sha256"), bytes_of(one.out));
            ASSERT_EQ(run_program("arcpack", {"extract", "-C", "out", "x.pac"}, dir.path).status, 0);
            RunResult check = check_manifest(dir.file("out"), "../x.sha256");
            EXPECT_EQ(check.status, 0) << check.out << check.err;
            // One line per file extract wrote: twice.txt once, for the entry that stays.
            const size_t lines = static_cast<size_t>(std::count(one.out.begin(), one.out.end(), '\n'));
            EXPECT_EQ(lines, regular_files(dir.file("out")));
            EXPECT_EQ(lines, with_large ? 8u : 7u) << one.out;
            // The paths sha256sum escapes (a backslash byte, a line feed): the line starts with
            // a backslash, and they are written "\\\\" and "\\n".
            EXPECT_NE(one.out.find("\n\\"), std::string::npos) << one.out;
            EXPECT_NE(one.out.find("  \x95\\\\.txt\n"), std::string::npos) << one.out;
            EXPECT_NE(one.out.find("  new\\nline.txt\n"), std::string::npos) << one.out;
            EXPECT_NE(one.out.find("  bg/01.bmp\n"), std::string::npos) << one.out;
            EXPECT_EQ(check.out.find("twice.txt: OK\n"), check.out.rfind("twice.txt: OK\n")) << check.out;
        }
    }
}

TEST(ArcpackFixity, TheManifestOfAnExtractionInUtf8)
{
    if (access("/usr/bin/sha256sum", X_OK) != 0) GTEST_SKIP() << "no sha256sum";
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac(fixity_files(false), {PAC_METHOD_LZSS, false, 0}));
    RunResult r = run_program("arcpack", {"list", "--names", "utf8", "--sha256", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  \xe8\xa1\xa8.txt\n"), std::string::npos) << r.out;  // 表
    write_bytes(dir.file("x.sha256"), bytes_of(r.out));
    ASSERT_EQ(run_program("arcpack", {"extract", "--names", "utf8", "-C", "out", "x.pac"}, dir.path).status, 0);
    RunResult check = check_manifest(dir.file("out"), "../x.sha256");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// What the manifest says of entries that extract does not write whole or at all.
TEST(ArcpackFixity, DamagedAndRefusedEntriesAreNamed)
{
    if (access("/usr/bin/sha256sum", X_OK) != 0) GTEST_SKIP() << "no sha256sum";
    std::vector<PacInputFile> files = {{"../escape.txt", bytes_of("out")},
                                       {"short.txt", bytes_of("alpha alpha alpha")},
                                       {"huge.txt", bytes_of("huge")},
                                       {"claims.bin", bytes_of("c")},
                                       {"fine.txt", bytes_of("fine")}};
    Bytes archive = build_pac(files, {PAC_METHOD_STORED, false, 0});
    auto field = [&archive](size_t entry, size_t at) {
        return archive.data() + PAC_HEADER_SIZE + entry * PAC_ENTRY_SIZE + at;
    };
    store_u32le(field(1, PAC_ENTRY_UNPACKED_SIZE), 20);         // three zeros after its bytes
    store_u32le(field(2, PAC_ENTRY_STORED_SIZE), 0x7fffffff);   // larger than the archive
    store_u32le(field(3, PAC_ENTRY_UNPACKED_SIZE), 64u << 20);  // a streamed tail of zeros
    TempDir dir;
    write_bytes(dir.file("x.pac"), archive);
    RunResult r = run_program("arcpack", {"list", "--sha256", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "arcpack: ../escape.txt: name leaves the folder (extract writes no file: no line)\n"
              "arcpack: short.txt: decodes to 17 of its 20 bytes (the line is of the file extract writes)\n"
              "arcpack: huge.txt: stored size 2147483647 is larger than the archive (extract writes no file: no "
              "line)\n"
              "arcpack: claims.bin: decodes to 1 of its 67108864 bytes (the line is of the file extract writes)\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    write_bytes(dir.file("x.sha256"), bytes_of(r.out));
    EXPECT_EQ(run_program("arcpack", {"extract", "-C", "out", "x.pac"}, dir.path).status, 1);
    RunResult check = check_manifest(dir.file("out"), "../x.sha256");
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "short.txt: OK\nclaims.bin: OK\nfine.txt: OK\n");
}

TEST(ArcpackFixity, DiffTellsAddedRemovedAndChangedEntries)
{
    const std::vector<PacInputFile> base = {
        {"script.txt", bytes_of("the script")}, {"bg\\01.bmp", noise(5000, 1)}, {"old.txt", bytes_of("old")}};
    const Bytes a = build_pac(base, {PAC_METHOD_LZSS, false, 0});
    auto with = [&base](const std::function<void(std::vector<PacInputFile>&)>& change, PacWriteOptions options) {
        std::vector<PacInputFile> files = base;
        change(files);
        return build_pac(files, options);
    };
    const auto same = [](std::vector<PacInputFile>&) {};
    struct Case {
        const char* label;
        Bytes b;
        int status;
        std::string out;
    } cases[] = {
        {"the same archive", a, 0, ""},
        // Content, not its encoding, is compared; and an entry is known by the path extract
        // writes, whichever separator its name uses.
        {"other method and placement", with(same, {PAC_METHOD_HUFFMAN, true, 7}), 0, ""},
        {"'/' for '\\\\'",
         with([](std::vector<PacInputFile>& f) { f[1].name = "bg/01.bmp"; }, {PAC_METHOD_ZLIB, false, 0}), 0, ""},
        {"other order", with([](std::vector<PacInputFile>& f) { std::swap(f[0], f[2]); }, {PAC_METHOD_LZSS, false, 0}),
         0, ""},
        {"one byte changed",
         with([](std::vector<PacInputFile>& f) { f[1].data[4321] ^= 1; }, {PAC_METHOD_LZSS, false, 0}), 1,
         "changed\tbg/01.bmp\n"},
        {"removed and added",
         with(
             [](std::vector<PacInputFile>& f) {
                 f.erase(f.begin() + 2);
                 f.push_back({"new.txt", bytes_of("new")});
             },
             {PAC_METHOD_LZSS, false, 0}),
         1, "removed\told.txt\nadded\tnew.txt\n"},
        // The later of two entries of one path is what extract leaves.
        {"a later entry of the same path",
         with(
             [](std::vector<PacInputFile>& f) {
                 f.push_back({"script.txt", bytes_of("replaced")});
             },
             {PAC_METHOD_LZSS, false, 0}),
         1, "changed\tscript.txt\n"},
        {"emptied", with([](std::vector<PacInputFile>& f) { f[2].data.clear(); }, {PAC_METHOD_LZSS, false, 0}), 1,
         "changed\told.txt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_bytes(dir.file("a.pac"), a);
        write_bytes(dir.file("b.pac"), c.b);
        for (const char* threads : {"1", "4"}) {
            RunResult r = run_program("arcpack", {"diff", "-j", threads, "a.pac", "b.pac"}, dir.path);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, "");
        }
        // The other way round, added and removed trade places.
        RunResult back = run_program("arcpack", {"diff", "b.pac", "a.pac"}, dir.path);
        EXPECT_EQ(back.status, c.status);
    }
    // An archive that cannot be read is trouble (2), not a difference.
    TempDir dir;
    write_bytes(dir.file("a.pac"), a);
    RunResult r = run_program("arcpack", {"diff", "a.pac", "missing.pac"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "arcpack: missing.pac: cannot be read (No such file or directory)\n");
}

}  // namespace
