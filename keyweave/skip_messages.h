// The texts of the records that the composers skip, all on standard error; each names the file.
#pragma once

// A record whose image is not one the composers handle (see read_bmp_raw.h).
constexpr const char* SKIP_NOT_SUPPORTED = "%s: not an uncompressed bottom-up 24-bit BMP (skipped)\n";
// A header claiming more pixel bytes than the file could hold.
constexpr const char* SKIP_TOO_LARGE = "%s: pixel rows larger than the file can hold (skipped)\n";
// An overlay that does not lie wholly inside its base: overlay name, base name.
constexpr const char* SKIP_OUTSIDE_BASE = "%s: does not lie inside its base %s (skipped)\n";
// keystitch, on standard output: a base that cannot be opened.
constexpr const char* SKIP_MISSING_BASE = "could not open base %s\n";
