// The Muscle window's tools beside the edit drag: the Alpha, Gamma and Magnitude drags that
// bend the selected points' tangents into bias keys, the Rotate and Scale drags that turn
// and scale the selected points about the segment's pivot into translate keys, and the
// values typed into the Info panel (the current point and its side, alpha, gamma,
// magnitude, rotation and scale).
#include <algorithm>
#include <cstdlib>

#include "editors/win32/muscle_window.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/util/messages.h"
#include "foundation/views/edit_window.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "model/segment/point_editing.h"
#include "model/spline/spline_list.h"

namespace {

// The side of the current point the boxes and the bias tools work on (set: the In side),
// shared by every Muscle window as the current point is.
bool g_inSide = false;

// CanUndo accepts just these two values and RestoreUndoState branches on them, so another kind of
// undo has to be added in both places.
constexpr int kUndoPositions = 1;
constexpr int kUndoSettings = 8;
// A drag of 50 pixels turns by 10 degrees.
constexpr float kDegreesPerPixel = 0.2f;

// Any mode other than Alpha and Gamma comes out as Magnitude, so call it only for the three bias
// modes.
BiasSetting SettingOfMode(int mode) {
    return mode == kToolAlpha ? BiasSetting::kAlpha : mode == kToolGamma ? BiasSetting::kGamma : BiasSetting::kMagnitude;
}

float FieldValue(HWND panel, int id) {
    float v = 0;
    if (panel) GetEditBoxValue(panel, id, &v);
    return v;
}

}  // namespace

bool MuscleWindow::InSide() { return g_inSide; }

// If either half of the current pair is missing, both are taken from the first selected node, so
// that a model point is not paired with another point's posed partner. With no edit state, or with
// nothing current or selected, a null can remain, so callers that read the points must check.
void MuscleWindow::CurrentPair(ControlPoint** base, ControlPoint** posed) const {
    *base = *posed = nullptr;
    const EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state) return;
    *base = state->currentPoint;
    *posed = state->currentPartner;
    if ((!*base || !*posed) && state->selection) {
        *base = state->selection->point;
        *posed = state->selection->partner;
    }
}

// --- Tool buttons ------------------------------------------------------------------------------

void MuscleWindow::BiasModeCommand(int id) {
    const int mode = id == IDC_MUS_ALPHA_MODE ? kToolAlpha : id == IDC_MUS_GAMMA_MODE ? kToolGamma : kToolMagnitude;
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!(GetInputStateWord() & (kInputRight | kInputShift))) {
        ChooseTool(id, mode, "Bias");
        return;
    }
    // Shift or the right button: the setting goes back to the model's on the selection.
    if (!state || !state->selection) {
        MessageBoxRes(kMsgNoControlPointSelected, 0);
        return;
    }
    // The undo state copies the posed points' present settings, so it has to be taken before the
    // keys change them.
    SaveUndoState(kUndoSettings);
    const BiasSetting setting = SettingOfMode(mode);
    ControlPoint *base = nullptr, *posed = nullptr;
    CurrentPair(&base, &posed);
    // One channel is picked from the current point and side, and the whole selection is keyed on
    // it.
    const short channel = BiasChannelOf(setting, base, g_inSide);
    // The neutral values: a magnitude key is a factor on the model's magnitude, so 1 leaves it
    // alone, while alpha and gamma are added to the model's angles, so 0 does.
    KeySelectedBias(Motion(), state->selection, channel, setting == BiasSetting::kMagnitude ? 1.0f : 0.0f, Frame(),
                    GetActionRecord());
    SetModified(1);
    RedrawActionWindows();
    RefreshSelectionInfo();
}

void MuscleWindow::TransformModeCommand(int id) {
    const bool scale = id == IDC_MUS_SCALE;
    const std::uint32_t limits =
        scale ? (kAxisScaleX | kAxisScaleY | kAxisScaleZ) : (kAxisRotateX | kAxisRotateY | kAxisRotateZ);
    // A set bit means that the axis is free, despite the variable's name. The tool is refused only
    // when none of its three axes is free.
    if (!(g_axisLocks & limits)) {
        MessageBoxRes(kMsgNoAxisEnabled, 0);
        return;
    }
    ChooseTool(id, scale ? kToolScale : kToolRotate, scale ? "Scale" : "Rotate");
}

