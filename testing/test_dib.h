// Small frames for the movie writer's tests: a packed 24-bit Windows bitmap, its header then
// bottom-up rows of blue, green and red, each row padded to four bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/windows/win32.h"

// Bytes of one row of a 24-bit bitmap width pixels wide.
inline int TestDibStride(int width) { return (width * 3 + 3) / 4 * 4; }

// A width x height bitmap, every pixel byte `fill`.
inline std::vector<std::uint8_t> TestDib(int width, int height, std::uint8_t fill = 0) {
    std::vector<std::uint8_t> dib(sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(TestDibStride(width)) * height,
                                  fill);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::memcpy(dib.data(), &header, sizeof header);
    return dib;
}

// The first byte (blue) of pixel (x, y), y counted from the top.
inline std::uint8_t* TestDibPixel(std::vector<std::uint8_t>& dib, int x, int y) {
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
    const int height = header->biHeight;
    return dib.data() + sizeof(BITMAPINFOHEADER) +
           static_cast<std::size_t>(height - 1 - y) * TestDibStride(header->biWidth) + static_cast<std::size_t>(x) * 3;
}
