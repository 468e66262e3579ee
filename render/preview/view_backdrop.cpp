#include "render/preview/view_backdrop.h"

#include <algorithm>

#include "imaging/image.h"
#include "render/preview/preview_canvas.h"

namespace {

std::uint32_t CanvasColour(const Vec3& bgr) {
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return byte(bgr.x) | (byte(bgr.y) << 8) | (byte(bgr.z) << 16);
}

}  // namespace

void DrawRenderBackground(PreviewCanvas* canvas, const RenderBackground& background) {
    const int width = canvas->Width(), height = canvas->Height();
    std::uint32_t* pixels = canvas->Pixels();
    const std::uint32_t back = CanvasColour(background.colour);
    // The coverage byte tells what the scene drew: only the rest is background. The colour
    // has no coverage, so the pixels it fills still read as empty for the picture below.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i)
        if ((pixels[i] >> 24) == 0) pixels[i] = back;
    if (!background.picture) return;
    const int left = canvas->Left(), top = canvas->Top();
    PaintBackdropPicture(*background.picture, background.place, left, top, canvas->Right(), canvas->Bottom(),
                         [&](int x, int y, std::uint32_t rgba) {
                             const std::size_t i = static_cast<std::size_t>(y - top) * width + (x - left);
                             // The picture's red is in its low byte, the canvas's blue.
                             if ((pixels[i] >> 24) == 0)
                                 pixels[i] = ((rgba & 0xFF) << 16) | (rgba & 0xFF00) | ((rgba >> 16) & 0xFF);
                         });
}
