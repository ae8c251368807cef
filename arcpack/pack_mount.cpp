#include "pack_mount.h"

#define FUSE_USE_VERSION 312
#include <fuse.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "archive_input.h"
#include "arcpack_support.h"
#include "io_primitives.h"
#include "mount_cache.h"
#include "mount_messages.h"
#include "mount_stream.h"
#include "mount_tree.h"
#include "pack_verify.h"
#include "printable_name.h"

namespace {

// The entries decoded ahead of their reads, on threads of their own: the files after the one
// opened, in its folder's order (the order a walk of the folder reads them in).
struct Prefetch {
    std::mutex lock;
    std::condition_variable work;
    std::deque<size_t> queue;  // entries to decode
    std::vector<bool> queued;  // per entry: queued once already (an entry is decoded ahead once)
    size_t depth = 0;          // how many files after the one opened, at the most
    uint64_t bytes = 0;        // how many bytes of their reservations, at the most
    bool stopping = false;
    std::vector<std::thread> threads;
};

// Everything a mounted archive needs, shared by FUSE's threads: fixed once mounted but for the
// cache (its own lock) and the flags of what was already logged.
struct MountState {
    std::string archive_path;  // absolute: the daemon works from "/"
    std::string archive_shown;
    ArchiveInput input;
    MountTree tree;
    std::vector<std::string> shown;                 // per entry: its path as the log names it
    std::vector<std::string> stored_problem;        // per stored entry: verify's reason, "" when sound
    std::unique_ptr<std::atomic<bool>[]> reported;  // per entry: its damage is logged
    MountCache cache;
    MountStreams streams;     // the entries too large for the cache
    struct stat identity {};  // the archive when mounted: device, inode, size, modification time
    uint64_t total_size = 0;  // every file's size, for statfs
    bool foreground = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::atomic<bool> changed{false};  // the archive changed: nothing more is served
    Prefetch prefetch;
};

MountState& state_of_call() { return *static_cast<MountState*>(fuse_get_context()->private_data); }

template <typename... Args>
void log_line(const MountState& state, const char* format, Args... args)
{
    char line[1024];
    snprintf(line, sizeof line, format, args...);
    if (state.foreground) {
        fprintf(stderr, "arcpack: %s\n", line);
    } else {
        syslog(LOG_ERR, "%s", line);
    }
}

// Whether the archive read the entry's stored bytes as they are: the method copies them
// (a value outside 1 to 4, or zlib-or-stored's entry kept as it was).
bool stored_as_is(PacMethod method, const PacEntry& entry)
{
    if (method == PAC_METHOD_ZLIB_OR_STORED) return entry.stored_size == entry.unpacked_size;
    return method < PAC_METHOD_LZSS || method > PAC_METHOD_ZLIB_OR_STORED;
}

// verify's reason for a stored entry, from the directory alone: its bytes are read as they are.
std::string stored_entry_problem(const PacEntry& entry, uint64_t archive_size)
{
    PacEntryData data;
    data.status = mount_directory_status(entry, archive_size);
    data.produced_size = std::min(entry.stored_size, entry.unpacked_size);
    return entry_problem_of(entry, data);
}

bool same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same_content(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim);
}

// Whether the archive changed through the descriptor read from (its size or modification
// time) or, with by_name, under its name (another file put there); logged the first time.
bool archive_changed(MountState& state, bool by_name)
{
    if (state.changed.load()) return true;
    struct stat now {};
    bool changed = fstat(state.input.fd.get(), &now) != 0 || !same_content(now, state.identity);
    if (!changed && by_name) {
        changed = stat(state.archive_path.c_str(), &now) != 0 || now.st_dev != state.identity.st_dev ||
                  now.st_ino != state.identity.st_ino || !same_content(now, state.identity);
    }
    if (changed && !state.changed.exchange(true))
        log_line(state, MOUNT_LOG_CHANGED, printable_name(state.archive_shown).c_str());
    return changed;
}

