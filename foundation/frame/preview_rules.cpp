/*
 * Works out preview names, picture placement and bitmap bytes by plain calculation, without window
 * system calls or state kept between calls. FitPreview returns only numbers and leaves the drawing
 * to its caller, while BuildDisplayDib fills the caller's vector with a header and pixel rows in
 * one block.
 */
#include "foundation/frame/preview_rules.h"

#include <algorithm>
#include <cstring>

#include "foundation/util/text_string.h"
#include "imaging/image.h"

std::string PreviewFileName(const std::string& documentPath) {
    String name(documentPath.c_str());
    name.StripExtension();
    // A null text counts as empty, which gives just ".pre".
    return std::string(name.Text() ? name.Text() : "") + ".pre";
}

PreviewPlacement FitPreview(int w, int h, int left, int top, int right, int bottom) {
    const int boxW = right - left - 1, boxH = bottom - top - 1;
    // A square too small to have an inside shows nothing rather than a mirrored sliver.
    PreviewPlacement p{left + 1, top + 1, std::max(right - left - 2, 0), std::max(bottom - top - 2, 0), false};
    // Returns before the divisions below when a size is zero or negative.
    if (w <= 0 || h <= 0 || boxW <= 0 || boxH <= 0) return p;
    const float a = static_cast<float>(w) / static_cast<float>(h);
    const float b = static_cast<float>(boxW) / static_cast<float>(boxH);
    if (a - b > -0.1f && a - b < 0.1f) return p;
    p.clear = true;
    // The picture is narrower than the box here, so the height is filled; otherwise the width is.
    // A 200 x 100 picture in (0, 0, 66, 66) has aspects 2 and 1 with a box side of 65: n is 32, y
    // is 32 - 16 = 16, and the width stays 64.
    if (b > a) {
        const int n = static_cast<int>(static_cast<float>(boxH) / static_cast<float>(h) * static_cast<float>(w));
        p.x = left + boxW / 2 - n / 2;
        p.width = n;
    } else {
        const int n = static_cast<int>(static_cast<float>(boxW) / static_cast<float>(w) * static_cast<float>(h));
        p.y = top + boxH / 2 - n / 2;
        p.height = n;
    }
    return p;
}

namespace {
void Put32(std::uint8_t* p, std::uint32_t v) {
    // Writes the low byte first whatever the host's byte order, as the DIB header needs: 40
    // becomes 28 00 00 00 in hexadecimal.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
}  // namespace

bool BuildDisplayDib(const Image& image, bool ghost, bool (*stop)(), std::vector<std::uint8_t>* dib) {
    const int w = image.width, h = image.height;
    dib->clear();
    if (w <= 0 || h <= 0) return false;
    // DIB rows must fill whole groups of 4 bytes, and a width that is a multiple of 4 ensures it.
    // A width of 5 becomes 8, or 24 bytes a row; the three added pixels stay 0, which is black.
    const int rounded = (w % 4 == 0) ? w : w - w % 4 + 4;
    const std::size_t rowBytes = static_cast<std::size_t>(rounded) * 3;
    dib->assign(40 + rowBytes * static_cast<std::size_t>(h), 0);
    std::uint8_t* header = dib->data();
    Put32(header, 40);
    Put32(header + 4, static_cast<std::uint32_t>(rounded));
    Put32(header + 8, static_cast<std::uint32_t>(h));
    Put16(header + 12, 1);
    Put16(header + 14, 24);
    Put32(header + 20, static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(h)));
    const std::uint32_t key = image.keyColor;
    std::uint8_t* out = header + 40;
    for (int y = h - 1; y >= 0; --y) {
        if (!ghost && stop && stop()) {
            dib->clear();
            return false;
        }
        std::uint8_t* p = out;
        for (int x = 0; x < w; ++x) {
            std::uint32_t pixel = GetImagePixel(image, x, y);
            if (ghost ? ((x + y) % 2 == 0) : (image.channels == 4 && (pixel >> 24) == 0)) pixel = key;
            // The pixel word holds red in its low byte and blue in bits 16 to 23, and the key
            // colour is read the same way. 0x00FF8000 is written as FF 80 00: full blue, half
            // green, no red.
            p[0] = static_cast<std::uint8_t>(pixel >> 16);
            p[1] = static_cast<std::uint8_t>(pixel >> 8);
            p[2] = static_cast<std::uint8_t>(pixel);
            p += 3;
        }
        out += rowBytes;
    }
    return true;
}
