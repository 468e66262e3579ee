/*
 * Keeps a document window's view on screen: its rectangle, its frame picture, the guide markers in
 * the ruler strips and the dragged rubber band. OnPaint either shows the finished frame again or
 * calls Redraw, while OnSize fits the view and the frame to the client area. Marker drags and
 * rubber bands run begin, track, end and draw in XOR, so an outline has to be drawn again at its
 * old place before its coordinates change. The dragged marker, the render target and the count of
 * running paints are shared by all windows. BeginRenderView and EndRenderView bracket drawing into
 * another device context, and in between paints, rulers and markers draw nothing.
 */
#include "foundation/views/view_window.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/messages.h"
#include "imaging/abort_poll.h"
#include "imaging/image_cache.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"

namespace {
// Points into a marker list and owns nothing. RemoveMarker and ClearAllMarkers reset it, so that a
// drag never goes on with a marker that has been freed.
GuideMarker* activeMarker = nullptr;
ViewStatusHook statusHook = nullptr;
Window* renderTarget = nullptr;
int viewPaints = 0;  // view paints under way (IsViewPaintUnderWay)
constexpr int kToolRender = 19;
constexpr int kToolRegionRender = 20;
constexpr std::uint32_t kRightButton = 0x01;
constexpr std::uint32_t kShift = 0x04;
constexpr int kMsgMarkerPosition = 577;  // "Position: %g units"
constexpr int kMsgMarkerPixel = 803;     // "Position: %d of %d pixels"
constexpr int kMsgBandSize = 578;        // "Width: %d, Height: %d"
}  // namespace

GuideMarker* GetActiveMarker() { return activeMarker; }
void SetActiveMarker(GuideMarker* marker) { activeMarker = marker; }
void SetViewStatusHook(ViewStatusHook hook) { statusHook = hook; }
void SetRenderTargetWindow(Window* window) { renderTarget = window; }
Window* GetRenderTargetWindow() { return renderTarget; }
bool IsViewPaintUnderWay() { return viewPaints > 0; }

// Answers for the active child window. When there is none, or it is not a document window, frame 1
// stands in.
float GetCurrentFrame() {
    auto* document = dynamic_cast<DocumentWindow*>(GetActiveChildWindow());
    return document ? document->GetCurrentFrame() : 1.0f;
}

// Returns the address of the list's head, so that callers can also change the first entry. The
// camera view's list does not come from the block and is found without one; a fixed view with no
// block, or any other number, gives null.
GuideMarker** DocumentMarkerList(MarkerBlock* block, int view) {
    if (view == kCameraView) return CameraMarkerList();
    if (view >= 0 && view < kFixedViews && block) return &block->heads[view];
    return nullptr;
}

ViewWindow::ViewWindow() { SetViewNumber(0); }

void ViewWindow::OnPaint() {
    // A render run is drawing through the window: it is drawn again when the run ends.
    if (renderView_) return;
    RealizePalette();
    // A paint served while a trace runs (its poll lets paints through) shows what the view
    // has: drawn again, it would trace or change what the trace is reading.
    if (IsTraceInputHeld()) {
        if (dc_ && frame_.HasFrameBuffer()) frame_.BlitFrameBuffer(dc_);
        return;
    }
    const int mode = GetToolMode();
    // With the Render or Preview tool the renderer owns the view: what it drew last is shown
    // again. A window that has no picture yet (just opened, say a scene opened with the
    // Preview tool chosen, or resized, which lets its picture go) draws its own view instead
    // of staying black until the next click.
    if ((mode == kToolRender || mode == kToolRegionRender) && frame_.HasFrameBuffer()) {
        if (dc_) frame_.BlitFrameBuffer(dc_);
        return;
    }
    // The drawing knows it serves a paint: a shaded view refused memory is not asked again
    // for every uncovering, and says so outside the paint (view_redraw.h). Counted down on
    // every way out, memory the answer is refused too.
    struct PaintUnderWay {
        // A count and not a flag: a paint nested in another leaves the outer one still marked when
        // it ends.
        int& own;
        explicit PaintUnderWay(int& counter) : own(counter) {
            ++own;
            ++viewPaints;
        }
        ~PaintUnderWay() {
            --own;
            --viewPaints;
        }
    } painting(painting_);
    Redraw(0);
}

