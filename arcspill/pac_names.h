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

// Code page 932 (Shift-JIS as Windows has it): a lead byte opens a double-byte character and
// a trail byte may follow it as its second byte. 0x5C, the backslash's code, is a trail byte;
// '/' is not.
inline bool cp932_lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool cp932_trail_byte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// True for a name that starts with a separator, one with a drive designation (a letter and
// ':' at its start), and one with a ".." component. With PAC_NAMES_WINDOWS (the rule of the
// Windows build) also for a name holding a byte that Windows keeps out of file names (':', an
// alternate data stream's mark, '<', '>', '"', '|', '?', '*' and the control bytes 0x01-0x1F),
// one with a component that ends in a dot or a space (Windows drops those, so the file would
// land under another name), and one with a component that Windows turns into a device: CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to COM9, LPT1 to LPT9, in any case, alone or before an
// extension (and spaces), as in "nul", "Com1.txt" or "aux .log". Under that rule the name is
// read as Windows' ANSI file functions read it: a double-byte character (a lead byte of the
// active code page and the byte after it; of code page 932 where the rule is only checked, off
// Windows; none with UTF-8 names, which reach the wide functions) is one character, so its second byte is neither a
// separator nor a reserved byte
// ("\x83\x5C." is one component that ends in a dot, "\x83\x5CCON" no device).
bool pac_name_escapes(const std::string& name, unsigned rules = PAC_NAMES_HOST);
