/*
 * Implements what Muscle and Spine windows have in common: child windows that show one segment of
 * a figure, posed at one frame of an action, so its keys can be edited. BindSegment comes first
 * and joins the window to two counted blocks, one shared by the windows of the action and one by
 * the windows on the same action and segment. CreateChild or TakeChildOf then gives it a child
 * window, and ReleaseData gives the counts back. Commands reach OnCommand, which tries the shared
 * handlers before the kind's own RunCommand. A change of keys or frame clears the segment's pose
 * stamp, and UpdateModel bends the posed copy again when the stamp no longer matches.
 */
#include "editors/win32/action_model_window.h"

#include <map>
#include <new>
#include <vector>

#include "character/figure.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/posed_deformation.h"
#include "editors/spine.h"
#include "character/win32/figure_window.h"
#include "editors/channel/win32/channel_prefs_dialog.h"
#include "editors/channel/win32/channel_window.h"
#include "foundation/frame/view_dialogs.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/frame/settings_words.h"
#include "foundation/views/snapshots.h"
#include "foundation/frame/render_services.h"
#include "character/base_directory_scope.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/write_approval.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/windows/resource_text.h"
#include "resources/resource_ids.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/panel_controls.h"
#include "modelling/win32/segment_lists.h"
#include "resources/skeletal_ids.h"
#include "model/segment/group_file.h"
#include "model/segment/point_editing.h"
#include "model/segment/segment_commands.h"
#include "model/spline/spline_draw.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "modelling/sculpt_edit.h"
#include "modelling/win32/panel_fill.h"
#include "modelling/win32/sculpt_ids.h"
#include "resources/channel_ids.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"

namespace {

constexpr int kMsgCantMakeWindow = 45;  // "Can't Open Segment Window"
constexpr int kMsgLowMemory = 3;
// The input word's bit while a press of this window drags.
constexpr std::uint32_t kInputDragging = 0x10;
// The axes of the Info panel's switches, in their order.
constexpr std::uint32_t kAxisBits[9] = {kAxisMoveX,  kAxisMoveY,  kAxisMoveZ,   kAxisScaleX, kAxisScaleY,
                                        kAxisScaleZ, kAxisRotateX, kAxisRotateY, kAxisRotateZ};

// What the posed copy of a segment was last brought up to. The copy is the segment's, so
// every window on it shares one stamp; a pose of the figure elsewhere (another window, the
// scene) makes the copy again, and the stamp then no longer holds.
struct PoseStamp {
    // Compared by address, so the stamp tells two actions apart even when both stand at the same
    // frame.
    const Action* action = nullptr;
    float frame = 0;
    // Whether the spine took part in the pose. A Muscle and a Spine window on one segment differ
    // here, so each has the copy posed again when it updates after the other.
    bool spine = false;
    // The motion's bend count as it stood right after the stamped pose. A different count later
    // means that the copy was bent by someone else in between.
    unsigned bends = 0;
    bool valid = false;
};
// Keyed by the segment's address. Looking up a segment for the first time adds a stamp that is not
// valid, so its first UpdateModel has to pose the copy.
std::map<const Segment*, PoseStamp>& Stamps() {
    static std::map<const Segment*, PoseStamp> stamps;
    return stamps;
}

// The index is the kind minus kKindMuscle, which gives Muscle slot 0 and needs kKindSpine to be
// the very next number for slot 1. A null slot means that the kind is not registered.
ActionModelFactory g_factories[2] = {nullptr, nullptr};

// Has the signature SetActionModeSwitch takes, so that a Skeletal window can turn into one of
// these kinds on the segment it has picked. If the turn succeeds, the window passed in has been
// deleted.
int SkeletalTurns(SkeletalWindow* window, int kind) {
    return TurnActionWindow(window, kind, window->GetFigure(), window->CurrentSegment()) ? 1 : 0;
}

// The action-model window of the action and segment whose shared block this one joins.
ActionModelShared* FindSharedBlock(const ActionModelWindow* self, const Action* action, const Segment* segment) {
    ActionModelShared* found = nullptr;
    ForEachActionModelWindow(action, [&](ActionModelWindow* w) {
        // The walk runs on after a match, so the test of found keeps the first block. A window
        // without a block yet, such as one still being bound, is passed over.
        if (!found && w != self && w->Document() == segment && w->SharedBlock()) found = w->SharedBlock();
    });
    return found;
}

}  // namespace

bool IsActionModelKind(int kind) { return kind == kKindMuscle || kind == kKindSpine; }

// A null factory takes the kind out again: its slot, its mode switch and its snapshot restorer are
// all set to null, while the hooks stay installed. Other kinds are ignored, which keeps the slot
// index in range.
void RegisterActionModelKind(int kind, ActionModelFactory make) {
    if (!IsActionModelKind(kind)) return;
    // Actions read and write their segments' muscle and spine files, and scenes bring the
    // windows of either kind back.
    InstallMotionFileHooks();
    // Runs once for each registration. The call returns at once when its hook is already at the
    // head, so registering both kinds does not chain the hook to itself.
    InstallActionModelWindowStates();
    g_factories[kind - kKindMuscle] = make;
    SetActionModeSwitch(kind, make ? SkeletalTurns : nullptr);
    SetSnapshotRestorer(kind, make ? RestoreActionModelSnapshot : nullptr);
}

// Gives null both for a foreign kind and for one without a factory, so callers need a single null
// test. The caller owns the new window until CreateChild or TakeChildOf hands it to a child.
ActionModelWindow* MakeActionModelWindow(int kind) {
    ActionModelFactory make = IsActionModelKind(kind) ? g_factories[kind - kKindMuscle] : nullptr;
    return make ? make() : nullptr;
}

bool ActionModelKindRegistered(int kind) {
    return IsActionModelKind(kind) && g_factories[kind - kKindMuscle] != nullptr;
}

// --- Creation --------------------------------------------------------------------------------

ActionModelWindow::ActionModelWindow() = default;

// ReleaseData may have run already, as it does in TakeChildOf. It clears each pointer before
// counting down, so the second run does nothing to the counts.
ActionModelWindow::~ActionModelWindow() { ReleaseData(); }

void ActionModelWindow::SetUpKind(int kind, const char* menuName, std::uint16_t flags, HACCEL keys) {
    SetKind(kind);
    SetMenuName(menuName);
    SetModelFlags(flags);
    SetOwnAccelerators(keys);
}

