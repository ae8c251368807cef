/*
 * Copies the name byte by byte, expanding each control byte to four characters: 0x1B becomes \x1B,
 * one digit per nibble.
 */
#include "printable_name.h"

std::string printable_name(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(name.size());
    for (char c : name) {
        // Where char is signed, a Shift-JIS byte such as 0x83 would compare below 0x20 and be
        // escaped without this cast.
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            shown += "\\x";
            shown += hex[b >> 4];
            shown += hex[b & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}
