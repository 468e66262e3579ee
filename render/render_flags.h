// The render flags and formats of the scene record: what the render settings ask of the
// renderers and where their frames go.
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

// Render formats.
enum RenderFormat : std::int16_t {
    kFormatAvi = 1,
    kFormatTga = 2,
    kFormatDxf = 4,
    kFormatQtm = 5,
    kFormatQt = 6,
    kFormatPict = 7,
    kFormatMot = 8,
};
