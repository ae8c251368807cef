// arcpack/names/: entry names and files (library arcpack_names). The one mapping between an
// archive's entry names and host paths, both ways (entry_names, below), the character sets of
// --names and their conversions (name_charset), and the FILEs of create and update from the
// arguments and the lists (file_list). It calls down into encode/ (the name rule of the
// writer) and pac only; everything above it goes through here for a name.
//
// The mapping between an archive's entry names and the files on the host, both ways. Every
// command goes through here: extract and list (entry -> file), create and update (FILE ->
// entry), and every match between a FILE or a NAME and an entry (--like, update, extract's
// NAMEs). No other code splits a name.
//
// An entry name is a byte string in code page 932 (Shift-JIS). Its folders are separated by
// '/' and by '\\', except that a '\\' right after a code page 932 lead byte is the second byte
// of that double-byte character (0x95 0x5C is one character, not "0x95" and a separator;
// cp932_lead_byte and cp932_trail_byte in pac_names.h); '/' is never a second byte, so it
// always separates. Empty components (repeated separators) and
// "." components mean nothing and are dropped.
//
// A file name (a FILE, a line of a -T list, an extract NAME; relative to -C DIR) is split the
// same way: with --names utf8 at every '/' and '\\' (UTF-8 has no such second bytes), else by
// the entry rule, so that a tree extracted into folders (a/b.txt), a flat file written by
// arcspill (a\b.txt) and what a Windows shell completes (.\a\b.txt) all name entry a\b.txt.
//
// Two names match when their components are equal, compared in the file names' character
// set (an entry's components converted to UTF-8 with --names utf8): a match never depends on
// which separator either side used, and code page 932's characters with two codes match
// whichever code the archive holds. A replaced entry keeps its own name bytes.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "name_charset.h"
#include "pac_format.h"
#include "pac_names.h"

// How the folders of a new entry's name are joined.
enum EntrySeparator {
    ENTRY_SEPARATOR_AS_GIVEN,   // by the separators the FILE itself uses
    ENTRY_SEPARATOR_SLASH,      // by '/'
    ENTRY_SEPARATOR_BACKSLASH,  // by '\\' (what the games' own archives mostly use)
};

// A name cut at its separators.
struct NameParts {
    std::vector<std::string> components;  // without empty and "." components
    std::vector<char> separators;         // separators[k]: the byte that came before components[k + 1]
    bool absolute = false;                // the name began with a separator
};

// An entry name's components (code page 932 bytes).
NameParts split_entry_name(const std::string& name);

// A file name's components, in the file names' character set.
NameParts split_file_name(const std::string& name, NameCharset charset);

// The components joined by separator ('/' or '\\'), or by the parts' own separators when
// separator is 0.
std::string join_name_parts(const NameParts& parts, char separator);

// The separator an archive's names use: the one of its first entry that lies in a folder,
// '\\' (the games' own) when no entry does.
char archive_separator(const std::vector<PacEntry>& entries);

// The byte of an EntrySeparator, 0 for ENTRY_SEPARATOR_AS_GIVEN.
char separator_byte(EntrySeparator separator);

// The text after --separator: "slash" or "/", "backslash" or "\\"; false for anything else.
bool separator_from_option(const std::string& text, EntrySeparator& separator);

// The key an entry is matched by: its components in the file names' character set, joined by
// '/'. False with a reason when the name does not convert.
bool entry_match_key(const NameConverter& names, const std::string& entry, std::string& key, std::string& why);

// The key of a file name (split by split_file_name), comparable with entry_match_key's.
std::string file_match_key(const std::string& file, NameCharset charset);

// The entry name for a FILE: its components converted to code page 932 (with --names utf8)
// and joined by separator (0: the FILE's own separators). The name is not checked here (an
// absolute FILE keeps its leading separator, ".." stays), so that pac_name_refusal refuses
// it. False with a reason when a component does not convert.
bool entry_name_of_file_name(const NameConverter& names, const std::string& file, char separator, std::string& entry,
                             std::string& why);

