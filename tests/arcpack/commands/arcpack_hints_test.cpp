// The progress line on a narrow terminal, verify's names, and the hints of the messages about
// an ARCHIVE that is a pipe and a FILE that starts from a root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "arcpack_fixture.h"
#include "bench_data.h"
#include "pac_format.h"
#include "pac_writer.h"

namespace {

// Runs arcpack in cwd with standard error on a pseudo-terminal of `columns` columns (standard
// input and output on /dev/null); returns what the terminal received and the exit status.
std::string run_on_terminal(const std::vector<std::string>& args, const std::string& cwd, unsigned short columns,
                            int& status)
{
    int master = -1, slave = -1;
    struct winsize size {};
    size.ws_col = columns;
    size.ws_row = 24;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return std::string("openpty: ") + strerror(errno);
    const std::string path = program_path("arcpack");
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(slave, 2);
        close(master);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv = {const_cast<char*>("arcpack")};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(slave);
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // EIO once the program has closed its end
    }
    close(master);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {}
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return got;
}

// Whether line is create's progress line "arcpack: packed N/8 entries, X of Y UB, Z UB/s" or
// one of its prefixes that end after a whole field: after "N/8", " entries" or "Y UB".
bool is_whole_fields_of_packed_line(const std::string& line)
{
    size_t at = 0;
    auto take = [&](const std::string& text) {
        if (line.compare(at, text.size(), text) != 0) return false;
        at += text.size();
        return true;
    };
    auto take_number = [&](bool with_dots) {
        const size_t from = at;
        while (at < line.size() && (isdigit(static_cast<unsigned char>(line[at])) || (with_dots && line[at] == '.'))) {
            ++at;
        }
        return at > from;
    };
    auto take_size = [&] {
        if (!take_number(true) || !take(" ") || at >= line.size() || !strchr("kMG", line[at])) return false;
        ++at;
        return take("B");
    };
    if (!take("arcpack: packed ") || !take_number(false) || !take("/8")) return false;
    if (at == line.size()) return true;
    if (!take(" entries")) return false;
    if (at == line.size()) return true;
    if (!take(", ") || !take_number(true) || !take(" of ") || !take_size()) return false;
    if (at == line.size()) return true;
    return take(", ") && take_size() && take("/s") && at == line.size();
}

