// arcpack extract on several threads: for archives of every method and placement, with sound,
// damaged and refused entries, links in the way, a name twice and a chosen subset, -j 1, 2
// and 8 (and the default) write the same files and print the same messages, in the same
// order, with the same exit status; and so they do when a write fails at any point.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <unistd.h>

#include "arcpack_fixture.h"
#include "bench_data.h"
#include "io_primitives.h"
#include "pac_reader.h"
#include "pac_writer.h"
#include "pack_extract.h"

namespace {

enum Damage {
    SOUND,
    LONGER,     // unpacked size beyond what the stored bytes give
    CORRUPT,    // stored bytes changed in the middle and at the end
    TOO_LARGE,  // stored size beyond the whole archive
    PAST_END,   // offset beyond the archive's end
};

struct MixedEntry {
    std::string name;
    Bytes data;
    Damage damage = SOUND;
};

// Entries of every kind: seeded small files, names with folders, two larger inputs, a name
// twice (the later one is what stays), names that must not be written, and damaged entries
// among them.
std::vector<MixedEntry> mixed_entries()
{
    std::vector<MixedEntry> entries;
    for (const LooseFile& f : seeded_files(31, 24)) entries.push_back({f.name, f.data});
    entries.push_back({"bg/01.bmp", bench_data(BENCH_IMAGE, 300000, 1)});
    entries.push_back({"bg\\sub\\02.txt", bench_data(BENCH_TEXT, 200000, 2)});
    entries.push_back({"twice.txt", bytes_of("the first of two")});
    entries.push_back({"../escape.txt", bytes_of("escape")});
    entries.push_back({"link/inside.txt", bytes_of("through a link")});
    entries.push_back({"flink", bytes_of("onto a link")});
    entries.push_back({"x.pac", bytes_of("over the archive")});
    entries.push_back({"longer.txt", bench_data(BENCH_TEXT, 5000, 3), LONGER});
    entries.push_back({"corrupt.bin", bench_data(BENCH_IMAGE, 9000, 4), CORRUPT});
    entries.push_back({"too_large.txt", bytes_of("never read"), TOO_LARGE});
    entries.push_back({"past_end.txt", bytes_of("not there"), PAST_END});
    entries.push_back({"twice.txt", bytes_of("the second of two")});
    entries.push_back({"noise.bin", bench_data(BENCH_NOISE, 70000, 5)});
    entries.push_back({"after.txt", bytes_of("the last entry")});
    return entries;
}

// The archive of the entries, damaged as each says.
Bytes mixed_archive(PacMethod method, bool packed, const std::vector<MixedEntry>& entries)
{
    PacWriteOptions options;
    options.method = method;
    options.packed_directory = packed;
    Bytes archive = pac_head(options, static_cast<uint32_t>(entries.size()));
    std::vector<PacEntry> directory(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const MixedEntry& e = entries[i];
        Bytes stored;
        std::string why;
        EXPECT_TRUE(encode_pac_entry(method, e.data.data(), e.data.size(), stored, why)) << why;
        if (e.damage == CORRUPT) {
            stored[stored.size() / 2] ^= 0x5A;
            stored.back() ^= 0xFF;
        }
        EXPECT_TRUE(make_pac_entry(e.name, archive.size(), e.data.size(), stored.size(), directory[i], why)) << why;
        if (e.damage == LONGER) directory[i].unpacked_size += 1000;
        if (e.damage == TOO_LARGE) directory[i].stored_size = 0x7FFFFFF0;
        if (e.damage == PAST_END) directory[i].offset = 0x7FFFFFF0;
        archive.insert(archive.end(), stored.begin(), stored.end());
    }
    place_directory(archive, options, directory);
    return archive;
}

// Everything beneath dir: each name with its file's bytes, a link's target, or "folder".
std::map<std::string, std::string> tree_of(const std::string& dir)
{
    std::map<std::string, std::string> tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = std::filesystem::relative(e.path(), dir).string();
        if (e.is_symlink()) {
            tree[name] = "link to " + std::filesystem::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            tree[name] = "folder";
        } else {
            Bytes bytes = read_bytes(e.path().string());
            tree[name] = "file " + std::string(bytes.begin(), bytes.end());
        }
    }
    return tree;
}

