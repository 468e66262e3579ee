/*
 * Reads a PICT picture by walking its opcode stream, stepping over the drawing opcodes and
 * decoding the pixel maps into the image's rows. PictRead runs one PictReader and frees the rows
 * on a failure code. Read takes the size from the picture's frame, then calls Opcode until the end
 * opcode or a failure, and Opcode hands pixel maps to PixelMap. They share the stream position,
 * the sticky failure flag and the result code, so an opcode must consume exactly its own data or
 * the next one is read from the wrong place.
 */
#include "imaging/pict.h"

#include <algorithm>
#include <new>

#include "foundation/util/memory_pool.h"
#include "imaging/image_source.h"

namespace {

// Opcode and PixelMap also return -1, which ends the walk; code_ then holds the reason, if there
// is one beyond a failed read.
enum { kMore = 0, kFinished = 1 };

// Good for one picture: position_, failed_ and the other state are not reset between calls of
// Read.
class PictReader {
public:
    PictReader(ImageSource& source, Image& image, int flags) : source_(source), in_(source), image_(image), flags_(flags) {}
    int Read();

private:
    // Stream primitives: a short read sets failed_ and every later read fails too.
    bool Get8(uint32_t* v) {
        uint8_t b;
        if (failed_ || !in_.Get(&b)) return Fail();
        ++position_;
        *v = b;
        return true;
    }
    bool Get16(uint32_t* v) {
        uint8_t b[2];
        if (failed_ || !in_.GetN(b, 2)) return Fail();
        position_ += 2;
        *v = Be16(b);
        return true;
    }
    bool Get32(uint32_t* v) {
        uint8_t b[4];
        if (failed_ || !in_.GetN(b, 4)) return Fail();
        position_ += 4;
        *v = Be32(b);
        return true;
    }
    bool GetN(uint8_t* out, size_t n) {
        if (failed_ || !in_.GetN(out, n)) return Fail();
        position_ += static_cast<int64_t>(n);
        return true;
    }
    bool Skip(uint64_t n) {
        // Checked against what is left of the file first, so a wild length from the stream fails
        // at once. Lengths come from fields of at most 32 bits, so the cast stays positive.
        if (failed_ || static_cast<int64_t>(n) > source_.Size() - position_ || !in_.Skip(static_cast<size_t>(n))) return Fail();
        position_ += static_cast<int64_t>(n);
        return true;
    }
    bool Fail() {
        failed_ = true;
        return false;
    }
    // A region or polygon: its leading 16-bit size counts itself.
    bool SkipSized() {
        // A size below 2 would wrap around in the subtraction.
        uint32_t size;
        return Get16(&size) && size >= 2 && Skip(size - 2);
    }
    // One byte of length, then that many characters.
    bool SkipText() {
        uint32_t n;
        return Get8(&n) && Skip(n);
    }

    int Opcode(uint32_t op);
    int PixelMap(uint32_t op, bool keep);

