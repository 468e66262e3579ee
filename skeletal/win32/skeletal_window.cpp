// The Skeletal window: creation and the shared state of its action, caption, the mouse tools
// (the handle drag of Edit mode, Scale, Rotate, Translate, Mark Stride and Mark Wheel), the
// keys, the drawing of the handles and the stride marker, undo, its state in choreography
// files and snapshots, and the SKELETAL settings.
#include "skeletal/win32/skeletal_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "character/figure_edit.h"
#include "character/pose.h"
#include "character/win32/scene_figures.h"
#include "choreography/choreography.h"
#include "editors/channel/win32/channel_window.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window_registry.h"
#include "skeletal/action.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/inverse_kinematics.h"
#include "skeletal/win32/capture_command.h"
#include "skeletal/win32/skeletal_scene.h"
#include "resources/material_ids.h"

namespace {

// OnMouseDown sets this bit in the shared input word and OnMouseUp clears it. In between,
// OnMouseMove lets a tool act; without the bit a move reaches the rulers alone.
constexpr std::uint32_t kInputDragging = 0x10;
constexpr int kMsgFrontOrBack = 690;
// Mark Wheel and Mark Stride run through the same stride drag and place the same two marks.
// StrideUp tells them apart by the tool mode when it works out the length.
constexpr int kToolMarkWheel = 4;
constexpr int kToolMarkStride = 24;
// Solver steps run at the most for each move of a dragged handle, and when it is let go.
constexpr int kStepsPerMove = 200;
// A release settles the chain once per drag, so it can afford ten times the steps of a move, which
// repeats as long as the pointer travels.
constexpr int kStepsToSettle = 2000;

// True when the chain holds its bone lengths again, as the solver's relaxation measures it
// (a mean error of a quarter unit), and a dragged handle has come to the pointer (within a
// quarter unit of the pull's rest length) or, when the pointer is out of reach, has stopped
// moving toward it.
bool ChainSettled(const IKState* ik) {
    // The limit grows with the chain: with 4 constraints the residual may be at most 20. The bone
    // lengths are tested first, so a handle that has reached the pointer doesn't count while the
    // chain is still stretched.
    if (IKResidual(ik) > 5.0f * float(ik->constraintCount)) return false;
    const HandleLink& pull = ik->dragLink;
    // A held handle is placed by EditMove itself and has no pull, so there the bone lengths alone
    // decide.
    if (!pull.end || !pull.start) return true;
    // With the rest length of 0.5 set in EditMove, a distance between 0.25 and 0.75 counts as
    // arrived. At 0.7 the difference is 0.2, which passes; at 0.8 it is 0.3, and the speed test
    // below decides.
    const float off = PointDistance(&pull.start->position, &pull.end->position) - pull.restLength;
    if (std::fabs(off) <= 0.25f) return true;
    const Vec3& v = pull.end->velocity;
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) < 0.05f;
}

// Solver steps until the chain has settled, or `most` steps; a failed step ends it.
void SettleChain(IKState* ik, int most) {
    // The test comes after the step, so even a chain already at rest takes one step. That matters
    // after the target has moved: the velocity left from before could otherwise pass for a stopped
    // handle.
    for (int i = 0; i < most; ++i) {
        if (!SolveIKStep(ik)) return;
        if (ChainSettled(ik)) return;
    }
}

// Which drag the button press began, kept in drag_ until the release. Moves are sent by this value
// and not by the tool mode; kNoDrag leaves them to the preview and view tools.
enum Drag { kNoDrag = 0, kHandleDrag, kPoseDrag, kStrideDrag };

// A COLORREF holds red in its lowest byte and blue in its third, so 0x0000FF is red and 0x00FFFF
// is red with green, that is yellow.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kYellow = 0x00FFFF;

bool CtrlHeld() { return (GetInputStateWord() & kInputCtrl) != 0; }
bool ShiftHeld() { return (GetInputStateWord() & kInputShift) != 0; }
// Shift stands in for the right button. EditDown takes this form as a lock toggle, unless Ctrl is
// down, and StrideDown takes it as the end mark.
bool RightForm() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }

// The static inside the function is built on the first call, so hooks may be installed from
// another file's start-up code without depending on the order in which files are initialised.
SkeletalCaptureHooks& CaptureHooks() {
    static SkeletalCaptureHooks hooks;
    return hooks;
}

// The comparison is exact: a value that comes back as "on" or "1" counts as off.
bool OnOff(const char* key) {
    std::string value;
    GetProfileString("SKELETAL", key, "ON", &value);
    return value == "ON";
}

}  // namespace

// --- Settings --------------------------------------------------------------------------------

SkeletalSettings& GetSkeletalSettings() {
    static SkeletalSettings settings;
    return settings;
}

// Refreshes the program-wide settings and, when a state is given, copies the constraint switch
// into its flags. StoreDraggedPose reads that flag and not the setting, so an open action sees a
// change only after a call with its state. A null state refreshes the settings alone.
void ReadSkeletalSettings(ActionEditState* state) {
    SkeletalSettings& s = GetSkeletalSettings();
    s.enforceConstraints = OnOff("EnforceConstraints");
    if (state) {
        if (s.enforceConstraints) {
            state->flags |= kEnforceConstraints;
        } else {
            state->flags &= ~kEnforceConstraints;
        }
    }
    s.capture = ReadCaptureSettings([](const char* key, const char* value) {
        std::string text;
        GetProfileString("SKELETAL", key, value, &text);
        return text;
    });
    // This has to follow the assignment above, which replaces the whole capture record. The
    // choreography's frame rate then wins over whatever the reader put there.
    s.capture.frameRate = float(GetChoreography().frameRate);
}

void SetSkeletalCaptureHooks(const SkeletalCaptureHooks& hooks) { CaptureHooks() = hooks; }
const SkeletalCaptureHooks& GetSkeletalCaptureHooks() { return CaptureHooks(); }

// --- Windows of an action --------------------------------------------------------------------

std::vector<SkeletalWindow*> SkeletalWindowsOf(const Action* action) {
    std::vector<SkeletalWindow*> out;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        // The kind is tested before the cast, since the list holds windows of other classes too. A
        // null action matches below for every Skeletal window.
        if (!n->window || n->window->Kind() != kKindSkeletal) continue;
        auto* w = static_cast<SkeletalWindow*>(n->window);
        if (!action || w->GetActionRecord() == action) out.push_back(w);
    }
    return out;
}

// Finds the edit state that another window already keeps for the action, so that windows on one
// action share frame, flags and render range. BindAction passes itself as self to be skipped; with
// null no window is left out.
ActionEditState* FindActionWindow(const Window* self, const Action* action) {
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        Window* w = n->window;
        if (!w || w == self) continue;
        // The casts below rest on this range: windows of these kinds must be DocumentWindows whose
        // animation state is an ActionEditState. A new kind numbered inside the range has to keep
        // that.
        if (w->Kind() < kKindSkeletal || w->Kind() > 8) continue;
        auto* state = static_cast<ActionEditState*>(static_cast<DocumentWindow*>(w)->GetAnimationState());
        if (state && state->action == action) return state;
    }
    return nullptr;
}

