// arcpack mount and unmount end to end: the mounted tree against extract's, sizes, modes and
// times, every change refused, damaged entries, the cache's bound, readers on many threads,
// unmount, an archive that changes while mounted, and what is refused before mounting.
// The tests that mount skip when /dev/fuse or fusermount3 is missing (mount_fixture.h); every mount is undone
// (fusermount3 -u -z) when its test ends, however it ends, and a watchdog ends a mount that
// hangs so that the test fails instead of blocking.
#include <gtest/gtest.h>

#include "arcpack_fixture.h"
#include "pac_writer.h"

#ifdef KIT_HAVE_FUSE

#include "mount_fixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string KANJI_5C = "\x95\x5c";     // 表: a double-byte character whose second byte is the backslash's
const std::string KATAKANA_SO = "\x83\x5c";  // ソ, likewise

// What the tree tests pack: folders by '\' and '/', Shift-JIS names (a second byte 0x5C in a
// folder's name and in a file's), the same name twice, a name that leaves the folder, a file in
// the way of a folder.
std::vector<PacInputFile> tree_files_to_pack()
{
    // A fixed seed gives the same noise in each run, so a failure can be repeated with the same
    // archive.
    std::mt19937 rng(7);
    Bytes noise(70000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    Bytes text;
    while (text.size() < 200000) {
        const std::string line = "line " + std::to_string(text.size() % 977) + " of the script\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // The order counts. "voice" comes before "voice\01.ogg", so the file already holds the name
    // its folder would need, and "bg/dup.txt" comes after "bg\dup.txt", so the later content is
    // the one expected. In the two double-byte names, a splitter that looks at single bytes would
    // cut at the 0x5C inside a character and make folders that are not there.
    return {
        {"script.txt", text},
        {"bg\\01.bmp", noise},
        {"bg/sub\\02.bmp", bytes_of("picture two")},
        {KANJI_5C + "\\" + KATAKANA_SO + ".txt", bytes_of("so in hyou")},
        {KATAKANA_SO + ".txt", bytes_of("katakana")},
        {"bg\\dup.txt", bytes_of("the first")},
        {"../evil.txt", bytes_of("outside")},
        {"voice", bytes_of("a file")},
        {"voice\\01.ogg", bytes_of("under a file")},
        {"bg/dup.txt", bytes_of("the second, which wins")},
        {"empty.txt", {}},
    };
}

// One way to treat names, run against each packing method. left_out is compared as part of the
// whole error output, so its wording and the order of its lines count as well as the names.
struct TreeOptions {
    const char* label;
    std::vector<std::string> options;  // for both extract and mount
    std::string left_out;              // mount's lines for the entries extract does not write
};

// For each pair of method and option set, one archive is both extracted to "out" and mounted on
// "mnt" with the same options. The extracted tree then serves as the expected answer, so the test
// needs no list of its own saying where each name should end up.
TEST(ArcpackMount, ShowsExtractsTree)
{
    SKIP_WITHOUT_FUSE();
    const std::string leaves = "arcpack: ../evil.txt: name leaves the folder (not shown)\n";
    const std::string in_the_way =
        "arcpack: voice\\01.ogg: a file of that name is in the way of its folder (not shown)\n";
    // This is a line's ending, without the "arcpack: NAME" in front, because with --flat two
    // different entries are refused for the same reason.
    const std::string slash = ": holds '/', which makes a folder (--flat makes none) (not shown)\n";
    // The lines follow the archive's order. With --flat, "../evil.txt" keeps the reason that it
    // leaves the folder although it holds '/' too, and "voice\01.ogg" gets no line, since no
    // folder is made that the file "voice" could block.
    const TreeOptions option_sets[] = {
        {"as bytes", {}, leaves + in_the_way},
        {"--flat", {"--flat"}, "arcpack: bg/sub\\02.bmp" + slash + leaves + "arcpack: bg/dup.txt" + slash},
        {"--names utf8", {"--names", "utf8"}, leaves + in_the_way},
    };
    for (PacMethod method : {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_HUFFMAN, PAC_METHOD_ZLIB}) {
        for (const TreeOptions& set : option_sets) {
            SCOPED_TRACE(std::to_string(method) + " " + set.label);
            TempDir dir;
            const Bytes archive = build_pac(tree_files_to_pack(), {method, method == PAC_METHOD_HUFFMAN, 0});
            ASSERT_FALSE(archive.empty());
            write_bytes(dir.file("x.pac"), archive);
            // The first pair is the access time, the second the modification time. The two differ,
            // so showing the wrong one is caught, and the half second checks that nanoseconds get
            // through. They are set after the archive is written, because writing would replace
            // them.
            struct timespec times[2] = {{1000000000, 0}, {1234567890, 500000000}};
            ASSERT_EQ(utimensat(AT_FDCWD, dir.file("x.pac").c_str(), times, 0), 0);
            std::vector<std::string> extract_args = {"extract", "--quiet", "-C", "out", "x.pac"};
            extract_args.insert(extract_args.end(), set.options.begin(), set.options.end());
            RunResult extracted = run_program("arcpack", extract_args, dir.path);
            // Status 1 is expected here, not a failure of the setup: the refused entry sets it,
            // while the other entries are still written and compared below.
            EXPECT_EQ(extracted.status, 1) << "extract refuses ../evil.txt: " << extracted.err;
            std::filesystem::create_directory(dir.file("mnt"));

            std::vector<std::string> args = {"x.pac", "mnt"};
            args.insert(args.end(), set.options.begin(), set.options.end());
            {
                // The last argument false asks for the daemonised mount, true for -f. The braces
                // around this part matter: the mount is undone when run goes out of scope, which
                // the check after them relies on.
                MountRun run(dir.path, args, dir.file("mnt"), false);
                ASSERT_EQ(run.started.status, 0) << run.started.err;
                EXPECT_EQ(run.started.out, "");
                // The names extract refuses, each once, before the mount.
                EXPECT_EQ(run.started.err, set.left_out + no_system_log_line("mnt"));
                // Without a mount, "mnt" is just an empty folder, and the comparisons below would
                // fail with a misleading difference. Stopping here names the real cause.
                ASSERT_TRUE(run.mounted());
                // The same names, folders and bytes as extract's tree (diff -r).
                EXPECT_EQ(listing(dir.file("mnt")), listing(dir.file("out")));
                EXPECT_EQ(tree_files(dir.file("mnt")), tree_files(dir.file("out")));
                // Sizes, modes, the archive's modification time.
                for (const auto& item : std::filesystem::recursive_directory_iterator(dir.file("mnt"))) {
                    SCOPED_TRACE(item.path().string());
                    struct stat st {};
                    // lstat does not follow links, so an entry shown as a symbolic link would fail
                    // the regular file check below instead of passing as its target.
                    ASSERT_EQ(lstat(item.path().c_str(), &st), 0);
                    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
                    EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
                    if (S_ISDIR(st.st_mode)) {
                        // The mask drops the file type and keeps the permission, set-id and sticky
                        // bits, so a stray special bit fails as well. Folders are 0555 because
                        // they need the search bit to be entered; files are 0444.
                        EXPECT_EQ(st.st_mode & 07777, 0555u);
                    } else {
                        ASSERT_TRUE(S_ISREG(st.st_mode));
                        EXPECT_EQ(st.st_mode & 07777, 0444u);
                        // The same relative path under the other tree: mnt/bg/01.bmp is compared
                        // with out/bg/01.bmp. The size reported by stat has to match before
                        // anything is read, since programs size their buffers by it.
                        const std::string twin =
                            dir.file("out/" + std::filesystem::relative(item.path(), dir.file("mnt")).string());
                        EXPECT_EQ(static_cast<uint64_t>(st.st_size), std::filesystem::file_size(twin));
                    }
                }
            }
            EXPECT_FALSE(is_mounted(dir.file("mnt")));
            EXPECT_EQ(read_bytes(dir.file("x.pac")), archive) << "nothing is written to the archive";
        }
    }
}

TEST(ArcpackMount, ListsALargeFolderWhole)
{
    // More names than one reply of a listing holds: the listing goes on from its offsets, each
    // name once, in the folder's order.
    SKIP_WITHOUT_FUSE();
    std::vector<PacInputFile> files;
    std::vector<std::string> expected;
    for (int i = 0; i < 1500; ++i) {
        // The index is not padded with zeros, so the archive's order differs from the sorted one:
        // number 2 comes before number 10 here, but after it in a sort by name. A listing that
        // sorted its names would not match.
        std::string name = "folder\\a_rather_long_name_for_a_file_" + std::to_string(i) + ".txt";
        files.push_back({name, bytes_of(std::to_string(i))});
        // "folder\" is seven characters long, so this keeps the bare file name as the listing
        // shows it.
        expected.push_back(name.substr(7));
    }
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac(files, {PAC_METHOD_LZSS}));
    std::filesystem::create_directory(dir.file("mnt"));
    MountRun run(dir.path, {"x.pac", "mnt"}, dir.file("mnt"), false);
    ASSERT_EQ(run.started.status, 0) << run.started.err;
    std::vector<std::string> listed;
    // directory_iterator hands names on in the order the file system gives them and does not sort.
    // A name skipped or repeated where one reply ends and the next begins therefore shows as a
    // difference.
    for (const auto& item : std::filesystem::directory_iterator(dir.file("mnt/folder")))
        listed.push_back(item.path().filename().string());
    EXPECT_EQ(listed, expected);
    // Each file holds its own index, so reading number 1234 shows that a name deep in the listing
    // still leads to its own entry.
    EXPECT_EQ(read_bytes(dir.file("mnt/folder/" + expected[1234])), bytes_of("1234"));
}

// Each kind of change is tried through its system call and has to fail with EROFS. The tree and
// the archive are compared afterwards, so a call that reported failure but still changed something
// is caught too.
TEST(ArcpackMount, EveryChangeIsRefused)
{
    SKIP_WITHOUT_FUSE();
    TempDir dir;
    const Bytes archive = build_pac({{"a.txt", bytes_of("eh")}, {"sub\\b.txt", bytes_of("bee")}}, {PAC_METHOD_LZSS});
    write_bytes(dir.file("x.pac"), archive);
    std::filesystem::create_directory(dir.file("mnt"));
    MountRun run(dir.path, {"x.pac", "mnt"}, dir.file("mnt"), false);
    ASSERT_EQ(run.started.status, 0) << run.started.err;
    const std::string m = dir.file("mnt");
    // Some rows are less plain than they look. The truncating open asks for read access alone and
    // is still a change; rmdir is tried on a folder that is not empty, and EROFS is expected there
    // rather than ENOTEMPTY; the creating calls use names that do not exist yet.
    struct Change {
        const char* label;
        std::function<int()> attempt;  // -1 and errno on failure
    } changes[] = {
        {"open for writing", [&] { return open((m + "/a.txt").c_str(), O_WRONLY); }},
        {"open for reading and writing", [&] { return open((m + "/a.txt").c_str(), O_RDWR); }},
        {"truncating open", [&] { return open((m + "/a.txt").c_str(), O_RDONLY | O_TRUNC); }},
        {"create", [&] { return open((m + "/new.txt").c_str(), O_WRONLY | O_CREAT, 0644); }},
        {"mkdir", [&] { return mkdir((m + "/newdir").c_str(), 0755); }},
        {"unlink", [&] { return unlink((m + "/a.txt").c_str()); }},
        {"rmdir", [&] { return rmdir((m + "/sub").c_str()); }},
        {"rename", [&] { return rename((m + "/a.txt").c_str(), (m + "/c.txt").c_str()); }},
        {"truncate", [&] { return truncate((m + "/a.txt").c_str(), 0); }},
        {"chmod", [&] { return chmod((m + "/a.txt").c_str(), 0644); }},
        {"chown", [&] { return chown((m + "/a.txt").c_str(), 1, 1); }},
        {"utimes", [&] { return utimensat(AT_FDCWD, (m + "/a.txt").c_str(), nullptr, 0); }},
        {"symlink", [&] { return symlink("a.txt", (m + "/link").c_str()); }},
        {"link", [&] { return link((m + "/a.txt").c_str(), (m + "/hard").c_str()); }},
        {"setxattr", [&] { return setxattr((m + "/a.txt").c_str(), "user.x", "1", 1, 0); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        // Every row expects the same EROFS, so a value left by the row before would let a call
        // pass that set no errno at all.
        errno = 0;
        const int result = change.attempt();
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EROFS) << strerror(errno);
        if (result >= 0) close(result);
    }
    EXPECT_EQ(listing(m), (std::vector<std::string>{"a.txt", "sub", "sub/b.txt"}));
    EXPECT_EQ(read_bytes(m + "/a.txt"), bytes_of("eh"));
    EXPECT_EQ(read_bytes(dir.file("x.pac")), archive);
}

// Each case damages the second entry and leaves the first sound. The mount has to list both, fail
// reads of the damaged one each time they are tried, go on serving the sound one, and log the
// reason once however often the reads fail.
TEST(ArcpackMount, ADamagedEntryFailsItsReadsWithOneLogLine)
{
    SKIP_WITHOUT_FUSE();
    // Each row uses one kind of damage: either the archive loses its tail, or the directory claims
    // more bytes than the entry's data gives. The zero or false in the other field leaves that
    // damage out.
    struct Case {
        const char* label;
        PacMethod method;
        bool truncate_tail;   // the archive cut short inside the last entry
        uint32_t more_bytes;  // the last entry's unpacked size raised by this much
    } cases[] = {
        {"an LZSS stream shorter than its size", PAC_METHOD_LZSS, false, 100},
        {"a zlib stream shorter than its size", PAC_METHOD_ZLIB, false, 7},
        {"a stored entry cut short", PAC_METHOD_STORED, true, 0},
        {"a stored entry shorter than its size", PAC_METHOD_STORED, false, 5},
    };
    // With the default cache the entries are decoded whole; with --cache 0 they are streamed.
    for (const Case& c : cases) {
        for (const char* cache : {"256", "0"}) {
            SCOPED_TRACE(std::string(c.label) + ", --cache " + cache);
            TempDir dir;
            const Bytes good = bytes_of("sound content");
            Bytes bad(5000);
            // The value rises by 7 every 13 bytes and wraps at 256: 0, 0, 1, 1, 2, 2, 3 and so on.
            // The short runs and the repeating pattern give LZSS and zlib something to compress.
            for (size_t i = 0; i < bad.size(); ++i) bad[i] = static_cast<uint8_t>(i * 7 / 13);
            Bytes archive = build_pac({{"ok.txt", good}, {"bad.bin", bad}}, {c.method});
            ASSERT_FALSE(archive.empty());
            // Index 1 is bad.bin, and the field at offset 68 of its directory record is the
            // unpacked size. In the LZSS row it becomes 5000 + 100 = 5100, while the packed data
            // still decodes to 5000 bytes.
            if (c.more_bytes != 0) set_entry_field(archive, 1, 68, static_cast<uint32_t>(bad.size()) + c.more_bytes);
            // bad.bin is packed last, so the ten bytes taken off belong to it: 4990 of its 5000
            // stored bytes remain, and ok.txt stays whole.
            if (c.truncate_tail) archive.erase(archive.end() - 10, archive.end());
            write_bytes(dir.file("x.pac"), archive);
            // The reason is verify's.
            RunResult verified = run_program("arcpack", {"verify", "x.pac"}, dir.path);
            ASSERT_EQ(verified.status, 1);
            // The first line of verify's output without its newline. It is reused for the expected
            // log line, so the mount has to give the same wording as verify and the test need not
            // spell it out for each method.
            const std::string reason = verified.out.substr(0, verified.out.find('\n'));
            // Nine characters are the length of "bad.bin: ". The check makes sure that the line is
            // about the damaged entry before it is taken as the reason.
            ASSERT_EQ(reason.compare(0, 9, "bad.bin: "), 0) << reason;
            std::filesystem::create_directory(dir.file("mnt"));
            {
                MountRun run(dir.path, {"--cache", cache, "x.pac", "mnt"}, dir.file("mnt"), true);
                ASSERT_TRUE(run.mounted());
                // Listed and stat'ed as any entry.
                EXPECT_EQ(listing(dir.file("mnt")), (std::vector<std::string>{"bad.bin", "ok.txt"}));
                struct stat st {};
                ASSERT_EQ(stat(dir.file("mnt/bad.bin").c_str(), &st), 0);
                // stat reports the size the directory claims, 5100 in the LZSS row, although that
                // many bytes cannot be read. The damage comes to light at the read, not at the
                // stat.
                EXPECT_EQ(static_cast<uint64_t>(st.st_size), bad.size() + c.more_bytes);
                Bytes data;
                // Three attempts show that the failure lasts and is not turned into a short or
                // empty file on a later try. They also give the log three chances to repeat its
                // line, which the comparison below would catch.
                for (int attempt = 0; attempt < 3; ++attempt) {
                    errno = 0;
                    EXPECT_FALSE(read_file(dir.file("mnt/bad.bin"), data));
                    EXPECT_EQ(errno, EIO);
                }
                // Read after the failures, so this also shows that a damaged entry does not spoil
                // the mount for the others.
                ASSERT_TRUE(read_file(dir.file("mnt/ok.txt"), data));
                EXPECT_EQ(data, good);
                run.unmount_lazily();
                // The log is compared once the serving process has ended, so a line written late,
                // during shutdown, is included.
                EXPECT_EQ(run.wait_for_end(), 0);
                EXPECT_EQ(run.log(), "arcpack: " + reason + " (reads fail with EIO)\n");
            }
            EXPECT_EQ(read_bytes(dir.file("x.pac")), archive);
        }
    }
}

// The daemon's peak memory is taken before and after all the entries are read, and the growth is
// held against the bound. The contents are compared as well, so a daemon that saved memory by
// serving wrong bytes would not pass.
TEST(ArcpackMount, MemoryStaysWithinTheCacheWhenEntriesAreLarger)
{
    SKIP_WITHOUT_FUSE();
    // Six entries of 20 MiB under a cache of 4 MiB: each is decoded for its reads and held
    // alone, so the peak stays below the cache and 64 MiB; holding them all would take 120 MiB.
    constexpr size_t ENTRIES = 6;
    constexpr size_t SIZE = size_t{20} << 20;
    std::vector<PacInputFile> files;
    std::mt19937 rng(11);
    for (size_t i = 0; i < ENTRIES; ++i) {
        Bytes data(SIZE);
        // Each file uses eight letters, moved on by its index: 'a' to 'h' for the first, 'f' to
        // 'm' for the sixth. Eight about equally frequent values take roughly three bits each in
        // Huffman coding, so the packed entries are much smaller than the decoded ones.
        for (uint8_t& b : data) b = static_cast<uint8_t>("abcdefgh"[rng() % 8] + i);
        files.push_back({"big" + std::to_string(i) + ".bin", data});
    }
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac(files, {PAC_METHOD_HUFFMAN}));
    std::filesystem::create_directory(dir.file("mnt"));
    // Options already set in the environment are kept, with the new one added after a colon.
    // getenv returns null when the variable is unset, and building a string from null is not
    // allowed, hence the test below.
    const char* asan = getenv("ASAN_OPTIONS");
    // AddressSanitizer's quarantine would keep freed buffers: none, for this measure.
    const std::string asan_options =
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "quarantine_size_mb=0";
    MountRun run(dir.path, {"--cache", "4", "x.pac", "mnt"}, dir.file("mnt"), true, {asan_options});
    ASSERT_TRUE(run.mounted());
    // The process as it serves: its tree and its threads, no entry yet.
    ASSERT_EQ(listing(dir.file("mnt")).size(), ENTRIES);
    // VmHWM is the kernel's high-water mark of resident memory. It does not drop when memory is
    // freed, so a single reading at the end still shows a peak that lasted a moment, and no
    // sampling is needed during the reads.
    const uint64_t before = memory_kib(run.pid, "VmHWM");
    ASSERT_GT(before, 0u);
    // The second pass comes back to entries after five others have been read in between, so it
    // also covers reading an entry again under a cache too small for it.
    for (int pass = 0; pass < 2; ++pass) {
        for (const PacInputFile& f : files) {
            Bytes data;
            ASSERT_TRUE(read_file(dir.file("mnt/" + f.name), data)) << strerror(errno);
            ASSERT_TRUE(data == f.data) << f.name;
        }
    }
    const uint64_t peak = memory_kib(run.pid, "VmHWM");
    // In KiB, as VmHWM is: (4 + 64) << 10 is 69632 KiB, or 68 MiB. One decoded entry of 20 MiB
    // fits in that; all six do not.
    const uint64_t bound = (4 + 64) << 10;
    // Sanitizers add memory of their own that the bound does not allow for. Such builds still
    // check the contents and the log.
    if (!SANITIZED_BUILD) {
        EXPECT_LE(peak - before, bound) << "peak " << peak << " KiB, " << before << " KiB before the reads";
    }
    EXPECT_EQ(run.log(), "");
}

// Whether two files hold the same bytes (read a piece at a time); why not in why.
bool same_files(const std::string& a, const std::string& b, std::string& why)
{
    std::ifstream one(a, std::ios::binary), two(b, std::ios::binary);
    if (!one || !two) {
        why = "cannot open both";
        return false;
    }
    std::vector<char> x(1 << 20), y(1 << 20);
    // The step adds the count of the piece just compared, so "at" is the offset where the current
    // piece begins. A difference is reported by that offset, not by the exact byte.
    for (uint64_t at = 0;; at += static_cast<uint64_t>(one.gcount())) {
        one.read(x.data(), static_cast<std::streamsize>(x.size()));
        two.read(y.data(), static_cast<std::streamsize>(y.size()));
        // The counts are compared first, so memcmp sees as many fresh bytes in one buffer as in
        // the other. A read that fails or ends early on one side shows up as unequal counts.
        if (one.gcount() != two.gcount() || memcmp(x.data(), y.data(), static_cast<size_t>(one.gcount())) != 0) {
            why = "they differ from byte " + std::to_string(at) + " on (or a read failed there)";
            return false;
        }
        // Nothing more came from either file. The files count as equal if both streams stopped at
        // their end; one that stopped on a read error gives false, and why is then left unset.
        if (one.gcount() == 0) return one.eof() && two.eof();
    }
}

// The entry is read by several threads at once under a cache far smaller than it, then the bytes
// and the daemon's peak memory are checked. Both compressed methods are run on the same input,
// each with a fresh archive, a fresh extraction and a new mount.
TEST(ArcpackMount, AnEntryLargerThanTheCacheIsStreamed)
{
    SKIP_WITHOUT_FUSE();
    // 100 MiB of words, which LZSS and zlib make a fraction of, under a cache of 8 MiB: no
    // decoding holds it whole. Three readers read it through at once and a fourth at a few
    // places; what they read is what extract writes, and the daemon's peak stays within the
    // cache and 64 MiB.
    constexpr size_t SIZE = size_t{100} << 20;
    std::mt19937 rng(21);
    // 400 words of 3 to 9 letters from 'a' to 'p'. Drawing from so small a vocabulary repeats
    // strings often, which is what makes the text shrink.
    std::vector<std::string> words(400);
    for (std::string& w : words)
        for (size_t k = 0, n = 3 + rng() % 7; k < n; ++k) w += static_cast<char>('a' + rng() % 16);
    std::string text;
    // The loop below stops at the first length of SIZE or more, which is at most nine bytes over:
    // a word of nine letters and its separator added to SIZE - 1. The spare 64 bytes avoid a last
    // reallocation of 100 MiB, and resize then cuts the text to exactly SIZE.
    text.reserve(SIZE + 64);
    while (text.size() < SIZE) {
        text += words[rng() % words.size()];
        text += rng() % 12 == 0 ? '\n' : ' ';
    }
    text.resize(SIZE);
    TempDir dir;
    {
        // The inner block closes the stream and so flushes it before arcpack reads the file.
        std::ofstream out(dir.file("big.txt"), std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string asan_options =
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "quarantine_size_mb=0";
    for (const char* method : {"lzss", "zlib"}) {
        SCOPED_TRACE(method);
        const RunResult created =
            run_program("arcpack", {"create", "-m", method, "--quiet", "x.pac", "big.txt"}, dir.path);
        ASSERT_EQ(created.status, 0) << created.err;
        EXPECT_EQ(created.out + created.err, "");
        // The second method finds the first one's output here. Removing it makes sure that the
        // comparison uses files written from the present archive; in the first round there is
        // nothing to remove, which is no error.
        std::filesystem::remove_all(dir.file("out"));
        const RunResult extracted = run_program("arcpack", {"extract", "--quiet", "-C", "out", "x.pac"}, dir.path);
        ASSERT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_EQ(extracted.out + extracted.err, "");
        // In the second round the folder exists already, which create_directory accepts without an
        // error. It is empty again by then, because the first mount has been undone.
        std::filesystem::create_directory(dir.file("mnt"));
        MountRun run(dir.path, {"--cache", "8", "x.pac", "mnt"}, dir.file("mnt"), true, {asan_options});
        ASSERT_TRUE(run.mounted());
        ASSERT_EQ(listing(dir.file("mnt")), (std::vector<std::string>{"big.txt"}));
        const uint64_t before = memory_kib(run.pid, "VmHWM");
        ASSERT_GT(before, 0u);
        // One slot for each reader, made before the threads start. No two threads write the same
        // string and the vector does not grow, so no lock is needed; the slots are read after the
        // joins.
        std::vector<std::string> problems(4);
        std::vector<std::thread> readers;
        // t is captured by value, since the loop changes it while the threads run, and it picks
        // the thread's own slot.
        for (size_t t = 0; t < 3; ++t)
            readers.emplace_back([&, t] {
                // same_files can return false with an empty reason when a stream ends on an error.
                // The added " (cmp)" keeps the slot from staying empty, which would count as
                // success.
                if (!same_files(dir.file("mnt/big.txt"), dir.file("out/big.txt"), problems[t])) problems[t] += " (cmp)";
            });
        readers.emplace_back([&] {
            const int fd = open(dir.file("mnt/big.txt").c_str(), O_RDONLY);
            std::mt19937 pick(4);
            std::vector<char> piece(100000);
            for (int k = 0; k < 4 && fd >= 0; ++k) {
                const size_t at = pick() % SIZE;
                const ssize_t got = pread(fd, piece.data(), piece.size(), static_cast<off_t>(at));
                // A read near the end gives fewer bytes: from 40000 bytes before the end, 40000 of
                // the 100000 asked for. Anywhere else a short count is an error, as pread on a
                // regular file is expected to fill the buffer.
                const size_t want = std::min(piece.size(), SIZE - at);
                if (got != static_cast<ssize_t>(want) || memcmp(piece.data(), text.data() + at, want) != 0)
                    problems[3] = "a read at " + std::to_string(at) + " gave other bytes";
            }
            if (fd < 0) problems[3] = strerror(errno);
            if (fd >= 0) close(fd);
        });
        for (std::thread& t : readers) t.join();
        // Four empty strings mean that no reader had a problem. Comparing the whole vector makes a
        // failure print which reader it was and what it saw.
        EXPECT_EQ(problems, std::vector<std::string>(4));
        const uint64_t peak = memory_kib(run.pid, "VmHWM");
        // (8 + 64) << 10 is 73728 KiB, or 72 MiB. That is less than the entry's 100 MiB, so a
        // daemon that held the decoded entry whole would exceed it.
        const uint64_t bound = (8 + 64) << 10;
        if (!SANITIZED_BUILD) {
            EXPECT_LE(peak - before, bound) << "peak " << peak << " KiB, " << before << " KiB before the reads";
        }
        run.unmount_lazily();
        EXPECT_EQ(run.wait_for_end(), 0);
        EXPECT_EQ(run.log(), "") << "no message, and no sanitizer report";
    }
}

// The threads' random choices come from fixed seeds, but how they meet in the daemon varies from
// run to run. The bytes are therefore checked on every read, and the log at the end has to be
// empty.
TEST(ArcpackMount, ReadersOnManyThreads)
{
    SKIP_WITHOUT_FUSE();
    // Entries of 100 KiB to 1 MiB under a cache of 2 MiB: decodings, waits and evictions
    // meet on the daemon's threads while eight readers read the same and different entries at
    // random offsets.
    std::vector<PacInputFile> files;
    std::mt19937 rng(5);
    for (size_t i = 0; i < 12; ++i) {
        Bytes data(100000 + rng() % 900000);
        // The value changes every three bytes, with two random low bits, so the data compresses
        // but not down to nothing. i * 31 sets the files apart: at the start, file 0 holds values
        // 0 to 3 and file 1 holds 28 to 31, so bytes served from the wrong entry are noticed.
        for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>((k / 3) ^ (i * 31) ^ (rng() % 4));
        std::string name = "f";
        name += std::to_string(i);
        name += i % 2 ? ".txt" : ".bin";
        files.push_back({name, data});
    }
    for (PacMethod method : {PAC_METHOD_LZSS, PAC_METHOD_ZLIB}) {
        SCOPED_TRACE(method);
        TempDir dir;
        write_bytes(dir.file("x.pac"), build_pac(files, {method}));
        std::filesystem::create_directory(dir.file("mnt"));
        MountRun run(dir.path, {"--cache", "2", "x.pac", "mnt"}, dir.file("mnt"), true);
        ASSERT_TRUE(run.mounted());
        // One counter for all eight threads, atomic because several may add to it at once. It is
        // read after the joins, when no thread can change it any more.
        std::atomic<int> wrong{0};
        std::vector<std::thread> readers;
        for (unsigned t = 0; t < 8; ++t) {
            readers.emplace_back([&, t] {
                // Each thread has its own generator, because a shared one would be changed by
                // several threads at once. The differing seeds, 100 to 107, give each reader its
                // own sequence of files and offsets.
                std::mt19937 pick(100 + t);
                for (int round = 0; round < 40; ++round) {
                    // Half the readers keep to the first three entries, the others roam.
                    const size_t i = t % 2 == 0 ? pick() % 3 : pick() % files.size();
                    const Bytes& expected = files[i].data;
                    const int fd = open(dir.file("mnt/" + files[i].name).c_str(), O_RDONLY);
                    if (fd < 0) {
                        ++wrong;
                        // There is no descriptor to read or close, so the round ends here; the
                        // failed open has been counted.
                        continue;
                    }
                    // The offset lies inside the file, so at least one byte is expected from each
                    // read. With 100000 bytes, an offset of 90000 and a size of 50000, the right
                    // answer is a short read of 10000.
                    const size_t offset = pick() % expected.size();
                    const size_t size = 1 + pick() % 300000;
                    std::vector<uint8_t> buffer(size);
                    const ssize_t got = pread(fd, buffer.data(), size, static_cast<off_t>(offset));
                    const size_t want = std::min(size, expected.size() - offset);
                    // The count is checked before the bytes. A failed read gives -1, which cannot
                    // equal the expected count, so the buffer is not compared then.
                    if (got != static_cast<ssize_t>(want) ||
                        !std::equal(buffer.begin(), buffer.begin() + static_cast<long>(want),
                                    expected.begin() + static_cast<long>(offset)))
                        ++wrong;
                    close(fd);
                }
            });
        }
        for (std::thread& t : readers) t.join();
        EXPECT_EQ(wrong.load(), 0);
        run.unmount_lazily();
        EXPECT_EQ(run.wait_for_end(), 0);
        EXPECT_EQ(run.log(), "") << "no message, and no sanitizer report";
    }
}

// Whether every page of a file is in the kernel's cache (mapped, never touched: no read).
bool wholly_cached(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    fstat(fd, &st);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = static_cast<size_t>(st.st_size);
    // Mapping alone loads no page. A length of zero makes mmap fail, so an empty file gives false
    // here.
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    // The mapping stays valid after its descriptor is closed, so no later return has to close it.
    close(fd);
    if (map == MAP_FAILED) return false;
    // mincore fills in one byte for each page, and a partly used last page counts as one. With
    // pages of 4096 bytes, a file of 1572941 bytes takes 384 full pages and one more, so 385
    // entries.
    std::vector<unsigned char> resident((size + page - 1) / page);
    // Only the lowest bit of each entry says whether the page is resident; the other bits are
    // masked out because their meaning is not defined.
    const bool all = mincore(map, size, resident.data()) == 0 &&
                     std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
    munmap(map, size);
    return all;
}

// The test makes the two moves of a walk, the listing and the read of the first file, and then
// waits for the other files' pages to appear without reading them. The contents are compared last,
// which shows that the bytes put there ahead of the reads are the right ones.
TEST(ArcpackMount, AWalkFindsTheFilesInTheKernelBeforeItReadsThem)
{
    SKIP_WITHOUT_FUSE();
    // A walk lists the folder and reads its first file; the files after it are then put into
    // the kernel's cache ahead of their reads. Files the size of several stores and not a whole
    // number of them, one that is all fill (a single-leaf Huffman tree), small ones.
    std::mt19937 rng(11);
    // (5 << 19) + 1234 is two and a half MiB and 1234 bytes, so the last part of the file is a
    // partial one, down to an incomplete page.
    Bytes varied((5u << 19) + 1234);
    for (size_t k = 0; k < varied.size(); ++k) varied[k] = static_cast<uint8_t>((k / 7) ^ (rng() % 8));
    const std::vector<PacInputFile> files = {
        {"ev\\0.txt", bytes_of("the first, read by the walk")},
        {"ev\\a.bin", varied},
        {"ev\\b.txt", Bytes((3u << 19) + 77, 'q')},
        {"ev\\c.txt", bytes_of("three")},
        {"ev\\d.txt", Bytes(4096 * 3, 'd')},
    };
    for (PacMethod method : {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_HUFFMAN, PAC_METHOD_ZLIB}) {
        SCOPED_TRACE(method);
        TempDir dir;
        write_bytes(dir.file("x.pac"), build_pac(files, {method}));
        std::filesystem::create_directory(dir.file("mnt"));
        MountRun run(dir.path, {"x.pac", "mnt"}, dir.file("mnt"), true);
        ASSERT_TRUE(run.mounted());
        // The listing has to come before the read of 0.txt, since the two together in this order
        // are what the mount takes for a walk.
        EXPECT_EQ(listing(dir.file("mnt/ev")), (std::vector<std::string>{"0.txt", "a.bin", "b.txt", "c.txt", "d.txt"}));
        EXPECT_EQ(read_bytes(dir.file("mnt/ev/0.txt")), files[0].data);
        // Starts at 1 because the test has read file 0 itself, so finding that one in the cache
        // would prove nothing.
        for (size_t i = 1; i < files.size(); ++i) {
            // Dropping three characters removes "ev\" from the archive's name and leaves the file
            // name.
            const std::string path = dir.file("mnt/ev/" + files[i].name.substr(3));
            // The pages arrive while the daemon works on its own, so the check is repeated up to a
            // limit. It has to come before the read below: that read would bring the pages into
            // the cache itself and make the check pass in any case.
            EXPECT_TRUE(wait_for([&] { return wholly_cached(path); }, 30)) << path << " is not in the kernel's cache";
            EXPECT_EQ(read_bytes(path), files[i].data) << path;
        }
        run.unmount_lazily();
        EXPECT_EQ(run.wait_for_end(), 0);
        EXPECT_EQ(run.log(), "");
    }
}

// Both ways of running, daemonised and with -f, have to end through arcpack's own unmount command,
// with the folder free and the serving process gone. A second unmount then shows what the command
// says when there is nothing to undo.
TEST(ArcpackMount, UnmountEndsTheMount)
{
    SKIP_WITHOUT_FUSE();
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac({{"a.txt", bytes_of("eh")}}, {PAC_METHOD_LZSS}));
    for (bool foreground : {false, true}) {
        SCOPED_TRACE(foreground ? "-f" : "daemon");
        std::filesystem::create_directory(dir.file("mnt"));
        MountRun run(dir.path, {"x.pac", "mnt"}, dir.file("mnt"), foreground);
        if (!foreground) {
            // The daemonised mount returns once the folder is mounted, silent.
            EXPECT_EQ(run.started.status, 0);
            EXPECT_EQ(run.started.out, "");
            EXPECT_EQ(run.started.err, no_system_log_line("mnt"));
        }
        ASSERT_TRUE(run.mounted());
        ASSERT_GT(run.pid, 0) << "the process that serves it";
        EXPECT_EQ(read_bytes(dir.file("mnt/a.txt")), bytes_of("eh"));
        RunResult r = run_program("arcpack", {"unmount", "mnt"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        // run is still alive here, so the command has undone the mount and not the cleanup at the
        // end of the test.
        EXPECT_FALSE(is_mounted(dir.file("mnt")));
        EXPECT_EQ(run.wait_for_end(), 0) << "the serving process ends";
        // With the mount gone, the path shows the plain folder beneath it again, and that has to
        // be as empty as it was before.
        EXPECT_TRUE(listing(dir.file("mnt")).empty());
        if (foreground) {
            EXPECT_EQ(run.log(), "");
        }
        // Not mounted any more: arcpack's line alone.
        r = run_program("arcpack", {"unmount", "mnt"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "arcpack: mnt: not mounted (nothing to unmount)\n");
        // The next round creates the folder anew. remove throws if the folder is still mounted or
        // holds something, so this is one more check that the unmount was complete.
        std::filesystem::remove(dir.file("mnt"));
    }
}

// The archive is changed behind a running mount in three ways. After each, opening an entry has to
// fail with ESTALE, while names and sizes stay available and the change is logged once.
TEST(ArcpackMount, AnArchiveThatChangesIsNoLongerServed)
{
    SKIP_WITHOUT_FUSE();
    // Each change leaves a different trace. The first alters size and contents in the same file;
    // the second puts another file with identical bytes under the name; the third alters just the
    // times. A check of size or contents alone would miss the last two.
    struct Case {
        const char* label;
        std::function<void(const TempDir&, const Bytes&)> change;
    } cases[] = {
        {"written in place",
         [](const TempDir& dir, const Bytes& archive) {
             Bytes grown = archive;
             grown.push_back(0);
             write_bytes(dir.file("x.pac"), grown);  // the same file, longer
         }},
        {"replaced under its name",
         [](const TempDir& dir, const Bytes& archive) {
             write_bytes(dir.file("y.pac"), archive);
             // The second pair is the modification time, here two seconds after the epoch, so the
             // replacement differs from the first archive in its time as well as in being another
             // file.
             struct timespec times[2] = {{1, 0}, {2, 0}};
             utimensat(AT_FDCWD, dir.file("y.pac").c_str(), times, 0);
             std::filesystem::rename(dir.file("y.pac"), dir.file("x.pac"));
         }},
        {"touched in place",
         [](const TempDir& dir, const Bytes&) {
             struct timespec times[2] = {{1, 0}, {3, 0}};
             utimensat(AT_FDCWD, dir.file("x.pac").c_str(), times, 0);
         }},
    };
    for (const Case& c : cases) {
        for (PacMethod method : {PAC_METHOD_STORED, PAC_METHOD_LZSS}) {
            SCOPED_TRACE(std::string(c.label) + " " + std::to_string(method));
            TempDir dir;
            const Bytes archive = build_pac({{"a.txt", bytes_of("first")}, {"b.txt", bytes_of("second")}}, {method});
            write_bytes(dir.file("x.pac"), archive);
            std::filesystem::create_directory(dir.file("mnt"));
            MountRun run(dir.path, {"x.pac", "mnt"}, dir.file("mnt"), true);
            ASSERT_TRUE(run.mounted());
            // An entry is read before the change to show that the mount worked. Opens afterwards
            // use b.txt, which the test has not opened until then.
            EXPECT_EQ(read_bytes(dir.file("mnt/a.txt")), bytes_of("first"));
            c.change(dir, archive);
            // A second attempt shows that the refusal lasts. It must add no second line to the
            // log, which is compared whole below, and errno is cleared so that the first attempt's
            // ESTALE cannot stand in for the second's.
            for (int attempt = 0; attempt < 2; ++attempt) {
                errno = 0;
                const int fd = open(dir.file("mnt/b.txt").c_str(), O_RDONLY);
                EXPECT_EQ(fd, -1);
                EXPECT_EQ(errno, ESTALE) << strerror(errno);
                if (fd >= 0) close(fd);
            }
            // Listing and stat go on.
            EXPECT_EQ(listing(dir.file("mnt")), (std::vector<std::string>{"a.txt", "b.txt"}));
            struct stat st {};
            EXPECT_EQ(stat(dir.file("mnt/b.txt").c_str(), &st), 0);
            run.unmount_lazily();
            EXPECT_EQ(run.wait_for_end(), 0);
            EXPECT_EQ(run.log(), "arcpack: x.pac: changed while mounted (opens fail with ESTALE; unmount it)\n");
        }
    }
}

// Two groups of cases: a sound archive with an unsuitable folder, and an unsuitable archive with a
// good empty folder. Each has one thing wrong, so the message shows which check refused it.
TEST(ArcpackMount, RefusedBeforeMounting)
{
    // A DIR that is not an empty folder, an archive whose directory does not read: one line,
    // exit 1, nothing mounted, nothing written. These need no FUSE: nothing gets that far.
    TempDir dir;
    const Bytes archive = build_pac({{"a.txt", bytes_of("eh")}}, {PAC_METHOD_LZSS});
    write_bytes(dir.file("x.pac"), archive);
    write_bytes(dir.file("short.pac"), bytes_of("PAC"));
    Bytes past_end = archive;
    past_end[4] = 200;  // 200 entries, whose directory runs past the end
    write_bytes(dir.file("past.pac"), past_end);
    write_bytes(dir.file("file"), bytes_of("a file"));
    std::filesystem::create_directories(dir.file("full/inside"));
    std::filesystem::create_directory(dir.file("empty"));
    std::filesystem::create_directory(dir.file("folder.pac"));
    // The row with an escape character in the folder's name expects it printed as the four
    // characters \x1B, so a name cannot send control sequences to the terminal. The rows with an
    // empty err cover an archive of three bytes, a directory past the end, a folder in place of
    // the archive and a missing one.
    struct Case {
        std::vector<std::string> args;
        std::string err;  // "" : list's message for the archive
    } cases[] = {
        {{"x.pac", "missing"}, "arcpack: missing: no such folder (mount needs an empty folder)\n"},
        {{"x.pac", "file"}, "arcpack: file: not a folder (mount needs an empty folder)\n"},
        {{"x.pac", "full"}, "arcpack: full: not an empty folder (mount needs an empty folder)\n"},
        {{"x.pac", "dir\x1b[2J"}, "arcpack: dir\\x1B[2J: no such folder (mount needs an empty folder)\n"},
        {{"short.pac", "empty"}, ""},
        {{"past.pac", "empty"}, ""},
        {{"folder.pac", "empty"}, ""},
        {{"nothing.pac", "empty"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        RunResult r = run_program("arcpack", {"mount", c.args[0], c.args[1]}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // For an archive that cannot be read, mount has to say exactly what list says. list's
        // message is first checked not to be empty, or two silent failures would count as
        // agreement.
        if (c.err.empty()) {
            RunResult listed = run_program("arcpack", {"list", c.args[0]}, dir.path);
            EXPECT_EQ(listed.status, 1);
            EXPECT_FALSE(listed.err.empty());
            EXPECT_EQ(r.err, listed.err);
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_FALSE(is_mounted(dir.file("empty")));
    }
    EXPECT_TRUE(listing(dir.file("empty")).empty());
    EXPECT_EQ(listing(dir.file("full")), (std::vector<std::string>{"inside"}));
    EXPECT_EQ(read_bytes(dir.file("x.pac")), archive);
}

// Mistakes in the command line give status 2, while a folder or archive that cannot be used gives
// 1. The usage line follows a missing, extra or unknown argument; a bad value for a known option
// gets a line naming the value and what is accepted, without the usage.
TEST(ArcpackMount, WrongArgumentsExitTwo)
{
    const std::string mount_line =
        "usage: arcpack mount [--names utf8] [--flat] [--cache MiB] [-o OPTIONS] [--log FILE] [-f] ARCHIVE DIR\n";
    const std::string unmount_line = "usage: arcpack unmount [-z] DIR\n";
    // The sizes tried for --cache include 1048577, one more than the largest accepted, so the
    // upper limit is tested right at its edge.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"mount"}, "arcpack: missing ARCHIVE\n" + mount_line},
        {{"mount", "x.pac"}, "arcpack: missing DIR\n" + mount_line},
        {{"mount", "x.pac", "a", "b"}, "arcpack: unexpected argument 'b'\n" + mount_line},
        {{"mount", "--cache", "lots", "x.pac", "a"},
         "arcpack: --cache lots: not a size in MiB (accepted: 0 to 1048576)\n"},
        {{"mount", "--cache", "1048577", "x.pac", "a"},
         "arcpack: --cache 1048577: not a size in MiB (accepted: 0 to 1048576)\n"},
        {{"mount", "-j", "2", "x.pac", "a"}, "arcpack: unknown option '-j' (see arcpack mount --help)\n" + mount_line},
        {{"mount", "--names", "latin1", "x.pac", "a"},
         "arcpack: --names latin1: unknown name encoding (accepted: utf8)\n"},
        {{"mount", "-", "a"}, "arcpack: -: needs a file (save the stream first)\n"},
        {{"unmount"}, "arcpack: missing DIR\n" + unmount_line},
        {{"unmount", "a", "b"}, "arcpack: unexpected argument 'b'\n" + unmount_line},
        {{"unmount", "-f", "a"}, "arcpack: unknown option '-f' (see arcpack unmount --help)\n" + unmount_line},
    };
    for (const Case& c : cases) {
        // The second word labels the case where there is one; "mount" and "unmount" alone have no
        // second word to read.
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        TempDir dir;
        // The folder "a" exists but x.pac does not, so these errors have to be found from the
        // arguments alone, before the archive is opened. The listing below then shows that nothing
        // was created beside "a".
        std::filesystem::create_directory(dir.file("a"));
        RunResult r = run_program("arcpack", c.args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a"}));
    }
    // Each command's help: its synopsis, its paragraph, its options.
    RunResult r = run_program("arcpack", {"mount", "--help"}, ".");
    EXPECT_EQ(r.status, 0);
    // The ten characters after the usage line are a newline and a column of nine: "mount" with
    // four spaces, or "unmount" with two further down. This ties the usage, the blank line and the
    // start of the paragraph together in one comparison.
    EXPECT_EQ(r.out.substr(0, mount_line.size() + 10), mount_line + "\nmount    ");
    EXPECT_NE(r.out.find("\n--cache MiB   "), std::string::npos);
    EXPECT_NE(r.out.find("\n-f            "), std::string::npos);
    EXPECT_NE(r.out.find("\n--names utf8  "), std::string::npos);
    // mount refuses -j, as a case above shows, so its help must not offer it. In the same way
    // unmount's help must not list --cache.
    EXPECT_EQ(r.out.find("\n-j N"), std::string::npos);
    r = run_program("arcpack", {"unmount", "--help"}, ".");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, unmount_line.size() + 10), unmount_line + "\nunmount  ");
    EXPECT_EQ(r.out.find("\n--cache"), std::string::npos);
}

}  // namespace

#else  // a build without FUSE 3

namespace {

TEST(ArcpackMount, NotInThisBuild)
{
    // The usage says so, and the words are no commands.
    EXPECT_NE(arcpack_usage().find("\nmount, unmount: not in this build (FUSE 3 not found)\n"), std::string::npos);
    // No usage line may offer a command that this build would reject as unknown.
    EXPECT_EQ(arcpack_usage().find("arcpack mount"), std::string::npos);
    RunResult r = run_program("arcpack", {"mount", "x.pac", "dir"}, ".");
    EXPECT_EQ(r.status, 2);
    // 33 characters cover the message up to the space after 'mount'. What follows on the line is
    // left out of the comparison.
    EXPECT_EQ(r.err.substr(0, 33), "arcpack: unknown command 'mount' ");
}

}  // namespace

#endif
