// arcpack delete and rename end to end: every other entry's stored bytes copied as they are,
// the order, the method, the placement and the first word kept, and the archive left as it
// was when a NAME is not there or NEW is refused.
#include <gtest/gtest.h>

#include <sstream>

#include "arcpack_fixture.h"
#include "le_bytes.h"
#include "pac_format.h"
#include "pac_writer.h"

namespace {

// One line of list: the entry's name and where its stored bytes lie.
struct Listed {
    std::string name;
    uint64_t offset = 0, stored = 0, unpacked = 0;
};

// The header lines of list and its entries.
struct Listing {
    std::string head;  // placement, first word, method (the entry count left out)
    std::vector<Listed> entries;
};

Listing list_of(const std::string& dir, const std::string& archive)
{
    RunResult r = run_program("arcpack", {"list", archive}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    Listing listing;
    std::istringstream in(r.out);
    std::string line;
    for (int k = 0; k < 4 && std::getline(in, line); ++k)
        if (k < 3) listing.head += line + "\n";
    while (std::getline(in, line)) {
        Listed e;
        std::istringstream fields(line);
        std::string offset, stored, unpacked;
        std::getline(fields, e.name, '\t');
        std::getline(fields, offset, '\t');
        std::getline(fields, stored, '\t');
        std::getline(fields, unpacked, '\t');
        e.offset = std::stoull(offset);
        e.stored = std::stoull(stored);
        e.unpacked = std::stoull(unpacked);
        listing.entries.push_back(e);
    }
    return listing;
}

Bytes stored_bytes(const Bytes& archive, const Listed& e)
{
    return Bytes(archive.begin() + static_cast<long>(e.offset),
                 archive.begin() + static_cast<long>(e.offset + e.stored));
}

const std::vector<PacInputFile> FILES = {
    {"script.txt", bytes_of("the script, the script, the script")},
    {"bg\\01.bmp", bytes_of("picture one picture one")},
    {"bg\\02.bmp", bytes_of("picture two picture two")},
    {"empty", {}},
    {"credits.txt", bytes_of("credits roll")},
};

struct EditCase {
    std::string label;
    std::vector<std::string> args;                    // behind the command word and x.pac
    std::vector<std::pair<size_t, std::string>> now;  // the entries after the run: old index, name
};

// Runs command over the sample archive under every method and placement, and checks that the
// entries left are exactly `now`, each with its old stored bytes and sizes.
void check_edit(const std::string& command, const EditCase& c)
{
    for (PacMethod method : {PAC_METHOD_STORED, PAC_METHOD_LZSS, PAC_METHOD_ZLIB}) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(c.label + " method " + std::to_string(method) + (packed ? " packed" : " plain"));
            TempDir dir;
            const Bytes before = build_pac(FILES, {method, packed, 0x20434150});
            write_bytes(dir.file("x.pac"), before);
            const Listing old = list_of(dir.path, "x.pac");
            std::vector<std::string> args = {command, "x.pac"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            RunResult r = run_program("arcpack", args, dir.path);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"x.pac"})) << "no temporary file left";
            const Bytes after = read_bytes(dir.file("x.pac"));
            const Listing now = list_of(dir.path, "x.pac");
            // Placement, first word and method are kept, for an archive left with no entry too
            // (its header and an empty packed directory).
            EXPECT_EQ(now.head, old.head);
            ASSERT_EQ(now.entries.size(), c.now.size());
            for (size_t k = 0; k < c.now.size(); ++k) {
                const Listed& was = old.entries[c.now[k].first];
                EXPECT_EQ(now.entries[k].name, c.now[k].second);
                EXPECT_EQ(now.entries[k].unpacked, was.unpacked);
                EXPECT_EQ(stored_bytes(after, now.entries[k]), stored_bytes(before, was)) << c.now[k].second;
            }
            r = run_program("arcpack", {"verify", "x.pac"}, dir.path);
            EXPECT_EQ(r.status, 0) << r.out;
            TempDir out;
            r = run_program("arcpack", {"extract", "-C", out.path, dir.file("x.pac")}, dir.path);
            EXPECT_EQ(r.status, 0) << r.err;
            for (size_t k = 0; k < c.now.size(); ++k) {
                std::string path = c.now[k].second;
                for (char& ch : path)
                    if (ch == '\\') ch = '/';
                EXPECT_EQ(read_bytes(out.file(path)), FILES[c.now[k].first].data) << path;
            }
        }
    }
}

