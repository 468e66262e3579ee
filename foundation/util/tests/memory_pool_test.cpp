#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/util/error_log.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/tests/test_clock.h"
#include "testing/temp_dir.h"

namespace {

bool AllZero(const void* p, std::size_t n) {
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i]) return false;
    return true;
}

// Restores the memory limit, the release hook and the log settings after each test.
class MemoryTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetMemoryLimit(limit_);
        SetMemoryReleaseHook(nullptr);
        DisableLog();
        SetLogFileName(String());
        SetLogClock(nullptr);
        ClearPoolError();
    }
    long long limit_ = GetMemoryLimit();
};

std::tm FixedClock() { return MakeLocalTime(2026, 12, 12, 6, 14, 2, 9); }

}  // namespace

TEST(BlockPool, BlockAndChunkSizes) {
    struct Case {
        std::size_t request, block;
    } cases[] = {{0, 32}, {1, 32}, {24, 32}, {25, 48}, {36, 48}, {100, 112}, {32750, 32768}};
    for (const Case& c : cases) EXPECT_EQ(BlockPool::BlockSizeFor(c.request), c.block) << c.request;
    EXPECT_EQ(BlockPool::ChunkSizeFor(32), BlockPool::kChunkSize);
    // A block that a standard chunk cannot hold gets a chunk just big enough, not 32768.
    EXPECT_GT(BlockPool::ChunkSizeFor(32768), BlockPool::kChunkSize);
}

TEST(BlockPool, BlocksAreAlignedAndZeroFilledAgainWhenReused) {
    BlockPool pool;
    std::vector<void*> blocks;
    for (std::size_t size : {0u, 1u, 7u, 36u, 100u, 1000u, 5000u}) {
        void* p = pool.Alloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllZero(p, size));
        EXPECT_EQ(pool.BlockSizeOf(p), BlockPool::BlockSizeFor(size));
        std::memset(p, 0xAB, size);
        blocks.push_back(p);
    }
    if (sizeof(void*) == 8) {
        for (void* p : blocks) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) pool.Free(blocks[i]);
    EXPECT_TRUE(pool.Check());  // memory no block used holds nothing but zeros and records
    for (std::size_t size : {0u, 36u, 1000u, 5000u, 120u}) {
        void* p = pool.Alloc(size);
        EXPECT_TRUE(AllZero(p, size)) << size;
    }
    EXPECT_TRUE(pool.Check());
}

// A block of a shared chunk is zeroed as it is handed out: whatever memory it takes, blocks
// written and freed before, free blocks' records merged into it, or the chunk's untouched
// part, every byte of it is zero, slack included.
TEST(BlockPool, EveryByteHandedOutIsZeroWhereverItLay) {
    const std::size_t request = 300;  // above the slab sizes: blocks share a chunk and merge
    const std::size_t block = BlockPool::BlockSizeFor(request);
    ASSERT_GT(block, BlockPool::kSlabLimit);
    struct Case {
        const char* name;
        std::vector<int> freed;  // of five blocks, written full, freed in this order
        std::size_t request;     // then asked for
    } cases[] = {
        {"the same block again", {1}, request},
        {"a smaller block in it", {1}, request - 20},
        {"three merged, one request", {2, 1, 3}, 3 * block - BlockPool::kHeaderSize},
        {"the last block with the rest of the chunk", {4}, 3 * block},
        {"merged with the rest of the chunk, then larger", {3, 4}, 5000},
        {"two freed apart, one taken", {0, 2}, block - BlockPool::kHeaderSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockPool pool;
        void* keep = pool.Alloc(request);  // keeps the chunk
        std::vector<void*> blocks;
        for (int i = 0; i < 5; ++i) {
            blocks.push_back(pool.Alloc(request));
            std::memset(blocks.back(), 0xC3, block - BlockPool::kHeaderSize);
        }
        for (int i : c.freed) pool.Free(blocks[i]);
        ASSERT_TRUE(pool.Check());
        void* p = pool.Alloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllZero(p, pool.BlockSizeOf(p) - BlockPool::kHeaderSize));
        EXPECT_TRUE(pool.Check());
        pool.Free(p);
        pool.Free(keep);
    }
}

