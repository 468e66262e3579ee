// The view tools every editing window shares, each one drag from button down to button up:
// Turn (the bird's eye view), Zoom (by dragging, by an area, the perspective's eye distance
// or the template's size) and Move (pan, or the template); the template picture behind the
// view, the guide markers dragged out of the ruler strips, and the twin and quad layouts.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/math/view_transform.h"
#include "foundation/views/edit_window.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "imaging/image_cache.h"

namespace {

constexpr COLORREF kAreaColour = 0xFFFFFF;
// The perspective's eye never comes nearer than this.
constexpr float kNearestEye = -10.0f;
constexpr float kMinTemplateScale = 0.001f;
// The Render tool: the view rendered as the render settings ask, or a band's part of it.
constexpr int kRenderTool = 19;
// A bit of a window's state word: the window belongs to the layout being made. Not bit 0 or
// 1: a resize rewrites those (minimized, maximized), and restoring the window that makes the
// layout would take it out of its own layout (a Direction layout then minimized it).
constexpr std::uint16_t kLayoutBit = 0x0004;

bool RightOrShift() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }
bool CtrlHeld() { return (GetInputStateWord() & kInputCtrl) != 0; }

BirdsEyePerspectiveQuery g_perspectiveQuery = nullptr;

}  // namespace

void SetBirdsEyePerspectiveQuery(BirdsEyePerspectiveQuery query) { g_perspectiveQuery = query; }
bool BirdsEyePerspectiveOn() { return g_perspectiveQuery && g_perspectiveQuery(); }

Rotoscope* EditWindow::ShownTemplate() {
    Rotoscope* t = GetRotoscope();
    return t && !t->picture.empty() ? t : nullptr;
}

void EditWindow::SetViewPoint(int view) {
    if (view < 0 || view > kBirdsEyeView) return;
    SetCurrentView(view);
    ComputeViewOrientation();
    if (view == kBirdsEyeView && BirdsEyePerspectiveOn()) ApplyBirdsEyePerspective(true);
    SetView(view);
    fixedView_ = view != kBirdsEyeView;
    Redraw(0);
    pictureMark_ = 0;
}

bool EditWindow::ViewToolDown() {
    switch (GetToolMode()) {
        case kToolModeZoom: ZoomToolDown(); return true;
        case kToolModeMove: MoveToolDown(); return true;
        case kToolModeTurn: TurnToolDown(); return true;
        default: return false;
    }
}

bool EditWindow::ViewToolMove() {
    switch (viewTool_) {
        case kZoomViewTool: ZoomToolMove(); return true;
        case kMoveViewTool: MoveToolMove(); return true;
        case kTurnViewTool: TurnToolMove(); return true;
        default: return false;
    }
}

bool EditWindow::ViewToolUp() {
    const int tool = viewTool_;
    if (tool == kNoViewTool) return false;
    viewTool_ = kNoViewTool;
    if (GetCapture() == hwnd_) ReleaseCapture();
    switch (tool) {
        case kZoomViewTool:
            ZoomToolUp();
            BackToEditMode();
            break;
        case kTurnViewTool: TurnToolUp(); break;
        default:
            SetAbortDragFlag(false);
            pictureMark_ = 0;
            // Drawn once more without the drag's dots.
            Redraw(0);
            break;
    }
    return true;
}

void EditWindow::StartViewTool(int tool) {
    viewTool_ = tool;
    toolStartX_ = toolStartX2_ = areaX_ = mouseX_;
    toolStartY_ = areaY_ = mouseY_;
    SetCapture(hwnd_);
}

void EditWindow::PreparePerspective() {
    // The eye stands its distance before the scene's middle (the first time 600 units).
    if (eyeDistance_ == 0.0f) eyeDistance_ = -600.0f;
    ViewWindow::ApplyBirdsEyePerspective(true);
    ComputeViewOrientation();
}

// --- Turn ---------------------------------------------------------------------------------

void EditWindow::TurnToolDown() {
    StartViewTool(kTurnViewTool);
    // The bird's eye view keeps the pan and zoom of the view it is entered from.
    SetCurrentView(kBirdsEyeView);
    fixedView_ = false;
    startAngles_ = turnAngles_;
    ComputeViewOrientation();
    SetView(kBirdsEyeView);
    SetAbortDragFlag(true);
    turnDepth_ = GetSceneDepth();
    if (BirdsEyePerspectiveOn()) PreparePerspective();
    Redraw(0);
}

