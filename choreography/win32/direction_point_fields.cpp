// The Info panel's fields of the current path point: its position (typed, the whole selection
// moves by the change) and the bias of its chosen side (typed, every selected point takes it).
#include <cstdio>
#include <string>

#include "choreography/path_editing.h"
#include "choreography/path_selection.h"
#include "choreography/win32/direction_mouse.h"
#include "choreography/win32/direction_window.h"
#include "foundation/windows/dialog_controls.h"
#include "model/spline/selection.h"
#include "resources/direction_panel_ids.h"

namespace {
constexpr int kPositionFields[3] = {IDC_DIR_POINT_X, IDC_DIR_POINT_Y, IDC_DIR_POINT_Z};
constexpr int kBiasFields[3] = {IDC_DIR_ALPHA_FIELD, IDC_DIR_GAMMA_FIELD, IDC_DIR_MAGNITUDE_FIELD};

std::string Shown(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(value));
    return text;
}
}  // namespace

void ShowCurrentPointFields(HWND panel) {
    if (!panel) return;
    const ControlPoint* current = GetPathEditState().currentPoint;
    const Vec3 p = current ? current->Position() : Vec3();
    const float xyz[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) SetEditBoxText(panel, kPositionFields[i], Shown(xyz[i]));
    std::string bias[3];
    CurrentPointBiasTexts(&GetChoreography(), bias);
    for (int i = 0; i < 3; ++i) SetEditBoxText(panel, kBiasFields[i], bias[i]);
}

bool PointFieldCommand(DirectionWindow* window, HWND panel, int id) {
    int axis = -1, bias = -1;
    for (int i = 0; i < 3; ++i) {
        if (id == kPositionFields[i]) axis = i;
        if (id == kBiasFields[i]) bias = i;
    }
    if (axis < 0 && bias < 0) return false;
    if (!panel) return true;
    Choreography& c = GetChoreography();
    PathEditState& edit = GetPathEditState();
    float typed = 0;
    const bool read = GetEditBoxValue(panel, id, &typed) != 0;
    if (bias >= 0) {
        // The field keeps what it applies: a value out of range comes back clamped.
        const float value = ClampBiasField(bias, read ? typed : (bias == kBiasMagnitude ? 100.0f : 0.0f));
        SetEditBoxText(panel, id, FormatBiasField(bias, value));
        if (!edit.selection) return true;
        window->SaveUndoState(kPathUndoPoints);
        SetSelectionBias(&c, bias, value);
    } else {
        if (!edit.currentPoint || !read) {
            ShowCurrentPointFields(panel);
            return true;
        }
        // The whole selection moves by the change of the current point's coordinate.
        const Vec3 p = edit.currentPoint->Position();
        const float old[3] = {p.x, p.y, p.z};
        Vec3 by;
        (axis == 0 ? by.x : axis == 1 ? by.y : by.z) = typed - old[axis];
        MoveSelectedPathPoints(&c, by);
        ShowCurrentPointFields(panel);
    }
    window->RedrawAll(0);
    return true;
}
