// A message's line as a string instead of printed: for the forms of the composers that work in
// memory and hand their messages to a caller (arcpack view shows them).
#pragma once

#include <cstdio>
#include <string>

// The printf format filled with args, without its trailing line break.
template <typename... Args>
std::string message_line(const char* format, Args... args)
{
    const int length = snprintf(nullptr, 0, format, args...);
    if (length <= 0) return {};
    std::string line(static_cast<size_t>(length) + 1, '\0');
    snprintf(line.data(), line.size(), format, args...);
    line.resize(static_cast<size_t>(length));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}
