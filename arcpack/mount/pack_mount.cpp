#include "pack_mount.h"

#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <new>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "arcpack_support.h"
#include "entry_problem.h"
#include "io_primitives.h"
#include "mount_messages.h"
#include "mount_state.h"
#include "printable_name.h"

namespace {

// The threads that answer FUSE's requests and those that read ahead, at the most: what their
// buffers hold stays within the mount's fixed amount (docs/arcpack.md, "Memory"; the arenas
// they share: heap_tuning.h).
constexpr unsigned MOUNT_REQUEST_THREADS = 8;
constexpr unsigned MOUNT_AHEAD_THREADS = 8;

// The part of the mount's fixed 64 MiB that its entries' names and places may take (the rest:
// the streams' 7 MiB and their checkpoints' 24 MiB, the threads and their buffers, the
// allocator's slack); beyond it they take from the cache.
constexpr uint64_t MOUNT_METADATA_SHARE = uint64_t{16} << 20;

// How long the kernel keeps names and attributes: nothing of the tree changes while mounted.
constexpr double MOUNT_TIMEOUT = 3600;

// The node of an inode (the root's is FUSE_ROOT_ID, 1: node 0); MOUNT_NO_ENTRY for none.
size_t node_of(const MountState& state, fuse_ino_t ino)
{
    return ino >= 1 && ino - 1 < state.tree.nodes.size() ? static_cast<size_t>(ino - 1) : MOUNT_NO_ENTRY;
}

void fill_stat(const MountState& state, size_t index, struct stat& st)
{
    const MountNode& node = state.tree.nodes[index];
    st = {};
    st.st_ino = index + 1;
    st.st_uid = state.uid;
    st.st_gid = state.gid;
    st.st_atim = st.st_mtim = st.st_ctim = state.identity.st_mtim;
    st.st_blksize = 4096;
    if (node.folder) {
        st.st_mode = S_IFDIR | state.folder_mode;
        st.st_nlink = 2;
        for (size_t child : mount_children(state.tree, index)) st.st_nlink += state.tree.nodes[child].folder ? 1 : 0;
        st.st_size = 4096;
    } else {
        st.st_mode = S_IFREG | state.file_mode;
        st.st_nlink = 1;
        st.st_size = state.input.directory.entries[node.entry].unpacked_size;
    }
    st.st_blocks = (st.st_size + 511) / 512;
}

struct fuse_entry_param entry_of(const MountState& state, size_t index)
{
    struct fuse_entry_param e {};
    e.ino = index + 1;
    e.attr_timeout = e.entry_timeout = MOUNT_TIMEOUT;
    fill_stat(state, index, e.attr);
    return e;
}

MountState& state_of(fuse_req_t req) { return *static_cast<MountState*>(fuse_req_userdata(req)); }

void mount_lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    const MountState& state = state_of(req);
    const size_t folder = node_of(state, parent);
    if (folder == MOUNT_NO_ENTRY || !state.tree.nodes[folder].folder) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    const size_t found = find_mount_child(state.tree, folder, name);
    if (found == MOUNT_NO_ENTRY) {
        struct fuse_entry_param none {};  // ino 0: the kernel keeps the name's absence as long
        none.entry_timeout = MOUNT_TIMEOUT;
        fuse_reply_entry(req, &none);
        return;
    }
    const struct fuse_entry_param e = entry_of(state, found);
    fuse_reply_entry(req, &e);
}

void mount_getattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info*)
{
    const MountState& state = state_of(req);
    const size_t index = node_of(state, ino);
    if (index == MOUNT_NO_ENTRY) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    struct stat st {};
    fill_stat(state, index, st);
    fuse_reply_attr(req, &st, MOUNT_TIMEOUT);
}

void mount_destroy(void* data) { stop_mount_ahead(*static_cast<MountState*>(data)); }