// Small blocks live in chunks of their one size: at every size a freed block is the next one
// handed out at that size, zero again in every byte, and blocks of other sizes never land in
// its chunk.
TEST(BlockPool, SlabsGiveAFreedBlockBackZeroedAtEverySize) {
    for (std::size_t blockSize = BlockPool::kMinBlock; blockSize <= BlockPool::kSlabLimit;
         blockSize += BlockPool::kGranule) {
        SCOPED_TRACE(blockSize);
        BlockPool pool;
        const std::size_t request = blockSize - BlockPool::kHeaderSize;
        ASSERT_EQ(BlockPool::BlockSizeFor(request), blockSize);
        std::vector<char*> blocks;
        for (int i = 0; i < 8; ++i) {
            blocks.push_back(static_cast<char*>(pool.Alloc(request)));
            std::memset(blocks.back(), 0xE7, request);
        }
        // Neighbours in the chunk's order, one block apart.
        for (int i = 1; i < 8; ++i) EXPECT_EQ(blocks[i], blocks[i - 1] + blockSize);
        char* other = static_cast<char*>(pool.Alloc(blockSize == 32 ? 40 : request - 16));
        EXPECT_EQ(pool.SlabCount(blockSize), 1u);
        EXPECT_EQ(pool.ChunkCount(), 2u);  // the other size has its own
        pool.Free(blocks[3]);
        pool.Free(blocks[5]);
        EXPECT_EQ(pool.FreeBlockCount(), 2u);
        // The last freed first, then the one before it, then never-used memory.
        for (int i : {5, 3}) {
            char* again = static_cast<char*>(pool.Alloc(request));
            EXPECT_EQ(again, blocks[i]);
            EXPECT_TRUE(AllZero(again, request));
            std::memset(again, 0x5C, request);
        }
        char* fresh = static_cast<char*>(pool.Alloc(request));
        EXPECT_EQ(fresh, blocks[7] + blockSize);
        EXPECT_TRUE(AllZero(fresh, request));
        EXPECT_EQ(pool.BlockSizeOf(fresh), blockSize);
        EXPECT_TRUE(pool.Check());
        pool.Free(other);
        pool.Free(fresh);
        for (char* b : blocks) pool.Free(b);
        EXPECT_EQ(pool.ChunkCount(), 0u);
        EXPECT_FALSE(PoolErrorOccurred());
    }
}

// Blocks freed in a random order: the counts are right after every free, and a slab goes
// back to the system the moment its last block does, not before.
TEST(BlockPool, SlabCountsAndReleaseInARandomFreeOrder) {
    BlockPool pool;
    const long long before = GetCountedTotal();
    const long long beforeInUse = PoolBytesInUse();
    std::mt19937 rng(21);
    struct Live {
        void* p;
        std::size_t blockSize;
        std::size_t slab;  // while only allocating, a size's blocks fill its newest slab
    };
    std::vector<Live> live;
    std::map<std::pair<std::size_t, std::size_t>, int> inSlab;
    for (int i = 0; i < 6000; ++i) {
        const std::size_t blockSize = BlockPool::BlockSizeFor(4 + rng() % 245);  // every slab size
        void* p = pool.Alloc(blockSize - BlockPool::kHeaderSize);
        ASSERT_NE(p, nullptr);
        live.push_back({p, blockSize, pool.SlabCount(blockSize)});
        ++inSlab[{blockSize, live.back().slab}];
    }
    ASSERT_TRUE(pool.Check());
    EXPECT_EQ(pool.ChunkCount(), inSlab.size());
    std::shuffle(live.begin(), live.end(), rng);
    for (std::size_t i = 0; i < live.size(); ++i) {
        const Live& l = live[i];
        const std::size_t slabs = pool.SlabCount(l.blockSize);
        const long long total = GetCountedTotal();
        const long long inUse = total - static_cast<long long>(pool.FreeBytes());
        pool.Free(l.p);
        EXPECT_EQ(pool.BlocksInUse(), live.size() - i - 1);
        if (--inSlab[{l.blockSize, l.slab}] == 0) {
            EXPECT_EQ(pool.SlabCount(l.blockSize), slabs - 1) << i;
            EXPECT_EQ(total - GetCountedTotal(), static_cast<long long>(BlockPool::kChunkSize + kCountedHeaderSize));
        } else {
            // The chunk stays, and the bytes in use drop by the block.
            EXPECT_EQ(pool.SlabCount(l.blockSize), slabs) << i;
            EXPECT_EQ(GetCountedTotal(), total);
            EXPECT_EQ(inUse - (total - static_cast<long long>(pool.FreeBytes())), static_cast<long long>(l.blockSize));
        }
        if (i % 1000 == 0) {
            ASSERT_TRUE(pool.Check()) << i;
        }
    }
    EXPECT_EQ(pool.ChunkCount(), 0u);
    EXPECT_EQ(GetCountedTotal(), before);
    EXPECT_EQ(PoolBytesInUse(), beforeInUse);
}

