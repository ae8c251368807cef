// mount_cache: the bound on what it holds, least recently read out first, one decoding per
// entry however many readers wait for it, decodings of different entries at once, damage and
// refused memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "mount_cache.h"

namespace {

// Entry i decodes to size_of(i) bytes of value i.
MountDecoder counting_decoder(std::vector<size_t> sizes, std::vector<int>& counts)
{
    // The decoder copies sizes but keeps a reference to counts, so the caller's vector has to
    // outlive the cache that holds the decoder.
    counts.assign(sizes.size(), 0);
    return [sizes, &counts](size_t i, MountContent& content, std::string&) {
        ++counts[i];
        content.bytes.assign(sizes[i], static_cast<uint8_t>(i));
        return true;
    };
}

// Reads all of entry i from the cache, checking every byte.
void read_whole(MountCache& cache, size_t i, size_t size)
{
    // Eight bytes more than the entry has are asked for, so the read must stop at the entry's end:
    // for size 40 it asks for 48 and must get 40.
    std::vector<char> out(size + 8);
    size_t got = 0;
    std::string why;
    ASSERT_EQ(read_mount_cache(cache, i, size, 0, out.size(), out.data(), got, why), MOUNT_READ_OK);
    ASSERT_EQ(got, size);
    for (size_t k = 0; k < got; ++k) ASSERT_EQ(out[k], static_cast<char>(i)) << k;
}

size_t held_of(MountCache& cache)
{
    // Reader threads may be changing the cache, so held is read under its lock.
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.held;
}

TEST(MountCache, LeastRecentlyReadGoesFirstWithinTheBudget)
{
    std::vector<int> counts;
    MountCache cache;
    // The budget has room for two entries of 40 but not three (120 is over 100), so each read of
    // an entry not held pushes out one that is.
    init_mount_cache(cache, 4, 100, counting_decoder({40, 40, 40, 40}, counts));
    read_whole(cache, 0, 40);
    read_whole(cache, 1, 40);
    read_whole(cache, 0, 40);  // 1 is now the least recently read
    read_whole(cache, 2, 40);  // 1 goes
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 0}));
    read_whole(cache, 0, 40);
    read_whole(cache, 2, 40);
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1, 0})) << "0 and 2 are held";
    read_whole(cache, 1, 40);  // 0 goes
    read_whole(cache, 3, 40);  // 2 goes
    read_whole(cache, 1, 40);
    // Entry 1 is decoded a second time because it was evicted earlier; its last read is served
    // from what is held.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 1}));
    // Room has to be made before a new entry is counted: evicting afterwards would let the peak
    // reach 120.
    EXPECT_LE(cache.most_held, 100u);
    EXPECT_EQ(held_of(cache), 80u);
}

TEST(MountCache, AnEntryAboveTheBudgetIsHeldAloneThenEvicted)
{
    std::vector<int> counts;
    MountCache cache;
    init_mount_cache(cache, 3, 100, counting_decoder({30, 500, 30}, counts));
    read_whole(cache, 0, 30);
    read_whole(cache, 1, 500);
    EXPECT_EQ(held_of(cache), 500u) << "0 went to make room";
    // The peak shows the order: had 0 stayed until 1 was in, it would have been 530.
    EXPECT_LE(cache.most_held, 500u);
    read_whole(cache, 1, 500);
    EXPECT_EQ(counts[1], 1) << "held alone, read again without a decoding";
    // Even 30 bytes do not fit beside the 500 held, so this read evicts entry 1.
    read_whole(cache, 2, 30);
    EXPECT_EQ(held_of(cache), 30u);
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 1}));
}

