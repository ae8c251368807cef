// mount_tree: the folders and files mount shows, as extract writes them into an empty folder.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
    for (const auto& [path, index] : tree.by_path) {
        const MountNode& node = tree.nodes[index];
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
            for (size_t child : node.children) ++parents[child];
        for (size_t i = 1; i < tree.nodes.size(); ++i) EXPECT_EQ(parents[i], 1) << tree.nodes[i].name;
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

}  // namespace