TEST(BlockPool, SplitsAndMergesNeighbours) {
    BlockPool pool;
    const std::size_t request = 400;  // shared chunks: blocks above the slab sizes
    const std::size_t block = BlockPool::BlockSizeFor(request);
    ASSERT_GT(block, BlockPool::kSlabLimit);
    char* low = static_cast<char*>(pool.Alloc(request));
    char* middle = static_cast<char*>(pool.Alloc(request));
    char* high = static_cast<char*>(pool.Alloc(request));
    void* keep = pool.Alloc(request);  // keeps the chunk alive
    ASSERT_EQ(middle, low + block);
    ASSERT_EQ(high, middle + block);
    std::size_t area = pool.FreeBytes() + 4 * block;
    EXPECT_EQ(pool.FreeBlockCount(), 1u);  // the rest of the chunk
    pool.Free(middle);
    pool.Free(low);
    pool.Free(high);
    EXPECT_EQ(pool.FreeBlockCount(), 2u);  // the three merged, and the rest of the chunk
    EXPECT_EQ(pool.FreeBytes(), area - block);
    EXPECT_EQ(pool.BlocksInUse(), 1u);
    EXPECT_TRUE(pool.Check());
    // The merged block serves one request of all three blocks' size.
    EXPECT_EQ(pool.Alloc(3 * block - BlockPool::kHeaderSize), low);
    pool.Free(low);
    pool.Free(keep);  // everything merges back and the chunk goes
    EXPECT_EQ(pool.ChunkCount(), 0u);
}

TEST(BlockPool, FreeingTheLastBlockOfAChunkReturnsTheChunk) {
    BlockPool pool;
    long long before = GetCountedTotal();
    void* big = pool.Alloc(32750);
    EXPECT_EQ(pool.ChunkCount(), 1u);
    std::size_t chunk = BlockPool::ChunkSizeFor(BlockPool::BlockSizeFor(32750));
    EXPECT_EQ(GetCountedTotal() - before, static_cast<long long>(chunk + kCountedHeaderSize));
    void* small = pool.Alloc(10);  // does not fit the big chunk: a second one
    EXPECT_EQ(pool.ChunkCount(), 2u);
    pool.Free(big);
    EXPECT_EQ(pool.ChunkCount(), 1u);
    EXPECT_EQ(GetCountedTotal() - before, static_cast<long long>(BlockPool::kChunkSize + kCountedHeaderSize));
    pool.Free(small);
    EXPECT_EQ(GetCountedTotal(), before);
}