void ViewWindow::OnSize() {
    RECT c{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &c);
    // The ruler strips take the left and top five pixels while markers show; the view the
    // renderer draws into has no strips.
    int inset = ShowMarkersOn() ? kRulerStrip : 0;
    if (GetToolMode() == kToolRender && GetRenderTargetWindow() == this) inset = 0;
    // The edges are inclusive, hence the - 1: a client area of 800 by 600 with strips of 5 gives
    // left 5, top 5, right 799, bottom 599.
    SetViewRect(&view_, c.left + inset, c.top + inset, c.right - 1, c.bottom - 1);
    frame_.SetRect(view_.left, view_.top, view_.right, view_.bottom);
    DocumentWindow::OnSize();
}

// When CanClose refuses, the window stays open, so a caller closing several windows cannot count
// on this one being gone.
void ViewWindow::OnClose() {
    if (CanClose()) DestroyMdiChild(hwnd_);
}

void ViewWindow::CopyViewFrom(DocumentWindow* other) {
    DocumentWindow::CopyViewFrom(other);
    if (other && other != this) {
        view_.width = other->View().width;
        view_.height = other->View().height;
    }
}

Rotoscope* ViewWindow::GetRotoscope() { return nullptr; }

int ViewWindow::LoadTemplate() {
    Rotoscope* t = GetRotoscope();
    if (!t || t->picture.empty()) return 0;
    // A first frame of 0 or less is asked for as frame 1. The result only tells whether the
    // picture could be had.
    return GetImage(t->picture, t->frames[1] > 0 ? t->frames[1] : 1, kLoadPlainRows) ? 1 : 0;
}

void ViewWindow::ClearTemplate() {
    // The whole record goes back to its defaults, scale and placement included, not just the
    // picture's name.
    if (Rotoscope* t = GetRotoscope()) *t = Rotoscope();
}

Vec3 ViewWindow::GetViewAngles() { return Vec3(0, 0, 0); }
GuideMarker** ViewWindow::GetMarkerList(int) { return nullptr; }
void ViewWindow::ApplyViewSettings(HWND, int) {}
int ViewWindow::PreferencesDialog(DlgMessage*) { return 0; }
void ViewWindow::FillTopBar() {}
void ViewWindow::FillToolsPanel() {}
void ViewWindow::FillInfoPanel() {}
void ViewWindow::FillAttributesPanel() {}
void ViewWindow::RefreshPreview() {}
// The grid covers the view rectangle as it is now. OnSize does not touch it, so after a resize it
// matches the view only once it is allocated again.
void ViewWindow::AllocCellGrid() { cells_.Alloc(view_.left, view_.top, view_.right, view_.bottom); }
void ViewWindow::FreeCellGrid() { cells_.Free(); }
int ViewWindow::WriteCell(int x, int y, float depth, int id) {
    // The id is cut to 16 bits: 65537 would be stored as 1, so ids have to stay below 65536 to be
    // told apart.
    return cells_.Insert(x, y, depth, static_cast<std::uint16_t>(id));
}
int ViewWindow::ReservedOperation() { return 1; }
void ViewWindow::EnterRenderMode() {}
float ViewWindow::GetRenderStartFrame() { return 0.0f; }
float ViewWindow::GetRenderEndFrame() { return 0.0f; }
int ViewWindow::BuildRenderScene() { return 1; }
float ViewWindow::SceneAmbient() { return 0; }
void ViewWindow::CreatePanels() {}
void ViewWindow::RefreshPanels() {}
void ViewWindow::DestroyPanels() {}
void ViewWindow::WriteWindowState(std::FILE*) {}
void ViewWindow::SaveWindowState(SnapshotRecord* record) {
    record->viewNumber = view_.viewNumber;
    PlacementToRecord(hwnd_, record);
    // This is the member function, giving this window's own frame; the free function of the same
    // name asks the active window.
    record->currentFrame = GetCurrentFrame();
    // Stored by position, so whatever reads the record back must keep this order. The eye distance
    // is saved beside the perspective because the perspective is 0 while it is switched off.
    const float floats[6] = {view_.panX, view_.panY, view_.scale, view_.perspective, view_.aspect, eyeDistance_};
    for (int i = 0; i < 6; ++i) record->viewFloats[i] = floats[i];
}