// Expects a window that has not been bound before, because the blocks it may already hold are not
// released here. On 0 the window can be half bound: the caller deletes it, and the destructor
// gives back whatever counts were taken.
int ActionModelWindow::BindSegment(Figure* figure, Segment* segment, Action* action, float frame) {
    if (!figure || !segment || !action) return 0;
    figure_ = figure;
    segment_ = segment;
    if (!segment->record && !LoadSegmentModel(segment)) return 0;
    // A model read for posing the figure comes without the named groups saved beside it;
    // they are read when an editor first takes the segment (later, they are the editors').
    if (!segment->groups && !segment->editState) {
        const std::string grp = CompanionFileName(segment->name, ".grp");
        FileStampOwner document(segment);
        if (FileExists(String(grp.c_str()))) ReadGroupFile(grp, &segment->groups);
    }
    if (!EnsureEditState(segment)) return 0;
    // The working splines are the copy that gets posed, while the model's own splines stay at
    // rest. UpdateModel stamps a pose only when this copy exists.
    if (!segment->workingSplines && !CopyModelToWorking(segment)) return 0;
    if (!SegmentMotionOf(segment, true)) return 0;
    // A state found on another window of the action brings its own frame and render range with it.
    // The frame argument then has no effect, because it is used only for a state made here.
    state_ = FindActionWindow(this, action);
    if (!state_) {
        state_ = new (std::nothrow) ActionEditState;
        if (!state_) return 0;
        state_->action = action;
        state_->SetFrame(frame);
        state_->renderStart = 1.0f;
        // An action of length 30 gets the range 1 to 30. A length of 0 or 1 gives 1 to 1, so the
        // end does not start out before the first frame.
        state_->renderEnd = float(action->length > 1 ? action->length : 1);
    }
    // Counted as soon as the pointer is held, so that a failure further down is balanced by
    // ReleaseData.
    ++state_->users;
    // Keyed by action and segment together. A Muscle and a Spine window on the same pair get the
    // same block, while two segments of one action have separate blocks but share state_.
    shared_ = FindSharedBlock(this, action, segment);
    if (!shared_) {
        shared_ = new (std::nothrow) ActionModelShared;
        if (!shared_) return 0;
        shared_->action = action;
        shared_->segment = segment;
    }
    ++shared_->users;
    // The figure's segments hold this action's keys while the window edits it: all of them,
    // its attached figures' with the figure's own, as the action's read gives each its own.
    BindFigureToAction(figure, action);
    // The stamp belongs to the segment and may come from an earlier window or from another
    // action's keys, so the first UpdateModel after binding must pose afresh.
    Stamps()[segment].valid = false;
    return 1;
}

// On 0 this object no longer exists, so the caller must neither delete it nor read a member. That
// differs from BindSegment, after whose failure the caller still has to delete the window.
int ActionModelWindow::CreateChild(int x, int y, int width, int height, int show) {
    ActionModelWindow* self = this;
    HWND hwnd = CreateWindowObject(this, Kind(), nullptr, [&] {
        return CreateMdiChild(GetActionClassName(), "", x, y, width, height, show, self);
    });
    if (!hwnd) return 0;  // the registry has deleted the object
    SetActiveChildHwnd(hwnd);
    SetPen(0xFFFFFF);
    SetDrawMode(R2_COPYPEN);
    // The child was created with an empty title, and UpdateCaption does nothing without a window
    // handle, so the title can be set only now.
    UpdateCaption();
    return 1;
}

// Puts this object behind the child window that `from` has been using, so the child keeps its
// place and size. On true `from` has been deleted. On false it still exists and this object still
// belongs to the caller. BindSegment must have succeeded before.
bool ActionModelWindow::TakeChildOf(DocumentWindow* from) {
    if (!from || !from->Handle()) return false;
    // Read now because `from` is gone by the time the view is set.
    const int view = from->ViewNumber();
    // The panels of the kind going are closed before this kind's come up.
    if (auto* old = dynamic_cast<ViewWindow*>(from)) old->DestroyPanels();
    if (!ReplaceWindowObject(from, this)) return false;
    from->ReleaseData();
    delete from;
    // Has to follow the old object's ReleaseData, since that function can clear the active child
    // when it is the object's own window.
    SetActiveChildHwnd(hwnd_);
    SetPen(0xFFFFFF);
    SetDrawMode(R2_COPYPEN);
    // The child itself has neither been resized nor activated, so Windows sends no message for
    // either. The size is taken over here, and OnMdiActivate is called by hand below to bind the
    // action and bring up this kind's panels.
    OnSize();
    SetCurrentView(view >= 0 && view <= kBirdsEyeView ? view : 0);
    UpdateCaption();
    OnMdiActivate(true, this, nullptr);
    ZoomToFit();
    InvalidateRect(hwnd_, nullptr, FALSE);
    return true;
}

// Replaces `from` by a window of another kind, or of the same kind on another segment, in the same
// child. On true `from` has been deleted, so a member function that passes `this` must not touch
// the object afterwards. On false a message has been shown and `from` remains.
bool TurnActionWindow(DocumentWindow* from, int kind, Figure* figure, Segment* segment) {
    auto* view = dynamic_cast<ViewWindow*>(from);
    auto* action = view ? static_cast<Action*>(view->GetAction()) : nullptr;
    auto* state = from ? static_cast<ActionEditState*>(from->GetAnimationState()) : nullptr;
    if (!action || !figure || !segment) {
        MessageBoxRes(kMsgCantMakeWindow, 0);
        return false;
    }
    if (kind == kKindSkeletal) {
        // Back on the action's figure, an attached figure's segment picked in it.
        auto* w = new (std::nothrow) SkeletalWindow;
        if (w && w->CreateInPlaceOf(from, figure, action)) {
            w->SelectSegment(segment);
            return true;
        }
        delete w;
        MessageBoxRes(kMsgCantMakeWindow, 0);
        return false;
    }
    ActionModelWindow* w = MakeActionModelWindow(kind);
    // The new window is bound while `from` still holds its state. If `from` is the action's only
    // window, the count goes from 1 to 2 and back to 1, so the frame and render range outlive the
    // exchange.
    if (w && w->BindSegment(figure, segment, action, state ? state->frame : 1.0f) && w->TakeChildOf(from))
        return true;
    // Reached with a null window, one that failed to bind or one that could not take the child.
    // Deleting null does nothing, and in the other cases the destructor returns the counts.
    delete w;
    MessageBoxRes(kMsgCantMakeWindow, 0);
    return false;
}

// Takes ownership of the window whatever the outcome. Returns 0 when it is open, 107 when there
// was no window or it could not be bound, and 106 when the child could not be made.
// ReportOpenFailure turns these codes into messages.
int OpenActionModelWindow(ActionModelWindow* window, Figure* figure, Segment* segment, Action* action) {
    if (!window) return 107;
    ActionEditState* shared = FindActionWindow(nullptr, action);
    if (!window->BindSegment(figure, segment, action, shared ? shared->frame : 1.0f)) {
        delete window;
        return 107;
    }
    // A new child follows the active one: maximized beside a maximized child, and normal
    // otherwise.
    const int show = GetActiveChildShowState() == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // There is no delete on this path, because a failed CreateChild has already deleted the
    // window.
    if (!window->CreateChild(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, show)) return 106;
    window->ZoomToFit();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return 0;
}

// After true this object has been deleted, so the caller must return without using a member.
bool ActionModelWindow::SwitchKind(int kind) {
    return TurnActionWindow(this, kind, figure_, segment_);
}

// Can be called more than once, since each pointer is cleared before its count goes down. The
// blocks go with their last user, so another window of the action keeps the frame and render range
// alive.
void ActionModelWindow::ReleaseData() {
    if (hwnd_ && GetActiveChildHwnd() == hwnd_) SetActiveChildHwnd(nullptr);
    if (state_) {
        ActionEditState* state = state_;
        state_ = nullptr;
        // The last window of the action lets go of its shared state.
        if (--state->users <= 0) delete state;
    }
    if (shared_) {
        ActionModelShared* shared = shared_;
        shared_ = nullptr;
        if (--shared->users <= 0) delete shared;
    }
}

