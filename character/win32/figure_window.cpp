/*
 * Gives the windows that show one figure their common behaviour: choosing a segment, setting the
 * view, picking, dragging a segment's placement and drawing the segment tree. The selection, the
 * view guides and the changed and repose flags lie on the figure, so its windows share them, while
 * camera, drag and frame buffer belong to each window. An edit only raises the repose flag;
 * drawing, picking and measuring call PoseIfNeeded before they read posed positions. A drag runs
 * through SegmentToolDown, SegmentToolMove and SegmentToolUp, with segmentTool_ nonzero between
 * the first and the last. Redraw tries the quick-locked shaded picture first and otherwise lays
 * lines, or a plug-in's models, over a cleared background.
 */
#include "character/win32/figure_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "character/figure_edit.h"
#include "character/figure_tools.h"
#include "character/pose.h"
#include "character/primitive_segment.h"
#include "foundation/frame/program_settings.h"
#include "model/patch/board_patch_list.h"
#include "foundation/gassist/graphics_assist.h"
#include "modelling/win32/point_drawing.h"
#include "foundation/views/view_lines.h"
#include "character/win32/scene_figures.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "materials/win32/material_panel.h"
#include "modelling/board_drawing.h"
#include "modelling/win32/segment_drawing.h"
#include "modelling/win32/view_snapshot.h"
#include "render/preview/win32/view_pick.h"

namespace {

// COLORREF holds blue in the high byte and red in the low one (0x00BBGGRR), so 0xFFFF00 is full
// blue and green, and 0x0000FF is red.
constexpr COLORREF kSegmentColour = 0xFFFF00;   // cyan: the window's own pen
constexpr COLORREF kCurrentColour = 0x0000FF;   // red
constexpr COLORREF kSubtreeColour = 0xFF00FF;   // magenta
constexpr COLORREF kPivotColour = 0xFFFFFF;     // white
// Takes the place of the model, pivot and axis colours when the mode is kFigureErase.
constexpr COLORREF kErased = 0x000000;
constexpr COLORREF kAxisYColour = 0x00FFFF;     // yellow
constexpr COLORREF kAxisZColour = 0x00FF00;     // green
constexpr COLORREF kParentAxisColour = 0xC0C0C0;
constexpr COLORREF kGroundColour = 0xC0C0C0;
// The ground lines run this far to each side of the origin.
constexpr float kGroundReach = 32000.0f;
constexpr float kAssistAmbient = 0.3f;

// A function-local static is built on the first call, so the hook can be set even while other
// files' static objects are still being initialised.
FigureSegmentDrawHook& DrawHook() {
    static FigureSegmentDrawHook hook;
    return hook;
}

// All four edges count as inside: right and bottom are the last pixels of the view, which is why
// Redraw takes its width as right - left + 1.
bool InsideView(const ViewGeometry& v, int x, int y) {
    return x >= v.left && x <= v.right && y >= v.top && y <= v.bottom;
}

// Treats the vector as a direction: with the translation zeroed in a copy, TransformPoint applies
// only the turning part. With the translation left in, the result would be a place and could not
// be added to a pivot as an offset.
Vec3 Turned(const Transform& t, const Vec3& v) {
    Transform r = t;
    r.t = Vec3();
    Vec3 out = v;
    TransformPoint(r, &out);
    return out;
}

}  // namespace

// One hook serves all figure windows, and a new one replaces the last. DrawSegmentBranch asks it
// first for each model it draws outside erase mode; when it answers true, the built-in drawing of
// that segment is skipped.
void SetFigureSegmentDrawHook(FigureSegmentDrawHook hook) { DrawHook() = std::move(hook); }

// A kind of 0 accepts both window kinds. The filter on Kind() must stay ahead of the static_cast,
// which is valid only for these two kinds. The result is a list of its own, so a caller can redraw
// the windows without walking the registry's links meanwhile.
std::vector<FigureWindow*> FigureWindowsOf(const Figure* figure, int kind) {
    std::vector<FigureWindow*> out;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        Window* w = n->window;
        if (!w || (w->Kind() != kKindCharacter && w->Kind() != kKindSkeletal)) continue;
        if (kind && w->Kind() != kind) continue;
        auto* f = static_cast<FigureWindow*>(w);
        if (f->GetFigure() == figure) out.push_back(f);
    }
    return out;
}

FigureWindow::FigureWindow() { ResetViewCamera(); }

// Null without a figure, before its view guides have been made, or when nothing is chosen; callers
// have to allow for all three.
Segment* FigureWindow::CurrentSegment() const {
    return figure_ && figure_->viewGuides ? figure_->viewGuides->currentSegment : nullptr;
}

// Makes the view guides on first use, since the selection is stored there. If they cannot be made
// the choice is dropped and CurrentSegment keeps answering null.
void FigureWindow::SetCurrentSegment(Segment* segment) {
    if (figure_ && InitFigureViewGuides(figure_)) figure_->viewGuides->currentSegment = segment;
}

// The segment is stored first because the repaint reads it back through CurrentSegment to choose
// colours. Passing null clears the selection.
void FigureWindow::SelectSegment(Segment* segment) {
    SetCurrentSegment(segment);
    RefreshSelectionInfo();
    RepaintFigureViews();
}

