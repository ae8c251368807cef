// arcpack's command line end to end: options anywhere after the command, "--", a command's
// own help, --version, and "-" refused as ARCHIVE.
#include <gtest/gtest.h>

#include "arcpack_fixture.h"
#include "pac_writer.h"

namespace {

TEST(ArcpackCommandLine, VersionIsTheProjects)
{
    RunResult r = run_program("arcpack", {"--version"}, ".");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("arcpack ") + KIT_PROJECT_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

TEST(ArcpackCommandLine, EachCommandsHelp)
{
    // The synopsis, the command's paragraph, the options it takes (and no other), the closing
    // lines; on standard output, exit 0, wherever --help stands after the command.
    struct Case {
        // `begins` must match the very start of the output. The strings in `holds` and `lacks`
        // open with a line break, so that they match an option or command at the start of a line
        // and not its mention in the synopsis or in running text.
        std::vector<std::string> args;
        std::string begins;
        std::vector<std::string> holds;
        std::vector<std::string> lacks;
    } cases[] = {
        {{"list", "--help"},
         "usage: arcpack list [--json] [--sha256] [--names utf8] [-j N] ARCHIVE\n\nlist     prints the placement",
         {"\n--names utf8  ", "\n-j N          ", "--sha256 prints instead", "\nexit status: "},
         {"\n-T LIST", "\n-C DIR", "\n--quiet", "\ncreate   "}},
        {{"diff", "a.pac", "--help"},
         "usage: arcpack diff [--names utf8] [-j N] ARCHIVE OTHER\n\ndiff     prints the entries",
         {"\n--names utf8  ", "\n-j N          ", "\nexit status: "},
         {"\n-T LIST", "\n-C DIR", "\n--quiet", "\n--force", "\nlist     "}},
        {{"verify", "x.pac", "--help"},
         "usage: arcpack verify [--names utf8] [-j N] [--quiet] ARCHIVE\n\nverify   decodes every entry",
         {"\n--names utf8  ", "\n-j N          ", "\n--quiet       ", "\nexit status: "},
         {"\n-T LIST", "\n--force", "\nlist     "}},
        {{"extract", "-C", "out", "x.pac", "--help"},
         "usage: arcpack extract [-C DIR] [--names utf8] [--flat] [-O] [-j N] [--quiet] ARCHIVE [NAME...]\n\n"
         "extract  writes every entry",
         {"\n-C DIR        ", "\n              extract: the folder written beneath\n", "\n-j N          ",
          "\n--quiet       "},
         {"\n-T LIST", "\n--force", "\n--no-wait"}},
        {{"create", "--help"},
         "usage: arcpack create [-m METHOD] [--packed-directory] [--first-word VALUE] [--like ORIGINAL "
         "[--allow-missing]]\n                 [-T LIST [--null]]",
         {"\n-T LIST       ", "\n--force       ", "\n--no-wait     ", "\n-j N          "},
         {"\nupdate   ", "\n       arcpack update"}},
        {{"delete", "--help"},
         "usage: arcpack delete [--names utf8] [--force] [--no-wait] [--quiet] ARCHIVE NAME...\n\ndelete   removes",
         {"\n--force       ", "\n--no-wait     ", "\n--names utf8  "},
         {"\n-T LIST", "\n-j N", "\n-C DIR"}},
        {{"rename", "--help"},
         "usage: arcpack rename [--names utf8] [--force] [--no-wait] [--quiet] ARCHIVE OLD NEW\n\nrename   gives",
         {"\n--force       "},
         {"\n-T LIST", "\n-j N"}},
        {{"update", "x.pac", "--help", "f.txt"},
         "usage: arcpack update [-T LIST [--null]] [-C DIR] [--names utf8] [-j N] [--force] [--no-wait] [--quiet]\n"
         "                 ARCHIVE FILE...\n\nupdate   replaces the entries",
         {"\n-T LIST       ", "\n-C DIR        ", "\n-j N          ", "\n--force       ", "\n--no-wait     ",
          "\n--quiet       ", "\nexit status: "},
         {"\ncreate   ", "\n--cache", "\n-f  "}},
#ifdef KIT_HAVE_FUSE
        {{"mount", "--help"},
         "usage: arcpack mount [--names utf8] [--flat] [--cache MiB] [-o OPTIONS] [--log FILE] [-f] ARCHIVE DIR\n\n"
         "mount    shows ARCHIVE's entries",
         {"\n--names utf8  ", "\n--cache MiB   mount: ", "\n-o OPTIONS    mount: ", "\n--log FILE    mount: ",
          "\n-f            mount: ", "\nexit status: "},
         {"\n-T LIST", "\n-j N", "\n--quiet", "\nunmount  "}},
#endif
    };
    // The archives and files named in these arguments do not exist in the fresh folder. Exit
    // status 0 therefore also shows that --help is answered before ARCHIVE or a FILE is opened,
    // even where it stands between them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        RunResult r = run_program("arcpack", c.args, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Comparing a prefix of equal length, and not searching for it, makes a failure print both
        // texts and rejects any output in front of the usage line.
        EXPECT_EQ(r.out.substr(0, c.begins.size()), c.begins);
        for (const std::string& h : c.holds) EXPECT_NE(r.out.find(h), std::string::npos) << h;
        for (const std::string& l : c.lacks) EXPECT_EQ(r.out.find(l), std::string::npos) << l;
        // Help leaves the folder empty: neither "x.pac" nor the "out" of extract's -C may have
        // been created.
        EXPECT_TRUE(listing(dir.path).empty());
    }
}

TEST(ArcpackCommandLine, OptionsAnywhereAfterTheCommand)
{
    TempDir dir;
    // One of the files is really called "-b", so its refusal further down comes from how the
    // argument is read and not from a missing file.
    write_loose_files(dir, {{"f.txt", bytes_of("eff")}, {"g.txt", bytes_of("gee")}, {"-b", bytes_of("dash")}});
    // Options behind ARCHIVE and behind a FILE.
    RunResult r =
        run_program("arcpack", {"create", "x.pac", "f.txt", "--packed-directory", "g.txt", "-m", "lzss"}, dir.path);
    // The steps that follow read x.pac, so the test stops here if it was not written.
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_program("arcpack", {"list", "x.pac", "--json"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // "packed" comes from --packed-directory and method 1 from -m lzss, which shows that both
    // options took effect although they stood behind ARCHIVE and between the FILEs.
    const std::string json_head = "{\"placement\":\"packed\",\"first_word\":0,\"method\":1,";
    EXPECT_EQ(r.out.substr(0, json_head.size()), json_head);
    // extract A.pac -C sel f.txt writes f.txt into sel.
    r = run_program("arcpack", {"extract", "x.pac", "-C", "sel", "f.txt"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // g.txt is in the archive too; its absence shows that "f.txt" behind "-C sel" was still taken
    // as a NAME, and "sel" as the value of -C.
    EXPECT_EQ(listing(dir.file("sel")), (std::vector<std::string>{"f.txt"}));
    EXPECT_EQ(read_bytes(dir.file("sel/f.txt")), bytes_of("eff"));
    // "--" ends the options: behind it "-b" is a FILE, before it an unknown option.
    r = run_program("arcpack", {"create", "y.pac", "-b"}, dir.path);
    // Status 2 is for a command line that is refused, as against status 1 below for a run that
    // started and failed.
    EXPECT_EQ(r.status, 2);
    // The comparison stops at the first line break, so that text printed after this message does
    // not matter to the test.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "arcpack: unknown option '-b' (see arcpack create --help)");
    EXPECT_FALSE(file_exists(dir.file("y.pac")));
    r = run_program("arcpack", {"create", "y.pac", "--", "-b", "--quiet"}, dir.path);
    EXPECT_EQ(r.status, 1) << "--quiet behind -- is a FILE";
    // The valid "-b" does not save the run: one FILE that cannot be read means that no archive is
    // written. The second message appears because --quiet stood behind "--" and was no option.
    EXPECT_EQ(r.err, "arcpack: --quiet: cannot be read (No such file or directory)\narcpack: y.pac not written\n");
    r = run_program("arcpack", {"create", "--quiet", "y.pac", "--", "-b"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_program("arcpack", {"list", "y.pac"}, dir.path);
    // With no -m the method is 0, stored. The entry keeps its leading dash, and both of its sizes
    // are 4, the length of "dash".
    EXPECT_EQ(r.out, "placement: plain\nfirst word: 0x00000000\nmethod: 0 stored\nentries: 1\n-b\t88\t4\t4\n");
}

TEST(ArcpackCommandLine, AStreamIsNoArchive)
{
    // "-" as ARCHIVE (or as ORIGINAL) is refused before anything is read or written.
    const std::vector<std::vector<std::string>> cases = {
        {"list", "-"},
        {"list", "--json", "-"},
        {"verify", "-"},
        {"extract", "-"},
        {"extract", "-", "a"},
        {"create", "-", "a"},
        {"create", "-T", "-", "-"},
        {"update", "-", "a"},
        {"delete", "-", "a"},
        {"rename", "-", "a", "b"},
        {"create", "--like", "-", "x.pac", "a"},
    };
    // What "-" stands for depends on its place: in "create -T - -" the first is the LIST and the
    // second the ARCHIVE, while behind --like it is the ORIGINAL. All of them must end in the same
    // message.
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        TempDir dir;
        // The file "a" exists so that the cases naming it as a FILE cannot fail because it is
        // missing.
        write_loose_files(dir, {{"a", bytes_of("a")}});
        RunResult r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "arcpack: -: needs a file (save the stream first)\n");
        // Just "a" is left, so neither a file called "-" nor, in the --like case, x.pac was
        // created.
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"a"}));
    }
}

}  // namespace