// Ctrl with 1 to 9 asks for snapshots 0 to 8: '3' - '1' is 2. Other keys, Ctrl+0 among them, go on
// to Window::OnKeyDown.
void ViewWindow::OnKeyDown(int key) {
    // Ctrl+Shift with a digit is the window's own key (Twin and Quad View), not a snapshot.
    if ((GetInputStateWord() & (kInputCtrl | kInputShift)) == kInputCtrl && key >= '1' && key <= '9') {
        // The recall closes this window: it runs once this key is done with.
        PostSnapShotRecall(key - '1');
        return;
    }
    Window::OnKeyDown(key);
}
float ViewWindow::GetSceneDepth() { return 0.0f; }

// Switching off clears the perspective but keeps eyeDistance_, so switching on again returns to
// the last distance. A distance of 0 means none has been chosen yet.
void ViewWindow::ApplyBirdsEyePerspective(bool on) {
    if (view_.viewNumber != 6) return;
    if (!on) {
        view_.perspective = 0;
        eyeDepth_ = 0;
        return;
    }
    if (eyeDistance_ == 0.0f) eyeDistance_ = -600.0f;
    view_.perspective = eyeDistance_;
    // Measured from the scene's depth: with the first distance of -600 and a depth of 50, the eye
    // lies at -650.
    eyeDepth_ = eyeDistance_ - GetSceneDepth();
}

namespace {
int ResetOne(Window* w, void*) {
    if (auto* view = dynamic_cast<ViewWindow*>(w)) view->ResetViewRect();
    return 1;
}
}  // namespace

// Only the view rectangles change. The frames keep their size and nothing is drawn until the
// windows are redrawn.
void RecomputeAllViewRects() { ForEachViewWindow(0, nullptr, nullptr, ResetOne); }
void* ViewWindow::GetAction() { return nullptr; }
void ViewWindow::RestoreUndoState() {}
int ViewWindow::SaveUndoState(int) { return 0; }
void ViewWindow::PeakSelection() {}
void ViewWindow::SmoothSelection() {}
void ViewWindow::RedrawRegion() { Redraw(0); }

void ViewWindow::ShowStatusText(const std::string& text) {
    if (statusHook) statusHook(text);
}

namespace {
int RedrawOther(Window* w, void*) {
    w->Redraw(1);
    return 1;
}
}  // namespace

void ViewWindow::RedrawAllViews(Window* skip) {
    // Without a window to skip, this one is drawn first and then skipped in the round, so it is
    // not drawn twice.
    if (!skip) {
        Redraw(0);
        skip = this;
    }
    ForEachViewWindow(0, skip, nullptr, RedrawOther);
    // The other windows may have set their own transform while drawing; this window's becomes the
    // current one again.
    SetViewTransform(&viewTransform_);
}

// Takes the whole client area, strips included, and lifts the clip that DrawViewRulers leaves
// behind. ResetViewRect is the counterpart that leaves room for the strips.
int ViewWindow::ComputeViewRect() {
    SetClipRect(nullptr);
    RECT c{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &c);
    SetViewRect(&view_, c.left, c.top, c.right - 1, c.bottom - 1);
    return 1;
}

void ViewWindow::ResetViewRect() {
    RECT c{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &c);
    const int inset = ShowMarkersOn() ? kRulerStrip : 0;
    SetViewRect(&view_, c.left + inset, c.top + inset, c.right - 1, c.bottom - 1);
}

