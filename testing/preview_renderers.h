// The quick-render settings the tests of shaded views draw with: the fast z-buffer preview
// (lit, with decals) and the photo preview (the ray tracer), by name; and what a pixel of a
// shaded surface of the default material looks like.
#pragma once

#include <cstdint>

#include "foundation/frame/settings_words.h"

struct PreviewRendererCase {
    const char* name;
    std::uint32_t flags;  // QuickRenderFlags
};

constexpr std::uint32_t kFastPreview = kQuickZBuffer | kQuickPhong | kQuickDecals;
constexpr std::uint32_t kPhotoPreview = kQuickRayTrace | kQuickDecals;
constexpr PreviewRendererCase kPreviewRenderers[] = {{"fast preview", kFastPreview},
                                                    {"photo preview", kPhotoPreview}};

// A pixel (0x00BBGGRR) of a surface of the default grey material under the white default
// light: grey, however dim, never the black of an empty view nor a saturated white.
inline bool IsShadedGrey(std::uint32_t c) {
    const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return r == g && g == b && r > 4 && r < 250;
}