// Whether an entry name may be written on this host, and why not: pac_name_verdict on its bytes
// for leaving the folder (as arcspill reads it), then with rules on its characters in the file
// names' character set: with --names utf8 on the name converted to UTF-8 (as the wide file
// functions get it), else on its bytes as the host's file functions read them (Shift-JIS by
// its lead-byte rule; on Windows the active code page). False with the conversion's reason
// in why when a --names utf8 name does not convert (verdict then says nothing).
bool entry_name_verdict(const NameConverter& names, const std::string& entry, PacNameVerdict& verdict, std::string& why,
                        unsigned rules = PAC_NAMES_HOST);

// The text arcpack gives for a verdict: pac_name_fault_text, with " (give --names utf8)" for a
// name that has no exact form in the code page; leaves: "name leaves the folder".
std::string entry_fault_text(const PacNameVerdict& verdict);

// Why name cannot be a new entry's name: pac_name_refusal's reason, then entry_name_verdict's
// (entry_fault_text); "" when it can.
std::string entry_name_refusal(const NameConverter& names, const std::string& name, unsigned rules = PAC_NAMES_HOST);

// Why a FILE cannot be an entry: "name names no file" for a FILE of nothing but separators and
// "." components (the reason verify and extract give such an entry); pac_name_refusal's reason
// for its entry name, with the hint " (give -C DIR and a path beneath it)" when the FILE
// itself starts from a root (a '/', on Windows a '\\' too, or a drive designation "C:") or
// climbs above the current folder ("../ref/a.txt"; "sub/../a.txt" gets no hint). Then
// entry_name_verdict's reason (entry_fault_text). "" when name is a sound entry name.
std::string entry_refusal_of_file(const NameConverter& names, const std::string& file, const std::string& name);

// Where an entry goes beneath extract's folder, as a relative path for output_file. In a tree
// (flat false) the components become folders: they are converted (--names utf8) and joined by
// '/'. Flat, the name stays as it stands (converted, every separator byte kept), so that no
// folder is needed on a system where '\\' is an ordinary byte: the files arcspill writes.
// False with a reason for a name that must not be written: "name leaves the folder" for an
// empty name, an absolute one, a drive designation, a ".." component, anything arcspill or
// create refuse as leaving; on Windows entry_name_verdict's reason for the names Windows would
// not keep as plain files ("reserved character '|'", "a device name on Windows", ...); a
// conversion's reason.
bool output_path_of_entry(const NameConverter& names, const std::string& entry, bool flat, std::string& path,
                          std::string& why, unsigned rules = PAC_NAMES_HOST);

// The file an extract --flat path (output_path_of_entry's, flat) lands on in an empty folder,
// as the host reads the path: its empty and "." folder components are the folder itself, so
// "./x" and ".//y" are the files x and y ('\\' a separator only where the host splits at it,
// and there not as the second byte of a code page 932 character when charset is NAMES_RAW).
// False when the path needs a folder (a folder component of another name: an empty folder has
// none, and --flat makes none) or names no file (it ends in a separator or ".").
bool flat_file_in_empty_folder(const std::string& path, NameCharset charset, std::string& file);

// The name list and the messages show for an entry: the entry name, converted with
// --names utf8 (every separator kept). False with a reason when it does not convert.
bool shown_name_of_entry(const NameConverter& names, const std::string& entry, std::string& shown, std::string& why);

// The entry name as a message names it, in the run's one encoding: as shown_name_of_entry
// shows it; with --names utf8 a name that does not convert keeps its ASCII bytes and shows
// every other byte as \xNN (two upper-case hex digits), so that no message of the run holds a
// byte that is not UTF-8. Without --names utf8, the name's bytes.
std::string message_name_of_entry(const NameConverter& names, const std::string& entry);

