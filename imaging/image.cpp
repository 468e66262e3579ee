/*
 * Stores pictures as rows and reads pixels back out of them. A row holds one channel of one line,
 * at index y * channels + c in Image::rows, and is plain bytes or PackBits according to
 * kImagePlainRows. A reader sets the size and channels, calls MakeRowTable, then StoreImageRow;
 * GetImagePixel and GetImageRowPixels undo whichever storage was used and compose RGBA. The size
 * limit and the load status are single values shared by all callers.
 */
#include "imaging/image.h"

#include <algorithm>
#include <new>

#include "foundation/util/checked_size.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/user_seam.h"

namespace {

uint64_t byteLimit = uint64_t(1) << 30;
int16_t loadStatus = 0;

// Byte x of channel row (y, c), plain or packed.
uint8_t RowByte(const Image& image, int y, int c, int x) {
    const std::vector<uint8_t>& row = image.rows[static_cast<size_t>(y) * image.channels + c];
    if (image.flags & kImagePlainRows) return static_cast<size_t>(x) < row.size() ? row[x] : 0;
    return GetPackedRowByte(row.data(), row.size(), static_cast<size_t>(x) + 1);
}

// A 5-bit field as a byte: f x 8, plus 7 when its lowest bit is set.
uint32_t Expand5(uint32_t field) { return field * 8 + ((field & 1) ? 7 : 0); }

void ShowOutOfMemory() {
    std::string text, caption;
    if (!Seam().LoadText(597, &text)) text = "Not Enough Memory To Process The Task.";
    if (!Seam().LoadText(301, &caption)) caption = "KX3D Pro";
    Seam().MessageBox(597, text, 0, caption);
}

}  // namespace

// False for a header-only load, whose row table was never made. It checks that rows are there, not
// that their lengths match the width.
bool HasAllRows(const Image& image) {
    if (image.rows.empty() || image.channels == 0 || image.height <= 0) return false;
    if (image.rows.size() != static_cast<size_t>(image.channels) * static_cast<size_t>(image.height)) return false;
    for (const auto& row : image.rows)
        if (row.empty()) return false;
    return true;
}

namespace {

// Channel bytes of one pixel as RGBA.
uint32_t ComposePixel(const Image& image, const uint8_t* v) {
    uint32_t r, g, b, a = 255;
    switch (image.channels) {
        case 1:
            // A palette shorter than 256 entries is not used at all, so v[0] * 3 + 2, at most 767,
            // stays inside; the index is then shown as grey.
            if (image.colorMap.size() >= 768) {
                r = image.colorMap[v[0] * 3];
                g = image.colorMap[v[0] * 3 + 1];
                b = image.colorMap[v[0] * 3 + 2];
            } else {
                r = g = b = v[0];
            }
            break;
        case 2: {
            // Low byte first, five bits per colour with blue lowest and the top bit ignored:
            // 0x7C00 has red 31, which Expand5 makes 255.
            uint32_t w = v[0] | v[1] << 8;
            b = Expand5(w & 31);
            g = Expand5(w >> 5 & 31);
            r = Expand5(w >> 10 & 31);
            break;
        }
        default:
            r = v[0];
            g = v[1];
            b = v[2];
            if (image.channels == 4) a = v[3];
            break;
    }
    return r | g << 8 | b << 16 | a << 24;
}

// True when row y has all its channel rows.
bool RowPresent(const Image& image, int y) {
    if (y < 0 || y >= image.height || image.channels < 1 || image.channels > 4) return false;
    size_t first = static_cast<size_t>(y) * image.channels;
    if (first + image.channels > image.rows.size()) return false;
    for (int c = 0; c < image.channels; ++c)
        if (image.rows[first + c].empty()) return false;
    return true;
}

// Unpacks a whole PackBits row into width bytes (missing bytes stay 0).
void UnpackRow(const std::vector<uint8_t>& row, uint8_t* out, size_t width) {
    std::fill(out, out + width, 0);
    size_t at = 0, x = 0;
    while (at < row.size() && x < width) {
        int c = static_cast<int8_t>(row[at++]);
        if (c == -128) continue;
        if (c < 0) {
            if (at >= row.size()) break;
            size_t n = std::min<size_t>(static_cast<size_t>(1 - c), width - x);
            std::fill(out + x, out + x + n, row[at++]);
            x += n;
        } else {
            size_t n = std::min<size_t>({static_cast<size_t>(c) + 1, width - x, row.size() - at});
            std::copy(row.begin() + static_cast<std::ptrdiff_t>(at), row.begin() + static_cast<std::ptrdiff_t>(at + n), out + x);
            at += static_cast<size_t>(c) + 1;
            x += n;
        }
    }
}

}  // namespace

