/*
 * Turns archive entry names into file names, keys and refusals, and finds entries by the names a
 * user types. Names are cut into components first and converted between code page 932 and UTF-8
 * afterwards, so a 0x5C inside a double-byte character is not taken for a folder separator. The
 * match keys join those components with '/', which lets names that differ only in separators or
 * "." components meet. An EntryIndex has to be filled by build_entry_index before find_entries or
 * entries_selected can look anything up, and both fold case as the index was told to. The
 * functions that can refuse a name return the reason as text for the caller to print.
 */
#include "entry_names.h"

#include <string_view>

#include "pac_names.h"
#include "pac_writer.h"
#include "platform.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// How names in a charset make characters.
PacNameCharacters characters_of(NameCharset charset)
{
    // Raw names count as code page 932, so a double-byte character is one character for '?' and
    // brackets.
    return charset == NAMES_UTF8 ? PAC_CHARACTERS_UTF8 : PAC_CHARACTERS_CP932;
}

// Cuts name at its separators; dbcs: a '\\' right after a code page 932 lead byte belongs to
// that character.
NameParts split_name(const std::string& name, bool dbcs)
{
    // A name such as "a\b//./c" gives the components a, b, c and the separators '\\' and '/':
    // empty and "." components vanish, and the first separator of each run is the one kept. With n
    // components there are n - 1 separators, which join_name_parts relies on. ".." stays a
    // component, so callers have to test for it.
    NameParts parts;
    parts.absolute = !name.empty() && is_separator(name[0]);
    std::string component;
    char before = 0;  // the first separator since the last component kept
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
        // The pair is copied whole before the separator test. The bytes 0x83 0x5C, for example,
        // are one character, and without this its second byte would cut the component in two.
        if (dbcs && i + 1 < name.size() && cp932_lead_byte(static_cast<unsigned char>(c)) &&
            cp932_trail_byte(static_cast<unsigned char>(name[i + 1]))) {
            component += c;
            component += name[++i];
        } else if (is_separator(c)) {
            finish();
            if (before == 0) before = c;
        } else {
            component += c;
        }
    }
    // The last component has no separator behind it, so it is closed here.
    finish();
    return parts;
}

// The components converted from code page 932 to the file names' character set.
bool components_as_files(const NameConverter& names, NameParts& parts, std::string& why)
{
    // On failure the components before the bad one are already converted, so the caller must drop
    // parts.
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
    // UTF-8 never has 0x5C inside a multi-byte character, so there each '\\' is a separator; raw
    // names need the double-byte test.
    return split_name(name, charset == NAMES_RAW);
}

std::string join_name_parts(const NameParts& parts, char separator)
{
    std::string joined;
    for (size_t k = 0; k < parts.components.size(); ++k) {
        // A separator of 0 keeps each boundary's own byte: separators[k - 1] stood between
        // components k - 1 and k. A leading separator is not put back; parts.absolute is the only
        // record of it.
        if (k > 0) joined += separator != 0 ? separator : parts.separators[k - 1];
        joined += parts.components[k];
    }
    return joined;
}

char archive_separator(const std::vector<PacEntry>& entries)
{
    // The first entry with two or more components decides. A leading separator alone, as in "/a",
    // leaves separators empty and does not count.
    for (const PacEntry& e : entries) {
        const NameParts parts = split_entry_name(pac_entry_name(e));
        if (!parts.separators.empty()) return parts.separators[0];
    }
    return '\\';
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
    // 0 is the value join_name_parts takes for "keep the name's own separators".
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
    // separator is left as it was, so a default set by the caller survives an unknown word.
    return false;
}

bool entry_match_key(const NameConverter& names, const std::string& entry, std::string& key, std::string& why)
{
    // "a\.\b" and "a/b" both become the key "a/b", and "/a" shares its key with "a". Splitting has
    // to come before the conversion, since only the code page 932 bytes show which '\\' belongs to
    // a character.
    NameParts parts = split_entry_name(entry);
    if (!components_as_files(names, parts, why)) return false;
    key = join_name_parts(parts, '/');
    return true;
}

std::string file_match_key(const std::string& file, NameCharset charset)
{
    // The counterpart of entry_match_key for a name already in the files' character set: nothing
    // is converted, so it cannot fail.
    return join_name_parts(split_file_name(file, charset), '/');
}

