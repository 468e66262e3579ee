/*
 * Runs the editing windows on a segment's splines: it creates them, draws the model, turns mouse,
 * key and menu input into edits, and saves and restores views. Windows on one segment share its
 * model and selection, plus a map entry holding the undo stack and, when a window opened the
 * segment, the segment itself; the entry goes with the last window unless a snapshot recall holds
 * it. An edit is normally recorded first, then made on the segment, then ModelEdited() marks the
 * change and redraws the windows showing it. Coordinates run from model through viewTransform_ to
 * pixels, and back through inverseView_. Changes to the view number, turn or perspective take
 * effect once ComputeViewTransform() has run.
 */
#include "modelling/sculpture_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "foundation/app/direction_window.h"
#include "foundation/app/file_dialogs.h"
#include "foundation/app/global_settings.h"
#include "foundation/app/frame_bars.h"
#include "foundation/app/program_settings.h"
#include "foundation/math/view_transform.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/views/view_lines.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "model/segment/segment_commands.h"
#include "model/spline/spline_draw.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "modelling/sculpt_prefs_dialog.h"
#include "resources/resource_ids.h"

namespace {

constexpr COLORREF kSplineColour = 0xFFFFFF;
constexpr COLORREF kPointColour = 0x0000FF;     // red
constexpr COLORREF kSelectedColour = 0x00FF00;  // green
// A click nearer than this many pixels picks a point.
constexpr float kPickDistance = 6.0f;
// Undo of structural edits (settings word of section SCULPTURE).
constexpr unsigned kGridOption = 0x01;
constexpr unsigned kSnapOption = 0x02;
constexpr unsigned kStructuralUndoOption = 0x04;
constexpr COLORREF kGridColour = 0x808080;

// What the windows on one segment share beyond the segment itself.
struct SharedSegment {
    // Made together with the entry, so a segment that has an entry also has a stack. An edit made
    // in one window can be undone from another on the same segment.
    std::unique_ptr<UndoStack> undo{new UndoStack};
    // Null for a segment that something else owns. When it is set, erasing the map entry deletes
    // the segment, so no pointer to the segment may be followed after the erase.
    std::unique_ptr<Segment> owned;  // set when the segment was opened by a window
    // Kept open while a snapshot recall closes its windows and opens new ones on it.
    int holds = 0;
};
// The key is the segment's address, not its path. Looking up with [] creates a missing entry, so
// code that merely asks uses find(). Adding or erasing other entries leaves references into a
// std::map valid.
std::map<const Segment*, SharedSegment>& Shared() {
    static std::map<const Segment*, SharedSegment> shared;
    return shared;
}

struct CountArgs {
    const Segment* segment;
    int count;
};
// Compares addresses and never looks inside the segment, so counting works even for a segment that
// has been deleted. A window whose ReleaseData() has run shows null and is not counted.
int CountOne(Window* w, void* argument) {
    auto* args = static_cast<CountArgs*>(argument);
    if (static_cast<SculptureWindow*>(w)->Document() == args->segment) ++args->count;
    return 1;
}

// Runs fn on every Sculpture window showing the segment.
template <typename Fn>
void ForEachSculptWindow(const Segment* segment, Fn fn) {
    // The windows are gathered before fn runs, so fn may change the registry's list without
    // upsetting the walk. It must not destroy a window still waiting in the vector, because the
    // pointers are not checked again.
    std::vector<SculptureWindow*> windows;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        if (n->window && n->window->Kind() == kKindSculpture) {
            auto* s = static_cast<SculptureWindow*>(n->window);
            if (s->Document() == segment) windows.push_back(s);
        }
    }
    for (SculptureWindow* w : windows) fn(w);
}

// Set once CreateSculptChild has handed the window object to the registry.
bool g_handedOver = false;

bool StructuralUndoOn() {
    return (GetSculptureSettings().flags & kStructuralUndoOption) != 0;
}

// Cuts the folder and the last extension: "C:\work\arm.seg" gives "arm", "arm.old.seg" gives
// "arm.old", and "c:arm.seg" gives "arm" because the colon counts as a separator. The dot is
// sought after the folder is gone, so a dot in a folder name does no harm.
std::string StemOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// The view's turn for a view number: the fixed views look along the model's axes.
Vec3 ViewAngles(int view, const Vec3& turn) {
    // Only view 6 uses the turn passed in; the fixed views ignore it. A number outside 1-6 gives
    // the front view's zero angles.
    switch (view) {
        case 1:
            return Vec3(0, 0, 180);  // Back
        case 2:
            return Vec3(0, 0, 90);  // Left
        case 3:
            return Vec3(0, 0, -90);  // Right
        case 4:
            return Vec3(90, 0, 0);  // Top
        case 5:
            return Vec3(-90, 0, 0);  // Bottom
        case 6:
            return turn;  // Bird's Eye
        default:
            return Vec3(0, 0, 0);  // Front
    }
}

}  // namespace

// --- Creation and lifetime ----------------------------------------------------------------

SculptureWindow::SculptureWindow() {
    SetKind(kKindSculpture);
    SetMenuName("MenuSculpt");
    // One table for every Sculpture window, loaded once.
    static const HACCEL keys = LoadAcceleratorsA(GetInstance(), "SculptAccel");
    SetOwnAccelerators(keys);
    view_.viewNumber = 0;
    view_.scale = 1.0f;
    // The matrices are built here so that they are valid before a window handle or a segment
    // exists.
    ComputeViewTransform();
}

// Null without a segment or a map entry, so callers have to test it. The stack belongs to the
// entry and dies with it; the pointer must not be kept past the last window's closing.
UndoStack* SculptureWindow::GetUndoStack() {
    if (!segment_) return nullptr;
    auto found = Shared().find(segment_);
    return found == Shared().end() ? nullptr : found->second.undo.get();
}

int SculptureWindow::GetUndoMenuId() { return kCmdSculptUndo; }
int SculptureWindow::GetRedoMenuId() { return kCmdSculptRedo; }

int CountSculptureWindows(const Segment* segment) {
    CountArgs args{segment, 0};
    ForEachWindowOfKind(kKindSculpture, nullptr, &args, CountOne);
    return args.count;
}

// Attaches the segment and creates the MDI child; returns 1, or 0 on failure. The steps before the
// handover can fail while the caller still owns the object, the window creation fails after it.
// The caller must therefore clear g_handedOver before the call and read it afterwards to know
// whether to delete the object.
int SculptureWindow::CreateSculptChild(Segment* segment, int x, int y, int width, int height,
                                       int showCommand) {
    segment_ = segment;
    if (!EnsureEditState(segment)) return 0;
    // A segment that already has its record is not read from its file again, so a second window
    // shows the model with its unsaved changes.
    if (!segment->record && !LoadSegmentModel(segment)) return 0;
    // Creates the shared entry with its undo stack for the first window and leaves an existing one
    // alone. It has to be there before the window is, since GetUndoStack() finds nothing without
    // it.
    Shared()[segment];
    if (segment->ModelSplines()) CopyCpStates(*segment->ModelSplines(), segment->workingSplines);
    SculptureWindow* self = this;
    // Set before the call, not after: a failure inside it already deletes the object, and a caller
    // that still saw false would delete it a second time.
    g_handedOver = true;
    HWND hwnd = CreateWindowObject(this, kKindSculpture, nullptr, [&] {
        return CreateMdiChild(GetSculptClassName(), "", x, y, width, height, showCommand, self);
    });
    // After this failure no member may be touched, not even segment_; the caller cleans up through
    // its own segment pointer.
    if (!hwnd) return 0;  // the object is gone
    SetActiveChildHwnd(hwnd);
    SetPen(kSplineColour);
    SetDrawMode(R2_COPYPEN);
    SetSculptTitle();
    return 1;
}

// Returns 0 for success, 107 when there is no memory for the window object and 106 when the window
// could not be made. OpenSegmentWindow() and NewSegmentWindow() count the other way, with 1 for
// success.
int CreateSculptureWindow(Segment* segment) {
    auto* window = new (std::nothrow) SculptureWindow;
    if (!window) return 107;
    // The new window opens maximized when the active child is, otherwise at normal size.
    const int show = GetActiveChildShowState() == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // Remembers whether this call will be the one that creates the entry. An entry that was there
    // before belongs to the opener, to other windows or to a recall, and a failure here must not
    // remove it.
    const bool fresh = Shared().find(segment) == Shared().end();
    g_handedOver = false;
    if (!window->CreateSculptChild(segment, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   show)) {
        // Before the registry took the object it is still ours; after, the registry deleted it.
        if (!g_handedOver) delete window;
        // By now the failed window is deleted, so the count covers the remaining ones.
        if (fresh && CountSculptureWindows(segment) == 0) Shared().erase(segment);
        return 106;
    }
    // Fits after creation, because the zoom is worked out from the view's width and height.
    window->ZoomToFit();
    window->UpdateUndoMenu();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return 0;
}