// --- The segment, its figure and the action -----------------------------------------------------

SegmentMotion* ActionModelWindow::Motion() const { return segment_ ? SegmentMotionOf(segment_, true) : nullptr; }

// For a segment "arm.seg" and an action "Action/run.act" this gives "arm run". A missing segment
// or action leaves its part empty, but the space between them stays.
std::string ActionModelWindow::SegmentAndActionNames() const {
    String segment = segment_ ? String(segment_->name.c_str()).FileName() : String("");
    segment.StripExtension();
    const Action* a = GetActionRecord();
    String action = a ? a->path.FileName() : String("");
    action.StripExtension();
    return std::string(segment.Text()) + " " + action.Text();
}

// --- Window operations ----------------------------------------------------------------------------

int ActionModelWindow::UpdateModel(Window*, int force) {
    // Returns 1 only when the posed copy was made again. Without a loaded model nothing is done,
    // not even the view's orientation.
    if (!segment_ || !segment_->record) return 0;
    int rebuilt = 0;
    PoseStamp& stamp = Stamps()[segment_];
    const bool spine = (modelFlags_ & kActionModelShowsSpine) != 0;
    const SegmentMotion* motion = Motion();
    // The frame is compared exactly, so a stamp for frame 10 does not serve frame 10.5. Missing
    // motion counts as stale too, and that test has to come before the one that reads its bend
    // count.
    const bool stale = !stamp.valid || stamp.action != GetActionRecord() || stamp.frame != Frame() ||
                       stamp.spine != spine || !motion || stamp.bends != motion->bends;
    // While posing_ is set even a forced update leaves the copy as it is.
    if ((force || stale) && !posing_) {
        // Another window may have bound its own action to these segments since the last update.
        // Bending first would show that action's keys.
        if (GetFigure()) BindFigureToAction(GetFigure(), GetActionRecord());
        // The segment's posed model as every view of the figure and every picture bends it;
        // the Muscle window leaves the spine out.
        BendPosedModel(segment_, Frame(), spine);
        if (segment_->workingSplines) {
            motion = Motion();  // binding the action may have made the record anew
            // Taken after the bend, so that the next call compares with the count this pose left
            // behind. A count taken before it could make the window's own pose look like someone
            // else's.
            stamp.bends = motion ? motion->bends : 0;
            stamp.action = GetActionRecord();
            stamp.frame = Frame();
            stamp.spine = spine;
            stamp.valid = true;
            rebuilt = 1;
        }
    }
    // Done even when the pose was still good, because the view can be turned without any change to
    // the model.
    ComputeViewOrientation();
    return rebuilt;
}

// Same action state and same segment, whatever the kind: a Muscle and a Spine window on one
// segment count as the same document. The kind test comes first because it is what makes the
// static_cast valid.
int ActionModelWindow::IsSameDocument(DocumentWindow* other) {
    if (!other || !IsActionModelKind(other->Kind())) return 0;
    auto* w = static_cast<ActionModelWindow*>(other);
    return w->state_ == state_ && w->segment_ == segment_ ? 1 : 0;
}

// The kind has to match as well as the state. A channel window opened for the Spine kind is
// therefore not owned by a Muscle window of the same action.
int ActionModelWindow::OwnsChannelWindow(Window* channelWindow) {
    auto* c = dynamic_cast<ChannelWindow*>(channelWindow);
    return c && c->SourceKind() == Kind() && c->SourceState() == state_ ? 1 : 0;
}

// Moves the shared frame but redraws nothing and marks only this window's segment. GoToFrame is
// the call that brings the action's other windows along.
void ActionModelWindow::SetCurrentFrame(float frame) {
    if (state_) state_->SetFrame(frame);
    MarkDirty();
}

// The stamp is shared, so this makes the pose stale for all windows on the segment, not just for
// this one.
void ActionModelWindow::MarkDirty() {
    if (segment_) Stamps()[segment_].valid = false;
}

void ActionModelWindow::OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) {
    if (activated) {
        SetActiveChildHwnd(hwnd_);
        // The figure's segments hold one action at a time: this window's.
        if (GetFigure() && GetActionRecord()) BindFigureToAction(GetFigure(), GetActionRecord());
    }
    PanelHooks hooks;
    hooks.create = [this] { CreatePanels(); };
    hooks.destroy = [this] { DestroyPanels(); };
    hooks.refresh = [this] { RefreshPanels(); };
    SwitchFrameOnActivation(this, activated, activated ? this : activatedObject, deactivatedObject, hooks);
}

// Brings this window's views, the action's Skeletal windows and then its other Muscle and Spine
// windows up to date. It does not clear stamps itself: after a change of keys, MarkDirty has to
// run first.
void ActionModelWindow::RedrawActionWindows() {
    RedrawAll(0);
    Action* action = GetActionRecord();
    for (SkeletalWindow* w : SkeletalWindowsOf(action)) {
        w->UpdateSkeletonPose();
        w->Redraw(1);
    }
    // The windows are collected first and redrawn after the walk, so that nothing a redraw sets
    // off can disturb the list being walked.
    std::vector<ActionModelWindow*> others;
    ForEachActionModelWindow(action, [&](ActionModelWindow* w) {
        if (w != this) others.push_back(w);
    });
    for (ActionModelWindow* w : others) w->Redraw(1);
}

// The frame is stored once in the shared state, but stamps are kept per segment. Each window of
// the action is therefore marked before any of them is redrawn.
void ActionModelWindow::GoToFrame(float frame) {
    if (!state_) return;
    state_->SetFrame(frame);
    std::vector<ActionModelWindow*> windows;
    ForEachActionModelWindow(GetActionRecord(), [&](ActionModelWindow* w) { windows.push_back(w); });
    for (ActionModelWindow* w : windows) w->MarkDirty();
    RedrawActionWindows();
    // The panels belong to the active child, so a window in the background leaves them alone.
    if (GetActiveChildHwnd() == hwnd_) RefreshPanels();
}

// --- Commands the kinds share ------------------------------------------------------------------------

void ActionModelWindow::SaveActionCommand(bool as) {
    Action* a = GetActionRecord();
    Figure* figure = GetFigure();
    if (!a || !figure) return;
    // Saving takes the keys from the segments, which may hold another action's keys at this point.
    BindFigureToAction(figure, a);
    if (as) {
        // If this returns false, nothing below runs: the captions, the groups and the modified
        // mark stay as they were.
        if (!SaveActionAsCommand(figure, a)) return;
        ForEachActionModelWindow(a, [](ActionModelWindow* w) { w->UpdateCaption(); });
        for (SkeletalWindow* w : SkeletalWindowsOf(a)) w->UpdateSkeletalCaption();
        SaveSegmentGroups();
    } else {
        // SaveActionIfChanged goes by this flag. Setting it makes an explicit Save write the
        // action even when no edit has marked it.
        a->flags |= ACTION_CHANGED;
        if (SaveActionIfChanged(figure, a)) {
            SceneActionSaved(figure, a);
            SaveSegmentGroups();
        }
    }
    SetModified(0);
    MarkDirty();
    RedrawActionWindows();
    UpdateMenuItems();
}

