// The command-line names of the archive methods.
#pragma once

#include <string>

#include "pac_format.h"

// The method for a name of `-m` (stored, lzss, huffman, zlib, zlib-or-stored); false for any
// other name.
bool method_from_name(const std::string& name, PacMethod& method);

// The name of a method as list prints it; a value outside 1 to 4 is "stored" with its
// number, since the extractor copies such entries.
std::string method_label(PacMethod method);
