// arcpack extract end to end: every entry or the named ones, beneath a folder, folders made
// from the names, the safety of arcspill (nothing outside the folder, no link followed, never
// the archive itself, damage reported), file modes from the umask, failed writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arcpack_fixture.h"
#include "pac_format.h"
#include "pac_writer.h"

namespace {

const std::string KANJI_5C = "\x95\x5c";  // a double-byte character whose second byte is the backslash's

Bytes sample_archive(PacMethod method = PAC_METHOD_LZSS, bool packed = false)
{
    return build_pac({{"script.txt", bytes_of("the script")},
                      {"bg/01.bmp", bytes_of("picture one")},
                      {"bg\\sub\\02.bmp", bytes_of("picture two")},
                      {KANJI_5C + ".txt", bytes_of("kanji")},
                      {"skipped", {}}},
                     {method, packed, 0});
}

TEST(ArcpackExtract, EveryEntryBeneathAFolder)
{
    for (PacMethod method : {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_HUFFMAN, PAC_METHOD_ZLIB}) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(std::to_string(method) + (packed ? " packed" : " plain"));
            TempDir dir;
            Bytes archive = sample_archive(method, packed);
            write_bytes(dir.file("x.pac"), archive);
            RunResult r = run_program("arcpack", {"extract", "-C", "out/deeper", "x.pac"}, dir.path);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(listing(dir.file("out")),
                      (std::vector<std::string>{"deeper", "deeper/bg", "deeper/bg/01.bmp", "deeper/bg/sub",
                                                "deeper/bg/sub/02.bmp", "deeper/script.txt", "deeper/skipped",
                                                "deeper/" + KANJI_5C + ".txt"}));
            EXPECT_EQ(read_bytes(dir.file("out/deeper/bg/sub/02.bmp")), bytes_of("picture two"));
            EXPECT_EQ(read_bytes(dir.file("out/deeper/" + KANJI_5C + ".txt")), bytes_of("kanji"));
            EXPECT_EQ(read_bytes(dir.file("out/deeper/skipped")), Bytes{});
            EXPECT_EQ(read_bytes(dir.file("x.pac")), archive);
        }
    }
}

TEST(ArcpackExtract, DefaultFolderAndNamedEntries)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"), sample_archive());
    RunResult r = run_program(
        "arcpack", {"extract", "x.pac", "script.txt", "./bg/01.bmp", "missing.txt", "bg\\sub\\02.bmp"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "arcpack: missing.txt: not in x.pac\n");
    EXPECT_EQ(listing(dir.path),
              (std::vector<std::string>{"bg", "bg/01.bmp", "bg/sub", "bg/sub/02.bmp", "script.txt", "x.pac"}));
    EXPECT_EQ(read_bytes(dir.file("script.txt")), bytes_of("the script"));
}

TEST(ArcpackExtract, Utf8Names)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"),
                build_pac({{KANJI_5C + "\\" + "\x82\xa0.txt", bytes_of("kana")}, {"\x82", bytes_of("bad")}}, {}));
    RunResult r = run_program("arcpack", {"extract", "--names", "utf8", "-C", "out", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcpack: \\x82: name is not valid code page 932 (Shift-JIS) (not written)\n");
    EXPECT_EQ(listing(dir.file("out")), (std::vector<std::string>{"\xe8\xa1\xa8", "\xe8\xa1\xa8/\xe3\x81\x82.txt"}));
    // A NAME in UTF-8 picks its entry.
    TempDir other;
    r = run_program(
        "arcpack",
        {"extract", "--names", "utf8", "-C", other.path, dir.file("x.pac"), "\xe8\xa1\xa8\\\xe3\x81\x82.txt"},
        dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(other.file("\xe8\xa1\xa8/\xe3\x81\x82.txt")), bytes_of("kana"));
}

TEST(ArcpackExtract, NothingOutsideNoLinkNeverTheArchive)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("out"));
    std::filesystem::create_directories(dir.file("outside"));
    write_bytes(dir.file("outside/file"), bytes_of("keep"));
    ASSERT_EQ(symlink("../outside", dir.file("out/link").c_str()), 0);
    ASSERT_EQ(symlink("../outside/file", dir.file("out/flink").c_str()), 0);
    write_bytes(dir.file("out/x.pac"), build_pac({{"../escape.txt", bytes_of("e")},
                                                  {"/abs.txt", bytes_of("a")},
                                                  {"link/x.txt", bytes_of("l")},
                                                  {"flink", bytes_of("f")},
                                                  {"x.pac", bytes_of("self")},
                                                  {"ok\x1b]0;t\x07", bytes_of("ok")},
                                                  {"sub\\..\\..\\up.txt", bytes_of("u")}},
                                                 {}));
    const Bytes archive = read_bytes(dir.file("out/x.pac"));
    RunResult r = run_program("arcpack", {"extract", "x.pac"}, dir.file("out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "arcpack: ../escape.txt: name leaves the folder (not written)\n"
              "arcpack: /abs.txt: name leaves the folder (not written)\n"
              "arcpack: link/x.txt: meets a symbolic link (not written)\n"
              "arcpack: flink: meets a symbolic link (not written)\n"
              "arcpack: x.pac: would overwrite the archive itself (not written)\n"
              "arcpack: sub\\..\\..\\up.txt: name leaves the folder (not written)\n");
    std::vector<std::string> in_out;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("out"))) in_out.push_back(e.path().filename());
    std::sort(in_out.begin(), in_out.end());
    EXPECT_EQ(in_out, (std::vector<std::string>{"flink", "link", "ok\x1b]0;t\x07", "x.pac"}));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out/link")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out/flink")));
    EXPECT_EQ(listing(dir.file("outside")), (std::vector<std::string>{"file"}));
    std::vector<std::string> top;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) top.push_back(e.path().filename());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"out", "outside"})) << "nothing beside the folder";
    EXPECT_EQ(read_bytes(dir.file("outside/file")), bytes_of("keep"));
    EXPECT_EQ(read_bytes(dir.file("out/x.pac")), archive);
}