void ActionModelWindow::ReportOpenFailure(int result) {
    if (result == 107) {
        MessageBoxRes(kMsgLowMemory, 0);
    } else if (result != 0) {
        MessageBoxRes(kMsgCantMakeWindow, 0);
    }
}

namespace {

// Searches depth first through the siblings and their children. An empty list gives false, which
// also ends the recursion.
bool TreeHolds(const Segment* first, const Segment* segment) {
    for (const Segment* s = first; s; s = s->nextSibling)
        if (s == segment || TreeHolds(s->firstChild, segment)) return true;
    return false;
}

// The segment trees of the figure (or of one of its attached figures) that hold `segment`:
// the action's file of that figure names the segment's muscle and spine files.
Segment* RootsHolding(Figure* figure, const Segment* segment) {
    // Attached figures form a tree of their own: nextAttached leads along one level and
    // firstAttached goes down. The result is the root segment of the figure that holds the
    // segment, and comparing it with the window's figure tells whether the segment belongs to an
    // attached one.
    for (Figure* f = figure; f; f = f->nextAttached) {
        if (TreeHolds(f->rootSegment, segment)) return f->rootSegment;
        if (Segment* roots = RootsHolding(f->firstAttached, segment)) return roots;
    }
    return nullptr;
}

}  // namespace

// Writes just this segment's muscle or spine file when that is enough, and otherwise falls back to
// saving the whole action. The fallback is taken when the segment has no keys of the kind, belongs
// to an attached figure, or is not yet named with this file in an action file on disk.
void ActionModelWindow::SaveMotionFileCommand(int kind, int failId) {
    Action* a = GetActionRecord();
    Figure* figure = GetFigure();
    Segment* roots = RootsHolding(figure, segment_);
    const MotionFileHooks* hooks = GetMotionFileHooks();
    // Without keys of its own the segment has no file of its own (the name could be another
    // segment's): the action's file then says it has none. An attached figure's segment keeps
    // its file in its copy's own folder, which its copy's keys file names: the whole action
    // is saved.
    if (!a || !roots || roots != figure->rootSegment || !hooks || !hooks->has(segment_, kind) ||
        !FileExists(a->path)) {
        SaveActionCommand(false);
        return;
    }
    const String file = ActionMotionFileName(roots, segment_, a->path.FileName().WithoutExtension(), kind);
    // The file alone only where the action's file already names it: keys new to the segment
    // since the action was saved go into the action's file too, or a reading would miss them.
    String stored;
    {
        // The path is made relative to the segment's own folder, so that it can be compared with
        // the name stored in the action's file. If no stored form can be made, the full path is
        // compared instead.
        BaseDirectoryScope base(String(segment_->name.c_str()).Directory());
        if (!MakeStoredPath(file, &stored) || stored.IsEmpty()) stored = file;
    }
    // The same file in another spelling (case, "/") is the file the action names.
    if (!SameFilePath(ActionNamedMotionFile(a, segment_, kind).Text(), stored.Text())) {
        SaveActionCommand(false);
        return;
    }
    // Brought up to date before the write, because the action is handed to the writer.
    a->length = GetActionLength(figure);
    int written = 0;
    bool declined = false;
    {
        BusyCursor busy;
        // The file goes beside the segment, wherever the figure keeps it: outside the
        // action's folder tree the user is asked first.
        WriteScope scope;
        AllowActionFolders(&scope, figure, a);
        ReplaceRefusals refused;
        written = hooks->write(segment_, kind, file, a);
        // Has to be read inside the block, while the write scope and the refusals still exist.
        // Closing the block also ends the busy cursor before a message can come up.
        declined = WriteDeclined() || refused.Any();
    }
    if (!written) {
        // A folder the user declined, or another program's file kept: the answer was the
        // message.
        if (!declined) MessageBoxRes(failId, 0);
        return;
    }
    SaveSegmentGroups();
}

// Goes by the segment's owner and not by the window's figure, so for an attached figure's segment
// the folders are worked out from that figure.
void ActionModelWindow::AllowFrameFolders(WriteScope* scope) const {
    AllowActionFolders(scope, segment_ ? segment_->owner : nullptr, GetActionRecord());
}

void ActionModelWindow::SaveSegmentGroups() {
    // Must exist before the write to record a refusal. With one recorded the user has already
    // answered, so no failure message follows.
    ReplaceRefusals refused;
    if (segment_ && (segment_->flags & SEG_GROUPS_CHANGED) && !WriteGroupFile(segment_) && !refused.Any())
        MessageBoxRes(kMsgTroubleSavingGroups, 0);
}

void ActionModelWindow::RevertActionCommand() {
    Action* a = GetActionRecord();
    if (!RevertFigureAction(GetFigure(), a)) return;
    // Done only after the revert has succeeded. The same goes for the undo records below, which
    // describe keys that the revert has replaced.
    if (segment_ && segment_->editState) DeselectAll(segment_->editState);
    // Bit 0x04 is the segment's modified mark that SetActionModified sets. Only this window's
    // segment is cleared here.
    if (segment_) segment_->flags &= std::uint16_t(~0x04);
    std::vector<ActionModelWindow*> windows;
    ForEachActionModelWindow(a, [&](ActionModelWindow* w) { windows.push_back(w); });
    for (ActionModelWindow* w : windows) {
        w->ForgetUndo();
        w->MarkDirty();
    }
    for (SkeletalWindow* w : SkeletalWindowsOf(a)) w->UpdateSkeletonPose();
    RedrawActionWindows();
    RefreshPanels();
}

void ActionModelWindow::ClearActionCommand() {
    Action* a = GetActionRecord();
    if (!ClearFigureAction(GetFigure(), a)) return;
    // No joint of a spine is left to edit in any window of the action.
    std::vector<ActionModelWindow*> windows;
    ForEachActionModelWindow(a, [&](ActionModelWindow* w) { windows.push_back(w); });
    for (ActionModelWindow* w : windows) {
        if (w->shared_) w->shared_->word = 0;
        w->ForgetUndo();
    }
    GoToFrame(1.0f);
    // Unlike a revert, a clear is itself an unsaved change. This also takes the new action length
    // over into the render range and the length field.
    SetModified(1);
    RelayoutChannelWindows();
    RefreshPanels();
}

// The button has three forms. With the right button or Shift it opens the settings, with Ctrl it
// toggles the quick lock, and a plain click chooses the Quick tool.
void ActionModelWindow::PreviewButtonCommand() {
    const int id = Panels().previewButton;
    const std::uint32_t input = GetInputStateWord();
    if (input & (kInputRight | kInputShift)) {
        // The click has pressed the button, but this form chooses no tool, so it is released
        // again. A window already in Quick keeps that tool, and any other goes back to Edit.
        if (HWND bar = OwnTopBar()) CheckDlgButtonOff(bar, id);
        DialogBoxRes(GetFrameWindow(), QuickRenderSettingsDlgProc, "DlgQuickRenderSettings");
        if (GetToolMode() != kToolQuick) SelectEditTool();
    } else if (input & kInputCtrl) {
        // Exclusive or: one Ctrl click sets the lock and the next clears it. If Quick was the tool
        // in use, the window goes back to Edit before the redraw.
        QuickRenderFlags ^= kQuickLock;
        if (HWND bar = OwnTopBar()) CheckDlgButtonOff(bar, id);
        if (GetToolMode() == kToolQuick) SelectEditTool();
        RedrawActionWindows();
    } else {
        ChooseTool(id, kToolQuick, "Quick");
    }
}

