#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/util/large_block.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"

namespace {

// Blocks of every kind side by side, each filled whole with its own byte: a block that held
// less than its room, or one whose freeing took a neighbour's pages, shows here (a freed
// neighbour's pages fault, an overlap changes the bytes).
TEST(LargeBlock, BlocksHoldTheirWholeRoomAndFreeOnlyTheirOwn) {
    const std::size_t sizes[] = {1, 4096, (256 << 10) - 1, 256 << 10, (2 << 20) - 1, 2 << 20, (2 << 20) + 1,
                                 5 << 20};
    std::vector<LargeBlock> blocks;
    for (std::size_t n : sizes) {
        LargeBlock b = AllocLargeBlock(n);
        ASSERT_NE(b.data, nullptr) << n;
        EXPECT_EQ(b.bytes, n);
        EXPECT_GE(LargeBlockRoom(n), n);
        std::memset(b.data, static_cast<int>(blocks.size() + 1), LargeBlockRoom(n));
        blocks.push_back(b);
    }
    for (std::size_t i = 0; i < blocks.size(); i += 2) FreeLargeBlock(blocks[i]);
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        const auto* bytes = static_cast<const unsigned char*>(blocks[i].data);
        const std::size_t room = LargeBlockRoom(blocks[i].bytes);
        EXPECT_EQ(bytes[0], i + 1);
        EXPECT_EQ(bytes[room - 1], i + 1);
        FreeLargeBlock(blocks[i]);
    }
    FreeLargeBlock(LargeBlock{});  // nothing to free
}

// A container grows through blocks of both kinds and keeps its records.
TEST(LargeBlock, ContainerKeepsItsRecordsAsItGrows) {
    std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>> v;
    for (std::uint64_t i = 0; i < 300000; ++i) v.push_back(i * 7);
    for (std::uint64_t i = 0; i < v.size(); i += 997) ASSERT_EQ(v[i], i * 7);
    v.resize(10);
    v.shrink_to_fit();
    EXPECT_EQ(v.back(), 63u);
    // Memory that runs out is std::bad_alloc, which the scene build catches.
    EXPECT_THROW(v.reserve(v.max_size()), std::bad_alloc);
}

// Large-block requests fail on purpose as the mode says, counted apart from the pools'
// requests: each failed one is an empty block (a refusal counted), and nothing of it stays
// in use.
TEST(LargeBlockFaults, RequestsFailAsTheModeSaysAndCountApartFromThePools) {
    const struct {
        PoolFaultMode mode;
        long long n;
        const char* failing;  // which of six requests fail, '1' for a failure
        long long counted;
    } cases[] = {
        {PoolFaultMode::kOff, 0, "000000", 0},
        {PoolFaultMode::kCount, 0, "000000", 6},
        {PoolFaultMode::kNth, 3, "001000", 6},
        {PoolFaultMode::kFromNth, 5, "000011", 6},
        {PoolFaultMode::kFromNth, 1, "111111", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        const long long inUse = LargeBlocksInUse(), refused = RefusedLargeBlocks();
        SetLargeBlockFaults(c.mode, c.n);
        std::string failing;
        std::vector<LargeBlock> blocks;
        for (int i = 0; i < 6; ++i) {
            // A pool request between two large ones is not one of them.
            PoolFree(PoolAlloc(40));
            // Small and mapped blocks alike.
            const LargeBlock b = AllocLargeBlock(i % 2 ? std::size_t{1} << 20 : 100);
            failing += b.data ? '0' : '1';
            if (!b.data) {
                EXPECT_EQ(b.bytes, 0u);
            }
            blocks.push_back(b);
        }
        const long long failed = std::count(failing.begin(), failing.end(), '1');
        EXPECT_EQ(CountedLargeBlockRequests(), c.counted);
        EXPECT_EQ(LargeBlocksFailedOnPurpose(), failed);
        SetLargeBlockFaults(PoolFaultMode::kOff);
        EXPECT_EQ(failing, c.failing);
        EXPECT_EQ(RefusedLargeBlocks() - refused, failed);
        EXPECT_EQ(LargeBlocksInUse() - inUse, 6 - failed);
        for (const LargeBlock& b : blocks) FreeLargeBlock(b);
        EXPECT_EQ(LargeBlocksInUse(), inUse);
    }
}

// A container whose growth is refused meets std::bad_alloc and keeps its records, so its
// owner can answer out of memory and go on; CodeWhenRefused turns that into a code, while the
// pools' OutOfMemory goes on to its recovery point.
TEST(LargeBlockFaults, ARefusedGrowthKeepsTheRecordsAndBecomesACode) {
    std::vector<std::uint32_t, LargeBlockAllocator<std::uint32_t>> v(1000, 7);
    SetLargeBlockFaults(PoolFaultMode::kNth, 1);
    const int code = CodeWhenRefused(803, [&] {
        v.resize(100000, 9);
        return 0;
    });
    SetLargeBlockFaults(PoolFaultMode::kOff);
    EXPECT_EQ(code, 803);
    ASSERT_EQ(v.size(), 1000u);
    EXPECT_EQ(v.front(), 7u);
    EXPECT_EQ(v.back(), 7u);
    EXPECT_EQ(CodeWhenRefused(803, [&] {
                  v.resize(100000, 9);
                  return 0;
              }),
              0);
    EXPECT_EQ(v.back(), 9u);
    const bool recovered = RunWithMemoryRecovery([] {
        SetPoolFaults(PoolFaultMode::kNth, 1);
        CodeWhenRefused(803, [] { return PoolAlloc(16) ? 0 : 1; });
        ADD_FAILURE() << "the pools' OutOfMemory was taken for a refusal";
    });
    SetPoolFaults(PoolFaultMode::kOff);
    EXPECT_FALSE(recovered);
}

}  // namespace
