/*
 * Converts names between the bytes an archive entry holds and file paths in the host's character
 * set. A name is first cut into components, each is converted on its own, and the parts are joined
 * again with a chosen separator. For look-up, entry_match_key and file_match_key both join with
 * '/', so names that differ only in separators or "." components meet in the map that
 * build_entry_index fills and find_entries reads. output_path_of_entry checks a name both before
 * and after conversion.
 */
#include "entry_names.h"

#include "pac_names.h"
#include "pac_writer.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Cuts name at its separators; dbcs: a '\\' right after a code page 932 lead byte belongs to
// that character.
NameParts split_name(const std::string& name, bool dbcs)
{
    NameParts parts;
    parts.absolute = !name.empty() && is_separator(name[0]);
    std::string component;
    char before = 0;  // the first separator since the last component kept
    // Runs at each separator and once at the end, dropping empty and "." components but keeping
    // "..". There is one separator fewer than components: "a\.//b" gives "a" and "b" with '\'
    // between them.
    auto finish = [&] {
        if (!component.empty() && component != ".") {
            if (!parts.components.empty()) parts.separators.push_back(before != 0 ? before : '/');
            parts.components.push_back(component);
            before = 0;
        }
        component.clear();
    };
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The pair is copied whole because a trail byte can equal '\': 0x95 0x5C stays one
        // character and does not cut the name.
        if (dbcs && i + 1 < name.size() && cp932_lead_byte(static_cast<unsigned char>(c)) &&
            cp932_trail_byte(static_cast<unsigned char>(name[i + 1]))) {
            component += c;
            component += name[++i];
        } else if (is_separator(c)) {
            finish();
            // Must follow finish(), which resets before when it keeps a component.
            if (before == 0) before = c;
        } else {
            component += c;
        }
    }
    finish();
    return parts;
}

// The components converted from code page 932 to the file names' character set.
bool components_as_files(const NameConverter& names, NameParts& parts, std::string& why)
{
    // A failure leaves the earlier components already converted, so the callers give up parts on
    // false.
    for (std::string& component : parts.components) {
        std::string file;
        if (!file_name_of_entry(names, component, file, why)) return false;
        component = file;
    }
    return true;
}

}  // namespace

NameParts split_entry_name(const std::string& name) { return split_name(name, true); }

NameParts split_file_name(const std::string& name, NameCharset charset)
{
    // Outside NAMES_RAW a '\' separates whatever byte precedes it.
    return split_name(name, charset == NAMES_RAW);
}

std::string join_name_parts(const NameParts& parts, char separator)
{
    std::string joined;
    for (size_t k = 0; k < parts.components.size(); ++k) {
        // Separator 0 keeps the name's own separators. A leading one is not put back, so callers
        // that need it look at parts.absolute.
        if (k > 0) joined += separator != 0 ? separator : parts.separators[k - 1];
        joined += parts.components[k];
    }
    return joined;
}

char archive_separator(const std::vector<PacEntry>& entries)
{
    for (const PacEntry& e : entries) {
        const NameParts parts = split_entry_name(pac_entry_name(e));
        // The first entry with two or more components decides; a lone leading separator does not
        // count.
        if (!parts.separators.empty()) return parts.separators[0];
    }
    return '/';
}

char separator_byte(EntrySeparator separator)
{
    switch (separator) {
    case ENTRY_SEPARATOR_SLASH:
        return '/';
    case ENTRY_SEPARATOR_BACKSLASH:
        return '\\';
    case ENTRY_SEPARATOR_AS_GIVEN:
        break;
    }
    // 0 tells join_name_parts to keep each name's own separators.
    return 0;
}

bool separator_from_option(const std::string& text, EntrySeparator& separator)
{
    if (text == "slash" || text == "/") {
        separator = ENTRY_SEPARATOR_SLASH;
        return true;
    }
    if (text == "backslash" || text == "\\") {
        separator = ENTRY_SEPARATOR_BACKSLASH;
        return true;
    }
    return false;
}

bool entry_match_key(const NameConverter& names, const std::string& entry, std::string& key, std::string& why)
{
    NameParts parts = split_entry_name(entry);
    if (!components_as_files(names, parts, why)) return false;
    // A leading separator is lost here, so "/a/b" and "a/b" share the key "a/b".
    key = join_name_parts(parts, '/');
    return true;
}

