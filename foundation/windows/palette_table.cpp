/*
 * Fills the table through one running index, so an entry's place follows from the order of the
 * loops: greys at 0 to 19, coloured cube entries at 20 to 229, cube greys at 230 to 235.
 */
#include "foundation/windows/palette_table.h"

std::array<PaletteColor, kProgramPaletteSize> ProgramPaletteColors() {
    std::array<PaletteColor, kProgramPaletteSize> colors{};
    int n = 0;
    for (int i = 0; i < 20; ++i) {
        const auto g = static_cast<std::uint8_t>((i * 255 + 9) / 19);  // rounded i * 255 / 19
        colors[n++] = {g, g, g};
    }
    static const std::uint8_t kLevels[6] = {12, 60, 108, 156, 204, 252};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                if (!(r == g && g == b)) colors[n++] = {kLevels[r], kLevels[g], kLevels[b]};
    for (int i = 0; i < 6; ++i) colors[n++] = {kLevels[i], kLevels[i], kLevels[i]};
    return colors;
}
