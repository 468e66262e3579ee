#include "modelling/win32/spline_edit_window.h"

#include <algorithm>
#include <cmath>

#include "foundation/frame/global_settings.h"
#include "foundation/frame/program_settings.h"
#include "foundation/math/view_transform.h"
#include "foundation/util/messages.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "modelling/flatten.h"
#include "modelling/sculpt_edit.h"

namespace {
constexpr unsigned kSnapOption = 0x02;
SplineRenderHook g_renderHook = nullptr;
}  // namespace

void SetSplineRenderHook(SplineRenderHook hook) { g_renderHook = hook; }

SplineEditWindow::SplineEditWindow() {
    view_.viewNumber = 0;
    view_.scale = 1.0f;
    // The bird's eye view first looks down from the front and to the side.
    turnAngles_ = savedTurnAngles_ = Vec3(30.0f, 0.0f, 30.0f);
    ComputeViewOrientation();
}

int SplineEditWindow::IsSameDocument(DocumentWindow* other) {
    return other && other->Kind() == Kind() && static_cast<SplineEditWindow*>(other)->segment_ == segment_;
}

void SplineEditWindow::RedrawAll(int mode) {
    Redraw(mode);
    ForEachSameModelView([&](SplineEditWindow* w) {
        if (w != this) w->Redraw(0);
    });
}


int SplineEditWindow::UpdateModel(Window*, int force) {
    if (!segment_) return 0;
    // A flattened drawing the user stopped leaves the working splines unrolled.
    RestoreUnrolledSplines(segment_);
    EditState* state = segment_->editState;
    const bool pending =
        force || (segment_->flags & kSegmentPendingUpdate) || (state && (state->flags & kEditStatePendingUpdate));
    int rebuilt = 0;
    if (pending && segment_->record) {
        // The edit state names points of the old copy: what it holds is let go first.
        ClearSculptSelection(segment_);
        if (CopyModelToWorking(segment_)) {
            segment_->flags &= static_cast<std::uint16_t>(~kSegmentPendingUpdate);
            if (state) state->flags &= ~kEditStatePendingUpdate;
            // The copy's hooked points sit on their carrying segments again.
            ForEachListPoint(segment_->workingSplines, [](ControlPoint* cp) { UpdateHooks(cp); });
            rebuilt = 1;
        }
    }
    ComputeViewOrientation();
    return rebuilt;
}

int SplineEditWindow::BuildRenderScene() {
    if (!segment_) return 0;
    PrepareEditCopy();
    pictureMark_ = 0;
    if (!g_renderHook) return 1;
    if (!ShowsFlattened()) return g_renderHook(this, segment_);
    // A flattened segment is shaded as the view shows it: its patches found on the model as
    // it stands, then the working splines unrolled and their curves brought up to date for
    // the drawing, and put back afterwards.
    if (!FindSegmentPatches(segment_, 0)) return 0;
    const FlattenedDrawing flat(this);
    return g_renderHook(this, segment_);
}

Transform SplineEditWindow::ShadingPlacement() const { return shadingPlacement_; }

SplineEditWindow::FlattenedDrawing::FlattenedDrawing(SplineEditWindow* window) : window_(window) {
    UnrollWorkingSplines(window->segment_, window->viewTransform_);
    UpdateSplines(window->segment_->workingSplines);
    // The unrolled points are in the view's own frame: placed back by the view's turn
    // undone, the view shows them unturned.
    Transform turn = window->viewTransform_;
    turn.t = Vec3();
    TransposeTransform(turn, &window->shadingPlacement_);
}

SplineEditWindow::FlattenedDrawing::~FlattenedDrawing() {
    window_->shadingPlacement_ = Transform();
    RestoreUnrolledSplines(window_->segment_);
}

void SplineEditWindow::PrepareEditCopy() {
    if (SplineNode** model = segment_ ? segment_->ModelSplines() : nullptr) {
        CopyCpStates(*model, segment_->workingSplines);
        UpdateSplines(*model);
    }
}

// --- View ---------------------------------------------------------------------------------

float SplineEditWindow::GetSceneDepth() { return GetModelViewDepth(); }

