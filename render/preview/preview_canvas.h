// The picture the shaded preview draws into: one 32-bit pixel (blue, green, red, coverage)
// and one depth a pixel over the view's frame rectangle, with the patch drawn at each
// pixel, and an accumulation picture for the passes that blend several drawings (four
// jittered passes against jagged edges, nine for motion blur). Rows run top down. The
// window copies the finished picture into its own frame buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/util/large_block.h"

// Depth of a pixel nothing was drawn at, and what a point outside the rectangle reads.
constexpr float kPreviewEmptyDepth = -1e8f;
constexpr float kPreviewOutsideDepth = 1e8f;

class PreviewCanvas {
public:
    // The frame rectangle in window pixels, inclusive. A rectangle of another size drops the
    // pictures; a call is needed before drawing. False when it is empty or too large to hold
    // (more pixels than a window has, or memory the system refuses): the canvas is then
    // empty.
    bool SetRect(int left, int top, int right, int bottom);
    // Lets go of the pictures and their memory: the canvas is empty until the next SetRect.
    void Release();
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Right() const { return right_; }
    int Bottom() const { return bottom_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Inside(int x, int y) const { return x >= left_ && x <= right_ && y >= top_ && y <= bottom_; }

    // Every pixel black with no coverage, every depth empty, every patch number 0.
    void Clear();
    // Empties the depths and patch numbers only.
    void ClearDepth();

    // The depth drawn at a pixel: the far value outside the rectangle, the empty value where
    // nothing was drawn.
    float GetViewDepth(int x, int y) const {
        return Inside(x, y) ? depth_[Index(x, y)] : kPreviewOutsideDepth;
    }
    // Keeps a nearer depth (a larger value) and the patch number: 1 when it was kept, 0 for
    // a point outside the rectangle or behind what is there.
    int WriteCell(int x, int y, float depth, int patch);
    // Pixel as 0xAARRGGBB: blue in the low byte, coverage (255 where drawn) in the top one.
    std::uint32_t Pixel(int x, int y) const { return Inside(x, y) ? pixels_[Index(x, y)] : 0; }
    void SetPixel(int x, int y, std::uint32_t argb) {
        if (Inside(x, y)) pixels_[Index(x, y)] = argb;
    }
    // The patch number drawn at a pixel (0 for none).
    int PatchAt(int x, int y) const { return Inside(x, y) ? patches_[Index(x, y)] : 0; }

    // Row-major storage from the top-left pixel, Width() a row.
    std::uint32_t* Pixels() { return pixels_.data(); }
    const std::uint32_t* Pixels() const { return pixels_.data(); }
    float* Depths() { return depth_.data(); }
    std::int32_t* Patches() { return patches_.data(); }

    // Blending passes: the first stores pixel x weight, the others add to it; Show puts the
    // sums back as the picture (each channel rounded, at most 255). The sums' memory is asked
    // for by the first (std::bad_alloc when the system refuses it).
    void AccumulateFirst(float weight);
    void Accumulate(float weight);
    void ShowAccumulated();
    void FreeAccumulation();

    // Copies the picture into a 24-bit device-independent bitmap's rows (blue, green, red)
    // of the same size: `stride` bytes a row, rows bottom up when `bottomUp`. The coverage
    // goes into `mask` (one byte a pixel, rows of Width() bytes in the same order) unless
    // it is null.
    void CopyTo24(std::uint8_t* bits, int stride, bool bottomUp, std::uint8_t* mask) const;

private:
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y - top_) * width_ + static_cast<std::size_t>(x - left_);
    }

    int left_ = 0, top_ = 0, right_ = -1, bottom_ = -1;
    int width_ = 0, height_ = 0;
    // The pictures are large arrays a drawing walks often.
    template <class T>
    using Plane = std::vector<T, LargeBlockAllocator<T>>;
    Plane<std::uint32_t> pixels_;
    Plane<float> depth_;
    Plane<std::int32_t> patches_;
    Plane<float> accum_;  // four channels a pixel
};
