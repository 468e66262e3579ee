// The pick grid: edges, depth order, empty cells, and rectangles that are not whole cells.
#include "modelling/pick_grid.h"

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