// --- The bias drags ----------------------------------------------------------------------------

void MuscleWindow::BiasDown() {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state || !state->selection) return;
    ControlPoint *base = nullptr, *posed = nullptr;
    CurrentPair(&base, &posed);
    if (!base || !posed) return;
    const BiasSetting setting = SettingOfMode(GetToolMode());
    // The channel, the starting value and the starting mouse position are fixed here for the whole
    // drag. BiasMove works out each value from them and not from the previous move, so rounding
    // does not build up.
    biasChannel_ = BiasChannelOf(setting, base, g_inSide);
    biasStart_ = BiasValueOf(setting, base, posed, g_inSide);
    biasStartX_ = mouseX_;
    SaveUndoState(kUndoSettings);
    biasDragging_ = true;
}

void MuscleWindow::BiasMove() {
    if (!biasDragging_) return;
    const BiasSetting setting = SettingOfMode(GetToolMode());
    const float d = float(mouseX_ - biasStartX_);
    float v = 0;
    if (setting == BiasSetting::kMagnitude) {
        // Each pixel is a hundredth: from 1.0, a drag of 25 pixels to the right gives 1.25, shown
        // in the box as 125.00.
        v = biasStart_ + d * 0.01f;
        // Held at the least magnitude, the drag starts again from there.
        if (v < 0.05f) {
            // Starting again from the limit lets the value respond as soon as the mouse turns
            // back. From 0.10, 8 pixels left would give 0.02 and is held at 0.05; one pixel right
            // then gives 0.06. With the old start it would compute 0.03 and stay stuck.
            v = 0.05f;
            biasStart_ = v;
            biasStartX_ = mouseX_;
        }
    } else {
        // One degree a pixel. From 170, 15 pixels right would give 185 and is held at 180; the new
        // start makes the next pixel left give 179.
        v = biasStart_ + d;
        if (v > 180.0f || v < -180.0f) {
            v = std::clamp(v, -180.0f, 180.0f);
            biasStart_ = v;
            biasStartX_ = mouseX_;
        }
    }
    ShowSetting(setting, v);
    EditState* state = segment_->editState;
    KeySelectedBias(Motion(), state ? state->selection : nullptr, biasChannel_, v, Frame(), GetActionRecord());
    MarkDirty();
    RedrawActionWindows();
}

void MuscleWindow::BiasUp() {
    // ToolUp calls this on every release, whatever the tool, so without a bias drag under way it
    // must do nothing.
    if (!biasDragging_) return;
    biasDragging_ = false;
    SetModified(1);
    RefreshSelectionInfo();
}

void MuscleWindow::ShowSetting(BiasSetting setting, float value) {
    HWND panel = GetPanelWindow(kInfoPanel);
    // Looking for one of the Muscle boxes keeps the value from being written to a panel that does
    // not have them.
    if (!panel || !FindDlgControl(panel, IDC_MUS_ALPHA)) return;
    const int id = setting == BiasSetting::kAlpha ? IDC_MUS_ALPHA
                   : setting == BiasSetting::kGamma ? IDC_MUS_GAMMA
                                                    : IDC_MUS_MAGNITUDE;
    // Magnitude is a factor inside and a percentage in the box: 0.5 is shown as 50.00.
    SetEditBoxValue(panel, id, "%.2f", setting == BiasSetting::kMagnitude ? value * 100.0f : value);
}

// --- Rotate and Scale --------------------------------------------------------------------------

void MuscleWindow::TransformDown() {
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!state || !state->selection) return;
    angles_ = startAngles_ = Vec3();
    // Y and Z are both driven by horizontal motion, so each has its own starting X and can be
    // restarted without the other. Scale uses the Y one.
    startXForY_ = startXForZ_ = mouseX_;
    startYForX_ = mouseY_;
    SaveUndoState(kUndoPositions);
    // Every move of the drag begins again from these positions, so the selection must stay the
    // same until TransformUp.
    saved_ = SavePosedPositions(state->selection);
    transforming_ = true;
    posing_ = true;
}

