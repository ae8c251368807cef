/*
 * Maps archive methods to their names and back through one table, and gives a printing command its
 * exit status after a last flush of standard output.
 */
#include "arcpack_support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct MethodName {
    const char* name;
    PacMethod method;
};

constexpr MethodName METHOD_NAMES[] = {
    {"stored", PAC_METHOD_STORED}, {"lzss", PAC_METHOD_LZSS},
    {"huffman", PAC_METHOD_HUFFMAN}, {"zlib", PAC_METHOD_ZLIB},
    {"zlib-or-stored", PAC_METHOD_ZLIB_OR_STORED},
};

}  // namespace

bool method_from_name(const std::string& name, PacMethod& method)
{
    for (const MethodName& m : METHOD_NAMES) {
        if (name == m.name) {
            method = m.method;
            return true;
        }
    }
    return false;
}

std::string method_label(PacMethod method)
{
    for (const MethodName& m : METHOD_NAMES)
        if (m.method == method) return std::to_string(method) + " " + m.name;
    return std::to_string(method) + " stored";
}

int finish_standard_output(int status)
{
    // An earlier write may have failed although this flush succeeds; ferror still reports it, and
    // clearing errno lets EIO be printed instead of a stale, unrelated error.
    errno = 0;
    if (fflush(stdout) == 0 && !ferror(stdout)) return status;
    fprintf(stderr, "arcpack: standard output: write failed (%s)\n", strerror(errno != 0 ? errno : EIO));
    return 1;
}
