// The folder tree that arcpack mount shows for an archive: the files extract would write, at
// the paths it would write them to (output_path_of_entry, entry_names.h), with the folders
// their names make. Built once from the directory; needs nothing of FUSE, so that it can be
// tested alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "entry_names.h"
#include "pac_format.h"

constexpr size_t MOUNT_NO_ENTRY = SIZE_MAX;

// A file or a folder of the tree.
struct MountNode {
    std::string name;               // its own component ("" for the root)
    bool folder = false;            // a folder, else a file
    size_t entry = MOUNT_NO_ENTRY;  // a file: the index of the entry it shows
    std::vector<size_t> children;   // a folder: its nodes, in the order the directory first names them
    size_t parent = 0;              // the folder it is in (the root: itself)
    size_t place = 0;               // its position among the folder's children
};

// An entry that the tree leaves out, as extract leaves it unwritten.
struct MountLeftOut {
    size_t entry = 0;
    std::string path;  // where it would go ("" when its name gives no path)
    std::string why;   // "name leaves the folder", a conversion's reason, ...
};

struct MountTree {
    std::vector<MountNode> nodes;                     // nodes[0] is the root folder
    std::unordered_map<std::string, size_t> by_path;  // "a/b.txt" -> node; "" is the root
    std::vector<MountLeftOut> left_out;               // in directory order
};

// The reasons an entry is left out beside output_path_of_entry's own.
constexpr const char* MOUNT_WHY_FILE_IN_THE_WAY = "a file of that name is in the way of its folder";
constexpr const char* MOUNT_WHY_FOLDER_IN_THE_WAY = "a folder of that name is in the way";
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
