// create's refusals and failures: nothing is written, an existing archive stays as it was,
// and no temporary file is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arcpack_fixture.h"
#include "file_io.h"
#include "pac_writer.h"
#include "pack_create.h"
#include "pac_writer.h"

namespace {

// An existing archive (create replaces only a file that is one, unless --force).
const Bytes OLD_ARCHIVE =
    build_pac({{"old.txt", bytes_of("an existing archive that must survive")}}, {PAC_METHOD_STORED, false, 0});

// A file of size bytes that takes no room on disk.
void sparse_file(const std::string& path, uint64_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
}

struct Refusal {
    std::vector<std::string> files;  // FILE arguments (the folder holds ok.txt, sub/ and long names)
    std::string err;                 // before "arcpack: x.pac not written\n"
};

TEST(ArcpackFailures, RefusalsWriteNothing)
{
    const std::string long64(64, 'L');
    const Refusal cases[] = {
        {{"ok.txt", "../ok.txt"},
         "arcpack: ../ok.txt: name leaves the current directory (give -C DIR and a path beneath it)\n"},
        {{"sub/../ok.txt"}, "arcpack: sub/../ok.txt: name leaves the current directory\n"},
        {{"sub\\..\\ok.txt"}, "arcpack: sub\\..\\ok.txt: name leaves the current directory\n"},
        {{"/etc/hostname"},
         "arcpack: /etc/hostname: name leaves the current directory (give -C DIR and a path beneath it)\n"},
        {{"c:ok.txt"}, "arcpack: c:ok.txt: name leaves the current directory (give -C DIR and a path beneath it)\n"},
        {{long64}, "arcpack: " + long64 + ": name longer than 63 bytes\n"},
        {{"missing.txt"}, "arcpack: missing.txt: cannot be read (No such file or directory)\n"},
        // A folder is walked; a FIFO given as FILE is refused.
        {{"fifo"}, "arcpack: fifo: not a regular file\n"},
        {{"huge.bin"}, "arcpack: huge.bin: larger than 4 GiB - 1 bytes\n"},
        // Every refused file is named, not only the first.
        {{"missing.txt", "ok.txt", "../x", "fifo"},
         "arcpack: missing.txt: cannot be read (No such file or directory)\n"
         "arcpack: ../x: name leaves the current directory (give -C DIR and a path beneath it)\n"
         "arcpack: fifo: not a regular file\n"},
        // Of the FILEs whose names leave, the first is named with the hint, the others counted.
        {{"../a", "ok.txt", "/etc/hostname", "missing.txt", "sub/../../b"},
         "arcpack: ../a: name leaves the current directory (give -C DIR and a path beneath it)\n"
         "arcpack: missing.txt: cannot be read (No such file or directory)\n"
         "arcpack: 2 more FILEs whose names leave the current directory\n"},
        // One file under two spellings, as update refuses it.
        {{"ok.txt", "sub/in.txt", ".//ok.txt"}, "arcpack: ok.txt: given twice\n"},
    };
    for (const Refusal& c : cases) {
        for (bool existing : {false, true}) {
            SCOPED_TRACE(c.err);
            TempDir dir;
            write_loose_files(dir,
                              {{"ok.txt", bytes_of("ok")}, {"sub/in.txt", bytes_of("in")}, {long64, bytes_of("l")}});
            sparse_file(dir.file("huge.bin"), uint64_t{1} << 32);
            ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
            if (existing) write_bytes(dir.file("x.pac"), OLD_ARCHIVE);
            std::vector<std::string> before = listing(dir.path);
            std::vector<std::string> args = {"create", "-m", "lzss", "x.pac"};
            args.insert(args.end(), c.files.begin(), c.files.end());
            RunResult r = run_program("arcpack", args, dir.path);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err + "arcpack: x.pac not written\n");
            EXPECT_EQ(listing(dir.path), before);
            if (existing) {
                EXPECT_EQ(read_bytes(dir.file("x.pac")), OLD_ARCHIVE);
            }
        }
    }
}