void SplineEditWindow::ApplyBirdsEyePerspective(bool on) {
    ViewWindow::ApplyBirdsEyePerspective(on);
    ComputeViewOrientation();
}

void SplineEditWindow::SetViewPoint(int view) { EditWindow::SetViewPoint(view); }

float SplineEditWindow::GetModelViewDepth() const {
    if (!segment_) return 0;
    float sum = 0;
    int count = 0;
    // Measured in the parallel view without the eye's depth offset: the depth is what sets them.
    Transform turn = viewTransform_;
    turn.t = Vec3(0, 0, 0);
    ViewGeometry parallel = view_;
    parallel.perspective = 0;
    ForEachListPoint(segment_->workingSplines, [&](ControlPoint* cp) {
        if (cp->flags & CP_HIDDEN) return;
        Vec3 p = cp->Position();
        TransformPoint(turn, &p);
        int x, y;
        if (!ProjectViewPoint(parallel, p, &x, &y)) return;
        if (x <= view_.left || x >= view_.right || y <= view_.top || y >= view_.bottom) return;
        sum += p.z;
        ++count;
    });
    return count ? sum / static_cast<float>(count) : 0.0f;
}

void SplineEditWindow::ZoomToFit() {
    if (!segment_) return;
    bool shown = false;
    ForEachListPoint(segment_->workingSplines, [&](ControlPoint* cp) { shown = shown || !(cp->flags & CP_HIDDEN); });
    if (!shown) return;  // nothing to fit: the view stays as it is
    float lo[3], hi[3];
    ComputeMeshBounds(segment_->workingSplines, lo, hi, true);
    // The box seen from this view: its corners turned into view space.
    Vec3 vmin(1e8f, 1e8f, 1e8f), vmax(-1e8f, -1e8f, -1e8f);
    for (int c = 0; c < 8; ++c) {
        Vec3 p((c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]);
        TransformPoint(viewTransform_, &p);
        vmin = Vec3(std::min(vmin.x, p.x), std::min(vmin.y, p.y), std::min(vmin.z, p.z));
        vmax = Vec3(std::max(vmax.x, p.x), std::max(vmax.y, p.y), std::max(vmax.z, p.z));
    }
    FitViewToBox(vmin, vmax);
}

Vec3 SplineEditWindow::PixelToModel(int x, int y, float depth) const {
    Vec3 v(static_cast<float>(x - view_.centerX) / view_.scale - view_.panX,
           static_cast<float>(view_.centerY - y) / (view_.scale * view_.aspect) - view_.panY, depth);
    // New points land on the grid while snapping is on (view-plane coordinates only).
    const SculptureSettings& settings = GetSculptureSettings();
    if (settings.flags & kSnapOption) {
        v.x = SnapToGrid(v.x, settings.gridSpacing);
        v.y = SnapToGrid(v.y, settings.gridSpacing);
    }
    TransformPoint(inverseView_, &v);
    return v;
}

float SplineEditWindow::ViewDepth(const ControlPoint* cp) const {
    Vec3 p = cp->Position();
    TransformPoint(viewTransform_, &p);
    return p.z;
}

// --- Edits --------------------------------------------------------------------------------

int SplineEditWindow::RecordEdit(int kind, int) { return SaveUndoState(kind); }

void SplineEditWindow::ModelEdited() {
    SetModified(1);
    RedrawAll(0);
}

void SplineEditWindow::BackToEditMode() {
    SetToolMode(kToolEdit);
    SetWindowsCursor(Kind(), "WakeUp");
    SelectToolButton(EditToolButton());  // a picker button elsewhere comes up again
}

void SplineEditWindow::PeakSelection() { SetSelectionSmoothness(false); }

void SplineEditWindow::SmoothSelection() { SetSelectionSmoothness(true); }

void SplineEditWindow::SetSelectionSmoothness(bool smooth) {
    if (!segment_ || !SelectionOf(segment_)) {
        MessageBoxRes(kMsgNothingGrouped, 0);
        return;
    }
    RecordEdit(kUndoPositions, smooth ? kMsgUndoSmooth : kMsgUndoPeak);
    SetSelectionSmooth(segment_, smooth);
    ModelEdited();
    pictureMark_ = 0;
}
