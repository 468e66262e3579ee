#include "editors/win32/action_model_window.h"

#include <map>
#include <new>
#include <vector>

#include "character/figure.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "editors/win32/channel_window.h"
#include "foundation/app/frame_bars.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "model/segment/segment_commands.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "modelling/sculpt_edit.h"
#include "skeletal/action.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"

namespace {

constexpr int kMsgCantMakeWindow = 106;

// What the posed copy of a segment was last brought up to. The copy is the segment's, so
// every window on it shares one stamp.
struct PoseStamp {
    const Action* action = nullptr;
    float frame = 0;
    bool spine = false;
    bool valid = false;
};
std::map<const Segment*, PoseStamp>& Stamps() {
    static std::map<const Segment*, PoseStamp> stamps;
    return stamps;
}

ActionModelFactory g_factories[2] = {nullptr, nullptr};

int SkeletalTurns(SkeletalWindow* window, int kind) {
    return TurnActionWindow(window, kind, window->CurrentSegment()) ? 1 : 0;
}

// The action-model window of the action and segment whose shared block this one joins.
ActionModelShared* FindSharedBlock(const ActionModelWindow* self, const Action* action, const Segment* segment) {
    ActionModelShared* found = nullptr;
    ForEachActionModelWindow(action, [&](ActionModelWindow* w) {
        if (!found && w != self && w->Document() == segment && w->SharedBlock()) found = w->SharedBlock();
    });
    return found;
}

}  // namespace

bool IsActionModelKind(int kind) { return kind == kKindMuscle || kind == kKindSpine; }

void RegisterActionModelKind(int kind, ActionModelFactory make) {
    if (!IsActionModelKind(kind)) return;
    g_factories[kind - kKindMuscle] = make;
    SetActionModeSwitch(kind, make ? SkeletalTurns : nullptr);
}

bool ActionModelKindRegistered(int kind) {
    return IsActionModelKind(kind) && g_factories[kind - kKindMuscle] != nullptr;
}

// --- Creation --------------------------------------------------------------------------------

ActionModelWindow::ActionModelWindow() = default;

ActionModelWindow::~ActionModelWindow() { ReleaseData(); }

int ActionModelWindow::BindSegment(Segment* segment, Action* action, float frame) {
    if (!segment || !action) return 0;
    segment_ = segment;
    if (!segment->record && !LoadSegmentModel(segment)) return 0;
    if (!EnsureEditState(segment)) return 0;
    if (!segment->workingSplines && !CopyModelToWorking(segment)) return 0;
    if (!SegmentMotionOf(segment, true)) return 0;
    state_ = FindActionWindow(this, action);
    if (!state_) {
        state_ = new (std::nothrow) ActionEditState;
        if (!state_) return 0;
        state_->action = action;
        state_->SetFrame(frame);
        state_->renderStart = 1.0f;
        state_->renderEnd = float(action->length > 1 ? action->length : 1);
    }
    ++state_->users;
    shared_ = FindSharedBlock(this, action, segment);
    if (!shared_) {
        shared_ = new (std::nothrow) ActionModelShared;
        if (!shared_) return 0;
        shared_->action = action;
        shared_->segment = segment;
    }
    ++shared_->users;
    // The figure's segments hold this action's keys while the window edits it.
    BindFigureToAction(segment->owner, action);
    Stamps()[segment].valid = false;
    return 1;
}

int ActionModelWindow::CreateChild(int x, int y, int width, int height, int show) {
    ActionModelWindow* self = this;
    HWND hwnd = CreateWindowObject(this, Kind(), nullptr, [&] {
        return CreateMdiChild(GetActionClassName(), "", x, y, width, height, show, self);
    });
    if (!hwnd) return 0;  // the registry has deleted the object
    SetActiveChildHwnd(hwnd);
    SetPen(0xFFFFFF);
    SetDrawMode(R2_COPYPEN);
    UpdateCaption();
    return 1;
}

bool ActionModelWindow::TakeChildOf(DocumentWindow* from) {
    if (!from || !from->Handle()) return false;
    const int view = from->ViewNumber();
    // The panels of the kind going are closed before this kind's come up.
    if (auto* old = dynamic_cast<ViewWindow*>(from)) old->DestroyPanels();
    if (!ReplaceWindowObject(from, this)) return false;
    from->ReleaseData();
    delete from;
    SetActiveChildHwnd(hwnd_);
    SetPen(0xFFFFFF);
    SetDrawMode(R2_COPYPEN);
    OnSize();
    SetCurrentView(view >= 0 && view <= kBirdsEyeView ? view : 0);
    UpdateCaption();
    OnMdiActivate(true, this, nullptr);
    ZoomToFit();
    InvalidateRect(hwnd_, nullptr, FALSE);
    return true;
}