int OpenSegmentWindow(const std::string& path) {
    std::unique_ptr<Segment> segment(new (std::nothrow) Segment);
    if (!segment) return 0;
    segment->name = path;
    // The file is read before any window exists, so a bad file leaves nothing behind.
    if (!LoadSegmentModel(segment.get())) return 0;
    Segment* s = segment.get();
    // From here the map owns the segment, and s is the way to reach it because the move empties
    // the local pointer. The entry must own it before the window exists, so that closing the last
    // window frees it.
    Shared()[s].owned = std::move(segment);
    if (CreateSculptureWindow(s) != 0) {
        MessageBoxRes(kMsgCantOpenSegmentWindow, 0);
        // CreateSculptureWindow() found the entry already there and so left it alone; dropping it,
        // and the segment with it, falls to this function. Here s serves as an address to compare
        // and look up, and erasing a key that is already gone does nothing.
        if (CountSculptureWindows(s) == 0) Shared().erase(s);
        return 0;
    }
    return 1;
}

int NewSegmentWindow(const std::string& path) {
    std::unique_ptr<Segment> segment(new (std::nothrow) Segment);
    if (!segment) return 0;
    segment->name = path;
    // The empty record takes the place of a file. Since CreateSculptChild() loads only a segment
    // without a record, it does not try to read the path, which may name no file yet.
    segment->SetModelRecord(NewEmptyModelRecord());
    if (!segment->record) return 0;
    Segment* s = segment.get();
    Shared()[s].owned = std::move(segment);
    if (CreateSculptureWindow(s) != 0) {
        MessageBoxRes(kMsgCantOpenSegmentWindow, 0);
        if (CountSculptureWindows(s) == 0) Shared().erase(s);
        return 0;
    }
    return 1;
}

// Returns true when the id is one of its two commands, even if the dialog was cancelled or the
// window failed to open, because the command has been dealt with. False means that the id belongs
// to someone else.
bool RunSculptureFrameCommand(int id) {
    if (id == kCmdOpenSegment) {
        std::string path, extension;
        if (OpenFileDialog(GetFrameWindow(), kMsgOpenSegmentTitle, kMsgSegmentFilter, &path, &extension,
                           "Segment"))
            OpenSegmentWindow(path);
        return true;
    }
    if (id == kCmdNewSegment) {
        // Named in the folder of the moment, once: the file dialogs move the current folder,
        // and a later Save must not follow them somewhere else.
        char folder[MAX_PATH] = {};
        // The call returns the length without the final zero, 0 on failure, or the size needed
        // when the buffer is too small. The last two give an empty path, and the segment is then
        // called plain "untitled.seg".
        const DWORD n = GetCurrentDirectoryA(MAX_PATH, folder);
        std::string path = n > 0 && n < MAX_PATH ? folder : "";
        // The root of a drive comes back as "C:\" with its backslash, other folders without one.
        if (!path.empty() && path.back() != '\\') path += '\\';
        NewSegmentWindow(path + "untitled.seg");
        return true;
    }
    return false;
}

namespace {
// True while a snapshot recall keeps the segment open without needing a window on it. A segment
// with no entry is not held.
bool IsHeld(const Segment* segment) {
    auto found = Shared().find(segment);
    return found != Shared().end() && found->second.holds > 0;
}
}  // namespace

// Asks about each segment once, however many windows show it, and stops at the first refusal. Held
// segments are passed over because they outlive their windows. With no Sculpture window open the
// answer is true.
bool SculptureWindowsMayClose() {
    std::vector<Segment*> asked;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        if (!n->window || n->window->Kind() != kKindSculpture) continue;
        Segment* segment = static_cast<SculptureWindow*>(n->window)->Document();
        if (!segment || IsHeld(segment) || std::find(asked.begin(), asked.end(), segment) != asked.end()) continue;
        asked.push_back(segment);
        if (!ConfirmSegmentChanged(segment)) return false;
    }
    return true;
}

int SculptureWindow::CanClose() {
    // Only the last window on a segment has to ask, since closing an earlier one loses nothing.
    // With two windows open the first closes silently and the second brings the question.
    if (!segment_ || CountSculptureWindows(segment_) > 1 || IsHeld(segment_)) return 1;
    return ConfirmSegmentChanged(segment_);
}

void SculptureWindow::ReleaseData() {
    if (GetActiveChildHwnd() == hwnd_) SetActiveChildHwnd(nullptr);
    picks_.Free();
    Segment* segment = segment_;
    if (!segment) return;
    // Cleared before the count below, so that this window no longer counts even if the registry
    // still lists it. It also makes a second call return early.
    segment_ = nullptr;
    // The last window on a segment drops what the windows shared; a segment opened by a
    // window goes with it, one that belongs to a figure stays.
    if (CountSculptureWindows(segment) == 0 && !IsHeld(segment)) {
        // The selection is cleared first, because the erase that follows may delete the segment.
        ClearSculptSelection(segment);
        Shared().erase(segment);
    }
}

void SculptureWindow::OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) {
    // Comes first because UpdateRevertItem() does nothing for a window that is not the active
    // child.
    if (activated) SetActiveChildHwnd(hwnd_);
    SwitchFrameOnActivation(this, activated, activated ? this : activatedObject, deactivatedObject,
                            PanelHooks());
    // The menu now belongs to this window's segment: its Undo and Redo name its edits.
    if (activated) {
        UpdateUndoMenu();
        UpdateRevertItem();
    }
}

void SculptureWindow::GetToolHint(std::string* hint) {
    // Each mode's hint is string 400 + mode; polygon grouping shares the group hint.
    static const int kHintedModes[] = {1, 2, 3, 5, 9, 10, 11, 14, 17, 18, 20, 25, 26, 31, 32, 34};
    const int mode = GetToolMode();
    // Stays 0 for a mode outside the table, and the hint is then a single space. Polygon grouping
    // gets its id from the line below, as its own mode number is not what selects the string.
    int id = 0;
    if (mode == kToolGroup || mode == kToolGroupPolygon) id = 400 + kToolGroup;
    for (int m : kHintedModes) {
        if (m == mode) id = 400 + mode;
    }
    *hint = id ? ResString(id).Text() : " ";
}

int SculptureWindow::IsSameDocument(DocumentWindow* other) {
    return other && other->Kind() == kKindSculpture &&
           static_cast<SculptureWindow*>(other)->segment_ == segment_;
}

// Redraws this window with the given mode, then the others on the same segment. Points and their
// selection flags live in the segment, so a change to them has to reach its other windows too; a
// change to the view needs only Redraw().
void SculptureWindow::RedrawAll(int mode) {
    Redraw(mode);
    ForEachSculptWindow(segment_, [&](SculptureWindow* w) {
        if (w != this) w->Redraw(0);
    });
}

int SculptureWindow::WriteCell(int x, int y, float depth, int id) {
    // The id is cut to 16 bits, so it must stay below 65536: 65537 would be stored as 1.
    return picks_.Insert(x, y, depth, static_cast<std::uint16_t>(id));
}

void SculptureWindow::AllocCellGrid() {
    picks_.Alloc(view_.left, view_.top, view_.right, view_.bottom);
}

void SculptureWindow::FreeCellGrid() {
    picks_.Free();
}

void SculptureWindow::SetModified(int flag) {
    if (!segment_) return;
    if (flag) {
        // Setting raises three flags, but clearing takes back only SEG_MODEL_CHANGED. The patches
        // do not become current because the model counts as unchanged again.
        segment_->flags |= SEG_MODEL_CHANGED | SEG_PATCHES_STALE | SEG_READ_FROM_FILE;
    } else {
        segment_->flags &= ~SEG_MODEL_CHANGED;
    }
    UpdateRevertItem();
}

void SculptureWindow::UpdateRevertItem() {
    // The frame's menu is shared by its children, so a window in the background must not set the
    // item by its own segment. OnMdiActivate() calls this again when the window comes to the
    // front.
    if (!hwnd_ || GetActiveChildHwnd() != hwnd_) return;
    // Revert reads the file again: it has work only when there are changes and a file.
    const bool changed =
        segment_ && (segment_->flags & (SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED));
    if (changed && FileExists(String(segment_->name.c_str()))) {
        SetMenuItemEnabled(GetFrameWindow(), kCmdRevertSegment);
    } else {
        SetMenuItemGrayed(GetFrameWindow(), kCmdRevertSegment);
    }
}

// --- View ---------------------------------------------------------------------------------

