/*
 * Builds the path by string handling alone and leaves the question of what exists to the caller's
 * callback, asked first about the plain name, then about numbered ones until one is free.
 */
#include "dropped_archive.h"

std::string dropped_folder_name(const std::string& archive)
{
    const size_t name_at = archive.find_last_of("/\\") + 1;  // 0 when there is no folder part
    const std::string name = archive.substr(name_at);
    const size_t size = name.size();
    std::string stem;
    // Setting bit 0x20 folds ASCII capitals to lower case, so "A.PAC" gives the stem "A".
    if (size >= 4 && name[size - 4] == '.' && (name[size - 3] | 0x20) == 'p' && (name[size - 2] | 0x20) == 'a' &&
        (name[size - 1] | 0x20) == 'c') {
        stem = name.substr(0, size - 4);
        while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
    }
    if (stem.empty()) stem = name + ".files";
    return archive.substr(0, name_at) + stem;
}

std::string dropped_archive_folder(const std::string& archive, const std::function<bool(const std::string&)>& taken)
{
    const std::string folder = dropped_folder_name(archive);
    if (!taken(folder)) return folder;
    // Starts at 2 because the plain name counts as the first.
    for (unsigned n = 2; n <= DROPPED_FOLDER_MAX_NUMBER; ++n) {
        std::string numbered = folder + " (" + std::to_string(n) + ")";
        if (!taken(numbered)) return numbered;
    }
    return "";
}
