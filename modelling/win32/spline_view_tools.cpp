// The tools the spline-edit windows have beside the view tools of every editing window
// (EditWindow), each one drag from button down to button up: Pivot and the area selection
// band; and the pick of a tangent handle at an attached point.
#include <algorithm>
#include <cmath>

#include "foundation/frame/program_settings.h"
#include "foundation/math/view_transform.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "model/segment/edit_state.h"
#include "modelling/sculpt_edit.h"
#include "modelling/win32/spline_edit_window.h"

namespace {

constexpr COLORREF kBandColour = 0x0000FF;  // red
// PixelToModel tests the same bit through its own constant, so the two must stay equal.
constexpr unsigned kSnapOption = 0x02;
// The pivot's coordinates move only along the axes whose move bit is set.
constexpr std::uint32_t kMoveAxisBits[3] = {0x1, 0x2, 0x4};

bool CtrlHeld() { return (GetInputStateWord() & kInputCtrl) != 0; }

}  // namespace

bool SplineEditWindow::ViewToolDown() {
    switch (GetToolMode()) {
        case kToolPivot:
            PivotToolDown();
            return true;
        case kToolGroup:
            RubberBandToolDown();
            return true;
        default:
            return EditWindow::ViewToolDown();
    }
}

// Goes by tool_, not the tool mode, so a drag finishes with the tool it began with even if the
// mode changes meanwhile.
bool SplineEditWindow::ViewToolMove() {
    switch (tool_) {
        case kPivotTool:
            PivotToolMove();
            return true;
        case kBandTool:
            RubberBandToolMove();
            return true;
        default:
            return EditWindow::ViewToolMove();
    }
}

bool SplineEditWindow::ViewToolUp() {
    const int tool = tool_;
    if (tool == kNoTool) return EditWindow::ViewToolUp();
    // Cleared before the capture goes: ReleaseCapture sends WM_CAPTURECHANGED at once, and a
    // handler of it must find no pivot or band drag running.
    tool_ = kNoTool;
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (tool == kBandTool) {
        RubberBandToolUp();
    } else {
        SetAbortDragFlag(false);
        pictureMark_ = 0;
    }
    return true;
}

void SplineEditWindow::StartTool(int tool) {
    tool_ = tool;
    // Both corners start on the pressed pixel, so the band's first drawing and its first erasure
    // cover the same rectangle.
    toolStartX_ = bandX_ = mouseX_;
    toolStartY_ = bandY_ = mouseY_;
    SetCapture(hwnd_);
}

// --- Pivot --------------------------------------------------------------------------------

void SplineEditWindow::PivotToolDown() {
    float* pivot = segment_ ? segment_->Pivot() : nullptr;
    if (!pivot) return;
    StartTool(kPivotTool);
    Vec3 p(pivot[0], pivot[1], pivot[2]);
    TransformPoint(viewTransform_, &p);
    // The depth is taken once and kept for the whole drag, so the pivot slides in a plane parallel
    // to the view.
    pivotDepth_ = p.z;
    // The undo state is saved before PivotToolMove, which already writes the pivot for the pressed
    // pixel.
    SaveUndoState(kUndoPivot);
    PivotToolMove();
}

void SplineEditWindow::PivotToolMove() {
    float* pivot = segment_ ? segment_->Pivot() : nullptr;
    if (!pivot) return;
    float x = 0, y = 0;
    MouseToView(&x, &y, pivotDepth_);
    const SculptureSettings& settings = GetSculptureSettings();
    if (settings.flags & kSnapOption) {
        // Snapping acts on view-plane coordinates before they are turned into the model, so in a
        // turned view the pivot's model coordinates need not be multiples of the spacing.
        x = SnapToGrid(x, settings.gridSpacing);
        y = SnapToGrid(y, settings.gridSpacing);
    }
    // pivotDepth_ includes the view's depth offset, which is taken off again before the inverse
    // view is applied.
    Vec3 at(x, y, pivotDepth_ - viewTransform_.t.z);
    TransformPoint(inverseView_, &at);
    const float moved[3] = {at.x, at.y, at.z};
    for (int i = 0; i < 3; ++i)
        if (g_axisLocks & kMoveAxisBits[i]) pivot[i] = moved[i];
    SetModified(1);
    DrawPivotInViews();
    ShowSelection(pivot);
}

// --- Area selection -----------------------------------------------------------------------

void SplineEditWindow::RubberBandToolDown() {
    StartTool(kBandTool);
    DrawBand();
}