void EditWindow::TurnToolMove() {
    // One degree a pixel: up and down turn about the view's x axis; across turns the second
    // angle, or the third with Ctrl, Shift or the right button, each from where it was when
    // the mouse began to work on it.
    Vec3 angles = turnAngles_;
    angles.x = startAngles_.x + static_cast<float>(mouseY_ - toolStartY_);
    if (GetInputStateWord() & (kInputCtrl | kInputShift | kInputRight)) {
        angles.z = startAngles_.z + static_cast<float>(mouseX_ - toolStartX2_);
        startAngles_.y = angles.y;
        toolStartX_ = mouseX_;
    } else {
        angles.y = startAngles_.y + static_cast<float>(mouseX_ - toolStartX_);
        startAngles_.z = angles.z;
        toolStartX2_ = mouseX_;
    }
    TurnViewAbout(angles, &turnDepth_);
    Redraw(0);
}

void EditWindow::TurnToolUp() {
    SetAbortDragFlag(false);
    savedTurnAngles_ = turnAngles_;
    pictureMark_ = 0;
    Redraw(0);  // without the drag's dots
}

// --- Zoom ---------------------------------------------------------------------------------

void EditWindow::ZoomToolDown() {
    StartViewTool(kZoomViewTool);
    if (BirdsEyePerspectiveOn() && view_.viewNumber == kBirdsEyeView) {
        turnDepth_ = GetSceneDepth();
        PreparePerspective();
        zoomUnit_ = eyeDistance_ * 0.01f;
        startDistance_ = eyeDistance_;
    }
    startScale_ = view_.scale;
    if (Rotoscope* t = ShownTemplate()) startTemplateScale_ = t->scale;
    area_ = RightOrShift() && !CtrlHeld();
    if (area_) {
        savedRop_ = GetDrawMode();
        DrawArea();
    } else {
        SetAbortDragFlag(true);
    }
}

void EditWindow::DrawArea() {
    const COLORREF pen = PenColor();
    SetDrawMode(R2_XORPEN);
    SetPen(kAreaColour);
    SelectHollowBrush();
    DrawRectangle(std::min(toolStartX_, areaX_), std::min(toolStartY_, areaY_), std::max(toolStartX_, areaX_) + 1,
                  std::max(toolStartY_, areaY_) + 1);
    SetPen(pen);
}

void EditWindow::ZoomToolMove() {
    const std::uint32_t input = GetInputStateWord();
    if ((input & kInputCtrl) && (input & kInputShift) && !area_ && BirdsEyePerspectiveOn() &&
        view_.viewNumber == kBirdsEyeView) {
        // The eye comes nearer as the mouse goes right; never nearer than 10 units.
        float distance = startDistance_ + static_cast<float>(toolStartX_ - mouseX_) * zoomUnit_;
        if (distance > kNearestEye) {
            distance = kNearestEye;
            startDistance_ = distance;
            toolStartX_ = mouseX_;
        }
        eyeDistance_ = distance;
        view_.perspective = distance;
        eyeDepth_ = distance - turnDepth_;
        ComputeViewOrientation();
        Redraw(0);
        return;
    }
    if ((input & kInputCtrl) && !area_) {
        if (Rotoscope* t = ShownTemplate()) {
            float scale = startTemplateScale_ + static_cast<float>(mouseX_ - toolStartX_) * 0.01f;
            if (scale < kMinTemplateScale) {
                scale = kMinTemplateScale;
                startTemplateScale_ = scale;
                toolStartX_ = mouseX_;
            }
            t->scale = scale;
            Redraw(0);
            return;
        }
    }
    if (area_) {
        DrawArea();
        areaX_ = mouseX_;
        areaY_ = mouseY_;
        DrawArea();
        return;
    }
    // The zoom grows with the square of the distance from the view's left edge.
    if (toolStartX_ == view_.left) return;
    const float r = static_cast<float>(mouseX_ - view_.left) / static_cast<float>(toolStartX_ - view_.left);
    // The zoom stops where the view could no longer draw its middle exactly.
    view_.scale = LimitZoomToPan(std::max(startScale_ * r * r, kMinViewScale), view_.panX, view_.panY, view_.aspect);
    KeepViewInRange(&view_);
    Redraw(0);
}

