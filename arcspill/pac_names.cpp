#include "pac_names.h"

#include <cstring>

#include "output_file.h"

#ifdef _WIN32
#include <windows.h>

#include "platform.h"
#endif

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Whether Windows' ANSI file functions take name[i] and name[i + 1] as one character.
bool windows_double_byte(const std::string& name, size_t i)
{
    if (i + 1 >= name.size()) return false;
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    const unsigned char trail = static_cast<unsigned char>(name[i + 1]);
#ifdef _WIN32
    // UTF-8 names reach the wide functions, which split at every separator.
    if (io_name_encoding() == IO_NAMES_UTF8) return false;
    if (GetACP() != 932) return IsDBCSLeadByte(lead) && trail != 0;
#endif
    return cp932_lead_byte(lead) && cp932_trail_byte(trail);
}

// A byte Windows keeps out of file names (':' is tested on the whole name).
bool windows_reserved_byte(char c) { return (c >= 0x01 && c <= 0x1F) || (c != 0 && strchr("<>\"|?*", c) != nullptr); }

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the component name[start, end) is one that Windows opens as a device: the part
// before its first dot, trailing spaces dropped, is a device name.
bool windows_device(const std::string& name, size_t start, size_t end)
{
    size_t stem_end = start;
    while (stem_end < end && name[stem_end] != '.') ++stem_end;
    while (stem_end > start && name[stem_end - 1] == ' ') --stem_end;
    char stem[8] = {};
    const size_t length = stem_end - start;
    if (length < 3 || length > 7) return false;
    for (size_t i = 0; i < length; ++i) stem[i] = upper_ascii(name[start + i]);
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : devices)
        if (strcmp(stem, device) == 0) return true;
    return length == 4 && (memcmp(stem, "COM", 3) == 0 || memcmp(stem, "LPT", 3) == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// Whether Windows would not keep the component name[start, end) as a plain file of that name.
bool windows_refuses_component(const std::string& name, size_t start, size_t end)
{
    if (end == start) return false;
    const bool current_folder = end - start == 1 && name[start] == '.';
    const char last = name[end - 1];
    if (!current_folder && (last == '.' || last == ' ')) return true;
    return windows_device(name, start, end);
}

}  // namespace

bool pac_name_escapes(const std::string& name, unsigned rules)
{
    // Every byte is a byte on its own here: a separator anywhere splits, whatever came before.
    if (name_leaves_current_directory(name)) return true;
    const bool windows = (rules & PAC_NAMES_WINDOWS) != 0;
    if (!windows) return false;
    if (name.find(':') != std::string::npos) return true;
    // As Windows reads it: double-byte characters whole.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !is_separator(name[end])) {
            if (windows_double_byte(name, end)) {
                end += 2;
                continue;
            }
            if (windows_reserved_byte(name[end])) return true;
            ++end;
        }
        if (windows_refuses_component(name, start, end)) return true;
        start = end + 1;
    }
    return false;
}
