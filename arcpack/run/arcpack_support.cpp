/*
 * Turns method names and decimal numbers into values and back into the text that list prints, and
 * writes the reports shared by the commands to standard error. One table serves both
 * method_from_name and method_label, so the two directions agree. The name and file reports end in
 * report_name_problem. Archive failures arrive as an ArchiveWriteFailure filled by
 * archive_output.cpp, and report_archive_failure chooses the lines to print by which of its fields
 * are set.
 */
#include "arcpack_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "archive_input.h"
#include "archive_output.h"
#include "console_text.h"
#include "le_bytes.h"
#include "printable_name.h"
#include "run_messages.h"

namespace {

struct MethodName {
    const char* name;
    PacMethod method;
};

constexpr MethodName METHOD_NAMES[] = {
    {"stored", PAC_METHOD_STORED},
    {"lzss", PAC_METHOD_LZSS},
    {"huffman", PAC_METHOD_HUFFMAN},
    {"zlib", PAC_METHOD_ZLIB},
    {"zlib-or-stored", PAC_METHOD_ZLIB_OR_STORED},
};

}  // namespace

bool method_from_name(const std::string& name, PacMethod& method)
{
    // A number is tried first and is not checked against the table: 9 is taken as method 9, which
    // method_label then shows as "9 stored". On failure method keeps its value.
    if (u32_from_decimal(name, method)) return true;
    for (const MethodName& m : METHOD_NAMES) {
        if (strcasecmp(name.c_str(), m.name) == 0) {
            method = m.method;
            return true;
        }
    }
    return false;
}

std::string method_label(PacMethod method)
{
    for (const MethodName& m : METHOD_NAMES)
        if (m.method == method) return std::to_string(method) + " " + m.name;
    return std::to_string(method) + " stored";
}

int finish_standard_output(int status)
{
    // A write that failed before (a text larger than the stream's buffer, --help > /dev/full)
    // left its error in errno, and the stream may have nothing left to write: that error is
    // the one to name.
    const int before = ferror(stdout) ? errno : 0;
    // Cleared so that a value found after fflush is the flush's own error and not a stale one.
    errno = 0;
    if (fflush(stdout) == 0 && !ferror(stdout)) return status;
    const int error = errno != 0 ? errno : before;
    io_printf(stderr, ARCPACK_STDOUT_FAILED, strerror(error != 0 ? error : EIO));
    return 1;
}

bool u32_from_decimal(const std::string& text, uint32_t& value)
{
    // Ten digits hold at most 9999999999, so strtoull cannot overflow and the test against
    // UINT32_MAX decides: 4294967296 fails. Eleven digits are refused even with leading zeros.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long long number = strtoull(text.c_str(), nullptr, 10);
    if (number > UINT32_MAX) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

std::string first_word_label(uint32_t word)
{
    char label[16];
    snprintf(label, sizeof label, "0x%08X", word);
    std::string shown = label;
    uint8_t bytes[4];
    store_u32le(bytes, word);
    for (uint8_t b : bytes)
        if (b < 0x20 || b > 0x7E) return shown;
    return shown + " \"" + std::string(reinterpret_cast<const char*>(bytes), 4) + "\"";
}

bool open_name_converter(NameConverter& names, NameCharset charset)
{
    if (names.open(charset)) return true;
    io_printf(stderr, ARCPACK_NO_CONVERTER, strerror(errno));
    return false;
}

void report_name_problem(const std::string& name, const std::string& why)
{
    io_printf(stderr, ARCPACK_NAME_PROBLEM, printable_name(name).c_str(), why.c_str());
}

void report_file_refusal(FileRefusals& refusals, const std::string& file, const std::string& why, bool leaves)
{
    // The count rises only for leaving files: the first finds 0 and is printed, the second finds 1
    // and returns. After three of them finish_file_refusals reports 2 more.
    if (leaves && refusals.leaving++ > 0) return;
    report_name_problem(file, why);
}

void finish_file_refusals(const FileRefusals& refusals)
{
    if (refusals.leaving > 1) io_printf(stderr, FILES_MORE_LEAVING, refusals.leaving - 1);
}

void hint_archive_order(const std::string& archive, const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        ArchiveInput input;
        std::string why;
        if (!read_archive_input(file, input, why)) continue;
        io_printf(stderr, ARCHIVE_COMES_FIRST, printable_name(file).c_str(), printable_name(archive).c_str());
        return;
    }
}

void report_archive_failure(const std::string& archive, const ArchiveWriteFailure& failure, const char* outcome,
                            bool outcome_after_write_error)
{
    // Tested first, because a failure for lack of room may also carry a message, and that names
    // the temporary file.
    if (failure.space_error != 0) {
        std::string reason = strerror(failure.space_error);
        if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
            reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
        io_printf(stderr, ARCPACK_ARCHIVE_NO_ROOM, printable_name(archive).c_str(), outcome, reason.c_str());
        return;
    }
    if (!failure.message.empty()) {
        io_printf(stderr, "%s\n", failure.message.c_str());
        // A failed creation, mode change or commit leaves during_write false, and its message
        // stands alone.
        if (!failure.during_write || !outcome_after_write_error) return;
    } else {
        report_name_problem(failure.name, failure.why);
    }
    io_printf(stderr, ARCPACK_ARCHIVE_OUTCOME, printable_name(archive).c_str(), outcome);
}

void report_written_on_interrupt(const std::string& archive)
{
    io_printf(stderr, ARCPACK_WRITTEN_ON_INTERRUPT, printable_name(archive).c_str());
}