void mount_opendir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    const MountState& state = state_of(req);
    const size_t index = node_of(state, ino);
    if (index == MOUNT_NO_ENTRY || !state.tree.nodes[index].folder) {
        fuse_reply_err(req, index == MOUNT_NO_ENTRY ? ENOENT : ENOTDIR);
        return;
    }
    // A listing never changes: the kernel keeps it for the next walk.
    fi->cache_readdir = 1;
    fi->keep_cache = 1;
    fuse_reply_open(req, fi);
}

// Lists a folder from the offset asked for, each name with its own offset (its position plus
// one); with plus, each with its attributes, so that a walk that opens the files it listed
// needs no lookup of each.
void list_folder(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, bool plus)
{
    MountState& state = state_of(req);
    const size_t index = node_of(state, ino);
    if (index == MOUNT_NO_ENTRY || !state.tree.nodes[index].folder) {
        fuse_reply_err(req, index == MOUNT_NO_ENTRY ? ENOENT : ENOTDIR);
        return;
    }
    const MountNode& folder = state.tree.nodes[index];
    std::vector<char> buffer;
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc&) {
        fuse_reply_err(req, ENOMEM);
        return;
    }
    size_t used = 0;
    const std::span<const uint32_t> children = mount_children(state.tree, index);
    const size_t count = children.size() + 2;
    for (size_t k = offset < 0 ? 0 : static_cast<size_t>(offset); k < count; ++k) {
        const size_t node = k == 0 ? index : k == 1 ? folder.parent : children[k - 2];
        const char* name = k == 0 ? "." : k == 1 ? ".." : mount_node_c_name(state.tree, node);
        const struct fuse_entry_param e = entry_of(state, node);
        const off_t next = static_cast<off_t>(k + 1);
        const size_t room = size - used;
        const size_t wanted = plus ? fuse_add_direntry_plus(req, buffer.data() + used, room, name, &e, next)
                                   : fuse_add_direntry(req, buffer.data() + used, room, name, &e.attr, next);
        if (wanted > room) break;
        used += wanted;
    }
    fuse_reply_buf(req, buffer.data(), used);
    if (offset <= 0) read_ahead_from(state, index, 0, MOUNT_NO_ENTRY);  // a listing comes before the reads of a walk
}

void mount_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, struct fuse_file_info*)
{
    list_folder(req, ino, size, offset, false);
}

void mount_readdirplus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, struct fuse_file_info*)
{
    list_folder(req, ino, size, offset, true);
}

void mount_open(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi)
{
    MountState& state = state_of(req);
    const size_t index = node_of(state, ino);
    if (index == MOUNT_NO_ENTRY) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const MountNode& node = state.tree.nodes[index];
    int refused = 0;
    if (node.folder) {
        refused = EISDIR;
    } else if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC) != 0) {
        refused = EROFS;
    } else if (archive_changed(state, true)) {
        refused = ESTALE;
    }
    if (refused != 0) {
        fuse_reply_err(req, refused);
        return;
    }
    fi->fh = node.entry;
    fi->keep_cache = 1;  // the content never changes: a changed archive is refused
    fi->noflush = 1;     // nothing to write back at a close
    fuse_reply_open(req, fi);
    read_ahead_after(state, index);
}

// Replies with count bytes of content from offset, straight from the cache's memory; the fill
// past its bytes from a reply buffer.
void reply_content(fuse_req_t req, MountState& state, const MountContent& content, uint64_t offset, size_t count)
{
    struct iovec parts[2] = {};
    int used = 0;
    const uint64_t bytes = content.bytes.size();
    size_t from_bytes = 0;
    if (offset < bytes) {
        from_bytes = static_cast<size_t>(std::min<uint64_t>(count, bytes - offset));
        parts[used++] = {const_cast<uint8_t*>(content.bytes.data() + offset), from_bytes};
    }
    MountReplyBuffer fill;
    if (count > from_bytes) {
        take_reply_buffer(state.replies, count - from_bytes, fill);
        if (!fill.bytes) {
            fuse_reply_err(req, ENOMEM);
            return;
        }
        memset(fill.bytes.get(), content.fill_byte, count - from_bytes);
        parts[used++] = {fill.bytes.get(), count - from_bytes};
    }
    fuse_reply_iov(req, parts, used);
}

