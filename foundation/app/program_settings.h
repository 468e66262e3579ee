// The settings that must be read before any window exists.
#pragma once

// Reads the start-up settings: movie compressor options, font, custom colours, the quick
// renderer's light.
void LoadSettings();
