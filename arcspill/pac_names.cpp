/*
 * Decides whether an entry name may become a file, and words the reason when it may not.
 * pac_name_verdict first tests the raw bytes for a path out of the folder; only under
 * PAC_NAMES_WINDOWS does it turn them into characters and pass those to windows_verdict, which
 * stops at the first fault. The CP932 and UTF-8 converters give bytes they cannot map a code above
 * the Unicode range, so such bytes never equal an ASCII separator, dot or reserved character.
 */
#include "pac_names.h"

#include <cstring>
#include <vector>

#include "output_file.h"

#ifdef _WIN32
#include <windows.h>

#include "platform.h"
#endif

namespace {

// Code page 932 by its lead-byte rule.
std::u32string cp932_characters(const std::string& name)
{
    std::u32string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(name[i]);
        // The pair is consumed as a whole, so a trail byte 0x5C is never seen as a backslash: 0x83
        // 0x5C gives the single code 0x11835C. A lead byte at the end of the name, or before a
        // byte that cannot trail, stands alone as 0x110083 would.
        if (i + 1 < name.size() && cp932_lead_byte(b) && cp932_trail_byte(static_cast<unsigned char>(name[i + 1]))) {
            out += PAC_OTHER_CHARACTER + ((char32_t{b} << 8) | static_cast<unsigned char>(name[i + 1]));
            ++i;
        } else {
            out += b < 0x80 ? char32_t{b} : PAC_OTHER_CHARACTER + b;
        }
    }
    return out;
}

// UTF-8; a byte outside a well-formed sequence stands for itself, above PAC_OTHER_CHARACTER.
std::u32string utf8_characters(const std::string& name)
{
    std::u32string out;
    // The step depends on what was read, so both branches below must advance i.
    for (size_t i = 0; i < name.size();) {
        const unsigned char b = static_cast<unsigned char>(name[i]);
        const size_t length = b < 0x80             ? 1
                              : (b & 0xE0) == 0xC0 ? 2
                              : (b & 0xF0) == 0xE0 ? 3
                              : (b & 0xF8) == 0xF0 ? 4
                                                   : 0;
        char32_t code = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        bool formed = length != 0 && i + length <= name.size();
        for (size_t k = 1; formed && k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(name[i + k]);
            formed = (c & 0xC0) == 0x80;
            code = (code << 6) | (c & 0x3F);
        }
        // Smallest code that needs each length, indexed by length; it rejects overlong forms. 0xC0
        // 0xAF would give 0x2F, a '/', but that is below 0x80, so the two bytes become 0x1100C0
        // and 0x1100AF instead.
        static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        formed = formed && code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (formed) {
            out += code;
            i += length;
        } else {
            out += PAC_OTHER_CHARACTER + b;
            // Skips one byte only, so an ASCII character after a broken lead byte is still seen:
            // 0xE3 followed by '|' keeps its '|'.
            ++i;
        }
    }
    return out;
}

#ifdef _WIN32
// The name in the active code page, as the ANSI file functions read it; false when its bytes
// do not convert to characters and back to the same bytes, or give a character that stands
// for none (a C1 control, a private code of the code page's own).
bool active_code_page_characters(const std::string& name, std::u32string& out)
{
    out.clear();
    if (name.empty()) return true;
    const int size = static_cast<int>(name.size());
    std::vector<wchar_t> wide(name.size() + 1);
    const int wide_size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(),
                                              static_cast<int>(wide.size()));
    if (wide_size <= 0) return false;
    std::vector<char> back(name.size() * 2 + 8);
    BOOL used_default = FALSE;
    const int back_size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, back.data(),
                                              static_cast<int>(back.size()), nullptr, &used_default);
    // The sizes are compared first, so memcmp never looks past what was converted back.
    if (back_size != size || used_default || memcmp(back.data(), name.data(), name.size()) != 0) return false;
    for (int i = 0; i < wide_size; ++i) {
        char32_t code = static_cast<char16_t>(wide[i]);
        // Joins a surrogate pair into one scalar value: 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide_size) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
        }
        if ((code >= 0x80 && code <= 0x9F) || (code >= 0xF8F0 && code <= 0xF8FF)) return false;
        out += code;
    }
    return true;
}
#endif

bool is_separator(char32_t c) { return c == '/' || c == '\\'; }

// A character Windows keeps out of file names.
bool windows_reserved(char32_t c)
{
    // The c < 0x80 test must come before the cast: 0x11837C cut to a char would be '|'. Zero is
    // excluded because strchr also finds the string's terminator.
    return (c >= 0x01 && c <= 0x1F) || (c < 0x80 && c != 0 && strchr(":<>\"|?*", static_cast<char>(c)) != nullptr);
}

