// Every message keyweave and keystitch print themselves, in one place. Both programs share the
// banner. The fatal messages ("Could not open %s (%s)\n", "Could not write %s (%s)\n") come
// from common's file helpers, the truncated-index line from the visual index reader.
#pragma once

constexpr const char* KEYWEAVE_BANNER = "keyweave, v1.0 by quennick\n\n";
constexpr const char* KEYWEAVE_USAGE = "usage: %s <visual.dat>\n";

// Records that the composers skip, on standard error; each names the file.
// An image that is not one the composers handle (see bmp_raw.h).
constexpr const char* SKIP_NOT_SUPPORTED = "%s: not an uncompressed bottom-up 24-bit BMP (skipped)\n";
// A header claiming more pixel bytes than the file could hold.
constexpr const char* SKIP_TOO_LARGE = "%s: pixel rows larger than the file can hold (skipped)\n";
// An overlay that does not lie wholly inside its base: overlay name, base name.
constexpr const char* SKIP_OUTSIDE_BASE = "%s: does not lie inside its base %s (skipped)\n";
// A difference image, the record's output, whose name leaves the current directory
// (name_leaves_current_directory, the test arcspill applies to its entries, in its words).
constexpr const char* SKIP_NAME_LEAVES = "%s: name leaves the current directory (not written)\n";
// keystitch, on standard output: a base that cannot be opened.
constexpr const char* SKIP_MISSING_BASE = "could not open base %s\n";