void fill_stat(const MountState& state, const MountNode& node, size_t index, struct stat& st)
{
    st = {};
    st.st_ino = index + 1;
    st.st_uid = state.uid;
    st.st_gid = state.gid;
    st.st_atim = st.st_mtim = st.st_ctim = state.identity.st_mtim;
    st.st_blksize = 4096;
    if (node.folder) {
        st.st_mode = S_IFDIR | 0555;
        st.st_nlink = 2;
        for (size_t child : node.children) st.st_nlink += state.tree.nodes[child].folder ? 1 : 0;
        st.st_size = 4096;
    } else {
        st.st_mode = S_IFREG | 0444;
        st.st_nlink = 1;
        st.st_size = state.input.directory.entries[node.entry].unpacked_size;
    }
    st.st_blocks = (st.st_size + 511) / 512;
}

int mount_getattr(const char* path, struct stat* st, struct fuse_file_info*)
{
    const MountState& state = state_of_call();
    const size_t index = find_mount_node(state.tree, path);
    if (index == MOUNT_NO_ENTRY) return -ENOENT;
    fill_stat(state, state.tree.nodes[index], index, *st);
    return 0;
}

// Logs an entry's damage once.
void report_damage(MountState& state, size_t entry, const std::string& why)
{
    if (!state.reported[entry].exchange(true))
        log_line(state, MOUNT_LOG_DAMAGED, printable_name(state.shown[entry]).c_str(), why.c_str());
}

// Decodes the queued entries until the file system ends.
void prefetch_entries(MountState& state)
{
    // Work done ahead gives way: a woken decoder does not preempt the threads that answer
    // requests (nor the reader), whose replies wait for them.
    struct sched_param batch {};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    Prefetch& prefetch = state.prefetch;
    for (;;) {
        size_t entry = 0;
        {
            std::unique_lock<std::mutex> guard(prefetch.lock);
            prefetch.work.wait(guard, [&] { return prefetch.stopping || !prefetch.queue.empty(); });
            if (prefetch.stopping) return;
            entry = prefetch.queue.front();
            prefetch.queue.pop_front();
        }
        std::string why;
        const PacEntry& e = state.input.directory.entries[entry];
        if (prefetch_mount_cache(state.cache, entry, mount_reservation(e), why) == MOUNT_READ_DAMAGED && !why.empty())
            report_damage(state, entry, why);
    }
}

// Queues the decoded files of a folder from its child `first` on, up to the prefetch depth;
// the entry `own` is its reader's to decode (MOUNT_NO_ENTRY: none).
void prefetch_from(MountState& state, size_t folder, size_t first, size_t own)
{
    Prefetch& prefetch = state.prefetch;
    if (prefetch.threads.empty()) return;
    const std::vector<size_t>& siblings = state.tree.nodes[folder].children;
    const PacMethod method = state.input.directory.header.method;
    size_t added = 0;
    {
        std::lock_guard<std::mutex> guard(prefetch.lock);
        if (own != MOUNT_NO_ENTRY) prefetch.queued[own] = true;
        size_t taken = 0;
        uint64_t bytes = 0;
        const size_t last = std::min(siblings.size(), first + 4 * prefetch.depth);
        for (size_t k = first; k < last && taken < prefetch.depth && bytes < prefetch.bytes; ++k) {
            const MountNode& next = state.tree.nodes[siblings[k]];
            if (next.folder) continue;
            const PacEntry& entry = state.input.directory.entries[next.entry];
            if (stored_as_is(method, entry) || mount_streamed(entry, state.cache.budget)) continue;
            ++taken;
            bytes += mount_reservation(entry);
            if (prefetch.queued[next.entry]) continue;
            prefetch.queued[next.entry] = true;
            prefetch.queue.push_back(next.entry);
            ++added;
        }
    }
    for (size_t k = 0; k < added; ++k) prefetch.work.notify_one();
}

// Queues the decoded files after node in its folder (the ones a walk of the folder reads next).
void prefetch_after(MountState& state, size_t node_index)
{
    const MountNode& node = state.tree.nodes[node_index];
    prefetch_from(state, node.parent, node.place + 1, node.entry);
}

void stop_prefetch(MountState& state)
{
    {
        std::lock_guard<std::mutex> guard(state.prefetch.lock);
        state.prefetch.stopping = true;
    }
    state.prefetch.work.notify_all();
    for (std::thread& t : state.prefetch.threads) t.join();
    state.prefetch.threads.clear();
}

void mount_destroy(void* data) { stop_prefetch(*static_cast<MountState*>(data)); }

