// The files arcpack mount reads ahead of their readers, on threads of their own: the files
// after the one opened (or from the first, on a listing), in their folder's order (the order a
// walk of the folder reads them in), decoded into the cache and put into the kernel's cache of
// each file with FUSE's store notice, so that the reader's reads find their pages there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct MountState;

// Where an entry is in reading ahead. The kernel knows a listed file only once the lister has
// read the listing's reply, which may come after the file's store: a file the kernel did not
// know yet is queued once more by the next open in its folder.
enum AheadState : uint8_t {
    AHEAD_NOT_YET,  // never queued
    AHEAD_QUEUED,   // queued (or being read ahead)
    AHEAD_AGAIN,    // read ahead, but the kernel did not know the file: may be queued once more
    AHEAD_DONE,     // read ahead, or its reader's to read
};

struct MountAhead {
    std::mutex lock;
    std::condition_variable work;
    std::deque<size_t> queue;    // the nodes of the files to read ahead
    std::vector<uint8_t> state;  // per entry: an AheadState
    size_t depth = 0;            // how many files after the one opened, at the most
    uint64_t bytes = 0;          // how many bytes of their ahead_size, at the most
    bool stopping = false;
    std::vector<std::thread> threads;
};

// How much of a file goes to the kernel in one store: the buffer each read-ahead thread holds.
constexpr size_t MOUNT_STORE_STEP = size_t{512} << 10;

// Starts threads that read ahead (fewer, or none, when the system refuses them: reads still
// decode their own entries), once the state's session serves.
void start_mount_ahead(MountState& state, unsigned threads);

// Queues the files of a folder from its child `first` on, up to the read-ahead's depth; the
// entry `own` is its reader's to read (MOUNT_NO_ENTRY: none).
void read_ahead_from(MountState& state, size_t folder, size_t first, size_t own);

// Queues the files after node in its folder (the ones a walk of the folder reads next).
void read_ahead_after(MountState& state, size_t node);

// Ends the threads (before the session's device closes: they write to it).
void stop_mount_ahead(MountState& state);
