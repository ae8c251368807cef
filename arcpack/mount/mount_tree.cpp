#include "mount_tree.h"

namespace {

// The child of folder named name, made when missing: a folder when folder_wanted, else a
// file. MOUNT_NO_ENTRY when a node of that name is there but of the other kind.
size_t child_of(MountTree& tree, size_t folder, const std::string& key, const std::string& name, bool folder_wanted)
{
    auto found = tree.by_path.find(key);
    if (found != tree.by_path.end())
        return tree.nodes[found->second].folder == folder_wanted ? found->second : MOUNT_NO_ENTRY;
    MountNode node;
    node.name = name;
    node.folder = folder_wanted;
    node.parent = folder;
    node.place = tree.nodes[folder].children.size();
    const size_t index = tree.nodes.size();
    tree.nodes.push_back(std::move(node));
    tree.nodes[folder].children.push_back(index);
    tree.by_path.emplace(key, index);
    return index;
}

// Places entry i at path (components joined by '/'), or gives the reason it cannot go there.
std::string place_entry(MountTree& tree, size_t i, const std::string& path)
{
    size_t folder = 0;
    size_t start = 0;
    // The folders first: an existing file of a folder's name stops the entry, as a file where
    // extract would make a folder makes its write fail.
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        auto found = tree.by_path.find(path.substr(0, slash));
        if (found != tree.by_path.end() && !tree.nodes[found->second].folder) return MOUNT_WHY_FILE_IN_THE_WAY;
        start = slash + 1;
    }
    start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        folder = child_of(tree, folder, path.substr(0, slash), path.substr(start, slash - start), true);
        start = slash + 1;
    }
    const size_t file = child_of(tree, folder, path, path.substr(start), false);
    if (file == MOUNT_NO_ENTRY) return MOUNT_WHY_FOLDER_IN_THE_WAY;
    tree.nodes[file].entry = i;  // the later entry of a path wins
    return "";
}

}  // namespace

void build_mount_tree(const NameConverter& names, const std::vector<PacEntry>& entries, bool flat, MountTree& tree)
{
    tree = MountTree{};
    MountNode root;
    root.folder = true;
    tree.nodes.push_back(root);
    tree.by_path.emplace("", 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].stored_size == 0) continue;
        std::string path, why;
        if (!output_path_of_entry(names, pac_entry_name(entries[i]), flat, path, why)) {
            tree.left_out.push_back({i, "", why.empty() ? "cannot be written" : why});
            continue;
        }
        // Flat, the file is the one extract's path lands on in an empty folder.
        std::string file = path;
        if (flat && !flat_file_in_empty_folder(path, names.charset, file)) {
            why = MOUNT_WHY_FLAT_SLASH;
        } else {
            why = place_entry(tree, i, file);
        }
        if (!why.empty()) tree.left_out.push_back({i, path, why});
    }
}

size_t find_mount_node(const MountTree& tree, const char* path)
{
    std::string key = path;
    if (!key.empty() && key[0] == '/') key.erase(0, 1);
    auto found = tree.by_path.find(key);
    return found == tree.by_path.end() ? MOUNT_NO_ENTRY : found->second;
}