// The values are totals since the positions in saved_ were taken, not steps. The caller must have
// filled saved_ from the current selection and made sure that the segment has an edit state.
void MuscleWindow::ApplyTransform(bool rotate, const Vec3& values) {
    EditState* state = segment_->editState;
    const float* p = segment_->Pivot();
    // A segment without a pivot is turned and scaled about the origin.
    const Vec3 pivot = p ? Vec3(p[0], p[1], p[2]) : Vec3();
    // With Ctrl the view's axes are the ones turned about.
    const bool viewAxes = (GetInputStateWord() & kInputCtrl) != 0;
    const Transform* to = viewAxes ? &viewTransform_ : nullptr;
    const Transform* from = viewAxes ? &InverseView() : nullptr;
    // Going back to the saved positions first keeps moves from piling up: a move to 10 degrees and
    // then one to 12 leaves the points at 12, not 22.
    RestorePosedPositions(state->selection, saved_);
    if (rotate) {
        RotatePosedSelection(state->selection, pivot, values, to, from);
    } else {
        ScalePosedSelection(state->selection, pivot, values, to, from);
    }
}

void MuscleWindow::TransformMove() {
    if (!transforming_) return;
    HWND panel = GetPanelWindow(kInfoPanel);
    // A panel without the rotation boxes is treated as no panel: the drag still works, only the
    // numbers are not shown.
    if (panel && !FindDlgControl(panel, IDC_MUS_ROTATE_X)) panel = nullptr;
    const std::uint32_t input = GetInputStateWord();
    if (GetToolMode() == kToolRotate) {
        if (g_axisLocks & kAxisRotateX) {
            angles_.x = float(mouseY_ - startYForX_) * kDegreesPerPixel + startAngles_.x;
            if (panel) SetEditBoxValue(panel, IDC_MUS_ROTATE_X, "%.2f", angles_.x);
        }
        // Horizontal motion turns about Z with Shift or the right button (or without Y),
        // else about Y; the other angle starts again from where it stands.
        if ((g_axisLocks & kAxisRotateZ) && ((input & (kInputShift | kInputRight)) || !(g_axisLocks & kAxisRotateY))) {
            angles_.z = float(mouseX_ - startXForZ_) * kDegreesPerPixel + startAngles_.z;
            if (panel) SetEditBoxValue(panel, IDC_MUS_ROTATE_Z, "%.2f", angles_.z);
            // Keeps Y from jumping when Shift is let go in the middle of a drag. If Y reached 10
            // degrees over 50 pixels and Shift then turned Z for 30 more, the next pixel without
            // Shift gives Y 10.2; measured from the first start it would give 16.2.
            startAngles_.y = angles_.y;
            startXForY_ = mouseX_;
        } else if (g_axisLocks & kAxisRotateY) {
            angles_.y = float(mouseX_ - startXForY_) * kDegreesPerPixel + startAngles_.y;
            if (panel) SetEditBoxValue(panel, IDC_MUS_ROTATE_Y, "%.2f", angles_.y);
            startAngles_.z = angles_.z;
            startXForZ_ = mouseX_;
        }
        ApplyTransform(true, angles_);
    } else {
        // 25 pixels to the right give a factor of 1.25 on each free axis; a locked axis keeps 1.
        const float d = float(mouseX_ - startXForY_) * 0.01f;
        Vec3 factors(1, 1, 1);
        const std::uint32_t bits[3] = {kAxisScaleX, kAxisScaleY, kAxisScaleZ};
        for (int k = 0; k < 3; ++k) {
            if (!(g_axisLocks & bits[k])) continue;
            factors[k] = 1.0f + d;
            if (panel) SetEditBoxValue(panel, IDC_MUS_SCALE_X + k, "%.2f", factors[k] * 100.0f);
        }
        ApplyTransform(false, factors);
    }
    RedrawAll(0);
}

void MuscleWindow::TransformUp() {
    if (!transforming_) return;
    transforming_ = false;
    posing_ = false;
    saved_.clear();
    // The boxes go back to no rotation and 100 percent because the next transform starts from the
    // new positions.
    ResetTransformBoxes();
    // The moves only shift the posed points; the keys are written once, here on release.
    KeyAndShow();
}

