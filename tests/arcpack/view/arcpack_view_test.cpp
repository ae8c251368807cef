// arcpack view end to end: the server started on a generated archive, asked over loopback with
// cpp-httplib's client, its answers held against list --json, extract and the composers'
// own output files.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <httplib.h>

#include "entry_names.h"
#include "test_support.h"
#include "view_fixture.h"

// POSIX leaves it to the program to declare this. It stays outside the unnamed namespace, where
// the name would mean a different variable.
extern char** environ;

namespace {

// A running arcpack view --no-browser and what its line told.
struct ViewServer {
    // -1 means there is no process to stop; stop() puts it back, so a process is signalled and
    // waited for once.
    pid_t pid = -1;
    int port = 0;
    std::string token;
    std::string line;

    ViewServer() = default;
    ViewServer(const ViewServer&) = delete;
    ViewServer& operator=(const ViewServer&) = delete;
    ~ViewServer() { stop(); }

    // Ctrl+C's signal; the exit status.
    int stop()
    {
        if (pid < 0) return -1;
        kill(pid, SIGINT);
        int status = 0;
        // Blocks until the server has ended and reaps it, so nothing it does on shutdown is still
        // under way afterwards.
        waitpid(pid, &status, 0);
        pid = -1;
        // Death by a signal is kept apart from an exit, as shells do it: 139 for signal 11, and
        // 130 if SIGINT killed the server instead of being handled.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// Starts the server on archive, in folder, and reads its one line from standard output.
bool start_view(const std::string& archive, const std::string& folder, ViewServer& server)
{
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in the order added, before the program starts. Standard output
    // becomes the pipe, and the working directory becomes folder, so a file the server wrote there
    // under a relative name would show up in tree_files.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::string program = program_path("arcpack"), command = "view", flag = "--no-browser", name = archive;
    char* argv[] = {program.data(), command.data(), flag.data(), name.data(), nullptr};
    // Gives back an error number rather than setting errno, and a failed call leaves the pid
    // unspecified, hence the reset to -1 below.
    const int spawned = posix_spawn(&server.pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or the read loop would never see end of file
    // when the server dies before finishing its line.
    close(out[1]);
    if (spawned != 0) {
        server.pid = -1;
        close(out[0]);
        return false;
    }
    // Reading stops at the newline or at end of file; in the second case line holds whatever came,
    // which SetUp prints with the failure.
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') server.line += c;
    close(out[0]);
    const size_t at = server.line.find("http://127.0.0.1:");
    const size_t hash = server.line.find("/#");
    // A false here leaves the process running with its pid set, so TearDown or the destructor
    // still stops it.
    if (at == std::string::npos || hash == std::string::npos) return false;
    // 17 is the length of the address text searched for. With at 20 and hash 41, the port is the 4
    // characters from 37.
    server.port = std::stoi(server.line.substr(at + 17, hash - at - 17));
    server.token = server.line.substr(hash + 2, server.line.find(' ', hash) - hash - 2);
    return true;
}

// Gives each test its own folder, archive and server process. A fatal failure in SetUp skips the
// test body but TearDown still runs, so it has to cope with a server that never started.
class ArcpackView : public ::testing::Test {
protected:
    void SetUp() override
    {
        archive = dir.path + "/game.pac";
        write_bytes(archive, view_fixture_archive());
        ASSERT_TRUE(start_view(archive, dir.path, server)) << server.line;
    }

    // Every case's server ends on Ctrl+C's signal with 0 (under a sanitizer: with no report).
    void TearDown() override
    {
        if (server.pid >= 0) {
            EXPECT_EQ(server.stop(), 0);
        }
    }

    // The result is empty when no answer arrived, so callers assert it before they look at the
    // status or body.
    httplib::Result get(const std::string& path, bool with_token = true)
    {
        httplib::Client client("127.0.0.1", server.port);
        httplib::Headers headers;
        if (with_token) headers.emplace("Authorization", "Bearer " + server.token);
        return client.Get(path.c_str(), headers);
    }

    // Extracts the archive into a fresh folder beneath the test's own.
    std::string extracted(const std::string& name)
    {
        const std::string folder = dir.path + "/" + name;
        run_program("arcpack", {"extract", "--quiet", "-C", folder, archive}, dir.path);
        return folder;
    }

    // Members are destroyed in reverse order, so the server is stopped before the folder object
    // goes.
    TempDir dir;
    std::string archive;
    ViewServer server;
};

TEST_F(ArcpackView, PrintsItsLineAndStopsOnInterrupt)
{
    EXPECT_EQ(server.line, "arcpack: " + archive + " at http://127.0.0.1:" + std::to_string(server.port) + "/#" +
                               server.token + " (Ctrl+C to stop)");
    EXPECT_EQ(server.token.size(), 64u);
    EXPECT_EQ(server.token.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Nothing is written: not beside the archive, where the server runs, after every kind of
    // request.
    for (const char* path : {"/", "/api/entries", "/api/entries/0", "/api/entries/6/records",
                             "/api/entries/6/records/0.bmp", "/api/entries/9"})
        ASSERT_TRUE(get(path));
    // Stopped by hand so that files written during shutdown are counted too. The requests above
    // need just an answer, of any status.
    EXPECT_EQ(server.stop(), 0);
    const auto files = tree_files(dir.path);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "game.pac");
}

TEST_F(ArcpackView, RefusesWhatIsNotItsOwn)
{
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        std::string authorization;  // "" none
        std::string host;           // "" the server's own
        int status;
    };
    const std::string own = "Bearer " + server.token;
    // The reversed token has the right length and the right digits, so only their order can give
    // it away.
    const std::string wrong = "Bearer " + std::string(server.token.rbegin(), server.token.rend());
    // Host has to be the literal address with the server's port, even for the page, which needs no
    // token. Outside the API a missing token does not matter, so an unknown file is 404 and not
    // 403. Entry 11 is the first past the end, since the archive holds 0 to 10.
    const std::vector<Case> cases = {
        {"no token", "GET", "/api/entries", "", "", 403},
        {"a wrong token", "GET", "/api/entries", wrong, "", 403},
        {"the token cut short", "GET", "/api/entries", own.substr(0, own.size() - 1), "", 403},
        {"the token without Bearer", "GET", "/api/entries/0", server.token, "", 403},
        {"a foreign Host", "GET", "/api/entries", own, "attacker.example:" + std::to_string(server.port), 403},
        {"localhost as Host", "GET", "/api/entries", own, "localhost:" + std::to_string(server.port), 403},
        {"another port in Host", "GET", "/api/entries", own, "127.0.0.1:1", 403},
        {"the page from a foreign Host", "GET", "/", "", "attacker.example", 403},
        {"POST", "POST", "/api/entries", own, "", 405},
        {"DELETE", "DELETE", "/api/entries/0", own, "", 405},
        {"the page without a token", "GET", "/", "", "", 200},
        {"the page's script", "GET", "/view.js", "", "", 200},
        {"another file without a token", "GET", "/favicon.ico", "", "", 404},
        {"the API with the token", "GET", "/api/entries", own, "", 200},
        {"an entry past the last", "GET", "/api/entries/11", own, "", 404},
        {"an unknown composer", "GET", "/api/entries/6/records/0.bmp?composer=paint", own, "", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Client client("127.0.0.1", server.port);
        httplib::Headers headers;
        if (!c.authorization.empty()) headers.emplace("Authorization", c.authorization);
        // The client fills in Host itself when the header is missing, so a foreign one has to be
        // set here.
        if (!c.host.empty()) headers.emplace("Host", c.host);
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        request.headers = headers;
        httplib::Result result = client.send(request);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_NE(result->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
        if (c.status != 200) {
            EXPECT_EQ(result->body.find(server.token), std::string::npos);
        }
    }
}

TEST_F(ArcpackView, EntriesAreListJsonsWithTheirIndex)
{
    RunResult list = run_program("arcpack", {"list", "--json", archive}, dir.path);
    ASSERT_EQ(list.status, 0) << list.err;
    httplib::Result entries = get("/api/entries");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->status, 200);
    EXPECT_EQ(entries->get_header_value("Content-Type"), "application/json");
    // The archive's members, then each entry's object with its index first and list's members.
    const std::string head = list.out.substr(1, list.out.find(",\n") - 1);
    EXPECT_EQ(entries->body.compare(1, head.size(), head), 0) << entries->body;
    size_t index = 0;
    for (size_t at = list.out.find("\n{"); at != std::string::npos; at = list.out.find("\n{", at + 1), ++index) {
        // Skips the newline and the brace and stops at the first '}', so the fixture's entries
        // must hold no '}' of their own, not even in a name.
        const std::string members = list.out.substr(at + 2, list.out.find('}', at) - at - 2);
        const std::string expected = "{\"index\":" + std::to_string(index) + "," + members + ",\"path\":";
        EXPECT_NE(entries->body.find(expected), std::string::npos) << expected;
    }
    // Without this count, a list output in another layout would pass with no entry compared.
    EXPECT_EQ(index, 11u);
    // Markup in a name stays a JSON string's text; Shift-JIS names come as UTF-8 paths.
    EXPECT_NE(entries->body.find("\"path\":\"<img src=x onerror=alert(1)>\""), std::string::npos);
    EXPECT_NE(entries->body.find("\"path\":\"script/\xe3\x82\xb7\xe3\x83\xbc\xe3\x83\xb3.txt\""), std::string::npos);
}

TEST_F(ArcpackView, EntryBytesAreExtractsAndDamageGivesVerifysReason)
{
    const std::string folder = extracted("out");
    RunResult verify = run_program("arcpack", {"verify", "--quiet", archive}, dir.path);
    RunResult list = run_program("arcpack", {"list", archive}, dir.path);
    // The entries in directory order, as list names them; their files as extract wrote them.
    std::vector<std::string> names;
    // Steps from newline to newline, taking each line after the "entries: " one up to its tab. The
    // newline that ends the output puts at on the size, so no empty name is added and the next
    // find ends the loop. If "entries: " is missing, the loop never runs and the count below
    // fails.
    for (size_t at = list.out.find("entries: "); (at = list.out.find('\n', at)) != std::string::npos;) {
        ++at;
        if (at < list.out.size()) names.push_back(list.out.substr(at, list.out.find('\t', at) - at));
    }
    ASSERT_EQ(names.size(), 11u);
    const auto files = tree_files(folder);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        httplib::Result r = get("/api/entries/" + std::to_string(i));
        ASSERT_TRUE(r);
        if (names[i] == VIEW_DAMAGED) {
            EXPECT_EQ(r->status, 422);
            // The body is looked for right behind this entry's name and a colon, so a reason that
            // verify gives for another entry does not match.
            EXPECT_NE(verify.out.find(std::string(VIEW_DAMAGED) + ": " + r->body), std::string::npos)
                << verify.out << r->body;
            continue;
        }
        // Folders as extract makes them: a '\\' that is a Shift-JIS character's second byte stays.
        const std::string path = join_name_parts(split_entry_name(names[i]), '/');
        EXPECT_EQ(r->status, 200);
        ASSERT_EQ(files.count(path), 1u);
        EXPECT_EQ(bytes_of(r->body), files.at(path));
        // A sandbox directive with no exceptions keeps a browser from running scripts in an entry
        // opened as a page.
        EXPECT_EQ(r->get_header_value("Content-Security-Policy"), "default-src 'none'; sandbox");
    }
    // Byte ranges, as the page asks for the start of a script: kept within the entry.
    httplib::Result whole = get("/api/entries/5");
    ASSERT_TRUE(whole);
    const std::string script = whole->body;
    const std::string size = std::to_string(script.size());
    struct Range {
        std::string header;
        int status;
        std::string body;
        std::string content_range;
    };
    // Range ends are inclusive, so 0-5 is six bytes. An end past the entry is cut to its last
    // byte: for 100 bytes, 0-65535 reports bytes 0-99/100. A start equal to the size has nothing
    // to give and is 416, and two ranges at once get the whole entry with 200.
    const std::vector<Range> ranges = {
        {"bytes=0-5", 206, script.substr(0, 6), "bytes 0-5/" + size},
        {"bytes=0-65535", 206, script, "bytes 0-" + std::to_string(script.size() - 1) + "/" + size},
        {"bytes=-4", 206, script.substr(script.size() - 4),
         "bytes " + std::to_string(script.size() - 4) + "-" + std::to_string(script.size() - 1) + "/" + size},
        {"bytes=10-", 206, script.substr(10), "bytes 10-" + std::to_string(script.size() - 1) + "/" + size},
        {"bytes=" + size + "-", 416, "", "bytes */" + size},
        {"bytes=0-1,3-4", 200, script, ""},
        {"items=0-1", 416, "", ""},  // refused by the library before the server sees it
    };
    for (const Range& c : ranges) {
        SCOPED_TRACE(c.header);
        httplib::Client client("127.0.0.1", server.port);
        httplib::Result r =
            client.Get("/api/entries/5", {{"Authorization", "Bearer " + server.token}, {"Range", c.header}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        if (c.status != 416) {
            EXPECT_EQ(r->body, c.body);
        }
        // A missing header reads as an empty string, so the rows with an empty content_range
        // expect none.
        EXPECT_EQ(r->get_header_value("Content-Range"), c.content_range);
    }
}

// Each composer run over its index in an extracted tree against the view's record, byte for
// byte, and the line it prints where it composes nothing.
TEST_F(ArcpackView, RecordsAreTheComposersOutputFiles)
{
    struct Case {
        const char* composer;
        size_t index_entry;
        const char* index;
        std::vector<std::string> outputs;  // per record: the file the program writes ("" none)
        std::vector<std::string> lines;    // per record: the line it prints instead
        size_t reached;                    // the records the program gets to (a fatal line ends it)
    };
    const std::string folder = VIEW_FOLDER;
    // A record whose base is a damaged entry: its name and verify's reason.
    const std::string DAMAGED_BASE = std::string(VIEW_DAMAGED) + ": zlib error -3 (data error)";
    // For each record exactly one of outputs and lines is filled, and both need the same length
    // because the loop indexes them together. In the names, 0x5c is the second byte of a Shift-JIS
    // character and no folder separator. A reached of 4 for alphaweave leaves out missing.bmp,
    // whose line is then checked in the view alone.
    const std::vector<Case> cases = {
        {"keyweave",
         6,
         VIEW_INDEX_28,
         {folder + "/ov1.bmp", folder + "/ov2.bmp", ""},
         {"", "", "Could not open missing.bmp (No such file or directory)"},
         3},
        {"keystitch",
         7,
         VIEW_INDEX_32,
         {"", folder + "/ov3.bmp", "", "", ""},
         {folder + "/\x95\x5c.png: not an uncompressed bottom-up 24-bit BMP (skipped)", "",
          folder + "/ov2.bmp: does not lie inside its base " + folder + "/bg.bmp (skipped)", DAMAGED_BASE,
          "could not open base missing.bmp"},
         5},
        {"alphaweave",
         7,
         VIEW_INDEX_32,
         {folder + "/\x95\x5c.bmp", folder + "/ov3.bmp", "", "", ""},
         {"", "", folder + "/ov2.bmp: 5 x 5 pixels at 14,0 do not lie inside the base of 16 x 12 pixels (skipped)",
          DAMAGED_BASE, "Could not open missing.bmp (No such file or directory)"},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.composer);
        // Each composer gets its own tree because it writes into it. Keystitch and alphaweave both
        // produce ov3.bmp, so in a shared tree one could be compared with the other's file.
        const std::string tree = extracted(std::string("for-") + c.composer);
        RunResult run = run_program(c.composer, {c.index}, tree);
        const auto files = tree_files(tree);
        httplib::Result listing =
            get("/api/entries/" + std::to_string(c.index_entry) + "/records?composer=" + c.composer);
        ASSERT_TRUE(listing);
        EXPECT_NE(listing->body.find("\"composer\":\"" + std::string(c.composer) + "\""), std::string::npos);
        for (size_t r = 0; r < c.outputs.size(); ++r) {
            SCOPED_TRACE(r);
            httplib::Result record = get("/api/entries/" + std::to_string(c.index_entry) + "/records/" +
                                         std::to_string(r) + ".bmp?composer=" + c.composer);
            ASSERT_TRUE(record);
            if (!c.outputs[r].empty()) {
                EXPECT_EQ(record->status, 200) << record->body;
                EXPECT_EQ(record->get_header_value("Content-Type"), "image/bmp");
                ASSERT_EQ(files.count(c.outputs[r]), 1u);
                EXPECT_EQ(bytes_of(record->body), files.at(c.outputs[r]));
            } else {
                EXPECT_EQ(record->status, 422);
                EXPECT_EQ(record->body, c.lines[r] + "\n");
                // A damaged base is the view's own line: the program reads what extract wrote
                // (alphaweave ends there, before the next record).
                if (c.lines[r] != DAMAGED_BASE && r < c.reached) {
                    // Both streams are searched together, so it does not matter which one carries
                    // the line. The newline keeps a line that goes on further from matching.
                    EXPECT_NE((run.out + run.err).find(c.lines[r] + "\n"), std::string::npos) << run.out << run.err;
                }
            }
        }
        // The first number past the end is 404, unlike a record that exists but cannot be
        // composed, which is 422.
        httplib::Result past = get("/api/entries/" + std::to_string(c.index_entry) + "/records/" +
                                   std::to_string(c.outputs.size()) + ".bmp?composer=" + c.composer);
        ASSERT_TRUE(past);
        EXPECT_EQ(past->status, 404);
    }
    // Without a composer each index takes the one it reads best with.
    httplib::Result short_heads = get("/api/entries/6/records"), long_heads = get("/api/entries/7/records");
    ASSERT_TRUE(short_heads && long_heads);
    EXPECT_NE(short_heads->body.find("\"suggested\":\"keyweave\""), std::string::npos) << short_heads->body;
    EXPECT_NE(long_heads->body.find("\"suggested\":\"alphaweave\""), std::string::npos) << long_heads->body;
    httplib::Result script = get("/api/entries/5/records");
    ASSERT_TRUE(script);
    EXPECT_NE(script->body.find("\"suggested\":null"), std::string::npos) << script->body;
}

// Each command must end by itself at startup, with 1 for an archive that cannot be used and 2 for
// bad arguments. The port rows name short.pac, itself unusable, yet expect the port's message, so
// arguments have to be judged before the archive.
TEST(ArcpackViewStart, RefusesWhatCannotBeServed)
{
    TempDir dir;
    write_bytes(dir.path + "/short.pac", bytes_of("PAC"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_start;
    };
    const std::vector<Case> cases = {
        {{"view", "--no-browser", "missing.pac"}, 1, "arcpack: missing.pac: cannot be read"},
        {{"view", "--no-browser", "short.pac"}, 1, "arcpack: short.pac: "},
        {{"view", "--port", "0", "short.pac"}, 2, "arcpack: --port 0: not a port (accepted: 1 to 65535)\n"},
        {{"view", "--port", "65536", "short.pac"}, 2, "arcpack: --port 65536: not a port"},
        {{"view", "short.pac", "extra"}, 2, "arcpack: unexpected argument 'extra'\n"},
        {{"view"}, 2, "arcpack: missing ARCHIVE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        RunResult r = run_program("arcpack", c.args, dir.path);
        EXPECT_EQ(r.status, c.status);
        // Compares the start only; rows that end in a newline pin the whole first line.
        EXPECT_EQ(r.err.compare(0, c.err_start.size(), c.err_start), 0) << r.err;
        // Standard output must stay empty, since start_view takes its address line there as the
        // sign of a running server.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