// --- Creation --------------------------------------------------------------------------------

SkeletalWindow::SkeletalWindow() {
    SetKind(kKindSkeletal);
    SetMenuName("MenuSkeletal");
    // Loaded once, when the first Skeletal window is built, and shared by those that follow.
    static const HACCEL keys = LoadAcceleratorsA(GetInstance(), "SkeletalAccel");
    SetOwnAccelerators(keys);
}

// ReleaseData clears the pointers it lets go of, so running it here after an earlier explicit call
// gives nothing back twice.
SkeletalWindow::~SkeletalWindow() { ReleaseData(); }

// Ties the window to its figure and action: the shared edit state first, then the keys in the
// figure's segments, then the handles. It returns 0 before counting itself as a user of the state,
// so ReleaseData after a failure lowers no count.
int SkeletalWindow::BindAction(Figure* figure, Action* action, float frame) {
    figure_ = figure;
    if (!figure || !action || !InitFigureViewGuides(figure)) return 0;
    // Segment tools act on the current segment; a figure shown for the first time starts with its
    // root so they have one.
    if (!figure->viewGuides->currentSegment) figure->viewGuides->currentSegment = figure->rootSegment;
    // When another window has the action open, its state is joined and the frame argument has no
    // effect: with that window at frame 12, a window opened with frame 1 also shows 12.
    edit_ = FindActionWindow(this, action);
    if (!edit_) {
        edit_ = new (std::nothrow) ActionEditState;
        if (!edit_) return 0;
        edit_->action = action;
        edit_->SetFrame(frame);
        edit_->renderStart = 1.0f;
        edit_->renderEnd = 0;  // the action's length, once it is loaded
    }
    // Every action opened for editing reads the settings again.
    ReadSkeletalSettings(edit_);
    // One count for each window bound to the state; ReleaseData takes it back and deletes the
    // state when it reaches zero.
    ++edit_->users;
    BindFigureToAction(figure, action);
    // A render end below 1 marks a state made just now. A joined state keeps the range it already
    // has. The length is measured after BindFigureToAction because GetActionLength is given only
    // the figure and must find this action's keys in its segments.
    if (edit_->renderEnd < 1.0f) {
        if (action->length < 1) action->length = GetActionLength(figure);
        // An action without length still gets the range 1 to 1, so the test above doesn't take the
        // state for a new one again.
        edit_->renderEnd = float(std::max<std::int16_t>(action->length, 1));
    }
    // The frame comes from the state and not from the argument, since a joined state may stand
    // elsewhere. ReleaseFigureHandles in ReleaseData is the counterpart of this call.
    ik_ = AcquireFigureHandles(figure, edit_->frame);
    RefreshFigureView();
    UpdateSkeletonPose();
    return 1;
}

int SkeletalWindow::Create(Figure* figure, Action* action, int x, int y, int width, int height, int show,
                           float frame) {
    // Binding comes before the window is created, so messages that arrive during creation already
    // find figure, state and handles.
    if (!BindAction(figure, action, frame)) return 0;
    if (!CreateFigureChild(kKindSkeletal, GetActionClassName(), x, y, width, height, show)) return 0;
    UpdateSkeletalCaption();
    return 1;
}

// Turns an open window of another mode into a Skeletal window. The new object binds while the old
// one still holds its data, so a state they share has both as users for a moment and isn't deleted
// between the two.
int SkeletalWindow::CreateInPlaceOf(DocumentWindow* from, Figure* figure, Action* action) {
    auto* state = from ? static_cast<ActionEditState*>(from->GetAnimationState()) : nullptr;
    if (!BindAction(figure, action, state ? state->frame : 1.0f)) {
        ReleaseData();
        return 0;
    }
    // The panels of the kind going are closed before the new kind's come up.
    if (auto* view = dynamic_cast<ViewWindow*>(from)) view->DestroyPanels();
    // If the exchange fails, this object gives back what it bound, while the old one is neither
    // released nor deleted.
    if (!ReplaceWindowObject(from, this)) {
        ReleaseData();
        return 0;
    }
    // The view number must be read before the old object is deleted. Numbers above kBirdsEyeView
    // aren't carried over; the window then opens in view 0.
    SetFigureViewPoint(from->ViewNumber() <= kBirdsEyeView ? from->ViewNumber() : 0);
    from->ReleaseData();
    delete from;
    // Set after the old object's release, because a ReleaseData such as this class's clears the
    // active child when it is the window being released.
    SetActiveChildHwnd(hwnd_);
    SetPen(0xFFFF00);
    SetDrawMode(R2_COPYPEN);
    // CreateFigureChild isn't run on this path, so size, caption, activation and fit are brought
    // up to date by direct calls.
    OnSize();
    UpdateSkeletalCaption();
    OnMdiActivate(true, this, nullptr);
    ZoomFigureToFit();
    InvalidateRect(hwnd_, nullptr, FALSE);
    return 1;
}

namespace {
// Slots for the Muscle and Spine kinds, found by kind minus kKindMuscle. The index stays within
// the two only while kKindSpine is one above kKindMuscle.
ActionModeSwitch g_modeSwitch[2] = {nullptr, nullptr};
}  // namespace

// Other kinds are ignored, which keeps the index in range. GetActionModeSwitch gives null for
// them, and also for a kind whose switch hasn't been set, so its callers must test the result.
void SetActionModeSwitch(int kind, ActionModeSwitch turn) {
    if (kind == kKindMuscle || kind == kKindSpine) g_modeSwitch[kind - kKindMuscle] = turn;
}
ActionModeSwitch GetActionModeSwitch(int kind) {
    return kind == kKindMuscle || kind == kKindSpine ? g_modeSwitch[kind - kKindMuscle] : nullptr;
}

namespace {
// Builds and creates a window, and reports through result, which may be null when the caller needs
// only the pointer. Success stores 0 there; a failure before Create and one inside it store
// different codes.
SkeletalWindow* NewSkeletalWindow(Figure* figure, Action* action, int x, int y, int width, int height, int show,
                                  float frame, int* result) {
    auto* window = new (std::nothrow) SkeletalWindow;
    if (!window) {
        if (result) *result = 107;
        return nullptr;
    }
    // BindAction repeats these tests. Made here first, they let the caller tell a missing figure,
    // action or view guides from a window that couldn't be created.
    if (!figure || !action || !InitFigureViewGuides(figure)) {
        delete window;
        if (result) *result = 107;
        return nullptr;
    }
    if (!window->Create(figure, action, x, y, width, height, show, frame)) {
        if (result) *result = 106;
        return nullptr;
    }
    if (result) *result = 0;
    return window;
}
}  // namespace

int OpenSkeletalWindow(Figure* figure, Action* action) {
    // A new window comes up maximized when the active child is maximized, and at normal size
    // otherwise.
    const int show = GetActiveChildShowState() == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    int result = 0;
    // Looks up the frame at which the action is already being edited; an action not open anywhere
    // starts at frame 1. Unlike BindAction and Create, this function returns 0 for success and an
    // error code otherwise.
    ActionEditState* shared = FindActionWindow(nullptr, action);
    SkeletalWindow* window = NewSkeletalWindow(figure, action, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                               CW_USEDEFAULT, show, shared ? shared->frame : 1.0f, &result);
    if (!window) return result;
    window->ZoomFigureToFit();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return 0;
}

