/*
 * Turns a CharacterViewState into lines of text and back. The writer puts out the kind line, the
 * placement line and the view line, then leaves the last ten lines to WriteCharacterViewAngles.
 * The reader takes lines already split, without the kind line, and scans them into a local state
 * that is checked, then brought into range, then handed over. Nothing in the text names a value,
 * so the order in each format must stay the same on both sides.
 */
#include "character/character_view_state.h"

#include <cmath>
#include <cstdint>

#include "foundation/math/float_text.h"
#include "foundation/math/view_limits.h"

namespace {

bool Finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// The window is made right - left + 1 wide: a number the system must be able to take.
bool Countable(std::int32_t low, std::int32_t high) {
    // Worked out in 64 bits because the difference can pass 32: low 0 and high 2147483647 give
    // 2147483648, which is refused. A high below low gives a small or negative extent and passes.
    const long long extent = static_cast<long long>(high) - low + 1;
    return extent >= INT32_MIN && extent <= INT32_MAX;
}

}  // namespace

bool WriteCharacterViewState(std::FILE* f, const CharacterViewState& s) {
    const std::int32_t* p = s.placement;
    bool ok = std::fprintf(f, "%d\n", kCharacterStateKind) > 0 &&
              std::fprintf(f, "%d %u %u %d %d %d %d %d %d %d %d\n", s.figureIndex, unsigned(p[0]), unsigned(p[1]),
                           p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]) > 0 &&
              std::fprintf(f, "%d %s\n", s.viewNumber,
                           ExactFloatsText({s.scale, s.offsetX, s.offsetY, s.perspective, s.aspect, s.eyeDistance})
                               .c_str()) > 0;
    return ok && WriteCharacterViewAngles(f, s);
}

bool WriteCharacterViewAngles(std::FILE* f, const CharacterViewState& s) {
    // The bird's eye angles go roll first.
    bool ok = std::fprintf(f, "%s\n",
                           ExactFloatsText({s.swivel, s.tilt, s.roll, s.viewVector[0], s.viewVector[1],
                                            s.viewVector[2], s.birdsEye[2], s.birdsEye[1], s.birdsEye[0]})
                               .c_str()) > 0;
    for (int i = 0; ok && i < 9; ++i) ok = std::fprintf(f, "%s\n", ExactFloatText(s.viewScales[i]).c_str()) > 0;
    return ok;
}

bool ReadCharacterViewState(const std::vector<std::string>& lines, CharacterViewState* out) {
    if (lines.size() < 12) return false;
    CharacterViewState s;
    std::int32_t* p = s.placement;
    if (std::sscanf(lines[0].c_str(), "%hd %d %d %d %d %d %d %d %d %d %d", &s.figureIndex, &p[0], &p[1], &p[2],
                    &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9]) != 11)
        return false;
    if (std::sscanf(lines[1].c_str(), "%hd %f %f %f %f %f %f", &s.viewNumber, &s.scale, &s.offsetX, &s.offsetY,
                    &s.perspective, &s.aspect, &s.eyeDistance) != 7)
        return false;
    if (std::sscanf(lines[2].c_str(), "%f %f %f %f %f %f %f %f %f", &s.swivel, &s.tilt, &s.roll, &s.viewVector[0],
                    &s.viewVector[1], &s.viewVector[2], &s.birdsEye[2], &s.birdsEye[1], &s.birdsEye[0]) != 9)
        return false;
    for (int i = 0; i < 9; ++i) {
        char extra;
        // The %c picks up anything but blanks after the number: "1.5 x" scans as 2 and is refused,
        // "1.5" as 1.
        if (std::sscanf(lines[3 + i].c_str(), "%f %c", &s.viewScales[i], &extra) != 1) return false;
        if (!(s.viewScales[i] > 0) || !std::isfinite(s.viewScales[i])) return false;
    }
    // A view of no zoom or height divides by it wherever the mouse turns into view units.
    if (s.figureIndex < 0 || s.viewNumber < 0 || s.viewNumber > 6 || !(s.scale > 0) || !(s.aspect > 0)) return false;
    // An infinite zoom or aspect passes the tests above zero, so it is caught here, before the
    // range limits.
    if (!Finite({s.scale, s.offsetX, s.offsetY, s.perspective, s.aspect, s.eyeDistance, s.swivel, s.tilt, s.roll,
                 s.viewVector[0], s.viewVector[1], s.viewVector[2], s.birdsEye[0], s.birdsEye[1], s.birdsEye[2]}))
        return false;
    // Left with right, then top with bottom.
    if (!Countable(p[6], p[8]) || !Countable(p[7], p[9])) return false;
    // Numbers past what a view draws exactly (a zoom of 1e10, a pan of 1e12) open at the
    // nearest the view can show.
    KeepViewNumbersInRange(&s.scale, &s.offsetX, &s.offsetY, &s.aspect);
    LimitViewScales(s.viewScales, 9);
    *out = s;
    return true;
}
