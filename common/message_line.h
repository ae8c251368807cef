// A message's line as a string instead of printed: for the forms of the composers that work in
// memory and hand their messages to a caller (arcpack view shows them).
#pragma once

#include <string>

// The printf format filled with the arguments, without its trailing line break.
[[gnu::format(printf, 1, 2)]] std::string message_line(const char* format, ...);
