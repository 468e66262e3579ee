// The open choreography as far as the frame and its settings need it: the frame rate, the
// length, and the render settings that the settings file and the render dialog fill. The
// Direction mode adds its scene to the same record.
#pragma once

#include <cstdint>
#include <string>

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

// Render flags.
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

struct Choreography {
    std::int16_t frameRate = 30;
    std::int16_t length = 30;  // frames
    std::string outputFile;    // the render output, resolved
    std::uint8_t renderMode = 1;  // 8 ray trace, 4 z-buffer, 1 wireframe
    std::uint32_t renderFlags = kRenderPhong | kRenderDecals;
    std::uint8_t antiAlias = 0;      // low nibble ray trace, high nibble z-buffer
    std::uint8_t renderOptions = 0;  // 0x01 alpha buffer
    std::int16_t sizePreset = 2;     // 0 custom, 1-6 presets, 10 selection
    std::int16_t outputWidth = 320;
    std::int16_t outputHeight = 240;
    float pixelAspect = 1.0f;
    float frameStep = 1.0f;
    std::int16_t renderFormat = kFormatAvi;
    float renderStart = 1.0f;
    float renderEnd = 30.0f;
    bool changed = false;
};

// The one open choreography.
Choreography& GetChoreography();

// Re-times the choreography for a new frame rate: frames scale by old / new and the length
// is truncated. A rate below 1 is refused (false, nothing changes): a rate of 0 would
// divide by zero and a negative one give a negative length.
bool RetimeChoreography(Choreography* choreography, int newRate);
