#include "pack_update.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unordered_set>

#include "archive_input.h"
#include "archive_output.h"
#include "entry_names.h"
#include "arcpack_support.h"
#include "pack_create.h"
#include "pack_input.h"
#include "progress.h"
#include "printable_name.h"

namespace {

// Verbatim copies go through a buffer of this size.
constexpr size_t COPY_CHUNK = size_t{4} << 20;

// What becomes of each entry of the old archive, and which FILEs are appended under which
// names.
struct UpdatePlan {
    std::vector<int> replaced_by;            // per old entry: the index of the FILE that replaces it, or -1
    std::vector<size_t> appended;            // the FILEs that are new entries, in the order given
    std::vector<std::string> appended_name;  // their entry names, joined by the archive's separator
    std::vector<bool> refused;               // per FILE: refused, so never opened
};

// Matches FILEs to entries by their components (entry_names.h); reports every FILE that
// cannot be used, once, for its first reason. False when any was refused.
bool plan_update(const UpdateRequest& request, const ArchiveInput& input, const NameConverter& names, UpdatePlan& plan)
{
    const std::vector<PacEntry>& entries = input.directory.entries;
    plan.replaced_by.assign(entries.size(), -1);
    plan.refused.assign(request.sources.size(), false);
    EntryIndex index;
    build_entry_index(names, entries, index);
    const char separator = archive_separator(entries);
    std::unordered_set<std::string> seen;
    bool sound = true;
    for (size_t s = 0; s < request.sources.size(); ++s) {
        const PackSource& source = request.sources[s];
        if (!seen.insert(source.key).second) {
            report_name_problem(source.file, "given twice");
            plan.refused[s] = true;
            sound = false;
            continue;
        }
        if (const std::vector<size_t>* matches = find_entries(index, source.key)) {
            for (size_t i : *matches) plan.replaced_by[i] = static_cast<int>(s);
            continue;
        }
        std::string name, why;
        if (entry_name_of_file_name(names, source.file, separator, name, why))
            why = entry_refusal_of_file(source.file, name);
        if (!why.empty()) {
            report_name_problem(source.file, why);
            plan.refused[s] = true;
            sound = false;
        }
        plan.appended.push_back(s);
        plan.appended_name.push_back(name);
    }
    // Entries copied as they are must be whole: a copy of damage would be passed off as sound.
    for (size_t i = 0; i < entries.size(); ++i) {
        const PacEntry& e = entries[i];
        if (plan.replaced_by[i] >= 0 || e.stored_size == 0) continue;
        if (uint64_t{e.offset} + e.stored_size > input.size) {
            report_name_problem(pac_entry_name(e), "truncated: its stored bytes run past the end of the archive");
            sound = false;
        }
    }
    uint64_t count = entries.size() + plan.appended.size();
    if (count > PAC_MAX_ENTRIES) {
        fprintf(stderr, "arcpack: too many entries (%llu; an archive holds at most %u)\n",
                static_cast<unsigned long long>(count), PAC_MAX_ENTRIES);
        sound = false;
    }
    return sound;
}

// Gives entry e its place and sizes through the entry maker that create uses (which checks
// that they fit the 32-bit fields), keeping every byte of its name field as it is.
bool place_entry(PacEntry& e, uint64_t offset, uint64_t unpacked_size, uint64_t stored_size, std::string& why)
{
    PacEntry made;
    if (!make_pac_entry("", offset, unpacked_size, stored_size, made, why)) return false;
    memcpy(made.name, e.name, sizeof made.name);
    e = made;
    return true;
}

// Copies an entry's stored bytes from the old archive to offset of the new one.
bool copy_stored(const ArchiveInput& input, const PacEntry& e, ArchiveOutput& out, uint64_t offset,
                 std::vector<uint8_t>& buffer, ArchiveWriteFailure& failure)
{
    for (uint64_t done = 0; done < e.stored_size;) {
        size_t part = static_cast<size_t>(std::min<uint64_t>(buffer.size(), e.stored_size - done));
        size_t got = 0;
        const bool read_ok = io_pread(input.fd.get(), buffer.data(), part, e.offset + done, got);
        if (!read_as_expected(read_ok, got, part, failure.why)) return false;
        if (!write_archive_output(out, offset + done, buffer.data(), part, failure.message)) return false;
        done += part;
    }
    return true;
}

// Reads and encodes a FILE under the archive's method into offset of the new archive.
bool write_source(const PackSource& source, PacMethod method, ArchiveOutput& out, uint64_t offset,
                  const FileIdentity& archive, PacEntry& entry, ArchiveWriteFailure& failure)
{
    failure.name = source.file;
    UniqueFd fd;
    uint64_t size = 0;
    if (!open_pack_input(source.path, true, archive.volume, archive.file, fd, size, failure.why)) return false;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (!read_input(fd.get(), data, failure.why)) return false;
    fd.reset();
    std::vector<uint8_t> stored;
    if (!encode_pac_entry(method, data.data(), data.size(), stored, failure.why)) return false;
    if (!place_entry(entry, offset, size, stored.size(), failure.why)) return false;
    return write_archive_output(out, offset, stored.data(), stored.size(), failure.message);
}

bool write_updated(const UpdateRequest& request, const ArchiveInput& input, const UpdatePlan& plan, ArchiveOutput& out,
                   ArchiveWriteFailure& failure)
{
    const PacDirectory& old = input.directory;
    PacWriteOptions options;
    options.method = old.header.method;
    options.first_word = old.header.first_word;
    options.packed_directory = old.placement == PAC_PLACEMENT_PACKED;
    std::vector<PacEntry> entries = old.entries;
    for (const std::string& name : plan.appended_name) {
        PacEntry added;
        if (!make_pac_entry(name, 0, 0, 0, added, failure.why)) {
            failure.name = name;
            return false;
        }
        entries.push_back(added);
    }
    std::vector<uint8_t> head = pac_head(options, static_cast<uint32_t>(entries.size()));
    if (!write_archive_output(out, 0, head.data(), head.size(), failure.message)) return false;
    FileIdentity archive;
    io_identity(input.fd.get(), archive);
    std::vector<uint8_t> buffer;
    uint64_t offset = head.size();
    uint64_t total_bytes = 0;
    for (const PacEntry& e : old.entries) total_bytes += e.stored_size;
    Progress progress;
    progress_start(progress, "updated", entries.size(), total_bytes, request.quiet);
    for (size_t i = 0; i < entries.size(); ++i) {
        PacEntry& e = entries[i];
        int source =
            i < old.entries.size() ? plan.replaced_by[i] : static_cast<int>(plan.appended[i - old.entries.size()]);
        if (source >= 0) {
            if (!write_source(request.sources[source], options.method, out, offset, archive, e, failure)) {
                progress_clear(progress);
                return false;
            }
        } else {
            failure.name = pac_entry_name(e);
            if (buffer.empty() && e.stored_size > 0) buffer.resize(COPY_CHUNK);
            // A skipped entry gets its place too: a plain directory's first offset says "plain".
            const PacEntry from = e;
            if (!place_entry(e, offset, e.unpacked_size, e.stored_size, failure.why) ||
                !copy_stored(input, from, out, offset, buffer, failure)) {
                progress_clear(progress);
                return false;
            }
        }
        offset += e.stored_size;
        progress_advance(progress, 1, i < old.entries.size() ? old.entries[i].stored_size : 0);
    }
    progress_clear(progress);
    if (options.packed_directory) {
        std::vector<uint8_t> tail = pac_tail(options, entries);
        return write_archive_output(out, offset, tail.data(), tail.size(), failure.message);
    }
    std::vector<uint8_t> directory = pac_directory_bytes(entries);
    return write_archive_output(out, PAC_HEADER_SIZE, directory.data(), directory.size(), failure.message);
}

}  // namespace

