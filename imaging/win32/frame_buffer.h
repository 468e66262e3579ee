// A document window's off-screen picture: a 24-bit bottom-up bitmap the size of the
// window's view rectangle with a one-byte-a-pixel mask beside it, copied to the window in
// one GDI call; and an accumulation pair of the same shape for blending passes.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/windows/win32.h"

class FrameBuffer {
public:
    // The view rectangle in client coordinates, inclusive.
    // A rectangle of another size drops the buffer (allocate it again); a move keeps it.
    void SetRect(int left, int top, int right, int bottom);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Right() const { return right_; }
    int Bottom() const { return bottom_; }
    int Width() const { return right_ - left_ + 1; }
    int Height() const { return bottom_ - top_ + 1; }
    int Stride() const { return stride_; }

    // Back buffer and mask for the current rectangle, header filled, contents not cleared;
    // false (and nothing kept) when either cannot be made.
    bool AllocFrameBuffer();
    void FreeFrameBuffer();
    bool HasFrameBuffer() const { return !back_.empty(); }
    void ClearFrameBuffer();
    // Copies the bitmap to the device context at (left, top); false when GDI fails.
    bool BlitFrameBuffer(HDC dc) const;
    // Stretches the whole bitmap (padding columns included) over the rectangle.
    bool StretchFrameBuffer(HDC dc) const;

    // Pixels are four bytes red, green, blue, alpha; alpha goes into the mask. Points
    // outside the rectangle are ignored (set) or read as 0 (get).
    void SetFrameBufferPixel(int x, int y, uint32_t rgba);
    uint32_t GetFrameBufferPixel(int x, int y) const;  // red in the low byte, top byte 0
    uint8_t GetFrameBufferMask(int x, int y) const;
    // The header; bits, rounded width and height through the pointers (null allowed).
    const BITMAPINFOHEADER* GetFrameBufferBits(uint8_t** bits, int* width, int* height);
    const uint8_t* Mask() const { return mask_.data(); }

    bool AllocAccumBuffer();
    void FreeAccumBuffer();
    void ClearAccumBuffer();
    // accumulation = back x weight (first pass) or back x weight + accumulation, each
    // product truncated, for the pixels and the mask alike.
    void AccumulateFirstFrame(float weight);
    void AccumulateFrame(float weight);
    // Copies the accumulated pixels and mask back into the back buffer and mask.
    void ShowAccumBuffer();

private:
    bool Inside(int x, int y) const { return x >= left_ && x <= right_ && y >= top_ && y <= bottom_; }
    size_t PixelOffset(int x, int y) const {
        return sizeof(BITMAPINFOHEADER) + static_cast<size_t>(bottom_ - y) * stride_ + static_cast<size_t>(x - left_) * 3;
    }
    size_t MaskOffset(int x, int y) const { return static_cast<size_t>(bottom_ - y) * Width() + (x - left_); }
    size_t PixelBytes() const { return static_cast<size_t>(stride_) * Height(); }

    int left_ = 0, top_ = 0, right_ = -1, bottom_ = -1;
    int stride_ = 0;  // 32-bit: wide windows would wrap a 16-bit stride
    std::vector<uint8_t> back_;  // header then pixel rows
    std::vector<uint8_t> mask_;
    std::vector<uint8_t> accum_, accumMask_;
};
