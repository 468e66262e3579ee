// The model view of the spline-edit windows, drawn by the program into the window's frame
// buffer: the grid, the curves of the splines, the current point's piece of its spline, the
// point boxes, the pivot's axes and the cross marker; and the operations that show a change
// of the selection or the current point in every view of the model.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/frame/program_settings.h"
#include "foundation/math/view_transform.h"
#include "foundation/views/frame_plot.h"
#include "modelling/win32/point_drawing.h"
#include "foundation/views/view_lines.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "imaging/abort_poll.h"
#include "model/spline/spline_draw.h"
#include "model/spline/spline_list.h"
#include "modelling/win32/decal_overlay.h"
#include "modelling/win32/spline_edit_window.h"

namespace {

constexpr COLORREF kSplineColour = 0xFFFFFF;
constexpr COLORREF kPointColour = 0x0000FF;     // red
constexpr COLORREF kSelectedColour = 0x00FF00;  // green
constexpr COLORREF kGridColour = 0x808080;
constexpr COLORREF kMarkerColour = 0x00FFFF;  // yellow: the current point's piece
constexpr COLORREF kCrossColour = 0xFFFFFF;
// The pivot's axes, ten units long: x magenta, y green, z cyan.
constexpr COLORREF kAxisColours[3] = {0xFF00FF, 0x00FF00, 0xFFFF00};
constexpr float kAxisLength = 10.0f;
constexpr unsigned kGridOption = 0x01;
// The pivot and the centre of gravity are placed with their axes in view.
constexpr int kToolCog = 34;
// Edit-state flag: the current point's marker runs to the next point.
constexpr std::uint32_t kDirectionFlag = 0x01;

// The cross marker of a picked point: one for the program, on one model.
struct CrossMarker {
    const Segment* segment = nullptr;
    Vec3 point;
};
CrossMarker g_cross;

}  // namespace

void SplineEditWindow::PlotBox(int x, int y, COLORREF colour) { PlotFrameBox(&frame_, x, y, colour); }

void SplineEditWindow::PlotLine(int x0, int y0, int x1, int y1, COLORREF colour) {
    PlotFrameLine(&frame_, view_, x0, y0, x1, y1, colour);
}

void SplineEditWindow::DrawGrid() {
    const SculptureSettings& settings = GetSculptureSettings();
    // Never in the bird's eye view (nor while the view is being turned into it), and never so
    // fine that it hides the model.
    if (!(settings.flags & kGridOption) || view_.viewNumber == kBirdsEyeView || !fixedView_) return;
    PlotFrameGrid(&frame_, view_, static_cast<float>(std::max<int>(settings.gridSpacing, 1)), kGridColour);
}

void SplineEditWindow::PlotPiece(ControlPoint* cp, COLORREF colour) {
    PlotFramePiece(&frame_, view_, viewTransform_, cp, colour);
}

bool SplineEditWindow::ProjectModelPoint(const Vec3& model, int* x, int* y) const {
    Vec3 p = model;
    TransformPoint(viewTransform_, &p);
    return ProjectViewPoint(view_, p, x, y);
}

int SplineEditWindow::DrawModelSplines() {
    if (!segment_) return 1;
    // Escape or a click stops a long drawing; the poll reads a clock and asks the queue
    // only now and then, so it is asked before every piece.
    for (SplineNode* node = segment_->workingSplines; node; node = node->next) {
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
            if (PollAbort()) return 0;
            ControlPoint* next = cp->next;
            // A hidden point takes both pieces that touch it away.
            if (!next || (cp->flags & CP_HIDDEN) || (next->flags & CP_HIDDEN)) continue;
            PlotPiece(cp, kSplineColour);
        }
    }
    DrawCurrentCpMarkerHere();
    if (GetAbortDragFlag()) PlotDragDots();
    // Point boxes last, so that the curves never hide them: one box a place, at the head of
    // its attach chain, green when any point of the place is selected.
    ForEachListPoint(segment_->workingSplines, [&](ControlPoint* cp) {
        if ((cp->flags & CP_HIDDEN) || cp->attachPrev) return;
        bool selected = false;
        int guard = 0;
        for (const ControlPoint* m = cp; m && guard < 100000; m = m->attachNext, ++guard)
            selected = selected || (m->flags & CP_SELECTED);
        int x, y;
        if (ProjectModelPoint(cp->Position(), &x, &y)) PlotBox(x, y, selected ? kSelectedColour : kPointColour);
    });
    return 1;
}

void SplineEditWindow::PlotDragDots() {
    // A dot at the head of each place's attach chain: red where no point of the place is
    // selected, then green at each selected point's place. Drawn over the curves, whose
    // pixels run through every point, and inside the boxes drawn after them.
    auto head = [](ControlPoint* cp) {
        for (int guard = 0; cp && cp->attachPrev && guard < 100000; ++guard) cp = cp->attachPrev;
        return cp;
    };
    auto dot = [&](ControlPoint* cp, COLORREF colour) {
        int x, y;
        if (ProjectModelPoint(cp->Position(), &x, &y)) frame_.SetFrameBufferPixel(x, y, colour);
    };
    ForEachListPoint(segment_->workingSplines, [&](ControlPoint* cp) {
        if ((cp->flags & CP_HIDDEN) || cp->attachPrev) return;
        int guard = 0;
        for (const ControlPoint* m = cp; m && guard < 100000; m = m->attachNext, ++guard)
            if (m->flags & CP_SELECTED) return;
        dot(cp, kPointColour);
    });
    if (!segment_->editState) return;
    int guard = 0;
    for (SelectionNode* n = segment_->editState->selection; n && guard < 1000000; n = n->next, ++guard)
        if (ControlPoint* cp = head(n->partner)) dot(cp, kSelectedColour);
}

