#include "mount_tree.h"

#include <algorithm>

namespace {

// child_of's answer when the tree can take no more nodes.
constexpr size_t MOUNT_FULL = SIZE_MAX - 1;

size_t name_hash(size_t folder, std::string_view name)
{
    uint64_t h = 1469598103934665603ull ^ (uint64_t{folder} * 0x9E3779B97F4A7C15ull);
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
}

// Puts node into the index (which has room).
void index_node(MountTree& tree, size_t node)
{
    const size_t mask = tree.name_index.size() - 1;
    size_t at = name_hash(tree.nodes[node].parent, mount_node_name(tree, node)) & mask;
    while (tree.name_index[at] != 0) at = (at + 1) & mask;
    tree.name_index[at] = static_cast<uint32_t>(node + 1);
}

// The child of folder named name, made when missing: a folder when folder_wanted, else a
// file. MOUNT_NO_ENTRY when a node of that name is there but of the other kind.
size_t child_of(MountTree& tree, size_t folder, std::string_view name, bool folder_wanted)
{
    const size_t found = find_mount_child(tree, folder, name);
    if (found != MOUNT_NO_ENTRY) return tree.nodes[found].folder == folder_wanted ? found : MOUNT_NO_ENTRY;
    // The table's offsets and the node numbers are 32 bits.
    if (tree.nodes.size() >= UINT32_MAX / 4 || tree.names.size() + name.size() >= UINT32_MAX - 1) return MOUNT_FULL;
    MountNode node;
    node.name_at = static_cast<uint32_t>(tree.names.size());
    node.name_size = static_cast<uint32_t>(name.size());
    tree.names.append(name);
    tree.names.push_back('\0');
    node.folder = folder_wanted;
    node.parent = static_cast<uint32_t>(folder);
    node.place = tree.nodes[folder].child_count++;
    const size_t index = tree.nodes.size();
    tree.nodes.push_back(node);
    // At most half full: twice the room, everything indexed again.
    if (2 * tree.nodes.size() > tree.name_index.size()) {
        size_t size = 16;
        while (size < 4 * tree.nodes.size()) size *= 2;
        tree.name_index.assign(size, 0);
        for (size_t k = 1; k < tree.nodes.size(); ++k) index_node(tree, k);
    } else {
        index_node(tree, index);
    }
    return index;
}

// The components of a path joined by '/'.
std::vector<std::string_view> components_of(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    parts.push_back(path.substr(start));
    return parts;
}

// Places entry i at path (components joined by '/'), or gives the reason it cannot go there.
std::string place_entry(MountTree& tree, size_t i, const std::string& path)
{
    const std::vector<std::string_view> parts = components_of(path);
    // The folders first: an existing file of a folder's name stops the entry, as a file where
    // extract would make a folder makes its write fail.
    for (size_t k = 0, at = 0; k + 1 < parts.size(); ++k) {
        at = find_mount_child(tree, at, parts[k]);
        if (at == MOUNT_NO_ENTRY) break;
        if (!tree.nodes[at].folder) return MOUNT_WHY_FILE_IN_THE_WAY;
    }
    size_t folder = 0;
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        folder = child_of(tree, folder, parts[k], true);
        if (folder == MOUNT_FULL) return MOUNT_WHY_TOO_MANY;
    }
    const size_t file = child_of(tree, folder, parts.back(), false);
    if (file == MOUNT_FULL) return MOUNT_WHY_TOO_MANY;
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
    tree.names.push_back('\0');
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
    // The folders' lists: each folder's children are the nodes made in it, in the order made.
    uint32_t next = 0;
    for (MountNode& node : tree.nodes) {
        node.first_child = next;
        next += node.child_count;
    }
    tree.children.assign(next, 0);
    std::vector<uint32_t> filled(tree.nodes.size(), 0);
    for (size_t k = 1; k < tree.nodes.size(); ++k) {
        const uint32_t parent = tree.nodes[k].parent;
        tree.children[tree.nodes[parent].first_child + filled[parent]++] = static_cast<uint32_t>(k);
    }
}

size_t find_mount_child(const MountTree& tree, size_t folder, std::string_view name)
{
    if (tree.name_index.empty()) return MOUNT_NO_ENTRY;
    const size_t mask = tree.name_index.size() - 1;
    for (size_t at = name_hash(folder, name) & mask; tree.name_index[at] != 0; at = (at + 1) & mask) {
        const size_t node = tree.name_index[at] - 1;
        if (tree.nodes[node].parent == folder && mount_node_name(tree, node) == name) return node;
    }
    return MOUNT_NO_ENTRY;
}

size_t find_mount_node(const MountTree& tree, const char* path)
{
    std::string_view rest = path;
    if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
    if (rest.empty()) return 0;
    size_t node = 0;
    for (std::string_view part : components_of(rest)) {
        if (!tree.nodes[node].folder) return MOUNT_NO_ENTRY;
        node = find_mount_child(tree, node, part);
        if (node == MOUNT_NO_ENTRY) return MOUNT_NO_ENTRY;
    }
    return node;
}

std::string mount_node_path(const MountTree& tree, size_t node)
{
    std::string path;
    for (; node != 0; node = tree.nodes[node].parent) {
        const std::string name(mount_node_name(tree, node));
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}

uint64_t mount_tree_bytes(const MountTree& tree)
{
    return tree.nodes.capacity() * sizeof(MountNode) + tree.names.capacity() +
           (tree.name_index.capacity() + tree.children.capacity()) * sizeof(uint32_t);
}

std::string_view mount_node_name(const MountTree& tree, size_t node)
{
    return std::string_view(tree.names).substr(tree.nodes[node].name_at, tree.nodes[node].name_size);
}

const char* mount_node_c_name(const MountTree& tree, size_t node)
{
    return tree.names.c_str() + tree.nodes[node].name_at;
}

std::span<const uint32_t> mount_children(const MountTree& tree, size_t folder)
{
    const MountNode& node = tree.nodes[folder];
    return std::span<const uint32_t>(tree.children).subspan(node.first_child, node.child_count);
}
