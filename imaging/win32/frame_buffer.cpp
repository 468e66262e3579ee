/*
 * Keeps a window's picture as one packed bitmap, header first and bottom row first, with a mask
 * beside it whose rows carry no padding. SetRect gives the size, AllocFrameBuffer makes the
 * buffers for it, pixels are written in client coordinates, and Blit or Stretch sends the result
 * to a device context. For blending, each finished picture is weighted into a second pair of
 * buffers, and ShowAccumBuffer puts the sum back where the blits read it. An empty vector stands
 * for a buffer that is not allocated, and both pairs share one stride.
 */
#include "imaging/win32/frame_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/util/memory_pool.h"

namespace {

struct MemoryDc {
    HDC dc;
    explicit MemoryDc(HDC like) : dc(CreateCompatibleDC(like)) {}
    ~MemoryDc() {
        if (dc) DeleteDC(dc);
    }
};

struct Bitmap {
    HBITMAP bitmap;
    explicit Bitmap(HBITMAP b) : bitmap(b) {}
    ~Bitmap() {
        if (bitmap) DeleteObject(bitmap);
    }
};

void Accumulate(const std::vector<uint8_t>& from, size_t start, std::vector<uint8_t>& into, float weight, bool add) {
    for (size_t i = start; i < from.size() && i < into.size(); ++i) {
        float v = static_cast<float>(from[i]) * weight;
        int sum = static_cast<int>(v) + (add ? into[i] : 0);
        into[i] = static_cast<uint8_t>(sum);
    }
}

}  // namespace

void FrameBuffer::SetRect(int left, int top, int right, int bottom) {
    // Rows of another size no longer fit the rectangle: drawing into them would run past
    // the buffer. The owner allocates again for the new size.
    if (right - left != right_ - left_ || bottom - top != bottom_ - top_) FreeFrameBuffer();
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
}

bool FrameBuffer::AllocFrameBuffer() {
    FreeFrameBuffer();
    if (Width() <= 0 || Height() <= 0) return false;
    // Bitmap rows must fill whole 4-byte units; four 24-bit pixels take 12 bytes, so rounding the
    // width to a multiple of four does it. A width of 5 becomes 8, with a stride of 24.
    const int rounded = (Width() + 3) / 4 * 4;
    try {
        // Set before the resize below, since PixelBytes multiplies by it.
        stride_ = rounded * 3;
        back_.resize(sizeof(BITMAPINFOHEADER) + PixelBytes());
        mask_.resize(static_cast<size_t>(Width()) * Height());
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        FreeFrameBuffer();
        return false;
    }
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = rounded;
    // A positive height means bottom-up rows, which PixelOffset relies on when it counts from
    // bottom_.
    h.biHeight = Height();
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(PixelBytes());
    std::memcpy(back_.data(), &h, sizeof h);
    return true;
}

void FrameBuffer::FreeFrameBuffer() {
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(back_);
    std::vector<uint8_t>().swap(mask_);
}

void FrameBuffer::ClearFrameBuffer() {
    if (back_.empty()) return;
    std::fill(back_.begin() + sizeof(BITMAPINFOHEADER), back_.end(), 0);
    std::fill(mask_.begin(), mask_.end(), 0);
}

namespace {

// Makes a device bitmap of the packed bitmap, selects it into a memory context and hands
// that context to copy; everything made is released on every path.
template <typename Copy>
bool WithDeviceBitmap(HDC dc, const std::vector<uint8_t>& packed, Copy copy) {
    if (packed.empty() || !dc) return false;
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(packed.data());
    Bitmap bitmap(CreateDIBitmap(dc, h, CBM_INIT, packed.data() + sizeof *h, reinterpret_cast<const BITMAPINFO*>(h),
                                 DIB_RGB_COLORS));
    // Declared after the bitmap, so it is destroyed first: the context is gone before the bitmap
    // is deleted.
    MemoryDc memory(dc);
    if (!bitmap.bitmap || !memory.dc) return false;
    HGDIOBJ old = SelectObject(memory.dc, bitmap.bitmap);
    BOOL ok = copy(memory.dc, *h);
    // GDI does not delete a bitmap still selected into a context, so the old one goes back first.
    SelectObject(memory.dc, old);
    return ok != 0;
}

}  // namespace