TEST(MountCache, ReadsAtOffsetsWithTheFill)
{
    // Three stored bytes followed by four of fill make a content of 7 bytes, so offset 7 is
    // exactly the end and a read of 3 at offset 2 crosses from bytes into fill.
    MountContent content;
    content.bytes = {1, 2, 3};
    content.fill_size = 4;
    content.fill_byte = 9;
    struct Case {
        uint64_t offset;
        size_t size;
        std::vector<char> expected;
    } cases[] = {
        {0, 100, {1, 2, 3, 9, 9, 9, 9}},
        {1, 2, {2, 3}},
        {2, 3, {3, 9, 9}},
        {5, 10, {9, 9}},
        {7, 10, {}},
        {100, 1, {}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // The buffer is longer than the longest result (7), so there is an 'x' behind the copied
        // bytes to show that nothing was written past them, even when nothing is copied.
        std::vector<char> out(16, 'x');
        const size_t got = copy_mount_content(content, c.offset, c.size, out.data());
        EXPECT_EQ(std::vector<char>(out.begin(), out.begin() + static_cast<long>(got)), c.expected);
        EXPECT_EQ(out[got], 'x');
    }
}

TEST(MountCache, OneDecodingHoweverManyReadersWait)
{
    constexpr size_t READERS = 8;
    std::mutex gate_lock;
    std::condition_variable gate;
    bool open = false;
    std::atomic<int> decodings{0};
    MountCache cache;
    // The decoding stays blocked until the test opens the gate. It has to run without cache.lock
    // held, or the polling loop below could never take that lock and the gate would stay shut.
    init_mount_cache(cache, 1, 1 << 20, [&](size_t, MountContent& content, std::string&) {
        ++decodings;
        std::unique_lock<std::mutex> guard(gate_lock);
        gate.wait(guard, [&] { return open; });
        content.bytes.assign(4096, 7);
        return true;
    });
    std::vector<std::thread> readers;
    // Both vectors have their full size before any thread starts, so no element moves and each
    // reader writes only its own.
    std::vector<std::vector<char>> outs(READERS, std::vector<char>(4096));
    std::vector<size_t> gots(READERS, 0);
    for (size_t r = 0; r < READERS; ++r) {
        readers.emplace_back([&, r] {
            std::string why;
            // Readers start at different offsets of the same entry, so each gets its own tail of
            // it: reader 7 starts at 700 and gets 3396 of the 4096 bytes.
            EXPECT_EQ(read_mount_cache(cache, 0, 4096, r * 100, 4096, outs[r].data(), gots[r], why), MOUNT_READ_OK);
        });
    }
    // Every other reader waits for the one decoding before it may go on.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(cache.lock);
            // One reader is inside the decoder and is not counted as a waiter, hence 7 of the 8.
            if (cache.slots[0].waiters == READERS - 1) break;
        }
        std::this_thread::yield();
    }
    {
        // The flag changes under gate_lock so that the decoder cannot check it, miss the change
        // and then sleep through the notification.
        std::lock_guard<std::mutex> guard(gate_lock);
        open = true;
    }
    gate.notify_all();
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(decodings.load(), 1);
    for (size_t r = 0; r < READERS; ++r) {
        EXPECT_EQ(gots[r], 4096 - r * 100);
        EXPECT_EQ(std::vector<char>(outs[r].begin(), outs[r].begin() + static_cast<long>(gots[r])),
                  std::vector<char>(gots[r], 7));
    }
}

TEST(MountCache, DifferentEntriesDecodeAtOnce)
{
    // Each decoding waits until every one has started: decodings one after another would never
    // get there (the wait is bounded so that such a fault fails instead of hanging).
    constexpr size_t ENTRIES = 4;
    std::mutex lock;
    std::condition_variable all_in;
    size_t started = 0;
    bool together = true;
    MountCache cache;
    init_mount_cache(cache, ENTRIES, 1 << 20, [&](size_t i, MountContent& content, std::string&) {
        std::unique_lock<std::mutex> guard(lock);
        ++started;
        all_in.notify_all();
        // Waiting releases the lock, which lets the other decodings in to raise started; the last
        // to arrive finds the count complete and does not wait.
        if (!all_in.wait_for(guard, std::chrono::seconds(60), [&] { return started == ENTRIES; })) together = false;
        content.bytes.assign(100, static_cast<uint8_t>(i));
        return true;
    });
    std::vector<std::thread> readers;
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (size_t i = 0; i < ENTRIES; ++i) readers.emplace_back([&cache, i] { read_whole(cache, i, 100); });
    for (std::thread& t : readers) t.join();
    EXPECT_TRUE(together);
    EXPECT_EQ(cache.decodes, ENTRIES);
}