void ActionModelWindow::RenderButtonCommand() {
    if (GetInputStateWord() & (kInputRight | kInputShift)) {
        ShowRenderSettings();
    } else if (segment_ && segment_->record) {
        RequestRenderFramesAndPlay(this);
    }
    // The button is a push button while it renders: released when done.
    if (HWND bar = OwnTopBar()) CheckDlgButtonOff(bar, Panels().renderButton);
    RefreshPanels();
}

// A flag of 0 clears the segment's mark and nothing else, so the action keeps its ACTION_CHANGED.
// Any other value marks both, makes the pose stale and works out the action's length again.
void ActionModelWindow::SetActionModified(int flag, int lengthFieldId) {
    if (!segment_) return;
    Action* a = GetActionRecord();
    if (!flag) {
        segment_->flags &= static_cast<std::uint16_t>(~0x04);
        UpdateMenuItems();
        return;
    }
    MarkDirty();
    segment_->flags |= 0x04;
    UpdateMenuItems();
    if (!a) return;
    a->flags |= ACTION_CHANGED;
    // Ends that followed the length keep following it.
    const std::int16_t before = a->length;
    const std::int16_t length = GetFigure() ? GetActionLength(GetFigure()) : before;
    // Compared with the old length, so this must run before a->length is replaced. If the length
    // goes from 30 to 45, an end at 30 moves to 45 while one set to 20 stays. The fraction is
    // dropped first, so 30.5 follows as well.
    if (state_ && int(state_->renderEnd) == before) state_->renderEnd = length;
    a->length = length;
    if (HWND info = GetPanelWindow(kInfoPanel))
        if (FindDlgControl(info, lengthFieldId)) SetEditBoxValue(info, lengthFieldId, "%hd", short(length));
}

bool ActionModelWindow::CtrlHeld() { return (GetInputStateWord() & kInputCtrl) != 0; }
// Shift with the left button stands for the right button.
bool ActionModelWindow::RightForm() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }

// --- Mouse and keys --------------------------------------------------------------------------------

bool ActionModelWindow::MouseDownStarts() {
    // Returns true when the press begins a drag that the kind's tool should handle. A press on a
    // ruler is used up here, before any drag state is set.
    if (RulerMouseDown()) return false;
    if (!segment_) return false;
    // Picking works on the posed copy, so the copy has to match the current frame before a point
    // is looked for.
    UpdateModel(this, 0);
    SetInputStateWord(GetInputStateWord() | kInputDragging);
    // Keeps the moves and the release coming to this window when the mouse leaves it. OnMouseUp
    // gives the capture back.
    SetCapture(hwnd_);
    return true;
}

NearestPoint ActionModelWindow::PosedPointAtMouse() const {
    SplineNode** model = segment_->ModelSplines();
    // Searches the posed copy with the resting model beside it. The mouse is measured from the
    // view's center with y turned upward: with the center at (400, 300), a mouse at (420, 200)
    // becomes (20, 100). The caller must have checked segment_.
    return NearestPointInView(view_, viewTransform_, segment_->workingSplines, model ? *model : nullptr,
                              nullptr, static_cast<float>(mouseX_ - view_.centerX),
                              static_cast<float>(view_.centerY - mouseY_));
}

void ActionModelWindow::StopMouseDrag() { SetInputStateWord(GetInputStateWord() & ~kInputDragging); }

void ActionModelWindow::OnMouseMove() {
    if (RulerMouseMove()) return;
    // Moves without a drag begun by MouseDownStarts are ignored, so plain hovering does not reach
    // the tools.
    if (!segment_ || !(GetInputStateWord() & kInputDragging)) return;
    if (ViewToolMove() || PreviewToolMove()) return;
    ToolMove();
}

void ActionModelWindow::OnMouseUp() {
    if (RulerMouseUp()) return;
    if (GetCapture() == hwnd_) ReleaseCapture();
    if (!segment_) return;
    // The preview tool is asked only when the view tool did not take the release. ToolUp runs when
    // neither did, and the drag bit is still set at that point.
    const bool viewTool = ViewToolUp() || PreviewToolUp();
    if (!viewTool) ToolUp();
    StopMouseDrag();
    if (viewTool) RefreshSelectionInfo();
}

void ActionModelWindow::OnKey(int key) {
    const ActionModelPanels& p = Panels();
    // Keys are turned into the commands of the matching buttons, so both take the same way through
    // OnCommand. The order matters: frame keys and Escape come first, then the axis digits, the
    // kind's own table and last the keypad views.
    const bool shift = (GetInputStateWord() & kInputShift) != 0;
    const bool ctrl = CtrlHeld();
    switch (key) {
        case VK_ADD:
        case VK_OEM_PLUS: PostCommand(shift ? p.nextKeyButton : p.nextFrameButton); return;
        case VK_SUBTRACT:
        case VK_OEM_MINUS: PostCommand(shift ? p.prevKeyButton : p.prevFrameButton); return;
        case VK_ESCAPE:
            if (IsHelpMode()) EndHelpMode();
            return;
        default: break;
    }
    // Key 3 stands for axisSwitches[2], the Z move. With Ctrl held the digit is left for the
    // kind's key table below.
    if (key >= '1' && key <= '9' && !ctrl) {
        PostCommand(p.axisSwitches[key - '1']);
        return;
    }
    // An entry marked plain is passed over while Ctrl is held. One without the mark matches either
    // way, and the first match wins.
    for (int k = 0; k < p.keyCount; ++k)
        if (p.keys[k].key == key && !(p.keys[k].plain && ctrl)) {
            PostCommand(p.keys[k].command);
            return;
        }
    KeypadView(key);
}

// The hint for a listed mode is string 400 plus the mode, so mode 5 would show string 405. An
// unlisted mode gets a single space in place of a text.
void ActionModelWindow::GetToolHint(std::string* hint) {
    const ActionModelPanels& p = Panels();
    const int mode = GetToolMode();
    for (int k = 0; k < p.hintedModeCount; ++k)
        if (p.hintedModes[k] == mode) {
            *hint = ResString(400 + mode).Text();
            return;
        }
    *hint = " ";
}

bool ActionModelWindow::AxisSwitchCommand(int id) {
    const ActionModelPanels& p = Panels();
    for (int k = 0; k < 9; ++k)
        if (p.axisSwitches[k] == id) {
            // The locks are one global word, so a switch made here holds for the other windows
            // too. The panel is filled again to show the new state.
            g_axisLocks ^= kAxisBits[k];
            FillInfoPanel();
            return true;
        }
    return false;
}

