/*
 * Turns the state of a window into lines of text and back. The writer puts the kind first, then
 * the indexes with the placement, then the frame with the view values, and leaves the rest to
 * WriteSculptViewAngles. The reader expects the kind line to be gone already, parses each line by
 * its field count and checks ranges before handing anything out. Field order must stay the same on
 * both sides.
 */
#include "editors/muscle_view_state.h"

#include <cmath>

#include "foundation/math/float_text.h"

bool WriteMuscleViewState(std::FILE* f, const MuscleViewState& m, int kind) {
    const SculptViewState& s = m.view;
    const std::int32_t* p = s.placement;
    // The chain stops at the first failed write. The temporary strings behind c_str() live until
    // their fprintf call has returned.
    bool ok = std::fprintf(f, "%d\n", kind) > 0 &&
              std::fprintf(f, "%d %d %d %u %u %d %d %d %d %d %d %d %d\n", s.figureIndex, s.segmentIndex,
                           m.actionIndex, static_cast<unsigned>(p[0]), static_cast<unsigned>(p[1]), p[2], p[3],
                           p[4], p[5], p[6], p[7], p[8], p[9]) > 0 &&
              std::fprintf(f, "%s %d %s\n", ExactFloatText(m.frame).c_str(), s.viewNumber,
                           ExactFloatsText({s.scale, s.offsetX, s.offsetY, s.reserved, s.aspect, s.focusDistance})
                               .c_str()) > 0;
    return ok && WriteSculptViewAngles(f, s);
}

bool ReadMuscleViewState(const std::vector<std::string>& lines, MuscleViewState* out) {
    // The loop over the view scales reads up to lines[3 + 8], so twelve lines must be there;
    // further ones are ignored.
    if (lines.size() < 12) return false;
    MuscleViewState m;
    SculptViewState& s = m.view;
    std::int32_t* p = s.placement;
    if (std::sscanf(lines[0].c_str(), "%hd %hd %hd %d %d %d %d %d %d %d %d %d %d", &s.figureIndex, &s.segmentIndex,
                    &m.actionIndex, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9]) != 13)
        return false;
    if (s.figureIndex < 0 || s.segmentIndex < 0 || m.actionIndex < 0) return false;
    if (std::sscanf(lines[1].c_str(), "%f %hd %f %f %f %f %f %f", &m.frame, &s.viewNumber, &s.scale, &s.offsetX,
                    &s.offsetY, &s.reserved, &s.aspect, &s.focusDistance) != 8)
        return false;
    // Written as a negated comparison so that NaN is refused too; the finite test then catches
    // infinity.
    if (!(m.frame >= 1.0f) || !std::isfinite(m.frame) || s.viewNumber < 0 || s.viewNumber > 6) return false;
    // The saved turn angles come last and in reverse: a line ending in 10 20 30 puts 30 at index
    // 0.
    if (std::sscanf(lines[2].c_str(), "%f %f %f %f %f %f %f %f %f", &s.turnAngles[0], &s.turnAngles[1],
                    &s.turnAngles[2], &s.reference[0], &s.reference[1], &s.reference[2], &s.savedTurnAngles[2],
                    &s.savedTurnAngles[1], &s.savedTurnAngles[0]) != 9)
        return false;
    for (int i = 0; i < 9; ++i)
        if (std::sscanf(lines[3 + i].c_str(), "%f", &s.viewScales[i]) != 1) return false;
    if (!TakeUsableViewState(&s)) return false;
    *out = m;
    return true;
}
