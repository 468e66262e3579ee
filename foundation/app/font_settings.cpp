/*
 * Keeps one font record, read from the profile's FONT section over built-in values.
 */
#include "foundation/app/neighbour_services.h"

#include <cstdio>
#include <string>

#include "foundation/windows/profile.h"

namespace {
FontSettings g_font{"Arial", 72, 400, 0};
}  // namespace

void LoadFontSettings() {
    std::string face;
    // The values in force serve as defaults. The face goes through a string because snprintf then
    // cuts it to the array and terminates it.
    GetProfileString("FONT", "Face", g_font.face, &face);
    std::snprintf(g_font.face, sizeof g_font.face, "%s", face.c_str());
    GetProfileInt("FONT", "Height", std::to_string(g_font.height), &g_font.height);
    GetProfileInt("FONT", "Weight", std::to_string(g_font.weight), &g_font.weight);
    GetProfileInt("FONT", "Italic", std::to_string(g_font.italic), &g_font.italic);
}

const FontSettings& GetFontSettings() { return g_font; }