bool ActionModelWindow::KindButtonCommand(int id, int code) {
    static const struct {
        int button, kind;
    } kKinds[] = {{IDC_SKEL_MODE_SKELETAL, kKindSkeletal}, {IDC_SKEL_MODE_MUSCLE, kKindMuscle}, {IDC_SKEL_MODE_SPINE, kKindSpine}};
    for (const auto& k : kKinds) {
        if (k.button != id) continue;
        if (k.kind == Kind()) {
            // A click on the window's own kind switches nothing. Filling the bar again presses the
            // button that says which kind this is.
            FillTopBar();
        } else if (k.kind == kKindSkeletal || ActionModelKindRegistered(k.kind)) {
            // The TopBar whose button this is goes with the switch: it runs once the
            // button's message is done. This object is gone once it has turned.
            if (code != kActionSwitchNow) {
                // The posted message comes back through OnCommand with the same id and
                // kActionSwitchNow as its code, and then takes the other branch.
                PostMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(id, kActionSwitchNow), 0);
            } else {
                SwitchKind(k.kind);
            }
        }
        // Also true for a kind that is not registered, so its click ends here and is not tried as
        // another command.
        return true;
    }
    return false;
}

bool ActionModelWindow::KeypadView(int key) {
    if (key < VK_NUMPAD0 || key > VK_NUMPAD8) return false;
    // Indexed by the keypad digit: 2 gives view 0 and 5 gives view 4. The -1 entries leave 1 and 3
    // without a view, and 9 is already out of range above.
    static const int kViews[] = {5, -1, 0, -1, 2, 4, 3, 6, 1};
    const int view = kViews[key - VK_NUMPAD0];
    if (view < 0) return false;
    ShowView(view);
    return true;
}

void ActionModelWindow::ViewListCommand(int comboId) {
    HWND bar = GetTopBar();
    // The list index is the view number itself, because FillTopBar adds the names in order from
    // view 0.
    const int index = bar ? ComboBoxGetCurSel(bar, comboId) : -1;
    // Takes the keyboard away from the list, which would otherwise go on using the keys meant for
    // the window.
    SetFocus(GetFrameWindow());
    if (index >= 0) {
        ShowView(index);
    } else {
        UpdateCaption();
    }
}

void ActionModelWindow::FillSegmentList(HWND panel, int listId) {
    Figure* figure = GetFigure();
    if (!panel) return;
    ComboBoxResetContent(panel, listId);
    if (!figure) return;
    // SegmentListCommand looks the choice up by its index in the list, so the entries must be
    // added in the order FindSegmentByIndex counts segments.
    ForEachFigureSegment(panel, figure, 0, SegmentComboId(listId), AddSegmentComboEntry);
    SelectSegmentInList(panel, figure, segment_, listId);
}

// A choice that succeeds ends in the deletion of this object, so the caller has to return straight
// after. Choosing the segment already shown does nothing.
void ActionModelWindow::SegmentListCommand(HWND panel, int listId) {
    const int index = panel ? ComboBoxGetCurSel(panel, listId) : -1;
    SetFocus(GetFrameWindow());
    Figure* figure = GetFigure();
    Segment* chosen = figure && index >= 0 ? FindSegmentByIndex(figure, index) : nullptr;
    if (!chosen || chosen == segment_) return;
    // The window turns into one of its kind on the chosen segment in the same child.
    TurnActionWindow(this, Kind(), figure, chosen);
}

void ActionModelWindow::ChooseTool(int buttonId, int mode, const char* cursor) {
    // The same button id may be in the tools panel, the top bar or the info panel, depending on
    // the kind. Panels that are closed or lack the button are skipped.
    for (HWND panel : {GetPanelWindow(kToolsPanel), GetTopBar(), GetPanelWindow(kInfoPanel)})
        if (panel && FindDlgControl(panel, buttonId)) CheckDlgButtonOn(panel, buttonId);
    SelectToolButton(buttonId);
    SetWindowsCursor(Kind(), cursor);
    SetToolMode(mode);
}

void ActionModelWindow::UpdateCaption() {
    if (!hwnd_) return;
    std::string view;
    GetViewName(&view, view_.viewNumber);
    SetTitle(std::string(ResString(CaptionId()).Text()) + ": [" + view + "] " + SegmentAndActionNames());
}

// --- The panels of the kind ------------------------------------------------------------------------

namespace {

// Describes either panel from the kind's table. Showing and hiding use one command, and only the
// menu text changes. The fill callbacks keep a plain pointer to the window, which is why
// TakeChildOf closes the old window's panels before deleting it.
PanelSpec KindPanel(FramePanel panel, ActionModelWindow* window) {
    const ActionModelPanels& p = window->Panels();
    PanelSpec spec;
    const bool tools = panel == kToolsPanel;
    spec.controls = tools ? p.tools() : p.info();
    spec.width = tools ? p.toolsWidth : p.infoWidth;
    spec.height = tools ? p.toolsHeight : p.infoHeight;
    spec.shownText = tools ? IDS_HIDE_TOOLS_PANEL : IDS_HIDE_INFO_PANEL;
    spec.hiddenText = tools ? IDS_SHOW_TOOLS_PANEL : IDS_SHOW_INFO_PANEL;
    spec.shownCommand = spec.hiddenCommand = tools ? p.toolsCommand : p.infoCommand;
    if (tools) {
        spec.fill = [window] { window->FillToolsPanel(); };
    } else {
        spec.fill = [window] { window->FillInfoPanel(); };
    }
    return spec;
}

// A panel opened for the first time goes to the right edge of the frame.
void PlaceFirstTime(const ActionModelPanels& p, FramePanel panel) {
    PlaceNewPanelAtRight(panel, panel == kToolsPanel ? p.toolsWidth : p.infoWidth, panel == kToolsPanel ? 40 : 280);
}

}  // namespace

// The frame has one place for each sort of panel, and another kind's controls may be in it.
// Checking for this kind's controls keeps the fill functions from writing to a foreign panel.
HWND ActionModelWindow::OwnPanel(FramePanel panel) const {
    HWND hwnd = GetPanelWindow(panel);
    const ActionModelPanels& p = Panels();
    return PanelShowsControls(hwnd, panel == kToolsPanel ? p.tools() : p.info()) ? hwnd : nullptr;
}

HWND ActionModelWindow::OwnTopBar() const {
    HWND bar = GetTopBar();
    return PanelShowsControls(bar, Panels().topBar()) ? bar : nullptr;
}

void ActionModelWindow::SetButton(HWND panel, int id, bool on) {
    if (!panel) return;
    if (on) {
        CheckDlgButtonOn(panel, id);
    } else {
        CheckDlgButtonOff(panel, id);
    }
}

void ActionModelWindow::CreatePanels() {
    CreateTopBar(Panels().topBar(), [this] { FillTopBar(); });
    for (FramePanel p : {kToolsPanel, kInfoPanel, kConstraintsPanel}) {
        // A panel left by another kind is closed first. The constraints panel is only ever closed
        // here, since these kinds have none, and the other two come up only when their flag says
        // so.
        if (GetPanelWindow(p) && !OwnPanel(p)) CloseFramePanel(p);
        if (p == kConstraintsPanel || !GetPanelFlag(p)) continue;
        PlaceFirstTime(Panels(), p);
        CreateFramePanel(p, KindPanel(p, this));
    }
    UpdateMenuItems();
}