// An empty FILE, NAME, OLD, NEW, ARCHIVE or option value (an unset shell variable) is never
// taken for the -C folder, the current one or nothing: every command refuses it as a wrong
// argument, before anything is read or written.
TEST(ArcpackFailures, EmptyNamesAreWrongArguments)
{
    const struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"create", "x.pac", "ok.txt", ""}, "arcpack: FILE '': empty name\n"},
        {{"create", "-C", "sub", "y.pac", ""}, "arcpack: FILE '': empty name\n"},
        {{"create", "-C", "", "y.pac", "ok.txt"}, "arcpack: -C '': empty name\n"},
        {{"create", "--like", "", "y.pac", "ok.txt"}, "arcpack: --like '': empty name\n"},
        {{"create", "-T", "", "y.pac"}, "arcpack: -T '': empty name\n"},
        {{"create", "", "ok.txt"}, "arcpack: ARCHIVE '': empty name\n"},
        {{"update", "-C", "sub", "x.pac", ""}, "arcpack: FILE '': empty name\n"},
        {{"update", "-C", "sub", "x.pac", "in.txt", ""}, "arcpack: FILE '': empty name\n"},
        {{"update", "-C", "", "x.pac", "ok.txt"}, "arcpack: -C '': empty name\n"},
        {{"delete", "x.pac", ""}, "arcpack: NAME '': empty name\n"},
        {{"rename", "x.pac", "", "new.txt"}, "arcpack: OLD '': empty name\n"},
        {{"rename", "x.pac", "old.txt", ""}, "arcpack: NEW '': empty name\n"},
        {{"extract", "x.pac", ""}, "arcpack: NAME '': empty name\n"},
        {{"extract", "-C", "", "x.pac"}, "arcpack: -C '': empty name\n"},
        {{"list", ""}, "arcpack: ARCHIVE '': empty name\n"},
        {{"verify", "--", ""}, "arcpack: ARCHIVE '': empty name\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.err);
        TempDir dir;
        write_loose_files(dir, {{"ok.txt", bytes_of("ok")}, {"sub/in.txt", bytes_of("in")}});
        write_bytes(dir.file("x.pac"), OLD_ARCHIVE);
        const std::vector<std::string> before = listing(dir.path);
        RunResult r = run_program("arcpack", c.args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listing(dir.path), before);
        EXPECT_EQ(read_bytes(dir.file("x.pac")), OLD_ARCHIVE);
    }
}

TEST(ArcpackFailures, FailureHalfWayLeavesNoPartialArchive)
{
    // The first entry is written to the temporary file, then the second would end beyond the
    // 32-bit offsets: the run stops, the temporary file goes, the old archive stays.
    for (bool packed : {false, true}) {
        TempDir dir;
        write_loose_files(dir, {{"first.txt", Bytes(1000, 'a')}});
        sparse_file(dir.file("big.bin"), 0xFFFFFF00u);
        write_bytes(dir.file("x.pac"), OLD_ARCHIVE);
        std::vector<std::string> args = {"create"};
        if (packed) args.push_back("--packed-directory");
        args.insert(args.end(), {"x.pac", "first.txt", "big.bin"});
        RunResult r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "arcpack: big.bin: the archive would grow beyond 4 GiB - 1 bytes\narcpack: x.pac not written\n");
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"big.bin", "first.txt", "x.pac"}));
        EXPECT_EQ(read_bytes(dir.file("x.pac")), OLD_ARCHIVE);
    }
}