// At every kind of block (small ones in slabs, larger ones in shared chunks): a pointer of
// another pool or of the system, one into a block's middle (even where the caller wrote what
// looks like a header) and a second free set the pool-error flag and change nothing.
TEST_F(MemoryTest, ForeignPointersAndDoubleFreesChangeNothing) {
    for (std::size_t size : {20u, 100u, 240u, 300u, 2000u}) {
        SCOPED_TRACE(size);
        BlockPool pool, other;
        void* mine = pool.Alloc(size);
        void* theirs = other.Alloc(size);
        void* system = std::malloc(64);
        char* inside = static_cast<char*>(pool.Alloc(size));
        const std::uint32_t fakeHeader[2] = {32, 48};  // data that looks like a block header
        std::memcpy(inside + 8, fakeHeader, sizeof fakeHeader);
        const std::size_t freeBytes = pool.FreeBytes();
        const std::size_t blocks = pool.BlocksInUse();
        for (void* p : {theirs, system, static_cast<void*>(static_cast<char*>(mine) + 16),
                        static_cast<void*>(inside + 16), static_cast<void*>(inside - 4)}) {
            ClearPoolError();
            pool.Free(p);
            EXPECT_TRUE(PoolErrorOccurred());
            EXPECT_EQ(pool.FreeBytes(), freeBytes);
            EXPECT_EQ(pool.BlocksInUse(), blocks);
        }
        ClearPoolError();
        void* second = pool.Alloc(size);  // so the chunk stays when mine is freed
        pool.Free(mine);
        EXPECT_FALSE(PoolErrorOccurred());
        const std::size_t afterFree = pool.FreeBytes();
        pool.Free(mine);
        EXPECT_TRUE(PoolErrorOccurred());
        EXPECT_EQ(pool.BlocksInUse(), blocks);  // a refused free counts nothing
        EXPECT_EQ(pool.FreeBytes(), afterFree);
        EXPECT_TRUE(pool.Check());
        // The block freed once is handed out once, whole and zeroed.
        char* again = static_cast<char*>(pool.Alloc(size));
        EXPECT_TRUE(AllZero(again, size));
        EXPECT_NE(pool.Alloc(size), again);
        EXPECT_TRUE(pool.Check());
        ClearPoolError();
        pool.Free(second);
        EXPECT_FALSE(PoolErrorOccurred());
        pool.FreeAll();
        other.FreeAll();
        std::free(system);
        EXPECT_EQ(pool.ChunkCount(), 0u);
    }
    ClearPoolError();
    BlockPool pool;
    pool.Free(nullptr);
    EXPECT_FALSE(PoolErrorOccurred());
}

TEST_F(MemoryTest, PastTheLimitReturnsNullAndLogsTheTotal) {
    TempDir dir;
    SetLogFileName(dir.File("ERROR.LOG").c_str());
    SetLogClock(FixedClock);
    EnableLog();
    BlockPool pool;
    void* first = pool.Alloc(100);  // a chunk with room left
    SetMemoryLimit(GetCountedTotal() + 1000);
    EXPECT_NE(pool.Alloc(100), nullptr);  // fits the chunk: the limit is not asked
    long long total = GetCountedTotal();
    EXPECT_EQ(pool.Alloc(40000), nullptr);
    EXPECT_EQ(GetCountedTotal(), total);
    EXPECT_EQ(ReadFileBytes(dir.File("ERROR.LOG")),
              "TOTAL: " + std::to_string(total) + "     Sat Dec 12 14:02:09 2026\n");
    SetMemoryLimit(kDefaultMemoryLimit * 100);
    EXPECT_NE(pool.Alloc(40000), nullptr);
    pool.FreeAll();
    (void)first;
}

namespace {
BlockPool* g_renderPool = nullptr;
int g_releases = 0;
void ReleaseRenderScratch() {
    ++g_releases;
    if (g_renderPool) g_renderPool->FreeAll();
}
}  // namespace

TEST_F(MemoryTest, TheRendererReleasesItsMemoryBeforeAnAllocationFails) {
    BlockPool render, model;
    g_renderPool = &render;
    g_releases = 0;
    ASSERT_NE(render.Alloc(60000), nullptr);
    SetMemoryLimit(GetCountedTotal() + 100);
    SetMemoryReleaseHook(ReleaseRenderScratch);
    void* p = model.Alloc(50000);  // fits once the render scratch is gone
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(g_releases, 1);
    EXPECT_EQ(render.ChunkCount(), 0u);
    EXPECT_EQ(model.Alloc(200000), nullptr);  // still too big: released again, then null
    EXPECT_EQ(g_releases, 2);
    g_renderPool = nullptr;
}

