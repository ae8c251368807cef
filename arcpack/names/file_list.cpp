/*
 * Turns the bytes of a list into names, and a name into the four strings of a PackSource. A list
 * is read whole into memory before it is cut, so a failed read adds no names. Only the cutting
 * depends on the separator; the conversion to an entry name comes last, as the one step that can
 * fail.
 */
#include "file_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "io_primitives.h"

namespace {

bool read_standard_input(std::vector<uint8_t>& data)
{
    data.clear();
    for (;;) {
        size_t at = data.size();
        data.resize(at + 65536);
        size_t got = 0;
        if (!io_read(STDIN_FILENO, data.data() + at, 65536, got)) return false;
        // Trims the block to the bytes that arrived, so a short read leaves no gap before the next
        // one; a read of 0 bytes is the end of input.
        data.resize(at + got);
        if (got == 0) return true;
    }
}

}  // namespace

bool read_name_list(const std::string& list, bool nul_separated, std::vector<std::string>& names, std::string& why)
{
    std::vector<uint8_t> data;
    bool read = list == "-" ? read_standard_input(data) : io_read_file(list, data);
    if (!read) {
        why = std::string("cannot be read (") + strerror(errno) + ")";
        return false;
    }
    const char separator = nul_separated ? '\0' : '\n';
    size_t start = 0;
    static const uint8_t BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF};
    if (!nul_separated && data.size() >= 3 && std::equal(BYTE_ORDER_MARK, BYTE_ORDER_MARK + 3, data.begin())) start = 3;
    while (start < data.size()) {
        size_t end = start;
        while (end < data.size() && data[end] != static_cast<uint8_t>(separator)) ++end;
        size_t item_end = end;
        if (!nul_separated && item_end > start && data[item_end - 1] == '\r') --item_end;
        // The test comes after the CR is dropped, so "a\r\n\r\nb" gives just "a" and "b".
        if (item_end > start) names.emplace_back(reinterpret_cast<const char*>(data.data()) + start, item_end - start);
        start = end + 1;
    }
    return true;
}

std::string without_leading_dot_slash(const std::string& name)
{
    size_t at = 0;
    auto is_separator = [](char c) { return c == '/' || c == '\\'; };
    // Needs a separator after the dot, so ".", ".hidden" and "../a" stay whole.
    while (at + 1 < name.size() && name[at] == '.' && is_separator(name[at + 1])) {
        at += 2;
        while (at < name.size() && is_separator(name[at])) ++at;  // ".//a" is "a" as well
    }
    return name.substr(at);
}

bool pack_source_of(const std::string& file, const std::string& folder, const NameConverter& names, PackSource& source,
                    std::string& why, char separator)
{
    source.path = folder.empty() ? file : folder + "/" + file;
    source.file = without_leading_dot_slash(file);
    source.key = file_match_key(file, names.charset);
    // On failure path, file and key are already set.
    return entry_name_of_file_name(names, file, separator, source.name, why);
}