// A read's reply when its status is not MOUNT_READ_OK: the error, and the log's line.
void reply_failure(fuse_req_t req, MountState& state, size_t entry, MountReadStatus status, const std::string& why)
{
    int error = EIO;
    if (status == MOUNT_READ_DAMAGED && !why.empty()) report_damage(state, entry, why);
    if (status == MOUNT_READ_NO_MEMORY) {
        log_line(state, MOUNT_LOG_NO_MEMORY, printable_name(shown_path(state, entry)).c_str());
        error = ENOMEM;
    }
    fuse_reply_err(req, error);
}

void mount_read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, struct fuse_file_info* fi)
{
    MountState& state = state_of(req);
    const size_t entry_index = static_cast<size_t>(fi->fh);
    const PacEntry& entry = state.input.directory.entries[entry_index];
    if (offset < 0) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    if (archive_changed(state, false)) {
        fuse_reply_err(req, EIO);
        return;
    }
    const uint64_t at = static_cast<uint64_t>(offset);
    const size_t count =
        at >= entry.unpacked_size ? 0 : static_cast<size_t>(std::min<uint64_t>(size, entry.unpacked_size - at));
    if (stored_as_is(state.input.directory.header.method, entry)) {
        const std::string problem = stored_entry_problem(entry, state.input.size);
        if (!problem.empty()) {
            report_damage(state, entry_index, problem);
            fuse_reply_err(req, EIO);
            return;
        }
        // The bytes as they stand in the archive, which FUSE reads from the descriptor itself.
        struct fuse_bufvec vector = FUSE_BUFVEC_INIT(count);
        vector.buf[0].flags = static_cast<enum fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK | FUSE_BUF_FD_RETRY);
        vector.buf[0].fd = state.input.fd.get();
        vector.buf[0].pos = static_cast<off_t>(entry.offset + at);
        fuse_reply_data(req, &vector, FUSE_BUF_SPLICE_MOVE);
        return;
    }
    std::string why;
    if (!mount_streamed(entry, state.cache.budget)) {
        const MountReadStatus status = use_mount_cache(
            state.cache, entry_index, mount_reservation(entry),
            [&](const MountContent& content) { reply_content(req, state, content, at, count); }, why);
        if (status != MOUNT_READ_OK) reply_failure(req, state, entry_index, status, why);
        return;
    }
    MountReplyBuffer bytes;
    take_reply_buffer(state.replies, count, bytes);
    if (!bytes.bytes) {
        fuse_reply_err(req, ENOMEM);
        return;
    }
    size_t got = 0;
    MountReadStatus status = read_mount_stream(state.streams, entry_index, at, count, bytes.bytes.get(), got, why);
    // Bytes decoded across a change are no entry's (and the change has its own line).
    if (archive_changed(state, false)) status = MOUNT_READ_STALE;
    if (status != MOUNT_READ_OK) {
        reply_failure(req, state, entry_index, status, why);
        return;
    }
    fuse_reply_buf(req, bytes.bytes.get(), got);
}

void mount_statfs(fuse_req_t req, fuse_ino_t)
{
    const MountState& state = state_of(req);
    struct statvfs st {};
    st.f_bsize = st.f_frsize = 4096;
    st.f_blocks = (state.total_size + 4095) / 4096;
    st.f_files = state.tree.nodes.size();
    st.f_namemax = 255;
    st.f_flag = ST_RDONLY;
    fuse_reply_statfs(req, &st);
}