void ActionModelWindow::RefreshPanels() {
    UpdateMenuItems();
    FillTopBar();
    FillToolsPanel();
    FillInfoPanel();
}

void ActionModelWindow::DestroyPanels() {
    for (FramePanel p : {kToolsPanel, kInfoPanel}) {
        if (!OwnPanel(p)) continue;
        // Notes that the panel was open, so the next window that creates its panels brings it
        // back. A panel the user has hidden is not open, is skipped above and keeps the flag
        // TogglePanel gave it.
        SetPanelFlag(p, 1);
        CloseFramePanel(p);
    }
    if (OwnTopBar()) CloseTopBar();
}

void ActionModelWindow::TogglePanel(int command) {
    const FramePanel panel = command == Panels().toolsCommand ? kToolsPanel : kInfoPanel;
    if (!GetPanelWindow(panel)) PlaceFirstTime(Panels(), panel);
    ToggleFramePanel(panel, KindPanel(panel, this));
    // Set from what is on the screen after the toggle, so the flag is right even if the panel
    // could not be made.
    SetPanelFlag(panel, GetPanelWindow(panel) ? 1 : 0);
}

void ActionModelWindow::FillInfoPanel() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    const ActionModelPanels& p = Panels();
    FillSegmentList(panel, p.segmentList);
    for (int k = 0; k < 9; ++k) SetButton(panel, p.axisSwitches[k], (g_axisLocks & kAxisBits[k]) != 0);
    FillKindInfo(panel);
    const Action* a = GetActionRecord();
    SetEditBoxValue(panel, p.lengthField, "%hd", short(a ? a->length : 1));
    RefreshSelectionInfo();
}

void ActionModelWindow::UpdateMenuItems() {
    HWND frame = GetFrameWindow();
    // The menu is this kind's only while this window is the active one.
    if (!hwnd_ || GetActiveChildHwnd() != hwnd_) return;
    const ActionModelPanels& p = Panels();
    // Nothing to undo, nothing changed since the action was saved or read, no window
    // minimized: Undo, Revert Action and Arrange Icons could do nothing, so they are grayed.
    SetMenuItemEnabledIf(frame, p.undoCommand, CanUndo());
    const Action* a = GetActionRecord();
    SetMenuItemEnabledIf(frame, p.revertCommand, a && GetFigure() && ActionIsUnsaved(GetFigure(), a));
    UpdateArrangeIconsItem(frame, CMD_ARRANGE_ICONS);
    // The Material panel's item says whether the panel is shown.
    UpdateFloatingPanelMenus();
}

// Fills the caller's array and links it into a control list. kActionModelTopBarSize has to cover
// the shared head plus the thirteen controls added here.
ControlDescriptor* LinkActionModelTopBar(ControlDescriptor (&list)[kActionModelTopBarSize],
                                         const ActionModelPanels& p) {
    // The kind buttons: the window's own kind is the pressed tool, the others switch to theirs.
    const auto kindButton = [&p](int id, int x) {
        return id == p.kindButton ? PanelTool(id, x, 4, 38, 22) : PanelPush(id, x, 4, 38, 22);
    };
    std::size_t i = AddViewTopBarHead(list, {p.zoomButton, p.moveButton, p.turnButton, p.viewList});
    list[i++] = PanelTool(p.previewButton, 368, 4, 46, 22);
    list[i++] = PanelPush(p.renderButton, 416, 4, 48, 22);
    list[i++] = PanelPush(IDC_SKEL_PLAY_MOVIE, 466, 4, 46, 22);
    list[i++] = kindButton(IDC_SKEL_MODE_SKELETAL, 516);
    list[i++] = kindButton(IDC_SKEL_MODE_MUSCLE, 556);
    list[i++] = kindButton(IDC_SKEL_MODE_SPINE, 596);
    list[i++] = PanelField(p.renderStart, 640, 5, 40);
    list[i++] = PanelField(p.renderEnd, 682, 5, 40);
    list[i++] = PanelPush(p.prevKeyButton, 728, 4, 28, 22);
    list[i++] = PanelPush(p.prevFrameButton, 758, 4, 24, 22);
    list[i++] = PanelField(p.frameBox, 784, 5, 46);
    list[i++] = PanelPush(p.nextFrameButton, 832, 4, 24, 22);
    list[i++] = PanelPush(p.nextKeyButton, 858, 4, 28, 22);
    return LinkPanelControls(list, i);
}

// Each group takes seven entries, a frame and three rows of a button with its field, and the
// length label and field add two. Three groups thus need room for 23. Button and field ids must
// run on by one from the first of their group.
std::size_t AddActionModelInfoGroups(ControlDescriptor* list, const ActionModelInfoGroup* groups, int count,
                                     int y, int pitch, int lengthField) {
    std::size_t i = 0;
    for (int g = 0; g < count; ++g, y += pitch) {
        list[i++] = PanelGroup(groups[g].title, 3, y, 124, 84);
        for (int k = 0; k < 3; ++k) {
            // Rows start 14, 36 and 58 below the top of the group. The last one is 21 high and
            // ends at 79, inside the frame's 84.
            const int id = groups[g].firstButton + k, row = y + 14 + k * 22;
            list[i++] = groups[g].tools ? PanelTool(id, 7, row, 34, 21) : PanelSwitch(id, 7, row, 34, 21);
            list[i++] = PanelField(groups[g].firstField + k, 44, row + 1, 78);
        }
    }
    // The loop has already moved y one pitch past the last group, so the length line falls below
    // it.
    list[i++] = PanelLabel(IDS_SKEL_FRAMES, 4, y + 4, 60);
    list[i++] = {nullptr, "EDIT", std::uint16_t(lengthField), 0, 0, 66, std::int16_t(y + 2), 56, 20,
                 kNoCaption, WS_BORDER | ES_READONLY};
    return i;
}

void ActionModelWindow::FillTopBar() {
    HWND bar = OwnTopBar();
    if (!bar) return;
    const ActionModelPanels& p = Panels();
    ComboBoxResetContent(bar, p.viewList);
    // Adding the names in number order is what lets the list's index serve as the view number here
    // and in ViewListCommand.
    for (int v = 0; v <= kBirdsEyeView; ++v) {
        std::string name;
        GetViewName(&name, v);
        ComboBoxAddString(bar, p.viewList, name);
    }
    // A view past the last listed one leaves the list without a selection.
    ComboBoxSetCurSel(bar, p.viewList, ViewNumber() <= kBirdsEyeView ? ViewNumber() : -1);
    const int mode = GetToolMode();
    SetButton(bar, p.zoomButton, mode == kToolZoom);
    SetButton(bar, p.moveButton, mode == kToolMove);
    SetButton(bar, p.turnButton, mode == kToolTurn);
    SetButton(bar, IDC_SKEL_MODE_SKELETAL, false);
    SetButton(bar, IDC_SKEL_MODE_MUSCLE, Kind() == kKindMuscle);
    SetButton(bar, IDC_SKEL_MODE_SPINE, Kind() == kKindSpine);
    // A kind not in the program keeps its button grayed.
    EnableDlgControl(bar, IDC_SKEL_MODE_MUSCLE, ActionModelKindRegistered(kKindMuscle));
    EnableDlgControl(bar, IDC_SKEL_MODE_SPINE, ActionModelKindRegistered(kKindSpine));
    // Shown as a whole number: at frame 12.5 the box reads 12, while the shared state keeps the
    // fraction.
    SetEditBoxValue(bar, p.frameBox, "%hd", short(Frame()));
    SetButton(bar, p.previewButton, mode == kToolQuick);
    SetEditBoxValue(bar, p.renderStart, "%hd", short(GetRenderStartFrame()));
    SetEditBoxValue(bar, p.renderEnd, "%hd", short(GetRenderEndFrame()));
}

