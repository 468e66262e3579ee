// The program's settings from "KX3D.ini": read once at start (LoadSettings), then held
// here for the renderers, the modelling windows and the settings dialogs.
#pragma once

#include <cstdint>

#include "foundation/app/settings_words.h"
#include "foundation/math/vec3.h"

// Reads the start-up settings in order: the temporary directory and error log (NETWORK),
// QUICKRENDER, the quick light, RENDER into the open choreography, SCULPTURE,
// GRAPHICSASSIST, then GLOBAL, the movie compressor options, the font and the custom
// colours.
void LoadSettings();

// The settings file as a source of the settings words.
SettingsSource ProfileSource();

// The quick renderer's flag word and light direction.
extern std::uint32_t QuickRenderFlags;
extern Vec3 GlobalLightDirection;
// The modelling settings (lathe, grid, snap, undo).
SculptureSettings& GetSculptureSettings();