// Red is in the low byte, alpha in the high one. A packed row is walked from its start on each
// call, so whole lines are better read with GetImageRowPixels.
uint32_t GetImagePixel(const Image& image, int x, int y) {
    // Records without rows (missing files, header-only loads) and points outside the
    // picture answer transparent black rather than reading what is not there.
    if (x < 0 || x >= image.width || !RowPresent(image, y)) return 0;
    uint8_t v[4] = {0, 0, 0, 0};
    for (int c = 0; c < image.channels; ++c) v[c] = RowByte(image, y, c, x);
    return ComposePixel(image, v);
}

// rgba must have room for width entries. They are written in either case: zeros, and false
// returned, when the row is missing.
bool GetImageRowPixels(const Image& image, int y, uint32_t* rgba) {
    if (!RowPresent(image, y)) {
        std::fill(rgba, rgba + image.width, 0u);
        return false;
    }
    // Kept between calls to save an allocation per line. It holds old bytes, so each plane used is
    // cleared before it is filled.
    thread_local std::vector<uint8_t> planes;
    planes.resize(static_cast<size_t>(image.width) * 4);
    for (int c = 0; c < image.channels; ++c) {
        const std::vector<uint8_t>& row = image.rows[static_cast<size_t>(y) * image.channels + c];
        uint8_t* plane = planes.data() + static_cast<size_t>(c) * image.width;
        if (image.flags & kImagePlainRows) {
            std::fill(plane, plane + image.width, 0);
            std::copy(row.begin(), row.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(row.size()), image.width), plane);
        } else {
            UnpackRow(row, plane, image.width);
        }
    }
    for (int x = 0; x < image.width; ++x) {
        uint8_t v[4] = {0, 0, 0, 0};
        for (int c = 0; c < image.channels; ++c) v[c] = planes[static_cast<size_t>(c) * image.width + x];
        rgba[x] = ComposePixel(image, v);
    }
    return true;
}

// Finds byte n, counted from 1, without unpacking the row, by taking each run's length off n. For
// FE 07 01 0A 0B and n = 5, the run of three leaves n = 2, and the literal pair gives 0B. A row
// that ends too soon gives 0.
uint8_t GetPackedRowByte(const uint8_t* row, size_t length, size_t n) {
    if (n == 0) return 0;
    size_t at = 0;
    while (at < length) {
        int c = static_cast<int8_t>(row[at++]);
        if (c < 0) {
            if (c == -128) continue;
            size_t count = static_cast<size_t>(1 - c);
            if (at >= length) return 0;
            if (n <= count) return row[at];
            n -= count;
            ++at;
        } else {
            size_t count = static_cast<size_t>(c) + 1;
            if (n <= count) return at + n - 1 < length ? row[at + n - 1] : 0;
            n -= count;
            at += count;
        }
    }
    return 0;
}

// Packs count bytes and returns the packed length. destination must hold the worst case, for which
// StoreImageRow uses PackedRowBound. Runs and literals stop at 128, so the control byte -128,
// which the unpackers skip, is never written.
size_t PackRow(const uint8_t* source, uint8_t* destination, size_t count) {
    auto runAt = [&](size_t i, size_t cap) {
        size_t run = 1;
        while (i + run < count && run < cap && source[i + run] == source[i]) ++run;
        return run;
    };
    size_t in = 0, out = 0;
    while (in < count) {
        size_t run = runAt(in, 128);
        // Three equal bytes start a run; at the very start of a row two already do.
        if (run >= 3 || (run == 2 && in == 0)) {
            // A run of 3 is written as -2 (FE) and the value; a run of 128 gives -127.
            destination[out++] = static_cast<uint8_t>(1 - static_cast<int>(run));
            destination[out++] = source[in];
            in += run;
            continue;
        }
        size_t start = in, length = 0;
        // Pairs inside literals stay literal: 1 5 5 2 packs to 03 01 05 05 02, five bytes where
        // splitting would take six. The first pass always advances, as a run of three was ruled
        // out above, so length - 1 is never negative.
        while (in < count && length < 128 && runAt(in, 3) < 3) {
            ++in;
            ++length;
        }
        destination[out++] = static_cast<uint8_t>(length - 1);
        std::copy(source + start, source + start + length, destination + out);
        out += length;
    }
    return out;
}