    ImageSource& source_;
    BufferedReader in_;
    Image& image_;
    int flags_;
    // File offset of the next byte in_ will hand out. Skip's limit and the even alignment of
    // opcodes rest on it, so every read must go through the functions above.
    int64_t position_ = 0;
    bool failed_ = false;
    // Set where the failure is not a short read; while it is kImageOk, Read reports a broken walk
    // as kImageNoFile.
    int code_ = kImageOk;
    bool gotPixels_ = false;
    // Red in the low byte, then green and blue; white until the stream sets another.
    uint32_t background_ = 0xFFFFFF;
};

int PictReader::Read() {
    uint8_t frame[8], res[8];
    // The frame follows a 512-byte preamble and a 16-bit size, so it ends at 522, where the
    // opcodes start.
    if (source_.Size() < 522 || !source_.ReadAt(514, frame, 8)) return kImageNoFile;
    int top = static_cast<int16_t>(Be16(frame)), left = static_cast<int16_t>(Be16(frame + 2));
    int bottom = static_cast<int16_t>(Be16(frame + 4)), right = static_cast<int16_t>(Be16(frame + 6));
    int hRes = 72, vRes = 72;
    // Resolutions are 16.16 fixed point, of which the whole part is taken. A file too short to
    // hold them keeps 72.
    if (source_.ReadAt(532, res, 8)) {
        hRes = static_cast<int16_t>(Be16(res));
        vRes = static_cast<int16_t>(Be16(res + 4));
    }
    // Files with the short version 2 header hold no resolution there: 72 dots per inch.
    if (hRes <= 0 || hRes > 2400) hRes = 72;
    if (vRes <= 0 || vRes > 2400) vRes = 72;
    // The frame is in units of 1/72 inch: an edge at 144 with 300 dots per inch becomes 600.
    left = left * hRes / 72;
    right = right * hRes / 72;
    top = top * vRes / 72;
    bottom = bottom * vRes / 72;
    int width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0 || width > 65535 || height > 32767) return kImageBadData;
    image_.width = static_cast<uint16_t>(width);
    image_.height = static_cast<int16_t>(height);
    // The real count is known once PixelMap meets a pixel map, so a header-only load reports 1.
    image_.channels = 1;
    if (flags_ & kLoadHeaderOnly) return kImageOk;
    // Tested with 3 channels, the most PixelMap sets, because the kind of pixels is not known yet.
    if (!ImageFitsLimit(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 3)) return kImageBadData;
    if (!source_.Seek(522)) return kImageNoFile;
    position_ = 522;
    int result = kMore;
    while (result == kMore) {
        // Opcodes start at even offsets; data of odd length is followed by a byte of padding.
        if ((position_ & 1) && !Skip(1)) break;
        uint32_t op;
        if (!Get16(&op)) break;
        result = Opcode(op);
    }
    // Tested first, since a refused pixel map or an abort also ends the walk without kFinished.
    if (code_ != kImageOk) return code_;
    if (result != kFinished || failed_) return kImageNoFile;
    // A picture of drawing opcodes only has nothing to show.
    if (!gotPixels_) return kImageBadData;
    // Taken after the walk, so the last background colour in the stream counts.
    if (flags_ & kLoadKeyColor) image_.keyColor = background_;
    return kImageOk;
}