TEST(ArcpackFailures, FailedWriteLeavesNoPartialArchive)
{
    // A file size limit of a few KiB makes a write fail half way (SIGXFSZ ignored, so the
    // write returns EFBIG): the kit's write helper reports it and the temporary file goes.
    TempDir dir;
    write_loose_files(dir, {{"a.bin", Bytes(3000, 'a')}, {"b.bin", Bytes(200000, 'b')}});
    write_bytes(dir.file("x.pac"), OLD_ARCHIVE);
    RunResult r = run_executable(
        "/bin/sh", "sh",
        {"-c", "ulimit -f 16 && trap '' XFSZ && exec \"$0\" create x.pac a.bin b.bin", program_path("arcpack")},
        dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Could not write x.pac.arcpack-", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" (File too large)\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.bin", "b.bin", "x.pac"}));
    EXPECT_EQ(read_bytes(dir.file("x.pac")), OLD_ARCHIVE);
}

TEST(ArcpackFailures, UnwritableTarget)
{
    TempDir dir;
    write_loose_files(dir, {{"a.txt", bytes_of("a")}});
    // No folder to hold the temporary file.
    RunResult r = run_program("arcpack", {"create", "nowhere/x.pac", "a.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "arcpack: cannot create a temporary file beside nowhere/x.pac (No such file or directory)\n");
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.txt"}));
    // The target is a folder: the complete temporary file cannot replace it and is removed.
    std::filesystem::create_directory(dir.file("x.pac"));
    write_bytes(dir.file("x.pac/keep"), bytes_of("k"));
    r = run_program("arcpack", {"create", "x.pac", "a.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "arcpack: x.pac: exists and is not a .pac archive (cannot be read (Is a directory)); not replaced "
              "without --force\n");
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.txt", "x.pac", "x.pac/keep"}));
    r = run_program("arcpack", {"create", "--force", "x.pac", "a.txt"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("arcpack: cannot rename x.pac.arcpack-", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" to x.pac (Is a directory)\n"), std::string::npos) << r.err;
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.txt", "x.pac", "x.pac/keep"}));
}

}  // namespace

namespace {

TEST(ArcpackFailures, TheArchiveItselfIsRefused)
{
    // Under its own name, through a symbolic link and through a hard link: an archive never
    // takes in its old self (which arcspill, unpacking beside it, would have to refuse).
    for (const std::string name : {"x.pac", "link.pac", "hard.pac"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        write_loose_files(dir, {{"a.txt", bytes_of("a")}});
        write_bytes(dir.file("x.pac"), OLD_ARCHIVE);
        ASSERT_EQ(symlink("x.pac", dir.file("link.pac").c_str()), 0);
        ASSERT_EQ(link(dir.file("x.pac").c_str(), dir.file("hard.pac").c_str()), 0);
        std::vector<std::string> before = listing(dir.path);
        RunResult r = run_program("arcpack", {"create", "x.pac", "a.txt", name}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "arcpack: " + name + ": is the archive being written\narcpack: x.pac not written\n");
        EXPECT_EQ(listing(dir.path), before);
        EXPECT_EQ(read_bytes(dir.file("x.pac")), OLD_ARCHIVE);
    }
}

TEST(ArcpackFailures, AFileThatGrowsWhileReadIsRefused)
{
    // /proc/version is a regular file whose size reads as 0 although it holds text: the file
    // holds more than its size said when it was opened.
    if (!is_readable("/proc/version")) GTEST_SKIP() << "no /proc/version";
    TempDir dir;
    write_bytes(dir.file("x.pac"), OLD_ARCHIVE);
    RunResult r = run_program("arcpack", {"create", dir.file("x.pac"), "version"}, "/proc");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "arcpack: version: changed while it was read\narcpack: " + dir.file("x.pac") + " not written\n");
    EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"x.pac"}));
    EXPECT_EQ(read_bytes(dir.file("x.pac")), OLD_ARCHIVE);
}

TEST(ArcpackFailures, ReadInputWantsExactlyTheSizeTaken)
{
    TempDir dir;
    write_bytes(dir.file("f"), bytes_of("0123456789"));
    struct Case {
        size_t size_taken;
        bool whole;
    } cases[] = {{10, true}, {9, false} /* grown by one byte */, {11, false} /* shrunk */, {0, false}};
    for (const Case& c : cases) {
        int fd = open(dir.file("f").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> data(c.size_taken);
        std::string why;
        EXPECT_EQ(read_input(fd, data, why), c.whole) << c.size_taken;
        EXPECT_EQ(why, c.whole ? "" : "changed while it was read") << c.size_taken;
        if (c.whole) {
            EXPECT_EQ(string_of(data), "0123456789");
        }
        close(fd);
    }
}

}  // namespace

namespace {

TEST(ArcpackFailures, EveryFailedWriteOfCreateEndsWithStatusOne)
{
    // Each write, flush, close and rename of create in turn fails: the run ends with status 1
    // and one line, and the temporary file is gone; the old archive stays. For lack of room
    // the line names the archive; for another error it names the temporary file and the
    // error. The count goes on until a run reaches no failing call.
    for (const std::string error : {"ENOSPC", "EDQUOT", "EIO"}) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(error + (packed ? " packed" : " plain"));
            long failed_calls = 0;
            for (long at = 1;; ++at) {
                SCOPED_TRACE(at);
                TempDir dir;
                write_loose_files(dir, {{"a.bin", Bytes(3000, 'a')}, {"b.bin", Bytes(20000, 'b')}});
                write_bytes(dir.file("x.pac"), OLD_ARCHIVE);
                std::vector<std::string> args = {"create", "-m", "zlib"};
                if (packed) args.push_back("--packed-directory");
                args.insert(args.end(), {"x.pac", "a.bin", "b.bin"});
                WriteFault fault;
                fault.at = at;
                fault.error = error;
                bool hit = false;
                RunResult r = run_program_with_fault("arcpack", args, dir.path, fault, hit);
                if (!hit) {
                    EXPECT_EQ(r.status, 0) << r.err;
                    break;
                }
                ++failed_calls;
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                if (error == "EIO") {
                    EXPECT_NE(r.err.find("x.pac.arcpack-"), std::string::npos) << r.err;
                    EXPECT_NE(r.err.find(" (Input/output error)\n"), std::string::npos) << r.err;
                    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
                } else {
                    EXPECT_EQ(r.err, error == "ENOSPC" ? "arcpack: x.pac not written: no space left on device\n"
                                                       : "arcpack: x.pac not written: disk quota exceeded\n");
                }
                EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.bin", "b.bin", "x.pac"}));
                EXPECT_EQ(read_bytes(dir.file("x.pac")), OLD_ARCHIVE);
            }
            // The head, two entries, the directory, the flush, the close and the rename.
            EXPECT_EQ(failed_calls, 7);
        }
    }
}

TEST(ArcpackFailures, FailedWriteMessages)
{
    // Other errors than a lack of room name the temporary file (mkstemp's six characters
    // stand for its end) and the system's error.
    struct Case {
        std::string calls;
        std::string before;  // the line up to the temporary file's name
        std::string after;   // the rest of the line, from the end of the temporary file's name
    } cases[] = {
        {"pwrite", "Could not write x.pac.arcpack-", " (Input/output error)\n"},
        {"fsync", "arcpack: cannot write x.pac.arcpack-", " to disk (Input/output error)\n"},
        {"close", "arcpack: cannot write x.pac.arcpack-", " (Input/output error)\n"},
        {"rename", "arcpack: cannot rename x.pac.arcpack-", " to x.pac (Input/output error)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls);
        TempDir dir;
        write_loose_files(dir, {{"a.bin", bytes_of("a")}});
        WriteFault fault;
        fault.calls = c.calls;
        fault.error = "EIO";
        bool hit = false;
        RunResult r = run_program_with_fault("arcpack", {"create", "x.pac", "a.bin"}, dir.path, fault, hit);
        EXPECT_TRUE(hit);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind(c.before, 0), 0u) << r.err;
        ASSERT_GE(r.err.size(), c.before.size() + 6 + c.after.size()) << r.err;
        EXPECT_EQ(r.err.substr(c.before.size() + 6), c.after);  // mkstemp's six characters
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.bin"}));
    }
}

TEST(ArcpackFailures, NoRoomNamesTheArchiveNeverTheTemporaryFile)
{
    // A write, flush, close or rename of the temporary file that fails for lack of room: one
    // line that names the archive and what became of it, for create and update alike.
    struct Case {
        std::string command, error, err;
    } cases[] = {
        {"create", "ENOSPC", "arcpack: x.pac not written: no space left on device\n"},
        {"create", "EDQUOT", "arcpack: x.pac not written: disk quota exceeded\n"},
        {"update", "ENOSPC", "arcpack: x.pac not updated: no space left on device\n"},
        {"update", "EDQUOT", "arcpack: x.pac not updated: disk quota exceeded\n"},
    };
    for (const Case& c : cases) {
        for (const std::string calls : {"pwrite", "fsync", "close", "rename"}) {
            SCOPED_TRACE(c.command + " " + c.error + " " + calls);
            TempDir dir;
            write_loose_files(dir, {{"a.bin", bytes_of("a")}});
            const Bytes old = build_pac({{"kept", bytes_of("kept")}}, {});
            write_bytes(dir.file("x.pac"), old);
            WriteFault fault;
            fault.calls = calls;
            fault.error = c.error;
            bool hit = false;
            RunResult r = run_program_with_fault("arcpack", {c.command, "x.pac", "a.bin"}, dir.path, fault, hit);
            EXPECT_TRUE(hit);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.bin", "x.pac"}));
            EXPECT_EQ(read_bytes(dir.file("x.pac")), old);
        }
    }
}

TEST(ArcpackFailures, ListAndVerifyRefuseWhatHoldsNoArchive)
{
    // A folder or a pipe would read as an archive of no entries.
    struct Case {
        std::string label;
        std::string command;  // run by sh in the folder, "$0" being arcpack
        std::string err;
    } cases[] = {
        {"folder", "exec \"$0\" COMMAND sub", "arcpack: sub: cannot be read (Is a directory)\n"},
        {"pipe", "cat x.pac | exec \"$0\" COMMAND /dev/stdin",
         "arcpack: /dev/stdin: cannot be read (Illegal seek; save the stream to a file first)\n"},
        // A FIFO that nothing writes to is refused at once: opening it does not wait for a writer.
        {"FIFO", "mkfifo f && exec \"$0\" COMMAND f",
         "arcpack: f: cannot be read (Illegal seek; save the stream to a file first)\n"},
    };
    for (const Case& c : cases) {
        for (const std::string command : {"list", "verify", "extract", "update"}) {
            SCOPED_TRACE(c.label + " " + command);
            TempDir dir;
            write_loose_files(dir, {{"sub/in.txt", bytes_of("in")}});
            write_bytes(dir.file("x.pac"), build_pac({{"a", bytes_of("abc")}}, {PAC_METHOD_STORED, false, 0}));
            std::string line = c.command;
            line.replace(line.find("COMMAND"), 7, command);
            if (command == "update") line += " sub/in.txt";
            RunResult r = run_executable("/bin/sh", "sh", {"-c", line, program_path("arcpack")}, dir.path);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.err);
        }
    }
}

}  // namespace