TEST(MountCache, DamageIsReportedOnceAndRefusedMemoryIsTriedAgain)
{
    int damaged = 0, refused = 0;
    MountCache cache;
    init_mount_cache(cache, 2, 1000, [&](size_t i, MountContent& content, std::string& why) {
        if (i == 0) {
            ++damaged;
            why = "decodes to 3 of its 10 bytes";
            return false;
        }
        // Only the first decoding of entry 1 runs out of memory; the exception must come back to
        // the reader as a status, not escape from the read.
        if (++refused == 1) throw std::bad_alloc();
        content.bytes.assign(10, 1);
        return true;
    });
    char out[16];
    size_t got = 0;
    std::string why;
    EXPECT_EQ(read_mount_cache(cache, 0, 10, 0, 10, out, got, why), MOUNT_READ_DAMAGED);
    EXPECT_EQ(why, "decodes to 3 of its 10 bytes");
    EXPECT_EQ(read_mount_cache(cache, 0, 10, 0, 10, out, got, why), MOUNT_READ_DAMAGED);
    // The test does not clear why between the two reads, so an empty string here means the read
    // itself cleared it.
    EXPECT_EQ(why, "") << "the reason comes with the first read only";
    // The damage is remembered: the second read fails without running the decoder again.
    EXPECT_EQ(damaged, 1);
    EXPECT_EQ(read_mount_cache(cache, 1, 10, 0, 10, out, got, why), MOUNT_READ_NO_MEMORY);
    // Neither the damaged entry nor the refused one may leave its reservation counted, or the
    // budget would shrink with every failure.
    EXPECT_EQ(held_of(cache), 0u);
    // Unlike damage, refused memory is not remembered, so this read runs the decoder a second time
    // and succeeds.
    EXPECT_EQ(read_mount_cache(cache, 1, 10, 0, 10, out, got, why), MOUNT_READ_OK);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(refused, 2);
}

TEST(MountCache, ReservationFollowsWhatTheStoredBytesCanMake)
{
    PacEntry entry;
    entry.stored_size = 10;
    entry.unpacked_size = 100;
    EXPECT_EQ(mount_reservation(entry), 110u);
    entry.unpacked_size = 4000000000u;  // a claim the stored bytes cannot back
    // The reservation is capped by the stored size: 10 + 10320 + 4096 = 14426 bytes instead of
    // some 4 GB.
    EXPECT_EQ(mount_reservation(entry), 10u + 1032u * 10u + 4096u);
}

}  // namespace

TEST(MountCache, APeekNeitherDecodesNorWaitsAndItsEntryStaysWhileUsed)
{
    std::vector<int> counts;
    MountCache cache;
    // Two entries of 60 exceed the budget of 100, so at most one can be held at a time.
    init_mount_cache(cache, 3, 100, counting_decoder({60, 60, 60}, counts));
    bool ran = false;
    EXPECT_FALSE(peek_mount_cache(cache, 0, [&](const MountContent&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(counts[0], 0) << "a peek decodes nothing";
    read_whole(cache, 0, 60);
    // While a peek uses entry 0, a read of 1 has to wait for the room 0 holds; it decodes
    // once the peek ends.
    std::atomic<bool> reading{false};
    // The thread is declared outside the callback because it can only be joined after the peek:
    // its read waits for the peek to end, so a join inside would never return.
    std::thread reader;
    EXPECT_TRUE(peek_mount_cache(cache, 0, [&](const MountContent& content) {
        EXPECT_EQ(content.bytes, std::vector<uint8_t>(60, 0));
        reader = std::thread([&] {
            reading = true;
            read_whole(cache, 1, 60);
        });
        while (!reading) std::this_thread::yield();
        // The flag only shows that the thread has started; the pause gives it time to reach the
        // read and, if eviction were wrongly allowed, to decode.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Taking the lock here relies on the peek not holding it while the callback runs.
        std::lock_guard<std::mutex> guard(cache.lock);
        EXPECT_EQ(counts[1], 0) << "0 is not evicted while it is used";
    }));
    reader.join();
    EXPECT_EQ(counts[1], 1);
    EXPECT_FALSE(peek_mount_cache(cache, 0, [](const MountContent&) {})) << "0 went to make room for 1";
    EXPECT_LE(cache.most_held, 100u);
}
