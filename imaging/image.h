// The in-memory picture: one record per file name, rows kept one channel at a time,
// PackBits-packed unless the load asked for plain rows, and one accessor that turns any
// supported layout into an RGBA pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/util/large_block.h"

// Image::flags
enum : uint8_t {
    kImageKept = 1,           // PurgeImageCache never frees the rows
    kImagePlainRows = 2,      // rows are stored unpacked
    kImageMissing = 4,        // the last load found no file (size 100 x 100, no rows)
    kImagePremultiplied = 8,  // alpha is pre-multiplied
    kImageTemporary = 16,     // DropTemporaryImages frees the rows
    kImageLoaded = 64,        // the last load succeeded
};

// Load flags of GetImage / LoadImageFile and the readers.
enum : int {
    kLoadHeaderOnly = 1,  // size and depth only, no pixels, no status text
    kLoadKeyColor = 2,    // also read the key colour
    kLoadPlainRows = 4,   // keep rows unpacked
};

// Load codes.
enum : int {
    kImageOk = 0,
    kImageBadData = 107,  // out of memory, unsupported or damaged pixel data
    kImageNoFile = 109,   // no such file, no reader accepts it, unreadable movie frame
    kImageAborted = 110,  // Escape during decoding
};

// One entry of the developer block the renderer stores in its Targa pictures: two points
// and three raw values.
struct DeveloperItem {
    float first[3] = {0, 0, 0};
    float second[3] = {0, 0, 0};
    uint32_t raw[3] = {0, 0, 0};
};
// A picture's developer items. Their count comes from the file, so they are asked for as a
// large block, which the system may refuse (std::bad_alloc, the readers' refused memory) and
// the tests refuse on purpose.
using DeveloperItems = std::vector<DeveloperItem, LargeBlockAllocator<DeveloperItem>>;

struct Image {
    Image* next = nullptr;
    // Colour map of a one-channel indexed image: always 256 entries of red, green, blue
    // (entries the file did not give are black), empty when there is none.
    std::vector<uint8_t> colorMap;
    // channels x height rows, row (y, c) at y * channels + c; each is width bytes, plain
    // or PackBits-packed. An empty table or an empty row means "not loaded".
    std::vector<std::vector<uint8_t>> rows;
    std::string fileName;
    uint32_t keyColor = 0;  // red in the low byte, then green, then blue
    uint16_t width = 0;
    int16_t height = 0;
    uint16_t frame = 65535;  // 65535: a single picture
    uint8_t flags = 0;
    uint8_t channels = 0;
    uint16_t frameCount = 1;
    uint8_t mapColor[3] = {0, 0, 0};  // colour the surface-map file keeps with the picture
    uint32_t developerValues[3] = {0, 0, 0};
    DeveloperItems developerItems;
    // The file is read again at the next request, whatever the record holds: the scene it
    // was read for has gone, and the file may have changed or appeared since.
    bool stale = false;
};

// True when the row table and every row are present.
bool HasAllRows(const Image& image);

// 32-bit pixel, bytes from the lowest red, green, blue, alpha. Points outside the picture
// and pictures without rows give 0 (transparent black).
uint32_t GetImagePixel(const Image& image, int x, int y);

// The whole row y as RGBA pixels (as GetImagePixel gives them), width entries; false
// (and zeros) when the row is not loaded.
bool GetImageRowPixels(const Image& image, int y, uint32_t* rgba);

// Byte n (counted from 1) of a PackBits-packed row of `length` bytes; 0 past its end.
uint8_t GetPackedRowByte(const uint8_t* row, size_t length, size_t n);

// Packs count bytes with PackBits into destination (room for PackedRowBound(count)
// bytes); returns the packed length.
size_t PackRow(const uint8_t* source, uint8_t* destination, size_t count);
constexpr size_t PackedRowBound(size_t count) { return count + (count + 127) / 128; }

// Stores one decoded channel row (width bytes) as row (y, c), packed unless the image has
// plain rows. The row table must exist.
void StoreImageRow(Image& image, int y, int c, const uint8_t* bytes);
// Makes an empty row table of channels x height.
void MakeRowTable(Image& image);

// A new image with plain rows, all allocated and zero; the template's pre-multiplied
// flag, key colour and developer block are copied. Null when Escape was pressed (no
// message) or memory ran out (string 597 shown). Not entered into the cache.
Image* CreateImage(int width, int height, int channels, const Image* templateImage);
// A new four-channel plain copy with the pixels GetImagePixel gives; null on Escape or
// when memory runs out.
Image* ExpandImageToRgba(const Image& image);

void FreeImageRows(Image& image);      // rows, row table and colour map
void FreeImageContents(Image& image);  // rows, developer items and the file name

// Largest number of pixel bytes (width x height x channels) one picture may hold; bigger
// headers are refused with 107 before anything is allocated. The product is taken in 64 bits
// and is never more than a 32-bit size_t holds, so it is the same check on every build.
void SetImageByteLimit(uint64_t bytes);
uint64_t ImageByteLimit();
bool ImageFitsLimit(uint64_t width, uint64_t height, uint64_t channels);

// Status of the last image load (0, 107, 109, 110), for callers that report it.
void SetImageLoadStatus(int16_t status);
int16_t GetImageLoadStatus();

// True when the user asked the decode to stop (Escape), through the user seam.
bool EscapeRequested();