// Gives null while markers are hidden or when the view has no list. The new marker is not drawn
// here: the caller sets its position first and then draws it.
GuideMarker* ViewWindow::AddMarker(bool horizontal) {
    if (!ShowMarkersOn()) return nullptr;
    GuideMarker** list = CurrentMarkerList();
    return list ? PushMarker(list, horizontal) : nullptr;
}

void ViewWindow::RemoveMarker(GuideMarker* marker) {
    if (!ShowMarkersOn()) return;
    GuideMarker** list = CurrentMarkerList();
    if (!list || !marker) return;
    // The list is searched by address alone, without reading the marker, so a pointer that is not
    // in this view's list is turned away before anything is drawn or freed.
    bool listed = false;
    for (GuideMarker* m = *list; m; m = m->next) listed = listed || m == marker;
    if (!listed) return;
    // Erased while its position can still be read. The rulers come last, after the marker has left
    // the list, so that its arrow disappears too.
    DrawMarker(marker, 2);
    if (marker == activeMarker) activeMarker = nullptr;
    RemoveMarkerFromList(list, marker);
    DrawViewRulers();
}

void ViewWindow::ClearAllMarkers() {
    // CurrentMarkerList goes by the view number, so each view's number is set in turn and the real
    // one is put back at the end.
    const std::int16_t saved = view_.viewNumber;
    for (int view = 0; view <= kCameraView; ++view) {
        view_.viewNumber = static_cast<std::int16_t>(view);
        GuideMarker** list = CurrentMarkerList();
        if (!list) continue;
        // RemoveMarker does nothing while markers are hidden, so the loop would never empty the
        // list then; hidden lists are freed directly.
        if (ShowMarkersOn()) {
            while (*list) RemoveMarker(*list);
        } else {
            FreeMarkerList(list);
        }
    }
    view_.viewNumber = saved;
    activeMarker = nullptr;
}

// The unnamed argument has no effect: callers pass 1 to draw and 2 to erase, but both run the same
// XOR drawing. Calls must therefore come in pairs, with the same position and view.
void ViewWindow::DrawMarker(const GuideMarker* marker, int) {
    if (!ShowMarkersOn() || !marker || !dc_ || renderView_) return;
    const int rop = GetDrawMode();
    const COLORREF pen = PenColor();
    SetDrawMode(R2_XORPEN);
    // White under XOR inverts a pixel: black turns to white, and the second drawing turns it back
    // to black.
    SetPen(RGB(255, 255, 255));
    const int at = MarkerScreenPosition(view_, *marker);
    if (marker->flags & kMarkerHorizontal) {
        MoveTo(view_.left, at);
        LineTo(view_.right, at);
    } else {
        MoveTo(at, view_.top);
        LineTo(at, view_.bottom);
    }
    SetPen(pen);
    SetDrawMode(rop);
}

// Meant for a freshly drawn picture. Run twice over the same one, it would erase the lines it drew
// the first time.
void ViewWindow::DrawAllMarkers() {
    if (!ShowMarkersOn() || renderView_) return;
    if (GuideMarker** list = CurrentMarkerList())
        for (GuideMarker* m = *list; m; m = m->next) DrawMarker(m, 1);
}

