// What start-up needs of the modes that come later (materials, movies, fonts, rendering):
// the least each must do for the program to start. Each lives in its own small file and
// is replaced when its mode arrives.
#pragma once

#include <cstdint>

#include "foundation/windows/win32.h"

// The quick renderer's single light.
struct QuickLight {
    float intensity;  // the value stored just before the colour
    float red, green, blue;
};
extern QuickLight QuickRenderLight;
