// arcpack list: the directory of an archive on standard output.
#pragma once

#include <cstdint>
#include <string>

#include "name_charset.h"
#include "pac_reader.h"

// Prints "placement: plain|packed", "first word: 0xHHHHHHHH["CCCC"]", "method: N NAME",
// "entries: N", then one line per entry: name, offset, stored size and unpacked size
// separated by tabs. With NAMES_UTF8 the names are shown in UTF-8; one that does not convert
// is shown as its bytes, reported on standard error, and makes the status 1. Returns the exit
// status.
int pack_list(const std::string& archive, NameCharset names);

// The same as one JSON object for scripts (one entry a line):
//   {"placement":"plain","first_word":N,"method":N,"method_name":"lzss","entry_count":N,
//    "entries":[
//   {"name":"a.txt","name_hex":"612e747874","offset":N,"stored_size":N,"unpacked_size":N},
//   ...]}
// "name" is the name converted from code page 932 to UTF-8, or null when it does not
// convert; "name_hex" is always its bytes.
int pack_list_json(const std::string& archive);

// A string as a JSON string literal: quotes, backslash and control bytes escaped. The bytes
// must be UTF-8.
std::string json_string(const std::string& text);

// A fixity manifest: one line per file that extract writes (into a tree, not flat), in
// directory order, as sha256sum prints it: the SHA-256 of the file's bytes in hexadecimal, two
// spaces and its path beneath the folder (with NAMES_UTF8 the path in UTF-8), so that
// `sha256sum -c` run in the folder checks an extraction. A line whose path holds a backslash or
// a line feed starts with a backslash and escapes them as sha256sum does. An entry that a
// later one of the same path replaces gets no line; an entry of stored size 0 (no file) none
// either. An entry whose name extract refuses or that it does not write (stored size larger
// than the archive) is named on standard error, and so is a damaged one (its line is of what
// extract writes); either makes the status 1. The entries are decoded on `threads` threads (0:
// every online core), streamed above extract's limit; the output is the same for every count.
int pack_list_sha256(const std::string& archive, NameCharset names, uint32_t threads);

// The members of one entry's object in list --json, without its braces:
// "name":...,"name_hex":"...","offset":N,"stored_size":N,"unpacked_size":N. names converts
// to UTF-8 (NAMES_UTF8).
std::string list_json_members(const NameConverter& names, const PacEntry& entry);

// The members of list --json's object before "entries", without its braces:
// "placement":"plain","first_word":N,"method":N,"method_name":"lzss","entry_count":N.
std::string list_json_archive_members(const PacDirectory& directory);

// "name":...,"name_hex":"..." for a name of the archive's character set (code page 932):
// the name converted to UTF-8 by names, or null when it does not convert, and its bytes.
std::string json_name_members(const NameConverter& names, const std::string& raw);
