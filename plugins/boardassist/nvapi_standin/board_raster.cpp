/*
 * Software rasteriser that turns patch commands into pixels of a BoardFrame. ClearBoardFrame must
 * size the frame first, because FillBoardPatch only writes within the current width and height.
 * Each patch is decoded into nine samples, then split into eight triangles that are filled one
 * after another. No depth is kept, so later triangles overwrite earlier ones and the caller's
 * order decides what stays visible.
 */
#include "plugins/boardassist/nvapi_standin/board_raster.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLargestSide = 4096;
// The light every point has, as the plug-in's ambient share of full intensity.
constexpr int kAmbientIntensity = 6553;  // 0.2 x 32767

struct Sample {
    float x, y, shade;
};

// The words carry signed values, so the cast must come before the division: 0xFFF8 becomes -8,
// which is -0.5 pixel.
Sample SampleOf(const std::uint16_t* v) {
    const auto x = static_cast<std::int16_t>(v[0]);
    const auto y = static_cast<std::int16_t>(v[1]);
    const auto i = static_cast<std::int16_t>(v[2]);
    // Slopes turned away from the light (intensities below the ambient one) keep the ambient.
    return Sample{x / 16.0f, y / 16.0f, std::max(kAmbientIntensity, static_cast<int>(i)) / 32767.0f};
}

// Twice the signed area of a, b and (x, y); the sign tells the side of the line a-b on which the
// point lies.
float Edge(const Sample& a, const Sample& b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); }

// Every pixel whose centre lies inside the triangle (or on its edge), shaded by the
// barycentric mix of the corners' intensities.
void FillTriangle(BoardFrame* f, const Sample& a, const Sample& b, const Sample& c, const float rgb[3]) {
    const float area = Edge(a, b, c.x, c.y);
    // Skips triangles collapsed to a line or point, which would otherwise divide by zero below.
    if (!(std::fabs(area) > 1e-6f)) return;
    const int left = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    // With a width of 0 this gives -1, so the loop never touches the empty pixel vector.
    const int right = std::min(f->width - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const int top = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int bottom = std::min(f->height - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // Dividing by the signed area makes inside weights non-negative for either winding, so
            // mirrored patches fill too.
            const float wa = Edge(b, c, px, py) / area, wb = Edge(c, a, px, py) / area, wc = Edge(a, b, px, py) / area;
            if (wa < 0 || wb < 0 || wc < 0) continue;
            const float shade = std::min(1.0f, wa * a.shade + wb * b.shade + wc * c.shade);
            std::uint32_t pixel = 0;
            for (int k = 0; k < 3; ++k) {
                // Adding 0.5 rounds to nearest: full red at ambient shade gives about 51.
                const int v = static_cast<int>(rgb[k] * shade * 255.0f + 0.5f);
                pixel = (pixel << 8) | static_cast<std::uint32_t>(std::clamp(v, 0, 255));
            }
            f->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(f->width) + static_cast<std::size_t>(x)] =
                pixel;
        }
    }
}

}  // namespace

void ClearBoardFrame(BoardFrame* frame, int width, int height) {
    frame->width = std::clamp(width, 0, kLargestSide);
    frame->height = std::clamp(height, 0, kLargestSide);
    frame->pixels.assign(static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height), 0u);
}

void FillBoardPatch(BoardFrame* frame, const std::uint16_t values[28]) {
    Sample grid[9];
    for (int i = 0; i < 9; ++i) grid[i] = SampleOf(values + 3 * i);
    const std::uint16_t colour = values[27];
    const float rgb[3] = {static_cast<float>(colour & 31) / 31.0f, static_cast<float>((colour >> 5) & 31) / 31.0f,
                          static_cast<float>((colour >> 10) & 31) / 31.0f};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            // For r = 1, c = 1 the corners are points 4, 5, 7 and 8, and both triangles share the
            // diagonal 4-8.
            const Sample& a = grid[3 * r + c];
            const Sample& b = grid[3 * r + c + 1];
            const Sample& d = grid[3 * (r + 1) + c];
            const Sample& e = grid[3 * (r + 1) + c + 1];
            FillTriangle(frame, a, b, e, rgb);
            FillTriangle(frame, a, e, d, rgb);
        }
    }
}