void ViewWindow::DrawViewRulers() {
    if (!ShowMarkersOn() || !dc_ || renderView_) return;
    if (GetToolMode() == kToolRender && GetRenderTargetWindow() == this) return;
    RECT c{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &c);
    // The previous call left the clip inside the strips, where filling them would have no effect.
    SetClipRect(nullptr);
    const COLORREF pen = PenColor();
    const int rop = GetDrawMode();
    SetDrawMode(R2_COPYPEN);
    const HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    RECT top{0, 0, c.right, kRulerStrip};
    RECT left{0, 0, kRulerStrip, c.bottom};
    FillRect(dc_, &top, face);
    FillRect(dc_, &left, face);
    if (GuideMarker** list = CurrentMarkerList()) {
        for (GuideMarker* m = *list; m; m = m->next) {
            const int at = MarkerScreenPosition(view_, *m);
            const bool horizontal = (m->flags & kMarkerHorizontal) != 0;
            // An arrow pointing into the view, in the strip across the marker's line.
            auto pt = [&](int along, int across) {
                return horizontal ? POINT{across, at + along} : POINT{at + along, across};
            };
            // For a horizontal marker at 100 the tip pt(0, 4) is the point (4, 100), facing right;
            // for a vertical one it is (100, 4), facing down.
            const POINT outline[6] = {pt(-2, 0), pt(2, 0), pt(2, 2), pt(0, 4), pt(-2, 2), pt(-2, 0)};
            SetPen(RGB(0, 0, 0));
            DrawPolyline(6, outline);
            SetPen(GetSysColor(COLOR_BTNHIGHLIGHT));
            MoveTo(pt(-1, 1).x, pt(-1, 1).y);
            LineTo(pt(-1, 3).x, pt(-1, 3).y);
            SetPen(GetSysColor(COLOR_BTNSHADOW));
            MoveTo(pt(1, 1).x, pt(1, 1).y);
            LineTo(pt(1, 3).x, pt(1, 3).y);
        }
    }
    // The clip stays on after the return, so that later drawing keeps out of the strips.
    // DrawViewOverlays lifts it when it is done.
    RECT inside{kRulerStrip, kRulerStrip, c.right, c.bottom};
    SetClipRect(&inside);
    SetDrawMode(rop);
    SetPen(pen);
}

void ViewWindow::BeginMarkerDrag() {
    if (!ShowMarkersOn()) return;
    GuideMarker** list = CurrentMarkerList();
    // The top strip holds the vertical markers, the left strip the horizontal ones. In the corner,
    // where the strips meet, the top strip wins.
    const bool topStrip = mouseY_ <= kRulerStrip;
    // With Shift or the right button a press removes the marker under the mouse. No marker is made
    // active, so RulerMouseDown starts no drag.
    if (GetInputStateWord() & (kShift | kRightButton)) {
        if (!list) return;
        GuideMarker* m = topStrip ? FindMarkerNear(*list, view_, false, mouseX_) : FindMarkerNear(*list, view_, true, mouseY_);
        if (m) RemoveMarker(m);
        return;
    }
    float x, y;
    MouseToView(&x, &y, 0);
    GuideMarker* m = nullptr;
    if (list) m = topStrip ? FindMarkerNear(*list, view_, false, mouseX_) : FindMarkerNear(*list, view_, true, mouseY_);
    if (m) {
        // A marker picked up is already on screen and must be erased at its old position; a new
        // one has not been drawn yet.
        DrawMarker(m, 2);
    } else {
        m = AddMarker(!topStrip);
        if (!m) return;
    }
    // Kept in view units, not pixels, so the marker stays at its place in the scene when the view
    // is panned or zoomed.
    m->position = topStrip ? x : y;
    activeMarker = m;
    DrawMarker(m, 1);
    ShowMarkerPosition();
    DrawViewRulers();
}

void ViewWindow::TrackMarkerDrag() {
    if (!ShowMarkersOn() || !activeMarker) return;
    DrawMarker(activeMarker, 2);
    float x, y;
    MouseToView(&x, &y, 0);
    activeMarker->position = (activeMarker->flags & kMarkerHorizontal) ? y : x;
    DrawMarker(activeMarker, 1);
    ShowMarkerPosition();
    DrawViewRulers();
}

// Only the drag ends: the marker stays in its list and on screen.
void ViewWindow::EndMarkerDrag() {
    activeMarker = nullptr;
    ShowStatusText("");
}

bool ViewWindow::MarkerOutputPixel(const GuideMarker&, int*, int*) { return false; }