// Lists a folder from the offset asked for, each name with its own offset (its position plus
// one) and its attributes, so that FUSE passes them on as they come: a listing's entries then
// reach the kernel with their attributes (READDIRPLUS), and a walk that opens the files it
// listed needs no lookup of each.
int mount_readdir(const char* path, void* buffer, fuse_fill_dir_t filler, off_t offset, struct fuse_file_info*,
                  enum fuse_readdir_flags)
{
    MountState& state = state_of_call();
    const size_t index = find_mount_node(state.tree, path);
    if (index == MOUNT_NO_ENTRY) return -ENOENT;
    const MountNode& folder = state.tree.nodes[index];
    if (!folder.folder) return -ENOTDIR;
    const size_t count = folder.children.size() + 2;
    for (size_t k = offset < 0 ? 0 : static_cast<size_t>(offset); k < count; ++k) {
        struct stat st {};
        const char* name = k == 0 ? "." : "..";
        if (k == 0) {
            fill_stat(state, folder, index, st);
        } else if (k == 1) {
            fill_stat(state, state.tree.nodes[folder.parent], folder.parent, st);
        } else {
            const size_t child = folder.children[k - 2];
            fill_stat(state, state.tree.nodes[child], child, st);
            name = state.tree.nodes[child].name.c_str();
        }
        if (filler(buffer, name, &st, static_cast<off_t>(k + 1), FUSE_FILL_DIR_PLUS) != 0) break;
    }
    if (offset <= 0) prefetch_from(state, index, 0, MOUNT_NO_ENTRY);  // a listing comes before the reads of a walk
    return 0;
}

int mount_open(const char* path, struct fuse_file_info* fi)
{
    MountState& state = state_of_call();
    const size_t index = find_mount_node(state.tree, path);
    if (index == MOUNT_NO_ENTRY) return -ENOENT;
    const MountNode& node = state.tree.nodes[index];
    if (node.folder) return -EISDIR;
    if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC) != 0) return -EROFS;
    if (archive_changed(state, true)) return -ESTALE;
    fi->fh = node.entry;
    fi->keep_cache = 1;  // the content never changes: a changed archive is refused
    prefetch_after(state, index);
    return 0;
}

// A read's reply: bytes in memory, or a stretch of the archive that FUSE takes from the
// descriptor itself at the offset given.
struct fuse_bufvec* reply_vector()
{
    auto* vector = static_cast<struct fuse_bufvec*>(malloc(sizeof(struct fuse_bufvec)));
    if (vector == nullptr) return nullptr;
    memset(vector, 0, sizeof *vector);
    vector->count = 1;
    return vector;
}

int mount_read_buf(const char*, struct fuse_bufvec** reply, size_t size, off_t offset, struct fuse_file_info* fi)
{
    MountState& state = state_of_call();
    const size_t entry_index = static_cast<size_t>(fi->fh);
    const PacEntry& entry = state.input.directory.entries[entry_index];
    if (offset < 0) return -EINVAL;
    if (archive_changed(state, false)) return -EIO;
    const uint64_t at = static_cast<uint64_t>(offset);
    if (stored_as_is(state.input.directory.header.method, entry)) {
        const std::string& problem = state.stored_problem[entry_index];
        if (!problem.empty()) {
            report_damage(state, entry_index, problem);
            return -EIO;
        }
        struct fuse_bufvec* vector = reply_vector();
        if (vector == nullptr) return -ENOMEM;
        vector->buf[0].flags = static_cast<enum fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
        vector->buf[0].fd = state.input.fd.get();
        vector->buf[0].pos = static_cast<off_t>(entry.offset + at);
        vector->buf[0].size =
            at >= entry.unpacked_size ? 0 : static_cast<size_t>(std::min<uint64_t>(size, entry.unpacked_size - at));
        *reply = vector;
        return 0;
    }
    auto* bytes = static_cast<char*>(malloc(size == 0 ? 1 : size));
    if (bytes == nullptr) return -ENOMEM;
    size_t got = 0;
    std::string why;
    const bool streamed = mount_streamed(entry, state.cache.budget);
    MountReadStatus status =
        streamed ? read_mount_stream(state.streams, entry_index, at, size, bytes, got, why)
                 : read_mount_cache(state.cache, entry_index, mount_reservation(entry), at, size, bytes, got, why);
    // Bytes decoded across a change are no entry's (and the change has its own line).
    if (streamed && archive_changed(state, false)) status = MOUNT_READ_STALE;
    int result = 0;
    switch (status) {
    case MOUNT_READ_OK:
        break;
    case MOUNT_READ_DAMAGED:
        if (!why.empty()) report_damage(state, entry_index, why);
        result = -EIO;
        break;
    case MOUNT_READ_NO_MEMORY:
        log_line(state, MOUNT_LOG_NO_MEMORY, printable_name(state.shown[entry_index]).c_str());
        result = -ENOMEM;
        break;
    case MOUNT_READ_STALE:
        result = -EIO;
        break;
    }
    struct fuse_bufvec* vector = result == 0 ? reply_vector() : nullptr;
    if (vector == nullptr) {
        free(bytes);
        return result != 0 ? result : -ENOMEM;
    }
    vector->buf[0].mem = bytes;
    vector->buf[0].size = got;
    *reply = vector;
    return 0;
}

