// Every message alphaweave prints itself, in one place. The fatal messages of the file helpers
// ("Could not open %s (%s)\n" and the rest) and of the BMP reader and writer come from common.
#pragma once

constexpr const char* ALPHAWEAVE_BANNER = "alphaweave, v1.0 by quennick\n\n";
constexpr const char* ALPHAWEAVE_USAGE = "usage: %s <visual.dat>\n";

// Standard output, exit -1: image name, stage text.
constexpr const char* MSG_READ_PNG_FAILED = "%s: read_png failed %s\n";

// Records that are skipped, on standard error.
constexpr const char* SKIP_NOT_READABLE = "%s: not readable (skipped)\n";  // the difference image
constexpr const char* SKIP_RECORD = "%s: %s (skipped)\n";                  // image name, reason
constexpr const char* REASON_UNSUPPORTED_PIXELS = "not an 8-bit RGB or RGBA image";
constexpr const char* REASON_OUTSIDE_BASE = "%u x %u pixels at %d,%d do not lie inside the base of %u x %u pixels";
// An output name (the difference image's stem and ".bmp") that leaves the current directory
// (name_leaves_current_directory, the test arcspill applies to its entries, in its words).
constexpr const char* SKIP_NAME_LEAVES = "%s: name leaves the current directory (not written)\n";
