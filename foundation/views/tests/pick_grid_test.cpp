// The cell grid of a view: edges, depth order, empty cells, rectangles that are not whole
// cells, views too large for a 16-bit cell count, and cells without memory.
#include "foundation/views/pick_grid.h"

#include <gtest/gtest.h>

namespace {

TEST(PickGrid, EdgesDepthOrderAndEmptyCells) {
    PickGrid grid;
    ASSERT_TRUE(grid.Alloc(5, 5, 24, 20));       // 20 x 16 pixels: 3 x 2 cells, the last column partial
    EXPECT_EQ(1, grid.Insert(24, 20, 1.0f, 7));  // right and bottom edges are inside
    EXPECT_EQ(7, grid.Lookup(24, 20));
    EXPECT_EQ(0, grid.Insert(25, 20, 1.0f, 7));
    EXPECT_EQ(0, grid.Insert(24, 21, 1.0f, 7));
    EXPECT_EQ(0, grid.Insert(4, 10, 1.0f, 7));
    EXPECT_EQ(0, grid.Lookup(25, 20));

    EXPECT_EQ(1, grid.Insert(6, 6, 2.0f, 1));
    EXPECT_EQ(0, grid.Insert(6, 6, 2.0f, 2));  // an equal depth keeps the first
    EXPECT_EQ(1, grid.Lookup(6, 6));
    EXPECT_EQ(0, grid.Insert(6, 6, 1.5f, 3));  // a smaller one too
    EXPECT_EQ(1, grid.Insert(6, 6, 2.5f, 4));  // a greater one wins
    EXPECT_EQ(4, grid.Lookup(6, 6));
    EXPECT_EQ(0, grid.Lookup(7, 6));    // unwritten pixel of a written cell
    EXPECT_EQ(0, grid.Lookup(14, 14));  // a cell never written
    // A negative depth beats an empty pixel.
    EXPECT_EQ(1, grid.Insert(7, 6, -5.0f, 9));
    EXPECT_EQ(9, grid.Lookup(7, 6));

    // Sizing again forgets everything.
    ASSERT_TRUE(grid.Alloc(0, 0, 7, 7));
    EXPECT_EQ(0, grid.Lookup(6, 6));
    grid.Free();
    EXPECT_EQ(0, grid.Insert(1, 1, 1.0f, 1));
    EXPECT_EQ(0, grid.Lookup(1, 1));
}

TEST(PickGrid, AViewOfMoreThan65535CellsHasRoomForEveryOne) {
    PickGrid grid;
    // 2048 x 2048 pixels: 65536 cells, a count that a 16-bit product would take for none.
    ASSERT_TRUE(grid.Alloc(0, 0, 2047, 2047));
    EXPECT_EQ(-100000000.0f, grid.DepthAt(2047, 2047));  // nothing written yet
    EXPECT_EQ(100000000.0f, grid.DepthAt(2048, 0));      // outside
    ASSERT_EQ(1, grid.Insert(2047, 2047, 3.5f, 9));
    ASSERT_EQ(1, grid.Insert(0, 0, 1.5f, 8));
    EXPECT_EQ(9, grid.Lookup(2047, 2047));
    EXPECT_EQ(8, grid.Lookup(0, 0));
    EXPECT_EQ(3.5f, grid.DepthAt(2047, 2047));
    EXPECT_EQ(0, grid.Lookup(2040, 2047));
}

// Allocations are counted; the one numbered `failAt` (and only it) finds no memory.
int g_allocations = 0;
int g_failAt = -1;
void* CountingAllocate(std::size_t bytes) {
    return ++g_allocations == g_failAt ? nullptr : ::operator new(bytes, std::nothrow);
}

TEST(PickGrid, ACellWithoutMemoryFailsItsPixelOnlyAndTheDrawingGoesOn) {
    PickGrid grid;
    ASSERT_TRUE(grid.Alloc(0, 0, 31, 31));  // 4 x 4 cells
    SetPickGridAllocator(CountingAllocate);
    g_allocations = 0;
    g_failAt = -1;
    ASSERT_EQ(1, grid.Insert(1, 1, 1.0f, 11));  // the first cell: two blocks
    // The next cell gets its depths but no identifiers: the write fails, nothing else does.
    g_failAt = g_allocations + 2;
    EXPECT_EQ(0, grid.Insert(9, 1, 1.0f, 12));
    EXPECT_EQ(0, grid.Lookup(9, 1));
    // A cell written before keeps its depths and identifiers; the drawing goes on.
    EXPECT_EQ(11, grid.Lookup(1, 1));
    EXPECT_EQ(0, grid.Insert(1, 1, 0.5f, 13));  // its depth still wins
    EXPECT_EQ(1, grid.Insert(2, 1, 1.0f, 14));
    EXPECT_EQ(14, grid.Lookup(2, 1));
    // With memory again the cell that failed is made.
    EXPECT_EQ(1, grid.Insert(9, 1, 1.0f, 12));
    EXPECT_EQ(12, grid.Lookup(9, 1));
    // No memory for the depths either: the same.
    g_failAt = g_allocations + 1;
    EXPECT_EQ(0, grid.Insert(17, 1, 1.0f, 15));
    EXPECT_EQ(1, grid.Insert(17, 1, 1.0f, 15));
    EXPECT_EQ(15, grid.Lookup(17, 1));
    SetPickGridAllocator(nullptr);
}

}  // namespace
