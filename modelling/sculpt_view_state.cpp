#include "modelling/sculpt_view_state.h"

#include <cmath>
#include <cstring>

#include "foundation/math/float_text.h"
#include "foundation/math/number_checks.h"
#include "foundation/math/view_limits.h"
#include "foundation/util/file_io.h"

namespace {

// One line into the buffer, its line end dropped (every line end an editor writes: the file
// reader's ReadLine); false at the end of the file.
bool ReadLine(std::FILE* f, char* line, int size) {
    return ::ReadLine(line, size, f) != nullptr;
}

}  // namespace

bool WriteSculptViewState(std::FILE* f, const SculptViewState& s) {
    const std::int32_t* p = s.placement;
    bool ok = std::fprintf(f, "%d\n", kSculptStateKind) > 0 &&
              std::fprintf(f, "%d %d %u %u %d %d %d %d %d %d %d %d\n", s.figureIndex, s.segmentIndex,
                           static_cast<unsigned>(p[0]), static_cast<unsigned>(p[1]), p[2], p[3], p[4], p[5],
                           p[6], p[7], p[8], p[9]) > 0 &&
              std::fprintf(f, "%d %s\n", s.viewNumber,
                           ExactFloatsText({s.scale, s.offsetX, s.offsetY, s.reserved, s.aspect, s.focusDistance})
                               .c_str()) > 0;
    return ok && WriteSculptViewAngles(f, s);
}

bool WriteSculptViewAngles(std::FILE* f, const SculptViewState& s) {
    bool ok = std::fprintf(f, "%s\n",
                           ExactFloatsText({s.turnAngles[0], s.turnAngles[1], s.turnAngles[2], s.reference[0],
                                            s.reference[1], s.reference[2], s.savedTurnAngles[2],
                                            s.savedTurnAngles[1], s.savedTurnAngles[0]})
                               .c_str()) > 0;
    for (int i = 0; ok && i < 9; ++i) ok = std::fprintf(f, "%s\n", ExactFloatText(s.viewScales[i]).c_str()) > 0;
    return ok;
}

namespace {

// Every number a number, a zoom and aspect above 0 and a window rectangle whose size can be
// counted.
bool IsReadableViewState(const SculptViewState& s) {
    // Views are drawn from these numbers: one that is no number (or past the floats) would
    // leave the window blank for good.
    const float view[] = {s.scale, s.offsetX, s.offsetY, s.reserved, s.aspect, s.focusDistance};
    // A view of no height would draw its grid lines for ever, and one of no zoom divides by
    // it wherever the mouse is turned into model units.
    if (!(s.aspect > 0) || !(s.scale > 0)) return false;
    return AllFinite(view, 6) && AllFinite(s.turnAngles, 3) && AllFinite(s.reference, 3) &&
           AllFinite(s.savedTurnAngles, 3) && AllFinite(s.viewScales, 9) &&
           ExtentFitsInt(s.placement[6], s.placement[8]) && ExtentFitsInt(s.placement[7], s.placement[9]);
}

}  // namespace

bool IsUsableViewState(const SculptViewState& s) {
    if (!IsReadableViewState(s)) return false;
    float scale = s.scale, panX = s.offsetX, panY = s.offsetY, aspect = s.aspect;
    if (!KeepViewNumbersInRange(&scale, &panX, &panY, &aspect)) return false;
    for (float z : s.viewScales)
        if (LimitViewScale(z) != z) return false;
    return true;
}

void LimitViewStateNumbers(SculptViewState* s) {
    KeepViewNumbersInRange(&s->scale, &s->offsetX, &s->offsetY, &s->aspect);
    LimitViewScales(s->viewScales, 9);
}

bool TakeUsableViewState(SculptViewState* s) {
    if (!IsReadableViewState(*s)) return false;
    LimitViewStateNumbers(s);
    return true;
}

bool ReadSculptViewState(std::FILE* f, SculptViewState* out) {
    SculptViewState s;
    char line[256];
    std::int32_t* p = s.placement;
    if (!ReadLine(f, line, sizeof line) ||
        std::sscanf(line, "%hd %hd %d %d %d %d %d %d %d %d %d %d", &s.figureIndex, &s.segmentIndex, &p[0],
                    &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9]) != 12)
        return false;
    if (!ReadLine(f, line, sizeof line) ||
        std::sscanf(line, "%hd %f %f %f %f %f %f", &s.viewNumber, &s.scale, &s.offsetX, &s.offsetY,
                    &s.reserved, &s.aspect, &s.focusDistance) != 7)
        return false;
    // The view number picks the remembered zoom and template of a view: only 0-6 exist here.
    if (s.viewNumber < 0 || s.viewNumber > 6) return false;
    if (!ReadLine(f, line, sizeof line) ||
        std::sscanf(line, "%f %f %f %f %f %f %f %f %f", &s.turnAngles[0], &s.turnAngles[1], &s.turnAngles[2],
                    &s.reference[0], &s.reference[1], &s.reference[2], &s.savedTurnAngles[2],
                    &s.savedTurnAngles[1], &s.savedTurnAngles[0]) != 9)
        return false;
    for (float& scale : s.viewScales)
        if (!ReadLine(f, line, sizeof line) || std::sscanf(line, "%f", &scale) != 1) return false;
    if (!TakeUsableViewState(&s)) return false;
    *out = s;
    return true;
}