// Answers true when the key is used up, even if it changed nothing, as a bracket does with no
// figure. A digit without Ctrl posts its axis button, so '3' posts axisButtons[2]; with Ctrl it
// falls through and answers false. Numpad 1 is taken only while there is a camera view.
bool FigureWindow::SharedFigureKey(int key, bool ctrl, const int (&axisButtons)[9]) {
    if (key == VK_OEM_4 || key == VK_OEM_6) {  // [ and ]
        if (!figure_) return true;
        Segment* parent = nullptr;
        Segment* s = key == VK_OEM_6 ? SelectNextSegment(figure_, CurrentSegment(), &parent)
                                     : SelectPreviousSegment(figure_, CurrentSegment(), &parent);
        // A null answer leaves the selection where it was.
        if (s) SelectSegment(s);
        return true;
    }
    if (key >= '1' && key <= '9' && !ctrl) {
        PostCommand(axisButtons[key - '1']);
        return true;
    }
    static const struct {
        int key, view;
    } kPad[] = {{VK_NUMPAD2, 0}, {VK_NUMPAD8, 1}, {VK_NUMPAD4, 2}, {VK_NUMPAD6, 3},
                {VK_NUMPAD5, 4}, {VK_NUMPAD0, 5}, {VK_NUMPAD7, 6}, {VK_NUMPAD1, kCameraView}};
    for (const auto& p : kPad)
        if (key == p.key && (p.view != kCameraView || HasCameraView())) {
            SetFigureViewPoint(p.view);
            return true;
        }
    return false;
}

// Makes the MDI child and its registry entry together, handing this object over as the creation
// parameter. After false the object no longer exists, so neither this method nor its caller may
// touch a member.
bool FigureWindow::CreateFigureChild(int kind, const char* className, int x, int y, int width, int height, int show) {
    FigureWindow* self = this;
    HWND hwnd = CreateWindowObject(this, std::uint16_t(kind), nullptr, [&] {
        return CreateMdiChild(className, "", x, y, width, height, show, self);
    });
    if (!hwnd) return false;  // the registry has deleted the object
    SetActiveChildHwnd(hwnd);
    SetPen(0xFFFF00);
    SetDrawMode(R2_COPYPEN);
    return true;
}

// The window is registered as the active child before the frame is switched, so panel code run by
// the hooks already finds it active. The hooks capture the object itself and must not outlive it.
void FigureWindow::OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) {
    if (activated) {
        SetActiveChildHwnd(hwnd_);
        BecameActive();
    }
    PanelHooks hooks;
    hooks.create = [this] { CreatePanels(); };
    hooks.destroy = [this] { DestroyPanels(); };
    hooks.refresh = [this] { RefreshPanels(); };
    SwitchFrameOnActivation(this, activated, activated ? this : activatedObject, deactivatedObject, hooks);
}

// Shows the hint only for tool modes in the caller's list. Its text is string resource 400 plus
// the mode, so mode 5 would load string 405; any other mode gives a single space.
void FigureWindow::ToolModeHint(std::string* hint, const int* hinted, std::size_t count) {
    const int mode = GetToolMode();
    for (std::size_t i = 0; i < count; ++i)
        if (hinted[i] == mode) {
            *hint = ResString(400 + mode).Text();
            return;
        }
    *hint = " ";
}

// Escape leaves one state at a time: with help mode on it ends only that and keeps the tool, and a
// further press goes back to Edit. For Space, Shift is tested before Ctrl, so both together redraw
// all views. True means the key was used.
bool FigureWindow::EscapeOrSpaceKey(int key, bool ctrl, bool shift) {
    if (key == VK_ESCAPE) {
        if (IsHelpMode()) {
            EndHelpMode();
        } else {
            BackToEditMode();
        }
        return true;
    }
    if (key != VK_SPACE) return false;
    if (shift) {
        RedrawAllViews(nullptr);
    } else if (ctrl) {
        Redraw(0);
    } else {
        RedrawOwnWindows();
    }
    return true;
}

// --- View -------------------------------------------------------------------------------------

void FigureWindow::ResetViewCamera() {
    for (int v = 0; v < kViewPointCount; ++v) {
        viewScales_[v] = 1.0f;
        viewOffsetsX_[v] = viewOffsetsY_[v] = 0.0f;
    }
    // The bird's eye view starts from above and aside: swivel 30, tilt 0, roll 30.
    turnAngles_ = savedTurnAngles_ = Vec3(30, 0, 30);
    view_.viewNumber = 0;
    view_.scale = 1.0f;
    view_.aspect = 1.0f;
    view_.panX = view_.panY = 0;
    view_.perspective = 0;
    // The window starts in view 0, a fixed view; the bird's eye angles set above wait in
    // savedTurnAngles_ until SetFigureViewPoint takes them up.
    fixedView_ = true;
    ComputeViewOrientation();
}

// Does nothing when the figure is already posed, so drawing and picking can call it freely. The
// repose flag lies on the figure: the first window to pose clears it for the others, and a forced
// pose clears it too. Bounds are brought up to date before the pose is worked out.
void FigureWindow::PoseIfNeeded(bool force) {
    if (!figure_) return;
    if (!force && !(figure_->figureFlags & kFigureRepose)) return;
    figure_->figureFlags &= std::uint8_t(~kFigureRepose);
    UpdateSegmentBounds(figure_->rootSegment);
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), figure_->rootSegment, PoseFrame(), Animated());
}

