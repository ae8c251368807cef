// The folder tree that arcpack mount shows for an archive: the files extract would write, at
// the paths it would write them to (output_path_of_entry, entry_names.h), with the folders
// their names make. Built once from the directory; needs nothing of FUSE, so that it can be
// tested alone. No path is kept per node: a node holds its own name, and an index finds a
// folder's child by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "entry_names.h"
#include "pac_format.h"

constexpr size_t MOUNT_NO_ENTRY = SIZE_MAX;

// A file or a folder of the tree: 32 bytes, its name in the tree's name table.
struct MountNode {
    size_t entry = MOUNT_NO_ENTRY;  // a file: the index of the entry it shows
    uint32_t name_at = 0;           // its own component: names[name_at], name_size bytes and a zero
    uint32_t name_size = 0;         // ("" for the root)
    uint32_t parent = 0;            // the folder it is in (the root: itself)
    uint32_t place = 0;             // its position among the folder's children
    uint32_t first_child = 0;       // a folder: its nodes are children[first_child], child_count of
    uint32_t child_count = 0;       // them, in the order the directory first names them
    bool folder = false;            // a folder, else a file
};

// An entry that the tree leaves out, as extract leaves it unwritten.
struct MountLeftOut {
    size_t entry = 0;
    std::string path;  // where it would go ("" when its name gives no path)
    std::string why;   // "name leaves the folder", a conversion's reason, ...
};

struct MountTree {
    std::vector<MountNode> nodes;        // nodes[0] is the root folder
    std::string names;                   // every node's name, each followed by a zero byte
    std::vector<uint32_t> children;      // the folders' children, folder after folder
    std::vector<uint32_t> name_index;    // an open-addressed index: node + 1 by (its folder, its name), 0 empty
    std::vector<MountLeftOut> left_out;  // in directory order
};

// The reasons an entry is left out beside output_path_of_entry's own.
constexpr const char* MOUNT_WHY_FILE_IN_THE_WAY = "a file of that name is in the way of its folder";
constexpr const char* MOUNT_WHY_FOLDER_IN_THE_WAY = "a folder of that name is in the way";
constexpr const char* MOUNT_WHY_TOO_MANY = "more names than one mount holds";
constexpr const char* MOUNT_WHY_FLAT_SLASH = "holds '/', which makes a folder (--flat makes none)";

// Builds the tree for entries, in directory order, as extract writes them one after another
// into an empty folder: an entry of stored size 0 holds no file and is passed over; a name
// output_path_of_entry refuses is left out with its reason; a later entry of the same path
// takes the file's place (extract's last write wins); an entry whose folder is already a file,
// or whose path is already a folder, is left out (extract cannot write it either). With flat
// each file is the one extract --flat writes into an empty folder (flat_file_in_empty_folder:
// "./x" is x) and no folder is made: a path that needs a folder is left out.
void build_mount_tree(const NameConverter& names, const std::vector<PacEntry>& entries, bool flat, MountTree& tree);

// The node of a path as FUSE gives it ("/", "/a/b.txt"); MOUNT_NO_ENTRY when there is none.
size_t find_mount_node(const MountTree& tree, const char* path);

// The child of folder named name; MOUNT_NO_ENTRY when there is none (a lookup: one probe of the
// index, whatever the folder's size).
size_t find_mount_child(const MountTree& tree, size_t folder, std::string_view name);

// A node's own name, and the same as a C string (for FUSE's listings).
std::string_view mount_node_name(const MountTree& tree, size_t node);
const char* mount_node_c_name(const MountTree& tree, size_t node);

// A folder's children, in order.
std::span<const uint32_t> mount_children(const MountTree& tree, size_t folder);

// A node's path in the tree ("a/b.txt"; "" for the root), as the log names its file.
std::string mount_node_path(const MountTree& tree, size_t node);

// The memory the tree holds: its nodes with their names, the folders' lists and the index.
uint64_t mount_tree_bytes(const MountTree& tree);
