#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "output_file_system.h"

#ifdef _WIN32
#include <io.h>
#endif

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif

namespace {

constexpr size_t FILL_CHUNK = size_t{1} << 20;

bool is_any_separator(char c) { return c == '/' || c == '\\'; }

// The separators the system itself splits a path at (but on Windows not the second byte of a
// double-byte character: system_separators).
bool is_system_separator(char c)
{
#ifdef _WIN32
    return is_any_separator(c);
#else
    return c == '/';
#endif
}

// The positions of path's system separators, in order.
std::vector<size_t> system_separators(const std::string& path)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < path.size(); ++i) {
        if (io_double_byte_at(path, i)) {
            ++i;
        } else if (is_system_separator(path[i])) {
            at.push_back(i);
        }
    }
    return at;
}

using namespace output_file_system;

// Windows' stat has no inode numbers: files are told apart by their FileIdentity (volume serial
// number and file index there, device and inode on POSIX), which the callers' protect_device
// and protect_inode hold.
bool is_protected(const LeafStatus& leaf, const OutputOptions& options)
{
    return options.protect && !leaf.link && leaf.id == FileIdentity{options.protect_device, options.protect_inode};
}

bool same_file(int fd, const OutputOptions& options)
{
    FileIdentity id;
    return options.protect && io_identity(fd, id) && id == FileIdentity{options.protect_device, options.protect_inode};
}

// The components of path between system separators, without empty and "." ones.
std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    std::vector<size_t> ends = system_separators(path);
    ends.push_back(path.size());
    for (size_t end : ends) {
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Writes content's bytes from offset 0 and, unless the fill becomes a hole, the fill after
// them; positional on a regular file, in sequence on anything else (a device or a pipe).
bool write_content(int fd, const OutputContent& content, bool positional, bool fill_as_data)
{
    auto put = [&](const void* data, size_t length, uint64_t at) {
        return positional ? io_pwrite(fd, data, length, at) : io_write(fd, data, length);
    };
    if (content.produce) {
        uint64_t made = 0;
        const bool produced = content.produce([&](const uint8_t* data, size_t length) {
            if (length > content.size - made) {
                errno = EIO;
                return false;
            }
            if (!put(data, length, made)) return false;
            made += length;
            return true;
        });
        if (!produced) return false;
        if (made != content.size) {
            errno = EIO;
            return false;
        }
    } else if (content.size > 0 && !put(content.data, static_cast<size_t>(content.size), 0)) {
        return false;
    }
    if (!fill_as_data || content.fill_size == 0) return true;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(FILL_CHUNK, content.fill_size)),
                               content.fill_byte);
    uint64_t at = content.size;
    for (uint64_t left = content.fill_size; left > 0;) {
        size_t part = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        if (!put(chunk.data(), part, at)) return false;
        at += part;
        left -= part;
    }
    return true;
}

// A file this call created: written whole, or removed.
OutputResult write_new(const OutputPlace& place, UniqueFd fd, const OutputContent& content)
{
    const uint64_t total = content.size + content.fill_size;
    const bool hole = content.fill_byte == 0;
    OutputStep step = OUTPUT_STEP_NONE;
    if (!write_content(fd.get(), content, true, !hole)) step = OUTPUT_STEP_WRITE;
    else if (hole && content.fill_size > 0 && !set_length(fd.get(), total)) step = OUTPUT_STEP_SIZE;
    else if (!io_close(fd.release())) step = OUTPUT_STEP_CLOSE;
    if (step == OUTPUT_STEP_NONE) return OutputResult{};
    int error = errno;
    fd.reset();
    return failed(step, error, false, remove_leaf(place));
}

// Creates the file of place (O_EXCL) and writes it whole, or removes it, telling the watch
// of options; exists tells that the name was taken (EEXIST), nothing created.
OutputResult create_and_write(const OutputPlace& place, const OutputContent& content, const OutputOptions& options,
                              bool& exists)
{
    exists = false;
    const OutputCreateWatch* watch = options.watch;
    if (watch != nullptr) watch->before_create();
    UniqueFd fd(open_leaf(place, O_WRONLY | O_CREAT | O_EXCL | O_BINARY, options.mode));
    const int error = errno;
    const bool watched = watch == nullptr || watch->created(fd ? &place : nullptr);
    if (!fd) {
        exists = error == EEXIST;
        return failed(OUTPUT_STEP_OPEN, error);
    }
    OutputResult result;
    if (watched) {
        result = write_new(place, std::move(fd), content);
    } else {
        const int refused = errno;
        fd.reset();
        result = failed(OUTPUT_STEP_OPEN, refused, false, remove_leaf(place));
    }
    if (watch != nullptr) watch->done();
    return result;
}

