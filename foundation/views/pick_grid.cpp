/*
 * Stores each pixel's depth and identifier in two parallel vectors of cell pointers that share one
 * cell index. Alloc sizes both vectors with null pointers, and Insert makes a cell's two blocks at
 * the first write into it. Insert, DepthAt and Lookup all find the cell through CellOf and then
 * use the same offset formula inside it, so that formula must change in all three together.
 */
#include "foundation/views/pick_grid.h"

#include <new>

#include "foundation/util/memory_pool.h"

namespace {
void* DefaultAllocate(std::size_t bytes) { return ::operator new(bytes, std::nothrow); }
PickGridAllocator g_allocate = DefaultAllocate;
}  // namespace

void SetPickGridAllocator(PickGridAllocator allocate) { g_allocate = allocate ? allocate : DefaultAllocate; }

bool PickGrid::Alloc(int left, int top, int right, int bottom) {
    Free();
    if (right < left || bottom < top) return true;
    // Counts are kept wide: a large view must not wrap its cell count.
    const long columns = (static_cast<long>(right - left) + kCell) / kCell;
    // Adding kCell to the inclusive difference rounds up to whole cells: 0 to 79 gives (79 + 8) /
    // 8 = 10 rows, 0 to 80 gives 11.
    const long rows = (static_cast<long>(bottom - top) + kCell) / kCell;
    try {
        depths_.resize(static_cast<size_t>(columns * rows));
        ids_.resize(static_cast<size_t>(columns * rows));
    } catch (...) {
        // Only a memory refusal becomes false; other exceptions go on to the caller. The bounds
        // are still those Free left, so no pixel is accepted in either case.
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        Free();
        return false;
    }
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    columns_ = columns;
    return true;
}

void PickGrid::Free() {
    depths_.clear();
    depths_.shrink_to_fit();
    ids_.clear();
    ids_.shrink_to_fit();
    left_ = top_ = 0;
    // A right edge left of the left edge makes the bounds test fail for every pixel.
    right_ = bottom_ = -1;
    columns_ = 0;
}

long PickGrid::CellOf(int x, int y) const {
    if (x < left_ || x > right_ || y < top_ || y > bottom_ || depths_.empty()) return -1;
    // The division comes before the multiplication on purpose. In a view from (0, 0) that is 100
    // pixels wide there are 13 columns, so pixel (20, 9) lies in cell 1 * 13 + 2 = 15.
    return (y - top_) / kCell * columns_ + (x - left_) / kCell;
}

int PickGrid::Insert(int x, int y, float depth, std::uint16_t id) {
    const long cell = CellOf(x, y);
    if (cell < 0) return 0;
    auto& depths = depths_[static_cast<size_t>(cell)];
    auto& ids = ids_[static_cast<size_t>(cell)];
    if (!depths) {
        std::unique_ptr<float[], FreeBlock> d(static_cast<float*>(g_allocate(kCell * kCell * sizeof(float))));
        std::unique_ptr<std::uint16_t[], FreeBlock> i(
            d ? static_cast<std::uint16_t*>(g_allocate(kCell * kCell * sizeof(std::uint16_t))) : nullptr);
        // Both blocks or neither: a cell never holds depths without identifiers, and a block
        // that cannot be had fails this pixel only (the grid and what a drawing wrote into it
        // so far stay).
        if (!d || !i) return 0;
        // The allocator's bytes are not initialized, so every pixel gets the empty depth before
        // the first comparison reads it.
        for (int k = 0; k < kCell * kCell; ++k) d[k] = kEmptyDepth;
        for (int k = 0; k < kCell * kCell; ++k) i[k] = 0;
        depths = std::move(d);
        ids = std::move(i);
    }
    // Pixel (20, 9) of a grid at (0, 0) is entry 4 + 8 * 1 = 12 of its cell.
    const int index = (x - left_) % kCell + kCell * ((y - top_) % kCell);
    // On equal depths the object written first stays.
    if (depths[index] >= depth) return 0;
    depths[index] = depth;
    ids[index] = id;
    return 1;
}

float PickGrid::DepthAt(int x, int y) const {
    // Tested here as well because CellOf gives -1 both outside the rectangle and for an empty
    // grid.
    if (x < left_ || x > right_ || y < top_ || y > bottom_) return -kEmptyDepth;
    const long cell = CellOf(x, y);
    if (cell < 0 || !depths_[static_cast<size_t>(cell)]) return kEmptyDepth;
    return depths_[static_cast<size_t>(cell)][(x - left_) % kCell + kCell * ((y - top_) % kCell)];
}

std::uint16_t PickGrid::Lookup(int x, int y) const {
    const long cell = CellOf(x, y);
    if (cell < 0 || !ids_[static_cast<size_t>(cell)]) return 0;
    return ids_[static_cast<size_t>(cell)][(x - left_) % kCell + kCell * ((y - top_) % kCell)];
}
