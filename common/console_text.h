// Text for standard output and standard error (messages, listings, the usage), written so that
// names reach the reader as the characters they spell. On POSIX the bytes go to the stream as
// they are. On Windows a stream that is a console gets the text as Unicode (WriteConsoleW),
// read in the run's name encoding (io_name_encoding: UTF-8 once a program has said so, as
// arcpack --names utf8 does, else the active code page), so that a Japanese name shows as
// itself whatever the console's own code page; a pipe or a file gets the bytes as they are,
// through the stream (text mode: CR LF), so that a run writes one encoding: UTF-8 under
// --names utf8, the archive's own bytes otherwise. Binary output (extract -O) does not come
// here.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#ifdef _WIN32
#define IO_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define IO_PRINTF_FORMAT printf
#endif

// Writes size bytes of text to stream; false (errno set) when they did not all go out.
bool io_print(FILE* stream, const char* text, size_t size);
bool io_print(FILE* stream, const std::string& text);

// fprintf through io_print; the number of bytes formatted, or a negative value on failure.
int io_printf(FILE* stream, const char* format, ...) __attribute__((format(IO_PRINTF_FORMAT, 2, 3)));
