// Opening, sizing, probing, reading and writing files through low-level descriptors.
//
// Every open goes through one of two flag pairs: OPEN_READ_FLAGS (mode 0) for inputs, and
// OPEN_CREATE_FLAGS with OPEN_CREATE_MODE (owner read and write only) for outputs, which
// always replace an existing file of the same name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io_primitives.h"  // OPEN_READ_FLAGS, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE

// Ends the program with exit status -1, as every fatal error does.
[[noreturn]] void fatal_exit();

// An allocation that failed while name was read, decoded or written: prints
// "%s: not enough memory for %s\n" (name, what it needed) on standard error and exits with -1,
// instead of the abort an uncaught std::bad_alloc would end the program with.
[[noreturn]] void exit_out_of_memory(const std::string& name, const std::string& what);

// Every message here quotes its file name through printable_name (control bytes as \xNN).

// The line open_or_exit prints for name when its open fails with error, without the line
// break: "Could not open NAME (system error text)".
std::string open_failure_line(const std::string& name, int error);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Opens name with flags and mode, or prints "Could not open %s (%s)\n" on standard error and
// exits with -1.
int open_or_exit(const std::string& name, int flags, int mode);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// The size of an open file as fstat reports it, in 64 bits (0 if fstat fails).
uint64_t file_size(int fd);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Whether name can be opened read-only; prints nothing.
bool is_readable(const std::string& name);

// Reads up to length bytes, looping over short reads; stops at end of file or on an error.
// Returns the number of bytes read. The caller decides what the missing bytes become.
size_t read_full(int fd, void* data, size_t length);

// Writes all length bytes, looping over short writes. A failed write (or one that makes no
// progress) prints "Could not write %s (%s)\n" with name and the system's error text on
// standard error and exits with -1.
void write_all_or_exit(int fd, const void* data, size_t length, const std::string& name);

// Closes an output descriptor; a failing close (delayed write error) is reported like a
// failed write and exits with -1.
void close_output_or_exit(int fd, const std::string& name);

// Part of the kit's stable interface: keep its name and signature (CONTRIBUTING.md).
// Creates or truncates name and writes length bytes into it; failures exit as above.
void write_file(const std::string& name, const void* data, size_t length);

// Makes length bytes the whole content of name, used as it stands (links followed), without
// losing what the name held: a new file (owner read and write only) that cannot be finished
// is removed; an existing file is replaced in place (same file, mode and links) with its new
// size reserved before any byte changes, and given back its bytes and length when a later
// write, length change or close fails (output_file.h). A file that cannot be created or
// opened prints "Could not open %s (%s)\n", any later failure "Could not write %s (%s)\n";
// both exit with -1 once the file is as it was.
void replace_file_or_exit(const std::string& name, const void* data, size_t length);