char32_t upper_ascii(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Whether the component chars[start, end) is one that Windows opens as a device: the part
// before its first dot, trailing spaces dropped, is a device name.
bool windows_device(const std::u32string& chars, size_t start, size_t end)
{
    // For "aux .log" the stem first ends at the dot, index 4, then moves back over the space to 3,
    // leaving "aux".
    size_t stem_end = start;
    while (stem_end < end && chars[stem_end] != '.') ++stem_end;
    while (stem_end > start && chars[stem_end - 1] == ' ') --stem_end;
    const size_t length = stem_end - start;
    // CON is the shortest device name and CONOUT$ the longest, so other lengths need no copy.
    if (length < 3 || length > 7) return false;
    std::u32string stem;
    for (size_t i = start; i < stem_end; ++i) stem += upper_ascii(chars[i]);
    static const char32_t* const devices[] = {U"CON", U"PRN", U"AUX", U"NUL", U"CONIN$", U"CONOUT$"};
    for (const char32_t* device : devices)
        if (stem == device) return true;
    // The length must be exactly 4, so "COM10" is an ordinary name, as is "COM0" by the digit test
    // below.
    if (length != 4 || (stem.compare(0, 3, U"COM") != 0 && stem.compare(0, 3, U"LPT") != 0)) return false;
    const char32_t digit = stem[3];
    // The superscripts are matched by Unicode value. A single CP932 byte 0xB9 arrives as 0x1100B9
    // and does not match.
    return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

// The Windows rules on the characters: the first fault, component by component.
PacNameVerdict windows_verdict(const std::u32string& chars)
{
    PacNameVerdict verdict;
    // start may equal the size after a trailing separator; that empty component is skipped below,
    // as is the one in "a//b".
    for (size_t start = 0; start <= chars.size();) {
        size_t end = start;
        while (end < chars.size() && !is_separator(chars[end])) {
            // Tested while looking for the component's end, so a reserved character wins over the
            // other faults of its own component, but not over those of an earlier one: "nul/a|b"
            // is reported as a device.
            if (windows_reserved(chars[end])) {
                verdict.fault = PAC_NAME_RESERVED;
                verdict.reserved = static_cast<char>(chars[end]);
                return verdict;
            }
            ++end;
        }
        if (end > start) {
            // A lone "." names the folder itself and loses nothing, so "./a" passes.
            const bool current_folder = end - start == 1 && chars[start] == '.';
            const char32_t last = chars[end - 1];
            // Comes before the device test, so "nul." is reported for its dot and "nul.txt" as a
            // device.
            if (!current_folder && (last == '.' || last == ' ')) {
                verdict.fault = PAC_NAME_DOT_OR_SPACE;
                return verdict;
            }
            if (windows_device(chars, start, end)) {
                verdict.fault = PAC_NAME_DEVICE;
                return verdict;
            }
        }
        start = end + 1;
    }
    return verdict;
}

}  // namespace

std::u32string pac_name_characters(const std::string& name, PacNameCharacters characters)
{
    return characters == PAC_CHARACTERS_UTF8 ? utf8_characters(name) : cp932_characters(name);
}

std::string pac_name_fault_text(const PacNameVerdict& verdict)
{
    switch (verdict.fault) {
    case PAC_NAME_SOUND:
        break;
    case PAC_NAME_LEAVES:
        return "leaves the folder";
    case PAC_NAME_RESERVED: {
        const unsigned char c = static_cast<unsigned char>(verdict.reserved);
        static const char hex[] = "0123456789ABCDEF";
        // A control character would garble a one-line message, so it is shown as two hex digits:
        // 0x1F gives \x1F.
        const std::string shown =
            c < 0x20 ? std::string("\\x") + hex[c >> 4] + hex[c & 15] : std::string(1, static_cast<char>(c));
        return "reserved character '" + shown + "'";
    }
    case PAC_NAME_DEVICE:
        return "a device name on Windows";
    case PAC_NAME_DOT_OR_SPACE:
        return "ends in a dot or a space";
    case PAC_NAME_NO_EXACT_FORM:
        return "has no exact form in this system's code page";
    }
    return "";
}

PacNameVerdict pac_name_verdict(const std::string& name, unsigned rules, PacNameCharacters characters)
{
    PacNameVerdict verdict;
    // Applies under every rule set and before any conversion, so this fault wins over the Windows
    // ones.
    if (name_leaves_current_directory(name)) {
        verdict.fault = PAC_NAME_LEAVES;
        return verdict;
    }
    // Without the Windows rules the characters argument has no effect.
    if ((rules & PAC_NAMES_WINDOWS) == 0) return verdict;
    std::u32string chars;
    switch (characters) {
    case PAC_CHARACTERS_HOST:
#ifdef _WIN32
        // UTF-8 names skip the round trip, so PAC_NAME_NO_EXACT_FORM can only come from the active
        // code page.
        if (io_name_encoding() == IO_NAMES_UTF8) {
            chars = utf8_characters(name);
        } else if (!active_code_page_characters(name, chars)) {
            verdict.fault = PAC_NAME_NO_EXACT_FORM;
            return verdict;
        }
        break;
#else
        [[fallthrough]];
#endif
    case PAC_CHARACTERS_CP932:
        chars = cp932_characters(name);
        break;
    case PAC_CHARACTERS_UTF8:
        chars = utf8_characters(name);
        break;
    }
    return windows_verdict(chars);
}

bool pac_name_escapes(const std::string& name, unsigned rules)
{
    return pac_name_verdict(name, rules).fault != PAC_NAME_SOUND;
}
