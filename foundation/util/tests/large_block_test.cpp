#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/util/large_block.h"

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

}  // namespace