TEST(ArcpackEdit, DeleteKeepsEveryOtherEntry)
{
    const EditCase cases[] = {
        {"one in the middle", {"bg\\01.bmp"}, {{0, "script.txt"}, {2, "bg\\02.bmp"}, {3, "empty"}, {4, "credits.txt"}}},
        {"by the other separator",
         {"bg/02.bmp"},
         {{0, "script.txt"}, {1, "bg\\01.bmp"}, {3, "empty"}, {4, "credits.txt"}}},
        {"the first and the last, options behind",
         {"./script.txt", "credits.txt", "--quiet"},
         {{1, "bg\\01.bmp"}, {2, "bg\\02.bmp"}, {3, "empty"}}},
        {"an empty entry, named twice",
         {"empty", "empty"},
         {{0, "script.txt"}, {1, "bg\\01.bmp"}, {2, "bg\\02.bmp"}, {4, "credits.txt"}}},
        {"every entry", {"script.txt", "bg\\01.bmp", "bg\\02.bmp", "empty", "credits.txt"}, {}},
        // NAMEs select as extract's do: a folder, patterns (without '/' at any depth).
        {"a folder", {"bg"}, {{0, "script.txt"}, {3, "empty"}, {4, "credits.txt"}}},
        {"a pattern at any depth", {"*0?.bmp"}, {{0, "script.txt"}, {3, "empty"}, {4, "credits.txt"}}},
        {"a pattern of the whole name", {"bg/*1.bmp", "*.txt"}, {{2, "bg\\02.bmp"}, {3, "empty"}}},
        {"a pattern and the entry it names",
         {"c*", "credits.txt"},
         {{0, "script.txt"}, {1, "bg\\01.bmp"}, {2, "bg\\02.bmp"}, {3, "empty"}}},
    };
    for (const EditCase& c : cases) check_edit("delete", c);
}

TEST(ArcpackEdit, RenameChangesOnlyTheName)
{
    struct Case {
        std::string label;
        std::string old_name, new_name;
        size_t entry;           // the entry renamed
        std::string now_named;  // the name it then has
    } cases[] = {
        {"a plain name", "script.txt", "story.txt", 0, "story.txt"},
        // NEW's folders are joined by the archive's separator.
        {"into a folder", "credits.txt", "end/roll.txt", 4, "end\\roll.txt"},
        {"by the other separator", "bg/01.bmp", "bg/00.bmp", 1, "bg\\00.bmp"},
        {"to its own name", "bg\\02.bmp", "bg/02.bmp", 2, "bg\\02.bmp"},
        {"the longest name", "empty", std::string(63, 'n'), 3, std::string(63, 'n')},
    };
    for (const Case& c : cases) {
        EditCase edit{c.label, {c.old_name, c.new_name}, {}};
        for (size_t k = 0; k < FILES.size(); ++k) edit.now.emplace_back(k, k == c.entry ? c.now_named : FILES[k].name);
        check_edit("rename", edit);
    }
}

// An archive whose entries share stored bytes, as packers that store a repeated file once
// write it: a, b and e one range, c a range that overlaps theirs, d one of its own, z no
// stored byte. The stored method, so each entry's content is its stored bytes.
struct SharedEntry {
    std::string name;
    uint64_t at, size;  // its range within the data, which follows the head
};
const SharedEntry SHARED[] = {{"a.bin", 0, 1000},   {"b.bin", 0, 1000}, {"c.bin", 500, 1000},
                              {"d.bin", 1500, 100}, {"e.bin", 0, 1000}, {"z.bin", 1600, 0}};

Bytes shared_data()
{
    Bytes data(1600);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return data;
}

Bytes shared_archive(bool packed)
{
    const PacWriteOptions options{PAC_METHOD_STORED, packed, 0};
    Bytes archive = pac_head(options, static_cast<uint32_t>(std::size(SHARED)));
    const uint64_t start = archive.size();
    const Bytes data = shared_data();
    archive.insert(archive.end(), data.begin(), data.end());
    std::vector<PacEntry> entries;
    for (const SharedEntry& s : SHARED) {
        PacEntry e;
        std::string why;
        EXPECT_TRUE(make_pac_entry(s.name, start + s.at, s.size, s.size, e, why)) << why;
        entries.push_back(e);
    }
    place_directory(archive, options, entries);
    return archive;
}