void FigureWindow::RefreshFigureView() {
    ComputeViewOrientation();
    PoseIfNeeded(true);
}

// Collects a box in view space from the visible segments and fits the view to it. When
// FitCameraFrame answers true, the figure is not measured at all. Pose and view orientation must
// both be current first, because the box is built from posed points taken through viewTransform_.
void FigureWindow::ZoomFigureToFit() {
    if (FitCameraFrame()) return;
    if (!figure_ || !figure_->rootSegment) return;
    PoseIfNeeded(true);
    ComputeViewOrientation();
    // Every visible segment's pivot and the corners of its box, seen from the view.
    Vec3 lo(1e8f, 1e8f, 1e8f), hi(-1e8f, -1e8f, -1e8f);
    // Takes the point by value, so the caller's posePosition is not overwritten by the transform.
    auto grow = [&](Vec3 p) {
        TransformPoint(viewTransform_, &p);
        lo = Vec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    };
    ForEachPosedSegment(figure_->rootSegment, nullptr, [&](Segment* s, Segment*) {
        if (s->drawMode & kSegmentHidden) return;
        grow(s->posePosition);
        // The bits of c choose minimum or maximum per axis: c = 5 (binary 101) gives maximum x,
        // minimum y, maximum z. All eight corners are needed, because after turning any of them
        // can be the outermost in the view.
        for (int c = 0; c < 8; ++c) {
            Vec3 corner((c & 1) ? s->boundsMax[0] : s->boundsMin[0], (c & 2) ? s->boundsMax[1] : s->boundsMin[1],
                        (c & 4) ? s->boundsMax[2] : s->boundsMin[2]);
            TransformPoint(s->modelTransform, &corner);
            grow(corner);
        }
    });
    // With every segment hidden the box stays empty and the view as it was.
    FitViewToBox(lo, hi);
}

// Answers true for every notification from its two lists, so the caller need not look further, but
// acts only on a changed selection.
bool FigureWindow::ChooseFromLists(int id, int code, int viewList, HWND topBar, int segmentList, HWND infoPanel) {
    if (id != viewList && id != segmentList) return false;
    if (code != CBN_SELCHANGE) return true;
    HWND panel = id == viewList ? topBar : infoPanel;
    const int index = panel ? ComboBoxGetCurSel(panel, id) : -1;
    // Moves the keyboard focus off the list, so that the next keys reach the frame window and do
    // not scroll the list. The index is read before this.
    SetFocus(GetFrameWindow());
    if (index < 0) return true;
    if (id == viewList) {
        // The line after the Bird's Eye view is the camera view's.
        SetFigureViewPoint(index == kBirdsEyeView + 1 ? kCameraView : index);
    } else if (Segment* s = figure_ ? FindSegmentByIndex(figure_, index) : nullptr) {
        SelectSegment(s);
    }
    return true;
}