bool FrameBuffer::BlitFrameBuffer(HDC dc) const {
    return WithDeviceBitmap(dc, back_, [&](HDC source, const BITMAPINFOHEADER&) {
        // Width() leaves out the padding columns at the right of each row.
        return BitBlt(dc, left_, top_, Width(), Height(), source, 0, 0, SRCCOPY);
    });
}

bool FrameBuffer::StretchFrameBuffer(HDC dc) const {
    // The destination is the whole inclusive rectangle in both directions.
    return WithDeviceBitmap(dc, back_, [&](HDC source, const BITMAPINFOHEADER& h) {
        return StretchBlt(dc, left_, top_, Width(), Height(), source, 0, 0, h.biWidth, h.biHeight, SRCCOPY);
    });
}

void FrameBuffer::SetFrameBufferPixel(int x, int y, uint32_t rgba) {
    if (back_.empty() || !Inside(x, y)) return;
    uint8_t* p = back_.data() + PixelOffset(x, y);
    // Bitmap bytes run blue, green, red: 0x80302010 is stored as 30 20 10, with 80 in the mask.
    p[0] = static_cast<uint8_t>(rgba >> 16);
    p[1] = static_cast<uint8_t>(rgba >> 8);
    p[2] = static_cast<uint8_t>(rgba);
    mask_[MaskOffset(x, y)] = static_cast<uint8_t>(rgba >> 24);
}

uint32_t FrameBuffer::GetFrameBufferPixel(int x, int y) const {
    if (back_.empty() || !Inside(x, y)) return 0;
    const uint8_t* p = back_.data() + PixelOffset(x, y);
    return p[2] | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
}

uint8_t FrameBuffer::GetFrameBufferMask(int x, int y) const {
    if (mask_.empty() || !Inside(x, y)) return 0;
    return mask_[MaskOffset(x, y)];
}

const BITMAPINFOHEADER* FrameBuffer::GetFrameBufferBits(uint8_t** bits, int* width, int* height) {
    if (back_.empty()) return nullptr;
    const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(back_.data());
    // Points into back_, so it holds only until the buffer is freed or allocated again.
    if (bits) *bits = back_.data() + sizeof *h;
    if (width) *width = h->biWidth;
    if (height) *height = h->biHeight;
    return h;
}

bool FrameBuffer::AllocAccumBuffer() {
    FreeAccumBuffer();
    if (Width() <= 0 || Height() <= 0) return false;
    // The same stride as AllocFrameBuffer computes: width 5 gives 8 / 4 * 12 = 24.
    stride_ = (Width() + 3) / 4 * 12;
    try {
        accum_.assign(sizeof(BITMAPINFOHEADER) + PixelBytes(), 0);
        accumMask_.assign(static_cast<size_t>(Width()) * Height(), 0);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        FreeAccumBuffer();
        return false;
    }
    return true;
}

void FrameBuffer::FreeAccumBuffer() {
    std::vector<uint8_t>().swap(accum_);
    std::vector<uint8_t>().swap(accumMask_);
}

void FrameBuffer::ClearAccumBuffer() {
    std::fill(accum_.begin(), accum_.end(), 0);
    std::fill(accumMask_.begin(), accumMask_.end(), 0);
}

void FrameBuffer::AccumulateFirstFrame(float weight) {
    // Overwrites what an earlier blend left, so no clearing is needed before it.
    Accumulate(back_, sizeof(BITMAPINFOHEADER), accum_, weight, false);
    Accumulate(mask_, 0, accumMask_, weight, false);
}

void FrameBuffer::AccumulateFrame(float weight) {
    Accumulate(back_, sizeof(BITMAPINFOHEADER), accum_, weight, true);
    Accumulate(mask_, 0, accumMask_, weight, true);
}

void FrameBuffer::ShowAccumBuffer() {
    if (back_.size() != accum_.size() || mask_.size() != accumMask_.size()) return;
    // The header is skipped because its place in accum_ holds only zeros, which would wipe the
    // bitmap's size and format.
    std::copy(accum_.begin() + sizeof(BITMAPINFOHEADER), accum_.end(), back_.begin() + sizeof(BITMAPINFOHEADER));
    mask_ = accumMask_;
}