bool entry_name_of_file_name(const NameConverter& names, const std::string& file, char separator, std::string& entry,
                             std::string& why)
{
    // The file name is split in its own character set and each component converted alone, so a
    // 0x5C that the conversion produces inside a character is not mistaken for a separator.
    NameParts parts = split_file_name(file, names.charset);
    for (std::string& component : parts.components) {
        std::string converted;
        if (!entry_name_of_file(names, component, converted, why)) return false;
        component = converted;
    }
    entry = join_name_parts(parts, separator);
    // The join dropped the leading separator, so it is put back for an absolute name: "/a/./b"
    // with '\\' becomes "\a\b". With separator 0 the file's own first byte is used.
    if (parts.absolute) entry.insert(entry.begin(), separator != 0 ? separator : file[0]);
    return true;
}

bool entry_name_verdict(const NameConverter& names, const std::string& entry, PacNameVerdict& verdict, std::string& why,
                        unsigned rules)
{
    // Two passes: the entry's bytes are judged with no extra rules first, then, if they are sound
    // and rules are asked for, the name the file would get. A true result only means that a
    // verdict was reached, so callers still have to look at verdict.fault; false means the name
    // has no UTF-8 form, with the reason in why.
    verdict = pac_name_verdict(entry, 0);
    if (verdict.fault != PAC_NAME_SOUND || rules == 0) return true;
    if (names.charset == NAMES_RAW) {
        verdict = pac_name_verdict(entry, rules, PAC_CHARACTERS_HOST);
        return true;
    }
    std::string file;
    if (!file_name_of_entry(names, entry, file, why)) return false;
    verdict = pac_name_verdict(file, rules, PAC_CHARACTERS_UTF8);
    return true;
}

std::string entry_fault_text(const PacNameVerdict& verdict)
{
    if (verdict.fault == PAC_NAME_LEAVES) return "name leaves the folder";
    std::string text = pac_name_fault_text(verdict);
    if (verdict.fault == PAC_NAME_NO_EXACT_FORM) text += " (give --names utf8)";
    return text;
}

bool output_path_of_entry(const NameConverter& names, const std::string& entry, bool flat, std::string& path,
                          std::string& why, unsigned rules)
{
    // Refuses by steps, cheapest first, then builds the path and checks it again. path may already
    // be written when the last check fails, so it is to be used only after a true result.
    NameParts parts = split_entry_name(entry);
    // An entry of nothing but separators and "." components ("." or "./.") leaves nothing: it
    // names no file, as verify says of it.
    if (!entry.empty() && !parts.absolute && parts.components.empty()) {
        why = "name names no file";
        return false;
    }
    // The empty name and an absolute one are reported as leaving the folder. So is any "..", even
    // in "sub/../a.txt", which would end up inside it.
    bool leaves = entry.empty() || parts.absolute || parts.components.empty();
    for (const std::string& component : parts.components) leaves = leaves || component == "..";
    PacNameVerdict verdict;
    // verdict is filled only when leaves is false; the next test asks leaves first for that
    // reason.
    if (!leaves && !entry_name_verdict(names, entry, verdict, why, rules)) return false;
    if (leaves || verdict.fault == PAC_NAME_LEAVES) {
        why = "name leaves the folder";
        return false;
    }
    if (verdict.fault != PAC_NAME_SOUND) {
        why = entry_fault_text(verdict);
        return false;
    }
    if (flat) {
        // Flat output converts the name in one piece, so its separators stay in path as they stand
        // instead of becoming '/'.
        if (!shown_name_of_entry(names, entry, path, why)) return false;
    } else {
        if (!components_as_files(names, parts, why)) return false;
        path = join_name_parts(parts, '/');
    }
    // What the conversion made must not leave either.
    const NameParts made = split_file_name(path, names.charset);
    bool made_leaves = pac_name_escapes(path, 0) || made.absolute;
    for (const std::string& component : made.components) made_leaves = made_leaves || component == "..";
    if (made_leaves) {
        why = "name leaves the folder";
        return false;
    }
    return true;
}

