/*
 * Reads the names of files to pack from a list and turns each name into a PackSource.
 * read_name_list takes the whole input into memory and then cuts it at the separator;
 * pack_source_of derives the path to open, the name for matching and the entry name.
 */
#include "file_list.h"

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
        // The buffer grows by a full block before each read and is cut back to the bytes received,
        // so no filler stays behind. A read of 0 bytes is the end of input.
        data.resize(at + 65536);
        size_t got = 0;
        if (!io_read(STDIN_FILENO, data.data() + at, 65536, got)) return false;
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
    // The last name needs no separator after it: "a", two newlines and "b" give the names a and b.
    while (start < data.size()) {
        size_t end = start;
        while (end < data.size() && data[end] != static_cast<uint8_t>(separator)) ++end;
        if (end > start) names.emplace_back(reinterpret_cast<const char*>(data.data()) + start, end - start);
        start = end + 1;
    }
    return true;
}

std::string without_leading_dot_slash(const std::string& name)
{
    size_t at = 0;
    // "../a" does not match and stays whole, while "./" alone becomes an empty name.
    while (name.compare(at, 2, "./") == 0) {
        at += 2;
        while (at < name.size() && name[at] == '/') ++at;  // ".//a" is "a" as well
    }
    return name.substr(at);
}

bool pack_source_of(const std::string& file, const std::string& folder, const NameConverter& names, PackSource& source,
                    std::string& why)
{
    // The path keeps the FILE as typed: "./a" in folder "in" is opened as "in/./a" but matched as
    // "a".
    source.path = folder.empty() ? file : folder + "/" + file;
    source.file = without_leading_dot_slash(file);
    return entry_name_of_file(names, source.file, source.name, why);
}
