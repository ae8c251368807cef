// write_bmp_raw: writes a BmpImage's two headers and its pixel rows, as held, to a file.
#pragma once

#include <string>

#include "bmp_image.h"

// Creates or truncates name (owner read and write only for a new file) and writes the 54
// header bytes and the pixel rows. A file that cannot be created or written ends the program
// with -1 and a message naming it.
void write_bmp_raw(const std::string& name, const BmpImage& image);
