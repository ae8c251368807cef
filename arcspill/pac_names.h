// Entry names that must never be written: names that would leave the current directory.
// Both '/' and '\\' count as separators.
#pragma once

#include <string>

// Rule sets for pac_name_escapes, one bit each.
constexpr unsigned PAC_NAMES_WINDOWS = 1u;  // also refuse what Windows would not keep as a plain file
#ifdef _WIN32
constexpr unsigned PAC_NAMES_HOST = PAC_NAMES_WINDOWS;
#else
constexpr unsigned PAC_NAMES_HOST = 0;
#endif

// True for a name that starts with a separator, one with a drive designation (a letter and
// ':' at its start), and one with a ".." component. With PAC_NAMES_WINDOWS (the rule of the
// Windows build) also for a name holding ':' (an alternate data stream), one with a component
// that ends in a dot or a space (Windows drops those, so the file would land under another
// name), and one with a component that Windows turns into a device: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM1 to COM9, LPT1 to LPT9, in any case, alone or before an extension
// (and spaces), as in "nul", "Com1.txt" or "aux .log".
bool pac_name_escapes(const std::string& name, unsigned rules = PAC_NAMES_HOST);