// A folder to extract in: the archive, a link to a folder beside it and a link to a file.
struct ExtractPlace {
    TempDir dir;
    std::string out = dir.file("out");

    explicit ExtractPlace(const Bytes& archive)
    {
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(dir.file("outside"));
        write_bytes(dir.file("outside/file"), bytes_of("keep"));
        EXPECT_EQ(symlink("../outside", (out + "/link").c_str()), 0);
        EXPECT_EQ(symlink("../outside/file", (out + "/flink").c_str()), 0);
        write_bytes(out + "/x.pac", archive);
    }
};

struct ExtractOutcome {
    RunResult result;
    std::map<std::string, std::string> tree;  // of the whole place, the folder beside included
};

ExtractOutcome extract_with(const Bytes& archive, const std::vector<std::string>& threads,
                            const std::vector<std::string>& options, const std::vector<std::string>& names)
{
    ExtractPlace place(archive);
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), threads.begin(), threads.end());
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("x.pac");
    args.insert(args.end(), names.begin(), names.end());
    ExtractOutcome outcome;
    outcome.result = run_program("arcpack", args, place.out);
    outcome.tree = tree_of(place.dir.path);
    return outcome;
}

// Each run's outcome against the first one's: -j 1.
void expect_same_for_every_thread_count(const Bytes& archive, const std::vector<std::string>& options,
                                        const std::vector<std::string>& names, ExtractOutcome& one)
{
    one = extract_with(archive, {"-j", "1"}, options, names);
    const std::vector<std::vector<std::string>> others = {{"-j", "2"}, {"-j", "3"}, {"-j", "8"}, {}};
    for (const std::vector<std::string>& threads : others) {
        SCOPED_TRACE(threads.empty() ? "default threads" : threads.back());
        ExtractOutcome other = extract_with(archive, threads, options, names);
        EXPECT_EQ(other.result.status, one.result.status);
        EXPECT_EQ(other.result.out, one.result.out);
        EXPECT_EQ(other.result.err, one.result.err);
        EXPECT_TRUE(other.tree == one.tree) << "the files differ from those of -j 1";
    }
}

std::string entry_in(const std::map<std::string, std::string>& tree, const std::string& name)
{
    auto at = tree.find(name);
    return at == tree.end() ? "(missing)" : at->second;
}

struct MethodCase {
    PacMethod method;
    const char* label;
};

struct ExtractThreadsTest : testing::TestWithParam<MethodCase> {};

