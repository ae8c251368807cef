/*
 * Formats in two vsnprintf passes: one measures, one fills the string.
 */
#include "message_line.h"

#include <cstdarg>
#include <cstdio>

std::string message_line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args.
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line;
    if (length > 0) {
        // Room for vsnprintf's terminating null, which the resize drops.
        line.assign(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(line.data(), line.size(), format, again);
        line.resize(static_cast<size_t>(length));
    }
    va_end(again);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}