void MuscleWindow::ResetTransformBoxes() {
    HWND panel = GetPanelWindow(kInfoPanel);
    if (!panel || !FindDlgControl(panel, IDC_MUS_ROTATE_X)) return;
    for (int k = 0; k < 3; ++k) {
        SetEditBoxValue(panel, IDC_MUS_ROTATE_X + k, "%.2f", 0.0f);
        SetEditBoxValue(panel, IDC_MUS_SCALE_X + k, "%.2f", 100.0f);
    }
}

// Reads all three boxes and applies them together through the same path as the drags. The boxes
// are cleared afterwards, so typing the same angle again turns the points further.
void MuscleWindow::ApplyTypedTransform(bool rotate) {
    EditState* state = segment_ ? segment_->editState : nullptr;
    HWND panel = GetPanelWindow(kInfoPanel);
    if (!state || !panel) return;
    if (!state->selection) {
        MessageBoxRes(kMsgNoControlPointSelected, 0);
        ResetTransformBoxes();
        return;
    }
    Vec3 values;
    for (int k = 0; k < 3; ++k) {
        const float typed = FieldValue(panel, (rotate ? IDC_MUS_ROTATE_X : IDC_MUS_SCALE_X) + k);
        // Scale is typed as a percentage: 150 becomes a factor of 1.5.
        values[k] = rotate ? typed : typed * 0.01f;
    }
    SaveUndoState(kUndoPositions);
    // ApplyTransform restores from saved_ before it transforms, so it has to be filled here even
    // though nothing has moved yet.
    saved_ = SavePosedPositions(state->selection);
    ApplyTransform(rotate, values);
    saved_.clear();
    ResetTransformBoxes();
    KeyAndShow();
}

// --- Typed values ------------------------------------------------------------------------------

void MuscleWindow::TypedPointNumber() {
    HWND panel = GetPanelWindow(kInfoPanel);
    EditState* state = segment_ ? segment_->editState : nullptr;
    SplineNode** model = segment_ ? segment_->ModelSplines() : nullptr;
    if (!panel || !state || !model) return;
    const long typed = long(FieldValue(panel, IDC_MUS_POINT_NUMBER));
    // The same number is looked up in the model's splines and in the posed working splines, which
    // gives the two halves of the current pair.
    ControlPoint* base = FindCpByNumber(*model, std::uint32_t(std::labs(typed)));
    ControlPoint* posed = FindCpByNumber(segment_->workingSplines, std::uint32_t(std::labs(typed)));
    // Zero, or a number missing from either set, changes nothing; the box is filled again from the
    // point still current.
    if (!typed || !base || !posed) {
        RefreshSelectionInfo();
        return;
    }
    // The sign says the side: negative the In side.
    g_inSide = typed < 0;
    // Only the current point changes. The selection stays as it was, so a setting typed next still
    // goes to the selected points.
    state->currentPoint = base;
    state->currentPartner = posed;
    RedrawAll(0);
    RefreshSelectionInfo();
}

void MuscleWindow::TypedSetting(int id) {
    HWND panel = GetPanelWindow(kInfoPanel);
    EditState* state = segment_ ? segment_->editState : nullptr;
    if (!panel || !state) return;
    if (!state->selection) {
        MessageBoxRes(kMsgNoControlPointSelected, 0);
        RefreshSelectionInfo();
        return;
    }
    ControlPoint *base = nullptr, *posed = nullptr;
    CurrentPair(&base, &posed);
    const BiasSetting setting = id == IDC_MUS_ALPHA ? BiasSetting::kAlpha
                                : id == IDC_MUS_GAMMA ? BiasSetting::kGamma
                                                      : BiasSetting::kMagnitude;
    float v = FieldValue(panel, id);
    // The same limits as in the drag: a typed magnitude of 2 becomes 0.02 and is raised to 0.05,
    // and an angle of 200 becomes 180.
    v = setting == BiasSetting::kMagnitude ? std::max(v * 0.01f, 0.05f) : std::clamp(v, -180.0f, 180.0f);
    SaveUndoState(kUndoSettings);
    // Shows the value after limiting, which may differ from what was typed.
    ShowSetting(setting, v);
    KeySelectedBias(Motion(), state->selection, BiasChannelOf(setting, base, g_inSide), v, Frame(), GetActionRecord());
    SetModified(1);
    RedrawActionWindows();
    RefreshSelectionInfo();
}
