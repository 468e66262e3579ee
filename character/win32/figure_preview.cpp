// The shaded views of the figure windows (Character, Skeletal): the posed figure drawn by
// the preview renderer segment by segment where each stands, quick lock (every redraw
// shaded, so the view turns and zooms shaded), and the Preview tool (Q): a left click draws
// the whole view as a quick render, a right drag the part inside its band.
#include "character/win32/figure_window.h"

#include "character/primitive_segment.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/frame/settings_words.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "materials/win32/material_panel.h"
#include "modelling/segment_shading.h"
#include "render/preview/preview_session.h"
#include "render/preview/ray_preview.h"
#include "render/preview/segment_maps.h"
#include "render/preview/win32/view_redraw.h"

namespace {

// A primitive segment shaded as its surface, in its materials and maps (sampled in its model
// space). 1, or 0 when a piece was refused; a primitive that cannot be made draws nothing.
int DrawPrimitiveShaded(PreviewSession* session, const Segment& segment, const Transform& placement) {
    PlacedPrimitive primitive;
    if (!primitive.Place(segment, placement)) return 1;
    PreviewSurface surface;
    surface.materials = segment.attributes;
    surface.materialTransform = ModelSpaceTransform(placement);
    const std::vector<MapItem> maps = SegmentMapItems(segment);
    surface.maps = &maps;
    SegmentMapBox(segment, &surface.modelMin, &surface.modelMax);
    surface.patchNumber = 1;
    return primitive.DrawShaded(session, surface);
}

}  // namespace

int FigureWindow::BuildRenderScene() {
    if (!figure_ || !figure_->rootSegment) return 1;
    RayPreviewScene* scene = ActiveRayPreviewScene();
    PreviewSession* session = scene ? nullptr : ActivePreviewSession();
    if (!scene && !session) return 1;
    PoseIfNeeded(false);
    int ok = 1;
    ForEachPosedSegment(figure_->rootSegment, nullptr, [&](Segment* s, Segment*) {
        if (!ok || (s->drawMode & kSegmentHidden)) return;
        // Each segment's model goes where the pose puts it; a primitive's surface is the
        // sphere or cone the scene's frames trace for it.
        const PrimitiveShape shape = PrimitiveShapeOf(String(s->name.c_str()));
        if (scene && shape != kPrimitiveNone) {
            ok = scene->AddPrimitive(s, s->modelTransform, shape == kPrimitiveSphere) == 0;
        } else if (scene) {
            ok = scene->AddSegment(s, s->modelTransform) == 0;
        } else if (shape != kPrimitiveNone) {
            ok = DrawPrimitiveShaded(session, *s, s->modelTransform);
        } else {
            ok = DrawSegmentModelAssisted(session, s, 0, s->modelTransform) == kShadeDone;
        }
    });
    return ok;
}

bool FigureWindow::DrawQuickLocked() {
    if (!figure_ || !dc_) return false;
    // The view the Material window's preview runs in stays shaded, as its Preview tool drew
    // it, whatever draws it again (every figure window tool acts once, so the tool is Edit).
    if (IsMaterialPreviewView(this)) {
        PoseIfNeeded(false);
        SetViewTransform(&viewTransform_);
        RedrawView(this, CurrentViewRenderMode(kToolModePreview), kToolModePreview);
        SetViewTransform(&viewTransform_);
        return true;
    }
    if (!(QuickRenderFlags & kQuickLock)) return false;
    PoseIfNeeded(false);
    // Quick lock always draws with the fast preview: a ray trace on every redraw would leave
    // no time to work.
    ViewRenderMode mode = CurrentViewRenderMode(kToolModePreview);
    mode.zBuffer = true;
    mode.rayTrace = false;
    SetViewTransform(&viewTransform_);
    // A Move, Turn or Zoom drag has the board driver draw again the list it keeps.
    const QuickLockedRedraw quickLocked;  // memory refused: the view's lines, said once afterwards
    const bool drawn = RedrawView(this, mode, QuickLockDrawingMode(this)) != 0;
    SetViewTransform(&viewTransform_);
    return drawn;
}

void FigureWindow::DrawQuickRenderPicture() {
    PoseIfNeeded(false);
    SetViewTransform(&viewTransform_);
    RedrawView(this, CurrentViewRenderMode(kToolModePreview), kToolModePreview);
    SetViewTransform(&viewTransform_);
}

void FigureWindow::DrawQuickRender() {
    // With the Material window's preview armed, this render starts it: the view (or the
    // band) is drawn again after each of the window's edits until the preview ends.
    const bool previewed = RunMaterialPreview(this, [](Window* view) {
        auto* figureView = dynamic_cast<FigureWindow*>(view);
        if (!figureView) return false;
        figureView->DrawQuickRenderPicture();
        return true;
    });
    if (!previewed) {
        DrawQuickRenderPicture();
        return;
    }
    // The preview ended (Escape, the Preview button, the Material window closed): like every
    // figure window tool the Preview tool has acted, and the view is drawn as it was before.
    if (GetToolMode() == kFigureToolPreview) BackToEditMode();
    Redraw(0);
}

void FigureWindow::RedrawRegion() {
    if (GetToolMode() == kFigureToolPreview) {
        DrawQuickRender();
    } else {
        Redraw(0);
    }
}

void FigureWindow::PreviewButton(int buttonId, bool right, bool ctrl) {
    if (right) {
        if (HWND bar = GetTopBar()) CheckDlgButtonOff(bar, buttonId);
        DialogBoxRes(GetFrameWindow(), QuickRenderSettingsDlgProc, "DlgQuickRenderSettings");
        if (GetToolMode() != kFigureToolPreview) BackToEditMode();
    } else if (ctrl) {
        QuickRenderFlags ^= kQuickLock;
        for (FigureWindow* w : FigureWindowsOf(figure_))
            if (w->Handle()) w->Redraw(0);
        if (HWND bar = GetTopBar()) CheckDlgButtonOff(bar, buttonId);
        if (GetToolMode() == kFigureToolPreview) BackToEditMode();
    } else {
        SelectFigureTool(buttonId, kFigureToolPreview, "Quick", false);
    }
}
