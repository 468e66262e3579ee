// The shaded views of the modelling windows: the segment drawn into the preview when a view
// is drawn shaded (or handed to the ray tracer for a photo preview), quick lock (every
// redraw shaded, whatever the tool), and what the Sculpture window's Preview tool (Q)
// draws: the whole view as a quick render on a left click, the part inside a right drag's
// band.
#include "foundation/frame/program_settings.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/windows/input_state.h"
#include "materials/attribute.h"
#include "materials/win32/material_panel.h"
#include "model/segment/edit_state.h"
#include "modelling/flatten.h"
#include "modelling/segment_shading.h"
#include "modelling/win32/sculpture_window.h"
#include "render/preview/preview_session.h"
#include "render/preview/ray_preview.h"
#include "render/preview/win32/view_redraw.h"

namespace {

// The segment's material and each patch's own colour on the plug-in while it draws the
// preview's polygons.
class PlugInMaterials : public SegmentShadingAssist {
public:
    explicit PlugInMaterials(GaContext context) : context_(context) {}
    void SetMaterial(const SurfaceAttrValues& surface) override { GraphicsAssistSetMaterial(context_, &surface); }
    void PushColour(const float bgr[3]) override { GraphicsAssistPushMaterial(context_, bgr); }
    void PopMaterial() override { GraphicsAssistPopMaterial(context_); }

private:
    GaContext context_;
};

// The window's scene for a shaded view: once the edit copy is up to date, its segment is
// drawn into the active preview session (through the plug-in's polygons while it serves
// the view), or handed to the ray tracer for a photo preview. 1, or 0 when it stopped.
int ShadeSegmentInView(SplineEditWindow* window, Segment* segment) {
    if (!segment) return 1;
    // A flattened segment's unrolled splines, placed so that the view shows them unturned.
    const Transform placement = window->ShadingPlacement();
    // The unrolled points are put back before the photo preview traces them: it keeps a copy.
    const bool unrolled = segment->editState && (segment->editState->flags & EDIT_UNROLLED);
    if (RayPreviewScene* scene = ActiveRayPreviewScene()) return scene->AddSegment(segment, placement, unrolled) == 0;
    PreviewSession* session = ActivePreviewSession();
    if (!session) return 1;
    const bool assist = AssistServes(window, GA_USE | GA_USE_POLYGONS) && window->AssistContext();
    PlugInMaterials materials(window->AssistContext());
    return DrawSegmentModelAssisted(session, segment, 0, placement, assist ? &materials : nullptr) == kShadeDone;
}

}  // namespace

void InstallSplineShading() {
    SetSplineRenderHook(ShadeSegmentInView);
}

bool SplineEditWindow::DrawQuickLocked() {
    if (!(QuickRenderFlags & kQuickLock) || !segment_ || !dc_) return false;
    // A model changed elsewhere is taken up first.
    UpdateModel(this, 0);
    // Quick lock always draws with the fast preview: a ray trace on every redraw would leave
    // no time to work.
    ViewRenderMode mode = CurrentViewRenderMode(kToolModePreview);
    mode.zBuffer = true;
    mode.rayTrace = false;
    SetViewTransform(&viewTransform_);
    // A Move, Turn or Zoom drag has the board driver draw again the list it keeps, unless
    // the model changed since.
    const int drawing = (segment_->flags & SEG_PATCHES_STALE) ? kToolModePreview : QuickLockDrawingMode(this);
    const QuickLockedRedraw quickLocked;  // memory refused: the view's lines, said once afterwards
    if (!RedrawView(this, mode, drawing)) return false;
    SetPictureMark(AssistServes(this, GA_USE) ? 0 : 1);
    return true;
}

void SplineEditWindow::DrawQuickRender() {
    SetViewTransform(&viewTransform_);
    if (RedrawView(this, CurrentViewRenderMode(kToolModePreview), kToolModePreview))
        SetPictureMark(AssistServes(this, GA_USE) ? 0 : 1);
}

void SculptureWindow::DrawQuickRender() {
    // With the Material window's preview armed, this render starts it: the view (or the
    // band) is drawn again after each of the window's edits until the preview ends.
    const bool previewed = RunMaterialPreview(this, [](Window* view) {
        auto* sculpture = dynamic_cast<SculptureWindow*>(view);
        if (!sculpture) return false;
        sculpture->SplineEditWindow::DrawQuickRender();
        return true;
    });
    if (!previewed) SplineEditWindow::DrawQuickRender();
}

void SculptureWindow::RedrawRegion() {
    if (GetToolMode() == kToolQuick) {
        DrawQuickRender();
    } else {
        Redraw(0);
    }
}