// Failures on purpose fail as the limit does: counted for the thread, after the renderer's
// release, null or the recovery point's exception; the n-th request alone, every one from
// the n-th on, or a seeded one in n of them whatever thread asks.
TEST_F(MemoryTest, RequestsFailOnPurposeAsTheLimitFailsThem) {
    BlockPool pool;
    g_renderPool = nullptr;
    g_releases = 0;
    SetMemoryReleaseHook(ReleaseRenderScratch);
    const long long failedBefore = FailedPoolRequests();
    struct Case {
        PoolFaultMode mode;
        long long n;
        std::vector<bool> failing;  // of six requests in a row
    };
    const Case cases[] = {
        {PoolFaultMode::kCount, 0, {false, false, false, false, false, false}},
        {PoolFaultMode::kNth, 3, {false, false, true, false, false, false}},
        {PoolFaultMode::kFromNth, 4, {false, false, false, true, true, true}},
    };
    long long failed = 0;
    for (const Case& c : cases) {
        SetPoolFaults(c.mode, c.n);
        for (std::size_t i = 0; i < c.failing.size(); ++i) {
            void* p = pool.Alloc(i % 2 ? 24 : 1000);  // a slab's block and a shared chunk's
            EXPECT_EQ(p == nullptr, c.failing[i]) << i;
            pool.Free(p);
            failed += c.failing[i];
        }
        EXPECT_EQ(CountedPoolRequests(), 6);
        SetPoolFaults(PoolFaultMode::kOff);
        EXPECT_EQ(CountedPoolRequests(), 0);
    }
    EXPECT_EQ(FailedPoolRequests() - failedBefore, failed);
    EXPECT_EQ(g_releases, failed);
    EXPECT_EQ(pool.BlocksInUse(), 0u);

    SetPoolFaults(PoolFaultMode::kNth, 1);
    EXPECT_FALSE(RunWithMemoryRecovery([&] { pool.Alloc(10); }));
    SetPoolFaults(PoolFaultMode::kOff);

    // At random: the same seed fails the same requests, about one in n, on any thread; the
    // thread that met them counts them.
    auto failing = [&](unsigned seed, int threads) {
        SetPoolFaults(PoolFaultMode::kRandom, 10, seed);
        std::vector<std::thread> workers;
        std::vector<long long> counted(threads);
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                const long long before = FailedPoolRequests();
                for (int i = 0; i < 500; ++i) pool.Free(pool.Alloc(40));
                counted[t] = FailedPoolRequests() - before;
            });
        for (std::thread& w : workers) w.join();
        const long long total = FailedOnPurpose();
        SetPoolFaults(PoolFaultMode::kOff);
        long long sum = 0;
        for (long long c : counted) sum += c;
        EXPECT_EQ(sum, total);
        return total;
    };
    const long long once = failing(7, 1);
    EXPECT_EQ(failing(7, 1), once);
    EXPECT_EQ(failing(7, 4), failing(7, 4));
    EXPECT_GT(once, 20);
    EXPECT_LT(once, 80);
    EXPECT_EQ(pool.BlocksInUse(), 0u);
}

namespace {
int g_destroyed = 0;
struct Tracker {
    ~Tracker() { ++g_destroyed; }
};
}  // namespace

TEST_F(MemoryTest, RecoveryPointCatchesTheFailureAfterUnwinding) {
    BlockPool pool;
    SetMemoryLimit(GetCountedTotal());
    g_destroyed = 0;
    bool reached = false;
    bool completed = RunWithMemoryRecovery([&] {
        Tracker t;
        std::vector<int> v(10);
        pool.Alloc(50000);
        reached = true;
    });
    EXPECT_FALSE(completed);
    EXPECT_FALSE(reached);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_FALSE(IsOutOfMemoryRecoveryArmed());
    EXPECT_EQ(pool.Alloc(50000), nullptr);  // disarmed again: just null
    SetMemoryLimit(limit_);
    EXPECT_TRUE(RunWithMemoryRecovery([&] { pool.Free(pool.Alloc(50000)); }));
}

