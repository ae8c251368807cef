// Name handling on byte strings. Names may hold Shift-JIS double-byte characters and are
// never converted to another character set.
#pragma once

#include <string>

// True for a Shift-JIS lead byte (0x81-0x9F, 0xE0-0xEF): it and the byte after it form one
// double-byte character.
inline bool is_sjis_lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF); }

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// A copy of name with the 26 ASCII capitals lower-cased; both bytes of every Shift-JIS
// double-byte character are left as they are.
std::string lower_sjis(const std::string& name);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// name without its extension (the last dot and what follows, when that dot lies in the last
// path component) and, when strip_directory is set, without everything up to its last '/' or
// '\\'. Both searches are byte-wise.
std::string path_stem(const std::string& name, bool strip_directory);