bool flat_file_in_empty_folder(const std::string& path, NameCharset charset, std::string& file)
{
    // Yields the one real component when everything before it is empty or ".": "./a.txt" and
    // "/a.txt" give "a.txt", while "sub/a.txt" and "sub/" give false. The loop runs to k ==
    // path.size() so that the end closes the last component as a separator would.
    size_t start = 0;
    for (size_t k = 0; k <= path.size(); ++k) {
        const unsigned char b = k < path.size() ? static_cast<unsigned char>(path[k]) : 0;
        // Where '\\' separates, a code page 932 character's second byte does not.
        if (HOST_BACKSLASH_SEPARATES && charset == NAMES_RAW && k + 1 < path.size() && cp932_lead_byte(b) &&
            cp932_trail_byte(static_cast<unsigned char>(path[k + 1]))) {
            // k + 1 is still inside path here, so skipping the pair cannot jump over the final
            // round at path.size().
            ++k;
            continue;
        }
        const bool separator = b == '/' || (HOST_BACKSLASH_SEPARATES && b == '\\');
        if (!separator && k < path.size()) continue;
        const std::string component = path.substr(start, k - start);
        if (k == path.size()) {
            if (component.empty() || component == ".") return false;
            file = component;
            return true;
        }
        if (!component.empty() && component != ".") return false;
        start = k + 1;
    }
    return false;
}

std::string entry_name_refusal(const NameConverter& names, const std::string& name, unsigned rules)
{
    // An empty result means the name is accepted.
    std::string why = pac_name_refusal(name);
    if (!why.empty()) return why;
    PacNameVerdict verdict;
    if (!entry_name_verdict(names, name, verdict, why, rules)) return why;
    return verdict.fault == PAC_NAME_SOUND ? "" : entry_fault_text(verdict);
}

std::string entry_refusal_of_file(const NameConverter& names, const std::string& file, const std::string& name)
{
    // A FILE such as "." has no component left and so makes an empty name.
    if (name.empty() && !file.empty()) return "name names no file";
    if (std::string why = pac_name_refusal(name); !why.empty()) {
        const bool from_root = !file.empty() && (file[0] == '/' || (HOST_BACKSLASH_SEPARATES && file[0] == '\\'));
        const bool drive = file.size() >= 2 && file[1] == ':' &&
                           ((file[0] >= 'A' && file[0] <= 'Z') || (file[0] >= 'a' && file[0] <= 'z'));
        // A relative FILE that climbs above the current folder ("../ref/a.txt") is beneath a
        // folder that -C can name; one that only passes through ".." ("sub/../a.txt") is not.
        int depth = 0;
        // climbs stays set once depth has gone below 0: "a/../../b" counts 1, 0, -1, 0 and climbs,
        // while "sub/../a.txt" counts 1, 0, 1 and does not.
        bool climbs = false;
        for (const std::string& component : split_file_name(file, names.charset).components) {
            depth += component == ".." ? -1 : 1;
            climbs = climbs || depth < 0;
        }
        if (from_root || drive || climbs) why += " (give -C DIR and a path beneath it)";
        return why;
    }
    return entry_name_refusal(names, name);
}

bool shown_name_of_entry(const NameConverter& names, const std::string& entry, std::string& shown, std::string& why)
{
    return file_name_of_entry(names, entry, shown, why);
}

std::string message_name_of_entry(const NameConverter& names, const std::string& entry)
{
    // Always gives some text, so a message about an unconvertible name can still show it. Bytes
    // from 0x80 up are then written as \xNN, 0x83 as "\x83", which keeps the text valid UTF-8.
    std::string shown, why;
    if (shown_name_of_entry(names, entry, shown, why)) return shown;
    if (names.charset != NAMES_UTF8) return entry;
    static const char HEX[] = "0123456789ABCDEF";
    shown.clear();
    for (const char c : entry) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            shown += c;
        } else {
            shown += "\\x";
            shown += HEX[b >> 4];
            shown += HEX[b & 0x0F];
        }
    }
    return shown;
}