int PictReader::Opcode(uint32_t op) {
    auto done = [&](bool ok) { return ok ? kMore : -1; };
    // Above 0xFF the number itself tells the length: up to 0x7FFF it is twice the high byte, so
    // 0x0300 steps over 6 bytes; 0x8000 to 0x80FF have no data, and the rest give a 32-bit length
    // first.
    if (op >= 0x100) {
        if (op == 0x0C00) return done(Skip(24));
        if (op <= 0x7FFF) return done(Skip(2 * (op >> 8)));
        if (op <= 0x80FF) return kMore;
        uint32_t n;
        return done(Get32(&n) && Skip(n));
    }
    auto in = [&](uint32_t a, uint32_t b) { return op >= a && op <= b; };
    // Drawing opcodes are stepped over by their data lengths.
    if (in(0x17, 0x19) || in(0x3D, 0x3F) || in(0x4D, 0x4F) || in(0x5D, 0x5F) || in(0x7D, 0x7F) || in(0x8D, 0x8F) ||
        in(0xB0, 0xCF) || op == 0x00 || op == 0x1C || op == 0x1E || in(0x38, 0x3C) || in(0x48, 0x4C) || in(0x58, 0x5C) ||
        in(0x78, 0x7C) || in(0x88, 0x8C))
        return kMore;
    if (in(0x6D, 0x6F) || in(0x68, 0x6C)) return done(Skip(4));
    if (in(0x35, 0x37) || in(0x45, 0x47) || in(0x55, 0x57) || in(0x30, 0x34) || in(0x40, 0x44) || in(0x50, 0x54))
        return done(Skip(8));
    if (in(0x65, 0x67) || in(0x60, 0x64)) return done(Skip(12));
    if (in(0x24, 0x27) || in(0x2C, 0x2F) || in(0x92, 0x97) || in(0x9C, 0x9F) || in(0xA2, 0xAF)) {
        uint32_t n;
        return done(Get16(&n) && Skip(n));
    }
    if (in(0xD0, 0xFE)) {
        uint32_t n;
        return done(Get32(&n) && Skip(n));
    }
    if (in(0x70, 0x77) || in(0x80, 0x87) || op == 0x01) return done(SkipSized());
    switch (op) {
        case 0xFF:
            return kFinished;
        case 0x1B: {
            uint32_t r, g, b;
            if (!Get16(&r) || !Get16(&g) || !Get16(&b)) return -1;
            // Each 16-bit part keeps its high byte: red 0xFFFF, green 0x8000 and blue 0 give
            // 0x0080FF.
            background_ = (r >> 8) | (g >> 8) << 8 | (b >> 8) << 16;
            return kMore;
        }
        case 0x04:
            return done(Skip(1));
        case 0x03: case 0x05: case 0x08: case 0x0D: case 0x15: case 0x16: case 0x23: case 0x11: case 0xA0:
            return done(Skip(2));
        case 0x06: case 0x07: case 0x0B: case 0x0C: case 0x0E: case 0x0F: case 0x21:
            return done(Skip(4));
        case 0x02: case 0x09: case 0x0A: case 0x10: case 0x20:
            return done(Skip(8));
        case 0x1A: case 0x1D: case 0x1F: case 0x22:
            return done(Skip(6));
        case 0x28:
            return done(Skip(4) && SkipText());
        case 0x29: case 0x2A:
            return done(Skip(1) && SkipText());
        case 0x2B:
            return done(Skip(2) && SkipText());
        case 0xA1: {
            uint32_t n;
            return done(Skip(2) && Get16(&n) && Skip(n));
        }
        // Pixel patterns: the type and an 8-byte plain pattern, then an RGB colour for type 2 or a
        // whole pixel map for type 1. That map is read just to get past it.
        case 0x12: case 0x13: case 0x14: {
            uint32_t type;
            if (!Get16(&type) || !Skip(8)) return -1;
            if (type == 2) return done(Skip(6));
            // All three opcodes pass 0x12, the one value PixelMap knows as a pattern.
            if (type == 1) return PixelMap(0x12, false);
            return kMore;
        }
        case 0x90: case 0x91: case 0x98: case 0x99: case 0x9A: case 0x9B:
            return PixelMap(op, true);
        default:
            return kMore;
    }
}

