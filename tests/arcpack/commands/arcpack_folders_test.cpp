// create and update with a folder as FILE: the files beneath it, in byte order of their
// paths; symbolic links and other non-regular files reported and passed over.
#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "arcpack_fixture.h"
#include "pac_writer.h"

namespace {

TEST(ArcpackFolders, AFolderAsFileIsWalked)
{
    // Entries in byte order of their paths beneath the folder, named by the names module; links
    // and other non-regular files reported and passed over, the run going on.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> names;  // as list prints them
        std::string err;
    } cases[] = {
        {{"create", "x.pac", "d"},
         {"d\\a.txt", "d\\a\\z", "d\\b.txt", "d\\sub\\y"},
         "arcpack: d/fifo: not a regular file (passed over)\narcpack: d/link: a symbolic link (passed over)\n"},
        {{"create", "-C", "d", "x.pac", ".", "--separator", "slash"},
         {"a.txt", "a/z", "b.txt", "sub/y"},
         "arcpack: fifo: not a regular file (passed over)\narcpack: link: a symbolic link (passed over)\n"},
        {{"create", "x.pac", "top.txt", "d/sub/", "d/a"}, {"top.txt", "d\\sub\\y", "d\\a\\z"}, ""},
        // The archive inside the walked folder is not packed into itself.
        {{"create", "-C", "d", "d/sub/x.pac", "sub"},
         {"sub\\y"},
         "arcpack: sub/x.pac: the archive being written (passed over)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        TempDir dir;
        write_loose_files(dir, {{"top.txt", bytes_of("top")},
                                {"d/b.txt", bytes_of("b")},
                                {"d/a/z", bytes_of("z")},
                                {"d/sub/y", bytes_of("y")},
                                {"d/a.txt", bytes_of("a")}});
        ASSERT_EQ(symlink("b.txt", dir.file("d/link").c_str()), 0);
        ASSERT_EQ(mkfifo(dir.file("d/fifo").c_str(), 0600), 0);
        const std::string archive = c.args[1] == "-C" ? c.args[3] : c.args[1];
        if (c.args.back() == "sub") write_bytes(dir.file(archive), build_pac({}, {}));
        RunResult r = run_program("arcpack", c.args, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err);
        r = run_program("arcpack", {"list", archive}, dir.path);
        std::vector<std::string> names;
        std::istringstream in(r.out);
        std::string line;
        for (int k = 0; std::getline(in, line); ++k)
            if (k >= 4) names.push_back(line.substr(0, line.find('\t')));
        EXPECT_EQ(names, c.names);
    }
}

TEST(ArcpackFolders, UpdateWalksAFolderToo)
{
    TempDir dir;
    write_loose_files(dir, {{"d/a.txt", bytes_of("new a")}, {"d/n/b.txt", bytes_of("b")}});
    write_bytes(dir.file("x.pac"), build_pac({{"d\\a.txt", bytes_of("old a")}, {"k", bytes_of("k")}}, {}));
    RunResult r = run_program("arcpack", {"update", "x.pac", "d"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_program("arcpack", {"list", "x.pac"}, dir.path);
    EXPECT_EQ(r.out.substr(r.out.find("entries:")),
              "entries: 3\nd\\a.txt\t240\t5\t5\nk\t245\t1\t1\nd\\n\\b.txt\t246\t1\t1\n");
}

}  // namespace
