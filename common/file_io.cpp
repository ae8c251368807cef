/*
 * Turns failures of the descriptor calls in io_primitives.h into one line on standard error and
 * exit status -1. Opening, writing and closing go through open_failed or write_failed, which do
 * not return, so code after such a call runs only on success. file_size, is_readable and read_full
 * print nothing and leave the failure to their return value.
 */
#include "file_io.h"

#include "io_primitives.h"
#include "output_file.h"
#include "printable_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void fatal_exit() { exit(-1); }

void exit_out_of_memory(const std::string& name, const std::string& what)
{
    fprintf(stderr, "%s: not enough memory for %s\n", printable_name(name).c_str(), what.c_str());
    fatal_exit();
}

std::string open_failure_line(const std::string& name, int error)
{
    return "Could not open " + printable_name(name) + " (" + strerror(error) + ")";
}

[[noreturn]] static void open_failed(const std::string& name, int error)
{
    fprintf(stderr, "%s\n", open_failure_line(name, error).c_str());
    fatal_exit();
}

int open_or_exit(const std::string& name, int flags, int mode)
{
    int fd = io_open(name, flags, mode);
    if (fd < 0) {
        // errno is passed by value here, before printable_name or fprintf can overwrite it.
        open_failed(name, errno);
    }
    return fd;
}

uint64_t file_size(int fd)
{
    uint64_t size = 0;
    if (!io_size(fd, size)) return 0;
    return size;
}

bool is_readable(const std::string& name)
{
    UniqueFd fd(io_open(name, OPEN_READ_FLAGS));
    return static_cast<bool>(fd);
}

size_t read_full(int fd, void* data, size_t length)
{
    size_t got = 0;
    // The result is dropped: an error after 10 of 50 bytes returns 10, just as an early end of
    // file does.
    io_read(fd, data, length, got);
    return got;
}

[[noreturn]] static void write_failed(const std::string& name, int error)
{
    fprintf(stderr, "Could not write %s (%s)\n", printable_name(name).c_str(), strerror(error));
    fatal_exit();
}

void write_all_or_exit(int fd, const void* data, size_t length, const std::string& name)
{
    if (!io_write(fd, data, length)) write_failed(name, errno);
}

void close_output_or_exit(int fd, const std::string& name)
{
    if (!io_close(fd)) write_failed(name, errno);
}

void write_file(const std::string& name, const void* data, size_t length)
{
    // This open already truncates, so when a later write fails the old content is lost.
    int fd = open_or_exit(name, OPEN_CREATE_FLAGS, OPEN_CREATE_MODE);
    write_all_or_exit(fd, data, length, name);
    close_output_or_exit(fd, name);
}

void replace_file_or_exit(const std::string& name, const void* data, size_t length)
{
    OutputContent content;
    content.data = static_cast<const uint8_t*>(data);
    content.size = length;
    OutputOptions options;
    options.mode = OPEN_CREATE_MODE;
    OutputResult result = write_output_as_given(name, content, options);
    if (result.status == OUTPUT_DONE) return;
    // A refusal is shown as EPERM, not result.error; failures past the folder and open steps count
    // as write failures.
    if (result.status == OUTPUT_REFUSED || result.step == OUTPUT_STEP_FOLDER || result.step == OUTPUT_STEP_OPEN)
        open_failed(name, result.status == OUTPUT_REFUSED ? EPERM : result.error);
    write_failed(name, result.error);
}