void mount_init(void* data, struct fuse_conn_info* connection)
{
    // Every listing gives the attributes (READDIRPLUS throughout, not only while the kernel
    // guesses that lookups follow).
    if ((connection->capable & FUSE_CAP_READDIRPLUS) != 0) {
        connection->want |= FUSE_CAP_READDIRPLUS;
        connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    }
    // Stored entries' bytes go from the archive to the kernel through a pipe, never copied
    // here (fuse_reply_data; the decoded ones are written from the cache as they are).
    if ((connection->capable & FUSE_CAP_SPLICE_WRITE) != 0)
        connection->want |= FUSE_CAP_SPLICE_WRITE | FUSE_CAP_SPLICE_MOVE;
    // Reads ahead in larger steps: fewer requests per file. The kernel sizes its requests
    // (max_pages) from max_write, reads included: 1 MiB instead of 128 KiB.
    connection->max_readahead = std::max(connection->max_readahead, 1u << 20);
    connection->max_write = 1u << 20;
    // The threads start here, in the daemon (a fork keeps no thread).
    MountState& state = *static_cast<MountState*>(data);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    start_mount_ahead(state, std::min(MOUNT_AHEAD_THREADS, cores));
}

// Every change is refused: the file system is read-only.
void refuse(fuse_req_t req) { fuse_reply_err(req, EROFS); }

struct fuse_lowlevel_ops mount_operations()
{
    struct fuse_lowlevel_ops ops {};
    ops.init = mount_init;
    ops.destroy = mount_destroy;
    ops.lookup = mount_lookup;
    ops.getattr = mount_getattr;
    ops.opendir = mount_opendir;
    ops.readdir = mount_readdir;
    ops.readdirplus = mount_readdirplus;
    ops.open = mount_open;
    ops.read = mount_read;
    ops.statfs = mount_statfs;
    ops.setattr = [](fuse_req_t req, fuse_ino_t, struct stat*, int, struct fuse_file_info*) { refuse(req); };
    ops.mknod = [](fuse_req_t req, fuse_ino_t, const char*, mode_t, dev_t) { refuse(req); };
    ops.mkdir = [](fuse_req_t req, fuse_ino_t, const char*, mode_t) { refuse(req); };
    ops.unlink = [](fuse_req_t req, fuse_ino_t, const char*) { refuse(req); };
    ops.rmdir = [](fuse_req_t req, fuse_ino_t, const char*) { refuse(req); };
    ops.symlink = [](fuse_req_t req, const char*, fuse_ino_t, const char*) { refuse(req); };
    ops.rename = [](fuse_req_t req, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned int) { refuse(req); };
    ops.link = [](fuse_req_t req, fuse_ino_t, fuse_ino_t, const char*) { refuse(req); };
    ops.write = [](fuse_req_t req, fuse_ino_t, const char*, size_t, off_t, struct fuse_file_info*) { refuse(req); };
    ops.create = [](fuse_req_t req, fuse_ino_t, const char*, mode_t, struct fuse_file_info*) { refuse(req); };
    ops.setxattr = [](fuse_req_t req, fuse_ino_t, const char*, const char*, size_t, int) { refuse(req); };
    ops.removexattr = [](fuse_req_t req, fuse_ino_t, const char*) { refuse(req); };
    ops.fallocate = [](fuse_req_t req, fuse_ino_t, int, off_t, off_t, struct fuse_file_info*) { refuse(req); };
    return ops;
}

// Whether folder is an empty folder; false after its message.
bool folder_is_empty(const std::string& folder)
{
    const std::string shown = printable_name(folder);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            fprintf(stderr, MOUNT_MISSING_FOLDER, shown.c_str());
        } else {
            fprintf(stderr, MOUNT_FOLDER_UNUSABLE, shown.c_str(), strerror(errno));
        }
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        fprintf(stderr, MOUNT_NOT_FOLDER, shown.c_str());
        return false;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        fprintf(stderr, MOUNT_FOLDER_UNUSABLE, shown.c_str(), strerror(errno));
        return false;
    }
    bool empty = true;
    for (struct dirent* item = readdir(dir); item != nullptr && empty; item = readdir(dir))
        empty = strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0;
    closedir(dir);
    if (!empty) fprintf(stderr, MOUNT_NOT_EMPTY, shown.c_str());
    return empty;
}