void SculptureWindow::ComputeViewTransform() {
    // Must run after each change to the view number, the turn angles, the eye depth or the
    // perspective, because drawing, picking and dragging use the stored matrices.
    MakeTransformXZY(&viewTransform_, Vec3(0, 0, 0), ViewAngles(view_.viewNumber, turnAngles_));
    // For a pure turn the transpose is the inverse. That holds only while the translation is zero,
    // so it is taken before t.z receives the eye depth.
    TransposeTransform(viewTransform_, &inverseView_);
    // The bird's eye view in perspective sees the scene from the eye distance; every other
    // view is parallel. The inverse stays a pure turn: it maps offsets and view-plane points.
    if (view_.viewNumber == 6 && GetGlobalSettings().perspectiveBirdsEye && view_.perspective != 0.0f) {
        viewTransform_.t.z = eyeDepth_;
    } else {
        // Written back into the view, so leaving the bird's eye view forgets its perspective.
        // SetViewPoint() and ApplyViewState() have to apply it again when they come to view 6.
        view_.perspective = 0;
    }
}

float SculptureWindow::GetSceneDepth() { return GetModelViewDepth(); }

void SculptureWindow::ApplyBirdsEyePerspective(bool on) {
    ViewWindow::ApplyBirdsEyePerspective(on);
    // Built after the base class has done its part, since the transform reads view_.perspective
    // and eyeDepth_.
    ComputeViewTransform();
}

// Each view keeps its own zoom and pan: the old view's are stored, the new view's fetched. A
// number outside 0-6, or that of the current view, changes nothing, which also keeps the array
// indexes in range.
void SculptureWindow::SetViewPoint(int view) {
    if (view < 0 || view > 6 || view == view_.viewNumber) return;
    const int old = view_.viewNumber;
    viewScales_[old] = view_.scale;
    // The pan is stored in whole model units, cut toward zero: 12.7 comes back as 12 and -3.9 as
    // -3. A view can therefore stand up to one unit off after a change of view and back.
    viewPanX_[old] = std::trunc(view_.panX);
    viewPanY_[old] = std::trunc(view_.panY);
    view_.viewNumber = static_cast<std::int16_t>(view);
    view_.scale = viewScales_[view];
    view_.panX = viewPanX_[view];
    view_.panY = viewPanY_[view];
    ComputeViewTransform();
    // The turn is already built at this point; GetSceneDepth() measures through viewTransform_ and
    // would otherwise see the previous view's.
    if (view == 6 && GetGlobalSettings().perspectiveBirdsEye) ApplyBirdsEyePerspective(true);
    SetSculptTitle();
    Redraw(0);
}

// Sets the zoom and pan so that the model fills at most 80 percent of the view and is centred. It
// neither redraws nor stores anything in viewScales_; callers redraw, and SetViewPoint() stores
// the zoom when the view is left.
void SculptureWindow::ZoomToFit() {
    if (!segment_) return;
    float lo[3], hi[3];
    ComputeMeshBounds(segment_->workingSplines, lo, hi, true);
    // The box seen from this view: its corners turned into view space.
    Vec3 vmin(1e30f, 1e30f, 1e30f), vmax(-1e30f, -1e30f, -1e30f);
    // The three bits of c choose low or high for x, y and z, which gives the eight corners: c = 5,
    // binary 101, is high x, low y, high z. All eight are needed because a turn can make any of
    // them the outermost.
    for (int c = 0; c < 8; ++c) {
        Vec3 p((c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]);
        TransformPoint(viewTransform_, &p);
        vmin = Vec3(std::min(vmin.x, p.x), std::min(vmin.y, p.y), 0);
        vmax = Vec3(std::max(vmax.x, p.x), std::max(vmax.y, p.y), 0);
    }
    // A model without extent (one point) counts as one unit wide, never as zero.
    const float w = std::max(vmax.x - vmin.x, 1.0f), h = std::max(vmax.y - vmin.y, 1.0f);
    // The tighter direction decides. A view of 400 by 300 pixels and a box of 100 by 50 units give
    // 4 and 6, so the zoom becomes 4 * 0.8 = 3.2.
    const float fit =
        std::min(static_cast<float>(view_.width) / w, static_cast<float>(view_.height) / h) * 0.8f;
    // The zoom is a divisor in PixelToModel() and in the dragging code, so it must stay above
    // zero.
    view_.scale = std::max(fit, 0.001f);
    // The pan is added to a coordinate before scaling, so the negated middle brings the box to the
    // view's centre: a box from -20 to 60 gives a pan of -20.
    view_.panX = -(vmin.x + vmax.x) / 2;
    view_.panY = -(vmin.y + vmax.y) / 2;
}

void SculptureWindow::SetSculptTitle() {
    // May be called before the window exists or after its segment was released; it then does
    // nothing. It has to be called again whenever the view number or the segment's name changes,
    // as the title holds both.
    if (!segment_ || !hwnd_) return;
    std::string view;
    GetViewName(&view, view_.viewNumber);
    SetTitle(std::string(ResString(kMsgSculptureCaption).Text()) + ": [" + view + "] " +
             StemOf(segment_->name));
}

