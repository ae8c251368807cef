// The messages of arcpack's commands (docs/arcpack.md and man/arcpack.1 list them; the docs
// test checks that they do). Standard error, but verify's report; names are passed through
// printable_name. The messages the commands share are in run_messages.h, mount's in
// mount_messages.h.
#pragma once

// create: more FILEs than an archive's directory holds; nothing is written, exit status 1.
constexpr const char* CREATE_TOO_MANY_FILES = "arcpack: too many files (%zu; an archive holds at most %u)\n";
// create: ARCHIVE is left as it was after the files refused above this line; exit status 1.
constexpr const char* CREATE_NOT_WRITTEN = "arcpack: %s not written\n";
// create: an existing ARCHIVE that is no .pac archive, and why; exit status 1.
constexpr const char* CREATE_NOT_REPLACED =
    "arcpack: %s: exists and is not a .pac archive (%s); not replaced without --force\n";

// update, delete, rename: the archive would hold more entries than a directory can; exit
// status 1.
constexpr const char* UPDATE_TOO_MANY_ENTRIES = "arcpack: too many entries (%llu; an archive holds at most %u)\n";
// update: ARCHIVE is left as it was after the files refused above this line; exit status 1.
constexpr const char* UPDATE_NOT_UPDATED = "arcpack: %s not updated\n";

// list --names utf8: a name that does not convert (its bytes from 0x80 up as \xNN), and why;
// it is listed so, and the exit status is 1.
constexpr const char* LIST_NAME_AS_BYTES = "arcpack: %s: %s (listed with its bytes as \\xNN)\n";

// list --sha256: an entry that extract writes no file for (its name refused, its stored size
// larger than the archive), and why; it has no line, and the exit status is 1.
constexpr const char* LIST_NO_FILE = "arcpack: %s: %s (extract writes no file: no line)\n";
// list --sha256: a damaged entry, verify's reason; its line is of what extract writes, and the
// exit status is 1.
constexpr const char* LIST_DAMAGED = "arcpack: %s: %s (the line is of the file extract writes)\n";
// list --sha256, diff: libgcrypt cannot be used, and why; exit status 1 (diff: 2).
constexpr const char* SHA256_UNAVAILABLE = "arcpack: SHA-256 cannot be computed (%s)\n";

// diff, on standard output: "removed", "changed" or "added", a tab, the entry's name (as list
// shows it); exit status 1 when there is one.
constexpr const char* DIFF_ENTRY = "%s\t%s\n";

// verify, on standard output: after an unsound entry's name (as list shows it), why.
constexpr const char* VERIFY_UNSOUND = ": %s\n";
// verify's summary, on standard output: the archive, its entry count; exit status 0.
constexpr const char* VERIFY_ALL_SOUND = "%s: %u entries, all sound\n";
// The same with unsound entries; exit status 1.
constexpr const char* VERIFY_SOME_UNSOUND = "%s: %u of %u entries unsound\n";

// extract: the folder DIR where no file can be created (its error); the run stops, exit
// status 1.
constexpr const char* EXTRACT_NOTHING_CREATED =
    "arcpack: nothing can be created in %s (%s); stopped after %llu of %llu entries\n";
// extract: a write failed for lack of room; the file that failed (OUT/NAME) and what became
// of it ("removed", "left as it was", ...); the run stops, exit status 1.
constexpr const char* EXTRACT_DISK_FULL = "arcpack: disk full after %llu of %llu entries; %s %s\n";
// extract: a signal (Ctrl+C, SIGTERM, ...) came while a file it created was written: the file
// (OUT/NAME) is removed, written by the signal's handler; the run then ends as the signal ends
// it.
constexpr const char* EXTRACT_INTERRUPTED = "arcpack: interrupted after %llu of %llu entries; %s removed\n";
// extract -O: standard output cannot be put into binary mode (Windows); exit status 1.
constexpr const char* EXTRACT_STDOUT_NOT_BINARY = "arcpack: standard output: cannot take bytes as they are (%s)\n";
// extract: DIR cannot be made (the line of make_folders) or opened; exit status 1.
constexpr const char* EXTRACT_FOLDER_NOT_MADE = "arcpack: %s\n";
constexpr const char* EXTRACT_FOLDER_UNUSABLE = "arcpack: cannot use the folder %s (%s)\n";
