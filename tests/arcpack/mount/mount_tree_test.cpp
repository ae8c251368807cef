// mount_tree: the folders and files mount shows, as extract writes them into an empty folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "arcpack_fixture.h"
#include "mount_tree.h"
#include "pac_writer.h"

namespace {

struct Named {
    std::string name;
    uint32_t stored_size = 1;
};

std::vector<PacEntry> entries_of(const std::vector<Named>& named)
{
    std::vector<PacEntry> entries;
    uint64_t offset = 12;
    for (const Named& n : named) {
        PacEntry entry;
        std::string message;
        EXPECT_TRUE(make_pac_entry(n.name, offset, n.stored_size, n.stored_size, entry, message)) << message;
        offset += n.stored_size;
        entries.push_back(entry);
    }
    return entries;
}

// Every path of the tree with what it is: "F" for a folder, else the index of its entry.
std::map<std::string, std::string> shape_of(const MountTree& tree)
{
    std::map<std::string, std::string> shape;
    for (size_t index = 0; index < tree.nodes.size(); ++index) {
        const MountNode& node = tree.nodes[index];
        const std::string path = mount_node_path(tree, index);
        EXPECT_EQ(shape.count(path), 0u) << "two nodes of one path: " << path;
        // The path leads back to its node through the index.
        EXPECT_EQ(find_mount_node(tree, ("/" + path).c_str()), index) << path;
        shape[path] = node.folder ? "F" : std::to_string(node.entry);
    }
    return shape;
}

std::map<size_t, std::string> left_out_of(const MountTree& tree)
{
    std::map<size_t, std::string> out;
    for (const MountLeftOut& l : tree.left_out) out[l.entry] = l.why;
    return out;
}

TEST(MountTree, ExtractsTreeAndRefusals)
{
    struct Case {
        const char* label;
        std::vector<Named> entries;
        bool flat;
        std::map<std::string, std::string> shape;
        std::map<size_t, std::string> left_out;
    } cases[] = {
        {"folders from both separators, one folder for both",
         {{"a\\b.txt"}, {"a/c.txt"}, {"top.txt"}},
         false,
         {{"", "F"}, {"a", "F"}, {"a/b.txt", "0"}, {"a/c.txt", "1"}, {"top.txt", "2"}},
         {}},
        {"a Shift-JIS second byte 0x5C is no separator",
         {{"\x95\x5c\\\x83\x5c.txt"}, {"\x95\x5c.txt"}},
         false,
         {{"", "F"}, {"\x95\x5c", "F"}, {"\x95\x5c/\x83\x5c.txt", "0"}, {"\x95\x5c.txt", "1"}},
         {}},
        {"the later entry of a path wins, under either separator",
         {{"d\\x.txt"}, {"y.txt"}, {"d/x.txt"}},
         false,
         {{"", "F"}, {"d", "F"}, {"d/x.txt", "2"}, {"y.txt", "1"}},
         {}},
        {"stored size 0 holds no file; names that leave are left out",
         {{"empty.txt", 0}, {"../up.txt"}, {"/abs.txt"}, {"c:drive.txt"}, {"ok.txt"}},
         false,
         {{"", "F"}, {"ok.txt", "4"}},
         {{1, "name leaves the folder"}, {2, "name leaves the folder"}, {3, "name leaves the folder"}}},
        {"a file in the way of a folder, a folder in the way of a file",
         {{"f"}, {"f\\inner.txt"}, {"g\\inner.txt"}, {"g"}},
         false,
         {{"", "F"}, {"f", "0"}, {"g", "F"}, {"g/inner.txt", "2"}},
         {{1, MOUNT_WHY_FILE_IN_THE_WAY}, {3, MOUNT_WHY_FOLDER_IN_THE_WAY}}},
        {"repeated separators and . components mean nothing",
         {{"a\\\\.\\b.txt"}},
         false,
         {{"", "F"}, {"a", "F"}, {"a/b.txt", "0"}},
         {}},
        {"flat: names as they stand, '/' left out",
         {{"a\\b.txt"}, {"a/c.txt"}, {"top.txt"}},
         true,
         {{"", "F"}, {"a\\b.txt", "0"}, {"top.txt", "2"}},
         {{1, MOUNT_WHY_FLAT_SLASH}}},
    };
    NameConverter names;
    ASSERT_TRUE(names.open(NAMES_RAW));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MountTree tree;
        build_mount_tree(names, entries_of(c.entries), c.flat, tree);
        EXPECT_EQ(shape_of(tree), c.shape);
        EXPECT_EQ(left_out_of(tree), c.left_out);
        // Every node but the root is its folder's child exactly once.
        std::vector<int> parents(tree.nodes.size(), 0);
        for (const MountNode& node : tree.nodes)
            for (size_t child : mount_children(tree, static_cast<size_t>(&node - tree.nodes.data()))) ++parents[child];
        for (size_t i = 1; i < tree.nodes.size(); ++i) EXPECT_EQ(parents[i], 1) << mount_node_name(tree, i);
    }
}

