// The platform-free rules of preview pictures and display bitmaps: which file previews a
// document, how a picture fits the preview square, and the packed 24-bit bottom-up DIB a
// picture becomes before the platform turns it into a bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Image;

// The document's path with its extension replaced by ".pre" (".pre" appended when the
// file name has no dot; a dot in a folder name does not count).
std::string PreviewFileName(const std::string& documentPath);

// Where a picture of w x h goes in a square with the client rectangle (left, top, right,
// bottom): inside the one-pixel frame, stretched when the aspects are within 0.1, else
// fitted by its width or height and centred. `clear` tells whether the inside is filled
// first (the picture does not cover it).
struct PreviewPlacement {
    int x, y, width, height;
    bool clear;
};
PreviewPlacement FitPreview(int w, int h, int left, int top, int right, int bottom);

// The display DIB: a 40-byte BITMAPINFOHEADER (width rounded up to a multiple of 4, the
// image height, 1 plane, 24 bits, uncompressed, image size) and rows from the bottom up in
// blue, green, red. Ghosting puts the transparent colour on every pixel whose x + y is
// even; a plain conversion turns pixels of alpha 0 into the transparent colour and stops
// (false, `dib` emptied) when `stop` answers true before a row.
bool BuildDisplayDib(const Image& image, bool ghost, bool (*stop)(), std::vector<std::uint8_t>* dib);
