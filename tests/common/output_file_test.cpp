// The output-file module: resolution beneath a folder without links, holes for zero fills,
// replacing in place, refusals told apart from system errors. Every case runs with openat2 (where
// the kernel has it) and with the component-by-component walk.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "output_file.h"
#include "printable_name.h"
#include "test_support.h"

namespace {

OutputContent content_of(const Bytes& bytes, uint64_t fill_size = 0, uint8_t fill_byte = 0)
{
    OutputContent c;
    c.data = bytes.data();
    c.size = bytes.size();
    c.fill_size = fill_size;
    c.fill_byte = fill_byte;
    return c;
}

OutputOptions options_for(bool walk)
{
    OutputOptions o;
    o.walk_components = walk;
    return o;
}

struct stat stat_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A folder "work" to write beneath, beside "outside" with a file in it, and links from work
// to both.
struct LinkedFolders {
    TempDir dir;
    std::string work = dir.file("work");
    std::string outside = dir.file("outside");
    LinkedFolders()
    {
        mkdir(work.c_str(), 0700);
        mkdir(outside.c_str(), 0700);
        mkdir((work + "/sub").c_str(), 0700);
        write_bytes(outside + "/file", bytes_of("outside"));
        EXPECT_EQ(symlink("../outside", (work + "/link").c_str()), 0);
        EXPECT_EQ(symlink("../outside/file", (work + "/flink").c_str()), 0);
        EXPECT_EQ(symlink("../../outside", (work + "/sub/deep").c_str()), 0);
        EXPECT_EQ(symlink("missing", (work + "/dangling").c_str()), 0);
        EXPECT_EQ(symlink(".", (work + "/self").c_str()), 0);
    }
};

TEST(OutputFile, NewFileWithAHoleForItsZeroFill)
{
    for (bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk" : "openat2");
        TempDir dir;
        const Bytes head = bytes_of("head");
        const uint64_t fill = (uint64_t{1} << 32) - 5;  // 4 GiB - 1 in all
        mode_t old_mask = umask(0);
        OutputResult r = write_output_file(dir.path, "big", content_of(head, fill), options_for(walk));
        umask(old_mask);
        ASSERT_EQ(r.status, OUTPUT_DONE);
        EXPECT_FALSE(r.existed);
        struct stat st = stat_of(dir.file("big"));
        EXPECT_EQ(static_cast<uint64_t>(st.st_size), head.size() + fill);
        EXPECT_LE(st.st_blocks, 64);  // 32 KiB at most: the head's block, no fill
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        int fd = open(dir.file("big").c_str(), O_RDONLY);
        char bytes[8] = {};
        EXPECT_EQ(pread(fd, bytes, 6, 0), 6);
        EXPECT_EQ(std::string(bytes, 6), std::string("head\0\0", 6));
        EXPECT_EQ(pread(fd, bytes, 8, static_cast<off_t>(head.size() + fill - 1)), 1);
        EXPECT_EQ(bytes[0], 0);
        close(fd);
    }
}

TEST(OutputFile, ModeAndNonZeroFill)
{
    TempDir dir;
    OutputOptions o;
    o.mode = 0666;
    mode_t old_mask = umask(022);
    OutputResult r = write_output_file(dir.path, "f", content_of(bytes_of("ab"), 3, 'z'), o);
    umask(old_mask);
    ASSERT_EQ(r.status, OUTPUT_DONE);
    EXPECT_EQ(read_bytes(dir.file("f")), bytes_of("abzzz"));
    EXPECT_EQ(stat_of(dir.file("f")).st_mode & 0777, 0644u);

    ASSERT_EQ(write_output_file(dir.path, "empty", content_of({}), o).status, OUTPUT_DONE);
    EXPECT_TRUE(file_exists(dir.file("empty")));
    EXPECT_TRUE(read_bytes(dir.file("empty")).empty());
}

TEST(OutputFile, NamesThatLeaveTheFolder)
{
    for (const std::string name : {"", "/abs", "\\abs", "../up", "a/../b", "a\\..\\b", "..", "a/..", "./../x"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(output_name_leaves(name));
        TempDir dir;
        OutputResult r = write_output_file(dir.path, name, content_of(bytes_of("x")), OutputOptions{});
        EXPECT_EQ(r.status, OUTPUT_REFUSED);
        EXPECT_EQ(r.refusal, OUTPUT_REFUSAL_LEAVES);
    }
    for (const std::string name : {"a", "a/b", "..a", "a..", "a/...", "./a", "C:x"})
        EXPECT_FALSE(output_name_leaves(name)) << name;
}

TEST(OutputFile, NamesThatLeaveTheCurrentDirectoryAsArcspillTestsThem)
{
    // The lexical test shared by arcspill and the composers: output_name_leaves' cases but the
    // empty name, and drive designations as well.
    const struct {
        std::string name;
        bool leaves;
    } cases[] = {
        {"/abs", true}, {"\\abs", true},  {"../up", true},   {"a/../b", true},   {"a\\..\\b", true}, {"..", true},
        {"a/..", true}, {"./../x", true}, {"c:x.bmp", true}, {"C:\\x", true},    {"z:", true},       {"a:b", true},
        {"", false},    {"a", false},     {"a/b", false},    {"..a", false},     {"a..", false},     {"a/...", false},
        {"./a", false}, {"1:x", false},   {"ab:c", false},   {"\x83\\x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(name_leaves_current_directory(c.name), c.leaves) << c.name;
}

TEST(OutputFile, NeverThroughASymbolicLink)
{
    for (bool walk : {false, true}) {
        for (const std::string name :
             {"link/x.txt", "flink", "link/file", "sub/deep/x", "dangling", "self/x", "sub/../flink"}) {
            SCOPED_TRACE(std::string(walk ? "walk " : "openat2 ") + name);
            LinkedFolders f;
            OutputResult r = write_output_file(f.work, name, content_of(bytes_of("new")), options_for(walk));
            EXPECT_EQ(r.status, OUTPUT_REFUSED);
            EXPECT_EQ(r.refusal, name == "sub/../flink" ? OUTPUT_REFUSAL_LEAVES : OUTPUT_REFUSAL_LINK);
            EXPECT_EQ(read_bytes(f.outside + "/file"), bytes_of("outside"));
            EXPECT_FALSE(file_exists(f.outside + "/x.txt"));
            EXPECT_FALSE(file_exists(f.outside + "/x"));
            EXPECT_FALSE(file_exists(f.work + "/missing"));
            EXPECT_FALSE(file_exists(f.work + "/x"));
        }
    }
}

TEST(OutputFile, LinksAreRefusedEvenWhenFoldersAreCreated)
{
    for (bool walk : {false, true}) {
        LinkedFolders f;
        OutputOptions o = options_for(walk);
        o.create_folders = true;
        OutputResult r = write_output_file(f.work, "link/new/x", content_of(bytes_of("new")), o);
        EXPECT_EQ(r.refusal, OUTPUT_REFUSAL_LINK);
        EXPECT_FALSE(file_exists(f.outside + "/new"));
    }
}

TEST(OutputFile, FoldersOfTheName)
{
    for (bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk" : "openat2");
        TempDir dir;
        mkdir(dir.file("d").c_str(), 0700);
        write_bytes(dir.file("plain"), bytes_of("p"));
        struct Case {
            std::string name;
            OutputStep step;
            int error;
        };
        for (const Case& c : std::vector<Case>{{"nodir/x", OUTPUT_STEP_FOLDER, ENOENT},
                                               {"plain/x", OUTPUT_STEP_FOLDER, ENOTDIR},
                                               {"d/", OUTPUT_STEP_OPEN, EISDIR},
                                               {"d/.", OUTPUT_STEP_OPEN, EISDIR},
                                               {"d", OUTPUT_STEP_OPEN, EISDIR}}) {
            SCOPED_TRACE(c.name);
            OutputResult r = write_output_file(dir.path, c.name, content_of(bytes_of("x")), options_for(walk));
            EXPECT_EQ(r.status, OUTPUT_FAILED);
            EXPECT_EQ(r.step, c.step);
            EXPECT_EQ(r.error, c.error);
        }
        EXPECT_EQ(read_bytes(dir.file("plain")), bytes_of("p"));

        // Written into folders that exist (empty and "." components as the system reads them);
        // created when asked.
        ASSERT_EQ(write_output_file(dir.path, "d//./in", content_of(bytes_of("in")), options_for(walk)).status,
                  OUTPUT_DONE);
        EXPECT_EQ(read_bytes(dir.file("d/in")), bytes_of("in"));
        OutputOptions create = options_for(walk);
        create.create_folders = true;
        ASSERT_EQ(write_output_file(dir.path, "n1/n2/f", content_of(bytes_of("deep")), create).status, OUTPUT_DONE);
        EXPECT_EQ(read_bytes(dir.file("n1/n2/f")), bytes_of("deep"));
        EXPECT_TRUE(S_ISDIR(stat_of(dir.file("n1/n2")).st_mode));
        EXPECT_EQ(write_output_file(dir.path, "plain/x", content_of(bytes_of("x")), create).error, ENOTDIR);
    }
}

TEST(OutputFile, BackslashIsAnOrdinaryByteHere)
{
    TempDir dir;
    mkdir(dir.file("a").c_str(), 0700);
    const std::string sjis = "\x83\x5C.dat";
    for (const std::string& name : {std::string("a\\b"), sjis}) {
        ASSERT_EQ(write_output_file(dir.path, name, content_of(bytes_of("x")), OutputOptions{}).status, OUTPUT_DONE);
        EXPECT_EQ(read_bytes(dir.file(name)), bytes_of("x"));
    }
    EXPECT_FALSE(file_exists(dir.file("a/b")));
}

TEST(OutputFile, ReplacesAnExistingFileInPlace)
{
    struct Case {
        const char* label;
        Bytes old_bytes;
        Bytes head;
        uint64_t fill;
        uint8_t fill_byte;
    };
    const std::vector<Case> cases = {
        {"longer", bytes_of("old"), bytes_of("much longer"), 0, 0},
        {"shorter", bytes_of("a long old file"), bytes_of("new"), 0, 0},
        {"shorter with a zero tail over old bytes", bytes_of("0123456789abcdef"), bytes_of("new"), 5, 0},
        {"zero tail past the old end", bytes_of("old"), bytes_of("n"), 10, 0},
        {"repeated byte", bytes_of("0123456789"), bytes_of("ab"), 3, 'r'},
        {"emptied", bytes_of("old"), {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        write_bytes(dir.file("out"), c.old_bytes);
        chmod(dir.file("out").c_str(), 0640);
        ASSERT_EQ(link(dir.file("out").c_str(), dir.file("hard").c_str()), 0);
        const ino_t inode = stat_of(dir.file("out")).st_ino;
        OutputResult r = write_output_file(dir.path, "out", content_of(c.head, c.fill, c.fill_byte), OutputOptions{});
        ASSERT_EQ(r.status, OUTPUT_DONE);
        EXPECT_TRUE(r.existed);
        Bytes expected = c.head;
        expected.resize(c.head.size() + c.fill, c.fill_byte);
        EXPECT_EQ(read_bytes(dir.file("out")), expected);
        EXPECT_EQ(read_bytes(dir.file("hard")), expected);
        struct stat st = stat_of(dir.file("out"));
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
}

// A name used as it stands: from the current folder, ".." and links followed as any open
// follows them. An existing file behind a link is replaced in place; a new one is created.
TEST(OutputFile, NameAsGivenFollowsLinks)
{
    LinkedFolders f;
    const ino_t inode = stat_of(f.outside + "/file").st_ino;
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(f.work);
    OutputResult through_link = write_output_as_given("flink", content_of(bytes_of("new")), OutputOptions{});
    OutputResult up = write_output_as_given("../outside/made", content_of(bytes_of("made")), OutputOptions{});
    OutputResult folder_link = write_output_as_given("link/also", content_of(bytes_of("also")), OutputOptions{});
    std::filesystem::current_path(cwd);
    EXPECT_EQ(through_link.status, OUTPUT_DONE);
    EXPECT_TRUE(through_link.existed);
    EXPECT_EQ(up.status, OUTPUT_DONE);
    EXPECT_FALSE(up.existed);
    EXPECT_EQ(folder_link.status, OUTPUT_DONE);
    EXPECT_EQ(read_bytes(f.outside + "/file"), bytes_of("new"));
    EXPECT_EQ(stat_of(f.outside + "/file").st_ino, inode);
    EXPECT_TRUE(S_ISLNK(stat_of(f.work + "/flink").st_mode));
    EXPECT_EQ(read_bytes(f.outside + "/made"), bytes_of("made"));
    EXPECT_EQ(read_bytes(f.outside + "/also"), bytes_of("also"));
}

TEST(OutputFile, AnExistingFileThatGrantsNoReading)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    write_bytes(dir.file("wo"), bytes_of("old"));
    chmod(dir.file("wo").c_str(), 0200);
    ASSERT_EQ(write_output_file(dir.path, "wo", content_of(bytes_of("new!")), OutputOptions{}).status, OUTPUT_DONE);
    chmod(dir.file("wo").c_str(), 0600);
    EXPECT_EQ(read_bytes(dir.file("wo")), bytes_of("new!"));
}

TEST(OutputFile, TheProtectedFileIsNeverOpenedForWriting)
{
    for (bool walk : {false, true}) {
        TempDir dir;
        mkdir(dir.file("d").c_str(), 0700);
        write_bytes(dir.file("a.pac"), bytes_of("archive"));
        ASSERT_EQ(link(dir.file("a.pac").c_str(), dir.file("d/hard").c_str()), 0);
        struct stat st = stat_of(dir.file("a.pac"));
        OutputOptions o = options_for(walk);
        o.protect = true;
        o.protect_device = static_cast<uint64_t>(st.st_dev);
        o.protect_inode = static_cast<uint64_t>(st.st_ino);
        for (const std::string name : {"a.pac", "./a.pac", "d/hard"}) {
            OutputResult r = write_output_file(dir.path, name, content_of(bytes_of("x")), o);
            EXPECT_EQ(r.status, OUTPUT_REFUSED) << name;
            EXPECT_EQ(r.refusal, OUTPUT_REFUSAL_PROTECTED) << name;
        }
        EXPECT_EQ(read_bytes(dir.file("a.pac")), bytes_of("archive"));
        EXPECT_EQ(write_output_file(dir.path, "other", content_of(bytes_of("x")), o).status, OUTPUT_DONE);
    }
}

TEST(OutputFile, ResolvedPlaceStaysBeneathWhenTheLeafTurnsIntoALink)
{
    // The place is found, then the leaf is swapped for a link before writing: the open does
    // not follow it.
    LinkedFolders f;
    OutputPlace place;
    ASSERT_EQ(find_output_place(f.work, "late", OutputOptions{}, place).status, OUTPUT_DONE);
    ASSERT_EQ(symlink("../outside/file", (f.work + "/late").c_str()), 0);
    OutputResult r = write_output(place, content_of(bytes_of("new")), OutputOptions{});
    EXPECT_EQ(r.status, OUTPUT_REFUSED);
    EXPECT_EQ(r.refusal, OUTPUT_REFUSAL_LINK);
    EXPECT_EQ(read_bytes(f.outside + "/file"), bytes_of("outside"));
}

TEST(OutputFile, StartFolderThatCannotBeOpened)
{
    TempDir dir;
    OutputResult r = write_output_file(dir.file("missing"), "x", content_of(bytes_of("x")), OutputOptions{});
    EXPECT_EQ(r.status, OUTPUT_FAILED);
    EXPECT_EQ(r.step, OUTPUT_STEP_FOLDER);
    EXPECT_EQ(r.error, ENOENT);
}

TEST(OutputFile, Texts)
{
    EXPECT_STREQ(output_refusal_text(OUTPUT_REFUSAL_LINK), "meets a symbolic link");
    EXPECT_STREQ(output_refusal_text(OUTPUT_REFUSAL_LEAVES), "leaves the folder");
    EXPECT_STREQ(output_refusal_text(OUTPUT_REFUSAL_PROTECTED), "is the protected file");
    EXPECT_STREQ(output_step_text(OUTPUT_STEP_RESERVE), "reserve space");
    EXPECT_STREQ(output_step_text(OUTPUT_STEP_SIZE), "set length");
}

TEST(PrintableName, ControlBytesAndDelAreEscaped)
{
    const std::string sjis = "\x83\x5C\x82\xA0";
    struct Case {
        std::string name;
        std::string shown;
    };
    for (const Case& c : std::vector<Case>{{"plain.txt", "plain.txt"},
                                           {"a\x1b]0;title\x07z", "a\\x1B]0;title\\x07z"},
                                           {std::string("nul\0x", 5), "nul\\x00x"},
                                           {"\t\n\r\x7f", "\\x09\\x0A\\x0D\\x7F"},
                                           {"\x1f \x20~\x80\xff", "\\x1F  ~\x80\xff"},
                                           {sjis + "\\", sjis + "\\"},
                                           {"", ""}})
        EXPECT_EQ(printable_name(c.name), c.shown);
}

}  // namespace

namespace {

// A folder opened once keeps every name beneath it, whatever its name leads to later: a
// symbolic link swapped in for it sends nothing elsewhere.
TEST(OutputFile, AFolderOpenedOnceStaysTheFolder)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0700), 0);
    OutputFolder folder;
    ASSERT_EQ(open_output_folder(dir.file("out"), folder).status, OUTPUT_DONE);
    ASSERT_EQ(rename(dir.file("out").c_str(), dir.file("moved").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere", dir.file("out").c_str()), 0);
    OutputOptions options;
    options.create_folders = true;
    for (const char* name : {"a", "sub/b"})
        EXPECT_EQ(write_output_file_in(folder, name, content_of(bytes_of(name), 0, 0), options).status, OUTPUT_DONE);
    EXPECT_EQ(read_bytes(dir.file("moved/a")), bytes_of("a"));
    EXPECT_EQ(read_bytes(dir.file("moved/sub/b")), bytes_of("sub/b"));
    EXPECT_FALSE(file_exists(dir.file("elsewhere/a")));
    OutputFolder missing;
    OutputResult r = open_output_folder(dir.file("none"), missing);
    EXPECT_EQ(r.status, OUTPUT_FAILED);
    EXPECT_EQ(r.step, OUTPUT_STEP_FOLDER);
    EXPECT_EQ(r.error, ENOENT);
}

}  // namespace