// Reads a pixel map (or a bitmap) and its rows; with keep, its rows replace the image's.
int PictReader::PixelMap(uint32_t op, bool keep) {
    const bool direct = op == 0x9A || op == 0x9B;
    const bool pattern = op == 0x12;
    uint32_t v;
    // Direct pixel maps begin with a 4-byte base address, which has no use in a file.
    if (direct && !Skip(4)) return -1;
    uint32_t rowBytesField, t, l, b, r;
    if (!Get16(&rowBytesField) || !Get16(&t) || !Get16(&l) || !Get16(&b) || !Get16(&r)) return -1;
    // The top bit of the row size tells a pixel map from a one-bit bitmap, which lacks the fields
    // read below and keeps the defaults.
    const bool isPixMap = (rowBytesField & 0x8000) != 0;
    const size_t rowBytes = rowBytesField & 0x3FFF;
    uint32_t packType = 0, pixelSize = 1, cmpCount = 1;
    if (isPixMap) {
        uint32_t cmpSize;
        if (!Get16(&v) || !Get16(&packType) || !Skip(4 + 4 + 4 + 2) || !Get16(&pixelSize) || !Get16(&cmpCount) ||
            !Get16(&cmpSize) || !Skip(12))
            return -1;
    }
    std::vector<uint8_t> colors(768, 0);
    if (!direct && isPixMap) {
        uint32_t size;
        if (!Skip(6) || !Get16(&size)) return -1;
        // The table stores its count less one, so 255 means 256 entries. Entries past 256 are
        // still read to keep the stream in step.
        for (uint32_t i = 0; i <= size; ++i) {
            uint32_t red, green, blue;
            if (!Get16(&v) || !Get16(&red) || !Get16(&green) || !Get16(&blue)) return -1;
            if (i < 256) {
                colors[i * 3] = static_cast<uint8_t>(red >> 8);
                colors[i * 3 + 1] = static_cast<uint8_t>(green >> 8);
                colors[i * 3 + 2] = static_cast<uint8_t>(blue >> 8);
            }
        }
    } else if (!direct) {
        // A one-bit bitmap: 0 is white, 1 black.
        colors[0] = colors[1] = colors[2] = 255;
    }
    // Source and destination rectangles and the transfer mode, then a mask region for the odd
    // opcodes; patterns have none of these.
    if (!pattern) {
        if (!Skip(8 + 8 + 2)) return -1;
        if ((op == 0x91 || op == 0x99 || op == 0x9B) && !SkipSized()) return -1;
    }
    const int width = static_cast<int16_t>(r) - static_cast<int16_t>(l);
    const int height = static_cast<int16_t>(b) - static_cast<int16_t>(t);
    const bool indexedDepth = pixelSize == 1 || pixelSize == 2 || pixelSize == 4 || pixelSize == 8;
    bool depthOk = direct ? (pixelSize == 16 || pixelSize == 32) : indexedDepth;
    if (pixelSize == 32 && packType == 0) packType = 4;
    // Bytes one row must hold for the layout its pixel size and packing give.
    size_t need = (static_cast<size_t>(width) * pixelSize + 7) / 8;
    if (pixelSize == 32 && (packType == 2 || packType == 4)) need = static_cast<size_t>(width) * (packType == 4 && cmpCount >= 4 ? 4 : 3);
    // A width of 0 or less is refused whatever `need` came to. For 100 pixels of 32 bits in
    // component planes, a row must hold 300 bytes, or 400 with four components.
    if (width <= 0 || height <= 0 || !depthOk || rowBytes < need) {
        code_ = kImageBadData;
        return -1;
    }
    // Each kept map starts the image over, so the last one in the stream is shown. Indexed pixels
    // take 1 channel, 16-bit pixels 2 and 32-bit pixels 3.
    if (keep) {
        FreeImageRows(image_);
        image_.channels = direct ? (pixelSize == 16 ? 2 : 3) : 1;
        if (!direct) image_.colorMap = colors;
        MakeRowTable(image_);
    }
    const int W = image_.width;
    // `planes` is sized by the image, whose width can differ from the map's. The spare bytes in
    // `line` also cover short 32-bit rows, read four bytes a pixel: 2 pixels in a 6-byte row reach
    // index 7.
    std::vector<uint8_t> packed(rowBytes + 256), line(rowBytes + 256), planes(static_cast<size_t>(W) * 3);
    for (int y = 0; y < height; ++y) {
        if (keep && EscapeRequested()) {
            code_ = kImageAborted;
            return -1;
        }
        // A packed row may end early; its rest is then 0 and not the row before.
        std::fill(line.begin(), line.end(), 0);
        // Rows under 8 bytes are stored unpacked whatever the packing type says.
        if (rowBytes < 8 || packType == 1) {
            if (!GetN(line.data(), rowBytes)) return -1;
        } else if (pixelSize == 32 && packType == 2) {
            if (!GetN(line.data(), static_cast<size_t>(width) * 3)) return -1;
        } else {
            uint32_t count = 0;
            // The packed length takes two bytes for rows over 250 bytes, else one. All of it is
            // read even if the row fills sooner, so the next row starts in the right place.
            if (!(rowBytes > 250 ? Get16(&count) : Get8(&count))) return -1;
            if (count > packed.size()) packed.resize(count);
            if (!GetN(packed.data(), count)) return -1;
            // PackBits counts past the row are cut at the row's end.
            const size_t unit = pixelSize == 16 && (packType == 0 || packType == 3) ? 2 : 1;
            size_t at = 0, x = 0;
            while (at < count && x < rowBytes) {
                // PackBits: 0 to 127 copies n + 1 units, -1 to -127 repeats the next unit 1 - n
                // times, and -128 does nothing. The bytes FE AA are n = -2, so AA three times.
                int n = static_cast<int8_t>(packed[at++]);
                if (n == -128) continue;
                size_t units = n >= 0 ? static_cast<size_t>(n) + 1 : static_cast<size_t>(1 - n);
                size_t bytes = units * unit;
                if (n >= 0) {
                    // Limited by the run, the room left in the row and the packed bytes left.
                    size_t take = std::min({bytes, rowBytes - x, count - at});
                    std::copy(packed.begin() + static_cast<std::ptrdiff_t>(at), packed.begin() + static_cast<std::ptrdiff_t>(at + take), line.begin() + static_cast<std::ptrdiff_t>(x));
                    at += bytes;
                    x += take;
                } else {
                    if (at + unit > count) break;
                    for (size_t k = 0; k < units && x < rowBytes; ++k)
                        for (size_t u = 0; u < unit && x < rowBytes; ++u) line[x++] = packed[at + u];
                    at += unit;
                }
            }
        }
        // Patterns and rows below the image's height were read just to move the stream on.
        if (!keep || y >= image_.height) continue;
        const int n = std::min(width, W);
        // Where the map is narrower than the image, the columns to its right stay 0.
        std::fill(planes.begin(), planes.end(), 0);
        uint8_t* c0 = planes.data();
        uint8_t* c1 = c0 + W;
        uint8_t* c2 = c1 + W;
        for (int x = 0; x < n; ++x) {
            if (!direct) {
                size_t bit = static_cast<size_t>(x) * pixelSize;
                // Pixels run from the top bit down: at 2 bits, pixel 5 starts at bit 10, so byte 1
                // is shifted right by 4.
                c0[x] = static_cast<uint8_t>((line[bit / 8] >> (8 - pixelSize - bit % 8)) & ((1u << pixelSize) - 1));
            } else if (pixelSize == 16) {
                // The pixels are big-endian words: the low byte goes to channel 0, the high byte
                // to channel 1.
                c0[x] = line[2 * x + 1];
                c1[x] = line[2 * x];
            } else if (packType == 1 || rowBytes < 8) {
                // The first of the four bytes is not a colour and is passed over.
                c0[x] = line[4 * x + 1];
                c1[x] = line[4 * x + 2];
                c2[x] = line[4 * x + 3];
            } else if (packType == 2) {
                c0[x] = line[3 * x];
                c1[x] = line[3 * x + 1];
                c2[x] = line[3 * x + 2];
            } else {
                // Component planes, alpha first when there are four.
                size_t first = cmpCount >= 4 ? static_cast<size_t>(width) : 0;
                // With 100 pixels and four components, red starts at byte 100, green at 200 and
                // blue at 300.
                c0[x] = line[first + x];
                c1[x] = line[first + static_cast<size_t>(width) + x];
                c2[x] = line[first + 2 * static_cast<size_t>(width) + x];
            }
        }
        for (int c = 0; c < image_.channels; ++c) StoreImageRow(image_, y, c, planes.data() + static_cast<size_t>(c) * W);
    }
    if (keep) {
        // Rows below the pixel map stay black.
        std::vector<uint8_t> zero(static_cast<size_t>(W), 0);
        for (int y = height; y < image_.height; ++y)
            for (int c = 0; c < image_.channels; ++c) StoreImageRow(image_, y, c, zero.data());
        gotPixels_ = true;
    }
    return kMore;
}

}  // namespace

// Looks right after the frame for the version opcode 0x0011 with its data 0x02FF, which marks
// version 2, so version 1 pictures are not recognised.
bool IsPictFile(ImageSource& source) {
    uint8_t b[4];
    return source.ReadAt(522, b, 4) && Be16(b) == 0x0011 && Be16(b + 2) == 0x02FF;
}

int PictRead(ImageSource& source, Image& image, int loadFlags) {
    if (loadFlags & kLoadPlainRows) image.flags |= kImagePlainRows;
    int code;
    try {
        code = PictReader(source, image, loadFlags).Read();
    } catch (...) {
        // Refused memory becomes bad data for the caller; any other exception goes on up.
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        code = kImageBadData;
    }
    if (code != kImageOk) FreeImageRows(image);
    return code;
}
