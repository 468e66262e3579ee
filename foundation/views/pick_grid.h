// The cell grid of a view: for every pixel a drawing touched, its depth and the identifier
// of the nearest object drawn there (the greatest depth wins), kept in 8 x 8-pixel cells
// that are made only where something was drawn, so a click reads what lies under the mouse
// without drawing again. Cell counts are kept wide: a view of any size has room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Where the cells' memory comes from: bytes that ::operator delete gives back, or null when
// there is none. Null installs the program's own (operator new without throwing); tests put
// in one that fails.
using PickGridAllocator = void* (*)(std::size_t bytes);
void SetPickGridAllocator(PickGridAllocator allocate);

class PickGrid {
public:
    // Sizes the grid over the view rectangle (edges inclusive); cells written before are
    // dropped. False when memory runs out (the grid is then empty).
    bool Alloc(int left, int top, int right, int bottom);
    void Free();
    // Keeps depth and id at the pixel when the depth is greater than the one stored there.
    // 0 outside the rectangle, for a depth that does not win, or without memory for the
    // cell (only this write fails then); 1 stored.
    int Insert(int x, int y, float depth, std::uint16_t id);
    // The identifier at the pixel; 0 outside the rectangle or where nothing was written.
    std::uint16_t Lookup(int x, int y) const;
    // The depth at the pixel: 100000000 outside the rectangle, -100000000 where nothing was
    // written.
    float DepthAt(int x, int y) const;

private:
    static constexpr int kCell = 8;
    static constexpr float kEmptyDepth = -100000000.0f;
    // The cell index of a pixel inside the rectangle, -1 outside.
    long CellOf(int x, int y) const;

    int left_ = 0, top_ = 0, right_ = -1, bottom_ = -1;
    long columns_ = 0;
    struct FreeBlock {
        void operator()(void* p) const { ::operator delete(p); }
    };
    std::vector<std::unique_ptr<float[], FreeBlock>> depths_;
    std::vector<std::unique_ptr<std::uint16_t[], FreeBlock>> ids_;
};