// channels and height must be set first. Old rows are dropped and the new ones start empty, which
// RowPresent takes as missing until StoreImageRow fills them.
void MakeRowTable(Image& image) {
    image.rows.assign(static_cast<size_t>(image.channels) * static_cast<size_t>(std::max<int>(image.height, 0)), {});
}

void StoreImageRow(Image& image, int y, int c, const uint8_t* bytes) {
    std::vector<uint8_t>& row = image.rows[static_cast<size_t>(y) * image.channels + c];
    if (image.flags & kImagePlainRows) {
        row.assign(bytes, bytes + image.width);
        return;
    }
    // Packed into a worst-case buffer, then kept at its packed length only.
    thread_local std::vector<uint8_t> scratch;
    scratch.resize(PackedRowBound(image.width));
    size_t length = PackRow(bytes, scratch.data(), image.width);
    row.assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(length));
}

// Makes a zero-filled picture with plain rows, which the caller must delete. Null means a refused
// size or no memory, after a message, or an abort, without one.
Image* CreateImage(int width, int height, int channels, const Image* templateImage) {
    if (width <= 0 || width > 65535 || height <= 0 || height > 32767 || channels < 1 || channels > 4 ||
        !ImageFitsLimit(width, height, channels)) {
        ShowOutOfMemory();
        return nullptr;
    }
    Image* image = nullptr;
    try {
        image = new Image;
        image->width = static_cast<uint16_t>(width);
        image->height = static_cast<int16_t>(height);
        image->channels = static_cast<uint8_t>(channels);
        image->flags = kImagePlainRows;
        if (templateImage) {
            // Of the template's flags only the premultiplied one is taken, since the rows made
            // here are plain however the template's are stored. Its colour map is not copied.
            image->flags |= templateImage->flags & kImagePremultiplied;
            image->keyColor = templateImage->keyColor;
            std::copy(templateImage->developerValues, templateImage->developerValues + 3, image->developerValues);
            image->developerItems = templateImage->developerItems;
        }
        MakeRowTable(*image);
        for (auto& row : image->rows) {
            row.assign(static_cast<size_t>(width), 0);
            if (EscapeRequested()) {
                delete image;
                return nullptr;
            }
        }
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        delete image;
        ShowOutOfMemory();
        return nullptr;
    }
    return image;
}

// Returns a new four-channel picture the caller must delete, or null on refusal or abort. Palette,
// 15-bit and packed sources come out as plain RGBA rows; a missing source row becomes transparent
// black.
Image* ExpandImageToRgba(const Image& source) {
    Image* image = CreateImage(source.width, source.height, 4, &source);
    if (!image) return nullptr;
    for (int y = 0; y < source.height; ++y) {
        if (EscapeRequested()) {
            delete image;
            return nullptr;
        }
        std::vector<uint32_t> pixels(source.width);
        GetImageRowPixels(source, y, pixels.data());
        for (int x = 0; x < source.width; ++x)
            for (int c = 0; c < 4; ++c)
                image->rows[static_cast<size_t>(y) * 4 + c][x] = static_cast<uint8_t>(pixels[x] >> (8 * c));
    }
    return image;
}

// Swapping with empty vectors lets go of the memory, where clear() would keep the capacity. Width,
// height, channels and flags stay, so the image then looks like a header-only load.
void FreeImageRows(Image& image) {
    std::vector<std::vector<uint8_t>>().swap(image.rows);
    std::vector<uint8_t>().swap(image.colorMap);
}

void FreeImageContents(Image& image) {
    FreeImageRows(image);
    image.developerItems.clear();
    std::fill(image.developerValues, image.developerValues + 3, 0u);
    image.fileName.clear();
}

void SetImageByteLimit(uint64_t bytes) { byteLimit = bytes; }
uint64_t ImageByteLimit() { return byteLimit; }
// Counts unpacked bytes even where rows are kept packed: 1000 x 1000 with 3 channels counts
// 3,000,000. DecodeBody and CreateImage ask before they allocate rows.
bool ImageFitsLimit(uint64_t width, uint64_t height, uint64_t channels) {
    return (CheckedSize(width) * height * channels).Within(byteLimit);
}

void SetImageLoadStatus(int16_t status) { loadStatus = status; }
int16_t GetImageLoadStatus() { return loadStatus; }

// Asked once per row while decoding, creating and expanding, so a stop takes effect between rows
// and the caller must drop the partial result.
bool EscapeRequested() { return Seam().AbortRequested(); }