std::string case_folded_path(const std::string& path, NameCharset charset)
{
    std::string folded;
    // The system's own folding is preferred; the loop below is the fallback and folds only the
    // ASCII letters.
    if (io_system_case_fold(path, folded)) return folded;
    folded = path;
    for (size_t i = 0; i < folded.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(folded[i]);
        if (charset == NAMES_RAW && i + 1 < folded.size() && cp932_lead_byte(b) &&
            cp932_trail_byte(static_cast<unsigned char>(folded[i + 1]))) {
            // A trail byte can lie between 'A' and 'Z' (0x83 0x41 is one character); folding it
            // would turn the character into another.
            ++i;
        } else if (b >= 'A' && b <= 'Z') {
            folded[i] = static_cast<char>(b - 'A' + 'a');
        }
    }
    return folded;
}

void build_entry_index(const NameConverter& names, const std::vector<PacEntry>& entries, EntryIndex& index, bool fold)
{
    index.by_key.clear();
    index.by_folder.clear();
    index.by_key.reserve(entries.size());
    // keys and characters run parallel to entries, so position i means the same entry in all
    // three.
    index.keys.assign(entries.size(), "");
    index.characters.assign(entries.size(), std::u32string());
    // fold and charset must be set before the loop, because compared_key reads them from the
    // index.
    index.fold = fold;
    index.charset = names.charset;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string key, why;
        // An entry whose name does not convert keeps an empty key and stays out of both maps, so
        // the positions of the others do not shift.
        if (!entry_match_key(names, pac_entry_name(entries[i]), key, why)) continue;
        key = compared_key(index, key);
        // Entries with the same key are all kept, in archive order.
        index.by_key[key].push_back(i);
        // "a/b/c" is filed under "a" and "a/b", so naming a folder finds everything beneath it
        // without a scan.
        for (size_t at = key.find('/'); at != std::string::npos; at = key.find('/', at + 1))
            index.by_folder[key.substr(0, at)].push_back(i);
        index.characters[i] = pac_name_characters(key, characters_of(index.charset));
        index.keys[i] = key;
    }
}

std::string compared_key(const EntryIndex& index, const std::string& key)
{
    // Keys are stored and looked up through this one function; a lookup that went round it would
    // miss entries in a folding index.
    return index.fold ? case_folded_path(key, index.charset) : key;
}

const std::vector<size_t>* find_entries(const EntryIndex& index, const std::string& key)
{
    // The result points into the index and is invalid once build_entry_index runs on it again.
    auto found = index.by_key.find(compared_key(index, key));
    return found == index.by_key.end() ? nullptr : &found->second;
}

std::vector<std::string> folder_keys_of(const std::string& key)
{
    // Outermost first: "a/b/c" gives "a", "a/b", and a key without '/' gives none. These are the
    // same cuts build_entry_index files entries under.
    std::vector<std::string> folders;
    for (size_t at = key.find('/'); at != std::string::npos; at = key.find('/', at + 1))
        folders.push_back(key.substr(0, at));
    return folders;
}

bool has_wildcards(const std::string& name) { return name.find_first_of("*?[") != std::string::npos; }

namespace {

// A bracket expression's end: behind its ']', none (a plain '['), or a range cut off by the
// pattern's end ("[a-"), which fnmatch takes for a pattern that matches nothing.
constexpr size_t BRACKET_UNCLOSED = std::string::npos;
constexpr size_t BRACKET_BROKEN = std::string::npos - 1;

// Matches the bracket expression at pattern[p] ('[') against the character c; returns its end.
size_t bracket_end(const std::u32string& pattern, size_t p, char32_t c, bool& matched)
{
    // matched is written only when a real end is returned, so the caller has to test the two
    // special values before using it.
    size_t q = p + 1;
    const bool negated = q < pattern.size() && (pattern[q] == '!' || pattern[q] == '^');
    if (negated) ++q;
    bool in_set = false;
    // first lets a ']' directly behind '[' or '[!' be a member instead of the end, as in "[]a]".
    for (bool first = true; q < pattern.size() && (first || pattern[q] != ']'); first = false) {
        const char32_t low = pattern[q];
        if (q + 2 == pattern.size() && pattern[q + 1] == '-') return BRACKET_BROKEN;
        // A '-' just before the closing ']' stands for itself: "[a-]" holds 'a' and '-'.
        if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
            in_set = in_set || (c >= low && c <= pattern[q + 2]);
            q += 3;
        } else {
            in_set = in_set || c == low;
            ++q;
        }
    }
    if (q >= pattern.size()) return BRACKET_UNCLOSED;
    // A '/' is refused even by a negated set, so "[!a]" cannot cross into the next folder.
    matched = c != '/' && in_set != negated;
    return q + 1;
}