std::string file_match_key(const std::string& file, NameCharset charset)
{
    return join_name_parts(split_file_name(file, charset), '/');
}

bool entry_name_of_file_name(const NameConverter& names, const std::string& file, char separator, std::string& entry,
                             std::string& why)
{
    NameParts parts = split_file_name(file, names.charset);
    for (std::string& component : parts.components) {
        std::string converted;
        if (!entry_name_of_file(names, component, converted, why)) return false;
        component = converted;
    }
    entry = join_name_parts(parts, separator);
    // absolute is set only when file[0] is a separator, so that byte can be reused.
    if (parts.absolute) entry.insert(entry.begin(), separator != 0 ? separator : file[0]);
    return true;
}

bool output_path_of_entry(const NameConverter& names, const std::string& entry, bool flat, std::string& path,
                          std::string& why)
{
    NameParts parts = split_entry_name(entry);
    // Any ".." is refused, even in "a/../b", which would end inside the folder.
    bool leaves = entry.empty() || parts.absolute || parts.components.empty() || pac_name_escapes(entry);
    for (const std::string& component : parts.components) leaves = leaves || component == "..";
    if (leaves) {
        why = "name leaves the folder";
        return false;
    }
    if (flat) {
        // Flat converts the entry uncut, separators included.
        if (!shown_name_of_entry(names, entry, path, why)) return false;
    } else {
        if (!components_as_files(names, parts, why)) return false;
        path = join_name_parts(parts, '/');
    }
    // What the conversion made must not leave either (a Windows rule may also refuse it).
    if (pac_name_escapes(path) || split_file_name(path, names.charset).absolute) {
        why = "name leaves the folder";
        return false;
    }
    // The path is cut again under the file names' own rule, which may separate at a '\' that the
    // first cut kept inside a character.
    for (const std::string& component : split_file_name(path, names.charset).components) {
        if (component == "..") {
            why = "name leaves the folder";
            return false;
        }
    }
    return true;
}

std::string entry_refusal_of_file(const std::string& file, const std::string& name)
{
    std::string why = pac_name_refusal(name);
    const bool from_root = !file.empty() && (file[0] == '/' || (HOST_BACKSLASH_SEPARATES && file[0] == '\\'));
    const bool drive = file.size() >= 2 && file[1] == ':' &&
                       ((file[0] >= 'A' && file[0] <= 'Z') || (file[0] >= 'a' && file[0] <= 'z'));
    // The hint only extends a refusal; an empty result still means the name is accepted.
    if (!why.empty() && (from_root || drive)) why += " (give -C DIR and a path beneath it)";
    return why;
}

bool shown_name_of_entry(const NameConverter& names, const std::string& entry, std::string& shown, std::string& why)
{
    return file_name_of_entry(names, entry, shown, why);
}

std::string case_folded_path(const std::string& path)
{
    std::string folded = path;
    for (size_t i = 0; i < folded.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(folded[i]);
        // Trail bytes can fall in 'A' to 'Z', so the pair 0x83 0x41 is skipped whole, while "AB"
        // becomes "ab".
        if (i + 1 < folded.size() && cp932_lead_byte(b) &&
            cp932_trail_byte(static_cast<unsigned char>(folded[i + 1]))) {
            ++i;
        } else if (b >= 'A' && b <= 'Z') {
            folded[i] = static_cast<char>(b - 'A' + 'a');
        }
    }
    return folded;
}

void build_entry_index(const NameConverter& names, const std::vector<PacEntry>& entries, EntryIndex& index)
{
    index.by_key.clear();
    index.by_key.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string key, why;
        // Entries whose names cannot be converted are left out. Entries with the same key are
        // listed together in archive order.
        if (entry_match_key(names, pac_entry_name(entries[i]), key, why)) index.by_key[key].push_back(i);
    }
}

const std::vector<size_t>* find_entries(const EntryIndex& index, const std::string& key)
{
    auto found = index.by_key.find(key);
    // The pointer refers into the index and is invalid once build_entry_index clears it.
    return found == index.by_key.end() ? nullptr : &found->second;
}