// The frame 1 passed here counts only when no other window has the action open; otherwise the
// shared frame stays. The view is set once the window exists.
SkeletalWindow* OpenSkeletalViewWindow(Figure* figure, Action* action, int view) {
    SkeletalWindow* window = NewSkeletalWindow(figure, action, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                               CW_USEDEFAULT, SW_SHOWNORMAL, 1.0f, nullptr);
    if (window) window->SetFigureViewPoint(view);
    return window;
}

// Lets go of handles, shared state and figure, in that order: the handles are released through
// figure_, so it is cleared last. Calling it twice, or after a failed BindAction, does no harm.
void SkeletalWindow::ReleaseData() {
    if (hwnd_ && GetActiveChildHwnd() == hwnd_) SetActiveChildHwnd(nullptr);
    if (ik_ && figure_) {
        // A window closed in the middle of a drag must not hand the handles back still marked as
        // dragging.
        if (ik_->dragging) ik_->dragging = 0;
        ReleaseFigureHandles(figure_);
    }
    ik_ = nullptr;
    if (edit_) {
        ActionEditState* state = edit_;
        // The member is cleared before the state can be deleted, so nothing reached through this
        // window sees a dead pointer.
        edit_ = nullptr;
        // The last window of the action lets go of its shared state.
        if (--state->users <= 0) delete state;
    }
    figure_ = nullptr;
}

// --- Caption, view and state ---------------------------------------------------------------------

void SkeletalWindow::UpdateSkeletalCaption() {
    // A bound object without a window has no title to set, so calls made before creation end here.
    if (!hwnd_ || !figure_) return;
    std::string view;
    GetViewName(&view, view_.viewNumber);
    const Action* a = GetActionRecord();
    String name = a ? a->path.FileName() : String("");
    name.StripExtension();
    // For an action file walk.act the title reads: the resource text, a colon, the view's name in
    // brackets, the figure's base name and walk. Without an action the last part is empty.
    SetTitle(std::string(ResString(IDS_SKEL_CAPTION).Text()) + ": [" + view + "] " +
             figure_->path.BaseName().Text() + " " + name.Text());
}

void SkeletalWindow::UpdateActionCaptions() {
    // The action's name stands in the title of each Skeletal window that shows it, so a change of
    // its path has to reach them all.
    for (SkeletalWindow* w : SkeletalWindowsOf(GetActionRecord())) w->UpdateSkeletalCaption();
}

void SkeletalWindow::SetView(int view) {
    // The base class goes first because the caption is made from view_.viewNumber, which must be
    // the new view by then.
    EditWindow::SetView(view);
    UpdateSkeletalCaption();
}

void SkeletalWindow::GetToolHint(std::string* hint) {
    // The tool modes that have a hint; 4 and 24 are Mark Wheel and Mark Stride. The count is
    // passed with the list, so a mode can be added here without another change.
    static const int kHinted[] = {4, 9, 11, 12, 14, 19, 20, 21, 22, 24, 25, 26};
    ToolModeHint(hint, kHinted, std::size(kHinted));
}

void SkeletalWindow::BecameActive() {
    // The figure's segments hold one action at a time: this window's.
    if (figure_ && GetActionRecord()) {
        BindFigureToAction(figure_, GetActionRecord());
        // The handles were last posed from whichever action the segments held before; they are
        // posed again now that this window's keys are back.
        UpdateSkeletonPose();
    }
}

int SkeletalWindow::IsSameDocument(DocumentWindow* other) {
    // Two windows show the same document when they share one edit state, whatever their view.
    // Comparing the pointers is enough, because windows on one action join a single state.
    return other && other->Kind() == kKindSkeletal && other->GetAnimationState() == edit_;
}

int SkeletalWindow::OwnsChannelWindow(Window* channel) {
    // The cast gives null for a window of another class, so callers may ask about any window. A
    // Channel window belongs here when it was opened from a Skeletal window on the same state.
    auto* c = dynamic_cast<ChannelWindow*>(channel);
    return c && c->SourceKind() == kKindSkeletal && c->SourceState() == edit_ ? 1 : 0;
}

// Changes the frame and marks the window for redrawing, without posing the handles. GoToFrame does
// the full work: it poses them, redraws the windows and refreshes the panels.
void SkeletalWindow::SetCurrentFrame(float frame) {
    if (edit_) edit_->SetFrame(frame);
    MarkDirty();
}

void SkeletalWindow::GoToFrame(float frame) {
    if (!edit_) return;
    // The frame lives in the shared state, so all windows on the action move with this one.
    edit_->SetFrame(frame);
    UpdateSkeletonPose();
    RedrawActionWindows();
    for (SkeletalWindow* w : SkeletalWindowsOf(GetActionRecord()))
        if (GetActiveChildHwnd() == w->Handle()) {
            w->FillTopBar();
            w->RefreshSelectionInfo();
        }
}

void SkeletalWindow::SetModified(int flag) {
    Action* a = GetActionRecord();
    if (!a || !figure_) return;
    // Zero takes the mark of unsaved keys off and leaves the length alone. Any other value sets
    // the mark and measures the action again, so it must be called after the keys have changed.
    if (!flag) {
        a->flags &= std::uint16_t(~ACTION_NEW);
        return;
    }
    a->flags |= ACTION_NEW;
    MarkDirty();
    // Ends that followed the length keep following it.
    const std::int16_t before = a->length;
    const std::int16_t length = GetActionLength(figure_);
    // With a length of 30 and a render end of 30, a key set at 45 moves both to 45; a render end
    // of 20 chosen by the user stays 20. The old length is read above because the next line
    // overwrites it.
    if (edit_ && int(edit_->renderEnd) == before) edit_->renderEnd = length;
    a->length = length;
    if (HWND info = GetPanelWindow(kInfoPanel)) {
        // The info panel may be up without its window object, its controls or this field, so each
        // is checked before the value is written.
        if (FindWindowObject(info) && FindWindowObject(info)->Controls() && FindDlgControl(info, IDC_SKEL_ACTION_LENGTH))
            SetEditBoxValue(info, IDC_SKEL_ACTION_LENGTH, "%hd", short(length));
    }
}

void SkeletalWindow::UpdateSkeletonPose(int mode) {
    if (!figure_ || !ik_) return;
    BindFigureToAction(figure_, GetActionRecord());
    // The handles follow the tree a Character window cut, pasted or reverted meanwhile.
    FollowFigureTree(figure_, Frame());
    // Must follow the two calls above: the pose is computed from the keys the segments hold now,
    // for handles that match the present tree.
    ComputeSkeletonPose(ik_, figure_, Frame(), mode);
    // Asks for the figure itself to be posed again at the next drawing; the call above posed the
    // handles.
    figure_->figureFlags |= kFigureRepose;
}