bool characters_match(const std::u32string& pattern, std::u32string_view key)
{
    // The last '*' met and where the key stood then: on a mismatch the star takes one
    // character more, unless that character is a '/', which no star crosses.
    size_t p = 0, k = 0;
    size_t star = std::string::npos, star_key = 0;
    while (k < key.size()) {
        bool advanced = false;
        if (p < pattern.size()) {
            const char32_t c = pattern[p];
            if (c == '*') {
                // The star first stands for nothing; star marks the pattern position to come back
                // to. With "*ab" against "aab", 'b' fails at the second 'a', the star takes the
                // first 'a', and the retry from there matches.
                star = ++p;
                star_key = k;
                continue;
            }
            if (c == '?') {
                advanced = key[k] != '/';
                if (advanced) ++p;
            } else if (c == '[') {
                bool matched = false;
                const size_t end = bracket_end(pattern, p, key[k], matched);
                if (end == BRACKET_BROKEN) return false;
                // An unclosed '[' is an ordinary character and matches only itself.
                advanced = end == BRACKET_UNCLOSED ? key[k] == '[' : matched;
                if (advanced) p = end == BRACKET_UNCLOSED ? p + 1 : end;
            } else {
                advanced = key[k] == c;
                if (advanced) ++p;
            }
        }
        if (advanced) {
            ++k;
        } else if (star != std::string::npos && key[star_key] != '/') {
            p = star;
            k = ++star_key;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The key is used up, so the pattern must be too; only trailing stars may be left over,
    // standing for nothing.
    return p == pattern.size();
}

}  // namespace

bool wildcard_match(const std::string& pattern, const std::string& key, NameCharset charset)
{
    // The whole key has to match, and no case is folded here; a caller that wants folding passes
    // both sides folded.
    return characters_match(pac_name_characters(pattern, characters_of(charset)),
                            pac_name_characters(key, characters_of(charset)));
}

std::vector<size_t> entries_selected(const EntryIndex& index, const std::string& name, NameCharset charset)
{
    const std::string key = compared_key(index, file_match_key(name, charset));
    // One flag per entry keeps an entry reached in several ways from being listed twice and
    // returns the positions in archive order. charset should be the one the index was built with,
    // since the stored characters were made with that.
    std::vector<bool> chosen(index.keys.size(), false);
    // The literal name is looked up even when it holds wildcards, so "a[1].txt" finds the entry of
    // exactly that name, which the pattern itself would not match.
    if (auto found = index.by_key.find(key); found != index.by_key.end())
        for (size_t i : found->second) chosen[i] = true;
    if (auto beneath = index.by_folder.find(key); beneath != index.by_folder.end())
        for (size_t i : beneath->second) chosen[i] = true;
    if (has_wildcards(key)) {
        const PacNameCharacters characters = characters_of(charset);
        const std::u32string pattern = pac_name_characters(key, characters);
        // Without a '/' the pattern is matched against every component (a file's name or a
        // folder's, at any depth); with one, or after a leading one, against the whole key and
        // each folder's.
        const bool anywhere = pattern.find(U'/') == std::u32string::npos && !split_file_name(name, charset).absolute;
        for (size_t i = 0; i < index.keys.size(); ++i) {
            // An empty key marks an entry that has no usable name, which "*" would otherwise
            // select.
            if (chosen[i] || index.keys[i].empty()) continue;
            const std::u32string_view entry = index.characters[i];
            for (size_t start = 0, end = 0; !chosen[i] && end != std::u32string::npos; start = end + 1) {
                end = entry.find(U'/', start);
                const size_t from = anywhere ? start : 0;
                const size_t to = end == std::u32string::npos ? entry.size() : end;
                chosen[i] = characters_match(pattern, entry.substr(from, to - from));
            }
        }
    }
    std::vector<size_t> selected;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i]) selected.push_back(i);
    return selected;
}
