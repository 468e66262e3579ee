// The program's settings from "KX3D.ini": read once at start (program/startup_settings.h),
// then held here for the renderers, the modelling windows and the settings dialogs.
#pragma once

#include <cstdint>

#include "foundation/frame/settings_words.h"
#include "foundation/math/vec3.h"

// The settings file as a source of the settings words.
SettingsSource ProfileSource();

// The quick renderer's flag word, single light and light direction.
extern std::uint32_t QuickRenderFlags;
struct QuickLight {
    float intensity;  // the value stored just before the colour
    float red, green, blue;
};
extern QuickLight QuickRenderLight;
extern Vec3 GlobalLightDirection;
// The modelling settings (lathe, grid, snap, undo).
SculptureSettings& GetSculptureSettings();