// The absolute form of an existing path; the path itself when it has none.
std::string absolute_path(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string absolute = resolved;
    free(resolved);
    return absolute;
}

// What the mount keeps per entry and per node: the directory, the tree with its name table and
// index, the cache's slots and the flags of reading ahead and logging.
uint64_t mount_metadata_bytes(const MountState& state)
{
    const uint64_t entries = state.input.directory.entries.size();
    return state.input.directory.entries.capacity() * sizeof(PacEntry) + mount_tree_bytes(state.tree) +
           entries * (sizeof(MountSlot) + sizeof(uint32_t) + 2 * sizeof(uint8_t)) + entries / 8;
}

// Whether the entries' metadata bytes fit in the mount's share for them and the cache; the
// cache's budget then less what they take beyond the share. False after the message.
bool metadata_fits(const MountRequest& request, uint64_t entries, uint64_t metadata, uint64_t& cache_bytes)
{
    if (metadata <= MOUNT_METADATA_SHARE) return true;
    const uint64_t beyond = metadata - MOUNT_METADATA_SHARE;
    if (beyond <= cache_bytes) {
        cache_bytes -= beyond;
        return true;
    }
    const uint64_t mib = uint64_t{1} << 20;
    fprintf(stderr, MOUNT_TOO_MANY_ENTRIES, printable_name(request.archive).c_str(),
            static_cast<unsigned long long>(entries), static_cast<unsigned long long>((metadata + mib - 1) / mib),
            static_cast<unsigned long long>(MOUNT_METADATA_SHARE / mib),
            static_cast<unsigned long long>((beyond + mib - 1) / mib));
    return false;
}

// Whether something takes the system log's lines: syslog writes to the socket /dev/log (a
// datagram or a stream one), and drops them silently where there is none.
bool system_log_here()
{
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        UniqueFd socket_fd(socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
        if (!socket_fd) continue;
        struct sockaddr_un address {};
        address.sun_family = AF_UNIX;
        strcpy(address.sun_path, "/dev/log");
        if (connect(socket_fd.get(), reinterpret_cast<const struct sockaddr*>(&address), sizeof address) == 0)
            return true;
    }
    return false;
}

