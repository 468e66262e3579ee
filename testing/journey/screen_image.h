// A screenshot of the journey's X screen: read from `xwd` output, saved as PNG for a
// person to look at, and read pixel by pixel by the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace journey {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};
std::string ToString(const Rgb& c);  // "#rrggbb"

// Colours the program draws with, named for the tests.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};

struct Point {
    int x = 0, y = 0;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive, as in Win32
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    Point Center() const { return Point{(left + right) / 2, (top + bottom) / 2}; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

class Image {
public:
    Image() = default;
    Image(int width, int height) : width_(width), height_(height), pixels_(static_cast<size_t>(width * height)) {}

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return pixels_.empty(); }
    // Black outside the image.
    Rgb At(int x, int y) const;
    Rgb At(Point p) const { return At(p.x, p.y); }
    void Set(int x, int y, Rgb c);
    bool operator==(const Image& o) const;

    // The pixels of a rectangle with the given colour.
    std::vector<Point> Find(const Rect& area, Rgb colour) const;
    int Count(const Rect& area, Rgb colour) const { return static_cast<int>(Find(area, colour).size()); }
    // True when the ring of a (2 half + 1)-pixel square centred within `slack` pixels of
    // p is all of the colour: the point boxes the views draw have half = 1.
    bool HasBoxNear(Point p, Rgb colour, int half = 1, int slack = 1) const;
    // The pixels around p (a square of the given half size), for failure messages.
    std::string Describe(Point p, int half = 2) const;

    bool SavePng(const std::string& path) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<Rgb> pixels_;
};

}  // namespace journey