void SplineEditWindow::DrawCurrentCpMarkerHere() {
    if (markerHidden_ || !segment_ || !segment_->editState) return;
    ControlPoint* cp = segment_->editState->currentPartner;
    if (!cp) return;
    // The piece toward the next point when stepping forwards, else from the previous one;
    // never toward a hidden neighbour.
    if (segment_->editState->flags & kDirectionFlag) {
        if (cp->next && !(cp->next->flags & CP_HIDDEN)) PlotPiece(cp, kMarkerColour);
    } else if (cp->prev && cp->prev->next == cp && !(cp->prev->flags & CP_HIDDEN)) {
        PlotPiece(cp->prev, kMarkerColour);
    }
}

void SplineEditWindow::DrawPivotAxes() {
    const int mode = GetToolMode();
    float* pivot = segment_ ? segment_->Pivot() : nullptr;
    if (!pivot || (mode != kToolPivot && mode != kToolCog)) return;
    const Vec3 at(pivot[0], pivot[1], pivot[2]);
    int x0, y0;
    if (!ProjectModelPoint(at, &x0, &y0) || x0 < view_.left || x0 > view_.right || y0 < view_.top ||
        y0 > view_.bottom)
        return;
    for (int axis = 0; axis < 3; ++axis) {
        Vec3 end = at;
        if (axis == 0) end.x += kAxisLength;
        if (axis == 1) end.y += kAxisLength;
        if (axis == 2) end.z += kAxisLength;
        int x1, y1;
        if (ProjectModelPoint(end, &x1, &y1)) PlotLine(x0, y0, x1, y1, kAxisColours[axis]);
    }
}

void SplineEditWindow::DrawCrossHere() {
    if (!segment_ || g_cross.segment != segment_) return;
    int x, y;
    if (!ProjectModelPoint(g_cross.point, &x, &y) || x < view_.left || x > view_.right || y < view_.top ||
        y > view_.bottom)
        return;
    // A ring of radius 4 with a cross through it, one pixel up and left of the point.
    for (int i = 0; i < 32; ++i) {
        const double a = i * 3.14159265358979 / 16;
        frame_.SetFrameBufferPixel(x + static_cast<int>(std::lround(4 * std::cos(a))),
                                   y + static_cast<int>(std::lround(4 * std::sin(a))), kCrossColour);
    }
    PlotLine(x - 5, y - 1, x + 4, y - 1, kCrossColour);
    PlotLine(x - 1, y - 5, x - 1, y + 4, kCrossColour);
}

void SplineEditWindow::DrawCrossInViews(const Vec3& point, bool erase) {
    if (erase) {
        if (g_cross.segment == segment_) g_cross.segment = nullptr;
    } else {
        g_cross.segment = segment_;
        g_cross.point = point;
    }
    RedrawSameModelViews();
}

void SplineEditWindow::ForgetCross(const Segment* segment) {
    if (g_cross.segment == segment) g_cross.segment = nullptr;
}

void SplineEditWindow::RedrawSameModelViews() {
    RedrawAll(0);
    SetViewTransform(&viewTransform_);
}

// Every view of the model is drawn again from it: an edit between an erase and the drawing
// that follows it cannot leave half an XOR pair on a screen that was drawn in between.
void SplineEditWindow::DrawPivotInViews() { RedrawSameModelViews(); }

void SplineEditWindow::DrawCurrentCpMarker() {
    ForEachSameModelView([](SplineEditWindow* w) { w->markerHidden_ = false; });
    RedrawSameModelViews();
}

void SplineEditWindow::EraseCurrentCpMarker() {
    ForEachSameModelView([](SplineEditWindow* w) { w->markerHidden_ = true; });
    RedrawSameModelViews();
}

void SplineEditWindow::DrawSelectedCpsInViews() { RedrawSameModelViews(); }

void SplineEditWindow::DrawSelectedCpsHere() { Redraw(0); }

void SplineEditWindow::UpdateSelectedCpsInViews() { RedrawSameModelViews(); }

void SplineEditWindow::XorDrawSplineInSculptViews(ControlPoint*) { RedrawSameModelViews(); }

int SplineEditWindow::Redraw(int) {
    if (!hwnd_ || IsIconic(hwnd_)) return 0;
    if (DrawThroughAssist() || DrawQuickLocked()) {
        DrawViewOverlays();
        return 1;
    }
    if (!frame_.HasFrameBuffer() || frame_.Width() != view_.right - view_.left + 1 ||
        frame_.Height() != view_.bottom - view_.top + 1) {
        frame_.SetRect(view_.left, view_.top, view_.right, view_.bottom);
        if (!frame_.AllocFrameBuffer()) return 0;
    }
    // A model changed elsewhere is taken up first.
    UpdateModel(this, 0);
    frame_.ClearFrameBuffer();
    DrawTemplate();
    DrawGrid();
    SetViewTransform(&viewTransform_);
    // A drawing the user stopped is shown as far as it got.
    const int drawn = ShowsFlattened() ? DrawFlattenedSplines() : DrawModelSplines();
    if (drawn) {
        DrawPivotAxes();
        DrawCrossHere();
    }
    if (dc_) {
        frame_.BlitFrameBuffer(dc_);
        DrawViewOverlays();
        // The view drawn again covers the decal sprite: there is nothing under it to put back.
        if (TheDecalOverlay().ShownIn() == hwnd_) TheDecalOverlay().Forget();
    }
    return 1;
}