// update, delete and rename copy each distinct stored range once, and the entries that shared
// it point at the one copy, each at its own offset within it: the archive keeps its size
// (a rename of one entry of 100 that share 1 MiB writes 1 MiB, not 100), and every entry its
// bytes.
TEST(ArcpackEdit, SharedStoredBytesStaySharedAndAreCopiedOnce)
{
    const Bytes data = shared_data();
    const Bytes new_d = bytes_of("new d");
    const Bytes appended = bytes_of("appended");
    struct Case {
        std::vector<std::string> args;   // behind x.pac
        std::vector<std::string> names;  // the entries after the run, in order
        uint64_t data_bytes;             // the stored bytes the new archive holds
        uint64_t plain_bytes = 0;        // with a plain directory, when they differ
    } cases[] = {
        {{"rename", "d.bin", "d2.bin"}, {"a.bin", "b.bin", "c.bin", "d2.bin", "e.bin", "z.bin"}, 1600},
        {{"rename", "a.bin", "a2.bin"}, {"a2.bin", "b.bin", "c.bin", "d.bin", "e.bin", "z.bin"}, 1600},
        {{"delete", "b.bin"}, {"a.bin", "c.bin", "d.bin", "e.bin", "z.bin"}, 1600},
        // The union of what is kept: c alone, then a, b and e alone.
        {{"delete", "a.bin", "b.bin", "e.bin"}, {"c.bin", "d.bin", "z.bin"}, 1000 + 100},
        {{"delete", "c.bin"}, {"a.bin", "b.bin", "d.bin", "e.bin", "z.bin"}, 1000 + 100},
        // c comes first, inside the span of c and e: a plain directory is told by the first
        // entry's offset, which must be where the data begins, so c gets a copy of its own.
        {{"delete", "a.bin", "b.bin"}, {"c.bin", "d.bin", "e.bin", "z.bin"}, 1500 + 100, 1000 + 1500 + 100},
        {{"update", "d.bin"}, {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "z.bin"}, 1500 + new_d.size()},
        {{"update", "new.txt"},
         {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "z.bin", "new.txt"},
         1600 + appended.size()},
    };
    for (const Case& c : cases) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(c.args[0] + " " + c.args[1] + (packed ? " packed" : " plain"));
            TempDir dir;
            write_bytes(dir.file("x.pac"), shared_archive(packed));
            write_bytes(dir.file("d.bin"), new_d);
            write_bytes(dir.file("new.txt"), appended);
            std::vector<std::string> args = {c.args[0], "x.pac"};
            args.insert(args.end(), c.args.begin() + 1, c.args.end());
            RunResult r = run_program("arcpack", args, dir.path);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const Bytes after = read_bytes(dir.file("x.pac"));
            const Listing now = list_of(dir.path, "x.pac");
            ASSERT_EQ(now.entries.size(), c.names.size());
            const uint64_t data_start = packed ? PAC_PACKED_DATA_START : 12 + 76 * c.names.size();
            uint64_t tail = 0;
            if (packed) tail = 4 + load_u32le(after.data() + after.size() - 4);
            const uint64_t data_bytes = !packed && c.plain_bytes != 0 ? c.plain_bytes : c.data_bytes;
            EXPECT_EQ(after.size(), data_start + data_bytes + tail);
            if (!packed) {
                EXPECT_EQ(now.entries[0].offset, data_start) << "the first entry's bytes begin the data";
            }
            const Listed* shared = nullptr;  // the first entry left of a, b and e
            for (size_t k = 0; k < c.names.size(); ++k) {
                const Listed& e = now.entries[k];
                EXPECT_EQ(e.name, c.names[k]);
                Bytes expected = e.name == "new.txt" ? appended : new_d;
                for (const SharedEntry& s : SHARED) {
                    if (e.name.rfind(s.name.substr(0, 1), 0) != 0 || (e.name == "d.bin" && c.args[1] == "d.bin"))
                        continue;
                    expected.assign(data.begin() + s.at, data.begin() + s.at + s.size);
                    if (s.at == 0 && s.size == 1000) {
                        if (shared == nullptr) shared = &e;
                        EXPECT_EQ(e.offset, shared->offset) << e.name << " shares the bytes of " << shared->name;
                    }
                }
                EXPECT_EQ(stored_bytes(after, e), expected) << e.name;
                EXPECT_GE(e.offset, data_start);
                if (e.name[0] == 'c' && shared != nullptr) {
                    EXPECT_EQ(e.offset, shared->offset + 500) << "c keeps its place within the shared bytes";
                }
            }
            r = run_program("arcpack", {"verify", "x.pac"}, dir.path);
            EXPECT_EQ(r.status, 0) << r.out;
        }
    }
}