// Undoes centre, zoom and pan, then turns the point back into model space. With centerX 200, zoom
// 2 and panX 10, pixel x 300 gives 100 / 2 - 10 = 40 in the view plane. Pixel y grows downward and
// model y upward, hence the swapped subtraction. One pixel does not fix a depth, so the caller
// supplies it; the zoom and the aspect must not be zero.
Vec3 SculptureWindow::PixelToModel(int x, int y, float depth) const {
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

// --- Drawing ------------------------------------------------------------------------------

void SculptureWindow::PlotBox(int x, int y, COLORREF colour) {
    // Draws the eight pixels around x, y and leaves the middle one as it is, so the curve still
    // shows through the box.
    for (int i = -1; i <= 1; ++i) {
        frame_.SetFrameBufferPixel(x + i, y - 1, colour);
        frame_.SetFrameBufferPixel(x + i, y + 1, colour);
    }
    frame_.SetFrameBufferPixel(x - 1, y, colour);
    frame_.SetFrameBufferPixel(x + 1, y, colour);
}

void SculptureWindow::PlotLine(int x0, int y0, int x1, int y1, COLORREF colour) {
    // Lines far outside the view are cut to the view first, so the walk stays short.
    if (!ClipLineToRect(&x0, &y0, &x1, &y1, view_.left, view_.right, view_.top, view_.bottom)) return;
    // An integer line walk in which dy is kept negative, so that one error term serves all
    // directions. From 0,0 to 3,1 the error starts at 3 - 1 = 2 and the pixels are 0,0, then 1,0,
    // then 2,1, then 3,1.
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // The counter bounds the walk at 100000 pixels. The end test stands after the plotting, so a
    // line whose two ends coincide still gives one pixel.
    for (int guard = 0; guard < 100000; ++guard) {
        frame_.SetFrameBufferPixel(x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void SculptureWindow::DrawGrid() {
    const SculptureSettings& settings = GetSculptureSettings();
    // Never in the bird's eye view, and never so fine that it hides the model.
    if (!(settings.flags & kGridOption) || view_.viewNumber == 6) return;
    // At least 1, because the spacing is a divisor below.
    const float g = static_cast<float>(std::max<int>(settings.gridSpacing, 1));
    // Lines must lie more than 5 pixels apart: spacing 10 at zoom 0.5 gives exactly 5 and draws
    // nothing. Written as a negated comparison, it also refuses a value that is not a number. The
    // loop over x relies on it to advance with each step.
    if (!(g * view_.scale > 5.0f)) return;
    const float ys = view_.scale * view_.aspect;
    // Lines where a view-plane coordinate is a whole number of spacings.
    const long firstX =
        static_cast<long>(std::floor(((view_.left - view_.centerX) / view_.scale - view_.panX) / g));
    // The start is rounded down, so the first line may fall left of the view and is skipped by the
    // second test. With left 0, centre 200, zoom 2, no pan and spacing 10, k starts at -10 and
    // gives x = 200 - 200 = 0.
    for (long k = firstX;; ++k) {
        const int x = view_.centerX + static_cast<int>(std::trunc((k * g + view_.panX) * view_.scale));
        if (x > view_.right) break;
        if (x >= view_.left) PlotLine(x, view_.top, x, view_.bottom, kGridColour);
    }
    const long firstY = static_cast<long>(std::floor(((view_.centerY - view_.bottom) / ys - view_.panY) / g));
    // A growing k moves up the screen, so y shrinks and the loop ends at the top edge, starting
    // from the line at or below the bottom.
    for (long k = firstY;; ++k) {
        const int y = view_.centerY - static_cast<int>(std::trunc((k * g + view_.panY) * ys));
        if (y < view_.top) break;
        if (y <= view_.bottom) PlotLine(view_.left, y, view_.right, y, kGridColour);
    }
}

// Draws into the frame buffer and copies it to the window in one go. Returns 0 without a window or
// a buffer, otherwise 1. The mode argument is not used here.
int SculptureWindow::Redraw(int) {
    if (!hwnd_) return 0;
    // When this returns true the picture has been drawn by other means, and the frame buffer is
    // neither needed nor allocated.
    if (DrawThroughAssist()) {
        DrawViewOverlays();
        return 1;
    }
    // The buffer is kept from one redraw to the next and allocated again only when the size
    // differs. The view's right and bottom edges belong to it, hence the + 1: edges 0 and 399 make
    // 400 pixels.
    if (!frame_.HasFrameBuffer() || frame_.Width() != view_.right - view_.left + 1 ||
        frame_.Height() != view_.bottom - view_.top + 1) {
        frame_.SetRect(view_.left, view_.top, view_.right, view_.bottom);
        if (!frame_.AllocFrameBuffer()) return 0;
    }
    frame_.ClearFrameBuffer();
    // The grid goes in first, so that curves and points overwrite it.
    DrawGrid();
    SetViewTransform(&viewTransform_);
    if (segment_) {
        for (SplineNode* node = segment_->workingSplines; node; node = node->next) {
            for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
                ControlPoint* next = cp->next;
                // A point stands for the piece of curve from itself to the next one, so the last
                // point of an open spline draws nothing. A hidden point at either end hides the
                // whole piece.
                if (!next || (cp->flags & CP_HIDDEN) || (next->flags & CP_HIDDEN)) continue;
                Vec3 pieces[kSegmentPieces + 1];
                SegmentPiecePoints(viewTransform_, cp, pieces);
                int px = 0, py = 0;
                // A short line is drawn only when both of its ends can be projected. An end that
                // cannot be leaves a gap on either side of it, and the curve resumes with the next
                // pair that can.
                bool havePrevious = ProjectViewPoint(view_, pieces[0], &px, &py);
                for (int i = 1; i <= kSegmentPieces; ++i) {
                    int x = 0, y = 0;
                    const bool shown = ProjectViewPoint(view_, pieces[i], &x, &y);
                    if (shown && havePrevious) PlotLine(px, py, x, y, kSplineColour);
                    px = x;
                    py = y;
                    havePrevious = shown;
                }
            }
        }
        // Point boxes last, so that the curves never hide them.
        ForEachListPoint(segment_->workingSplines, [&](ControlPoint* cp) {
            if (cp->flags & CP_HIDDEN) return;
            Vec3 p = cp->Position();
            TransformPoint(viewTransform_, &p);
            int x, y;
            if (ProjectViewPoint(view_, p, &x, &y))
                PlotBox(x, y, (cp->flags & CP_SELECTED) ? kSelectedColour : kPointColour);
        });
    }
    if (dc_) {
        // The overlays follow the copy, which would otherwise paint over them. Without a device
        // context the buffer is filled but nothing is shown.
        frame_.BlitFrameBuffer(dc_);
        DrawViewOverlays();
    }
    return 1;
}

// --- Saved state --------------------------------------------------------------------------

namespace {
// May stay null; a saved state then carries figure -1 and segment index 0.
SculptSegmentIndexer g_indexer = nullptr;
}  // namespace

void SetSculptSegmentIndexer(SculptSegmentIndexer indexer) {
    g_indexer = indexer;
}

SculptViewState SculptureWindow::ViewState() const {
    SculptViewState s;
    int figure = -1, index = 0;
    if (g_indexer && segment_) g_indexer(segment_, &figure, &index);
    s.figureIndex = static_cast<std::int16_t>(figure);
    s.segmentIndex = static_cast<std::int16_t>(index);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (hwnd_ && GetWindowPlacement(hwnd_, &wp)) {
        // The order is part of the saved format: RestoreSculptViewState() reads the same positions
        // back as p[0] to p[9].
        const std::int32_t values[10] = {static_cast<std::int32_t>(wp.flags),
                                         static_cast<std::int32_t>(wp.showCmd),
                                         wp.ptMinPosition.x,
                                         wp.ptMinPosition.y,
                                         wp.ptMaxPosition.x,
                                         wp.ptMaxPosition.y,
                                         wp.rcNormalPosition.left,
                                         wp.rcNormalPosition.top,
                                         wp.rcNormalPosition.right,
                                         wp.rcNormalPosition.bottom};
        for (int i = 0; i < 10; ++i) s.placement[i] = values[i];
    }
    s.viewNumber = view_.viewNumber;
    s.scale = view_.scale;
    s.offsetX = view_.panX;
    s.offsetY = view_.panY;
    s.aspect = view_.aspect;
    s.focusDistance = view_.perspective;
    s.turnAngles[0] = turnAngles_.x;
    s.turnAngles[1] = turnAngles_.y;
    s.turnAngles[2] = turnAngles_.z;
    // The same angles as above are written a second time; ApplyViewState() reads back turnAngles
    // alone.
    s.savedTurnAngles[0] = turnAngles_.x;
    s.savedTurnAngles[1] = turnAngles_.y;
    s.savedTurnAngles[2] = turnAngles_.z;
    for (int i = 0; i < 9; ++i) s.viewScales[i] = viewScales_[i];
    // The current view's zoom lives in view_.scale, and its slot in viewScales_ is refreshed only
    // when the view is left. Without this line the state would carry an outdated zoom for the view
    // on screen.
    s.viewScales[view_.viewNumber] = view_.scale;
    return s;
}

// Expects a view number within 0-6 and an aspect above zero, as it checks neither: the number
// later serves as an array index and the aspect as a divisor. The file reader refuses a bad state,
// and ApplySnapshot() replaces such values beforehand.
void SculptureWindow::ApplyViewState(const SculptViewState& s) {
    view_.viewNumber = s.viewNumber;
    view_.scale = std::max(s.scale, 0.001f);
    view_.panX = s.offsetX;
    view_.panY = s.offsetY;
    view_.aspect = s.aspect;
    view_.perspective = s.focusDistance;
    turnAngles_ = Vec3(s.turnAngles[0], s.turnAngles[1], s.turnAngles[2]);
    // Only the zooms of the other views come back; their pans start afresh.
    for (int i = 0; i < 9; ++i) {
        viewScales_[i] = std::max(s.viewScales[i], 0.001f);
        viewPanX_[i] = viewPanY_[i] = 0;
    }
    // Runs after the view number, perspective and angles are all in place, because it reads all
    // three. In a fixed view it sets the perspective back to 0, whatever the state said.
    ComputeViewTransform();
    if (view_.viewNumber == 6 && GetGlobalSettings().perspectiveBirdsEye) ApplyBirdsEyePerspective(true);
    SetSculptTitle();
}

void SculptureWindow::WriteWindowState(std::FILE* file) {
    WriteSculptViewState(file, ViewState());
}

// Rebuilds a window from the state at the stream's position. Returns null when the state cannot be
// read, find is empty or knows no such segment, or the window cannot be made. The state's lines
// are consumed before the segment is looked up, so an unknown segment still leaves the stream
// after them.
SculptureWindow* RestoreSculptViewState(std::FILE* file, const std::function<Segment*(int, int)>& find) {
    SculptViewState s;
    if (!ReadSculptViewState(file, &s)) return nullptr;
    Segment* segment = find ? find(s.figureIndex, s.segmentIndex) : nullptr;
    if (!segment) return nullptr;
    auto* window = new (std::nothrow) SculptureWindow;
    if (!window) return nullptr;
    const bool fresh = Shared().find(segment) == Shared().end();
    const std::int32_t* p = s.placement;
    g_handedOver = false;
    // Both edges are counted in the size: left 100 and right 499 ask for a width of 400.
    if (!window->CreateSculptChild(segment, p[6], p[7], p[8] - p[6] + 1, p[9] - p[7] + 1, p[1])) {
        if (!g_handedOver) delete window;
        if (fresh && CountSculptureWindows(segment) == 0) Shared().erase(segment);
        return nullptr;
    }
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.flags = static_cast<UINT>(p[0]);
    wp.showCmd = static_cast<UINT>(p[1]);
    wp.ptMinPosition = POINT{p[2], p[3]};
    wp.ptMaxPosition = POINT{p[4], p[5]};
    wp.rcNormalPosition = RECT{p[6], p[7], p[8], p[9]};
    // Creation took just a position, a size and a show command; this call adds the minimized and
    // maximized positions and sets the exact normal rectangle.
    SetWindowPlacement(window->Handle(), &wp);
    // The saved zoom and pan are used as they are, so ZoomToFit() is not called here as it is for
    // a new window.
    window->ApplyViewState(s);
    window->UpdateUndoMenu();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return window;
}

// --- Snapshots ----------------------------------------------------------------------------

void SculptureWindow::SaveWindowState(SnapshotRecord* record) {
    ViewWindow::SaveWindowState(record);
    if (segment_) {
        // The full path is what SnapshotSegment() later compares and, if need be, loads from; the
        // short name is not enough to find the segment again.
        record->documentPath = segment_->name;
        record->segmentName = StemOf(segment_->name);
    }
    for (int i = 0; i < 9; ++i) record->zooms[i] = viewScales_[i];
    // As in ViewState(), the zoom on screen replaces the outdated one in the current view's slot.
    record->zooms[view_.viewNumber] = view_.scale;
    const float angles[3] = {turnAngles_.x, turnAngles_.y, turnAngles_.z};
    for (int i = 0; i < 3; ++i) record->userAngles[i] = record->birdsEyeAngles[i] = angles[i];
}

void SculptureWindow::ApplySnapshot(const SnapshotRecord& r) {
    SculptViewState s;
    // A view number outside 0-6 becomes the front view, and an aspect that is not above zero
    // becomes 1. ApplyViewState() relies on both.
    s.viewNumber = static_cast<std::int16_t>(r.viewNumber >= 0 && r.viewNumber <= 6 ? r.viewNumber : 0);
    s.offsetX = r.viewFloats[0];
    s.offsetY = r.viewFloats[1];
    s.scale = r.viewFloats[2];
    s.focusDistance = r.viewFloats[3];
    s.aspect = r.viewFloats[4] > 0 ? r.viewFloats[4] : 1.0f;
    for (int i = 0; i < 3; ++i) s.turnAngles[i] = r.userAngles[i];
    for (int i = 0; i < 9; ++i) s.viewScales[i] = r.zooms[i];
    // Not part of SculptViewState, so it is set separately, and before ApplyViewState(), which may
    // apply the perspective again.
    eyeDistance_ = r.viewFloats[5];
    ApplyViewState(s);
}

namespace {

// One entry for each hold raised when a recall begins. The end of the recall lowers exactly these,
// even if the shared map has changed in between.
std::vector<Segment*> g_keptForRecall;

// The segment a snapshot's window showed: still open (kept through the recall), else read
// again from its file. Null when it cannot be had.
Segment* SnapshotSegment(const SnapshotRecord& record) {
    // An open segment is preferred, because reading the file again would give a second copy
    // without its unsaved changes. The paths must match character for character.
    for (auto& [segment, shared] : Shared()) {
        if (segment->name == record.documentPath) return const_cast<Segment*>(segment);
    }
    if (record.documentPath.empty()) return nullptr;
    std::unique_ptr<Segment> segment(new (std::nothrow) Segment);
    if (!segment) return nullptr;
    segment->name = record.documentPath;
    if (!LoadSegmentModel(segment.get())) return nullptr;
    Segment* s = segment.get();
    // The map owns the segment before any window shows it, so a caller that fails to make a window
    // has to erase the entry.
    Shared()[s].owned = std::move(segment);
    return s;
}

ViewWindow* RestoreSculptureSnapshot(const SnapshotRecord& record) {
    Segment* segment = SnapshotSegment(record);
    if (!segment) return nullptr;
    auto* window = new (std::nothrow) SculptureWindow;
    if (!window) return nullptr;
    const CreationPlace at = RecordCreationPlace(record);
    g_handedOver = false;
    if (!window->CreateSculptChild(segment, at.x, at.y, at.width, at.height, at.show)) {
        if (!g_handedOver) delete window;
        // The entry is there in either case, found or just made, so the rule is the plain one:
        // drop it when no window shows the segment and no recall holds it.
        if (CountSculptureWindows(segment) == 0 && !IsHeld(segment)) Shared().erase(segment);
        return nullptr;
    }
    ApplyRecordPlacement(window->Handle(), record);
    window->ApplySnapshot(record);
    window->UpdateUndoMenu();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return window;
}

// The segments the snapshot shows stay open while their windows close; the others are
// offered for saving first.
bool KeepSnapshotSegments(const SnapShot& snapshot, bool begin) {
    // With begin true, holds are raised and the user is asked about the other segments; false
    // stops the recall. With begin false, the holds are lowered and segments left without a window
    // are dealt with.
    if (begin) {
        for (auto& [segment, shared] : Shared()) {
            for (const SnapshotRecord& r : snapshot.records) {
                if (r.kind == kKindSculpture && r.documentPath == segment->name) {
                    ++shared.holds;
                    g_keptForRecall.push_back(const_cast<Segment*>(segment));
                    // One hold for each segment, even when several windows of the snapshot show
                    // it; the end lowers it once.
                    break;
                }
            }
        }
        // The holds must already be raised, since the question passes over held segments. On a
        // refusal the call below takes them back, so that nothing stays held after a recall that
        // never happened.
        if (SculptureWindowsMayClose()) return true;
        KeepSnapshotSegments(snapshot, false);
        return false;
    }
    // The list is taken over and emptied before the work starts, so a second call with begin false
    // finds nothing to lower.
    const std::vector<Segment*> kept = std::move(g_keptForRecall);
    g_keptForRecall.clear();
    for (Segment* segment : kept) {
        auto found = Shared().find(segment);
        if (found == Shared().end()) continue;
        --found->second.holds;
        // Still held by another recall or shown by a window: the entry is in use and stays.
        if (found->second.holds > 0 || CountSculptureWindows(segment) > 0) continue;
        // The recall stopped before this segment's window came back: a changed segment gets a
        // window again rather than being lost, an unchanged one is let go.
        if (segment->flags & (SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED) &&
            CreateSculptureWindow(segment) == 0)
            continue;
        ClearSculptSelection(segment);
        Shared().erase(found);
    }
    return true;
}

}  // namespace

void InstallSculptureSnapshots() {
    SetSnapshotRestorer(kKindSculpture, RestoreSculptureSnapshot);
    AddSnapshotRecallHook(KeepSnapshotSegments);
}

// --- Undo ---------------------------------------------------------------------------------

int SculptureWindow::SaveUndoState(int kind) {
    // Indexed by the undo kind, with 0 for a kind that has no name of its own. The range test
    // below keeps any other kind from reading past the table.
    const int names[] = {0, kMsgUndoMove, kMsgUndoAdd, 0, 0};
    return RecordEdit(kind, kind >= 0 && kind <= kUndoPivot ? names[kind] : 0);
}

// Saves the state an edit is about to change, so it must be called before the edit. Returns 0 when
// there is no memory for the record, and the edit should then not be made. It also returns 1 when
// nothing was recorded: without a stack, for kUndoNothing, or for a structural edit with that
// option off.
int SculptureWindow::RecordEdit(int kind, int nameId) {
    UndoStack* stack = GetUndoStack();
    if (!stack || kind == kUndoNothing) return 1;
    if (kind == kUndoStructure && !StructuralUndoOn()) {
        // The edit is not kept, so what is on the stack no longer fits the model.
        ForgetEdits();
        return 1;
    }
    auto* command = new (std::nothrow) SculptUndo;
    if (!command) return 0;
    if (!command->Save(segment_, kind, true)) {
        delete command;  // no memory for the model copy: the edit is refused
        return 0;
    }
    command->SetNameId(nameId);
    stack->PushUndo(command, true);
    UpdateUndoMenu();
    return 1;
}

void SculptureWindow::DropEdit(UndoCommand* command) {
    UndoStack* stack = GetUndoStack();
    // Takes the record off only while it is still on top. A null or stale pointer is merely
    // compared, never followed, so older edits on the stack are left alone.
    if (!stack || !command || stack->UndoTop() != command) return;
    delete stack->PopUndo();
    UpdateUndoMenu();
}

void SculptureWindow::ForgetEdits() {
    if (UndoStack* stack = GetUndoStack()) {
        stack->ClearUndo();
        stack->ClearRedo();
    }
    UpdateUndoMenu();
}

void SculptureWindow::RestoreUndoState() {
    // Undo() tells whether there was anything to take back; with an empty stack neither the
    // changed flag nor the picture is touched. A successful undo marks the model as changed, even
    // if it leads back to the state last saved.
    if (segment_ && Undo()) ModelEdited();
}

void SculptureWindow::RedoState() {
    if (segment_ && Redo()) ModelEdited();
}

// The common end of an edit: sets the changed flag, updates the Revert item and redraws the
// windows on this segment. Not meant for changes of selection or visibility alone, which call
// RedrawAll() and leave the flag as it is.
void SculptureWindow::ModelEdited() {
    SetModified(1);
    RedrawAll(0);
}

void SculptureWindow::PeakSelection() { SetSelectionSmoothness(false); }

void SculptureWindow::SmoothSelection() { SetSelectionSmoothness(true); }

void SculptureWindow::SetSelectionSmoothness(bool smooth) {
    if (!segment_ || !SelectionOf(segment_)) {
        MessageBoxRes(kMsgNothingGrouped, 0);
        return;
    }
    // Recorded before the change, with a name that tells the two directions apart in the Undo
    // menu.
    RecordEdit(kUndoPositions, smooth ? kMsgUndoSmooth : kMsgUndoPeak);
    SetSelectionSmooth(segment_, smooth);
    ModelEdited();
}

// --- Commands -----------------------------------------------------------------------------

void SculptureWindow::BackToEditMode() {
    SetToolMode(kToolEdit);
    SetWindowsCursor(kKindSculpture, "WakeUp");
}

void SculptureWindow::OnCommand(DlgMessage* message) {
    const int id = message->CommandId();
    // Commands may arrive after ReleaseData() has let the segment go; the cases below use segment_
    // without testing it.
    if (!segment_) return;
    switch (id) {
        case kCmdSculptPreferences:
            DialogBoxRes(GetFrameWindow(), SculptPrefsDlgProc, "DlgSculptPrefs");
            break;
        case kCmdSculptUndo:
        case CMD_UNDO:
            BackToEditMode();
            RestoreUndoState();
            break;
        case kCmdSculptRedo:
            BackToEditMode();
            RedoState();
            break;
        case kCmdSculptCut:
        case kCmdSculptDelete:
            BackToEditMode();
            if (!SelectionOf(segment_)) {
                MessageBoxRes(kMsgNoPointSelected, 0);
                break;
            }
            // Cut and Delete do the same work and differ in the name of the undo step. If the
            // record cannot be made, the points stay.
            if (!RecordEdit(kUndoStructure, id == kCmdSculptCut ? kMsgUndoCut : kMsgUndoDelete)) break;
            DeleteSelectedPoints(segment_);
            ModelEdited();
            break;
        case kCmdSelectAll:
            SelectAllPoints(segment_);
            RedrawAll(0);
            break;
        case kCmdDeselectAll:
            ClearSculptSelection(segment_);
            RedrawAll(0);
            break;
        case kCmdRevertSegment: {
            // The flags are tested again here, although the menu item is grayed without changes.
            if (!(segment_->flags & (SEG_MODEL_CHANGED | SEG_SURFACE_MAP_CHANGED | SEG_COLOR_MAP_CHANGED)))
                break;
            // Reading the file again throws the changes away: only when the user says so.
            const String question =
                ResString(kMsgRevertSegment) + StemOf(segment_->name).c_str() + ResString(kMsgAbandonChanges);
            if (ShowMessage(question, 3) != 1) break;
            // The selection belongs to the model about to be replaced, so it is cleared before the
            // file is read.
            ClearSculptSelection(segment_);
            if (RevertSegment(segment_)) {
                ForEachSculptWindow(segment_, [](SculptureWindow* w) { w->SetSculptTitle(); });
                RedrawAll(0);
                ForgetEdits();  // the model was read again: nothing before it can come back
            }
            // Stands outside the test, so the item is right after a failed reading too.
            UpdateRevertItem();
            break;
        }
        case kCmdSaveSegment:
        case kCmdSaveSegmentAs:
            // A new segment has no file yet: Save asks for its name first, as Save As does.
            if (id == kCmdSaveSegment && FileExists(String(segment_->name.c_str()))) {
                SaveSegment(segment_);
            } else if (SaveSegmentAs(segment_)) {
                // Saving under another name changes the file name in the title of each window on
                // the segment, not just this one.
                ForEachSculptWindow(segment_, [](SculptureWindow* w) { w->SetSculptTitle(); });
            }
            UpdateRevertItem();
            break;
        case kCmdImportSegment: {
            std::string path, extension = "seg";
            if (!OpenFileDialog(GetFrameWindow(), kMsgImportModelTitle, kMsgImportFilter, &path, &extension, "SEG"))
                break;
            ClearSculptSelection(segment_);
            if (ImportSegment(segment_, path)) {
                ShowAllPoints(segment_);
                ForgetEdits();
                RedrawAll(0);
            }
            UpdateRevertItem();
            break;
        }
        case kCmdExportSegment: {
            std::string path, extension;
            if (SaveFileDialog(kMsgExportSculpture, kMsgExportFilter, &path, &extension, "Export", 0))
                ExportSegment(segment_, path);
            break;
        }
        case kCmdNewSculptWindow:
            // The second window shows the same segment and shares its undo stack, but has its own
            // view, zoom and tool mode.
            if (CreateSculptureWindow(segment_) != 0) MessageBoxRes(kMsgCantOpenSegmentWindow, 0);
            break;
        case kCmdCloseSculptWindow:
            OnClose();  // may delete this window: nothing of it is used afterwards
            return;
        case kCmdToolEdit:
            BackToEditMode();
            break;
        case kCmdToolZoom:
            // With the right button or Shift the command fits the model at once and returns to
            // editing; otherwise it turns on the zoom tool and waits for a drag.
            if (GetInputStateWord() & (kInputRight | kInputShift)) {
                ZoomToFit();
                Redraw(0);
                BackToEditMode();
            } else {
                SetWindowsCursor(kKindSculpture, "Zoom");
                SetToolMode(kToolZoom);
            }
            break;
        case kCmdToolTurn:
            SetWindowsCursor(kKindSculpture, "Turn");
            SetToolMode(kToolTurn);
            break;
        case kCmdToolMove:
            SetWindowsCursor(kKindSculpture, "Move");
            SetToolMode(kToolMove);
            break;
        case kCmdToolGroup:
            if (!segment_->ModelSplines() || !*segment_->ModelSplines()) {
                BackToEditMode();
                break;
            }
            SetWindowsCursor(kKindSculpture, "Group");
            SetToolMode(kToolGroup);
            break;
        case kCmdToolAdd:
            SetWindowsCursor(kKindSculpture, "Add");
            // The right button or Shift chooses the add mode that stays on from click to click;
            // the other ends after one point.
            SetToolMode((GetInputStateWord() & (kInputRight | kInputShift)) ? kToolPermanentAdd
                                                                            : kToolTemporaryAdd);
            break;
        case kCmdToolBreak: {
            if (!RecordEdit(kUndoStructure, kMsgUndoBreak)) break;
            // The record just made is remembered, so that a refused break can take it off again.
            // When structural undo is off there is no such record, and DropEdit() finds nothing to
            // drop.
            UndoCommand* record = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
            // Returns 0 when the spline was broken, otherwise the id of the message that says why
            // not.
            const int refused = BreakSplineAtCurrent(segment_);
            if (refused) {
                DropEdit(record);
                MessageBoxRes(refused, 0);
            } else {
                ModelEdited();
            }
            BackToEditMode();
            break;
        }
        case kCmdToolPeak:
            PeakSelection();
            BackToEditMode();
            break;
        case kCmdToolSmooth:
            SmoothSelection();
            BackToEditMode();
            break;
        case kCmdToolExtrude:
            if (!SelectionOf(segment_)) {
                MessageBoxRes(kMsgNothingGrouped, 0);
                break;
            }
            if (!RecordEdit(kUndoStructure, kMsgUndoExtrude)) break;
            if (!ExtrudeSelection(segment_)) {
                DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
                MessageBoxRes(kMsgTroubleExtruding, 0);
                break;
            }
            ModelEdited();
            break;
        case kCmdToolHide: {
            // As with breaking, 0 means done and another value is the message to show. Hiding is
            // not recorded for undo and does not mark the model as changed.
            const int refused =
                HideUnselected(segment_, (GetInputStateWord() & (kInputRight | kInputShift)) != 0);
            if (refused) {
                MessageBoxRes(refused, 0);
                break;
            }
            RedrawAll(0);
            break;
        }
        case kCmdToolInsert:
            // The point is tested first, so without one no record is made and no undo history is
            // lost.
            if (CurrentPointOf(segment_) && RecordEdit(kUndoStructure, kMsgUndoInsert)) {
                UndoCommand* record = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
                if (InsertPointOnSpline(segment_)) {
                    ModelEdited();
                } else {
                    DropEdit(record);
                }
            }
            BackToEditMode();
            break;
        case kCmdOpenSegment:
        case kCmdNewSegment:
            RunSculptureFrameCommand(id);
            break;
        default:
            // Whatever this window does not handle goes on to the frame's own commands.
            RunFrameCommand(id);
            break;
    }
}

// Most keys post the command of the matching menu item, so that menu and keyboard share the code
// in OnCommand(). The exceptions act at once: Return during a drag, Shift+3, the view keys and the
// arrows.
void SculptureWindow::OnKey(int key) {
    const bool ctrl = (GetInputStateWord() & kInputCtrl) != 0;
    switch (key) {
        case VK_DELETE:
        case VK_BACK:
            PostCommand(kCmdSculptDelete);
            return;
        case VK_ESCAPE:
            PostCommand(kCmdToolEdit);
            return;
        case VK_RETURN:
            // While a point is dragged, Return drops it onto the point under it.
            if (dragging_) {
                AttachDraggedPoint();
            } else {
                PostCommand(kCmdDeselectAll);
            }
            return;
        case 'A':
            PostCommand(ctrl ? kCmdSelectAll : kCmdToolAdd);
            return;
        case 'G':
            if (!ctrl) PostCommand(kCmdToolGroup);
            return;
        case 'T':
            if (!ctrl) PostCommand(kCmdToolTurn);
            return;
        case 'M':
            if (!ctrl) PostCommand(kCmdToolMove);
            return;
        case '3':
            // Shift+3 shows or hides the grid in every view.
            if (GetInputStateWord() & kInputShift) {
                // The option lies in the settings that all Sculpture windows read, but only the
                // windows on this segment are redrawn here.
                GetSculptureSettings().flags ^= kGridOption;
                RedrawAll(0);
            }
            return;
        case 'E':
            PostCommand(kCmdToolExtrude);
            return;
        case 'Y':
            PostCommand(ctrl ? kCmdSculptRedo : kCmdToolInsert);
            return;
        case 'H':
            PostCommand(ctrl ? CMD_SNAPSHOT : kCmdToolHide);
            return;
        case 'P':
            if (ctrl) PostCommand(kCmdSculptPreferences);
            return;
        case 'K':
            PostCommand(kCmdToolPeak);
            return;
        case 'O':
            if (!ctrl) PostCommand(kCmdToolSmooth);
            return;
        case 'U':
            PostCommand(kCmdSculptUndo);
            return;
        case 'X':
            PostCommand(ctrl ? kCmdSculptCut : kCmdToolBreak);
            return;
        case 'Z':
            PostCommand(ctrl ? kCmdSculptUndo : kCmdToolZoom);
            return;
        // The number pad picks the view: 0 bottom, 2 front, 4 left, 5 top, 6 right, 7 bird's eye,
        // 8 back.
        case VK_NUMPAD0:
            SetViewPoint(5);
            return;
        case VK_NUMPAD2:
            SetViewPoint(0);
            return;
        case VK_NUMPAD4:
            SetViewPoint(2);
            return;
        case VK_NUMPAD5:
            SetViewPoint(4);
            return;
        case VK_NUMPAD6:
            SetViewPoint(3);
            return;
        case VK_NUMPAD7:
            SetViewPoint(6);
            return;
        case VK_NUMPAD8:
            SetViewPoint(1);
            return;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
            if (!segment_ || !SelectionOf(segment_)) return;
            // One press moves one pixel, or one grid step while snapping.
            const SculptureSettings& s = GetSculptureSettings();
            // One pixel is 1 / zoom model units: at zoom 4 a press moves the points by 0.25. With
            // snapping on and a spacing of 10 it moves them by 10, whatever the zoom. The bit
            // tested is the one kSnapOption names.
            const float step =
                (s.flags & 0x02) ? static_cast<float>(std::max<int>(s.gridSpacing, 1)) : 1.0f / view_.scale;
            Vec3 d(key == VK_LEFT    ? -step
                   : key == VK_RIGHT ? step
                                     : 0,
                   key == VK_UP     ? step
                   : key == VK_DOWN ? -step
                                    : 0,
                   0);
            // The step is given in the view plane and turned into model space, so the arrows
            // follow the screen in each view. It is an offset, which the inverse can map because
            // it has no translation.
            TransformPoint(inverseView_, &d);
            // Each press is a separate Move on the undo stack, unlike a mouse drag, which makes
            // one in all.
            RecordEdit(kUndoPositions, kMsgUndoMove);
            MoveSelectionBy(segment_, d);
            ModelEdited();
            return;
        }
        default:
            return;
    }
}

// --- Mouse --------------------------------------------------------------------------------

void SculptureWindow::BeginPointDrag() {
    // Expects the undo record to have been made already, since OnMouseMove() makes none while
    // dragging.
    dragging_ = true;
    dragMoved_ = false;
    dragStartX_ = mouseX_;
    dragStartY_ = mouseY_;
    dragApplied_ = Vec3(0, 0, 0);
    // With the mouse captured, moves and the release arrive even when the pointer has left the
    // window; without it a drag could stay open.
    SetCapture(hwnd_);
}

float SculptureWindow::ViewDepth(const ControlPoint* cp) const {
    Vec3 p = cp->Position();
    TransformPoint(viewTransform_, &p);
    return p.z;
}

void SculptureWindow::AddPoint(int mode) {
    SplineNode** model = segment_->ModelSplines();
    ControlPoint* from = nullptr;
    ControlPoint* partner = nullptr;
    if (mode == kToolTemporaryAdd) {
        // A click near a point continues its spline from it; anywhere else begins a new one.
        if (model && *model) {
            const NearestPoint nearest =
                NearestPointInView(view_, viewTransform_, *model, segment_->workingSplines, nullptr,
                                   static_cast<float>(mouseX_ - view_.centerX),
                                   static_cast<float>(view_.centerY - mouseY_));
            // Distances are in pixels and 6.0 itself is too far: 5.9 continues the spline, 6.0
            // begins a new one. The search takes the mouse relative to the view's centre with y
            // upward.
            if (nearest.point && nearest.distance < kPickDistance) {
                from = nearest.point;
                partner = nearest.partner;
            }
        }
    } else {
        // Permanent add goes on from the current point, click after click.
        from = CurrentPointOf(segment_);
        partner = CurrentPartnerOf(segment_);
    }
    if (!RecordEdit(kUndoStructure, kMsgUndoAdd)) return;
    // The new point lies at the depth of the point it continues from.
    if (!AddPointAt(segment_, PixelToModel(mouseX_, mouseY_, from ? ViewDepth(from) : 0.0f), from, partner)) {
        // The add failed after its record was made, so the record is taken off again.
        DropEdit(GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr);
        return;
    }
    ModelEdited();
    // The new point can be dragged at once while the button is down. Since dragRecord_ is not set
    // here, releasing without a move does not take the Add back as it does a Move.
    BeginPointDrag();
}

void SculptureWindow::OnMouseDown() {
    // The ruler gets the first say on each mouse event; when it takes one, the tools must not act
    // on it as well.
    if (RulerMouseDown()) return;
    if (!segment_) return;
    const std::uint32_t input = GetInputStateWord();
    SplineNode** model = segment_->ModelSplines();
    const int mode = GetToolMode();
    if (mode == kToolTemporaryAdd || mode == kToolPermanentAdd) {
        if (input & (kInputRight | kInputShift)) {
            // The right button (or Shift) drops the current point onto the point under it,
            // closing or joining splines, and ends adding.
            BackToEditMode();
            AttachDraggedPoint();
            return;
        }
        if (input & kInputLeft) AddPoint(mode);
        return;
    }
    if (!(input & kInputLeft)) return;
    if (mode == kToolZoom || mode == kToolMove || mode == kToolGroup || mode == kToolTurn) {
        BeginViewDrag();
        return;
    }
    if (mode != kToolEdit || !model) return;
    const NearestPoint nearest = NearestPointInView(view_, viewTransform_, *model, segment_->workingSplines,
                                                    nullptr, static_cast<float>(mouseX_ - view_.centerX),
                                                    static_cast<float>(view_.centerY - mouseY_));
    const bool ctrl = (GetInputStateWord() & kInputCtrl) != 0;
    if (!nearest.point || nearest.distance >= kPickDistance) {
        // A click on empty space drops the selection (Ctrl keeps it).
        if (!ctrl) ClearSculptSelection(segment_);
        RedrawAll(0);
        return;
    }
    // False means that the click left the point unselected, as a Ctrl click may do; there is then
    // nothing to drag and no Move to record.
    const bool selected = PickPoint(segment_, nearest.point, nearest.partner, ctrl);
    RedrawAll(0);
    if (!selected) return;
    // Saved once, before the first movement, so the whole drag is undone in one step.
    RecordEdit(kUndoPositions, kMsgUndoMove);
    // A click that moves nothing leaves no Move to undo (dropped on the button's release).
    dragRecord_ = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
    BeginPointDrag();
}

// Starts a drag that changes the view or draws the grouping band, but not the model. Zoom and pan
// are then worked out afresh from the values stored here rather than from the previous move, so
// rounding does not add up.
void SculptureWindow::BeginViewDrag() {
    viewDrag_ = true;
    dragStartX_ = bandX_ = mouseX_;
    dragStartY_ = bandY_ = mouseY_;
    startScale_ = view_.scale;
    startPanX_ = std::trunc(view_.panX);
    startPanY_ = std::trunc(view_.panY);
    SetCapture(hwnd_);
    // Draws the first, still tiny band. OnMouseMove() begins by drawing the old band again to
    // erase it, so one has to be there.
    if (GetToolMode() == kToolGroup) DrawBand();
    if (GetToolMode() == kToolTurn) {
        // The bird's eye view starts where the current view looks from, pan and zoom kept.
        turnAngles_ = ViewAngles(view_.viewNumber, turnAngles_);
        startAngles_ = turnAngles_;
        // Measured while viewTransform_ still belongs to the view the drag starts from. It gives
        // the depth of the point that the turn keeps in the middle of the window.
        turnDepth_ = GetModelViewDepth();
        view_.viewNumber = 6;
        ComputeViewTransform();
        if (GetGlobalSettings().perspectiveBirdsEye) {
            ViewWindow::ApplyBirdsEyePerspective(true);
            ComputeViewTransform();
        }
        SetSculptTitle();
    }
}

// The mean depth of the points that are not hidden and lie inside the view: depths 10, 20 and 60
// give 30. Points on the border itself do not count, and with none to count the result is 0. The
// depth therefore depends on the current zoom and pan.
float SculptureWindow::GetModelViewDepth() const {
    if (!segment_) return 0;
    float sum = 0;
    int count = 0;
    // Measured in the parallel view without the eye's depth offset: the depth is what sets them.
    Transform turn = viewTransform_;
    // Works on copies, so the view itself stays as it is.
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

// Drawn in XOR mode, so drawing the same band twice brings the picture back. The calls must stay
// in pairs: one at the press, an erasing and a drawing one for each move, a last one at the
// release. The caller's pen and draw mode are put back at the end.
void SculptureWindow::DrawBand() {
    const int rop = GetDrawMode();
    const COLORREF pen = PenColor();
    SetDrawMode(R2_XORPEN);
    SetPen(kPointColour);
    SelectHollowBrush();
    // A drag can go in any direction, so the corners are put in order first. The + 1 is there
    // because a GDI rectangle leaves out its right and bottom edges.
    DrawRectangle(std::min(dragStartX_, bandX_), std::min(dragStartY_, bandY_),
                  std::max(dragStartX_, bandX_) + 1, std::max(dragStartY_, bandY_) + 1);
    SetPen(pen);
    SetDrawMode(rop);
}

void SculptureWindow::OnMouseMove() {
    if (RulerMouseMove()) return;
    if (viewDrag_) {
        switch (GetToolMode()) {
            case kToolZoom: {
                // The zoom grows with the square of the distance from the view's left edge.
                if (dragStartX_ == view_.left) return;
                // Pressing 100 pixels from the left edge and moving to 200 gives a ratio of 2 and
                // four times the zoom; moving to 50 gives a quarter of it.
                const float r =
                    static_cast<float>(mouseX_ - view_.left) / static_cast<float>(dragStartX_ - view_.left);
                view_.scale = std::max(startScale_ * r * r, 0.001f);
                Redraw(0);
                break;
            }
            case kToolMove:
                // The pan is in model units, so pixels are divided by the zoom: 30 pixels at zoom
                // 2 move the view by 15 units.
                view_.panX = startPanX_ + static_cast<float>(mouseX_ - dragStartX_) / view_.scale;
                view_.panY = startPanY_ + static_cast<float>(dragStartY_ - mouseY_) / view_.scale;
                Redraw(0);
                break;
            case kToolTurn: {
                // One degree a pixel; the view turns about the point it looks at.
                Vec3 angles = startAngles_;
                angles.x += static_cast<float>(mouseY_ - dragStartY_);
                // Vertical movement turns about x in either case; with Ctrl, Shift or the right
                // button the horizontal movement turns about z instead of y.
                if (GetInputStateWord() & (kInputCtrl | kInputShift | kInputRight)) {
                    angles.z += static_cast<float>(mouseX_ - dragStartX_);
                } else {
                    angles.y += static_cast<float>(mouseX_ - dragStartX_);
                }
                // The point in the middle of the window, in view space: the pan is its negated
                // position. It is taken into model space with the old inverse, which has to happen
                // before ComputeViewTransform() replaces that, and then back with the new turn.
                // The pan set from the result keeps the point in the middle.
                Vec3 centre(-view_.panX, -view_.panY, turnDepth_);
                TransformPoint(inverseView_, &centre);
                turnAngles_ = angles;
                ComputeViewTransform();
                TransformPoint(viewTransform_, &centre);
                view_.panX = -centre.x;
                view_.panY = -centre.y;
                // In perspective viewTransform_ adds the eye depth to z. It is taken off again,
                // because the next move passes this depth through an inverse that knows nothing of
                // it.
                turnDepth_ = centre.z - viewTransform_.t.z;
                Redraw(0);
                break;
            }
            case kToolGroup:
                DrawBand();
                bandX_ = mouseX_;
                bandY_ = mouseY_;
                DrawBand();
                break;
            default:
                break;
        }
        return;
    }
    if (!dragging_ || !segment_) return;
    // The whole way from the press to the mouse, turned into model space, not just the last
    // movement.
    Vec3 target(static_cast<float>(mouseX_ - dragStartX_) / view_.scale,
                static_cast<float>(dragStartY_ - mouseY_) / (view_.scale * view_.aspect), 0);
    TransformPoint(inverseView_, &target);
    // Moves the points by what is still missing. At zoom 2, a mouse 10 and then 14 pixels from the
    // start gives targets of 5 and 7, so the second step is 2. The steps add up to the target and
    // rounding errors do not pile up.
    const Vec3 step = target - dragApplied_;
    // A mouse event without movement returns before dragMoved_ is set, so a plain click still
    // counts as one that moved nothing.
    if (step.x == 0 && step.y == 0 && step.z == 0) return;
    MoveSelectionBy(segment_, step);
    dragApplied_ = target;
    dragMoved_ = true;
    RedrawAll(0);
}

// Joins the current point to another point within 6 pixels of it. The search starts from where the
// point itself is seen, not from the mouse. Nothing is recorded or changed when there is no
// current point, it cannot be projected or no target is near.
void SculptureWindow::AttachDraggedPoint() {
    ControlPoint* cp = segment_ ? CurrentPointOf(segment_) : nullptr;
    if (!cp || !segment_->ModelSplines()) return;
    Vec3 p = cp->Position();
    TransformPoint(viewTransform_, &p);
    float sx = 0, sy = 0;
    if (!ProjectViewOffset(view_, p, &sx, &sy)) return;
    const NearestPoint target = NearestPointInView(view_, viewTransform_, *segment_->ModelSplines(),
                                                   segment_->workingSplines, cp, sx, sy);
    if (!target.point || target.distance > kPickDistance) return;
    if (!RecordEdit(kUndoStructure, kMsgUndoJoin)) return;
    UndoCommand* record = GetUndoStack() ? GetUndoStack()->UndoTop() : nullptr;
    // The drag ends before the join, so that the later button release finds no drag and neither
    // drops a record nor marks a move. A Move recorded for the drag stays on the stack below the
    // Join.
    dragging_ = false;
    dragRecord_ = nullptr;
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (AttachCurrentPoint(segment_, target.point)) {
        ModelEdited();
    } else {
        DropEdit(record);
    }
}

void SculptureWindow::OnMouseUp() {
    if (RulerMouseUp()) return;
    if (viewDrag_) {
        viewDrag_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
        if (GetToolMode() == kToolGroup) {
            // The second drawing of the last band erases it before the selection changes the
            // picture.
            DrawBand();
            const Transform view = viewTransform_;
            const ViewGeometry geometry = view_;
            // The projection handed over is the one used for drawing, so the points picked are
            // those seen inside the band. Ctrl is read at the release, not at the press.
            SelectPointsInRect(
                segment_,
                [&](const Vec3& position, int* x, int* y) {
                    Vec3 p = position;
                    TransformPoint(view, &p);
                    return ProjectViewPoint(geometry, p, x, y);
                },
                dragStartX_, dragStartY_, bandX_, bandY_, (GetInputStateWord() & kInputCtrl) != 0);
            RedrawAll(0);
        } else if (GetToolMode() == kToolZoom) {
            // The zoom tool ends after one drag; grouping, moving and turning stay on until
            // another tool is chosen.
            BackToEditMode();
        }
        return;
    }
    if (!dragging_) return;
    dragging_ = false;
    if (GetCapture() == hwnd_) ReleaseCapture();
    // Moving the points only redraws them, so the changed flag is set here, once for the whole
    // drag.
    if (dragMoved_) SetModified(1);
    if (!dragMoved_) DropEdit(dragRecord_);
    dragRecord_ = nullptr;
    // Ends the add mode that is good for one point. The permanent one stays on, and its next click
    // continues from the current point.
    if (GetToolMode() == kToolTemporaryAdd) BackToEditMode();
}
