/*
 * Both helpers edit a copy of the name byte by byte and return it.
 */
#include "path_names.h"

std::string lower_sjis(const std::string& name)
{
    std::string out = name;
    size_t i = 0;
    while (i < name.size()) {
        auto b = static_cast<unsigned char>(name[i]);
        if (is_sjis_lead_byte(b)) {
            // The second byte may equal a capital, as in 0x83 0x41, so it is skipped too.
            i += 2;
            continue;
        }
        if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + 0x20);
        ++i;
    }
    return out;
}

std::string path_stem(const std::string& name, bool strip_directory)
{
    std::string out = name;
    size_t sep = out.find_last_of("/\\");
    size_t dot = out.rfind('.');
    // "a.d/b" stays whole: its dot precedes the separator.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) out.resize(dot);
    sep = out.find_last_of("/\\");
    if (strip_directory && sep != std::string::npos) out.erase(0, sep + 1);
    return out;
}
