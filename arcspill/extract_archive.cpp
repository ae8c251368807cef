#include "extract_archive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <zlib.h>
#include <new>

#include "file_io.h"
#include "io_primitives.h"
#include "output_file.h"
#include "pac_messages.h"
#include "pac_names.h"
#include "pac_reader.h"
#include "platform.h"
#include "printable_name.h"

namespace {

// Whether name already leads (by any path or link) to the archive's own file.
bool names_archive(const std::string& name, bool archive_known, const FileIdentity& archive)
{
    FileIdentity id;
    return archive_known && io_name_identity(name, id) && id == archive;
}

// The entry's content as the output module writes it: the bytes held in memory up to their
// last non-zero one, then zeros as a hole (the zeros after a stream ended and those that end
// the bytes alike) or the repeated fill byte.
OutputContent entry_content(const PacEntryData& data)
{
    OutputContent content;
    content.data = data.bytes.data();
    content.size = data.bytes.size();
    content.fill_size = data.fill_size;
    content.fill_byte = data.fill_byte;
    if (content.fill_byte == 0) {
        while (content.size > 0 && content.data[content.size - 1] == 0) --content.size;
        content.fill_size += data.bytes.size() - content.size;
    }
    return content;
}

// The one line for an output that was refused: a name that leaves the current directory or
// meets a symbolic link is passed over; the archive itself fails the run.
void report_refusal(const OutputResult& result, const std::string& shown, int& status)
{
    if (result.refusal == OUTPUT_REFUSAL_PROTECTED) {
        fprintf(stderr, MSG_ENTRY_IS_ARCHIVE, shown.c_str());
        status = -1;
    } else if (result.refusal == OUTPUT_REFUSAL_SHARED || result.refusal == OUTPUT_REFUSAL_NOT_REGULAR) {
        fprintf(stderr, result.refusal == OUTPUT_REFUSAL_SHARED ? MSG_ENTRY_SHARED : MSG_ENTRY_NOT_REGULAR,
                shown.c_str());
        status = -1;
    } else {
        fprintf(stderr, MSG_ENTRY_ESCAPES, shown.c_str());
    }
}

// The line for an output that could not be created or written; the run ends there.
void report_failure(const OutputResult& result, const std::string& shown)
{
    const bool opening = result.step == OUTPUT_STEP_FOLDER || result.step == OUTPUT_STEP_OPEN;
    fprintf(stderr, opening ? MSG_OUTPUT_NOT_OPENED : MSG_OUTPUT_NOT_WRITTEN, shown.c_str(), strerror(result.error));
}

}  // namespace

int extract_archive(const std::string& archive_name)
{
    UniqueFd archive_fd(open_or_exit(archive_name, OPEN_READ_FLAGS, 0));
    const int fd = archive_fd.get();
    const std::string archive_shown = printable_name(archive_name);
    struct stat archive {};
    if (fstat(fd, &archive) != 0) {
        fprintf(stderr, MSG_ARCHIVE_NOT_OPENED, archive_shown.c_str(), strerror(errno));
        return -1;
    }
    int kind_error = 0;
    if (!pac_file_kind_readable(archive.st_mode, kind_error)) {
        fprintf(stderr, MSG_ARCHIVE_NOT_OPENED, archive_shown.c_str(), strerror(kind_error));
        return -1;
    }
    const uint64_t archive_size = archive.st_size < 0 ? 0 : static_cast<uint64_t>(archive.st_size);
    FileIdentity archive_id;
    const bool archive_known = io_identity(fd, archive_id);
    if (archive_size < PAC_HEADER_SIZE) {
        fprintf(stderr, MSG_ARCHIVE_TOO_SHORT, archive_shown.c_str(), static_cast<unsigned long long>(archive_size));
        return -1;
    }

    PacDirectory directory;
    std::string reason;
    if (!read_pac_directory(fd, archive_size, directory, reason)) {
        fprintf(stderr, MSG_DIRECTORY_FAILED, archive_shown.c_str(), reason.c_str());
        return -1;
    }

    OutputOptions options;
    options.mode = OPEN_CREATE_MODE;
    options.shared = OUTPUT_SHARED_REFUSE;
    options.protect = archive_known;
    options.protect_device = archive_id.volume;
    options.protect_inode = archive_id.file;

    int status = 0;
    PacEntryData data;
    for (const PacEntry& entry : directory.entries) {
        if (entry.stored_size == 0) continue;
        const std::string name = pac_entry_name(entry);
        const std::string shown = printable_name(name);
        if (const PacNameVerdict verdict = pac_name_verdict(name); verdict.fault != PAC_NAME_SOUND) {
            if (verdict.fault == PAC_NAME_LEAVES) fprintf(stderr, MSG_ENTRY_ESCAPES, shown.c_str());
            else fprintf(stderr, MSG_ENTRY_REFUSED, shown.c_str(), pac_name_fault_text(verdict).c_str());
            continue;
        }
        if (names_archive(name, archive_known, archive_id)) {
            fprintf(stderr, MSG_ENTRY_IS_ARCHIVE, shown.c_str());
            status = -1;
            continue;
        }
        // Nothing past what the method can produce is held: the rest is a hole or a repeat.
        try {
            read_pac_entry(fd, archive_size, directory.header.method, entry, data, 0);
        } catch (const std::bad_alloc&) {
            exit_out_of_memory(name, "decoding its " + std::to_string(entry.stored_size) + " stored bytes into up to " +
                                         std::to_string(entry.unpacked_size) + " bytes");
        }
        if (data.status == PAC_ENTRY_TOO_LARGE) {
            fprintf(stderr, MSG_ENTRY_TOO_LARGE, shown.c_str(), entry.stored_size);
            status = -1;
            continue;
        }
        OutputPlace place;
        OutputResult placed = find_output_place(".", name, options, place);
        if (placed.status == OUTPUT_REFUSED) {
            report_refusal(placed, shown, status);
            continue;
        }
        if (placed.status == OUTPUT_FAILED) {
            report_failure(placed, shown);
            return -1;
        }
        if (data.status == PAC_ENTRY_TRUNCATED) {
            fprintf(stderr, MSG_ENTRY_TRUNCATED, shown.c_str());
            status = -1;
        }
        if (data.zlib_status != Z_OK) {
            fprintf(stderr, MSG_ENTRY_ZLIB, shown.c_str(), zError(data.zlib_status));
            status = -1;
        }
        const uint64_t content_size = pac_content_size(data);
        if (data.produced_size < content_size) {
            fprintf(stderr, MSG_ENTRY_SHORT, shown.c_str(), static_cast<unsigned long long>(data.produced_size),
                    static_cast<unsigned long long>(content_size));
            status = -1;
        }
        OutputResult written = write_output(place, entry_content(data), options);
        if (written.status == OUTPUT_REFUSED) {
            report_refusal(written, shown, status);
        } else if (written.status == OUTPUT_FAILED) {
            report_failure(written, shown);
            return -1;
        }
    }
    return status;
}
