// A name taken from a file, made safe to quote in a message on a terminal.
#pragma once

#include <string>

// The name's bytes as they are (Shift-JIS and every other byte from 0x20 up, the backslash
// included), except the C0 control bytes 0x00 to 0x1F and DEL (0x7F), which are written as
// \xNN (two upper-case hex digits): a name can then neither move the cursor, retitle the
// terminal nor break its line. The name itself (on disk) is never altered.
std::string printable_name(const std::string& name);