TEST(ArcpackExtract, DamagedEntriesAreReported)
{
    TempDir dir;
    Bytes archive = build_pac({{"a.txt", bytes_of("alpha alpha alpha")}, {"b.txt", bytes_of("beta beta beta")}}, {});
    store_u32le(archive.data() + 12 + PAC_ENTRY_UNPACKED_SIZE, 20);  // a stored entry three bytes short
    archive.erase(archive.end() - 4, archive.end());                 // the last entry cut
    write_bytes(dir.file("x.pac"), archive);
    RunResult r = run_program("arcpack", {"extract", "-C", "out", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "arcpack: a.txt: decodes to 17 of its 20 bytes (written, the rest as zeros)\n"
              "arcpack: b.txt: truncated: its stored bytes run past the end of the archive (written, the "
              "missing bytes as zeros)\n");
    EXPECT_EQ(read_bytes(dir.file("out/a.txt")), bytes_of(std::string("alpha alpha alpha\0\0\0", 20)));
    EXPECT_EQ(read_bytes(dir.file("out/b.txt")), bytes_of(std::string("beta beta \0\0\0\0", 14)));
    // A file that is not an archive.
    write_bytes(dir.file("t.pac"), bytes_of("just text, no archive here"));
    r = run_program("arcpack", {"extract", "-C", "out2", "t.pac"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(not a .pac archive?)\n"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir.file("out2")));
}

// Every damage message says what the file holds: a table of method x damage, with the line
// and the file's length. A zlib entry's output is only what zlib produced (no zeros follow),
// so its messages give that length; the other methods fill the rest of the entry with zeros.
// The streamed path (an entry claiming 64 MiB more) says the same as the one in memory.
TEST(ArcpackExtract, DamageMessagesSayWhatTheFileHolds)
{
    enum DamageKind { LONGER, MUCH_LONGER, SHORTER, CUT, FLIPPED, BEYOND };
    const std::string text = "alpha alpha alpha alpha alpha\n";  // 30 bytes
    struct Row {
        PacMethod method;
        DamageKind damage;
        std::string message;  // after "arcpack: a.txt: "; "" when sound
        int64_t file_size;    // -1: no file
    } rows[] = {
        {PAC_METHOD_STORED, LONGER, "decodes to 30 of its 31 bytes (written, the rest as zeros)", 31},
        {PAC_METHOD_STORED, MUCH_LONGER, "decodes to 30 of its 67108894 bytes (written, the rest as zeros)", 67108894},
        {PAC_METHOD_STORED, CUT,
         "truncated: its stored bytes run past the end of the archive (written, the missing bytes as zeros)", 30},
        {PAC_METHOD_STORED, BEYOND, "stored size 1073741854 is larger than the archive (not written)", -1},
        {PAC_METHOD_LZSS, LONGER, "decodes to 30 of its 31 bytes (written, the rest as zeros)", 31},
        {PAC_METHOD_LZSS, MUCH_LONGER, "decodes to 30 of its 67108894 bytes (written, the rest as zeros)", 67108894},
        {PAC_METHOD_LZSS, CUT,
         "truncated: its stored bytes run past the end of the archive (written, decoded with the missing bytes as "
         "zeros)",
         30},
        // The bits that pad a Huffman-tree stream's last byte decode into a byte of their own.
        {PAC_METHOD_HUFFMAN, MUCH_LONGER, "decodes to 31 of its 67108894 bytes (written, the rest as zeros)", 67108894},
        {PAC_METHOD_HUFFMAN, CUT,
         "truncated: its stored bytes run past the end of the archive (written, decoded with the missing bytes as "
         "zeros)",
         30},
        {PAC_METHOD_ZLIB, LONGER, "zlib stream ends after 30 of its 31 bytes (written, 30 bytes)", 30},
        {PAC_METHOD_ZLIB, MUCH_LONGER, "zlib stream ends after 30 of its 67108894 bytes (written, 30 bytes)", 30},
        {PAC_METHOD_ZLIB, SHORTER, "zlib error -5 (buffer error) (written as far as zlib decoded it, 29 bytes)", 29},
        {PAC_METHOD_ZLIB, FLIPPED, "zlib error -3 (data error) (written as far as zlib decoded it, 30 bytes)", 30},
        {PAC_METHOD_ZLIB, CUT,
         "truncated: its stored bytes run past the end of the archive (written as far as zlib decoded it, 30 bytes)",
         30},
        {PAC_METHOD_ZLIB, BEYOND, "stored size 1073741842 is larger than the archive (not written)", -1},
        {PAC_METHOD_ZLIB_OR_STORED, LONGER, "zlib stream ends after 30 of its 31 bytes (written, 30 bytes)", 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.method) + " damage " + std::to_string(r.damage));
        Bytes archive = build_pac({{"a.txt", bytes_of(text)}}, {r.method, false, 0});
        uint8_t* entry = archive.data() + PAC_HEADER_SIZE;
        const uint32_t unpacked = load_u32le(entry + PAC_ENTRY_UNPACKED_SIZE);
        switch (r.damage) {
        case LONGER:
            store_u32le(entry + PAC_ENTRY_UNPACKED_SIZE, unpacked + 1);
            break;
        case MUCH_LONGER:
            store_u32le(entry + PAC_ENTRY_UNPACKED_SIZE, unpacked + (64u << 20));
            break;
        case SHORTER:
            store_u32le(entry + PAC_ENTRY_UNPACKED_SIZE, unpacked - 1);
            break;
        case CUT:
            archive.erase(archive.end() - 3, archive.end());
            break;
        case FLIPPED:
            archive[archive.size() - 2] ^= 0xFF;  // zlib's check value
            break;
        case BEYOND:
            entry[PAC_ENTRY_STORED_SIZE + 3] ^= 0x40;
            break;
        }
        TempDir dir;
        write_bytes(dir.file("x.pac"), archive);
        RunResult run = run_program("arcpack", {"extract", "-C", "out", "x.pac"}, dir.path);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "arcpack: a.txt: " + r.message + "\n");
        struct stat st {};
        const bool there = stat(dir.file("out/a.txt").c_str(), &st) == 0;
        EXPECT_EQ(there ? static_cast<int64_t>(st.st_size) : -1, r.file_size);
        // The bytes before any fill are the entry's own, for every method that got them whole.
        if (there && r.damage != CUT && r.damage != FLIPPED) {
            const Bytes file = read_bytes(dir.file("out/a.txt"));
            const size_t own = std::min<size_t>(file.size(), text.size() + (r.method == PAC_METHOD_HUFFMAN ? 1 : 0));
            const std::string expected = text + (r.method == PAC_METHOD_HUFFMAN ? std::string(1, char(file[30])) : "");
            EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(own)),
                      Bytes(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(own)));
            EXPECT_EQ(std::count(file.begin() + static_cast<std::ptrdiff_t>(own), file.end(), 0),
                      static_cast<std::ptrdiff_t>(file.size() - own))
                << "the rest are zeros";
        }
    }
}