void EditWindow::ZoomToolUp() {
    SetAbortDragFlag(false);
    pictureMark_ = 0;
    if (!area_) {
        Redraw(0);  // without the drag's dots
        return;
    }
    DrawArea();
    SetDrawMode(savedRop_);
    area_ = false;
    ZoomToArea(toolStartX_, toolStartY_, areaX_, areaY_);
    Redraw(0);
}

bool EditWindow::ZoomToArea(int x0, int y0, int x1, int y1) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const int w = x1 - x0, h = y1 - y0;
    // An area without width or height has no zoom to give: the view stays.
    if (w <= 0 || h <= 0) return false;
    view_.panX += static_cast<float>(view_.centerX - (x0 + x1) / 2) / view_.scale;
    view_.panY += static_cast<float>((y0 + y1) / 2 - view_.centerY) / (view_.scale * view_.aspect);
    // The area's wider side, in the view's proportions, fills the view.
    const float factor = static_cast<float>(w) * view_.bottom <= static_cast<float>(h) * view_.right
                             ? static_cast<float>(view_.bottom - view_.top + 1) / static_cast<float>(h)
                             : static_cast<float>(view_.right - view_.left + 1) / static_cast<float>(w);
    view_.scale = LimitZoomToPan(std::max(view_.scale * factor, kMinViewScale), view_.panX, view_.panY, view_.aspect);
    KeepViewInRange(&view_);
    pictureMark_ = 0;
    return true;
}

// --- Move ---------------------------------------------------------------------------------

void EditWindow::MoveToolDown() {
    StartViewTool(kMoveViewTool);
    startPanX_ = std::trunc(view_.panX);
    startPanY_ = std::trunc(view_.panY);
    if (Rotoscope* t = ShownTemplate()) {
        startTemplateX_ = t->placement[0];
        startTemplateY_ = t->placement[1];
    }
    SetAbortDragFlag(true);
}

void EditWindow::MoveToolMove() {
    Rotoscope* t = CtrlHeld() ? ShownTemplate() : nullptr;
    if (t) {
        t->placement[0] = static_cast<std::int32_t>(startTemplateX_ + (toolStartX_ - mouseX_) / view_.scale);
        t->placement[1] = static_cast<std::int32_t>(startTemplateY_ + (mouseY_ - toolStartY_) / view_.scale);
    } else {
        view_.panX = startPanX_ + static_cast<float>(mouseX_ - toolStartX_) / view_.scale;
        view_.panY = startPanY_ + static_cast<float>(toolStartY_ - mouseY_) / (view_.scale * view_.aspect);
        KeepViewInRange(&view_);
    }
    Redraw(0);
}

// --- Template and markers -----------------------------------------------------------------

void EditWindow::DrawTemplate() {
    Rotoscope* t = GetRotoscope();
    if (!t || t->picture.empty() || !(t->scale > 0)) return;
    // A picture sequence shows the picture of the window's frame: a Skeletal, Muscle or Spine
    // window stepping through its action steps through the sequence too.
    const Image* picture = RotoscopePicture(*t, this->GetCurrentFrame());
    if (!picture) return;
    const TemplatePlacement p = PlaceTemplate(*t, picture->width, picture->height, view_.scale, view_.panX, view_.panY,
                                              view_.centerX, view_.centerY);
    PaintBackdropPicture(*picture, p, view_.left, view_.top, view_.right, view_.bottom,
                         [&](int x, int y, std::uint32_t rgba) { frame_.SetFrameBufferPixel(x, y, rgba & 0xFFFFFFu); });
}

void EditWindow::DrawViewOverlays() {
    DrawViewRulers();
    DrawAllMarkers();
    // The rulers leave the device context clipped to the view as the window is now; the
    // next repaint after a resize must reach the whole of it.
    SetClipRect(nullptr);
}

bool EditWindow::RulerMouseDown() {
    if (!HasDocument() || !ShowMarkersOn() || DragRunning()) return false;
    if (mouseY_ > kRulerStrip && mouseX_ >= kRulerStrip) return false;
    const int before = CountMarkers(GetMarkerList(view_.viewNumber) ? *GetMarkerList(view_.viewNumber) : nullptr);
    BeginMarkerDrag();
    if (GetActiveMarker()) {
        markerDrag_ = true;
        SetCapture(hwnd_);
    }
    GuideMarker** list = GetMarkerList(view_.viewNumber);
    // Markers are stored with the document: a new, moved or removed one is a change to save.
    if (markerDrag_ || CountMarkers(list ? *list : nullptr) != before) MarkersChanged();
    return true;
}