// Accepts the views from 0 up to the bird's eye and the camera view while there is one; any other
// number changes nothing. The view number, the fixed flag and the angles are set before
// RefreshFigureView, which works out the orientation and the pose.
void FigureWindow::SetFigureViewPoint(int view) {
    if (view < 0 || (view > kBirdsEyeView && !(view == kCameraView && HasCameraView()))) return;
    SetCurrentView(view);
    fixedView_ = view != kBirdsEyeView;
    // The bird's eye view returns at the angles saved for it, not at those of the view being left.
    if (view == kBirdsEyeView) turnAngles_ = savedTurnAngles_;
    RefreshFigureView();
    SetView(view);
    pictureMark_ = 0;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

// Repaints the windows of this figure that are of this window's kind. InvalidateRect only marks
// them, so several calls before the next paint merge into one; FALSE leaves the background
// unerased, since Redraw covers the view itself.
void FigureWindow::RepaintFigureViews() {
    for (FigureWindow* w : FigureWindowsOf(figure_, Kind()))
        if (w->Handle()) InvalidateRect(w->Handle(), nullptr, FALSE);
    // Leaves this window's transform as the current one for whatever its caller does next.
    SetViewTransform(&viewTransform_);
}

void FigureWindow::ApplyViewSettings(HWND dialog, int anglesChanged) {
    // The base class goes first, so the orientation and the pose are worked out after its changes.
    EditWindow::ApplyViewSettings(dialog, anglesChanged);
    RefreshFigureView();
}

// --- Window operations --------------------------------------------------------------------------

int FigureWindow::IsSameDocument(DocumentWindow* other) {
    // Comparing the kinds first is what makes the cast valid. A Character and a Skeletal window on
    // one figure therefore count as different documents.
    return other && other->Kind() == Kind() && static_cast<FigureWindow*>(other)->figure_ == figure_;
}

// Asks for a new pose without marking the figure as changed. SegmentToolMove uses it on each mouse
// step; SegmentToolUp sets the changed flag once at the end.
void FigureWindow::MarkDirty() {
    if (figure_) figure_->figureFlags |= kFigureRepose;
}

// Setting raises both flags, since a change also outdates the pose. Clearing drops only the
// changed flag, so a repose still waiting is not lost.
void FigureWindow::SetModified(int flag) {
    if (!figure_) return;
    if (flag) {
        figure_->figureFlags |= kFigureChanged | kFigureRepose;
    } else {
        figure_->figureFlags &= std::uint8_t(~kFigureChanged);
    }
}

// The mean view depth of the pivots in view: two at 100 and 300 give 200. The sum is shared, so it
// must be reset before counting and read straight after. With no pivot in view the answer is 0,
// which also avoids the division.
float FigureWindow::GetSceneDepth() {
    if (!figure_) return 0;
    PoseIfNeeded(false);
    ResetViewSegmentSum();
    CountSegmentsInView(this, figure_->rootSegment);
    const int count = GetViewSegmentCount();
    return count ? GetViewSegmentDepthSum() / float(count) : 0.0f;
}

// View 7 uses the one camera template and needs no figure. Views 0 to 5 have a rotoscope each in
// the figure's guides, made here if missing. Other numbers, 6 among them, give null, and the range
// test has to come before the number is used as an index.
Rotoscope* FigureWindow::GetRotoscope() {
    const int view = view_.viewNumber;
    if (view == 7) return &CameraTemplate();
    if (view < 0 || view > 5 || !figure_ || !InitFigureViewGuides(figure_)) return nullptr;
    return &figure_->viewGuides->rotoscopes[std::size_t(view)];
}

// Unlike GetRotoscope this does not make missing guides; it passes null for the markers instead.
GuideMarker** FigureWindow::GetMarkerList(int view) {
    return DocumentMarkerList(figure_ && figure_->viewGuides ? &figure_->viewGuides->markers : nullptr, view);
}

// --- Pivots in view -----------------------------------------------------------------------------

namespace {
struct ViewSegmentSum {
    std::int16_t count = 0;
    float depth = 0;
};
ViewSegmentSum& SegmentSum() {
    static ViewSegmentSum sum;
    return sum;
}
}  // namespace

// The sum is one for the whole program, not one per window: reset it, count, then read it before
// another window counts.
void ResetViewSegmentSum() { SegmentSum() = ViewSegmentSum(); }
int GetViewSegmentCount() { return SegmentSum().count; }
float GetViewSegmentDepthSum() { return SegmentSum().depth; }

// Adds to the running sum rather than replacing it, so several branches can be counted between a
// reset and the reading. The window's own transform is used, not whichever one is current.
void CountSegmentsInView(FigureWindow* window, Segment* first) {
    if (!window) return;
    const ViewGeometry& v = window->View();
    ForEachPosedSegment(first, nullptr, [&](Segment* s, Segment*) {
        Vec3 p = s->posePosition;
        TransformPoint(window->OwnViewTransform(), &p);
        int x, y;
        // A pivot strictly inside the view and in front of the eye counts.
        if (!ProjectViewPoint(v, p, &x, &y)) return;
        // Stricter than InsideView: a pivot exactly on an edge is left out here.
        if (x <= v.left || x >= v.right || y <= v.top || y >= v.bottom) return;
        ViewSegmentSum& sum = SegmentSum();
        if (sum.count < INT16_MAX) ++sum.count;
        sum.depth += p.z;
    });
}

// --- Picking ------------------------------------------------------------------------------------

bool FigureWindow::ProjectFigurePoint(const Vec3& point, int* x, int* y) const {
    // Takes a point in the figure's space to window pixels. On false the point cannot be shown,
    // and callers must not use x and y.
    Vec3 p = point;
    TransformPoint(viewTransform_, &p);
    return ProjectViewPoint(view_, p, x, y);
}

// Finds the visible pivot nearest the pixel, measured as horizontal plus vertical distance. For a
// click at (100,100), a pivot at (103,104) is 7 away and one at (106,100) is 6 away, so the second
// wins. There is no greatest distance, and on a tie the first one visited stays. The parent stays
// null for a segment at the top.
Segment* FigureWindow::HitTestSegments(int x, int y, Segment** parent) {
    if (parent) *parent = nullptr;
    if (!figure_) return nullptr;
    PoseIfNeeded(false);
    Segment* best = nullptr;
    long bestDistance = 0;
    ForEachPosedSegment(figure_->rootSegment, nullptr, [&](Segment* s, Segment* up) {
        if (s->drawMode & kSegmentHidden) return;
        int px, py;
        if (!ProjectFigurePoint(s->posePosition, &px, &py) || !InsideView(view_, px, py)) return;
        const long d = std::labs(long(x) - px) + std::labs(long(y) - py);
        if (!best || d < bestDistance) {
            best = s;
            bestDistance = d;
            if (parent) *parent = up;
        }
    });
    return best;
}

// Answers false only without a figure or when neither way finds a segment. The nearest pivot has
// no distance limit, so a click on empty background still picks while a visible pivot lies in the
// view.
bool FigureWindow::PickMaterialAt(int x, int y) {
    if (!figure_) return false;
    PoseIfNeeded(false);
    // A ray through the pixel into the figure as the view shows it; where it meets no patch,
    // the segment whose pivot lies nearest.
    Segment* best = nullptr;
    ColorMapNode* bestColor = nullptr;
    if (!PickSegmentAtPoint(this, x, y, &best, &bestColor)) best = HitTestSegments(x, y, nullptr);
    if (!best) return false;
    PickSegmentMaterial(best, bestColor);
    return true;
}

// --- Placement tools ----------------------------------------------------------------------------

bool FigureWindow::SegmentToolDown() {
    // Starts a drag on the current segment and answers whether one began. segmentTool_ and the
    // mouse capture are set only after every check has passed, so after a refusal SegmentToolMove
    // and SegmentToolUp do nothing.
    Segment* s = CurrentSegment();
    const int mode = GetToolMode();
    if (!s || !figure_) return false;
    switch (mode) {
        case kFigureToolTranslate: {
            // Forced, because the parent's frame and the pivot's position read below must both
            // match the frame shown now.
            PoseIfNeeded(true);
            SegmentPose pose;
            if (!FindSegmentPose(figure_->rootSegment, s, PoseFrame(), Animated(), &pose)) return false;
            // View directions into the parent's frame: (V x P)^T, turns only.
            Transform viewOfParent;
            MultiplyTransforms(viewTransform_, pose.parentFrame, &viewOfParent);
            // For a pure rotation the transpose is the inverse, so this turns a movement seen on
            // screen into the axes in which the parent places the segment.
            Transform back;
            TransposeTransform(viewOfParent, &back);
            Vec3 at = s->posePosition;
            TransformPoint(viewTransform_, &at);
            float vx = 0, vy = 0;
            MouseToView(&vx, &vy, at.z);
            BeginTranslate(&drag_, s, back, pose.parentScale, vx, vy);
            // Each later step converts the mouse at this same depth. With perspective, a pixel
            // spans more at a greater depth, so a changing depth would make the segment slide
            // against the pointer.
            translateDepth_ = at.z;
            break;
        }
        case kFigureToolRotate: BeginRotate(&drag_, s, mouseX_, mouseY_); break;
        case kFigureToolScale: BeginScale(&drag_, s, mouseX_); break;
        case kFigureToolCog: BeginPivot(&drag_, s, mouseX_, mouseY_); break;
        case kFigureToolMinLatitude:
        case kFigureToolMaxLatitude:
        case kFigureToolMinLongitude:
        case kFigureToolMaxLongitude: BeginLimit(&drag_, s, mode, mouseX_); break;
        default: return false;
    }
    segmentTool_ = mode;
    // Capture keeps mouse messages coming when the pointer leaves the window, so the release is
    // seen as well.
    SetCapture(hwnd_);
    return true;
}

bool FigureWindow::SegmentToolMove() {
    if (!segmentTool_) return false;
    // Read again at each step, so keys pressed or let go during the drag take effect at once.
    const std::uint32_t input = GetInputStateWord();
    switch (segmentTool_) {
        case kFigureToolTranslate: {
            float vx = 0, vy = 0;
            MouseToView(&vx, &vy, translateDepth_);
            DragTranslate(&drag_, vx, vy, input);
            break;
        }
        case kFigureToolRotate: DragRotate(&drag_, mouseX_, mouseY_, input); break;
        case kFigureToolScale: DragScale(&drag_, mouseX_); break;
        case kFigureToolCog: DragPivot(&drag_, mouseX_, mouseY_, input); break;
        // Only the four limit tools arrive here, since SegmentToolDown admits no other mode.
        default: DragLimit(&drag_, mouseX_); break;
    }
    MarkDirty();
    ShowSegmentValues();
    RepaintFigureViews();
    return true;
}

// Ends the drag, completes the pivot and limit tools, and only now marks the figure as changed.
// Answers false when no drag was running.
bool FigureWindow::SegmentToolUp() {
    const int tool = segmentTool_;
    if (!tool) return false;
    // Cleared before the capture is given up: ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // whatever runs from it finds no drag under way.
    segmentTool_ = 0;
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (tool == kFigureToolCog) EndPivot(&drag_, AccumulatedScale(figure_, drag_.segment));
    // The range test relies on the four limit modes being numbered in a row, from minimum latitude
    // to maximum longitude.
    if (tool >= kFigureToolMinLatitude && tool <= kFigureToolMaxLongitude) EndLimit(&drag_);
    MarkSegmentChanged(figure_, drag_.segment);
    SetModified(1);
    ShowSegmentValues();
    RepaintFigureViews();
    return true;
}

// --- Drawing ------------------------------------------------------------------------------------

int FigureWindow::Redraw(int mode) {
    // An iconic or missing window counts as done and answers 1; 0 means the frame buffer could not
    // be had. A nonzero mode forces a new pose before drawing, while 0 poses only if the figure
    // asks for it.
    if (!hwnd_ || IsIconic(hwnd_)) return 1;
    if (DrawQuickLocked()) return 1;
    // The buffer is kept between redraws and made again only when the view's size changes. The
    // edges are inclusive: left 0 and right 639 make a width of 640.
    if (!frame_.HasFrameBuffer() || frame_.Width() != view_.right - view_.left + 1 ||
        frame_.Height() != view_.bottom - view_.top + 1) {
        frame_.SetRect(view_.left, view_.top, view_.right, view_.bottom);
        if (!frame_.AllocFrameBuffer()) return 0;
    }
    // The background and the template go into the frame buffer; the figure is drawn over it.
    frame_.ClearFrameBuffer();
    DrawTemplate();
    if (dc_) frame_.BlitFrameBuffer(dc_);
    SetViewTransform(&viewTransform_);
    // While a plug-in serves the view it draws the models between its frame calls: the
    // board its patch list, any other plug-in the splines or lines it is asked for. One
    // asked for neither would show its empty frame over the program's own lines.
    const bool assist = figure_ && figure_->rootSegment && AssistContext() && AssistServes(this, GA_USE) &&
                        (GraphicsAssistGetDriverType() == GA_TYPE_BOARD ||
                         (GetGraphicsAssistFlags() & (GA_USE_SPLINES | GA_USE_3DLINES)));
    // The plug-in's frame is copied over the whole view when it ends: the ground, the pivot
    // marks and the current segment's axes, which the program draws itself, go over it then.
    if (!assist) DrawGround();
    if (figure_ && figure_->rootSegment) {
        if (assist) GraphicsAssistBeginFrame(AssistView(), nullptr, kAssistAmbient, GlobalLightDirection);
        // A Move, Turn or Zoom drag has the board draw again the list it keeps: the figure
        // is neither posed nor drawn again.
        bool drawn = false;
        if (!assist || !BoardRedrawsKeptList(BoardDrawsPatches(), GetToolMode(), this)) {
            // Without a plug-in, models and marks are drawn together. With one, only the models go
            // between its frame calls, and the marks wait until its frame has been copied to the
            // view.
            PoseIfNeeded(mode != 0);
            if (assist) ListPatchesForBoard();
            DrawFigureTree(figure_->rootSegment, kFigureHighlight, assist ? kTreeModels : kTreeAll);
            drawn = true;
        } else if (GetToolMode() == kToolModeTurn) {
            TurnBoardList(viewTransform_);
        }
        if (assist) {
            GraphicsAssistEndFrame(std::uint16_t(GetToolMode()), AssistView(), nullptr, GetBoardPatchList(),
                                   GetBoardPatchCount(), EvaluatePatchForBoard);
            SetViewTransform(&viewTransform_);
            DrawGround();
            // Skipped when the board drew its kept list, so the tree is not walked at all during
            // such a drag.
            if (drawn) DrawFigureTree(figure_->rootSegment, kFigureHighlight, kTreeMarks);
        }
        SetViewTransform(&viewTransform_);
    }
    DrawViewOverlays();
    return 1;
}

void FigureWindow::ListPatchesForBoard() {
    // Only a board takes patches from this list; for other plug-ins it is left alone. The order is
    // begin, add, sort, and it has to be finished before Redraw hands the list over at the end of
    // the frame.
    if (GraphicsAssistGetDriverType() != GA_TYPE_BOARD) return;
    // With patches switched off the list is left empty: the board draws nothing it held.
    BeginBoardPatchList(this);
    if (!(GetGraphicsAssistFlags() & GA_USE_PATCHES)) return;
    ForEachPosedSegment(figure_->rootSegment, nullptr, [&](Segment* s, Segment*) {
        if (!(s->drawMode & kSegmentHidden)) AddSegmentToBoardList(s, viewTransform_, true);
    });
    SortBoardPatchList();
}

void FigureWindow::DrawFigureLine(const Vec3& a, const Vec3& b) {
    Vec3 va = a, vb = b;
    TransformPoint(viewTransform_, &va);
    TransformPoint(viewTransform_, &vb);
    DrawViewLine(this, va, vb);
}

// Two lines through the origin along X and Z, at height 0. The pen is put back, since drawing that
// follows may rely on it.
void FigureWindow::DrawGroundAxes() {
    const COLORREF pen = PenColor();
    SetPen(kGroundColour);
    DrawFigureLine(Vec3(-kGroundReach, 0, 0), Vec3(kGroundReach, 0, 0));
    DrawFigureLine(Vec3(0, 0, -kGroundReach), Vec3(0, 0, kGroundReach));
    SetPen(pen);
}

// Drawing a branch changes both the pen and the current view transform; both are restored here
// once, after the whole recursion. The top segments have no parent, so their parent frame is the
// identity.
void FigureWindow::DrawFigureTree(Segment* first, int mode, int parts) {
    const COLORREF pen = PenColor();
    DrawSegmentBranch(first, Transform(), mode, false, parts);
    SetViewTransform(&viewTransform_);
    SetPen(pen);
}

// Draws a row of siblings, each after its own children. With A holding B, B holding C, and B
// current, C is drawn magenta, then B red, then A cyan.
void FigureWindow::DrawSegmentBranch(Segment* first, const Transform& parentFrame, int mode, bool inSubtree,
                                     int parts) {
    Segment* current = CurrentSegment();
    for (Segment* s = first; s; s = s->nextSibling) {
        const bool isCurrent = s == current;
        // Worked out for each segment and handed only to its children, so the current segment's
        // next sibling does not take the subtree colour.
        const bool below = inSubtree || isCurrent;
        // Children first, so that the current segment's red lies over its subtree.
        DrawSegmentBranch(PosedChildren(s), s->childFrame, mode, below, parts);
        // Tested after the recursion, so a hidden segment's visible children are still drawn.
        if (s->drawMode & kSegmentHidden) continue;
        if (parts & kTreeModels) {
            COLORREF colour = kSegmentColour;
            if (mode == kFigureErase) {
                colour = kErased;
            } else if (mode == kFigureHighlight && isCurrent) {
                colour = kCurrentColour;
            } else if (mode == kFigureHighlight && below) {
                colour = kSubtreeColour;
            }
            SetPen(colour);
            const FigureSegmentDrawHook& hook = DrawHook();
            if (!(hook && mode != kFigureErase && hook(this, s, s->modelTransform)))
                AddPrimitiveAndDraw(this, s, s->modelTransform);
            // Drawing a model can leave another transform set; the marks and the next segment need
            // the view's own.
            SetViewTransform(&viewTransform_);
        }
        if (!(parts & kTreeMarks)) continue;
        // In plain mode the current segment gets the same small cross as the rest.
        if (isCurrent && mode != kFigurePlain) {
            DrawSegmentAxes(s, parentFrame, mode);
        } else {
            DrawSegmentPivotMark(s, mode);
        }
    }
}

// Draws one segment, with a primitive in a line style shown by its own wire lines. Place runs last
// in the test, so a hidden segment or another style never builds the primitive.
int AddPrimitiveAndDraw(DocumentWindow* window, Segment* segment, const Transform& placement) {
    // The low seven bits of drawMode hold the style; the hidden flag is tested separately below.
    const int style = segment->drawMode & 0x7F;
    const bool lines = style == kStyleVector || style == kStyleCurved;
    PlacedPrimitive primitive;
    // A segment that is no primitive, one drawn as its box, or a primitive that could not be
    // made is drawn as any segment is.
    if ((segment->drawMode & kSegmentHidden) || !lines || !primitive.Place(*segment, placement))
        return DrawSegmentModel(window, placement, 0, segment);
    // The primitive was already placed by Place, so the object transform must be the identity, or
    // a placement would be applied on top.
    window->SetObjectTransform(Transform());
    primitive.WireLines([&](const Vec3& a, const Vec3& b) { DrawLine3D(window, a, b); });
    return 0;
}

void FigureWindow::DrawSegmentPivotMark(const Segment* segment, int mode) {
    int x, y;
    if (!ProjectFigurePoint(segment->posePosition, &x, &y) || !InsideView(view_, x, y)) return;
    SetPen(mode == kFigureErase ? kErased : kPivotColour);
    // LineTo leaves out its end point as in GDI, so y - 2 to y + 3 covers five pixels centred on
    // the pivot: 48 to 52 for y = 50.
    MoveTo(x, y - 2);
    LineTo(x, y + 3);
    MoveTo(x - 2, y);
    LineTo(x + 3, y);
}

// Marks the current segment by its axes instead of a cross. Nothing is drawn when the pivot is out
// of view, even if an axis would reach into it.
void FigureWindow::DrawSegmentAxes(const Segment* segment, const Transform& parentFrame, int mode) {
    int x, y;
    const Vec3& p = segment->posePosition;
    if (!ProjectFigurePoint(p, &x, &y) || !InsideView(view_, x, y)) return;
    // Offsets from the pivot: 10 along the segment's own Y and Z, and 40 along the negative Y of
    // its parent. Turned drops the translation of each frame, so only their directions count.
    const struct {
        Vec3 to;
        COLORREF colour;
    } axes[] = {
        {p + Turned(segment->childFrame, Vec3(0, 10, 0)), kAxisYColour},
        {p + Turned(segment->childFrame, Vec3(0, 0, 10)), kAxisZColour},
        {p + Turned(parentFrame, Vec3(0, -40, 0)), kParentAxisColour},
    };
    for (const auto& axis : axes) {
        SetPen(mode == kFigureErase ? kErased : axis.colour);
        DrawFigureLine(p, axis.to);
    }
}

// --- Tools and state shared by the figure windows ------------------------------------------------

void FigureWindow::SelectFigureTool(int buttonId, int mode, const char* cursor, bool segmentTool) {
    // Presses the button in both the tools panel and the top bar, as either may be absent. Segment
    // tools take their cursor under the window's kind, the others under 0.
    SelectToolButton(buttonId);
    if (HWND tools = GetPanelWindow(kToolsPanel)) CheckDlgButtonOn(tools, buttonId);
    if (HWND bar = GetTopBar()) CheckDlgButtonOn(bar, buttonId);
    SetWindowsCursor(segmentTool ? Kind() : 0, cursor);
    SetToolMode(mode);
}

void FigureWindow::ZoomButton(int buttonId) {
    // A right click (or Shift) asks for the button's other use.
    if (GetInputStateWord() & (kInputRight | kInputShift)) {
        // Fitting is done at once, so the window goes back to Edit instead of staying in the Zoom
        // tool.
        ZoomFigureToFit();
        Redraw(0);
        BackToEditMode();
    } else {
        SelectTool(buttonId, kFigureToolZoom, "Zoom", false);
    }
}

// A mode outside the table does nothing. The mode is compared before SegmentToolAllowed is called,
// so a refusal shows its message once and not for every row.
void FigureWindow::PlacementToolButton(int buttonId, int mode) {
    static const struct {
        int mode;
        std::uint32_t axes;
        const char* cursor;
    } kTools[] = {{kFigureToolTranslate, kAxisMoveAny, "Translate"},
                  {kFigureToolScale, kAxisScaleAny, "Scale"},
                  {kFigureToolRotate, kAxisRotateAny, "Rotate"}};
    for (const auto& t : kTools)
        if (t.mode == mode && SegmentToolAllowed(t.axes)) SelectTool(buttonId, mode, t.cursor, true);
}

// Checks that a segment is chosen and that at least one of the given axes is switched on; one set
// bit is enough. On refusal it tells the user and returns to Edit, so the button does not stay
// pressed for a tool that cannot act.
bool FigureWindow::SegmentToolAllowed(std::uint32_t axes) {
    if (!CurrentSegment()) {
        MessageBoxRes(kMsgNoSegmentSelected, 0);
        BackToEditMode();
        return false;
    }
    if (!(g_figureAxisMask & axes)) {
        MessageBoxRes(kMsgNoAxisEnabled, 0);
        BackToEditMode();
        return false;
    }
    return true;
}

void FigureWindow::PressPanelButton(int id, int editButton) {
    // Either window may be missing or lack this button, so each is asked before its button is
    // pressed.
    for (HWND panel : {GetPanelWindow(kToolsPanel), GetTopBar()})
        if (panel && FindDlgControl(panel, id)) CheckDlgButtonOn(panel, id);
    PostCommand(id);
    for (HWND panel : {GetPanelWindow(kToolsPanel), GetTopBar()})
        if (panel && FindDlgControl(panel, id) && id != editButton && GetToolMode() == kFigureToolEdit)
            CheckDlgButtonOff(panel, id);
}

void FigureWindow::SaveWindowState(SnapshotRecord* record) {
    ViewWindow::SaveWindowState(record);
    // Without a figure, the record keeps the index and name the base class left in it.
    if (figure_) {
        record->figureIndex = std::int16_t(SceneFigureIndex(figure_));
        record->figureName = figure_->path.FileName().Text();
    }
    SaveViewZoomsAndAngles(*this, record);
}

CharacterViewState FigureWindow::FigureViewState() const {
    CharacterViewState s;
    // A negative index is stored as 0.
    s.figureIndex = std::int16_t(std::max(0, SceneFigureIndex(figure_)));
    SavedPlacement(s.placement);
    s.viewNumber = view_.viewNumber;
    s.scale = view_.scale;
    s.offsetX = view_.panX;
    s.offsetY = view_.panY;
    s.perspective = view_.perspective;
    s.aspect = view_.aspect;
    s.eyeDistance = eyeDistance_;
    s.swivel = turnAngles_.x;
    s.tilt = turnAngles_.y;
    s.roll = turnAngles_.z;
    s.birdsEye[0] = savedTurnAngles_.x;
    s.birdsEye[1] = savedTurnAngles_.y;
    s.birdsEye[2] = savedTurnAngles_.z;
    for (int i = 0; i < 9; ++i) s.viewScales[i] = viewScales_[i];
    // The zoom in use lives in view_.scale, and the array's entry for this view may be older. If
    // view 2 was stored at 1.0 and has since been zoomed to 2.5, entry 2 must be written as 2.5.
    // The view number has to be a valid index here.
    s.viewScales[view_.viewNumber] = view_.scale;
    return s;
}

// Takes over the camera part of a saved state; the figure index and the window placement in it are
// not applied here.
void FigureWindow::ApplyFigureViewState(const CharacterViewState& s) {
    view_.viewNumber = s.viewNumber;
    view_.scale = s.scale;
    view_.panX = s.offsetX;
    view_.panY = s.offsetY;
    view_.aspect = s.aspect;
    // Runs after scale, pan and aspect are set, so that it works on the loaded values.
    KeepViewInRange(&view_);
    view_.perspective = s.perspective;
    eyeDistance_ = s.eyeDistance;
    turnAngles_ = Vec3(s.swivel, s.tilt, s.roll);
    savedTurnAngles_ = Vec3(s.birdsEye[0], s.birdsEye[1], s.birdsEye[2]);
    // Not stored in the state but derived from the view number, by the same rule as in
    // SetFigureViewPoint.
    fixedView_ = view_.viewNumber != kBirdsEyeView;
    for (int i = 0; i < 9; ++i) {
        // Each stored zoom is limited on its own, since KeepViewInRange saw only the current view.
        // The offsets are not part of the state and start again at 0.
        viewScales_[i] = LimitViewScale(s.viewScales[i]);
        viewOffsetsX_[i] = viewOffsetsY_[i] = 0;
    }
    // Comes last, because the orientation depends on the fields set above.
    RefreshFigureView();
}

// Style 0 is the visibility switch and any other value a draw mode. A right click applies the
// command to the whole branch below the current segment, a left click to that segment alone.
void FigureWindow::DrawModeCommand(int style, bool right, bool ctrl) {
    Segment* s = CurrentSegment();
    if (!figure_) return;
    // Tested before the check for a current segment, because this command takes the figure and
    // works with nothing selected.
    if (style == 0 && ctrl) {
        ToggleSegmentHiddenCmd(figure_);
    } else if (!s) {
        return;
    } else if (style == 0) {
        if (right) {
            ToggleBranchHidden(s);
        } else {
            ToggleSegmentHidden(s);
        }
    } else if (right) {
        SetBranchDrawMode(s, style);
    } else {
        SetSegmentStyle(s, style);
    }
    MarkSegmentChanged(figure_, s);
    RefreshSelectionInfo();
    RepaintFigureViews();
}