int mount_statfs(const char*, struct statvfs* st)
{
    const MountState& state = state_of_call();
    *st = {};
    st->f_bsize = st->f_frsize = 4096;
    st->f_blocks = (state.total_size + 4095) / 4096;
    st->f_files = state.tree.nodes.size();
    st->f_namemax = 255;
    st->f_flag = ST_RDONLY;
    return 0;
}

void* mount_init(struct fuse_conn_info* connection, struct fuse_config* config)
{
    // Nothing of the tree ever changes while mounted.
    config->entry_timeout = config->attr_timeout = config->negative_timeout = 3600;
    config->use_ino = 1;
    // Every listing gives the attributes (READDIRPLUS throughout, not only while the kernel
    // guesses that lookups follow).
    if ((connection->capable & FUSE_CAP_READDIRPLUS) != 0) {
        connection->want |= FUSE_CAP_READDIRPLUS;
        connection->want &= ~FUSE_CAP_READDIRPLUS_AUTO;
    }
    // Reads ahead in larger steps: fewer requests per file. The kernel sizes its requests
    // (max_pages) from max_write, reads included: 1 MiB instead of 128 KiB.
    connection->max_readahead = std::max(connection->max_readahead, 1u << 20);
    connection->max_write = 1u << 20;
    // The threads start here, in the daemon (a fork keeps no thread).
    MountState& state = *static_cast<MountState*>(fuse_get_context()->private_data);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = std::min(16u, cores);
    state.prefetch.depth = 4 * threads;
    state.prefetch.bytes = state.cache.budget / 4;  // what was read stays beside what comes
    try {
        for (unsigned k = 0; k < threads; ++k) state.prefetch.threads.emplace_back(prefetch_entries, std::ref(state));
    } catch (const std::exception&) {
        // Fewer threads (or none): reads still decode their own entries.
    }
    return &state;
}

// Every change is refused: the file system is read-only.
int refuse_path(const char*) { return -EROFS; }
int refuse_mode(const char*, mode_t) { return -EROFS; }
int refuse_two(const char*, const char*) { return -EROFS; }

