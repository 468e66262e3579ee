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

}  // namespace