// The progress line of a run long enough to draw it stays within one line of a narrow
// terminal: every drawing is cut to one column less than the width, nothing wraps, and the
// last one is taken off the screen.
TEST(ArcpackHints, ProgressLineFitsANarrowTerminal)
{
    TempDir dir;
    std::vector<LooseFile> files;
    for (uint32_t i = 0; i < 8; ++i)
        files.push_back({"part" + std::to_string(i) + ".txt", bench_data(BENCH_TEXT, 1 << 20, i)});
    write_loose_files(dir, files);
    struct Case {
        std::vector<std::string> args;
        unsigned short columns;
    } cases[] = {
        {{"create", "-m", "lzss", "-j", "1", "x.pac", "part0.txt", "part1.txt", "part2.txt", "part3.txt", "part4.txt",
          "part5.txt", "part6.txt", "part7.txt"},
         40},
        {{"create", "-m", "lzss", "-j", "1", "y.pac", "part0.txt", "part1.txt", "part2.txt", "part3.txt", "part4.txt",
          "part5.txt", "part6.txt", "part7.txt"},
         25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        int status = -1;
        const std::string screen = run_on_terminal(c.args, dir.path, c.columns, status);
        EXPECT_EQ(status, 0) << screen;
        EXPECT_EQ(screen.find('\n'), std::string::npos) << screen;
        // "\rLINE\x1b[K" per drawing, then "\r\x1b[K".
        const std::string erase = "\x1b[K";
        ASSERT_GE(screen.size(), 1 + erase.size()) << "nothing drawn: the run was too short";
        EXPECT_EQ(screen.substr(screen.size() - 1 - erase.size()), "\r" + erase);
        size_t drawings = 0;
        for (size_t at = 0; at + 1 + erase.size() < screen.size();) {
            ASSERT_EQ(screen[at], '\r') << screen;
            const size_t end = screen.find(erase, at);
            ASSERT_NE(end, std::string::npos) << screen;
            const std::string line = screen.substr(at + 1, end - at - 1);
            // Within the width, cut after a whole field or word: never inside a number.
            EXPECT_LE(line.size(), c.columns - 1u) << line;
            EXPECT_TRUE(is_whole_fields_of_packed_line(line)) << line;
            ++drawings;
            at = end + erase.size();
        }
        EXPECT_GE(drawings, 1u);
    }
}

// verify's progress line on a terminal, as create's, and none with --quiet; the report goes
// to standard output whatever the thread count.
TEST(ArcpackHints, VerifyDrawsItsProgressOnATerminal)
{
    TempDir dir;
    std::vector<std::string> args = {"create", "-m", "huffman", "x.pac"};
    std::vector<LooseFile> files;
    for (uint32_t i = 0; i < 12; ++i) {
        files.push_back({"voice" + std::to_string(i) + ".ogg", bench_data(BENCH_NOISE, 8 << 20, i)});
        args.push_back(files.back().name);
    }
    write_loose_files(dir, files);
    ASSERT_EQ(run_program("arcpack", args, dir.path).status, 0);
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "shown");
        std::vector<std::string> verify = {"verify", "-j", "1", "x.pac"};
        if (quiet) verify.push_back("--quiet");
        int status = -1;
        const std::string screen = run_on_terminal(verify, dir.path, 60, status);
        EXPECT_EQ(status, 0) << screen;
        if (quiet) {
            EXPECT_EQ(screen, "");
            continue;
        }
        EXPECT_EQ(screen.rfind("\rarcpack: verified ", 0), 0u) << screen;
        EXPECT_EQ(screen.find('\n'), std::string::npos) << screen;
        EXPECT_EQ(screen.substr(screen.size() - 4), "\r\x1b[K") << "taken off the screen at the end";
    }
}

const std::string SO = "\x83\x5c";  // ソ, second byte 0x5C
const std::string SO_UTF8 = "\xe3\x82\xbd";

// An archive whose entries are stored and the first one claims a byte more than it holds.
Bytes one_short_archive(const std::string& first_name)
{
    Bytes archive = build_pac({{first_name, bytes_of("short")}, {"b.txt", bytes_of("sound")}}, {});
    archive[PAC_HEADER_SIZE + PAC_ENTRY_UNPACKED_SIZE] += 1;
    return archive;
}