struct fuse_operations mount_operations()
{
    struct fuse_operations ops {};
    ops.init = mount_init;
    ops.getattr = mount_getattr;
    ops.readdir = mount_readdir;
    ops.open = mount_open;
    ops.read_buf = mount_read_buf;
    ops.destroy = mount_destroy;
    ops.statfs = mount_statfs;
    ops.mknod = [](const char*, mode_t, dev_t) { return -EROFS; };
    ops.mkdir = refuse_mode;
    ops.unlink = refuse_path;
    ops.rmdir = refuse_path;
    ops.symlink = refuse_two;
    ops.link = refuse_two;
    ops.rename = [](const char*, const char*, unsigned int) { return -EROFS; };
    ops.chmod = [](const char*, mode_t, struct fuse_file_info*) { return -EROFS; };
    ops.chown = [](const char*, uid_t, gid_t, struct fuse_file_info*) { return -EROFS; };
    ops.truncate = [](const char*, off_t, struct fuse_file_info*) { return -EROFS; };
    ops.write = [](const char*, const char*, size_t, off_t, struct fuse_file_info*) { return -EROFS; };
    ops.create = [](const char*, mode_t, struct fuse_file_info*) { return -EROFS; };
    ops.utimens = [](const char*, const struct timespec*, struct fuse_file_info*) { return -EROFS; };
    ops.setxattr = [](const char*, const char*, const char*, size_t, int) { return -EROFS; };
    ops.removexattr = refuse_two;
    ops.fallocate = [](const char*, int, off_t, off_t, struct fuse_file_info*) { return -EROFS; };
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
    state.uid = getuid();
    state.gid = getgid();
    state.shown.assign(entries.size(), "");
    state.stored_problem.assign(entries.size(), "");
    state.reported = std::make_unique<std::atomic<bool>[]>(entries.size());
    state.prefetch.queued.assign(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
        state.shown[i] = pac_entry_name(entries[i]);
        if (stored_as_is(state.input.directory.header.method, entries[i]))
            state.stored_problem[i] = stored_entry_problem(entries[i], state.input.size);
    }
    for (const MountNode& node : state.tree.nodes) {
        if (node.folder) continue;
        state.total_size += entries[node.entry].unpacked_size;
    }
    for (const auto& [path, index] : state.tree.by_path)
        if (!state.tree.nodes[index].folder) state.shown[state.tree.nodes[index].entry] = path;
    init_mount_streams(state.streams, state.input.fd.get(), state.input.size, state.input.directory.header.method,
                       entries);
    init_mount_cache(
        state.cache, entries.size(), request.cache_bytes, [&state](size_t i, MountContent& content, std::string& why) {
            const PacEntry& entry = state.input.directory.entries[i];
            PacEntryData data;
            // Nothing past what the method produces is held: the rest is the fill.
            read_pac_entry(state.input.fd.get(), state.input.size, state.input.directory.header.method, entry, data, 0);
            // Bytes read across a change are no entry's: nothing is kept, and the change has its
            // own line.
            if (archive_changed(state, false)) return false;
            why = entry_problem_of(entry, data);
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
    // Decoded entries are large and come and go: each one is mapped on its own and given back
    // when evicted. (glibc would otherwise raise the threshold past them and keep their memory
    // in the arena of every thread that decoded one.)
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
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
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    struct fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    const struct fuse_operations ops = mount_operations();
    struct fuse* fuse = fuse_new(&args, &ops, sizeof ops, state.get());
    if (fuse == nullptr) {
        fprintf(stderr, MOUNT_FAILED, printable_name(request.folder).c_str());
        return 1;
    }
    if (fuse_mount(fuse, folder.c_str()) != 0) {
        fuse_destroy(fuse);
        fprintf(stderr, MOUNT_FAILED, printable_name(request.folder).c_str());
        return 1;
    }
    if (!request.foreground) openlog("arcpack", LOG_PID, LOG_DAEMON);
    // In the background the parent returns here once the folder is mounted; the daemon serves.
    if (fuse_daemonize(request.foreground ? 1 : 0) != 0) {
        fuse_unmount(fuse);
        fuse_destroy(fuse);
        return 1;
    }
    struct fuse_session* session = fuse_get_session(fuse);
    fuse_set_signal_handlers(session);
    struct fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, 16);
    const int loop = fuse_loop_mt(fuse, config);
    fuse_loop_cfg_destroy(config);
    fuse_remove_signal_handlers(session);
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    stop_prefetch(*state);
    fuse_opt_free_args(&args);
    return loop < 0 ? 1 : 0;
}

int pack_unmount(const std::string& folder)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        fprintf(stderr, UNMOUNT_NO_HELPER, strerror(errno));
        return 1;
    }
    std::vector<std::string> words = {"fusermount3", "-u", "--", folder};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        execvp(argv[0], argv.data());
        const int error = errno;  // the exec failed: its error goes to the parent
        if (write(report[1], &error, sizeof error) < 0) _exit(127);
        _exit(127);
    }
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        fprintf(stderr, UNMOUNT_NO_HELPER, strerror(errno));
        return 1;
    }
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (got == static_cast<ssize_t>(sizeof error)) {
        fprintf(stderr, UNMOUNT_NO_HELPER, strerror(error));
        return 1;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    fprintf(stderr, UNMOUNT_FAILED, printable_name(folder).c_str(),
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 1;
}