// The path as a file system that ignores case compares it, in the file names' character set:
// on Windows as the system folds the characters (io_system_case_fold); elsewhere ASCII letters
// folded, both bytes of a code page 932 double-byte character kept in raw names. For telling
// entries apart that would land in one file there, and for matching names to entries there.
std::string case_folded_path(const std::string& path, NameCharset charset = NAMES_RAW);

// Whether the host's file system folds case, and whether its file functions split a path at
// '\\' too (Windows).
#ifdef _WIN32
constexpr bool HOST_FOLDS_CASE = true;
constexpr bool HOST_BACKSLASH_SEPARATES = true;
#else
constexpr bool HOST_FOLDS_CASE = false;
constexpr bool HOST_BACKSLASH_SEPARATES = false;
#endif

// An archive's entries by match key, built once: every lookup is one hash probe, so matching
// any number of names against any number of entries takes linear time. Where the file system
// folds case (fold), the keys are folded (case_folded_path), and so is every key looked up:
// bg\\X.BMP finds the entry BG\\x.bmp, which keeps its own name bytes.
struct EntryIndex {
    std::unordered_map<std::string, std::vector<size_t>> by_key;     // entry indexes in directory order
    std::unordered_map<std::string, std::vector<size_t>> by_folder;  // the entries beneath each folder's key
    std::vector<std::string> keys;                                   // per entry its key, "" when it does not convert
    std::vector<std::u32string> characters;                          // per entry its key's characters (patterns)
    bool fold = false;                                               // keys folded as the file system folds case
    NameCharset charset = NAMES_RAW;                                 // the keys' character set
};

// Indexes every entry whose name converts; fold: as a file system that folds case compares.
void build_entry_index(const NameConverter& names, const std::vector<PacEntry>& entries, EntryIndex& index,
                       bool fold = HOST_FOLDS_CASE);

// A key as the index compares it (folded when the index folds).
std::string compared_key(const EntryIndex& index, const std::string& key);

// The entries whose key is key (compared as the index compares), in directory order; nullptr
// when none.
const std::vector<size_t>* find_entries(const EntryIndex& index, const std::string& key);

// The keys of the folders a key lies in, outermost first: "a/b/c" gives "a" and "a/b". A name
// whose key is one of them and a name of this key cannot both be files: no extractor writes
// a file and a folder of one name.
std::vector<std::string> folder_keys_of(const std::string& key);

// Whether a name holds a wildcard: '*', '?' or '['.
bool has_wildcards(const std::string& name);

// Whether key matches the wildcard pattern as fnmatch(3) matches them with FNM_PATHNAME and
// FNM_NOESCAPE, on characters (Shift-JIS by its lead-byte rule for NAMES_RAW, UTF-8 for
// NAMES_UTF8): '*' any run of characters but '/', '?' any one character but '/', "[...]" one
// character of the set ('!' or '^' first: not of it; ']' first is one of it; "a-z" a range of
// codes, a double-byte character's code its two bytes; never '/'; a '[' without its ']' is
// itself, one cut off in a range, "[a-", fails the match), '/' only '/', every other character
// itself. The kit's own code on every system, so that a pattern matches alike everywhere.
bool wildcard_match(const std::string& pattern, const std::string& key, NameCharset charset = NAMES_RAW);

// The entries a NAME of extract or delete selects, in directory order, each once: the entries
// of its key (file_match_key), the entries beneath the folder of its key, and when it holds
// wildcards (its components joined by '/', so that '/' and '\\' in it both stand for a
// folder's end) every entry that it selects as a pattern: without a '/' every entry one of
// whose components (its name, or a folder's at any depth) matches it, as .gitignore and
// rsync patterns match; with a '/' (a leading one included: "/*.txt") every entry whose key,
// or the key of one of its folders, matches it. Keys are compared as the index compares them.
std::vector<size_t> entries_selected(const EntryIndex& index, const std::string& name, NameCharset charset);