namespace {

// SIGQUIT and SIGXFSZ end a program with a core file by default: none in the test's folders.
void no_core_files()
{
    struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
}

TEST(ArcpackFailures, AnInterruptRemovesTheTemporaryFile)
{
    // Any of the signals that stop a run, at each write of create: the temporary file goes, the
    // old archive stays, and the program ends as the signal ends it (status 128 + the signal).
    no_core_files();
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ}) {
        for (long at : {1L, 2L, 3L}) {
            SCOPED_TRACE(std::to_string(signal_number) + " at write " + std::to_string(at));
            TempDir dir;
            write_loose_files(dir, {{"a.bin", Bytes(3000, 'a')}, {"b.bin", Bytes(20000, 'b')}});
            write_bytes(dir.file("x.pac"), OLD_ARCHIVE);
            WriteFault fault;
            fault.at = at;
            fault.calls = "write,pwrite";
            fault.signal = signal_number;
            bool hit = false;
            RunResult r = run_program_with_fault("arcpack", {"create", "-m", "lzss", "x.pac", "a.bin", "b.bin"},
                                                 dir.path, fault, hit);
            EXPECT_TRUE(hit);
            EXPECT_EQ(r.status, 128 + signal_number);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.bin", "b.bin", "x.pac"}));
            EXPECT_EQ(read_bytes(dir.file("x.pac")), OLD_ARCHIVE);
        }
    }
}

