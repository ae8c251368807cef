// arcpack list: the directory of an archive on standard output.
#pragma once

#include <string>

// Prints "placement: plain|packed", "method: N NAME", "entries: N", then one line per entry:
// name, offset, stored size and unpacked size separated by tabs. Returns the exit status.
int pack_list(const std::string& archive);