void SkeletalWindow::RedrawActionWindows() {
    // All windows of the figure are redrawn, not just those on this action, since they draw the
    // same segments. They are only invalidated, so the painting happens later.
    for (FigureWindow* w : FigureWindowsOf(figure_))
        if (w->Handle()) InvalidateRect(w->Handle(), nullptr, FALSE);
    // The Channel windows of the action show the keys as they are now.
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindChannel && OwnsChannelWindow(n->window) && n->window->Handle())
            InvalidateRect(n->window->Handle(), nullptr, FALSE);
}

void SkeletalWindow::MarkersChanged() {
    if (figure_) figure_->figureFlags |= kFigureChanged;
}

// Takes a point of the scene to window pixels, with its depth in view space. The outputs are whole
// pixels held as floats and are set only when the result is true; a false result leaves them
// untouched.
bool SkeletalWindow::ProjectHandle(const Vec3& point, float* x, float* y, float* depth) const {
    Vec3 p = point;
    TransformPoint(viewTransform_, &p);
    int px = 0, py = 0;
    if (!ProjectViewPoint(view_, p, &px, &py)) return false;
    *x = float(px);
    *y = float(py);
    *depth = p.z;
    return true;
}

// --- Undo ------------------------------------------------------------------------------------

int SkeletalWindow::SaveUndoState(int kind) {
    // Kind 6 records the whole chain of the current handle, because solving can turn any of its
    // bones; the other kinds record the current segment. Call it before keys change.
    std::vector<Segment*> segments;
    if (kind == 6 && ik_) {
        segments = ChainSegments(ik_->current);
    } else if (Segment* s = CurrentSegment()) {
        segments.push_back(s);
    }
    // With nothing to record, the earlier undo record stays as it was.
    if (segments.empty()) return 0;
    SavePoseUndo(&undo_, kind, segments, Frame());
    // Edit > Undo (and its key) has work now.
    if (GetActiveChildHwnd() == hwnd_) UpdateMenuItems();
    return 1;
}

void SkeletalWindow::RestoreUndoState() {
    // Kind 0 marks an empty record.
    if (undo_.kind == 0) return;
    // The edit's segment was cut in a Character window and waits in the paste buffer: its keys
    // are put back once it is the figure's again (the record is emptied if the buffer lets go).
    if (!PoseUndoApplies(undo_, figure_)) {
        MessageBoxRes(IDS_SKEL_UNDO_SEGMENT_CUT, 0);
        UpdateMenuItems();
        return;
    }
    if (!RestorePoseUndo(&undo_, figure_)) return;
    if (GetActiveChildHwnd() == hwnd_) UpdateMenuItems();
    // Putting keys back is an edit too: it marks the action as changed and measures its length
    // again, which may have grown with the edit now undone.
    SetModified(1);
    UpdateSkeletonPose();
    RefreshSelectionInfo();
    RedrawActionWindows();
}

// --- Tools -----------------------------------------------------------------------------------

void SkeletalWindow::SelectTool(int buttonId, int mode, const char* cursor, bool segmentTool) {
    // The mode is changed first, because the tools panel and the top bar are filled from it.
    SelectFigureTool(buttonId, mode, cursor, segmentTool);
    FillToolsPanel();
    FillTopBar();
}

void SkeletalWindow::SelectEditTool() { SelectTool(IDC_SKEL_EDIT, kFigureToolEdit, "WakeUp", false); }

// --- Mouse -------------------------------------------------------------------------------------

void SkeletalWindow::OnMouseDown() {
    // Set before the press is handed out, so that moves are accepted whichever ruler or tool takes
    // it.
    SetInputStateWord(GetInputStateWord() | kInputDragging);
    // In view 7 the rulers aren't asked, and the press goes straight to the tool. In the other
    // views a press the ruler takes ends here.
    if (view_.viewNumber != 7 && RulerMouseDown()) return;
    switch (GetToolMode()) {
        case kFigureToolEdit: EditDown(); break;
        case kFigureToolTranslate:
        case kFigureToolRotate:
        case kFigureToolScale: PoseToolDown(); break;
        case kToolMarkStride:
        case kToolMarkWheel: StrideDown(); break;
        case kFigureToolPreview: PreviewToolDown(); break;
        default: ViewToolDown(); break;
    }
}

void SkeletalWindow::OnMouseMove() {
    // The ruler sees each move first, with or without a button down; the test of the dragging bit
    // comes after it.
    if (RulerMouseMove()) return;
    if (!(GetInputStateWord() & kInputDragging)) return;
    switch (drag_) {
        case kHandleDrag: EditMove(); return;
        case kPoseDrag: PoseToolMove(); return;
        case kStrideDrag: StrideMove(); return;
        default:
            if (!PreviewToolMove()) ViewToolMove();
            return;
    }
}

void SkeletalWindow::OnMouseUp() {
    if (GetCapture() == hwnd_) ReleaseCapture();
    // The material picker acts on release, at the place where the button comes up, and takes no
    // part in the drags below.
    if (GetToolMode() == TOOL_MATERIAL_PICKER) {
        PickMaterialAt(mouseX_, mouseY_);
    } else if (!RulerMouseUp()) {
        const int drag = drag_;
        // The drag is closed before its handler runs, so a move that arrives while the handler
        // works isn't taken as part of it. The handlers still read the tool mode, so the return to
        // Edit mode has to come after them.
        drag_ = kNoDrag;
        switch (drag) {
            case kHandleDrag: EditUp(); break;
            case kPoseDrag: PoseToolUp(); break;
            case kStrideDrag: StrideUp(); break;
            default:
                if (!PreviewToolUp()) ViewToolUp();
                break;
        }
    }
    // Every tool acts for one drag: the window goes back to Edit mode.
    if (GetToolMode() != kFigureToolEdit) SelectEditTool();
    SetInputStateWord(GetInputStateWord() & ~kInputDragging);
    SetCursorByName("WakeUp");
}

Vec3 SkeletalWindow::PointerInHandlePlane() const { return PointerInHandlePlane(mouseX_, mouseY_); }

Vec3 SkeletalWindow::PointerInHandlePlane(int x, int y) const {
    float vx = 0, vy = 0;
    // A copy, so that a point other than the present mouse position can be converted without
    // touching the window's own view. EditMove uses this for the place where the button went down.
    ViewGeometry view = view_;
    view.mouseX = x;
    view.mouseY = y;
    ::MouseToView(view, &vx, &vy, grabDepth_);
    // The result lies in the plane parallel to the screen at grabDepth_, so a drag changes a
    // handle's place across the view and not its distance. grabDepth_ must be set first.
    Vec3 q(vx, vy, grabDepth_);
    TransformPoint(InverseView(), &q);
    return q;
}