// Something that is not a regular file (a device, a pipe with a reader): written in sequence,
// the fill as bytes; nothing can be reserved or given back.
[[maybe_unused]] OutputResult write_special(UniqueFd fd, const OutputContent& content)
{
    OutputStep step = OUTPUT_STEP_NONE;
    if (!write_content(fd.get(), content, false, true)) step = OUTPUT_STEP_WRITE;
    else if (!io_close(fd.release())) step = OUTPUT_STEP_CLOSE;
    if (step == OUTPUT_STEP_NONE) return OutputResult{};
    return failed(step, errno, true, false);
}

// Whether fd is the file that was first opened (device and inode); without inode numbers
// (Windows) every file counts as it.
bool same_file_as(int fd, const struct stat& first)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
#ifdef _WIN32
    (void)first;
    return true;
#else
    return st.st_dev == first.st_dev && st.st_ino == first.st_ino;
#endif
}

// Old bytes kept to give them back: one part of the old file that held data.
struct SavedExtent {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
};

// Makes the first length bytes of fd read as zeros again (where the old file had holes): a
// hole where one can be punched, else zeros written.
bool clear_range(int fd, uint64_t length)
{
    if (punch_hole(fd, 0, length)) return true;
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(FILL_CHUNK, length)), 0);
    for (uint64_t at = 0; at < length;) {
        const size_t part = static_cast<size_t>(std::min<uint64_t>(zeros.size(), length - at));
        if (!io_pwrite(fd, zeros.data(), part, at)) return false;
        at += part;
    }
    return true;
}

// An existing regular file of old_size bytes, replaced in place: reserve the bytes to be
// written, keep the old bytes, write, turn the old bytes under the zero tail into a hole, set
// the length, close. Every step before the length is set can be undone with the kept bytes;
// the length is set last, in one call. When the whole old file was kept (it is no larger than
// OUTPUT_RESTORE_LIMIT), a failed close is undone too, through the name opened again while it
// still leads to the same file.
OutputResult write_existing(const OutputPlace& place, UniqueFd fd, bool readable, uint64_t old_size,
                            const OutputContent& content)
{
    // Not stopped halfway by a signal: the file is all old or all new when one takes effect.
    SignalHold hold;
    const bool hole = content.fill_byte == 0;
    const uint64_t data_length = content.size + (hole ? 0 : content.fill_size);
    const uint64_t total = content.size + content.fill_size;
    if (data_length > 0) {
        int error = reserve(fd.get(), data_length);
        if (error != 0 && error != EOPNOTSUPP && error != EINVAL && error != ENOSYS) {
            // A reservation that fails part way may have made the file longer.
            uint64_t now = old_size;
            bool back = io_size(fd.get(), now) && (now == old_size || set_length(fd.get(), old_size));
            return failed(OUTPUT_STEP_RESERVE, error, true, back);
        }
    }
    // Old bytes below the new length are overwritten (by the bytes or the hole); those past it
    // only go with the final length, and are kept as well when the whole file fits the limit.
    const uint64_t at_risk = std::min(old_size, total);
    const uint64_t keep = old_size <= OUTPUT_RESTORE_LIMIT ? old_size : at_risk;
    struct stat first {};
    bool restorable = readable && keep <= OUTPUT_RESTORE_LIMIT && fstat(fd.get(), &first) == 0;
    // Only the parts that hold data are kept: the holes of a sparse old file are given back as
    // holes, so replacing a large sparse file costs what its data holds.
    std::vector<SavedExtent> saved;
    uint64_t saved_bytes = 0;
    if (restorable) {
        for (const auto& [begin, end] : data_extents(fd.get(), keep)) {
            SavedExtent extent{begin, std::vector<uint8_t>(static_cast<size_t>(end - begin))};
            size_t got = 0;
            if (!io_pread(fd.get(), extent.bytes.data(), extent.bytes.size(), begin, got) ||
                got != extent.bytes.size()) {
                restorable = false;
                break;
            }
            saved_bytes += extent.bytes.size();
            saved.push_back(std::move(extent));
        }
    }
    const bool whole = restorable && keep == old_size;
    bool cut = false;  // old bytes past data_length are gone beyond what saved can give back
    auto give_back = [&](int descriptor) {
        if (!restorable || (cut && !whole)) return false;
        if (saved_bytes < keep && !clear_range(descriptor, keep)) return false;
        for (const SavedExtent& extent : saved)
            if (!io_pwrite(descriptor, extent.bytes.data(), extent.bytes.size(), extent.offset)) return false;
        uint64_t now = 0;
        return io_size(descriptor, now) && (now == old_size || set_length(descriptor, old_size));
    };
    auto fail = [&](OutputStep step) {
        int error = errno;
        return failed(step, error, true, give_back(fd.get()));
    };

    if (!write_content(fd.get(), content, true, !hole)) return fail(OUTPUT_STEP_WRITE);
    if (at_risk > data_length && !punch_hole(fd.get(), data_length, at_risk - data_length)) {
        if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return fail(OUTPUT_STEP_WRITE);
        // No holes can be punched here: cut the old bytes off and extend again.
        if (!set_length(fd.get(), data_length)) return fail(OUTPUT_STEP_SIZE);
        cut = true;
    }
    uint64_t now = 0;
    if (!io_size(fd.get(), now)) return fail(OUTPUT_STEP_SIZE);
    if (now != total && !set_length(fd.get(), total)) return fail(OUTPUT_STEP_SIZE);
    if (!io_close(fd.release())) {
        int error = errno;
        bool back = false;
        if (whole) {
            UniqueFd again(open_leaf(place, O_WRONLY | O_BINARY, 0));
            back = again && same_file_as(again.get(), first) && give_back(again.get()) && io_close(again.release());
        }
        return failed(OUTPUT_STEP_CLOSE, error, true, back);
    }
    OutputResult done;
    done.existed = true;
    return done;
}