// The formats come from the string resources, so a changed text must keep its conversions: two
// integers for the pixel text, one floating-point number for the units.
void ViewWindow::ShowMarkerPosition() {
    if (!activeMarker) return;
    char text[96];
    int pixel = 0, size = 0;
    // The camera view counts in the output picture's pixels.
    if (view_.viewNumber == kCameraView && MarkerOutputPixel(*activeMarker, &pixel, &size))
        std::snprintf(text, sizeof text, ResString(kMsgMarkerPixel).Text(), pixel, size);
    else
        std::snprintf(text, sizeof text, ResString(kMsgMarkerPosition).Text(),
                      static_cast<double>(activeMarker->position));
    ShowStatusText(text);
}

void ViewWindow::BeginRenderView(const ViewGeometry& picture, HDC dc, GaContext context) {
    // A second call is ignored; otherwise saved_ would be overwritten with the render's own state
    // and the window's would be lost. Calls are not counted, so the first EndRenderView ends the
    // render.
    if (renderView_) return;
    saved_.view = view_;
    saved_.transform = viewTransform_;
    saved_.dc = dc_;
    saved_.pen = penColor_;
    saved_.context = block_.context;
    renderView_ = true;
    view_ = picture;
    dc_ = dc;
    block_.context = context;
    if (dc_) {
        SetPen(saved_.pen);
        SetDrawMode(R2_COPYPEN);
    }
}

void ViewWindow::EndRenderView() {
    if (!renderView_) return;
    // Has to run while dc_ is still the bitmap's context. GDI does not delete an object that is
    // selected, so a stock object takes its place first.
    if (dc_) {
        // The pen and brush the drawing left in the bitmap's context go with it.
        if (HGDIOBJ pen = SelectObject(dc_, GetStockObject(NULL_PEN))) DeleteObject(pen);
        if (HGDIOBJ brush = SelectObject(dc_, GetStockObject(HOLLOW_BRUSH))) DeleteObject(brush);
    }
    renderView_ = false;
    view_ = saved_.view;
    viewTransform_ = saved_.transform;
    dc_ = saved_.dc;
    block_.context = saved_.context;
    // The pen is set only after dc_ is the window's context again, otherwise it would go to the
    // bitmap's.
    if (dc_) SetPen(saved_.pen);
    SetViewTransform(&viewTransform_);
}

void ViewWindow::ComputeRenderView() {}

// Copies the view and narrows its rectangle alone, so scale and centre stay. In a view from 5 to
// 799, a selection from 700 to 900 gives 700 to 799; one from 900 to 950 leaves nothing and gives
// the whole view.
ViewGeometry ViewWindow::RenderSelection() const {
    ViewGeometry band = view_;
    const int left = std::max<int>(selectionLeft_, view_.left), top = std::max<int>(selectionTop_, view_.top);
    const int right = std::min<int>(selectionRight_, view_.right), bottom = std::min<int>(selectionBottom_, view_.bottom);
    // A band the view no longer holds (the window was made smaller) counts for what is left
    // of it; none at all leaves the whole view.
    if (left <= right && top <= bottom) {
        band.left = static_cast<std::int16_t>(left);
        band.top = static_cast<std::int16_t>(top);
        band.right = static_cast<std::int16_t>(right);
        band.bottom = static_cast<std::int16_t>(bottom);
    }
    return band;
}

// The corners may come in any order. They are stored unclipped, since RenderSelection clips them
// against the view as it is at the time of use.
void ViewWindow::SetRenderSelection(int left, int top, int right, int bottom) {
    selectionLeft_ = std::min(left, right);
    selectionRight_ = std::max(left, right);
    selectionTop_ = std::min(top, bottom);
    selectionBottom_ = std::max(top, bottom);
}

void ViewWindow::WriteViewMarkers(std::FILE* file) {
    const std::int16_t saved = view_.viewNumber;
    WriteViewMarkerLists(file, [&](int view) {
        view_.viewNumber = static_cast<std::int16_t>(view);
        return CurrentMarkerList();
    });
    view_.viewNumber = saved;
}