void SkeletalWindow::EditDown() {
    if (!ik_ || !figure_) return;
    downX_ = mouseX_;
    downY_ = mouseY_;
    ik_->step = 0.03f;
    auto project = [this](const Vec3& p, float* x, float* y, float* d) { return ProjectHandle(p, x, y, d); };
    // Ctrl wins over the right button and Shift: with both held, the press goes on to select a
    // handle.
    if (RightForm() && !CtrlHeld()) {
        // The lock of the nearest handle toggles.
        ::Handle* h = PickNearestHandle(ik_, project, mouseX_, mouseY_);
        if (!h) return;
        ::Handle* keep = ik_->current;
        // SaveUndoState(6) records the chain of the current handle, so the clicked one takes that
        // place for the call. The selection itself doesn't change.
        ik_->current = h;
        SaveUndoState(6);
        ik_->current = keep;
        ToggleHandleLock(ik_, h);
        RefreshSelectionInfo();
        RepaintFigureViews();
        return;
    }
    ::Handle* h = ik_->current;
    // Once a handle is current, a press without Ctrl grabs that handle wherever the pointer is. To
    // reach another one, the user presses with Ctrl or drops the selection first.
    if (!h || CtrlHeld()) {
        h = PickNearestHandle(ik_, project, mouseX_, mouseY_);
        if (!h) return;
        ::Handle* old = ik_->current;
        // Ctrl sets HANDLE_KEEP_SELECTED, which lets the selection outlast the drag in EditUp.
        // Ctrl on the handle already current drops the selection and begins no drag.
        if (CtrlHeld()) {
            if (old) old->flags &= std::uint16_t(~(HANDLE_CURRENT | HANDLE_KEEP_SELECTED));
            if (h == old) {
                ik_->current = nullptr;
                RepaintFigureViews();
                return;
            }
            h->flags |= HANDLE_CURRENT | HANDLE_KEEP_SELECTED;
        } else {
            if (old) old->flags &= std::uint16_t(~HANDLE_CURRENT);
            h->flags |= HANDLE_CURRENT;
        }
        ik_->current = h;
        if (h->link && h->link->segment) SetCurrentSegment(h->link->segment);
        RefreshSelectionInfo();
        RepaintFigureViews();
    }
    // The press only notes what was grabbed. The depth, the undo record and the solver's pull are
    // set up by the first real motion in EditMove.
    grabbed_ = h;
    dragStarted_ = false;
    anchorTaken_ = false;
    drag_ = kHandleDrag;
    SetCapture(hwnd_);
}

