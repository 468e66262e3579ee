// The quick-render settings the tests of shaded views draw with: the fast z-buffer preview
// (lit, with decals) and the photo preview (the ray tracer), by name.
#pragma once

#include <cstdint>

#include "foundation/app/settings_words.h"

struct PreviewRendererCase {
    const char* name;
    std::uint32_t flags;  // QuickRenderFlags
};

constexpr std::uint32_t kFastPreview = kQuickZBuffer | kQuickPhong | kQuickDecals;
constexpr std::uint32_t kPhotoPreview = kQuickRayTrace | kQuickDecals;
constexpr PreviewRendererCase kPreviewRenderers[] = {{"fast preview", kFastPreview},
                                                    {"photo preview", kPhotoPreview}};
