// The colours of the program palette: 20 greys, the 210 coloured entries of a 6x6x6
// cube and the cube's six greys (236 entries).
#pragma once

#include <array>
#include <cstdint>

struct PaletteColor {
    std::uint8_t red, green, blue;
};

constexpr int kProgramPaletteSize = 236;

std::array<PaletteColor, kProgramPaletteSize> ProgramPaletteColors();