// verify shows names as list does: converted with --names utf8, as their bytes without.
TEST(ArcpackHints, VerifyShowsNamesAsListDoes)
{
    struct Case {
        std::string entry;
        std::vector<std::string> options;
        std::string out;
    } cases[] = {
        {"sys\\" + SO + ".txt",
         {},
         "sys\\" + SO + ".txt: decodes to 5 of its 6 bytes\nx.pac: 1 of 2 entries unsound\n"},
        {"sys\\" + SO + ".txt",
         {"--names", "utf8"},
         "sys\\" + SO_UTF8 + ".txt: decodes to 5 of its 6 bytes\nx.pac: 1 of 2 entries unsound\n"},
        // A name that is no Shift-JIS is shown as list shows it: its bytes from 0x80 up as \xNN.
        {"bad\x82", {"--names", "utf8"}, "bad\\x82: decodes to 5 of its 6 bytes\nx.pac: 1 of 2 entries unsound\n"},
        {"bad\x82", {}, "bad\x82: decodes to 5 of its 6 bytes\nx.pac: 1 of 2 entries unsound\n"},
        {"a\x1b.txt", {"--names", "utf8"}, "a\\x1B.txt: decodes to 5 of its 6 bytes\nx.pac: 1 of 2 entries unsound\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        TempDir dir;
        write_bytes(dir.file("x.pac"), one_short_archive(c.entry));
        std::vector<std::string> args = {"verify"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("x.pac");
        RunResult r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    TempDir dir;
    RunResult r = run_program("arcpack", {"verify", "--names", "latin1", "x.pac"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "arcpack: --names latin1: unknown name encoding (accepted: utf8)\n");
}

// A FILE that starts from a root or climbs above the current folder cannot be an entry; the
// message says how to give it. A FILE that only passes through ".." gets no such hint (-C
// would not make it a name beneath the folder).
TEST(ArcpackHints, AFileFromARootIsToldAboutMinusC)
{
    const std::string hint = " (give -C DIR and a path beneath it)";
    struct Case {
        std::string file;  // "ABS/" stands for the test folder's absolute path
        std::string reason;
    } cases[] = {
        {"ABS/a.txt", "name leaves the current directory" + hint},
        {"C:a.txt", "name leaves the current directory" + hint},
        {"c:/a.txt", "name leaves the current directory" + hint},
        {"../here/a.txt", "name leaves the current directory" + hint},
        {"sub/../a.txt", "name leaves the current directory"},
    };
    for (const char* command : {"create", "update"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(command) + " " + c.file);
            TempDir dir;
            write_loose_files(dir, {{"here/a.txt", bytes_of("a")}, {"here/sub/keep", bytes_of("k")}});
            const Bytes old = build_pac({{"keep", bytes_of("k")}}, {});
            write_bytes(dir.file("here/x.pac"), old);
            std::string file = c.file;
            if (file.rfind("ABS/", 0) == 0) file = dir.file("here/" + file.substr(4));
            RunResult r = run_program("arcpack", {command, "x.pac", file}, dir.file("here"));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "arcpack: " + file + ": " + c.reason + "\narcpack: x.pac not " +
                                 (std::string(command) == "create" ? "written" : "updated") + "\n");
            EXPECT_EQ(read_bytes(dir.file("here/x.pac")), old);
        }
    }
    // The way the hint gives.
    TempDir dir;
    write_loose_files(dir, {{"here/a.txt", bytes_of("a")}});
    RunResult r = run_program("arcpack", {"create", "-C", dir.file("here"), "x.pac", "a.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
}

// A folder FILE beside the current one (../ref/bg) stands for many FILEs whose names leave:
// the first is named with the -C hint, the others are counted in one line.
TEST(ArcpackHints, ManyFilesThatLeaveGetOneLine)
{
    for (const char* command : {"create", "update"}) {
        SCOPED_TRACE(command);
        TempDir dir;
        std::vector<LooseFile> files;
        for (int i = 0; i < 40; ++i) files.push_back({"ref/bg/cg" + std::to_string(100 + i) + ".txt", bytes_of("cg")});
        files.push_back({"here/keep", bytes_of("k")});
        write_loose_files(dir, files);
        const Bytes old = build_pac({{"keep", bytes_of("k")}}, {});
        write_bytes(dir.file("here/x.pac"), old);
        RunResult r = run_program("arcpack", {command, "x.pac", "../ref/bg"}, dir.file("here"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "arcpack: ../ref/bg/cg100.txt: name leaves the current directory (give -C DIR and a path "
                  "beneath it)\narcpack: 39 more FILEs whose names leave the current directory\narcpack: x.pac not " +
                      std::string(std::string(command) == "create" ? "written" : "updated") + "\n");
        EXPECT_EQ(read_bytes(dir.file("here/x.pac")), old);
        r = run_program("arcpack", {command, "-C", "../ref", "x.pac", "bg"}, dir.file("here"));
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// The README's one-liner for a whole tree runs any number of times: the archive is outside the
// tree, so a second run packs the same files and gives the same archive.
TEST(ArcpackHints, TheFindOneLinerRunsTwice)
{
    TempDir dir;
    write_loose_files(dir, {{"tree/a.txt", bytes_of("a")}, {"tree/sub/b.txt", bytes_of("b")}});
    const std::string line = "cd tree && find . -type f -print0 | \"$0\" create --null -T - ../x.pac";
    Bytes first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        RunResult r = run_executable("/bin/sh", "sh", {"-c", line, program_path("arcpack")}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (run == 1) first = read_bytes(dir.file("x.pac"));
        else EXPECT_EQ(read_bytes(dir.file("x.pac")), first);
    }
    RunResult r = run_program("arcpack", {"list", "x.pac"}, dir.path);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6) << r.out;  // four header lines, two entries
}

}  // namespace