bool TurnActionWindow(DocumentWindow* from, int kind, Segment* segment) {
    auto* view = dynamic_cast<ViewWindow*>(from);
    auto* action = view ? static_cast<Action*>(view->GetAction()) : nullptr;
    auto* state = from ? static_cast<ActionEditState*>(from->GetAnimationState()) : nullptr;
    if (!action || !segment) {
        MessageBoxRes(kMsgCantMakeWindow, 0);
        return false;
    }
    if (kind == kKindSkeletal) {
        auto* w = new (std::nothrow) SkeletalWindow;
        if (w && segment->owner && w->CreateInPlaceOf(from, segment->owner, action)) {
            w->SelectSegment(segment);
            return true;
        }
        delete w;
        MessageBoxRes(kMsgCantMakeWindow, 0);
        return false;
    }
    ActionModelFactory make = IsActionModelKind(kind) ? g_factories[kind - kKindMuscle] : nullptr;
    ActionModelWindow* w = make ? make() : nullptr;
    if (w && w->BindSegment(segment, action, state ? state->frame : 1.0f) && w->TakeChildOf(from)) return true;
    delete w;
    MessageBoxRes(kMsgCantMakeWindow, 0);
    return false;
}

bool ActionModelWindow::SwitchKind(int kind) { return TurnActionWindow(this, kind, segment_); }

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

Figure* ActionModelWindow::GetFigure() const { return segment_ ? segment_->owner : nullptr; }

SegmentMotion* ActionModelWindow::Motion() const { return segment_ ? SegmentMotionOf(segment_, true) : nullptr; }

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
    if (!segment_ || !segment_->record) return 0;
    int rebuilt = 0;
    PoseStamp& stamp = Stamps()[segment_];
    const bool spine = (modelFlags_ & kActionModelShowsSpine) != 0;
    const bool stale =
        !stamp.valid || stamp.action != GetActionRecord() || stamp.frame != Frame() || stamp.spine != spine;
    if ((force || stale) && !posing_) {
        if (GetFigure()) BindFigureToAction(GetFigure(), GetActionRecord());
        if (!segment_->workingSplines) CopyModelToWorking(segment_);
        SplineNode** model = segment_->ModelSplines();
        if (model && segment_->workingSplines) {
            CopyCpStates(*model, segment_->workingSplines);
            SegmentMotion* motion = Motion();
            if (motion) ApplyMuscleKeys(motion, Frame());
            if (motion && spine && motion->spinePoints) {
                EvaluateSpine(motion->spinePoints, Frame());
                ApplySpineToModel(motion);
            }
            UpdateSplines(segment_->workingSplines);
            stamp.action = GetActionRecord();
            stamp.frame = Frame();
            stamp.spine = spine;
            stamp.valid = true;
            rebuilt = 1;
        }
    }
    ComputeViewOrientation();
    return rebuilt;
}

int ActionModelWindow::BuildRenderScene() {
    if (!segment_) return 0;
    UpdateModel(this, 1);
    return 1;
}

int ActionModelWindow::IsSameDocument(DocumentWindow* other) {
    if (!other || !IsActionModelKind(other->Kind())) return 0;
    auto* w = static_cast<ActionModelWindow*>(other);
    return w->state_ == state_ && w->segment_ == segment_ ? 1 : 0;
}

int ActionModelWindow::OwnsChannelWindow(Window* channelWindow) {
    auto* c = dynamic_cast<ChannelWindow*>(channelWindow);
    return c && c->SourceKind() == Kind() && c->SourceState() == state_ ? 1 : 0;
}

void ActionModelWindow::SetCurrentFrame(float frame) {
    if (state_) state_->SetFrame(frame);
    MarkDirty();
}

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

void ActionModelWindow::RedrawActionWindows() {
    RedrawAll(0);
    Action* action = GetActionRecord();
    for (SkeletalWindow* w : SkeletalWindowsOf(action)) {
        w->UpdateSkeletonPose();
        w->Redraw(1);
    }
    std::vector<ActionModelWindow*> others;
    ForEachActionModelWindow(action, [&](ActionModelWindow* w) {
        if (w != this) others.push_back(w);
    });
    for (ActionModelWindow* w : others) w->Redraw(1);
}

void ActionModelWindow::GoToFrame(float frame) {
    if (!state_) return;
    state_->SetFrame(frame);
    std::vector<ActionModelWindow*> windows;
    ForEachActionModelWindow(GetActionRecord(), [&](ActionModelWindow* w) { windows.push_back(w); });
    for (ActionModelWindow* w : windows) w->MarkDirty();
    RedrawActionWindows();
    if (GetActiveChildHwnd() == hwnd_) RefreshPanels();
}
