#include "name_charset.h"

#include <cerrno>
#include <strings.h>
#include <vector>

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

bool NameConverter::open(NameCharset names)
{
    charset = names;
    if (names == NAMES_RAW) return true;
    // Code page 932 is Shift-JIS with the vendor rows the games' names use; its 0x5C is the
    // backslash, so a folder separator stays one.
    return to_utf8.open("UTF-8", "CP932") && from_utf8.open("CP932", "UTF-8");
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
    if (iconv_whole(names.from_utf8, file, entry)) return true;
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
