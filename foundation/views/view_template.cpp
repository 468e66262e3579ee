/*
 * Finds where a view's backdrop picture lies, which picture of a sequence is due, and which colour
 * each window pixel gets. The three steps do not call each other: a caller takes the image from
 * RotoscopePicture, places it by its size, and passes both to PaintBackdropPicture, which draws
 * only through the callback.
 */
#include "foundation/views/view_template.h"

#include <algorithm>
#include <vector>

#include "foundation/math/view_transform.h"
#include "foundation/windows/sequence_frame.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"

namespace {
constexpr std::uint16_t kNoPicture = 65535;
}  // namespace

Rotoscope& CameraTemplate() {
    static Rotoscope camera;
    return camera;
}

TemplatePlacement PlaceTemplate(const Rotoscope& t, int pictureWidth, int pictureHeight, float viewScale,
                                float panX, float panY, int centerX, int centerY) {
    TemplatePlacement p;
    // Sizes and places held within a view's reach: a picture zoomed past it is no wider.
    const double across = static_cast<double>(viewScale) * t.scale;
    p.width = TruncatePixel(pictureWidth * across);
    p.height = TruncatePixel(pictureHeight * across);
    // With view scale 2, a 100-pixel picture at scale 1 is 200 wide; pan 10, offset 0 and centre
    // 150 put its left edge at 20 + 150 - 100 = 70. For y the difference is reversed, as window
    // rows count downwards.
    p.x = TruncatePixel((static_cast<double>(panX) - t.placement[0]) * viewScale) + centerX - p.width / 2;
    p.y = TruncatePixel((t.placement[1] - static_cast<double>(panY)) * viewScale) + centerY - p.height / 2;
    return p;
}

const Image* RotoscopePicture(const Rotoscope& t, float frame) {
    if (t.picture.empty()) return nullptr;
    // Limits instead of wrapping: 40000 becomes 32767, where a bare cast would make it negative.
    auto clip = [](std::int32_t v) { return static_cast<short>(std::clamp<std::int32_t>(v, -32768, 32767)); };
    const float held = std::clamp(frame, -32768.0f, 32767.0f);
    // Wait, Start, End, Step and Hold: the sequence runs Start..End once the wait is over.
    const std::uint16_t number = GetSequenceFrame(static_cast<short>(held), clip(t.frames[1]), clip(t.frames[2]),
                                                  clip(t.frames[0]), clip(t.frames[3]), clip(t.frames[4]), t.mode);
    if (number == kNoPicture) return nullptr;
    const Image* picture = GetImage(t.picture, number, kLoadPlainRows);
    return picture && picture->width > 0 && picture->height > 0 ? picture : nullptr;
}

void PaintBackdropPicture(const Image& picture, const TemplatePlacement& place, int left, int top, int right,
                          int bottom, const std::function<void(int, int, std::uint32_t)>& plot) {
    const int w = picture.width, h = picture.height;
    // The picture fills its rectangle less one pixel on each side (the frame drawn round it).
    const int x0 = place.x + 1, y0 = place.y + 1, dw = place.width - 2, dh = place.height - 2;
    // A place two pixels wide or high has no inside, and its zero would be a divisor below.
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return;
    const int l = std::max(x0, left), r = std::min(x0 + dw - 1, right);
    const int t = std::max(y0, top), b = std::min(y0 + dh - 1, bottom);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    int rowRead = -1;
    for (int y = t; y <= b; ++y) {
        // With 10 rows shown on 40, window row 25 takes picture row 6. Neighbouring rows often
        // share one, so it is read only when it changes.
        const int sy = static_cast<int>(static_cast<long long>(y - y0) * h / dh);
        if (sy != rowRead) {
            if (!GetImageRowPixels(picture, sy, row.data())) return;
            rowRead = sy;
        }
        for (int x = l; x <= r; ++x)
            plot(x, y, row[static_cast<std::size_t>(static_cast<long long>(x - x0) * w / dw)]);
    }
}