// Whether a component of name, cut at every '/' and '\\', is "..".
bool has_parent_component(const std::string& name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !is_any_separator(name[end])) ++end;
        if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

bool output_name_leaves(const std::string& name)
{
    return name.empty() || is_any_separator(name[0]) || has_parent_component(name);
}

bool name_leaves_current_directory(const std::string& name)
{
    if (!name.empty() && is_any_separator(name[0])) return true;
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return drive || has_parent_component(name);
}

namespace {

OutputResult find_place(const std::string& folder, int folder_fd, const std::string& name, const OutputOptions& options,
                        OutputPlace& place)
{
    place = OutputPlace{};
    if (output_name_leaves(name)) return refused(OUTPUT_REFUSAL_LEAVES);
    const std::vector<size_t> separators = system_separators(name);
    const size_t cut = separators.empty() ? 0 : separators.back() + 1;
    place.leaf = name.substr(cut);
    OutputResult result = resolve_folders(folder, folder_fd, components(name.substr(0, cut)), options, place);
    if (result.status != OUTPUT_DONE) return result;
    if (place.leaf.empty() || place.leaf == ".") return failed(OUTPUT_STEP_OPEN, EISDIR);
    LeafStatus leaf;
    if (leaf_status(place, leaf)) {
        result.existed = true;
        if (leaf.link) return refused(OUTPUT_REFUSAL_LINK);
        if (is_protected(leaf, options)) return refused(OUTPUT_REFUSAL_PROTECTED);
    }
    return result;
}

}  // namespace

OutputResult find_output_place(const std::string& folder, const std::string& name, const OutputOptions& options,
                               OutputPlace& place)
{
    return find_place(folder, -1, name, options, place);
}

OutputResult open_output_folder(const std::string& folder, OutputFolder& opened)
{
    opened.path = folder;
    if (open_folder(folder, opened.fd)) return OutputResult{};
    return failed(OUTPUT_STEP_FOLDER, errno);
}

OutputResult write_output_file_in(const OutputFolder& folder, const std::string& name, const OutputContent& content,
                                  const OutputOptions& options)
{
    OutputPlace place;
    OutputResult result = find_place(folder.path, folder.fd.get(), name, options, place);
    if (result.status != OUTPUT_DONE) return result;
    return write_output(place, content, options);
}