// Any of the signals that stop a run, while extract writes: a file it created is removed and
// named in one line, a file replaced in place is all old or all new (the signal waits until
// it is whole), the files before are whole, and the program ends as the signal ends it. The
// signal comes at a given write into the files: the first one, the one over the existing
// file, and two inside a large entry that is streamed into its file a chunk at a time.
TEST(ArcpackFailures, AnInterruptDuringExtractRemovesTheFileBeingMade)
{
    no_core_files();
    const Bytes large(9u << 20, 'L');  // above extract's limit for decoding in memory: streamed
    const Bytes archive = build_pac({{"a.txt", bytes_of("the first file")},
                                     {"old.txt", bytes_of("the new content of old.txt")},
                                     {"bg\\large.bin", large}},
                                    {PAC_METHOD_STORED, false, 0});
    const Bytes older = bytes_of("the old content, which must stay whole or go whole");
    struct Row {
        long at;                  // the write into the files that raises the signal
        std::string err;          // "" when no file being made was hit
        std::vector<bool> whole;  // a.txt, old.txt (new content), bg/large.bin
    } rows[] = {
        {1, "arcpack: interrupted after 0 of 3 entries; out/a.txt removed\n", {false, false, false}},
        {2, "", {true, true, false}},
        {3, "arcpack: interrupted after 2 of 3 entries; out/bg/large.bin removed\n", {true, true, false}},
        {20, "arcpack: interrupted after 2 of 3 entries; out/bg/large.bin removed\n", {true, true, false}},
    };
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(signal_number) + " at write " + std::to_string(r.at));
            TempDir dir;
            write_bytes(dir.file("x.pac"), archive);
            write_loose_files(dir, {{"out/old.txt", older}});
            WriteFault fault;
            fault.at = r.at;
            fault.calls = "write,pwrite";
            fault.signal = signal_number;
            bool hit = false;
            RunResult run =
                run_program_with_fault("arcpack", {"extract", "-j", "2", "-C", "out", "x.pac"}, dir.path, fault, hit);
            EXPECT_TRUE(hit);
            EXPECT_EQ(run.status, 128 + signal_number);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, r.err);
            EXPECT_EQ(file_exists(dir.file("out/a.txt")), r.whole[0]);
            if (r.whole[0]) {
                EXPECT_EQ(read_bytes(dir.file("out/a.txt")), bytes_of("the first file"));
            }
            EXPECT_EQ(read_bytes(dir.file("out/old.txt")), r.whole[1] ? bytes_of("the new content of old.txt") : older);
            EXPECT_FALSE(file_exists(dir.file("out/bg/large.bin")));
        }
    }
}

}  // namespace

namespace {

// A signal while the finished archive takes its name: the new archive is in place, the run
// says so, then ends as the signal ends it.
TEST(ArcpackFailures, AnInterruptDuringTheRenameLeavesTheNewArchive)
{
    for (const char* command : {"create", "update"}) {
        SCOPED_TRACE(command);
        TempDir dir;
        write_loose_files(dir, {{"a.bin", Bytes(3000, 'a')}});
        write_bytes(dir.file("x.pac"), OLD_ARCHIVE);
        WriteFault fault;
        fault.calls = "rename";
        fault.signal = SIGINT;
        bool hit = false;
        RunResult r = run_program_with_fault("arcpack", {command, "x.pac", "a.bin"}, dir.path, fault, hit);
        EXPECT_TRUE(hit);
        EXPECT_EQ(r.status, 128 + SIGINT);
        EXPECT_EQ(r.err, "arcpack: x.pac written; interrupted as it took its name\n");
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a.bin", "x.pac"}));
        EXPECT_NE(read_bytes(dir.file("x.pac")), OLD_ARCHIVE);
        RunResult v = run_program("arcpack", {"verify", "x.pac"}, dir.path);
        EXPECT_EQ(v.status, 0) << v.out;
    }
}

}  // namespace
