#include "name_charset.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <strings.h>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef _WIN32

namespace {

unsigned code_page(const char* name)
{
    if (strcmp(name, "UTF-8") == 0) return CP_UTF8;
    if (strcmp(name, "CP932") == 0) return 932;
    return 0;
}

}  // namespace

bool IconvHandle::open(const char* to_name, const char* from_name)
{
    to = code_page(to_name);
    from = code_page(from_name);
    return ready();
}

bool iconv_whole(const IconvHandle& cd, const std::string& in, std::string& out)
{
    out.clear();
    if (in.empty()) return true;
    if (in.size() > INT_MAX / 4) return false;
    const int in_size = static_cast<int>(in.size());
    std::vector<wchar_t> wide(in.size() + 1);
    const int wide_size = MultiByteToWideChar(cd.from, MB_ERR_INVALID_CHARS, in.data(), in_size, wide.data(),
                                              static_cast<int>(wide.size()));
    if (wide_size <= 0) return false;
    // Code page 932's bytes 0x80, 0xA0 and 0xFD-0xFF are Windows' own: the system gives them
    // U+0080 and private codes, iconv no character. They have none here either, both ways.
    for (int i = 0; i < wide_size; ++i)
        if ((wide[i] >= 0x80 && wide[i] <= 0x9F) || (wide[i] >= 0xF8F0 && wide[i] <= 0xF8FF)) return false;
    std::vector<char> buffer(in.size() * 4 + 4);
    // UTF-8 output reports invalid input itself; code page 932 output must not fall back on a
    // best-fit look-alike or the default character.
    BOOL used_default = FALSE;
    const bool to_utf8 = cd.to == CP_UTF8;
    const int size =
        WideCharToMultiByte(cd.to, to_utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, wide.data(), wide_size,
                            buffer.data(), static_cast<int>(buffer.size()), nullptr, to_utf8 ? nullptr : &used_default);
    if (size <= 0 || used_default) return false;
    out.assign(buffer.data(), static_cast<size_t>(size));
    return true;
}

#else

IconvHandle::~IconvHandle()
{
    if (ready()) iconv_close(cd);
}

bool IconvHandle::open(const char* to, const char* from)
{
    if (ready()) iconv_close(cd);
    cd = iconv_open(to, from);
    return ready();
}

bool iconv_whole(const IconvHandle& cd, const std::string& in, std::string& out)
{
    out.clear();
    iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
    // UTF-8 takes at most 3 bytes per code page 932 byte pair or single byte; 4 per input
    // byte is room for either direction.
    std::vector<char> buffer(in.size() * 4 + 4);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = buffer.data();
    size_t dst_left = buffer.size();
    // Any result but 0 is a failure: -1 for a sequence with no counterpart or cut short, a
    // positive count for characters iconv replaced by a look-alike.
    if (iconv(cd.cd, &src, &src_left, &dst, &dst_left) != 0) return false;
    if (iconv(cd.cd, nullptr, nullptr, &dst, &dst_left) != 0) return false;
    out.assign(buffer.data(), static_cast<size_t>(dst - buffer.data()));
    return true;
}

#endif

bool NameConverter::open(NameCharset names)
{
    charset = names;
    if (names == NAMES_RAW) return true;
    // Code page 932 is Shift-JIS with the vendor rows the games' names use; its 0x5C is the
    // backslash, so a folder separator stays one.
    return to_utf8.open("UTF-8", "CP932") && from_utf8.open("CP932", "UTF-8");
}

bool file_name_of_entry(const NameConverter& names, const std::string& entry, std::string& file, std::string& why)
{
    if (names.charset == NAMES_RAW) {
        file = entry;
        return true;
    }
    if (iconv_whole(names.to_utf8, entry, file)) return true;
    why = "name is not valid code page 932 (Shift-JIS)";
    return false;
}

bool entry_name_of_file(const NameConverter& names, const std::string& file, std::string& entry, std::string& why)
{
    if (names.charset == NAMES_RAW) {
        entry = file;
        return true;
    }
    // Both ways exactly: a character that iconv maps onto another's code (U+00A5 onto 0x5C,
    // the backslash; U+2212 onto the code of U+FF0D) would come back as that other one.
    std::string back;
    if (iconv_whole(names.from_utf8, file, entry) && iconv_whole(names.to_utf8, entry, back) && back == file)
        return true;
    why = "name is not valid UTF-8 or has no code page 932 (Shift-JIS) form";
    return false;
}

bool charset_from_option(const std::string& text, NameCharset& charset)
{
    if (strcasecmp(text.c_str(), "utf8") == 0 || strcasecmp(text.c_str(), "utf-8") == 0) {
        charset = NAMES_UTF8;
        return true;
    }
    return false;
}
