#include "imaging/pcx.h"

#include <algorithm>
#include <new>

#include "foundation/util/memory_pool.h"
#include "imaging/image_source.h"

namespace {

// One scan line's run-length stream of `count` bytes; a run reaching past the line is
// cut. False when the file ends first.
bool DecodeLine(BufferedReader& in, uint8_t* out, size_t count) {
    size_t at = 0;
    while (at < count) {
        uint8_t b;
        if (!in.Get(&b)) return false;
        if ((b & 0xC0) == 0xC0) {
            size_t n = b & 0x3F;
            uint8_t value;
            if (!in.Get(&value)) return false;
            n = std::min(n, count - at);
            std::fill(out + at, out + at + n, value);
            at += n;
        } else {
            out[at++] = b;
        }
    }
    return true;
}

int Decode(ImageSource& source, const uint8_t* header, Image& image) {
    const int bits = header[3], planes = header[65];
    const size_t bytesPerLine = Le16(header + 66);
    const int width = image.width, height = image.height;
    BufferedReader in(source);
    if (!source.Seek(128)) return kImageNoFile;
    std::vector<uint8_t> line(bytesPerLine * static_cast<size_t>(planes));
    std::vector<uint8_t> row(static_cast<size_t>(width));
    MakeRowTable(image);
    for (int y = 0; y < height; ++y) {
        if (EscapeRequested()) return kImageAborted;
        if (!DecodeLine(in, line.data(), line.size())) return kImageNoFile;
        if (image.channels == 3) {
            for (int c = 0; c < 3; ++c) StoreImageRow(image, y, c, line.data() + c * bytesPerLine);
        } else if (bits == 8) {
            StoreImageRow(image, y, 0, line.data());
        } else {
            // Planar: bit x of every plane's line, plane p giving bit p of the index.
            for (int x = 0; x < width; ++x) {
                int index = 0;
                for (int p = 0; p < planes; ++p)
                    if (line[p * bytesPerLine + x / 8] & (0x80 >> (x % 8))) index |= 1 << p;
                row[x] = static_cast<uint8_t>(index);
            }
            StoreImageRow(image, y, 0, row.data());
        }
    }
    return kImageOk;
}

}  // namespace

bool IsPcxFile(ImageSource& source) {
    uint8_t b;
    return source.ReadAt(0, &b, 1) && b == 10;
}

int PcxRead(ImageSource& source, Image& image, int loadFlags) {
    if (loadFlags & kLoadPlainRows) image.flags |= kImagePlainRows;
    uint8_t h[128];
    if (!source.ReadAt(0, h, 128) || h[0] != 10) return kImageBadData;
    int xmin = static_cast<int16_t>(Le16(h + 4)), ymin = static_cast<int16_t>(Le16(h + 6));
    int xmax = static_cast<int16_t>(Le16(h + 8)), ymax = static_cast<int16_t>(Le16(h + 10));
    int bits = h[3], planes = h[65], bytesPerLine = Le16(h + 66);
    int width = xmax - xmin + 1, height = ymax - ymin + 1;
    // A window turned inside out, or scan lines shorter than the picture, would make the
    // rows read past what each line decodes: such files are refused.
    bool truecolor = bits == 8 && planes == 3;
    bool indexed8 = bits == 8 && planes == 1;
    bool planar = bits == 1 && planes >= 1 && planes <= 4;
    if (width <= 0 || height <= 0 || width > 65535 || height > 32767 || !(truecolor || indexed8 || planar))
        return kImageBadData;
    if (bytesPerLine < (bits == 8 ? width : (width + 7) / 8)) return kImageBadData;
    image.width = static_cast<uint16_t>(width);
    image.height = static_cast<int16_t>(height);
    image.channels = truecolor ? 3 : 1;
    if (loadFlags & kLoadKeyColor) image.keyColor = 0xFFFFFF;
    if (loadFlags & kLoadHeaderOnly) return kImageOk;
    if (!ImageFitsLimit(static_cast<uint64_t>(width), static_cast<uint64_t>(height), image.channels)) return kImageBadData;
    int code;
    try {
        if (!truecolor) {
            // 256-colour pictures keep their palette after a 12 at the end of the file; the
            // others use the header's 16 colours. An 8-bit picture without the marker keeps
            // its 8-bit indices over the 16 colours (the rest of the map is black).
            image.colorMap.assign(768, 0);
            uint8_t marker = 0;
            int64_t at = source.Size() - 769;
            if (indexed8 && at >= 128 && source.ReadAt(at, &marker, 1) && marker == 12) {
                if (!source.ReadExact(image.colorMap.data(), 768)) return kImageNoFile;
            } else {
                std::copy(h + 16, h + 64, image.colorMap.begin());
            }
        }
        code = Decode(source, h, image);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        code = kImageBadData;
    }
    if (code != kImageOk) FreeImageRows(image);
    return code;
}
