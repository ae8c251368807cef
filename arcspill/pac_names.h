// Entry names that must never be written: names that would leave the current directory, and
// on Windows names that Windows would not keep as plain files of that name. Both '/' and '\\'
// count as separators.
#pragma once

#include <string>

// Rule sets for pac_name_escapes and pac_name_verdict, one bit each.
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

// How a name's bytes make its characters for the Windows rules.
enum PacNameCharacters {
    // As the host's file functions read the name: on Windows the active code page (the ANSI
    // functions, MultiByteToWideChar), or UTF-8 when the program's names are UTF-8
    // (io_name_encoding); elsewhere as PAC_CHARACTERS_CP932.
    PAC_CHARACTERS_HOST,
    // Code page 932 by its lead-byte rule: a lead byte and the trail byte after it are one
    // character, every other byte one character of its own.
    PAC_CHARACTERS_CP932,
    // UTF-8 (a byte that is no part of a well-formed sequence is a character of its own).
    PAC_CHARACTERS_UTF8,
};

// Why a name must not be written, one reason each.
enum PacNameFault {
    PAC_NAME_SOUND,
    PAC_NAME_LEAVES,         // starts with a separator or a drive designation, or has a ".." component
    PAC_NAME_RESERVED,       // holds a character Windows keeps out of file names
    PAC_NAME_DEVICE,         // has a component that Windows opens as a device
    PAC_NAME_DOT_OR_SPACE,   // has a component that ends in a dot or a space
    PAC_NAME_NO_EXACT_FORM,  // its bytes do not convert to characters and back exactly (Windows, active code page)
};

struct PacNameVerdict {
    PacNameFault fault = PAC_NAME_SOUND;
    char reserved = 0;  // PAC_NAME_RESERVED: the character (':', '<', '>', '"', '|', '?', '*', 0x01-0x1F)
};

// The reasons, as the messages give them ("leaves the folder", "reserved character '|'" with
// a control character as \xNN, "a device name on Windows", "ends in a dot or a space",
// "has no exact form in this system's code page"); "" for a sound name.
std::string pac_name_fault_text(const PacNameVerdict& verdict);

// The first reason that name must not be written, tested on its characters as characters
// reads them.
//
// Every rule set: a name that starts with a separator, one with a drive designation (a letter
// and ':' at its start) and one with a ".." component leaves the current directory. This test
// looks at bytes (every '/' and '\\' byte splits, whatever came before), as arcspill writes a
// name's bytes unchanged on every system.
//
// With PAC_NAMES_WINDOWS also, on the name's characters (a double-byte character is one
// character, so its second byte is neither a separator nor a reserved character; "\x83\x5C."
// is one component that ends in a dot, "\x83\x5CCON" no device, "\x83\x7C" no '|'):
// - a character Windows keeps out of file names: ':' (an alternate data stream's mark), '<',
//   '>', '"', '|', '?', '*' and the control characters 0x01-0x1F;
// - a component that ends in a dot or a space (Windows drops those, so the file would land
//   under another name);
// - a component that Windows opens as a device: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to
//   COM9, LPT1 to LPT9 and COM¹, COM², COM³, LPT¹, LPT², LPT³ (superscript digits), in any
//   case, alone or before an extension (and spaces), as in "nul", "Com1.txt" or "aux .log";
// - on Windows with PAC_CHARACTERS_HOST in the active code page: bytes that the code page
//   does not turn into characters, or whose characters do not turn back into the same bytes
//   (a best-fit look-alike, the default character, one of two codes of a character), and
//   bytes that stand for no character but a C1 control or a private code of the code page
//   (code page 932's 0x80, 0xA0, 0xFD-0xFF, which have no Shift-JIS character either).
PacNameVerdict pac_name_verdict(const std::string& name, unsigned rules = PAC_NAMES_HOST,
                                PacNameCharacters characters = PAC_CHARACTERS_HOST);

// A name's characters, in order: their Unicode scalar values where the rules need them, and
// every other character (a double-byte Shift-JIS character, a single byte 0x80-0xFF in code
// page 932, a byte outside a well-formed UTF-8 sequence) as a code at or above
// PAC_OTHER_CHARACTER: 0x110000 + its byte, or + (lead << 8 | trail) for a double-byte one, so
// that their order is the codes' order. PAC_CHARACTERS_HOST reads as PAC_CHARACTERS_CP932.
constexpr char32_t PAC_OTHER_CHARACTER = 0x110000;
std::u32string pac_name_characters(const std::string& name, PacNameCharacters characters);

// Whether pac_name_verdict finds any fault, with the host's characters.
bool pac_name_escapes(const std::string& name, unsigned rules = PAC_NAMES_HOST);