void ActionModelWindow::OnCommand(DlgMessage* message) {
    const int id = message->CommandId();
    const int code = message->NotifyCode();
    // In help mode a command is only explained and not carried out, and one command ends the mode.
    if (IsHelpMode()) {
        if (!ShowHelpContext(IDS_HELP_FILE, id)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
        EndHelpMode();
        return;
    }
    const ActionModelPanels& p = Panels();
    if (id == p.renderStart || id == p.renderEnd) {
        // The render range is the action's, shared by its windows; never below frame 1.
        HWND bar = OwnTopBar();
        float value = 0;
        if (message->IsEditValueChanged() && bar && state_ && GetEditBoxValue(bar, id, &value))
            (id == p.renderStart ? state_->renderStart : state_->renderEnd) = value < 1 ? 1 : value;
        return;
    }
    if (id == p.frameBox) {
        HWND bar = GetTopBar();
        float value = 0;
        if (message->IsEditValueChanged() && bar && GetEditBoxValue(bar, id, &value)) GoToFrame(value);
        return;
    }
    if (TypedBoxCommand(id, message)) return;
    if (id == p.viewList || id == p.segmentList) {
        // The list's other notifications, such as opening and closing, are used up here so that
        // they do not run as commands.
        if (code != CBN_SELCHANGE) return;
        if (id == p.segmentList) {
            SegmentListCommand(GetPanelWindow(kInfoPanel), id);
        } else {
            ViewListCommand(id);
        }
        return;
    }
    // Returns at once, because a switch carried out in this call has deleted the object.
    if (KindButtonCommand(id, code)) return;
    // A draw button's right click arrives as notification 1: the right button for the command.
    const std::uint32_t input = GetInputStateWord();
    // Set just for the length of the command, so that RightForm and the buttons with a second form
    // see a right click.
    if (code == 1) SetInputStateWord(input | kInputRight);
    if (!SharedCommand(id)) RunCommand(id);
    // The word is read again instead of putting the saved one back, so other bits the command
    // changed are kept. No member is used after the command, which may have closed this window.
    if (code == 1) SetInputStateWord(GetInputStateWord() & ~kInputRight);
}

// True means that the command was dealt with. On false OnCommand passes it to the kind's
// RunCommand, so an id listed here does not reach the kind.
bool ActionModelWindow::SharedCommand(int id) {
    if (AxisSwitchCommand(id)) return true;
    const ActionModelPanels& p = Panels();
    if (id == p.saveActionCommand || id == p.saveActionAsCommand) {
        SaveActionCommand(id == p.saveActionAsCommand);
    } else if (id == p.closeCommand) {
        OnClose();
    } else if (id == p.toolsCommand || id == p.infoCommand) {
        TogglePanel(id);
    } else if (id == 1992 || id == 1994 || id == 1996 || id == 1998) {
        // The choreography's New, Open, Save and Save As: the scene takes the model as shown.
        UpdateModel(this, 0);
        RunFrameCommand(id);
    } else if (id == CMD_TOPBAR_NEW || id == CMD_TOPBAR_OPEN || id == CMD_TOPBAR_SAVE) {
        // The top bar has ids of its own for these three buttons. They are translated into the
        // menu's commands so that the frame handles both alike.
        RunFrameCommand(id == CMD_TOPBAR_NEW ? CMD_NEW_CHOREOGRAPHY
                                             : id == CMD_TOPBAR_OPEN ? CMD_OPEN_CHOREOGRAPHY : CMD_SAVE_CHOREOGRAPHY);
    } else if (id == p.zoomButton) {
        // The right button (or Shift) fits the view to the model and goes back to Edit.
        if (GetInputStateWord() & (kInputRight | kInputShift)) {
            ZoomToFit();
            Redraw(0);
            SelectEditTool();
        } else {
            ChooseTool(id, kToolZoom, "Zoom");
        }
    } else if (id == p.moveButton) {
        ChooseTool(id, kToolMove, "Move");
    } else if (id == p.turnButton) {
        ChooseTool(id, kToolTurn, "Turn");
    } else if (id == EditToolButton()) {
        SelectEditTool();
    } else if (id == p.previewButton) {
        PreviewButtonCommand();
    } else if (id == p.renderButton) {
        RenderButtonCommand();
    } else if (id == IDC_SKEL_PLAY_MOVIE) {
        PlayAnimationFileCommand();
    } else if (id == p.prevFrameButton || id == p.nextFrameButton) {
        // Steps by one whole frame and keeps a fraction: 12.5 goes to 13.5 or 11.5.
        GoToFrame(Frame() + (id == p.nextFrameButton ? 1.0f : -1.0f));
    } else if (id == CMD_QUAD_VIEW) {
        // These are view numbers as in the view list, in the order the windows are laid out. The
        // message is shown if not all of them could be opened.
        static const int kViews[] = {3, 6, 0, 4};
        ArrangeViews(kViews, 4, kMsgNoQuadView);
    } else if (id == CMD_TWIN_VIEW) {
        static const int kViews[] = {4, 0};
        ArrangeViews(kViews, 2, kMsgNoTwinView);
    } else if (id == p.revertCommand) {
        RevertActionCommand();
    } else if (id == p.clearActionCommand) {
        ClearActionCommand();
    } else if (!WindowsMenuCommand(id)) {
        return false;
    }
    return true;
}

bool ActionModelWindow::WindowsMenuCommand(int id) {
    switch (id) {
        case CMD_VIEW_SETTINGS: RunViewSettings(this); return true;
        case CMD_TEMPLATE_LIST: RunTemplateSettings(this); return true;
        case CMD_CHANNEL_PREFERENCES: OpenChannelPreferences(GetFrameWindow()); return true;
        case CMD_ARRANGE_ICONS: ArrangeChildIcons(); return true;
        // Tile puts the windows one above the other, Tile Vertically side by side, as the
        // Direction window's do.
        case CMD_TILE: TileChildrenHorizontally(); return true;
        case CMD_TILE_VERTICALLY: TileChildrenVertically(); return true;
        case CMD_CLOSE_ALL: CloseAllButDirectionWindow(); return true;
        case CMD_HELP_MODE: BeginHelpMode(); return true;
        case CMD_TUTORIAL:
            if (!ShowHelpFinder(kMsgTutorialFile)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
            return true;
        default: return false;
    }
}
