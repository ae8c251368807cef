// arcpack/run/: the run machinery that arcpack's commands share (library arcpack_run). The
// command line and its tables of commands and options (command_line), the worker pool that
// computes jobs on many threads and commits them on one in order (work_pool), the jobs that
// read and encode files for create and update (pack_jobs, pack_input), the progress line
// (progress), the removal of a temporary archive on a signal (interrupt_cleanup), the archive
// read (archive_input) and written (archive_output), why an entry's content does not come back
// whole (entry_problem), mount's -o options (mount_options), the shared messages
// (run_messages.h) and this header's odds and ends. It calls down into names/, encode/ and the
// archive library pac, never up into commands/ or mount/; it prints only the shared reports,
// and never exits.
//
// What arcpack's commands share: the command-line names of the archive methods, and the end of
// a command that prints on standard output. (Entry names are printed
// through printable_name.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "name_charset.h"
#include "pac_format.h"

// The method for a value of `-m`: a method name (stored, lzss, huffman, zlib, zlib-or-stored)
// in any case, or a number 0 to 4294967295 as list prints it (a number outside 1 to 4 makes
// an archive whose entries are stored, as the extractor reads them); false for anything else.
bool method_from_name(const std::string& name, PacMethod& method);

// The values method_from_name accepts, for the message about a wrong one.
constexpr const char* METHOD_CHOICES =
    "stored, lzss, huffman, zlib, zlib-or-stored in any case, or a number 0 to 4294967295";

// A decimal number up to 4294967295 (at most 10 digits, nothing else); false for anything
// else.
bool u32_from_decimal(const std::string& text, uint32_t& value);

// The first word as list prints it: 0xHHHHHHHH, then its four bytes in quotes when all are
// printable ASCII (0x20434150 "PAC ").
std::string first_word_label(uint32_t word);

// Prints "arcpack: NAME: why" on standard error, the name through printable_name: a file's or
// an entry's name may come from a list or an archive and hold control bytes.
void report_name_problem(const std::string& name, const std::string& why);

// The name of a method as list prints it; a value outside 1 to 4 is "stored" with its
// number, since the extractor copies such entries.
std::string method_label(PacMethod method);

// The end of a command that prints on standard output (list, verify): a listing cut short by
// a full disk or a closed pipe must not end with success. Flushes standard output. Returns
// status when everything printed reached it; otherwise prints "arcpack: standard output:
// write failed (system error)" on standard error and returns 1.
int finish_standard_output(int status);

// The FILEs refused before anything is written, reported in order with their reasons; but of
// the FILEs whose names leave the current directory (every file beneath a folder FILE such as
// ../ref/bg) only the first is reported, with its -C hint, and finish_file_refusals counts
// the others on one line.
struct FileRefusals {
    size_t leaving = 0;  // FILEs refused for a name that leaves the current directory
};

// Reports file (the FILE as given) refused for why; leaves: why is that its entry name
// leaves the current directory.
void report_file_refusal(FileRefusals& refusals, const std::string& file, const std::string& why, bool leaves);

// The line that counts the leaving FILEs after the first, when there are any.
void finish_file_refusals(const FileRefusals& refusals);

// After ARCHIVE was found to be no archive: when one of files (paths, as opened) is a readable
// archive, the arguments are likely in the wrong order: prints "arcpack: ARCHIVE comes first
// (FILE is an archive, ARCHIVE is not)". Files are looked at until the first archive.
void hint_archive_order(const std::string& archive, const std::vector<std::string>& files);

struct ArchiveWriteFailure;

// Says that ARCHIVE is whole and in place although a signal is about to end the run
// ("arcpack: ARCHIVE written; interrupted as it took its name").
void report_written_on_interrupt(const std::string& archive);

// Prints why write_archive_file failed: its line, or "arcpack: NAME: why"; then "arcpack:
// ARCHIVE outcome" ("not written", "not updated") after a file that could not be packed, and
// also after a failed write to the temporary file when outcome_after_write_error. A failure
// for lack of room is the one line "arcpack: ARCHIVE outcome: no space left on device" (or
// "disk quota exceeded").
void report_archive_failure(const std::string& archive, const ArchiveWriteFailure& failure, const char* outcome,
                            bool outcome_after_write_error);

// Opens the name conversions of charset; when iconv has none prints "arcpack: no conversion
// between code page 932 and UTF-8 (system error)" and returns false.
bool open_name_converter(NameConverter& names, NameCharset charset);
