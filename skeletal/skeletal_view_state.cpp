#include "skeletal/skeletal_view_state.h"

#include <cmath>

#include "foundation/math/float_text.h"

// The lines are the Character window's with the action and the frame added: line 2 has the
// action index after the figure's, line 3 the frame first and the view values in the order
// zoom, pan x, pan y, eye distance, aspect, perspective.
bool WriteSkeletalViewState(std::FILE* f, const SkeletalViewState& state) {
    const CharacterViewState& s = state.view;
    const std::int32_t* p = s.placement;
    bool ok = std::fprintf(f, "%d\n", kSkeletalStateKind) > 0 &&
              std::fprintf(f, "%d %d %u %u %d %d %d %d %d %d %d %d\n", s.figureIndex, state.actionIndex,
                           unsigned(p[0]), unsigned(p[1]), p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]) > 0 &&
              std::fprintf(f, "%s %d %s\n", ExactFloatText(state.frame).c_str(), s.viewNumber,
                           ExactFloatsText({s.scale, s.offsetX, s.offsetY, s.eyeDistance, s.aspect, s.perspective})
                               .c_str()) > 0;
    return ok && WriteCharacterViewAngles(f, s);
}

namespace {
constexpr int kSkeletalCameraView = 7;
}  // namespace

bool ReadSkeletalViewState(const std::vector<std::string>& lines, SkeletalViewState* out) {
    if (lines.size() < 12) return false;
    SkeletalViewState state;
    CharacterViewState& s = state.view;
    std::int32_t* p = s.placement;
    if (std::sscanf(lines[0].c_str(), "%hd %hd %d %d %d %d %d %d %d %d %d %d", &s.figureIndex, &state.actionIndex,
                    &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9]) != 12)
        return false;
    if (std::sscanf(lines[1].c_str(), "%f %hd %f %f %f %f %f %f", &state.frame, &s.viewNumber, &s.scale, &s.offsetX,
                    &s.offsetY, &s.eyeDistance, &s.aspect, &s.perspective) != 8)
        return false;
    if (state.actionIndex < 0 || !std::isfinite(state.frame) || state.frame < 1.0f || state.frame > 32767.0f)
        return false;
    // The rest is the Character window's form from its line 2 on: check it through that reader.
    std::vector<std::string> view(lines.begin(), lines.begin() + 12);
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%d 0 0 0 0 0 0 %d %d %d %d", int(s.figureIndex), p[6], p[7], p[8], p[9]);
    view[0] = buffer;
    // The camera view (7) is the Skeletal window's own; the Character window's reader checks
    // the rest as it would for the bird's eye view.
    const int checkedView = s.viewNumber == kSkeletalCameraView ? 6 : int(s.viewNumber);
    std::snprintf(buffer, sizeof buffer, "%d %.9g %.9g %.9g %.9g %.9g %.9g", checkedView, s.scale, s.offsetX,
                  s.offsetY, s.perspective, s.aspect, s.eyeDistance);
    view[1] = buffer;
    CharacterViewState checked;
    if (!ReadCharacterViewState(view, &checked)) return false;
    for (int i = 0; i < 3; ++i) {
        s.viewVector[i] = checked.viewVector[i];
        s.birdsEye[i] = checked.birdsEye[i];
    }
    s.swivel = checked.swivel;
    s.tilt = checked.tilt;
    s.roll = checked.roll;
    for (int i = 0; i < 9; ++i) s.viewScales[i] = checked.viewScales[i];
    // As the Character window's reader brings them within the view's range.
    s.scale = checked.scale;
    s.offsetX = checked.offsetX;
    s.offsetY = checked.offsetY;
    s.aspect = checked.aspect;
    *out = state;
    return true;
}