void SkeletalWindow::EditMove() {
    ::Handle* h = grabbed_;
    // If the selection has changed since the press, the drag moves nothing.
    if (!h || !ik_ || ik_->current != h) return;
    if (!dragStarted_) {
        // A click without motion poses nothing.
        if (mouseX_ == downX_ && mouseY_ == downY_) return;
        dragStarted_ = true;
        Vec3 w0 = h->position;
        TransformPoint(viewTransform_, &w0);
        // Kept for the whole drag. It must be set before the first PointerInHandlePlane call
        // below, which reads it.
        grabDepth_ = w0.z;
        // The anchor comes off for the length of the drag, and anchorTaken_ tells EditUp to put it
        // back.
        if (h->flags & HANDLE_ANCHORED) {
            h->flags &= std::uint16_t(~HANDLE_ANCHORED);
            anchorTaken_ = true;
        }
        // Saved at the first motion, before the solver runs: a plain click keeps the previous undo
        // record, and this one holds the keys from before the drag.
        SaveUndoState(6);
        ik_->dragging = 1;
        ik_->step = 0.03f;
        Segment* top = h->chainTop;
        HandleLink* topLink = top ? top->handleLink : nullptr;
        // The solver pulls the handle toward the pointer when the chain has no top link, when that
        // link is anchored below, or when the handle sits on the top link itself. In the other
        // cases the handle is placed directly and the chain follows it.
        const bool pulled = !topLink || (topLink->flags & LINK_ANCHORED_BELOW) || h->link == topLink;
        if (!pulled) {
            // The handle keeps its offset from the pointer where the button went down, so it
            // moves exactly as far as the pointer does.
            grabOffset_ = h->position - PointerInHandlePlane(downX_, downY_);
            h->flags |= HANDLE_HELD;
            // Without an end the pull is off, and ChainSettled judges a held handle by the bone
            // lengths alone.
            ik_->dragLink.end = nullptr;
        } else {
            ik_->dragLink.end = h;
            ik_->dragLink.start = &ik_->target;
            // The pull brings the handle onto the pointer; half a unit of slack keeps the
            // spring's direction defined when it gets there.
            ik_->dragLink.restLength = 0.5f;
        }
    }
    const Vec3 q = PointerInHandlePlane();
    if (h->flags & HANDLE_HELD) {
        // A handle at x 10 grabbed with the pointer at x 9 has an offset of 1; with the pointer at
        // 12 it goes to 13.
        h->position = q + grabOffset_;
    } else {
        ik_->target.position = q;
    }
    SettleChain(ik_, kStepsPerMove);
    // In real time the keys are written on each move and all views of the figure follow. Otherwise
    // the keys stay as they were until the release, and only this window shows the chain moving.
    if (GetSkeletalSettings().capture.realTime) StoreDraggedPose();
    MarkDirty();
    if (GetSkeletalSettings().capture.realTime) {
        RepaintFigureViews();
    } else {
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
}

// Turns the solver's handle positions into keys at the current frame. It doesn't mark the action
// as changed; EditUp and NudgeHandle call SetModified once the pose is stored.
void SkeletalWindow::StoreDraggedPose() {
    Action* a = GetActionRecord();
    if (!ik_ || !ik_->current || !a) return;
    const bool enforce = edit_ && (edit_->flags & kEnforceConstraints);
    Vec3 scale;
    Segment* parent = nullptr;
    StoreIKPose(ik_, figure_, Frame(), a, enforce, &scale, &parent);
    // The anchored handles come after the chain's own keys, as they are applied to the pose just
    // stored, with the same choice about constraints.
    if (Segment* top = ik_->current->chainTop) ApplyAnchoredHandles(ik_, figure_, top, Frame(), a, 1, enforce);
    figure_->figureFlags |= kFigureRepose;
}

void SkeletalWindow::EditUp() {
    ::Handle* h = grabbed_;
    grabbed_ = nullptr;
    if (!ik_) return;
    // A press without motion skips all this, so no keys are written and the action isn't marked as
    // changed.
    if (dragStarted_ && h && ik_->current == h) {
        // The chain settles where it was let go (the release may come without a move to its
        // place) before its pose is keyed.
        const Vec3 q = PointerInHandlePlane();
        if (h->flags & HANDLE_HELD) {
            h->position = q + grabOffset_;
        } else {
            ik_->target.position = q;
        }
        SettleChain(ik_, kStepsToSettle);
        StoreDraggedPose();
        ClearHandleOffsets(ik_);
        if (anchorTaken_) h->flags |= HANDLE_ANCHORED;
        h->flags &= std::uint16_t(~HANDLE_HELD);
        ik_->dragging = 0;
        SetModified(1);
        // The handles are computed back from the stored keys, so they show the pose the action
        // really holds, which constraints may have made different from the dragged one.
        ComputeSkeletonPose(ik_, figure_, Frame(), POSE_DRAG);
        Segment* segment = h->link ? h->link->segment : nullptr;
        // A handle picked without Ctrl is let go with the button; the next press picks the nearest
        // one afresh.
        if (!(h->flags & HANDLE_KEEP_SELECTED)) {
            h->flags &= std::uint16_t(~HANDLE_CURRENT);
            ik_->current = nullptr;
        }
        // Takes the pull off, so a later solve, such as one from NudgeHandle, isn't drawn toward
        // the place of this drag.
        ik_->dragLink.end = nullptr;
        if (segment) SetCurrentSegment(segment);
        RefreshSelectionInfo();
        RedrawActionWindows();
    }
    ik_->dragging = 0;
    dragStarted_ = false;
}

void SkeletalWindow::PoseToolDown() {
    Segment* s = CurrentSegment();
    if (!s || !figure_) return;
    SaveUndoState(7);
    BeginPoseDrag(&pose_, s, Frame(), mouseX_, mouseY_);
    // Each move adds the whole distance since the press to this start value, so rounding doesn't
    // pile up and going back to the start restores it.
    translateStart_ = s->poseTranslate;
    Vec3 at = s->posePosition;
    TransformPoint(viewTransform_, &at);
    translateDepth_ = at.z;
    // The pointer's start is measured at the segment's own depth; PoseToolMove uses the same
    // depth, so the two can be subtracted.
    MouseToView(&mouseViewX_, &mouseViewY_, translateDepth_);
    drag_ = kPoseDrag;
    SetCapture(hwnd_);
}

void SkeletalWindow::PoseToolMove() {
    Segment* s = pose_.segment;
    Action* a = GetActionRecord();
    if (!s || !a) return;
    const int mode = GetToolMode();
    int ok = 1;
    if (mode == kFigureToolScale) {
        ok = DragPoseScale(&pose_, mouseX_, g_figureAxisMask, Frame(), a);
    } else if (mode == kFigureToolRotate) {
        ok = DragPoseRotate(&pose_, mouseX_, mouseY_, (GetInputStateWord() & 0x07) != 0, g_figureAxisMask, Frame(), a);
    } else {
        float vx = 0, vy = 0;
        MouseToView(&vx, &vy, translateDepth_);
        float k = figure_->actionScale;
        // Written this way round, the test also catches a value that isn't a number, besides zero
        // and negatives. With a scale of 2, a drag of 10 units gives an offset of 5.
        if (!(k > 0.0f)) k = 1.0f;
        Vec3 offset((vx - mouseViewX_) / k, (vy - mouseViewY_) / k, 0);
        const std::uint32_t input = GetInputStateWord();
        SegmentPose pose;
        if (!(input & kInputCtrl)) {
            // Into the parent's axes: the view's turn and the parent's frame undone.
            if (FindSegmentPose(figure_->rootSegment, s, Frame(), true, &pose)) {
                Transform viewOfParent, back;
                MultiplyTransforms(viewTransform_, pose.parentFrame, &viewOfParent);
                // For a frame that only turns, the transpose is the inverse. The translation is
                // zeroed because the offset is a direction and length, not a place.
                TransposeTransform(viewOfParent, &back);
                back.t = Vec3();
                TransformPoint(back, &offset);
                for (int i = 0; i < 3; ++i)
                    if (pose.parentScale[i] != 0.0f) offset[i] /= pose.parentScale[i];
            }
        } else if (!(input & (kInputRight | kInputShift))) {
            offset = Vec3(offset.x, 0, offset.y);  // vertical motion goes to Z
        }
        ok = KeySegmentTranslate(s, translateStart_ + offset, g_figureAxisMask, Frame(), a);
        // The key alone doesn't change the segment's evaluated pose, so it is evaluated again at
        // this frame.
        EvaluateSegmentPose(s, Frame());
    }
    // When no key could be set, nothing is redrawn.
    if (!ok) return;
    MarkDirty();
    UpdateSkeletonPose();
    RefreshSelectionInfo();
    RepaintFigureViews();
}

void SkeletalWindow::PoseToolUp() {
    Segment* s = pose_.segment;
    pose_.segment = nullptr;
    if (!s || !figure_) return;
    if (GetToolMode() == kFigureToolTranslate && ik_) UpdateSegmentHandle(ik_, s, Frame());
    SetModified(1);
    UpdateSkeletonPose();
    UpdateSkeletalCaption();
    RefreshSelectionInfo();
    RedrawActionWindows();
}

void SkeletalWindow::StrideDown() {
    Action* a = GetActionRecord();
    if (!a) return;
    // Marks can't be placed in views 0 and 1: the user gets a message, and neither the marks nor
    // their frames change.
    if (view_.viewNumber == 0 || view_.viewNumber == 1) {
        MessageBoxRes(kMsgFrontOrBack, 7);
        return;
    }
    strideEnd_ = RightForm();
    if (strideEnd_) {
        // The frame is cut to a whole number, so a mark made at 12.7 belongs to frame 12.
        a->strideEndFrame = std::int16_t(Frame());
    } else {
        a->strideStartFrame = std::int16_t(Frame());
    }
    drag_ = kStrideDrag;
    SetCapture(hwnd_);
    // Run at once, so a click without motion places the mark too.
    StrideMove();
}

void SkeletalWindow::StrideMove() {
    Action* a = GetActionRecord();
    if (!a) return;
    // A reference into the action: the drag moves the stored mark directly. The mark keeps its
    // depth in this view and takes the pointer's place across it.
    Vec3& mark = strideEnd_ ? a->strideEnd : a->strideStart;
    Vec3 v = mark;
    TransformPoint(viewTransform_, &v);
    float vx = 0, vy = 0;
    MouseToView(&vx, &vy, v.z);
    Vec3 q(vx, vy, v.z);
    TransformPoint(InverseView(), &q);
    mark = q;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void SkeletalWindow::StrideUp() {
    Action* a = GetActionRecord();
    if (!a || !figure_) return;
    // Read while the marking tool is still selected, since OnMouseUp goes back to Edit mode after
    // this call.
    if (GetToolMode() == kToolMarkWheel) {
        MarkWheelLength(a);
    } else {
        MarkStrideLength(a, GetActionLength(figure_));
    }
    RedrawActionWindows();
}

// --- Keys --------------------------------------------------------------------------------------

void SkeletalWindow::OnKey(int key) {
    if (EndCaptureByKey()) return;  // a key while capturing ends the capture, nothing else
    const bool ctrl = CtrlHeld(), shift = ShiftHeld();
    switch (key) {
        case VK_BACK:
        case VK_DELETE: PostCommand(CMD_SKEL_DELETE); return;
        // Return leaves a preview tool first of all. Otherwise Shift with Return unlocks all
        // handles, and Return alone drops the selected one.
        case VK_RETURN:
            if (GetToolMode() == kFigureToolPreview || GetToolMode() == kFigureToolPreviewArea) {
                SelectEditTool();
            } else if (shift && ik_) {
                UnlockAllHandles(ik_);
                RepaintFigureViews();
            } else if (ik_) {
                ClearSelectedHandle(ik_);
                RepaintFigureViews();
            }
            return;
        case VK_ESCAPE:
        case VK_SPACE: EscapeOrSpaceKey(key, ctrl, shift); return;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
            const int dx = key == VK_LEFT ? -1 : key == VK_RIGHT ? 1 : 0;
            // Up is positive, as in view space, not downward as window pixels run.
            const int dy = key == VK_UP ? 1 : key == VK_DOWN ? -1 : 0;
            if (GetToolMode() == kFigureToolRotate) {
                NudgeHandle(dx, dy);
            } else {
                NudgeCurrentSegment(dx, dy);
            }
            return;
        }
        case VK_ADD:
        case VK_OEM_PLUS:
            // Shift goes from key to key, while the plain key goes one frame.
            PressPanelButton(shift ? IDC_SKEL_NEXT_KEY : IDC_SKEL_NEXT_FRAME, IDC_SKEL_EDIT);
            return;
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            PressPanelButton(shift ? IDC_SKEL_PREV_KEY : IDC_SKEL_PREV_FRAME, IDC_SKEL_EDIT);
            return;
        case VK_F2: PostCommand(IDC_SKEL_EDIT_SEGMENT); return;
        case VK_F3: PostCommand(IDC_SKEL_CHANNELS); return;
        case VK_OEM_3: PostCommand(IDC_SKEL_RENDER); return;  // `
        default: break;
    }
    // Handed over as a plain array, so SharedFigureKey knows the buttons by position: keep the
    // order of move, scale and turn limits.
    static const int kLimitButtons[] = {IDC_SKEL_LIMIT_MOVE_X,  IDC_SKEL_LIMIT_MOVE_Y,   IDC_SKEL_LIMIT_MOVE_Z,
                                        IDC_SKEL_LIMIT_SCALE_X, IDC_SKEL_LIMIT_SCALE_Y,  IDC_SKEL_LIMIT_SCALE_Z,
                                        IDC_SKEL_LIMIT_LATITUDE, IDC_SKEL_LIMIT_ROLL, IDC_SKEL_LIMIT_LONGITUDE};
    if (SharedFigureKey(key, ctrl, kLimitButtons)) return;
    // Letters: with Ctrl a menu command, else a button.
    static const struct {
        // Zero stands for no command. The keys are virtual-key codes, which for letters equal the
        // capital letters.
        int key, ctrlCommand, button;
    } kLetters[] = {
        {'A', CMD_SKEL_SELECT_ALL, IDC_SKEL_ANCHOR}, {'B', 0, IDC_SKEL_BOUND},
        {'C', CMD_SKEL_COPY, IDC_SKEL_CURVED},       {'F', CMD_SKEL_CAPTURE_FRAME, 0},
        {'H', 1965, 0},                              {'I', CMD_SKEL_INFO_PANEL, IDC_SKEL_VISIBLE},
        {'M', CMD_SKEL_MATERIAL_PANEL, IDC_SKEL_MOVE}, {'N', 0, IDC_SKEL_TRANSLATE},
        {'P', CMD_SKEL_SETTINGS, 0},                 {'Q', IDC_SKEL_PREVIEW, IDC_SKEL_PREVIEW},
        {'R', 0, IDC_SKEL_ROTATE},                   {'S', 0, IDC_SKEL_SCALE},
        {'T', CMD_SKEL_TOOLS_PANEL, IDC_SKEL_TURN},  {'U', CMD_SKEL_UNDO, CMD_SKEL_UNDO},
        {'V', CMD_SKEL_PASTE, IDC_SKEL_VECTOR},      {'X', CMD_SKEL_CUT, 0},
        {'Z', CMD_SKEL_UNDO, IDC_SKEL_ZOOM},
    };
    for (const auto& l : kLetters) {
        if (key != l.key) continue;
        // A letter with Ctrl ends here even without a command: Ctrl+B does nothing and doesn't
        // press the Bound button.
        if (ctrl) {
            if (l.ctrlCommand > 0) PostCommand(l.ctrlCommand);
            return;
        }
        // X has no button; without Ctrl it hides or shows the branch below the current segment
        // directly.
        if (key == 'X') {
            if (figure_ && CurrentSegment()) {
                ToggleBranchHidden(CurrentSegment());
                RepaintFigureViews();
            }
            return;
        }
        if (l.button) PostCommand(l.button);
        return;
    }
}

void SkeletalWindow::NudgeCurrentSegment(int dx, int dy) {
    Segment* s = CurrentSegment();
    Action* a = GetActionRecord();
    if (!s || !figure_ || !a) return;
    SegmentPose pose;
    if (!FindSegmentPose(figure_->rootSegment, s, Frame(), true, &pose)) return;
    // One screen pixel in the view plane, in the parent's frame.
    Transform viewOfParent, back;
    MultiplyTransforms(viewTransform_, pose.parentFrame, &viewOfParent);
    TransposeTransform(viewOfParent, &back);
    back.t = Vec3();
    // Pixels divided by the view's scale give scene units: at a scale of 4 one arrow press moves
    // the segment by 0.25.
    Vec3 step(float(dx) / view_.scale, float(dy) / view_.scale, 0);
    TransformPoint(back, &step);
    // The figure is shared with other windows and may have been posed for another frame, so
    // poseTranslate is brought to this frame before the step is added to it.
    EvaluateSegmentPose(s, Frame());
    SaveUndoState(7);
    KeySegmentTranslate(s, s->poseTranslate + step, g_figureAxisMask, Frame(), a);
    SetModified(1);
    if (ik_) UpdateSegmentHandle(ik_, s, Frame());
    UpdateSkeletonPose();
    RefreshSelectionInfo();
    RedrawActionWindows();
}

void SkeletalWindow::NudgeHandle(int dx, int dy) {
    if (!ik_ || !ik_->current || !figure_) return;
    ::Handle* h = ik_->current;
    Vec3 step(float(dx) / view_.scale, float(dy) / view_.scale, 0);
    Transform back = InverseView();
    back.t = Vec3();
    TransformPoint(back, &step);
    SaveUndoState(6);
    h->position = h->position + step;
    // The handle counts as held while the chain is solved, so the nudge stays and the other
    // handles adjust. Its earlier state is put back afterwards.
    const std::uint16_t held = h->flags & HANDLE_HELD;
    h->flags |= HANDLE_HELD;
    SolveIK(ik_);
    h->flags = std::uint16_t((h->flags & ~HANDLE_HELD) | held);
    StoreDraggedPose();
    ClearHandleOffsets(ik_);
    SetModified(1);
    ComputeSkeletonPose(ik_, figure_, Frame(), POSE_DRAG);
    RefreshSelectionInfo();
    RedrawActionWindows();
}

// --- Drawing -------------------------------------------------------------------------------------

int SkeletalWindow::Redraw(int mode) {
    if (!hwnd_ || IsIconic(hwnd_)) return 1;
    // Another window may have loaded a different action into the segments since the last drawing.
    if (figure_ && GetActionRecord()) BindFigureToAction(figure_, GetActionRecord());
    // The camera view follows the scene's camera at the frame.
    if (view_.viewNumber == kCameraView) ComputeCameraView(!InRenderView());
    // The figure's pose is shared with its Character windows, which show it at rest: it is
    // posed at this window's frame for the drawing and again by whoever draws next.
    if (figure_) figure_->figureFlags |= kFigureRepose;
    const int result = FigureWindow::Redraw(mode);
    if (figure_) figure_->figureFlags |= kFigureRepose;
    // Set again after the base class has drawn, because the handles and the stride marker are
    // placed through this window's transform.
    SetViewTransform(&viewTransform_);
    // Quick lock shows the shaded picture alone.
    if (QuickRenderFlags & kQuickLock) return result;
    DrawHandles();
    DrawStrideMarker();
    return result;
}

void SkeletalWindow::DrawHandles() {
    if (!ik_) return;
    // (No handle of a segment the tree let go of since the last pose is drawn.)
    if (figure_) FollowFigureTree(figure_, Frame());
    const COLORREF pen = PenColor();
    auto hidden = [](const HandleLink* l) { return l && l->segment && (l->segment->drawMode & kSegmentHidden); };
    // True for a point more than 3 pixels inside the view's edges, so a disc of radius 3 fits:
    // with the left edge at 0, x of 3 is refused and 4 accepted.
    auto inside = [this](const Vec3& p, int* x, int* y) {
        float fx = 0, fy = 0, depth = 0;
        if (!ProjectHandle(p, &fx, &fy, &depth)) return false;
        *x = int(fx);
        *y = int(fy);
        return *x > view_.left + 3 && *x < view_.right - 3 && *y > view_.top + 3 && *y < view_.bottom - 3;
    };
    for (HandleLink* l = ik_->links; l; l = l->next) {
        // The links are drawn before the handles, so the discs lie on top of the line ends.
        if (hidden(l) || !l->start || !l->end) continue;
        SetPen(kWhite);
        DrawFigureLine(l->end->position, l->start->position);
    }
    for (::Handle* h = ik_->handles; h; h = h->next) {
        if (hidden(h->link)) continue;
        h->spare = h->position;
        int x = 0, y = 0;
        if (!inside(h->position, &x, &y)) continue;
        const std::uint16_t f = h->flags;
        // The first match decides the look, so a chain top stays a white ring even when selected,
        // and a selected handle that is locked shows green. A handle with just the anchor flag
        // gets no disc here, only the ring below.
        if (f == 0) {
            SetPen(kWhite);
            DrawDisc(x, y, 3);
        } else if (f & HANDLE_CHAIN_TOP) {
            SetPen(kWhite);
            SelectHollowBrush();
            DrawCircle(x, y, 3);
        } else if (f & (HANDLE_CURRENT | HANDLE_KEEP_SELECTED)) {
            SetPen(kGreen);
            DrawDisc(x, y, 3);
        } else if (f & HANDLE_LOCKED) {
            SetPen(kRed);
            DrawDisc(x, y, 3);
        }
        if (f & HANDLE_ANCHORED) {
            SetPen(kGreen);
            SelectHollowBrush();
            DrawCircle(x, y, 3);
        }
    }
    SetPen(pen);
}

void SkeletalWindow::DrawStrideMarker() {
    const Action* a = GetActionRecord();
    // Both frames at 0 mean that no stride has been marked.
    if (!a || (a->strideStartFrame == 0 && a->strideEndFrame == 0)) return;
    const COLORREF pen = PenColor();
    SetPen(kYellow);
    SetTextColor(kYellow);
    auto project = [this](const Vec3& p, int* x, int* y) {
        float fx = 0, fy = 0, depth = 0;
        if (!ProjectHandle(p, &fx, &fy, &depth)) return false;
        *x = int(fx);
        *y = int(fy) + 1;
        return true;
    };
    auto label = [this](int x, int y, int frame) {
        char text[16];
        std::snprintf(text, sizeof text, "%hd", short(frame));
        const RECT box{x - 15, y + 3, x + 15, y + 14};
        DrawTextInRect(box, text, DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    };
    int x0 = 0, y0 = 0;
    if (project(a->strideStart, &x0, &y0)) {
        DrawDisc(x0, y0, 3);
        label(x0, y0, a->strideStartFrame);
        int x1 = 0, y1 = 0;
        // The end mark, the line and the ticks appear only when the start could be projected as
        // well.
        if (a->strideEndFrame != 0 && project(a->strideEnd, &x1, &y1)) {
            MoveTo(x0, y0);
            LineTo(x1, y1);
            SelectHollowBrush();
            DrawCircle(x1, y1, 3);
            label(x1, y1, a->strideEndFrame);
            const short n = short(a->strideEndFrame - a->strideStartFrame);
            // One tick for each frame between the marks. From frame 10 at x 100 to frame 14 at x
            // 180, n is 4 and the ticks fall at 120, 140 and 160. Multiplying before dividing
            // keeps whole-number division from losing the fraction. Marks one frame apart, or in
            // reverse order, get none.
            for (int i = 1; n > 1 && i < n; ++i) {
                const int x = x0 + (x1 - x0) * i / n, y = y0 + (y1 - y0) * i / n;
                MoveTo(x, y - 3);
                LineTo(x, y + 4);
            }
        }
    }
    SetPen(pen);
}

// --- State -------------------------------------------------------------------------------------

SkeletalViewState SkeletalWindow::ViewState() const {
    SkeletalViewState state;
    state.view = FigureViewState();
    // The action is stored by its place in the figure's script, so the state fits only a scene
    // whose script keeps that order.
    state.actionIndex = std::int16_t(SceneActionIndex(figure_, GetActionRecord()));
    state.frame = Frame();
    return state;
}

void SkeletalWindow::ApplyViewState(const SkeletalViewState& state) {
    ApplyFigureViewState(state.view);
    // The frame goes into the shared state, so other windows open on the same action move to it
    // too. The pose and the caption come last, as they depend on the frame and the view.
    if (edit_) edit_->SetFrame(state.frame);
    UpdateSkeletonPose();
    UpdateSkeletalCaption();
}

void SkeletalWindow::WriteWindowState(std::FILE* file) { WriteSkeletalViewState(file, ViewState()); }

SkeletalWindow* RestoreSkeletalWindow(const SkeletalViewState& state, Figure* figure, Action* action) {
    if (!figure || !action) return nullptr;
    // Entry 1 is the show state, and entries 6 to 9 are the normal rectangle's left, top, right
    // and bottom: a left of 100 and a right of 500 make a window 400 wide.
    const std::int32_t* p = state.view.placement;
    // The normal rectangle's right and bottom are outside it: the window is as wide as it was.
    SkeletalWindow* window =
        NewSkeletalWindow(figure, action, p[6], p[7], p[8] - p[6], p[9] - p[7], int(p[1]), state.frame, nullptr);
    if (!window) return nullptr;
    window->PutBackPlacement(p);
    window->ApplyViewState(state);
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return window;
}

void SkeletalWindow::SaveWindowState(SnapshotRecord* record) {
    FigureWindow::SaveWindowState(record);
    // Without an action, the index and name in the record stay as the base class left them.
    if (const Action* a = GetActionRecord()) {
        record->actionIndex = std::int16_t(SceneActionIndex(figure_, a));
        record->actionName = a->path.FileName().Text();
    }
}
