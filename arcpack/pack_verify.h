// arcpack verify: decodes every entry in memory, writes nothing.
#pragma once

#include <string>

// Prints one line on standard output per unsound entry ("NAME: reason"), then a summary line
// ("ARCHIVE: N entries, all sound" or "ARCHIVE: K of N entries unsound"). Returns 0 only when
// the directory reads and every entry is sound, else 1.
int pack_verify(const std::string& archive);