TEST_P(ExtractThreadsTest, SameFilesAndMessagesForEveryThreadCount)
{
    const PacMethod method = GetParam().method;
    const std::vector<MixedEntry> entries = mixed_entries();
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "plain");
        const Bytes archive = mixed_archive(method, packed, entries);

        // Every entry.
        ExtractOutcome all;
        expect_same_for_every_thread_count(archive, {}, {}, all);
        EXPECT_EQ(all.result.status, 1);
        EXPECT_EQ(all.result.out, "");
        const std::string& err = all.result.err;
        // What the files of the damaged entries hold, by the method: zlib's output is only what
        // it produced; the other methods fill the rest with zeros.
        const bool inflated = method == PAC_METHOD_ZLIB || method == PAC_METHOD_ZLIB_OR_STORED;
        const bool decoded = method == PAC_METHOD_LZSS || method == PAC_METHOD_HUFFMAN;
        // (past_end.txt's sizes are equal: zlib-or-stored copies it.)
        const std::string past_end = method == PAC_METHOD_ZLIB ? "written as far as zlib decoded it, 0 bytes"
                                     : decoded                 ? "written, decoded with the missing bytes as zeros"
                                                               : "written, the missing bytes as zeros";
        const std::vector<std::string> in_order = {
            "arcpack: ../escape.txt: name leaves the folder (not written)\n",
            "arcpack: link/inside.txt: meets a symbolic link (not written)\n",
            "arcpack: flink: meets a symbolic link (not written)\n",
            "arcpack: x.pac: would overwrite the archive itself (not written)\n",
            inflated ? "arcpack: longer.txt: zlib stream ends after " : "arcpack: longer.txt: decodes to",
            "arcpack: too_large.txt: stored size 2147483632 is larger than the archive (not written)\n",
            "arcpack: past_end.txt: truncated: its stored bytes run past the end of the archive (" + past_end + ")\n",
        };
        size_t at = 0;
        for (const std::string& line : in_order) {
            size_t found = err.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " in order in:\n" << err;
            if (found != std::string::npos) at = found + line.size();
        }
        for (const MixedEntry& e : entries) {
            const bool written = e.damage == SOUND && e.name.find("..") == std::string::npos &&
                                 e.name.rfind("link", 0) != 0 && e.name != "flink" && e.name != "x.pac" &&
                                 e.name != "twice.txt";
            if (!written) continue;
            std::string path = e.name;
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_EQ(entry_in(all.tree, "out/" + path), "file " + std::string(e.data.begin(), e.data.end())) << e.name;
        }
        EXPECT_EQ(entry_in(all.tree, "out/twice.txt"), "file the second of two");
        EXPECT_EQ(entry_in(all.tree, "outside/file"), "file keep");
        EXPECT_EQ(entry_in(all.tree, "out/x.pac"), "file " + std::string(archive.begin(), archive.end()));
        EXPECT_EQ(all.tree.count("out/too_large.txt"), 0u);
        EXPECT_EQ(all.tree.count("escape.txt"), 0u);

        // A few NAMEs, in another order than the archive's, one missing: the entries come in
        // directory order, after the missing NAME's message.
        ExtractOutcome some;
        expect_same_for_every_thread_count(
            archive, {}, {"after.txt", "missing.txt", "twice.txt", "corrupt.bin", "./bg/01.bmp", "flink"}, some);
        EXPECT_EQ(some.result.status, 1);
        EXPECT_EQ(some.result.err.rfind("arcpack: missing.txt: not in x.pac\n", 0), 0u) << some.result.err;
        EXPECT_NE(some.result.err.find("arcpack: flink: meets a symbolic link (not written)\n"), std::string::npos);
        EXPECT_EQ(entry_in(some.tree, "out/twice.txt"), "file the second of two");
        EXPECT_EQ(entry_in(some.tree, "out/after.txt"), "file the last entry");
        EXPECT_NE(entry_in(some.tree, "out/bg/01.bmp"), "(missing)");
        EXPECT_EQ(some.tree.count("out/noise.bin"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(ArcpackExtractThreads, ExtractThreadsTest,
                         testing::Values(MethodCase{PAC_METHOD_STORED, "stored"}, MethodCase{PAC_METHOD_LZSS, "lzss"},
                                         MethodCase{PAC_METHOD_HUFFMAN, "huffman"}, MethodCase{PAC_METHOD_ZLIB, "zlib"},
                                         MethodCase{PAC_METHOD_ZLIB_OR_STORED, "zlib_or_stored"},
                                         MethodCase{7, "method_7"}),
                         [](const testing::TestParamInfo<MethodCase>& case_info) {
                             return std::string(case_info.param.label);
                         });

TEST(ArcpackExtractThreads, Utf8NamesForEveryThreadCount)
{
    std::vector<MixedEntry> entries = {{"\x95\x5c\\\x82\xa0.txt", bytes_of("kana")},
                                       {"\x82", bytes_of("not Shift-JIS")},
                                       {"plain.txt", bench_data(BENCH_TEXT, 30000, 6)}};
    const Bytes archive = mixed_archive(PAC_METHOD_HUFFMAN, true, entries);
    ExtractOutcome one;
    expect_same_for_every_thread_count(archive, {"--names", "utf8"}, {}, one);
    EXPECT_EQ(one.result.status, 1);
    EXPECT_EQ(one.result.err, "arcpack: \\x82: name is not valid code page 932 (Shift-JIS) (not written)\n");
    EXPECT_EQ(entry_in(one.tree, "out/\xe8\xa1\xa8/\xe3\x81\x82.txt"), "file kana");
}

// A write that fails at any point (a full disk, which stops the run, or an I/O error, after
// which it goes on): the same messages, status and files with -j 1 and -j 8.
TEST(ArcpackExtractThreads, FailedWritesTheSameForEveryThreadCount)
{
    std::vector<MixedEntry> entries;
    for (const LooseFile& f : seeded_files(41, 10)) entries.push_back({f.name, f.data});
    entries.push_back({"longer.txt", bytes_of("a short one"), LONGER});
    const Bytes archive = mixed_archive(PAC_METHOD_LZSS, false, entries);
    for (const std::string error : {"ENOSPC", "EIO"}) {
        SCOPED_TRACE(error);
        long failed = 0;
        for (long at = 1;; ++at) {
            SCOPED_TRACE(at);
            std::vector<ExtractOutcome> outcomes;
            bool hit = false;
            for (const char* threads : {"1", "8"}) {
                TempDir dir;
                write_bytes(dir.file("x.pac"), archive);
                write_bytes(dir.file("longer.txt"), bytes_of("an older file that must survive a failed write"));
                WriteFault fault;
                fault.at = at;
                fault.error = error;
                ExtractOutcome outcome;
                outcome.result =
                    run_program_with_fault("arcpack", {"extract", "-j", threads, "x.pac"}, dir.path, fault, hit);
                outcome.tree = tree_of(dir.path);
                outcomes.push_back(outcome);
            }
            EXPECT_EQ(outcomes[1].result.status, outcomes[0].result.status);
            EXPECT_EQ(outcomes[1].result.err, outcomes[0].result.err);
            EXPECT_EQ(outcomes[1].result.out, outcomes[0].result.out);
            EXPECT_TRUE(outcomes[1].tree == outcomes[0].tree);
            if (!hit) break;
            ++failed;
            const std::string& err = outcomes[0].result.err;
            if (error == "EIO") EXPECT_NE(err.find(" (Input/output error)"), std::string::npos) << err;
            else EXPECT_NE(err.find("arcpack: disk full after "), std::string::npos) << err;
        }
        EXPECT_GE(failed, 5);
    }
}

// Wrong -j values are refused before anything is read, as for create.
TEST(ArcpackExtractThreads, WrongThreadCounts)
{
    for (const char* value : {"0", "1025", "x", ""}) {
        SCOPED_TRACE(value);
        TempDir dir;
        RunResult r = run_program("arcpack", {"extract", "-j", value, "-C", "out", "missing.pac"}, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("arcpack: -j ") + value + ": not a thread count (accepted: 1 to 1024)\n");
        EXPECT_FALSE(file_exists(dir.file("out")));
    }
}

// An entry's weight in the pool's window covers what its decoding holds: the stored bytes read
// and the content decoded, for every method, damaged and huge entries included.
TEST(ArcpackExtractThreads, JobWeightCoversTheDecodedEntry)
{
    TempDir dir;
    const std::vector<MixedEntry> entries = {{"text", bench_data(BENCH_TEXT, 50000, 7)},
                                             {"one", bytes_of("1")},
                                             {"longer", bench_data(BENCH_IMAGE, 3000, 8), LONGER},
                                             {"corrupt", bench_data(BENCH_IMAGE, 3000, 9), CORRUPT},
                                             {"too_large", bytes_of("x"), TOO_LARGE},
                                             {"past_end", bytes_of("x"), PAST_END}};
    for (PacMethod method :
         {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_HUFFMAN, PAC_METHOD_ZLIB, PAC_METHOD_ZLIB_OR_STORED}) {
        SCOPED_TRACE(method);
        write_bytes(dir.file("x.pac"), mixed_archive(method, false, entries));
        UniqueFd fd(io_open(dir.file("x.pac"), OPEN_READ_FLAGS));
        uint64_t size = 0;
        ASSERT_TRUE(io_size(fd.get(), size));
        PacDirectory directory;
        std::string why;
        ASSERT_TRUE(read_pac_directory(fd.get(), size, directory, why)) << why;
        // And an entry that claims 4 GiB - 1 bytes from a few stored ones.
        PacEntry huge = directory.entries[1];
        huge.unpacked_size = UINT32_MAX;
        directory.entries.push_back(huge);
        for (const PacEntry& entry : directory.entries) {
            SCOPED_TRACE(pac_entry_name(entry) + " " + std::to_string(entry.unpacked_size));
            PacEntryData data;
            read_pac_entry(fd.get(), size, method, entry, data);
            const uint64_t read = entry.stored_size > size ? 0 : entry.stored_size;
            EXPECT_LE(data.bytes.capacity(), extract_job_weight(entry, size));
            EXPECT_LE(read + data.bytes.size(), extract_job_weight(entry, size));
        }
    }
}

}  // namespace