bool EditWindow::RulerMouseMove() {
    if (!markerDrag_) return false;
    if (GetActiveMarker()) TrackMarkerDrag();
    return true;
}

bool EditWindow::RulerMouseUp() {
    if (!markerDrag_) return false;
    markerDrag_ = false;
    EndMarkerDrag();
    if (GetCapture() == hwnd_) ReleaseCapture();
    // The other windows on the document show the marker where it was dropped.
    RedrawAll(0);
    return true;
}

// --- Twin and quad views ------------------------------------------------------------------

void EditWindow::SetLayoutMark(bool on) {
    if (on) {
        state_ |= kLayoutBit;
    } else {
        state_ &= static_cast<std::uint16_t>(~kLayoutBit);
    }
}

namespace {

bool StillOpen(const Window* window) {
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window == window) return true;
    return false;
}

// Every view window that `keep` does not keep closes through its close operation (each
// asking about its changes). Gathered first: a window closing leaves the list, and may take
// a later one with it.
void CloseViewWindowsBut(const std::function<bool(Window*)>& keep) {
    std::vector<Window*> closing;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->UsesGraphicsAssist() && !keep(n->window)) closing.push_back(n->window);
    for (Window* w : closing)
        if (StillOpen(w)) w->OnClose();
}

}  // namespace

void CloseAllButDirectionWindow(Window* asking) {
    // One Direction window stays to hold the scene: the one asking when it is one.
    Window* direction = asking && asking->Kind() == kKindDirection ? asking : FindWindowOfKind(kKindDirection);
    CloseViewWindowsBut([&](Window* w) { return w == direction; });
    if (direction && StillOpen(direction) && direction->Handle()) MaximizeWindow(direction->Handle());
}

bool EditWindow::ArrangeLayout(const int* views, int count, const std::function<EditWindow*(int view)>& open) {
    SetLayoutMark(true);
    // Every view window but those of the layout closes; a Direction window that is the only
    // one of its kind stays (and is minimized below).
    CloseViewWindowsBut([](Window* w) {
        return (w->State() & kLayoutBit) || (w->Kind() == kKindDirection && w->IsOnlyWindowOfKind());
    });
    SetViewPoint(views[0]);
    std::vector<EditWindow*> made{this};
    bool all = true;
    // Every window is tried, so that a failure leaves as many views as could be had.
    for (int i = 1; i < count; ++i) {
        EditWindow* w = open(views[i]);
        if (w) {
            w->SetLayoutMark(true);
            made.push_back(w);
        } else {
            all = false;
        }
    }
    RestoreWindow(hwnd_);
    // A Direction window kept out of a layout of other kinds makes room; one of the layout
    // stays.
    if (Window* direction = FindWindowOfKind(kKindDirection))
        if (!(direction->State() & kLayoutBit)) MinimizeWindow(direction->Handle());
    TileChildrenVertically();
    for (EditWindow* w : made) w->SetLayoutMark(false);
    return all;
}

// --- The Preview tool -----------------------------------------------------------------------------

bool EditWindow::PreviewToolDown() {
    if (GetToolMode() != kToolModeQuickRender) return false;
    if (RightOrShift()) {
        BeginRubberBand();
        previewBand_ = true;
    } else {
        DrawQuickRender();
    }
    return true;
}

bool EditWindow::PreviewToolMove() {
    if (!previewBand_) return false;
    TrackRubberBand();
    return true;
}

bool EditWindow::PreviewToolUp() {
    if (!previewBand_) return GetToolMode() == kToolModeQuickRender;
    previewBand_ = false;
    EndRubberBand();
    return true;
}

// --- The Render tool ------------------------------------------------------------------------------

bool EditWindow::RenderToolDown() {
    if (GetToolMode() != kRenderTool) return false;
    if (RightOrShift()) {
        BeginRubberBand();
        renderBand_ = true;
    } else {
        DrawRenderedView();
    }
    return true;
}

bool EditWindow::RenderToolMove() {
    if (!renderBand_) return false;
    TrackRubberBand();
    return true;
}

bool EditWindow::RenderToolUp() {
    if (!renderBand_) return GetToolMode() == kRenderTool;
    renderBand_ = false;
    EndRubberBand();
    return true;
}
