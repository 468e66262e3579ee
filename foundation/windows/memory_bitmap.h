// A 32-bit top-down bitmap selected into a memory device context: what a window draws
// through that context is read back pixel by pixel (a render run's line pictures, drawing
// tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/windows/win32.h"

class MemoryBitmap {
public:
    MemoryBitmap(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = dc_ ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (!bitmap_) return;
        bits_ = static_cast<std::uint32_t*>(bits);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryBitmap() {
        if (dc_ && old_) SelectObject(dc_, old_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;

    // The context, or null when the bitmap could not be made.
    HDC Dc() const { return bits_ ? dc_ : nullptr; }
    std::uint32_t* Bits() { return bits_; }
    const std::uint32_t* Bits() const { return bits_; }
    std::vector<std::uint32_t> Pixels() const {
        return std::vector<std::uint32_t>(bits_, bits_ + static_cast<std::size_t>(width_) * height_);
    }
    // 0x00RRGGBB.
    std::uint32_t Pixel(int x, int y) const { return bits_[static_cast<std::size_t>(y) * width_ + x] & 0xFFFFFF; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};