OutputResult write_output(const OutputPlace& place, const OutputContent& content, const OutputOptions& options)
{
    bool exists = false;
    OutputResult created = create_and_write(place, content, options, exists);
    if (!exists) return created;
    if (options.shared != OUTPUT_SHARED_WRITE && !place.as_given) {
        LeafStatus leaf;
        if (leaf_status(place, leaf) && !leaf.link && (!leaf.regular || leaf.links > 1)) {
            if (is_protected(leaf, options)) return refused(OUTPUT_REFUSAL_PROTECTED);
            if (options.shared == OUTPUT_SHARED_REFUSE)
                return refused(leaf.regular ? OUTPUT_REFUSAL_SHARED : OUTPUT_REFUSAL_NOT_REGULAR);
            if (!remove_leaf(place)) return failed(OUTPUT_STEP_OPEN, errno, true);
            return create_and_write(place, content, options, exists);
        }
    }

    // There already: read and write, so that the overwritten bytes can be kept; write-only
    // when the file grants no reading. Not blocking on a pipe without a reader.
    bool readable = true;
    UniqueFd fd(open_leaf(place, O_RDWR | O_BINARY | O_NONBLOCK, 0));
    if (!fd && errno == EACCES) {
        readable = false;
        fd.reset(open_leaf(place, O_WRONLY | O_BINARY | O_NONBLOCK, 0));
    }
    if (!fd) {
        int error = errno;
        LeafStatus leaf;
        if (error == ELOOP && leaf_status(place, leaf) && leaf.link) return refused(OUTPUT_REFUSAL_LINK);
        return failed(OUTPUT_STEP_OPEN, error, true);
    }
    if (same_file(fd.get(), options)) return refused(OUTPUT_REFUSAL_PROTECTED);
#ifndef _WIN32
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) return failed(OUTPUT_STEP_OPEN, errno, true);
    // Swapped in since the look above: refused rather than written into.
    if (options.shared != OUTPUT_SHARED_WRITE && !place.as_given && (!S_ISREG(st.st_mode) || st.st_nlink > 1))
        return refused(S_ISREG(st.st_mode) ? OUTPUT_REFUSAL_SHARED : OUTPUT_REFUSAL_NOT_REGULAR);
    if (!S_ISREG(st.st_mode)) return write_special(std::move(fd), content);
    const uint64_t old_size = st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
#else
    uint64_t old_size = 0;
    if (!io_size(fd.get(), old_size)) return failed(OUTPUT_STEP_OPEN, errno, true);
#endif
    return write_existing(place, std::move(fd), readable, old_size, content);
}

OutputPlace output_place_as_given(const std::string& name)
{
    OutputPlace place;
    place.leaf = name;
    place.as_given = true;
    return place;
}

OutputResult write_output_as_given(const std::string& name, const OutputContent& content, const OutputOptions& options)
{
    return write_output(output_place_as_given(name), content, options);
}

OutputResult write_output_file(const std::string& folder, const std::string& name, const OutputContent& content,
                               const OutputOptions& options)
{
    OutputPlace place;
    OutputResult result = find_output_place(folder, name, options, place);
    if (result.status != OUTPUT_DONE) return result;
    return write_output(place, content, options);
}

const char* output_refusal_text(OutputRefusal refusal)
{
    switch (refusal) {
    case OUTPUT_REFUSAL_LEAVES:
        return "leaves the folder";
    case OUTPUT_REFUSAL_LINK:
        return "meets a symbolic link";
    case OUTPUT_REFUSAL_PROTECTED:
        return "is the protected file";
    case OUTPUT_REFUSAL_SHARED:
        return "has other hard links";
    case OUTPUT_REFUSAL_NOT_REGULAR:
        return "is not a regular file";
    case OUTPUT_REFUSAL_NONE:
        break;
    }
    return "";
}

const char* output_step_text(OutputStep step)
{
    switch (step) {
    case OUTPUT_STEP_FOLDER:
        return "open folder";
    case OUTPUT_STEP_OPEN:
        return "create";
    case OUTPUT_STEP_RESERVE:
        return "reserve space";
    case OUTPUT_STEP_WRITE:
        return "write";
    case OUTPUT_STEP_SIZE:
        return "set length";
    case OUTPUT_STEP_CLOSE:
        return "close";
    case OUTPUT_STEP_NONE:
        break;
    }
    return "";
}