TEST(MountTree, NamesInUtf8)
{
    NameConverter names;
    ASSERT_TRUE(names.open(NAMES_UTF8));
    MountTree tree;
    // 表\ソ.txt, and a name that is no code page 932 (a lone lead byte).
    build_mount_tree(names, entries_of({{"\x95\x5c\\\x83\x5c.txt"}, {"bad\x81"}}), false, tree);
    EXPECT_EQ(shape_of(tree), (std::map<std::string, std::string>{{"", "F"}, {"表", "F"}, {"表/ソ.txt", "0"}}));
    ASSERT_EQ(tree.left_out.size(), 1u);
    EXPECT_EQ(tree.left_out[0].entry, 1u);
    EXPECT_FALSE(tree.left_out[0].why.empty());
}

TEST(MountTree, FindsPathsAsFuseGivesThem)
{
    NameConverter names;
    ASSERT_TRUE(names.open(NAMES_RAW));
    MountTree tree;
    build_mount_tree(names, entries_of({{"a\\b.txt"}}), false, tree);
    EXPECT_EQ(find_mount_node(tree, "/"), 0u);
    ASSERT_NE(find_mount_node(tree, "/a/b.txt"), MOUNT_NO_ENTRY);
    EXPECT_EQ(tree.nodes[find_mount_node(tree, "/a/b.txt")].entry, 0u);
    EXPECT_TRUE(tree.nodes[find_mount_node(tree, "/a")].folder);
    EXPECT_EQ(find_mount_node(tree, "/a\\b.txt"), MOUNT_NO_ENTRY);
    EXPECT_EQ(find_mount_node(tree, "/b.txt"), MOUNT_NO_ENTRY);
}

// The files a folder holds, recursively, by their path with '/' between folders, with their
// bytes; folders as "(folder)".
std::map<std::string, std::string> files_beneath(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = std::filesystem::relative(item.path(), folder).generic_string();
        files[path] = item.is_directory() ? "(folder)" : string_of(read_bytes(item.path().string()));
    }
    return files;
}

// The files of the tree by path, with their entries' bytes, as files_beneath shows a folder.
std::map<std::string, std::string> files_of_tree(const MountTree& tree, const std::vector<PacInputFile>& files)
{
    std::map<std::string, std::string> shown;
    for (size_t index = 1; index < tree.nodes.size(); ++index) {
        const MountNode& node = tree.nodes[index];
        shown[mount_node_path(tree, index)] = node.folder ? "(folder)" : string_of(files[node.entry].data);
    }
    return shown;
}

// The tree, flat or in folders, holds exactly the files extract writes into an empty folder
// with the same option: names with "." and empty components, both separators, and 0x5C as a
// double-byte character's second byte, at every place in the name.
TEST(MountTree, ShowsExactlyWhatExtractWrites)
{
    const std::string names[] = {
        "./x",    ".//y",    "./.\\q",    "a/./b",    "./",       "x/.",        "c//",     "d/",
        "f\\",    "\x95\\g", "./k/",      ".\\l",     "\x95\\",   "m\\.\\n",    "j",       "//z",
        "./j",    "\x83/w",  ".\\\x95\\", "\x95\\/v", "./\x83\\", "a\\\\b.txt", "e/f/./g", "e\\f\\h",
        "..\\up", "a/../b",  ".",         "\\\\o",    "\x83\\.",  "s/",         "./s\\t",  "u\\./",
    };
    std::vector<PacInputFile> files;
    for (const std::string& name : names) files.push_back({name, bytes_of("bytes of " + std::to_string(files.size()))});
    NameConverter converter;
    ASSERT_TRUE(converter.open(NAMES_RAW));
    TempDir dir;
    write_bytes(dir.file("x.pac"), build_pac(files, {PAC_METHOD_LZSS}));
    for (bool flat : {true, false}) {
        SCOPED_TRACE(flat ? "--flat" : "in folders");
        std::vector<std::string> args = {"extract", "--quiet", "-C", flat ? "flat" : "tree", "x.pac"};
        if (flat) args.insert(args.begin() + 1, "--flat");
        run_program("arcpack", args, dir.path);  // some names fail: their files are not there
        std::vector<PacEntry> directory;
        for (size_t i = 0; i < files.size(); ++i) {
            PacEntry entry;
            std::string message;
            ASSERT_TRUE(make_pac_entry(files[i].name, 0, 1, 1, entry, message)) << message;
            directory.push_back(entry);
        }
        MountTree tree;
        build_mount_tree(converter, directory, flat, tree);
        EXPECT_EQ(files_of_tree(tree, files), files_beneath(dir.file(flat ? "flat" : "tree")));
    }
}

}  // namespace
