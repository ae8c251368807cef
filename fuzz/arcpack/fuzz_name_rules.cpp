// The name rules on arbitrary bytes: the input's first byte picks the character set, the rest
// is a pattern and a key separated by the first zero byte (the key alone when there is none).
// - pac_name_verdict reads every name in every character set without reading outside it; with
//   no rule set it finds a fault exactly when the name leaves the current directory, and the
//   Windows rules never find fewer faults; a reason's text is empty only for a sound name;
// - wildcard_match and the selection never read outside their strings; a key with no wildcard
//   byte matches itself; over ASCII it agrees with fnmatch(3) (FNM_PATHNAME, FNM_NOESCAPE),
//   but for the classes ("[:alpha:]" and the like) that it does not have and an unclosed
//   bracket that the pattern's end cuts off inside a range.
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <string>

#include "entry_names.h"
#include "fuzz_target.h"
#include "output_file.h"
#include "pac_names.h"

namespace {

// fnmatch reads "[.", "[=" and "[:" in a bracket as a collating symbol, an equivalence class
// and a character class, which the kit's matcher does not have.
bool has_classes(const std::string& pattern)
{
    for (size_t at = pattern.find('['); at != std::string::npos; at = pattern.find('[', at + 1))
        if (at + 1 < pattern.size() && strchr(".=:", pattern[at + 1]) != nullptr && pattern[at + 1] != 0) return true;
    return false;
}

// Whether the pattern ends in a '-' inside a bracket that no ']' closes ("[a-", "[[!-"): the
// kit's matcher takes that for a range the end cuts off, which matches nothing; fnmatch does so
// too for "[a-" but reads some such brackets ("[[-", "[[!-") as a plain '[' instead.
bool ends_in_unclosed_range(const std::string& pattern)
{
    if (pattern.empty() || pattern.back() != '-') return false;
    const size_t open = pattern.rfind('[');
    return open != std::string::npos && pattern.find(']', open) == std::string::npos;
}

bool ascii(const std::string& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

void check(bool condition)
{
    if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const NameCharset charset = (data[0] & 1) != 0 ? NAMES_UTF8 : NAMES_RAW;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = rest.find('\0');
    const std::string pattern = cut == std::string::npos ? rest : rest.substr(0, cut);
    const std::string key = cut == std::string::npos ? rest : rest.substr(cut + 1);

    for (const std::string& name : {pattern, key}) {
        const bool leaves = name_leaves_current_directory(name);
        for (PacNameCharacters characters : {PAC_CHARACTERS_HOST, PAC_CHARACTERS_CP932, PAC_CHARACTERS_UTF8}) {
            const PacNameVerdict plain = pac_name_verdict(name, 0, characters);
            const PacNameVerdict windows = pac_name_verdict(name, PAC_NAMES_WINDOWS, characters);
            check((plain.fault != PAC_NAME_SOUND) == leaves);
            check(plain.fault == PAC_NAME_SOUND || windows.fault != PAC_NAME_SOUND);
            check(pac_name_fault_text(windows).empty() == (windows.fault == PAC_NAME_SOUND));
        }
    }

    const bool matched = wildcard_match(pattern, key, charset);
    if (!has_wildcards(key)) check(wildcard_match(key, key, charset));
    if (ascii(pattern) && ascii(key) && key.find('\0') == std::string::npos && !has_classes(pattern) &&
        !ends_in_unclosed_range(pattern))
        check(matched == (fnmatch(pattern.c_str(), key.c_str(), FNM_PATHNAME | FNM_NOESCAPE) == 0));

    // The selection over a few entries named after the key's parts.
    NameConverter names;
    if (!names.open(charset)) return 0;
    std::vector<PacEntry> entries(3);
    const std::string parts[] = {key.substr(0, 63), key.substr(key.size() / 2, 63), "a/" + key.substr(0, 61)};
    for (size_t i = 0; i < entries.size(); ++i) memcpy(entries[i].name, parts[i].data(), parts[i].size());
    for (bool fold : {false, true}) {
        EntryIndex index;
        build_entry_index(names, entries, index, fold);
        for (size_t i : entries_selected(index, pattern, charset)) check(i < entries.size());
    }
    return 0;
}
