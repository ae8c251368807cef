// An entry name as list and verify print it: one line per entry, fields split by tabs.
#pragma once

#include <string>

// The name's bytes as they are (Shift-JIS and every other byte from 0x20 up, the backslash
// included), except the control bytes 0x00 to 0x1F and 0x7F, which are written as \xNN so
// that a name cannot break its line or its tab-separated fields.
std::string displayed_name(const std::string& name);
