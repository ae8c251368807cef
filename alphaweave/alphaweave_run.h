// The alphaweave driver: walks a visual index and writes one composed BMP file per record.
#pragma once

#include "visual_index.h"

// The whole program: argument check, the walk, the exit status (0, or -1 on a usage error
// or a truncated index; other failures exit inside the helpers).
int run_alphaweave(int argc, char** argv);

// Composes one record: probe the difference image, load the base, blend, write
// path_stem(overlay, false) + ".bmp". Skips print one line on standard error and write nothing.
void compose_record(const VisualRecord& record);