// Reads the archive, checks the folder and builds the tree; false after the message.
bool prepare_mount(const MountRequest& request, MountState& state)
{
    if (!open_archive_input(request.archive, state.input)) return false;
    if (!folder_is_empty(request.folder)) return false;
    NameConverter names;
    if (!open_name_converter(names, request.names)) return false;
    const std::vector<PacEntry>& entries = state.input.directory.entries;
    build_mount_tree(names, entries, request.flat, state.tree);
    for (const MountLeftOut& out : state.tree.left_out) {
        std::string shown, why;
        const std::string name = pac_entry_name(entries[out.entry]);
        if (!shown_name_of_entry(names, name, shown, why)) shown = name;
        fprintf(stderr, MOUNT_LEFT_OUT, printable_name(shown).c_str(), out.why.c_str());
    }
    // The helpers FUSE runs (fusermount3) do not keep the archive open.
    fcntl(state.input.fd.get(), F_SETFD, FD_CLOEXEC);
    state.archive_path = absolute_path(request.archive);
    state.archive_shown = request.archive;
    fstat(state.input.fd.get(), &state.identity);
    state.foreground = request.foreground;
    const MountOptions& options = request.options;
    state.uid = options.uid_given ? options.uid : getuid();
    state.gid = options.gid_given ? options.gid : getgid();
    // umask=M as FUSE's high-level library applies it (and fuse-zip shows it): files and
    // folders alike 0777 & ~M.
    if (options.umask_given) state.file_mode = state.folder_mode = 0777 & ~options.umask;
    if (!request.log_file.empty()) {
        state.log.reset(open(request.log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
        if (!state.log) {
            fprintf(stderr, MOUNT_LOG_UNUSABLE, printable_name(request.log_file).c_str(), strerror(errno));
            return false;
        }
    }
    state.node_of_entry.assign(entries.size(), 0);
    for (size_t k = 0; k < state.tree.nodes.size(); ++k) {
        const MountNode& node = state.tree.nodes[k];
        if (node.folder) continue;
        state.total_size += entries[node.entry].unpacked_size;
        state.node_of_entry[node.entry] = static_cast<uint32_t>(k);
    }
    state.reported = std::make_unique<std::atomic<bool>[]>(entries.size());
    state.ahead.state.assign(entries.size(), AHEAD_NOT_YET);
    state.replies.most = MOUNT_REQUEST_THREADS;
    // What the entries' names and places take comes out of the cache beyond the mount's share
    // for it; an archive that needs more than both is not mounted.
    uint64_t cache_bytes = request.cache_bytes;
    if (!metadata_fits(request, entries.size(), mount_metadata_bytes(state), cache_bytes)) return false;
    init_mount_streams(state.streams, state.input.fd.get(), state.input.size, state.input.directory.header.method,
                       entries);
    init_mount_cache(
        state.cache, entries.size(), cache_bytes, [&state](size_t i, MountContent& content, std::string& why) {
            const PacEntry& entry = state.input.directory.entries[i];
            PacEntryData data;
            // Nothing past what the method produces is held: the rest is the fill.
            read_pac_entry(state.input.fd.get(), state.input.size, state.input.directory.header.method, entry, data, 0);
            // Bytes read across a change are no entry's: nothing is kept, and the change has its
            // own line.
            if (archive_changed(state, false)) return false;
            why = entry_problem_of(entry, data, state.input.directory.header.method);
            if (!why.empty()) return false;
            content.bytes = std::move(data.bytes);
            content.fill_size = data.fill_size;
            content.fill_byte = data.fill_byte;
            return true;
        });
    return true;
}

}  // namespace

int pack_mount(const MountRequest& request)
{
    auto state = std::make_unique<MountState>();
    if (!prepare_mount(request, *state)) return 1;

    const std::string folder = absolute_path(request.folder);
    // The archive's path names the file system in the mount table (',' and '\\' escaped for -o).
    std::string source;
    for (char c : state->archive_path) {
        if (c == ',' || c == '\\') source += '\\';
        source += c;
    }
    std::vector<std::string> words = {"arcpack", "-o",
                                      "ro,default_permissions,auto_unmount,subtype=arcpack,fsname=" + source};
    for (const std::string& option : request.options.passed) words.insert(words.end(), {"-o", option});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    struct fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    const struct fuse_lowlevel_ops ops = mount_operations();
    struct fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, state.get());
    if (session == nullptr) {
        fprintf(stderr, MOUNT_FAILED, printable_name(request.folder).c_str());
        return 1;
    }
    if (fuse_session_mount(session, folder.c_str()) != 0) {
        fuse_session_destroy(session);
        fprintf(stderr, MOUNT_FAILED, printable_name(request.folder).c_str());
        return 1;
    }
    if (!state->log && !request.foreground) {
        openlog("arcpack", LOG_PID, LOG_DAEMON);
        // Where nothing takes the system log's lines, they would be lost without a word.
        if (!system_log_here()) fprintf(stderr, MOUNT_NO_SYSTEM_LOG, printable_name(request.folder).c_str());
    }
    // In the background the parent returns here once the folder is mounted; the daemon serves.
    if (fuse_daemonize(request.foreground ? 1 : 0) != 0) {
        fuse_session_unmount(session);
        fuse_session_destroy(session);
        return 1;
    }
    fuse_set_signal_handlers(session);
    state->session = session;
    struct fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, MOUNT_REQUEST_THREADS);
    const int loop = fuse_session_loop_mt(session, config);
    fuse_loop_cfg_destroy(config);
    fuse_remove_signal_handlers(session);
    // The threads that read ahead write to the session's device: they end before it closes.
    stop_mount_ahead(*state);
    fuse_session_unmount(session);
    fuse_session_destroy(session);
    fuse_opt_free_args(&args);
    return loop < 0 ? 1 : 0;
}