// Each marker is made in the list of the view number the reader passes in. The window's own number
// is put back even when reading fails.
int ViewWindow::ReadViewMarkers(std::FILE* file) {
    const std::int16_t saved = view_.viewNumber;
    const bool ok = ReadViewMarkerLists(file, [&](int view) {
        view_.viewNumber = static_cast<std::int16_t>(view);
        return AddMarker(true);
    });
    view_.viewNumber = saved;
    return ok ? 1 : 0;
}

// Walks the four sides and ends at the anchor. Under XOR the same walk with unchanged corners
// takes the outline away again.
void ViewWindow::DrawBandOutline() {
    MoveTo(bandAnchorX_, bandAnchorY_);
    LineTo(bandX_, bandAnchorY_);
    LineTo(bandX_, bandY_);
    LineTo(bandAnchorX_, bandY_);
    LineTo(bandAnchorX_, bandAnchorY_);
}

void ViewWindow::BeginRubberBand() {
    if (!(GetInputStateWord() & (kShift | kRightButton))) return;
    bandAnchorX_ = bandX_ = mouseX_;
    bandAnchorY_ = bandY_ = mouseY_;
    bandSavedRop_ = GetDrawMode();
    // The XOR mode stays on until EndRubberBand restores the saved one, because every
    // TrackRubberBand relies on it.
    SetDrawMode(R2_XORPEN);
    DrawBandOutline();
}

void ViewWindow::TrackRubberBand() {
    DrawBandOutline();
    bandX_ = mouseX_;
    bandY_ = mouseY_;
    DrawBandOutline();
    char text[64];
    // Both end pixels count: an anchor at 10 and the mouse at 14 make a width of 5.
    std::snprintf(text, sizeof text, ResString(kMsgBandSize).Text(), std::abs(bandX_ - bandAnchorX_) + 1,
                  std::abs(bandY_ - bandAnchorY_) + 1);
    ShowStatusText(text);
}

void ViewWindow::EndRubberBand() {
    // The last outline goes before the mode is restored and the region drawn; afterwards it could
    // no longer be undone by XOR.
    DrawBandOutline();
    const ViewGeometry whole = view_;
    int left = std::min(bandAnchorX_, bandX_), right = std::max(bandAnchorX_, bandX_);
    int top = std::min(bandAnchorY_, bandY_), bottom = std::max(bandAnchorY_, bandY_);
    // Clipped to the view, so a drag beyond the window draws no more than the view holds, and the
    // values fit the 16-bit fields. A band wholly outside ends with left past right or top past
    // bottom and draws nothing.
    left = std::max(left, static_cast<int>(whole.left));
    top = std::max(top, static_cast<int>(whole.top));
    right = std::min(right, static_cast<int>(whole.right));
    bottom = std::min(bottom, static_cast<int>(whole.bottom));
    SetDrawMode(bandSavedRop_);
    ShowStatusText("");
    if (left <= right && top <= bottom) {
        // Only the band's rectangle changes; the centre stays, so the view does not move.
        view_.left = static_cast<std::int16_t>(left);
        view_.top = static_cast<std::int16_t>(top);
        view_.right = static_cast<std::int16_t>(right);
        view_.bottom = static_cast<std::int16_t>(bottom);
        const bool assist = (GetGraphicsAssistFlags() & GA_USE) && GetToolMode() == kToolRegionRender;
        if (assist) {
            RECT c{0, 0, 0, 0};
            if (hwnd_) GetClientRect(hwnd_, &c);
            // The plug-in counts rows from the bottom of the client area.
            GraphicsAssistSetViewport(dc_, AssistContext(), left, c.bottom - bottom - 1, right - left + 1, bottom - top + 1);
        }
        RedrawRegion();
        // The whole view has to be back before SetAssistViewport, which would otherwise run while
        // view_ still holds the band.
        view_ = whole;
        if (assist) SetAssistViewport();
    }
    ResetViewRect();
}