TEST_F(MemoryTest, GuardsNestAndThrowOnlyWhileArmed) {
    BlockPool pool;
    SetMemoryLimit(GetCountedTotal());
    {
        OutOfMemoryGuard outer;
        {
            OutOfMemoryGuard inner;
            EXPECT_THROW(pool.Alloc(10), OutOfMemory);
        }
        EXPECT_TRUE(IsOutOfMemoryRecoveryArmed());
        EXPECT_THROW(pool.Alloc(10), OutOfMemory);
    }
    EXPECT_FALSE(IsOutOfMemoryRecoveryArmed());
    EXPECT_EQ(pool.Alloc(10), nullptr);
    EXPECT_EQ(pool.ChunkCount(), 0u);
}

TEST(MemoryLimit, FromTheSettingInKilobytes) {
    EXPECT_EQ(MemoryLimitFromKilobytes(-1), 24576000);
    EXPECT_EQ(MemoryLimitFromKilobytes(32000), 32768000);
    EXPECT_EQ(MemoryLimitFromKilobytes(0.5), 512);
    // A limit of nothing would refuse every allocation: 0 and below are "not set" as -1 is.
    for (double none : {0.0, -5.0, -0.25}) EXPECT_EQ(MemoryLimitFromKilobytes(none), 24576000) << none;
    EXPECT_EQ(MemoryLimitFromKilobytes(2097152), 2147483648LL);
    EXPECT_EQ(MemoryLimitFromKilobytes(16.0 * 1024 * 1024), 17179869184LL);
}

TEST(BlockPool, RandomWorkloadKeepsContentsAndStructure) {
    BlockPool pool;
    long long before = GetCountedTotal();
    std::mt19937 rng(12345);
    struct Live {
        unsigned char* p;
        std::size_t size;
        unsigned char tag;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || rng() % 100 < 55) {
            std::size_t size = rng() % 100 < 2 ? 30000 + rng() % 20000 : rng() % 300;
            auto* p = static_cast<unsigned char*>(pool.Alloc(size));
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(AllZero(p, size));
            unsigned char tag = static_cast<unsigned char>(1 + step % 250);
            std::memset(p, tag, size);
            live.push_back({p, size, tag});
        } else {
            std::size_t i = rng() % live.size();
            for (std::size_t k = 0; k < live[i].size; ++k) ASSERT_EQ(live[i].p[k], live[i].tag);
            pool.Free(live[i].p);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 2000 == 0) {
            ASSERT_TRUE(pool.Check()) << step;
        }
    }
    for (const Live& l : live) pool.Free(l.p);
    EXPECT_TRUE(pool.Check());
    EXPECT_EQ(pool.ChunkCount(), 0u);
    EXPECT_EQ(GetCountedTotal(), before);
}

// Blocks of shared chunks freed in any order count as free at once and merge at once,
// before the pool makes a chunk: a request that only their merged run can serve is served
// from it, even with the limit reached, and the chunk's free space is whole again.
TEST_F(MemoryTest, FreedBlocksServeALargerRequestBeforeAChunkIsMade) {
    BlockPool pool;
    const std::size_t request = 300;
    const std::size_t block = BlockPool::BlockSizeFor(request);
    ASSERT_GT(block, BlockPool::kSlabLimit);
    std::vector<void*> blocks;
    for (int i = 0; i < 90; ++i) blocks.push_back(pool.Alloc(request));
    void* keep = pool.Alloc(request);  // keeps the chunk
    ASSERT_EQ(pool.ChunkCount(), 1u);
    const std::size_t rest = pool.FreeBytes();
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(3));
    for (void* p : blocks) {
        std::memset(p, 0x5A, request);
        pool.Free(p);
    }
    EXPECT_EQ(pool.FreeBytes(), rest + 90 * block);
    EXPECT_EQ(pool.BlocksInUse(), 1u);
    EXPECT_TRUE(pool.Check());
    SetMemoryLimit(GetCountedTotal());  // no room for another chunk
    const std::size_t wanted = 90 * block - BlockPool::kHeaderSize;
    ASSERT_GT(wanted, rest);
    void* big = pool.Alloc(wanted);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big, *std::min_element(blocks.begin(), blocks.end()));
    EXPECT_TRUE(AllZero(big, wanted));
    EXPECT_EQ(pool.ChunkCount(), 1u);
    EXPECT_TRUE(pool.Check());
    pool.Free(big);
    EXPECT_EQ(pool.FreeBlockCount(), 2u);  // the run below the kept block, and the rest above it
    pool.Free(keep);
    EXPECT_EQ(pool.ChunkCount(), 0u);
    EXPECT_FALSE(PoolErrorOccurred());
}