TEST(ArcpackExtract, FilesTakeTheUmasksMode)
{
    for (const std::string mask : {"022", "027", "077"}) {
        TempDir dir;
        write_bytes(dir.file("x.pac"), sample_archive());
        RunResult r = run_executable("/bin/sh", "sh",
                                     {"-c", "umask " + mask + " && exec \"$0\" extract x.pac", program_path("arcpack")},
                                     dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(stat(dir.file("script.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~std::stoul(mask, nullptr, 8)) << mask;
    }
}

TEST(ArcpackExtract, FailedWritesLoseNothing)
{
    // Each write in turn fails (an I/O error): the entry is reported, a new file removed, an
    // existing one left whole; the run goes on and ends with 1.
    const Bytes archive = sample_archive(PAC_METHOD_HUFFMAN);
    long failed = 0;
    for (long at = 1;; ++at) {
        SCOPED_TRACE(at);
        TempDir dir;
        write_bytes(dir.file("x.pac"), archive);
        write_bytes(dir.file("script.txt"), bytes_of("an older script that must survive a failed write"));
        WriteFault fault;
        fault.at = at;
        fault.error = "EIO";
        bool hit = false;
        RunResult r = run_program_with_fault("arcpack", {"extract", "x.pac"}, dir.path, fault, hit);
        if (!hit) {
            EXPECT_EQ(r.status, 0) << r.err;
            break;
        }
        ++failed;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(" (Input/output error)"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(read_bytes(dir.file("x.pac")), archive);
        Bytes script = read_bytes(dir.file("script.txt"));
        EXPECT_TRUE(script == bytes_of("the script") ||
                    script == bytes_of("an older script that must survive a failed write"));
        for (const std::string& name : listing(dir.path)) {
            if (std::filesystem::is_regular_file(dir.file(name)) && name != "x.pac" && name != "script.txt") {
                EXPECT_FALSE(read_bytes(dir.file(name)).empty() && name != "skipped") << name << " left empty";
            }
        }
    }
    EXPECT_GE(failed, 5);
}

// An entry too large to be held is written as it is decoded, a chunk at a time: each write in
// turn fails, and the file it replaces is left whole, or a new one removed.
TEST(ArcpackExtract, FailedWritesOfAStreamedEntryLoseNothing)
{
    Bytes content(9u << 20);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<uint8_t>("streamed entry "[i % 15] + i / 99991);
    const Bytes archive = build_pac({{"big", content}, {"small", bytes_of("small")}}, {PAC_METHOD_LZSS, false, 0});
    const Bytes old = bytes_of("the old file, replaced only whole");
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        long failed = sweep_write_faults(
            "arcpack", {"extract", "x.pac"}, "EIO",
            [&](const TempDir& dir) {
                write_bytes(dir.file("x.pac"), archive);
                if (existing) write_bytes(dir.file("big"), old);
            },
            [&](const TempDir& dir, const RunResult& r, bool hit) {
                EXPECT_EQ(r.status, hit ? 1 : 0) << r.err;
                if (!hit) {
                    EXPECT_EQ(read_bytes(dir.file("big")), content);
                    return;
                }
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
                if (!file_exists(dir.file("big"))) {
                    EXPECT_FALSE(existing);
                    return;
                }
                Bytes big = read_bytes(dir.file("big"));
                EXPECT_TRUE(big == content || (existing && big == old)) << big.size();
            });
        EXPECT_GE(failed, 30);
    }
}

// The entries of sample_archive that extract writes, in order, with their paths and bytes.
struct Written {
    std::string path;
    std::string data;
};
const Written SAMPLE_WRITTEN[] = {
    {"script.txt", "the script"},
    {"bg/01.bmp", "picture one"},
    {"bg/sub/02.bmp", "picture two"},
    {KANJI_5C + ".txt", "kanji"},
    {"skipped", ""},
};
constexpr size_t SAMPLE_COUNT = sizeof SAMPLE_WRITTEN / sizeof SAMPLE_WRITTEN[0];

// A write that fails for lack of room (ENOSPC, EDQUOT; once, or on every call from then on as
// on a really full disk) stops the run at once: one line that says how far it got and what
// became of the file, exit 1; the entries before it are whole, none after it is written, a
// new file is removed and an existing one left as it was.
TEST(ArcpackExtract, AFullDiskStopsTheRunWithOneLine)
{
    const Bytes archive = sample_archive(PAC_METHOD_HUFFMAN);
    const std::string older = "an older picture that must survive a full disk";
    for (const std::string error : {"ENOSPC", "EDQUOT"}) {
        for (bool sticky : {false, true}) {
            for (const char* threads : {"1", "4"}) {
                SCOPED_TRACE(error + (sticky ? " sticky -j " : " once -j ") + threads);
                long failed = 0;
                for (long at = 1;; ++at) {
                    SCOPED_TRACE(at);
                    TempDir dir;
                    write_bytes(dir.file("x.pac"), archive);
                    write_loose_files(dir, {{"out/bg/01.bmp", bytes_of(older)}});
                    WriteFault fault;
                    fault.at = at;
                    fault.error = error;
                    fault.sticky = sticky;
                    bool hit = false;
                    RunResult r = run_program_with_fault("arcpack", {"extract", "-j", threads, "-C", "out", "x.pac"},
                                                         dir.path, fault, hit);
                    if (!hit) {
                        EXPECT_EQ(r.status, 0) << r.err;
                        break;
                    }
                    ++failed;
                    EXPECT_EQ(r.status, 1);
                    EXPECT_EQ(r.out, "");
                    size_t stopped_at = 0;
                    while (stopped_at < SAMPLE_COUNT &&
                           r.err.find("out/" + SAMPLE_WRITTEN[stopped_at].path + " ") == std::string::npos)
                        ++stopped_at;
                    ASSERT_LT(stopped_at, SAMPLE_COUNT) << r.err;
                    const Written& failed_entry = SAMPLE_WRITTEN[stopped_at];
                    const bool existed = failed_entry.path == "bg/01.bmp";
                    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about chains of +.
                    std::string line = "arcpack: disk full after ";
                    line.append(std::to_string(stopped_at)).append(" of 5 entries; out/").append(failed_entry.path);
                    // When every later call fails too, the old bytes of an existing file cannot be
                    // written back once its write has begun: it is then said to be incomplete.
                    const bool given_back = r.err.find(" may be incomplete\n") == std::string::npos;
                    EXPECT_TRUE(given_back || (existed && sticky)) << r.err;
                    line.append(existed ? (given_back ? " left as it was\n" : " may be incomplete\n") : " removed\n");
                    EXPECT_EQ(r.err, line);
                    for (size_t k = 0; k < SAMPLE_COUNT; ++k) {
                        const std::string file = dir.file("out/" + SAMPLE_WRITTEN[k].path);
                        if (k < stopped_at) {
                            EXPECT_EQ(read_bytes(file), bytes_of(SAMPLE_WRITTEN[k].data)) << file;
                        } else if (k != 1) {
                            EXPECT_FALSE(file_exists(file)) << file;
                        } else if (given_back) {
                            EXPECT_EQ(read_bytes(file), bytes_of(older)) << file;
                        }
                    }
                }
                EXPECT_GE(failed, 5);
            }
        }
    }
}

// The same on a file system that really fills up (a small tmpfs; root only): one line, not one
// per remaining entry.
TEST(ArcpackExtract, AFullFileSystemStopsTheRunWithOneLine)
{
    SmallFileSystem fs("512k");
    if (!fs.mounted) GTEST_SKIP() << "mounting a tmpfs needs root (and the right to mount)";
    std::vector<PacInputFile> files;
    for (int i = 0; i < 40; ++i) {
        char name[8];
        snprintf(name, sizeof name, "f%d", 100 + i);
        files.push_back({name, Bytes(40000, static_cast<uint8_t>('a' + i % 26))});
    }
    write_bytes(fs.mount_point + "/x.pac", build_pac(files, {PAC_METHOD_ZLIB, false, 0}));
    RunResult r = run_program("arcpack", {"extract", "-C", "out", "x.pac"}, fs.mount_point);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("arcpack: disk full after ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" of 40 entries; out/f1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" removed\n"), std::string::npos) << r.err;
    // The entries before the failed one are whole; the failed one is gone.
    const size_t after = r.err.find("after ") + 6;
    const size_t done = std::stoul(r.err.substr(after));
    EXPECT_GT(done, 0u);
    EXPECT_LT(done, 40u);
    for (size_t i = 0; i < 40; ++i) {
        const std::string file = std::string(fs.mount_point).append("/out/").append(files[i].name);
        if (i < done) EXPECT_EQ(read_bytes(file), files[i].data) << file;
        else EXPECT_FALSE(file_exists(file)) << file;
    }
}

// Runs arcpack in cwd as a user that the folder's modes bind: as nobody (setpriv) when the
// test runs as root, who may write anywhere; false when that cannot be done.
bool run_unprivileged(const std::vector<std::string>& args, const std::string& cwd, RunResult& r)
{
    if (geteuid() != 0) {
        r = run_program("arcpack", args, cwd);
        return true;
    }
    if (access("/usr/bin/setpriv", X_OK) != 0) return false;
    std::vector<std::string> line = {"--reuid=65534", "--regid=65534", "--clear-groups", program_path("arcpack")};
    line.insert(line.end(), args.begin(), args.end());
    r = run_executable("/usr/bin/setpriv", "setpriv", line, cwd);
    return true;
}

// A folder where nothing can be created (a read-only file system, a folder that grants no
// writing) stops the run at its first entry with one line, as a full disk does, and not one
// line per entry; a folder beneath it that grants no writing costs only its own entries.
TEST(ArcpackExtract, AFolderWhereNothingCanBeCreatedStopsTheRunWithOneLine)
{
    std::vector<PacInputFile> files;
    for (int i = 0; i < 30; ++i) files.push_back({"bg\\cg" + std::to_string(10 + i) + ".bmp", bytes_of("cg")});
    for (int i = 0; i < 30; ++i) files.push_back({"text" + std::to_string(10 + i) + ".txt", bytes_of("tx")});
    const Bytes archive = build_pac(files, {PAC_METHOD_LZSS, false, 0});
    struct Case {
        const char* label;
        bool read_only_mount;        // out is a tmpfs mounted read-only (root only)
        unsigned out_mode, bg_mode;  // out's and out/bg's modes (bg_mode 0: no out/bg made)
        std::string err;
        size_t written;  // files beneath out afterwards
    } cases[] = {
        {"folder grants no writing", false, 0555, 0,
         "arcpack: nothing can be created in out (Permission denied); stopped after 0 of 60 entries\n", 0},
        {"a folder beneath it grants none", false, 0777, 0555, "", 30},
        // Last: skipped where no tmpfs can be mounted.
        {"read-only file system", true, 0755, 0,
         "arcpack: nothing can be created in out (Read-only file system); stopped after 0 of 60 entries\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        SmallFileSystem fs("64k");
        std::string out = dir.file("out");
        if (c.read_only_mount) {
            if (!fs.mounted) GTEST_SKIP() << "mounting a tmpfs needs root (and the right to mount)";
            ASSERT_EQ(mount("tmpfs", fs.mount_point.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0)
                << strerror(errno);
            ASSERT_EQ(symlink(fs.mount_point.c_str(), out.c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
            if (c.bg_mode != 0) {
                ASSERT_EQ(mkdir((out + "/bg").c_str(), c.bg_mode), 0);
            }
            ASSERT_EQ(chmod(out.c_str(), c.out_mode), 0);
        }
        chmod(dir.path.c_str(), 0755);
        write_bytes(dir.file("x.pac"), archive);
        chmod(dir.file("x.pac").c_str(), 0644);
        const std::vector<std::string> args = {"extract", "-j", "2", "-C", "out", "x.pac"};
        RunResult r;
        if (c.read_only_mount) {
            r = run_program("arcpack", args, dir.path);  // as root: only the mount refuses
        } else if (!run_unprivileged(args, dir.path, r)) {
            GTEST_SKIP() << "running as root without setpriv";
        }
        chmod(out.c_str(), 0755);
        if (c.bg_mode != 0) chmod((out + "/bg").c_str(), 0755);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        if (c.bg_mode == 0) {
            EXPECT_EQ(r.err, c.err);
        } else {
            // One line per entry of the folder that refuses them; the others are written.
            std::string err;
            for (int i = 0; i < 30; ++i)
                err += "arcpack: bg/cg" + std::to_string(10 + i) + ".bmp: cannot create (Permission denied)\n";
            EXPECT_EQ(r.err, err);
        }
        size_t written = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(out + "/"))
            written += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(written, c.written);
    }
}

}  // namespace

namespace {

// An archive of count entries whose directory claims `unpacked` bytes for each (a plain
// directory, patched behind build_pac's back).
Bytes claiming(PacMethod method, const std::vector<PacInputFile>& files, uint32_t unpacked)
{
    Bytes archive = build_pac(files, {method, false, 0, ZLIB_LEVEL_DEFAULT});
    for (size_t i = 0; i < files.size(); ++i) {
        uint8_t* field = archive.data() + PAC_HEADER_SIZE + i * PAC_ENTRY_SIZE + PAC_ENTRY_UNPACKED_SIZE;
        for (int k = 0; k < 4; ++k) field[k] = static_cast<uint8_t>(unpacked >> (8 * k));
    }
    return archive;
}

// Entries of a few stored bytes that claim 64 MiB each: the zeros the stream does not produce
// are a hole, as arcspill writes them, at any thread count; the run reports every entry as
// short, and takes neither disk blocks nor memory for the claim.
TEST(ArcpackExtract, ClaimedZerosAreHoles)
{
    std::vector<PacInputFile> files;
    for (int i = 0; i < 20; ++i) files.push_back({"bomb" + std::to_string(i), bytes_of("b")});
    const Bytes archive = claiming(PAC_METHOD_LZSS, files, 64u << 20);
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        TempDir dir;
        write_bytes(dir.file("x.pac"), archive);
        RunResult r = run_program("arcpack", {"extract", "-j", threads, "-C", "out", "x.pac"}, dir.path);
        EXPECT_EQ(r.status, 1);
        std::string err;
        for (const PacInputFile& f : files)
            err += "arcpack: " + f.name + ": decodes to 1 of its 67108864 bytes (written, the rest as zeros)\n";
        EXPECT_EQ(r.err, err);
        for (const PacInputFile& f : files) {
            struct stat st {};
            ASSERT_EQ(stat(dir.file("out/" + f.name).c_str(), &st), 0);
            EXPECT_EQ(st.st_size, 64 << 20);
            EXPECT_LE(st.st_blocks, 64) << f.name;
        }
    }
}

// A Huffman tree of one leaf repeats its byte for all the claimed size: written as data, so a
// claim larger than the free space is refused before anything is written.
TEST(ArcpackExtract, AFillLargerThanTheFreeSpaceIsRefused)
{
    SmallFileSystem fs("256k");
    if (!fs.mounted) GTEST_SKIP() << "mounting a tmpfs needs root (and the right to mount)";
    const Bytes archive = claiming(PAC_METHOD_HUFFMAN, {{"repeat", bytes_of("A")}, {"fits", bytes_of("B")}}, 0);
    Bytes patched = archive;
    // repeat claims 4 GiB - 1 bytes, fits 4 KiB.
    const uint32_t claims[] = {UINT32_MAX, 4096};
    for (size_t i = 0; i < 2; ++i) {
        uint8_t* field = patched.data() + PAC_HEADER_SIZE + i * PAC_ENTRY_SIZE + PAC_ENTRY_UNPACKED_SIZE;
        for (int k = 0; k < 4; ++k) field[k] = static_cast<uint8_t>(claims[i] >> (8 * k));
    }
    write_bytes(fs.mount_point + "/x.pac", patched);
    RunResult r = run_program("arcpack", {"extract", "-C", "out", "x.pac"}, fs.mount_point);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("arcpack: repeat: needs 4294967295 bytes, ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" free (not written)\n"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(fs.mount_point + "/out/repeat"));
    EXPECT_EQ(read_bytes(fs.mount_point + "/out/fits"), Bytes(4096, 'B'));
}

}  // namespace

namespace {

// extract gives an output that is another file's hard link, or a FIFO, a new file of its own:
// the pristine copy keeps its bytes, and no run hangs on a pipe.
TEST(ArcpackExtract, HardLinksAndFifosAreReplacedByNewFiles)
{
    TempDir dir;
    write_bytes(dir.file("x.pac"),
                build_pac({{"shared", bytes_of("new bytes")}, {"sub/fifo", bytes_of("no pipe")}}, {}));
    ASSERT_EQ(mkdir(dir.file("pristine").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("out/sub").c_str(), 0700), 0);
    write_bytes(dir.file("pristine/shared"), bytes_of("the pristine bytes"));
    ASSERT_EQ(link(dir.file("pristine/shared").c_str(), dir.file("out/shared").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("out/sub/fifo").c_str(), 0600), 0);
    RunResult r = run_program("arcpack", {"extract", "-C", "out", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_bytes(dir.file("pristine/shared")), bytes_of("the pristine bytes"));
    EXPECT_EQ(read_bytes(dir.file("out/shared")), bytes_of("new bytes"));
    EXPECT_EQ(read_bytes(dir.file("out/sub/fifo")), bytes_of("no pipe"));
    struct stat st {};
    ASSERT_EQ(lstat(dir.file("out/shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    ASSERT_EQ(lstat(dir.file("out/sub/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace

namespace {

// A job that runs out of memory on a worker is reported in its turn, naming the entry, and the
// run ends with 1 there: no abort from the worker thread. An entry too large to be held at all is
// streamed: it is written whole under the same limit, whatever its size.
TEST(ArcpackExtract, AFailedAllocationOnAWorkerIsReported)
{
    if (SANITIZED_BUILD) GTEST_SKIP() << "a sanitized build has an allocator of its own";
    TempDir dir;
    // greedy is decoded in memory (4 MiB, below the streaming bound); huge is streamed.
    write_bytes(dir.file("a.pac"),
                build_pac({{"first", bytes_of("1")}, {"huge", Bytes(64u << 20, 'h')}, {"greedy", Bytes(4u << 20, 0)}},
                          {PAC_METHOD_ZLIB, false, 0}));
    RunResult r =
        run_program_with_alloc_limit("arcpack", {"extract", "-j", "1", "-C", "out", "a.pac"}, dir.path, 3u << 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcpack: greedy: not enough memory to decode it (not written)\n");
    EXPECT_EQ(listing(dir.file("out")), (std::vector<std::string>{"first", "huge"}));
    EXPECT_EQ(read_bytes(dir.file("out/huge")), Bytes(64u << 20, 'h'));
}

TEST(ArcpackExtract, FoldersAndWildcardsAsNames)
{
    const Bytes archive = build_pac({{"script\\01.txt", bytes_of("one")},
                                     {"top.txt", bytes_of("top")},
                                     {"script/02.txt", bytes_of("two")},
                                     {"bg\\a.bmp", bytes_of("a")},
                                     {"bg\\sub\\b.bmp", bytes_of("b")},
                                     {"scripts.txt", bytes_of("s")}},
                                    {PAC_METHOD_LZSS, false, 0});
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> written;
        std::string err;
    } cases[] = {
        {{"script"}, {"script", "script/01.txt", "script/02.txt"}, ""},
        {{"bg/sub"}, {"bg", "bg/sub", "bg/sub/b.bmp"}, ""},
        // Without a '/' a pattern matches the last component at any depth; with one, the whole name.
        {{"*.txt"}, {"script", "script/01.txt", "script/02.txt", "scripts.txt", "top.txt"}, ""},
        {{"*.bmp"}, {"bg", "bg/a.bmp", "bg/sub", "bg/sub/b.bmp"}, ""},
        {{"bg/*.bmp"}, {"bg", "bg/a.bmp"}, ""},
        {{"su?"}, {"bg", "bg/sub", "bg/sub/b.bmp"}, ""},
        {{"script/*"}, {"script", "script/01.txt", "script/02.txt"}, ""},
        {{"b?\\*.bmp", "t*"}, {"bg", "bg/a.bmp", "top.txt"}, ""},
        {{"*/sub"}, {"bg", "bg/sub", "bg/sub/b.bmp"}, ""},
        {{"scr", "q*", "script/0[3-9].txt"},
         {},
         "arcpack: scr: not in x.pac\narcpack: q*: not in x.pac\narcpack: script/0[3-9].txt: not in x.pac\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        TempDir dir;
        write_bytes(dir.file("x.pac"), archive);
        std::vector<std::string> args = {"extract", "-C", "out", "x.pac"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        RunResult r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listing(dir.file("out")), c.written);
    }
}

TEST(ArcpackExtract, ToStandardOutput)
{
    // -O: the selected entries' bytes, in directory order, and nothing else on standard output;
    // no file is made; a damaged entry is reported and written as arcspill writes it.
    Bytes archive = build_pac({{"b.txt", bytes_of("bee\n")},
                               {"../a.txt", bytes_of("a\r\n")},
                               {"dir\\c.txt", bytes_of("sea\n")},
                               {"empty", {}},
                               {"z.txt", bytes_of("zed")}},
                              {PAC_METHOD_STORED, false, 0});
    Bytes short_entry = archive;
    short_entry[12 + 4 * PAC_ENTRY_SIZE + PAC_ENTRY_UNPACKED_SIZE] += 2;  // z.txt: 2 bytes more than it holds
    struct Case {
        std::vector<std::string> args;
        const Bytes* archive;
        std::string out;
        std::string err;
    } cases[] = {
        {{"-O"}, &archive, "bee\na\r\nsea\nzed", ""},
        {{"-O", "dir", "b.txt"}, &archive, "bee\nsea\n", ""},
        {{"z.txt", "-O", "-j", "3", "*.txt"}, &archive, "bee\na\r\nsea\nzed", ""},  // *.txt at any depth
        {{"-O", "/*.txt"}, &archive, "bee\nzed", ""},
        {{"-O", "-j", "1", "missing", "z.txt"}, &archive, "zed", "arcpack: missing: not in x.pac\n"},
        {{"-O", "z.txt"},
         &short_entry,
         std::string("zed") + '\0' + '\0',
         "arcpack: z.txt: decodes to 3 of its 5 bytes (written, the rest as zeros)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        TempDir dir;
        write_bytes(dir.file("x.pac"), *c.archive);
        std::vector<std::string> args = {"extract", "x.pac"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"x.pac"}));
    }
    TempDir dir;
    write_bytes(dir.file("x.pac"), archive);
    RunResult r = run_executable("/bin/sh", "sh",
                                 {"-c", "exec \"$0\" extract -O x.pac > /dev/full", program_path("arcpack")}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "arcpack: standard output: write failed (No space left on device)\n");
}

}  // namespace

namespace {

// Patterns match characters: a double-byte Shift-JIS character in raw names, a UTF-8 one under
// --names utf8. ソ (0x83 0x5C), テ (0x83 0x65) and ア (0x83 0x41) share their first byte.
TEST(ArcpackExtract, PatternsByCharacter)
{
    const std::string SO = "\x83\x5c", TE = "\x83\x65", A = "\x83\x41", KANJI = "\x8a\xbf\x8e\x9a", JI = "\x8e\x9a";
    const Bytes archive = build_pac({{SO + "1.txt", bytes_of("so ")},
                                     {TE + "2.txt", bytes_of("te ")},
                                     {A + "3.txt", bytes_of("a ")},
                                     {KANJI + "\\b.txt", bytes_of("kanji-b ")},
                                     {"d\\e\\" + JI + ".txt", bytes_of("deep-ji ")}},
                                    {PAC_METHOD_LZSS, false, 0});
    struct Case {
        bool utf8;
        std::string name;
        std::string out;  // "" when it selects nothing
    } cases[] = {
        {false, "[\x83\x5c]*", "so "},
        {true, "[\xe3\x82\xbd]*", "so "},
        {true, "?2.txt", "te "},
        {false, "?2.txt", "te "},
        {true, "??", "kanji-b "},             // a folder of two characters (six bytes)
        {false, "??", "kanji-b "},            // (four bytes)
        {true, "?.txt", "kanji-b deep-ji "},  // b.txt and 字.txt, at any depth
        {false, "?.txt", "kanji-b deep-ji "},
        {true, "???.txt", ""},  // 字 is three bytes in UTF-8, but one character
        {false, "[!\x83\x5c\x83\x65]?.txt", "a "},
        {false, "*.txt", "so te a kanji-b deep-ji "},
        {false, "d/*.txt", ""},
        {false, "d/*/*.txt", "deep-ji "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_bytes(dir.file("x.pac"), archive);
        std::vector<std::string> args = {"extract", "-O", "x.pac", c.name};
        if (c.utf8) args.insert(args.begin() + 1, {"--names", "utf8"});
        RunResult r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, c.out.empty() ? 1 : 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.out.empty() ? "arcpack: " + c.name + ": not in x.pac\n" : "");
    }
}

}  // namespace
