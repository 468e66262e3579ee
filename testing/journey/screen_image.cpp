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

std::vector<Point> Image::Find(const Rect& area, Rgb colour) const {
    std::vector<Point> out;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (At(x, y) == colour) out.push_back(Point{x, y});
    return out;
}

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

void Put32(std::string* out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((v >> shift) & 0xFF));
}

void Chunk(std::string* out, const char* type, const std::string& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    *out += typed;
    Put32(out, Crc(typed));
}

std::uint32_t Read32(const std::string& b, size_t at, bool big) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t byte = static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
        v |= big ? byte << (24 - 8 * i) : byte << (8 * i);
    }
    return v;
}

int Shift(std::uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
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
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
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
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(&png, "IHDR", header);
    Chunk(&png, "IDAT", z);
    Chunk(&png, "IEND", "");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

bool Image::FromXwd(const std::string& b, Image* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (b.size() < 100) return fail("xwd output too short");
    // The header is written in the server's byte order; its version field tells which.
    const bool big = Read32(b, 4, true) == 7;
    if (!big && Read32(b, 4, false) != 7) return fail("not an xwd file (version 7)");
    auto field = [&](int index) { return Read32(b, static_cast<size_t>(index) * 4, big); };
    const std::uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const std::uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const std::uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
    if (format != 2) return fail("xwd image is not ZPixmap");
    if (bitsPerPixel != 32 && bitsPerPixel != 24) return fail("xwd image has " + std::to_string(bitsPerPixel) + " bits");
    const size_t start = headerSize + static_cast<size_t>(colours) * 12;
    if (b.size() < start + static_cast<size_t>(bytesPerLine) * height) return fail("xwd image data too short");
    Image image(static_cast<int>(width), static_cast<int>(height));
    const int bytes = static_cast<int>(bitsPerPixel / 8);
    const int rs = Shift(redMask), gs = Shift(greenMask), bs = Shift(blueMask);
    for (std::uint32_t y = 0; y < height; ++y) {
        const size_t row = start + static_cast<size_t>(y) * bytesPerLine;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t v = 0;
            for (int i = 0; i < bytes; ++i) {
                const std::uint32_t byte = static_cast<unsigned char>(b[row + x * static_cast<size_t>(bytes) +
                                                                        static_cast<size_t>(i)]);
                v |= byteOrder == 1 ? byte << (8 * (bytes - 1 - i)) : byte << (8 * i);
            }
            image.Set(static_cast<int>(x), static_cast<int>(y),
                      Rgb{static_cast<std::uint8_t>((v & redMask) >> rs), static_cast<std::uint8_t>((v & greenMask) >> gs),
                          static_cast<std::uint8_t>((v & blueMask) >> bs)});
        }
    }
    *out = std::move(image);
    return true;
}

}  // namespace journey