// The limit holds for small and large blocks alike: past it no chunk is made, a small
// request takes what free space there is (its own slabs', or a shared chunk's), and what
// finds none gets null or, with a recovery point armed, OutOfMemory.
TEST_F(MemoryTest, TheLimitHoldsForSmallAndLargeBlocks) {
    struct Case {
        const char* name;
        std::size_t held;     // a block held before the limit is set (0: none)
        std::size_t request;  // then asked for at the limit
        bool served;
    } cases[] = {
        {"small, its slab has room", 20, 20, true},
        {"small, no slab of its size, a shared chunk has room", 1000, 20, true},
        {"small, nothing free", 0, 20, false},
        {"large, a shared chunk has room", 1000, 1000, true},
        {"large, only a slab has room", 20, 1000, false},
        {"larger than any free space", 1000, 40000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockPool pool;
        void* held = c.held ? pool.Alloc(c.held) : nullptr;
        SetMemoryLimit(GetCountedTotal());
        const std::size_t chunks = pool.ChunkCount();
        void* p = pool.Alloc(c.request);
        EXPECT_EQ(p != nullptr, c.served);
        if (p) {
            EXPECT_TRUE(AllZero(p, c.request));
        }
        if (!c.served) {
            OutOfMemoryGuard guard;
            EXPECT_THROW(pool.Alloc(c.request), OutOfMemory);
        }
        EXPECT_EQ(pool.ChunkCount(), chunks);
        EXPECT_TRUE(pool.Check());
        pool.Free(p);
        pool.Free(held);
        EXPECT_EQ(pool.ChunkCount(), 0u);
        SetMemoryLimit(limit_);
    }
}

// The renderer's threads allocate and free from one pool at once: every block keeps what
// its thread wrote, and the pool ends whole and empty.
TEST(BlockPool, ThreadsSharingAPoolKeepContentsAndStructure) {
    BlockPool pool;
    const long long before = GetCountedTotal();
    std::vector<std::thread> threads;
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, &faults, t] {
            std::mt19937 rng(100 + t);
            std::vector<std::pair<unsigned char*, std::size_t>> live;
            const unsigned char tag = static_cast<unsigned char>(0x10 + t);
            for (int step = 0; step < 20000; ++step) {
                if (live.empty() || rng() % 100 < 55) {
                    const std::size_t size = rng() % 100 < 2 ? 2000 + rng() % 30000 : 1 + rng() % 200;
                    auto* p = static_cast<unsigned char*>(pool.Alloc(size));
                    if (!p || !AllZero(p, size)) ++faults[t];
                    if (!p) continue;
                    std::memset(p, tag, size);
                    live.push_back({p, size});
                } else {
                    const std::size_t i = rng() % live.size();
                    for (std::size_t k = 0; k < live[i].second; ++k)
                        if (live[i].first[k] != tag) ++faults[t];
                    pool.Free(live[i].first);
                    live[i] = live.back();
                    live.pop_back();
                }
            }
            for (auto& l : live) pool.Free(l.first);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(faults[t], 0) << t;
    EXPECT_TRUE(pool.Check());
    EXPECT_EQ(pool.BlocksInUse(), 0u);
    EXPECT_EQ(pool.ChunkCount(), 0u);
    EXPECT_EQ(GetCountedTotal(), before);
}

TEST(ProgramPools, EntryPointsReachTheirPools) {
    void* a = Alloc36();
    EXPECT_EQ(PoolA().BlockSizeOf(a), BlockPool::BlockSizeFor(36));
    void* b = PoolAllocB(10);
    void* c = PoolAllocC(10);
    void* d = PoolAllocD(10);
    EXPECT_EQ(PoolA().BlockSizeOf(b), 0u);
    EXPECT_NE(PoolB().BlockSizeOf(b), 0u);
    EXPECT_NE(PoolC().BlockSizeOf(c), 0u);
    EXPECT_NE(PoolD().BlockSizeOf(d), 0u);
    PoolFreeAllC();
    EXPECT_EQ(PoolC().ChunkCount(), 0u);
    PoolFree(a);
    PoolFreeB(b);
    PoolFreeD(d);
    EXPECT_FALSE(PoolErrorOccurred());
}

TEST(Arena, ServesFromBlocksAndRewinds) {
    ArenaFree();
    long long before = GetCountedTotal();
    EXPECT_EQ(ArenaAlloc(kArenaMaxRequest + 1), nullptr);
    char* a = static_cast<char*>(ArenaAlloc(10));
    char* b = static_cast<char*>(ArenaAlloc(10));
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(ArenaBlockCount(), 1u);
    char* big = static_cast<char*>(ArenaAlloc(kArenaMaxRequest));  // does not fit what is left
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(ArenaBlockCount(), 2u);
    std::memset(big, 1, kArenaMaxRequest);
    ArenaReset();
    EXPECT_EQ(ArenaBlockCount(), 1u);
    EXPECT_EQ(ArenaAlloc(1), a);
    ArenaFree();
    EXPECT_EQ(ArenaBlockCount(), 0u);
    EXPECT_EQ(GetCountedTotal(), before);
}

TEST(ChunkArray, GrowsToAnyIndexAndShrinksItsLastChunk) {
    struct Record {
        int id;
        float values[18];
    };
    long long before = GetCountedTotal();
    {
        RecordArray<Record> records;
        const std::size_t per = records.PerChunk();
        EXPECT_EQ(per, (ChunkArray::kChunkBytes - ChunkArray::kChunkHeader) / sizeof(Record));
        EXPECT_EQ(records.At(0), nullptr);
        // Two chunks past the end: the element asked for, not the first of a new chunk.
        Record* far = records.AtGrow(2 * per + 5);
        ASSERT_NE(far, nullptr);
        EXPECT_EQ(records.ChunkCount(), 3u);
        EXPECT_EQ(records.At(2 * per + 5), far);
        EXPECT_NE(records.At(2 * per), far);
        for (std::size_t i = 0; i < 2 * per + 6; ++i) {
            Record* r = records.AtGrow(i);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->id, 0);
            r->id = static_cast<int>(i) + 1;
        }
        long long full = GetCountedTotal();
        records.ShrinkLast(2 * per + 6);
        EXPECT_EQ(full - GetCountedTotal(),
                  static_cast<long long>(ChunkArray::kChunkBytes - ChunkArray::kChunkHeader - 6 * sizeof(Record)));
        for (std::size_t i = 0; i < 2 * per + 6; ++i) ASSERT_EQ(records.At(i)->id, static_cast<int>(i) + 1);
        EXPECT_EQ(records.At(2 * per + 6), nullptr);
        // Growing again after the cut brings the chunk back to full size with its records.
        Record* next = records.AtGrow(2 * per + 6);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->id, 0);
        EXPECT_EQ(records.At(2 * per + 5)->id, static_cast<int>(2 * per + 6));
        records.ShrinkLast(per);  // surplus chunks go
        EXPECT_EQ(records.ChunkCount(), 1u);
        EXPECT_EQ(records.At(per - 1)->id, static_cast<int>(per));
    }
    EXPECT_EQ(GetCountedTotal(), before);
}