void SplineEditWindow::RubberBandToolMove() {
    // The band is drawn in XOR, so drawing it again at the old corner removes it. The corner may
    // change only between the two calls, or a stale outline stays behind.
    DrawBand();
    bandX_ = mouseX_;
    bandY_ = mouseY_;
    DrawBand();
}

void SplineEditWindow::RubberBandToolUp() {
    // Takes the band off the screen. The selection then uses the corner of the last move, and Ctrl
    // counts as it is held at release.
    DrawBand();
    const Transform view = viewTransform_;
    const ViewGeometry geometry = view_;
    SelectPointsInRect(
        segment_,
        [&](const Vec3& position, int* x, int* y) {
            Vec3 p = position;
            TransformPoint(view, &p);
            return ProjectViewPoint(geometry, p, x, y);
        },
        toolStartX_, toolStartY_, bandX_, bandY_, CtrlHeld());
    RedrawAll(0);
    SaveUndoState(kUndoNothing);
}

void SplineEditWindow::DrawBand() {
    const int rop = GetDrawMode();
    const COLORREF pen = PenColor();
    SetDrawMode(R2_XORPEN);
    SetPen(kBandColour);
    SelectHollowBrush();
    // The corners are sorted because a drag may run left or up: from x 50 to x 20 the rectangle
    // spans 20 to 51.
    DrawRectangle(std::min(toolStartX_, bandX_), std::min(toolStartY_, bandY_), std::max(toolStartX_, bandX_) + 1,
                  std::max(toolStartY_, bandY_) + 1);
    SetPen(pen);
    SetDrawMode(rop);
}

// --- Tangent handles ----------------------------------------------------------------------

void SplineEditWindow::PickTangentHandle(int x, int y, ControlPoint** model, ControlPoint** edit) {
    if (!model || !edit || !*model || !*edit || !segment_) return;
    // The mouse as a direction in the view plane, from the point as the view shows it.
    Vec3 at = (*edit)->Position();
    TransformPoint(viewTransform_, &at);
    float px = 0, py = 0;
    if (!ProjectViewOffset(view_, at, &px, &py)) return;
    // Both offsets are measured from the view centre with y upward. With scale 2 and aspect 1 in a
    // parallel view, a mouse 20 pixels right of the point and 10 above it gives (10, 5).
    float dx = static_cast<float>(x - view_.centerX) - px, dy = static_cast<float>(view_.centerY - y) - py;
    dx /= view_.scale;
    dy /= view_.scale * view_.aspect;
    if (view_.IsPerspective()) {
        // In perspective a pixel covers more of the model the deeper the point lies, so the offset
        // grows with the point's depth.
        const float f = at.z / view_.perspective;
        dx *= f;
        dy *= f;
    }
    // Every handle of the place: each point's In tangent and its Out tangent reversed, as
    // the view shows them.
    ControlPoint* m = *model;
    ControlPoint* e = *edit;
    // Both chains are walked back in step to their first point, so m and e keep naming the same
    // point in the model and in the edit copy. This relies on both copies being attached in the
    // same order.
    while (m->attachPrev && e->attachPrev) {
        m = m->attachPrev;
        e = e->attachPrev;
    }
    float best = 100000000.0f;
    ControlPoint* bestModel = nullptr;
    ControlPoint* bestEdit = nullptr;
    bool outSide = false;
    Transform turn = viewTransform_;
    // Tangents are directions, so only the view's turn applies to them, without its offset.
    turn.t = Vec3(0, 0, 0);
    for (; m && e; m = m->attachNext, e = e->attachNext) {
        const Vec3 handles[2] = {e->In(), e->Out() * -1.0f};
        for (int side = 0; side < 2; ++side) {
            Vec3 h = handles[side];
            TransformPoint(turn, &h);
            // Compares the mouse offset with the handle's tip in the view plane, ignoring depth:
            // offset (10, 5) and handle (7, 1) are 5 apart.
            const float d = std::hypot(dx - h.x, dy - h.y);
            // On a tie the earlier handle stays, so In wins over Out at one point, and a point
            // earlier in the chain over a later one.
            if (d < best) {
                best = d;
                bestModel = m;
                bestEdit = e;
                outSide = side == 1;
            }
        }
    }
    if (!bestModel) return;
    *model = bestModel;
    *edit = bestEdit;
    // The side is written both ways, since a bit left from an earlier pick would name the wrong
    // tangent.
    if (EditState* state = segment_->editState) {
        if (outSide) {
            state->flags |= 0x01;
        } else {
            state->flags &= ~0x01u;
        }
    }
}
