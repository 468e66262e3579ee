/*
 * Gives the tests pixels that can be read at any coordinate, searches for a colour or a small
 * drawn box, and a picture file to look at after a failure. The searches, the text dump and the
 * PNG writer all read through At, so its bounds check is the one they rely on. SavePng builds the
 * whole file in memory: rows of bytes, then a zlib stream around them, then chunks sealed by Chunk
 * with the help of Put32 and Crc.
 */
#include "testing/journey/screen_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace journey {

std::string ToString(const Rgb& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// Pixels lie row by row from the top: in an image 10 wide, (3, 2) is element 23.
Rgb Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Rgb{};
    return pixels_[static_cast<size_t>(y * width_ + x)];
}

void Image::Set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y * width_ + x)] = c;
}

bool Image::operator==(const Image& o) const {
    return width_ == o.width_ && height_ == o.height_ && pixels_ == o.pixels_;
}

// Points come out in reading order, top row first. A part of the area outside the image reads as
// black, so a search for black finds points there too.
std::vector<Point> Image::Find(const Rect& area, Rgb colour) const {
    std::vector<Point> out;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (At(x, y) == colour) out.push_back(Point{x, y});
    return out;
}

// Tries each centre within the slack, nine of them for slack 1, and stops at the first full ring.
// With half 1 the ring is the eight pixels around the centre; the centre itself is not tested.
bool Image::HasBoxNear(Point p, Rgb colour, int half, int slack) const {
    for (int dy = -slack; dy <= slack; ++dy) {
        for (int dx = -slack; dx <= slack; ++dx) {
            const int cx = p.x + dx, cy = p.y + dy;
            bool ring = true;
            for (int i = -half; i <= half && ring; ++i) {
                ring = At(cx + i, cy - half) == colour && At(cx + i, cy + half) == colour &&
                       At(cx - half, cy + i) == colour && At(cx + half, cy + i) == colour;
            }
            if (ring) return true;
        }
    }
    return false;
}

std::string Image::Describe(Point p, int half) const {
    std::string out = "pixels around (" + std::to_string(p.x) + "," + std::to_string(p.y) + "):\n";
    for (int y = p.y - half; y <= p.y + half; ++y) {
        for (int x = p.x - half; x <= p.x + half; ++x) out += ToString(At(x, y)) + (x == p.x + half ? "\n" : " ");
    }
    return out;
}

// --- PNG: stored (uncompressed) deflate blocks, so no library is needed -------------------

namespace {

// The value is inverted on entry and on return, so passing an earlier result as `crc` continues
// the sum over further data.
std::uint32_t Crc(const std::string& data, std::uint32_t crc = 0) {
    static std::uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    crc = ~crc;
    for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG wants: 0x01020304 becomes 01 02 03 04.
void Put32(std::string* out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data.
void Chunk(std::string* out, const char* type, const std::string& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    *out += typed;
    Put32(out, Crc(typed));
}

}  // namespace

bool Image::SavePng(const std::string& path) const {
    std::string raw;
    raw.reserve(static_cast<size_t>((width_ * 3 + 1) * height_));
    for (int y = 0; y < height_; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width_; ++x) {
            const Rgb c = At(x, y);
            raw.push_back(static_cast<char>(c.r));
            raw.push_back(static_cast<char>(c.g));
            raw.push_back(static_cast<char>(c.b));
        }
    }
    std::string z = "\x78\x01";
    // Adler-32 of the unpacked rows, which ends the zlib stream. Bytes 0 and 255 give a = 256 and
    // b = 257.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so 100000 bytes go out as 65535 and 34465. The test for
    // 0 gives an image without rows its one, empty, final block.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        // Length and complement go low byte first, unlike the numbers Put32 writes.
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, at, n);
        if (last) break;
    }
    Put32(&z, (b << 16) | a);
    std::string header;
    Put32(&header, static_cast<std::uint32_t>(width_));
    Put32(&header, static_cast<std::uint32_t>(height_));
    // The size is given because the text holds zero bytes, at the first of which a plain
    // conversion would stop.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(&png, "IHDR", header);
    Chunk(&png, "IDAT", z);
    Chunk(&png, "IEND", "");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // The file is closed even after a short write, and buffered bytes that fail to reach the disk
    // only show here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace journey