TEST(ArcpackEdit, RenameLeavesNoTraceOfTheOldName)
{
    // The name field is the new name and zeros: nothing of a longer old name stays behind it.
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac({{"a-long-old-name.txt", bytes_of("a")}}, {}));
    RunResult r = run_program("arcpack", {"rename", "x.pac", "a-long-old-name.txt", "b.txt"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir.file("x.pac")), build_pac({{"b.txt", bytes_of("a")}}, {}));
}

TEST(ArcpackEdit, RefusalsLeaveTheArchiveAsItWas)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"delete", "x.pac", "missing.txt"}, "arcpack: missing.txt: not in x.pac\narcpack: x.pac not updated\n"},
        {{"delete", "x.pac", "script.txt", "bg/none", "no\x1b", "*.none"},
         "arcpack: bg/none: not in x.pac\narcpack: no\\x1B: not in x.pac\narcpack: *.none: not in x.pac\n"
         "arcpack: x.pac not updated\n"},
        {{"rename", "x.pac", "missing.txt", "new.txt"},
         "arcpack: missing.txt: not in x.pac\narcpack: x.pac not updated\n"},
        {{"rename", "x.pac", "script.txt", "bg/01.bmp"},
         "arcpack: bg/01.bmp: already in x.pac\narcpack: x.pac not updated\n"},
        {{"rename", "x.pac", "script.txt", "../up.txt"},
         "arcpack: ../up.txt: name leaves the current directory\narcpack: x.pac not updated\n"},
        {{"rename", "x.pac", "script.txt", std::string(64, 'n')},
         "arcpack: " + std::string(64, 'n') + ": name longer than 63 bytes\narcpack: x.pac not updated\n"},
        {{"rename", "x.pac", "script.txt", "."}, "arcpack: .: name names no file\narcpack: x.pac not updated\n"},
        // No extractor writes a file and a folder of one name.
        {{"rename", "x.pac", "credits.txt", "script.txt/roll.txt"},
         "arcpack: script.txt/roll.txt: would be in a folder that is the file script.txt (no extractor writes "
         "both)\narcpack: x.pac not updated\n"},
        {{"rename", "x.pac", "credits.txt", "bg"},
         "arcpack: bg: would be a folder of bg\\01.bmp and a file (no extractor writes both)\narcpack: x.pac not "
         "updated\n"},
        {{"delete", "missing.pac", "a"}, "arcpack: missing.pac: cannot be read (No such file or directory)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        TempDir dir;
        const Bytes before = build_pac(FILES, {PAC_METHOD_LZSS, false, 0});
        write_bytes(dir.file("x.pac"), before);
        RunResult r = run_program("arcpack", c.args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_bytes(dir.file("x.pac")), before);
        EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"x.pac"}));
    }
}

TEST(ArcpackEdit, DamageIsNeverCopied)
{
    // An entry whose stored bytes run past the archive's end is refused, as update refuses it.
    for (const std::string command : {"delete", "rename"}) {
        SCOPED_TRACE(command);
        TempDir dir;
        Bytes archive = build_pac({{"a.txt", bytes_of("alpha")}, {"b.txt", bytes_of("beta beta")}}, {});
        archive.erase(archive.end() - 2, archive.end());
        write_bytes(dir.file("x.pac"), archive);
        std::vector<std::string> args = {command, "x.pac", "a.txt"};
        if (command == "rename") args.push_back("c.txt");
        RunResult r = run_program("arcpack", args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "arcpack: b.txt: truncated: its stored bytes run past the end of the archive\n"
                  "arcpack: x.pac not updated\n");
        EXPECT_EQ(read_bytes(dir.file("x.pac")), archive);
    }
}

TEST(ArcpackEdit, AFailedWriteLeavesTheArchive)
{
    // Each write of the new archive fails in turn: the archive stays as it was, nothing else
    // is left beside it.
    const Bytes before = build_pac(FILES, {PAC_METHOD_STORED, true, 0});
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"delete", "x.pac", "bg\\01.bmp"}, {"rename", "x.pac", "empty", "full"}}) {
        SCOPED_TRACE(args[0]);
        long failed = sweep_write_faults(
            "arcpack", args, "ENOSPC", [&](const TempDir& dir) { write_bytes(dir.file("x.pac"), before); },
            [&](const TempDir& dir, const RunResult& r, bool hit) {
                EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"x.pac"}));
                if (!hit) return;
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(read_bytes(dir.file("x.pac")), before);
            });
        EXPECT_GT(failed, 0);
    }
}

}  // namespace
