// Section RENDER of "KX3D.ini": the open choreography's render settings (output, mode, size,
// rate and format) read from their words, and the words the Render Settings dialog writes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "choreography/choreography.h"
#include "foundation/frame/settings_words.h"
#include "render/scan_loops.h"

// The output a render writes when the settings name none.
constexpr const char* kDefaultRenderFile = "Anim:preview.avi";

// Section RENDER into the choreography; `resolve` turns the stored output name into a path.
void ReadRenderSettings(const SettingsSource& source, const std::function<std::string(const std::string&)>& resolve,
                        Choreography* choreography);

// The threads that ray trace a frame or a view's photo preview: the settings' number, else
// one a core.
inline int RenderThreads(const Choreography& c) {
    return c.renderThreads > 0 ? c.renderThreads : DefaultRenderThreads();
}

// Output size presets.
struct SizePreset {
    const char* word;
    std::int16_t number;
    std::int16_t width, height;
    float aspect;
};
// The preset of a number 1-6, or null.
const SizePreset* FindSizePreset(int number);
// The word written for a preset number (0 "CUSTOM", 4 "HIRES": the dialog calls it VGA).
const char* SizePresetWord(int number);
// The RenderFormat word written for a format. A MOT sequence is written as "AVI", so the
// next start reads it back as an AVI movie.
const char* RenderFormatWord(int format);
