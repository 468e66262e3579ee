// What start-up needs of the modes that come later (materials, movies, fonts, rendering):
// the least each must do for the program to start. Each lives in its own small file and
// is replaced when its mode arrives.
#pragma once

#include <cstdint>

#include "foundation/windows/win32.h"

// The program's font description (section FONT), used by text turned into splines.
struct FontSettings {
    char face[64];
    int height;
    int weight;
    int italic;
};
void LoadFontSettings();
const FontSettings& GetFontSettings();

// The quick renderer's single light.
struct QuickLight {
    float intensity;  // the value stored just before the colour
    float red, green, blue;
};
extern QuickLight QuickRenderLight;
