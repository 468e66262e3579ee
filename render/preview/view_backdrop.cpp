#include "render/preview/view_backdrop.h"

#include <algorithm>
#include <vector>

#include "foundation/windows/sequence_frame.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "render/preview/preview_canvas.h"

namespace {

constexpr std::uint16_t kNoPicture = 65535;

std::uint32_t CanvasColour(const Vec3& bgr) {
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return byte(bgr.x) | (byte(bgr.y) << 8) | (byte(bgr.z) << 16);
}

}  // namespace

const Image* RotoscopePicture(const Rotoscope& t, float frame) {
    if (t.picture.empty()) return nullptr;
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
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0) return;
    const int l = std::max(x0, left), r = std::min(x0 + dw - 1, right);
    const int t = std::max(y0, top), b = std::min(y0 + dh - 1, bottom);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    int rowRead = -1;
    for (int y = t; y <= b; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(y - y0) * h / dh);
        if (sy != rowRead) {
            if (!GetImageRowPixels(picture, sy, row.data())) return;
            rowRead = sy;
        }
        for (int x = l; x <= r; ++x)
            plot(x, y, row[static_cast<std::size_t>(static_cast<long long>(x - x0) * w / dw)]);
    }
}

void DrawRenderBackground(PreviewCanvas* canvas, const RenderBackground& background) {
    const int width = canvas->Width(), height = canvas->Height();
    std::uint32_t* pixels = canvas->Pixels();
    const std::uint32_t back = CanvasColour(background.colour);
    // The coverage byte tells what the scene drew: only the rest is background.
    std::vector<bool> empty(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < empty.size(); ++i) {
        empty[i] = (pixels[i] >> 24) == 0;
        if (empty[i]) pixels[i] = back;
    }
    if (!background.picture) return;
    const int left = canvas->Left(), top = canvas->Top();
    PaintBackdropPicture(*background.picture, background.place, left, top, canvas->Right(), canvas->Bottom(),
                         [&](int x, int y, std::uint32_t rgba) {
                             const std::size_t i = static_cast<std::size_t>(y - top) * width + (x - left);
                             // The picture's red is in its low byte, the canvas's blue.
                             if (empty[i])
                                 pixels[i] = ((rgba & 0xFF) << 16) | (rgba & 0xFF00) | ((rgba >> 16) & 0xFF);
                         });
}
