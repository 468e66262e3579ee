// The render flags of the scene record: what the render settings ask of the renderers.
#pragma once

#include <cstdint>

enum : std::uint32_t {
    kRenderFlat = 0x01,
    kRenderPhong = 0x04,
    kRenderDecals = 0x08,
    kRenderShadows = 0x10,
    kRenderReflections = 0x20,
    kRenderRightEye = 0x200,
    kRenderLeftEye = 0x400,
    kRenderFrameNumber = 0x800,
};
