/*
 * Builds the parts of an archive and, in build_pac, puts them together in memory. The head comes
 * first because its size fixes the first entry's offset; each entry is then encoded, recorded at
 * the archive's current end and appended. The directory comes last, since it needs every entry's
 * offset and sizes. Failures come back as false or an empty vector, not as exceptions of its own.
 */
#include "pac_writer.h"

#include "huff_encode.h"
#include "pac_encoding.h"
#include "pac_names.h"

// The first rule broken gives the reason. make_pac_entry checks only the length, so a caller that
// wants the other rules kept must call this itself.
std::string pac_name_refusal(const std::string& name)
{
    if (name.empty()) return "empty name";
    if (name.size() > PAC_NAME_MAX_LENGTH) return "name longer than 63 bytes";
    if (name.find('\0') != std::string::npos) return "name holds a zero byte";
    if (pac_name_escapes(name, 0)) return "name leaves the current directory";
    return "";
}

std::vector<uint8_t> pac_head(const PacWriteOptions& options, uint32_t entry_count)
{
    PacHeader header;
    header.first_word = options.first_word;
    header.entry_count = entry_count;
    header.method = options.method;
    // A plain head grows with the count, 12 + 76 x 3 = 240 bytes for three entries; a packed one
    // has a fixed size.
    size_t size =
        options.packed_directory ? PAC_PACKED_DATA_START : static_cast<size_t>(pac_plain_data_start(entry_count));
    std::vector<uint8_t> head(size);
    store_pac_header(head.data(), header);
    if (options.packed_directory) store_u32le(head.data() + PAC_PACKED_DATA_START - 4, PAC_PACKED_MARKER);
    return head;
}

bool encode_pac_entry(PacMethod method, const uint8_t* data, size_t size, std::vector<uint8_t>& stored,
                      std::string& why, int zlib_level)
{
    return pac_method_encoder(method).encode(data, size, zlib_level, stored, why);
}

bool make_pac_entry(const std::string& name, uint64_t offset, uint64_t unpacked_size, uint64_t stored_size,
                    PacEntry& entry, std::string& message)
{
    if (name.size() > PAC_NAME_MAX_LENGTH) {
        message = "name longer than 63 bytes";
        return false;
    }
    if (unpacked_size > UINT32_MAX) {
        message = "larger than 4 GiB - 1 bytes";
        return false;
    }
    // The single checks come first so that the 64-bit sum cannot wrap round to a small value.
    // Offset 4294967290 takes 5 stored bytes but not 6.
    if (stored_size > UINT32_MAX || offset > UINT32_MAX || offset + stored_size > UINT32_MAX) {
        message = "the archive would grow beyond 4 GiB - 1 bytes";
        return false;
    }
    // entry is untouched until every check has passed. The reset clears what an earlier use left
    // in the name field behind a shorter name.
    entry = PacEntry{};
    memcpy(entry.name, name.data(), name.size());
    entry.offset = static_cast<uint32_t>(offset);
    entry.unpacked_size = static_cast<uint32_t>(unpacked_size);
    entry.stored_size = static_cast<uint32_t>(stored_size);
    return true;
}

std::vector<uint8_t> pac_directory_bytes(const std::vector<PacEntry>& entries)
{
    std::vector<uint8_t> bytes(entries.size() * PAC_ENTRY_SIZE);
    for (size_t i = 0; i < entries.size(); ++i) store_pac_entry(bytes.data() + i * PAC_ENTRY_SIZE, entries[i]);
    return bytes;
}

std::vector<uint8_t> pac_tail(const PacWriteOptions& options, const std::vector<PacEntry>& entries)
{
    if (!options.packed_directory) return {};
    std::vector<uint8_t> directory = pac_directory_bytes(entries);
    std::vector<uint8_t> tail = huff_encode(directory.data(), directory.size());
    for (uint8_t& b : tail) b = static_cast<uint8_t>(~b);
    // The length goes on after the inversion, so it is not inverted itself, and it does not count
    // its own 4 bytes: 10 coded bytes give L = 10 and a 14-byte tail.
    append_u32le(tail, static_cast<uint32_t>(tail.size()));
    return tail;
}

std::vector<uint8_t> build_pac(const std::vector<PacInputFile>& files, const PacWriteOptions& options)
{
    if (files.size() > PAC_MAX_ENTRIES) return {};
    std::vector<uint8_t> archive = pac_head(options, static_cast<uint32_t>(files.size()));
    std::vector<PacEntry> entries(files.size());
    std::vector<uint8_t> stored;
    std::string message;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!encode_pac_entry(options.method, files[i].data.data(), files[i].data.size(), stored, message,
                              options.zlib_level))
            return {};
        // archive.size() is this entry's offset only until its bytes are appended. With two files
        // and a plain directory the first starts at 12 + 152 = 164; if it stores 10 bytes, the
        // second starts at 174.
        if (!make_pac_entry(files[i].name, archive.size(), files[i].data.size(), stored.size(), entries[i], message))
            return {};
        archive.insert(archive.end(), stored.begin(), stored.end());
    }
    if (options.packed_directory) {
        std::vector<uint8_t> tail = pac_tail(options, entries);
        archive.insert(archive.end(), tail.begin(), tail.end());
    } else {
        std::vector<uint8_t> directory = pac_directory_bytes(entries);
        // Overwrites the zeros that pac_head reserved for the same count, so no data moves and the
        // recorded offsets hold.
        std::copy(directory.begin(), directory.end(), archive.begin() + PAC_HEADER_SIZE);
    }
    return archive;
}