int pack_update(const UpdateRequest& request)
{
    // Held from the reading of the old archive to the rename of the new one: a second update
    // waits, and then reads what this one wrote.
    ArchiveLock lock;
    std::string message;
    if (!lock_archive(request.archive, request.wait, lock, message)) {
        fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    ArchiveInput input;
    if (!open_archive_input(request.archive, input)) return 1;
    NameConverter names;
    if (!open_name_converter(names, request.names)) return 1;
    UpdatePlan plan;
    bool sound = plan_update(request, input, names, plan);
    FileIdentity archive;
    io_identity(input.fd.get(), archive);
    for (size_t s = 0; s < request.sources.size(); ++s) {
        if (plan.refused[s]) continue;
        const PackSource& source = request.sources[s];
        UniqueFd fd;
        uint64_t size = 0;
        std::string why;
        if (!open_pack_input(source.path, true, archive.volume, archive.file, fd, size, why)) {
            report_name_problem(source.file, why);
            sound = false;
        }
    }
    if (!sound) {
        fprintf(stderr, "arcpack: %s not updated\n", printable_name(request.archive).c_str());
        return 1;
    }
    if (!archive_links_allow(lock, request.archive, request.force, message)) {
        fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    ArchiveWriteFailure failure;
    auto write = [&](ArchiveOutput& out, ArchiveWriteFailure& failed) {
        return write_updated(request, input, plan, out, failed);
    };
    // Closed before the new archive takes its name: Windows renames nothing over an open file.
    auto close_old = [&input] { input.fd.reset(); };
    if (!write_locked_archive(lock, write, close_old, failure, [&] { report_written_on_interrupt(request.archive); })) {
        report_archive_failure(request.archive, failure, "not updated", true);
        return 1;
    }
    return 0;
}
