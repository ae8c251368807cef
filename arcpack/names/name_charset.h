// Entry names and file names. An archive's names are Shift-JIS (code page 932) byte strings;
// by default a file name is the entry name byte for byte. With NAMES_UTF8 the file names are
// UTF-8 and every name is converted with iconv, never with a substitute character: a name
// that does not convert is an error for that entry. On Windows, which has no iconv, the
// conversions are the system's own (MultiByteToWideChar and back, with no best-fit or default
// character either).
#pragma once

#include <string>
#ifndef _WIN32
#include <iconv.h>
#endif

enum NameCharset {
    NAMES_RAW,   // file names are the entry names' bytes
    NAMES_UTF8,  // file names are UTF-8, entry names code page 932
};

// One conversion direction of iconv, opened once and closed with the object.
#ifdef _WIN32
struct IconvHandle {
    unsigned to = 0, from = 0;  // Windows code page numbers

    bool ready() const { return to != 0 && from != 0; }
    bool open(const char* to, const char* from);
};
#else
struct IconvHandle {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);

    IconvHandle() = default;
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    ~IconvHandle();
    bool ready() const { return cd != reinterpret_cast<iconv_t>(-1); }
    // Opens the conversion from one character set to another (closing one held before).
    bool open(const char* to, const char* from);
};
#endif

// Both directions for one run.
struct NameConverter {
    NameCharset charset = NAMES_RAW;
    IconvHandle to_utf8;    // code page 932 -> UTF-8
    IconvHandle from_utf8;  // UTF-8 -> code page 932

    // Opens the iconv conversions that charset needs. False when iconv has no code page 932.
    bool open(NameCharset names);
};

// Converts in with cd into out, the whole string or nothing: false for a byte sequence that
// has no counterpart or is cut short.
bool iconv_whole(const IconvHandle& cd, const std::string& in, std::string& out);

// The file name for an entry name; false with a reason ("name is not valid code page 932")
// when it does not convert.
bool file_name_of_entry(const NameConverter& names, const std::string& entry, std::string& file, std::string& why);

// The entry name for a file name; false with a reason ("name is not valid UTF-8 or has no
// code page 932 form") when it does not convert, or does not convert back to the same file
// name (U+00A5 would become 0x5C, a separator).
bool entry_name_of_file(const NameConverter& names, const std::string& file, std::string& entry, std::string& why);

// The text after --names: true for "utf8" (or "utf-8", any case), with the charset.
bool charset_from_option(const std::string& text, NameCharset& charset);
