/*
 * Turns reference PNM files and picture fixtures into pixels and reports where they differ. Both
 * sides are held as 32-bit values with red in the low byte, so they compare without conversion.
 * Failures come back as values: an empty Pnm, a load code or a text.
 */
#include "imaging/tests/picture_test_util.h"

#include <cstdio>
#include <sstream>

#include "imaging/image_cache.h"
#include "imaging/image_source.h"
#include "testing/temp_dir.h"

Pnm ReadPnm(const std::string& path) {
    Pnm pnm;
    std::string bytes = ReadFileBytes(path);
    std::istringstream in(bytes);
    std::string magic;
    int w, h, maxval;
    if (!(in >> magic >> w >> h >> maxval) || maxval != 255) return pnm;
    // Skips the one whitespace byte after maxval; without this every sample would be read one byte
    // early.
    in.get();
    size_t at = static_cast<size_t>(in.tellg());
    int channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    // Tested before width and height are set, so a short file still returns width 0.
    if (!channels || bytes.size() < at + static_cast<size_t>(w) * h * channels) return pnm;
    pnm.width = w;
    pnm.height = h;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + at + static_cast<size_t>(i) * channels;
        uint32_t r = p[0], g = channels == 3 ? p[1] : p[0], b = channels == 3 ? p[2] : p[0];
        // A grey sample of 0x40 becomes 0xFF404040.
        pnm.rgba.push_back(r | g << 8 | b << 16 | 0xFF000000u);
    }
    return pnm;
}

std::string Fixture(const std::string& name) { return std::string(KX_TEST_DATA) + "/" + name; }

int ReadPictureFile(const std::string& path, Image& image, int loadFlags) {
    FileSource source;
    if (!source.Open(path)) return kImageNoFile;
    return ReadPicture(source, image, loadFlags);
}

std::string ComparePixels(const Image& image, const Pnm& expected, bool withAlpha) {
    std::ostringstream out;
    // Sizes go first because the loop indexes expected by the image's coordinates; an unreadable
    // reference shows up here as 0x0.
    if (image.width != expected.width || image.height != expected.height) {
        out << "size " << image.width << "x" << image.height << " expected " << expected.width << "x" << expected.height;
        return out.str();
    }
    uint32_t mask = withAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            uint32_t got = GetImagePixel(image, x, y) & mask, want = expected.At(x, y) & mask;
            if (got != want) {
                out << "pixel (" << x << "," << y << ") " << std::hex << got << " expected " << want;
                return out.str();
            }
        }
    return "";
}
