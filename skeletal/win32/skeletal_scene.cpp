#include "skeletal/win32/skeletal_scene.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "character/pose.h"
#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "modelling/win32/mode_commands.h"
#include "choreography/choreography.h"
#include "choreography/scene_editors.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_overlays.h"
#include "choreography/scene_posing.h"
#include "choreography/script_edit.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/file_dialogs.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/save_scope.h"
#include "foundation/views/snapshots.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/window_registry.h"
#include "skeletal/action.h"
#include "skeletal/copy_places.h"
#include "skeletal/action_edit_state.h"
#include "skeletal/action_file.h"
#include "skeletal/win32/capture_command.h"
#include "skeletal/win32/skeletal_window.h"
#include "resources/skeletal_ids.h"

namespace {

constexpr int kMsgNoFigure = IDS_SKEL_NO_FIGURE;
constexpr int kMsgCantOpenWindow = 134;

// An action record of a figure of the scene (owned), by its file.
struct Entry {
    Figure* figure;
    std::unique_ptr<Action> action;
};
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

FigureNode* NodeOf(Figure* figure) {
    const int index = SceneFigureIndex(figure);
    return index < 0 ? nullptr : GetFigureByIndex(GetChoreography().figures, index);
}

// Every script entry of a node, track after track.
std::vector<ScriptEntry*> ScriptOf(FigureNode* node) {
    std::vector<ScriptEntry*> out;
    for (ScriptEntry* track = node ? node->script : nullptr; track; track = track->nextTrack)
        for (ScriptEntry* e = track; e; e = e->next) out.push_back(e);
    return out;
}

// One file however its path is spelt (either case, either slash), as the loaded actions match.
bool SamePath(const String& a, const String& b) { return SameActionFile(a, b); }

Action* RecordFor(Figure* figure, const String& path, bool fresh) {
    for (Entry& e : Entries())
        if (e.figure == figure && SamePath(e.action->path, path)) return e.action.get();
    auto action = std::make_unique<Action>();
    action->path = path;
    if (fresh) action->flags |= ACTION_NEW;
    Action* out = action.get();
    Entries().push_back({figure, std::move(action)});
    return out;
}

// The actions the scene holds for a figure: a record for each entry of its script (made where
// no window has needed one yet: a change of the figure may leave one to be saved), and those
// its windows opened.
void ListFigureActions(Figure* figure, std::vector<Action*>* actions) {
    for (ScriptEntry* e : ScriptOf(NodeOf(figure))) actions->push_back(RecordFor(figure, e->path, false));
    for (Entry& e : Entries())
        if (e.figure == figure) actions->push_back(e.action.get());
}

bool IsRecordUnsaved(const Entry& e) {
    // Segment marks belong to the action the figure's segments hold now.
    const bool bound = e.figure->rootSegment && e.figure->rootSegment->action == e.action.get();
    return bound ? ActionIsUnsaved(e.figure, e.action.get()) : (e.action->flags & (ACTION_NEW | ACTION_CHANGED)) != 0;
}

// The windows on the action (Skeletal, Muscle and Spine) close: they show edits that are
// about to go.
void CloseWindowsOnAction(const Action* action) {
    std::vector<Window*> closing;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        Window* w = n->window;
        if (!w || w->Kind() < kKindSkeletal || w->Kind() > kKindSpine) continue;
        const auto* state = static_cast<ActionEditState*>(static_cast<DocumentWindow*>(w)->GetAnimationState());
        if (state && state->action == action) closing.push_back(w);
    }
    for (Window* w : closing) w->OnClose();
}

// A figure read for the scene is about to be destroyed (removed from the scene, or the scene
// discarded): the Muscle and Spine windows on its actions close as its Skeletal windows did,
// and the records go with it, so no record is ever walked with a figure that is gone.
void ForgetFigureActions(Figure* figure) {
    std::vector<const Action*> actions;
    for (const Entry& e : Entries())
        if (e.figure == figure) actions.push_back(e.action.get());
    for (const Action* action : actions) CloseWindowsOnAction(action);
    std::vector<Entry>& entries = Entries();
    for (std::size_t i = 0; i < entries.size();) {
        if (entries[i].figure == figure) {
            entries.erase(entries.begin() + long(i));
        } else {
            ++i;
        }
    }
}

// Drops the records of figures the scene no longer holds (after a scene was opened).
void ForgetDroppedActions() {
    std::vector<Entry>& entries = Entries();
    for (std::size_t i = 0; i < entries.size();) {
        if (SceneFigureIndex(entries[i].figure) >= 0) {
            ++i;
            continue;
        }
        entries.erase(entries.begin() + long(i));
    }
}

Figure* ActiveFigure() {
    Window* w = FindWindowObject(GetActiveChildHwnd());
    if (w && (w->Kind() == kKindCharacter || w->Kind() == kKindSkeletal)) return static_cast<FigureWindow*>(w)->GetFigure();
    return nullptr;
}

int OpenOn(Figure* figure, Action* action) {
    if (OpenSkeletalWindow(figure, action) != 0) {
        MessageBoxRes(kMsgCantOpenWindow, 0);
        return 0;
    }
    return 1;
}

// --- Window states in choreography files -------------------------------------------------------

void RestoreSkeletalStates() {
    ForgetDroppedActions();
    const std::vector<WindowStateText> states = GetChoreography().windowStates;
    for (const WindowStateText& state : states) {
        if (state.kind != kSkeletalStateKind) continue;
        SkeletalViewState s;
        if (!ReadSkeletalViewState(state.lines, &s)) continue;
        Figure* figure = SceneFigure(s.view.figureIndex);
        Action* action = figure ? SceneActionByIndex(figure, s.actionIndex) : nullptr;
        if (action) RestoreSkeletalWindow(s, figure, action);
    }
}

ViewWindow* RestoreSkeletalSnapshot(const SnapshotRecord& record) {
    Figure* figure = SceneFigure(record.figureIndex);
    // The figure and the action at those places must still be the ones the snapshot showed.
    if (!figure || !SameFileName(figure->path.FileName().Text(), record.figureName.c_str())) return nullptr;
    Action* action = SceneActionByIndex(figure, record.actionIndex);
    if (!action || !SameFileName(action->path.FileName().Text(), record.actionName.c_str())) return nullptr;
    SkeletalViewState state;
    state.view = SnapshotFigureView(record);
    state.actionIndex = record.actionIndex;
    state.frame = record.currentFrame < 1.0f ? 1.0f : record.currentFrame;
    SkeletalWindow* window = RestoreSkeletalWindow(state, figure, action);
    if (window) ApplyRecordPlacement(window->Handle(), record);
    return window;
}

void SceneOpened() { RestoreSkeletalStates(); }

// The scene was discarded and its figures dropped: so are the records of their actions (a
// figure of the next scene may be made at a dropped one's address).
void ForgetAllActions() { Entries().clear(); }

// The frame's commands of the Skeletal windows, then the other mode windows'.
bool RunSkeletalFrameCommand(int id) {
    if (id == CMD_OPEN_ACTION || id == CMD_NEW_ACTION) {
        Figure* figure = ActiveFigure();
        if (!figure) {
            MessageBoxRes(kMsgNoFigure, 0);
            return true;
        }
        if (id == CMD_OPEN_ACTION) {
            OpenActionCommand(figure);
        } else {
            NewActionCommand(figure);
        }
        return true;
    }
    // The Sculpture and Character windows' commands, which every mode's menus offer.
    return RunModeFrameCommand(id) || RunCharacterFrameCommand(id);
}

SceneOpenedHook g_characterSceneOpened = nullptr;
void SceneOpenedWithActions() {
    if (g_characterSceneOpened) g_characterSceneOpened();
    SceneOpened();
}

}  // namespace

Action* SceneActionByIndex(Figure* figure, int index) {
    const std::vector<ScriptEntry*> script = ScriptOf(NodeOf(figure));
    if (script.empty()) return nullptr;
    const std::size_t at = index >= 0 && std::size_t(index) < script.size() ? std::size_t(index) : 0;
    return RecordFor(figure, script[at]->path, false);
}

int SceneActionIndex(Figure* figure, const Action* action) {
    const std::vector<ScriptEntry*> script = ScriptOf(NodeOf(figure));
    for (std::size_t i = 0; action && i < script.size(); ++i)
        if (SamePath(script[i]->path, action->path)) return int(i);
    return 0;
}

Action* SceneActionForPath(Figure* figure, const String& path) {
    FigureNode* node = NodeOf(figure);
    if (!node) return nullptr;
    bool listed = false;
    for (ScriptEntry* e : ScriptOf(node)) listed = listed || SamePath(e->path, path);
    if (!listed) {
        auto* entry = new (std::nothrow) ScriptEntry;
        if (!entry) return nullptr;
        entry->path = path;
        entry->flags = kEntryNew;
        if (!node->script) {
            node->script = entry;
        } else {
            ScriptEntry* last = node->script;
            while (last->next) last = last->next;
            last->next = entry;
        }
        GetChoreography().changed = true;
    }
    return RecordFor(figure, path, !FileExists(path));
}

Vec3 ScenePlaceOfFigure(const Figure* figure, float frame) {
    const FigureNode* node = SceneNodeOfFigure(figure);
    return node && node->set ? TargetPositionAt(&GetChoreography(), node->set, frame) : Vec3();
}

void BindFigureToAction(Figure* figure, Action* action) {
    if (!figure || !figure->rootSegment || !action) return;
    // Low Memory is said once for the binding, however many of its steps memory fails.
    const LoadScope scope;
    // An action window shows the action alone, never the scene's tween into it.
    ClearFigureTweens(figure);
    if (figure->rootSegment->action == action) return;
    ClearFigureActionState(figure);
    // The segments let go of the last action's muscle and spine keys too: what is edited,
    // saved or shown next is this action's own.
    FreeFigureMotionData(figure);
    // A spine binds to its segment's model as it is read: the models are read first, or the
    // spine keys would be dropped unseen (and lost at the next Save Action).
    UpdateSegmentBounds(figure->rootSegment);
    // A never-saved action has no file to read: its keys, if any, are in the loaded list.
    if (FindActionLink(action->path) || !(action->flags & ACTION_NEW)) LoadActionsForFigures(figure, action);
    // Segments without keys in the action still belong to it.
    struct Bind {
        Action* action;
    } bind{action};
    ForEachFigureSegment(&bind, figure, 0, nullptr, [](void* context, Segment* s, short, void*) {
        if (!s->action) s->action = static_cast<Bind*>(context)->action;
    });
    figure->figureFlags |= kFigureRepose;
}

void SceneActionSaved(Figure* figure, Action* action) {
    for (ScriptEntry* e : ScriptOf(NodeOf(figure))) {
        if (!SamePath(e->path, action->path)) continue;
        // An entry that played the whole action plays the whole of it still.
        const bool whole = e->actionLength <= 1 || (e->end == e->actionLength && e->length == e->actionLength);
        e->actionLength = action->length;
        e->stride = action->strideLength;
        if (whole) e->end = e->length = action->length;
        GetChoreography().changed = true;
    }
}

namespace {

// Save Action As is about to write `saving`'s keys over the file: the keys other records hold
// unsaved under that file (in another window of this figure or of another) would be replaced
// by them. The user is asked once, in Revert's words, whether to abandon them; false keeps
// every action as it is and nothing is written.
bool MayReplaceUnsavedKeys(const Action* saving, const String& file) {
    const Action* unsaved = nullptr;
    for (const Entry& e : Entries())
        if (!unsaved && e.action.get() != saving && SamePath(e.action->path, file) && IsRecordUnsaved(e))
            unsaved = e.action.get();
    return !unsaved || AgreeToAbandonAction(unsaved);
}

// The action file at `saved`'s path was just written over from another action's keys. The
// keys loaded from it before (by another window, or the scene's script) are the old file's:
// they go, and every figure that held them reads the file as written, the saving figure
// first. A window on the action elsewhere then shows and saves the keys just written, never
// the old ones over them; its own unsaved edits of the action went with the old file.
void ReadReplacedActionAgain(Figure* saver, Action* saved) {
    const String path = saved->path;
    RemoveActionLink(path);
    RemoveMuscleActionKeys(path);
    RemoveSpineActionEntries(path);
    ClearFigureActionState(saver);
    BindFigureToAction(saver, saved);
    for (Entry& e : Entries()) {
        Action* other = e.action.get();
        if (other == saved || !SamePath(other->path, path)) continue;
        other->flags &= std::uint16_t(~(ACTION_NEW | ACTION_CHANGED));
        if (!e.figure->rootSegment || e.figure->rootSegment->action != other) continue;
        // Bound to the old keys: it reads the file as now written.
        ClearTreeMarks(e.figure->rootSegment);
        ClearFigureActionState(e.figure);
        BindFigureToAction(e.figure, other);
    }
    for (std::uint16_t kind : {kKindSkeletal, kKindMuscle, kKindSpine}) InvalidateWindowsOfKind(kind);
    if (ForgetSceneActionCopies(&GetChoreography(), path)) InvalidateWindowsOfKind(kKindDirection);
}

}  // namespace

int SaveActionAsCommand(Figure* figure, Action* action) {
    if (!figure || !action) return 0;
    // The name is made within the save: a request the pools refuse quietly (window commands arm
    // no recovery point: the name comes back empty or cut) fails it whole, its file takes no
    // name and Low Memory is said as it ends (save_scope.h).
    const SaveScope save;
    BindFigureToAction(figure, action);
    String folder = figure->path.Directory();
    folder.AppendPathPart("Action");
    std::string path = String(folder + "\\*.act").Text(), extension = "act";
    if (!SaveFileDialog(IDS_SKEL_SAVE_ACTION_TITLE, IDS_SKEL_ACTION_FILTER, &path, &extension, "ACT", 0)) return 0;
    // The file written is always <name>.act: a typed extension gives way, and the dialog's
    // own question was about the name typed, so another file of that name is asked about.
    const String chosen(path.c_str());
    const String file = ActionFileFor(chosen);
    if (!SamePath(file, chosen) && FileExists(file) && MessageBoxRes(27, 1) != 1) return 0;
    const String before = action->path;
    if (!SamePath(before, file) && !MayReplaceUnsavedKeys(action, file)) return 0;
    // The dialog may have let another window on the figure take its segments to its own
    // action: the keys written are this action's.
    BindFigureToAction(figure, action);
    ReplaceRefusals refused;
    ActionSaveFailuresTold told;
    if (!SaveActionUnder(figure, action, file)) {
        // No to replacing another program's file was the user's own answer, no trouble; a
        // file that could not take its name has been named with why.
        if (!refused.Any() && !told.Any()) MessageBoxRes(IDS_SKEL_TROUBLE_SAVING_ACTION, 0);
        return 0;
    }
    // The keys were read from the old file's record: from now on they are the new file's,
    // for every figure that holds that file's.
    if (!SamePath(before, action->path)) ReadReplacedActionAgain(figure, action);
    SceneActionForPath(figure, action->path);
    SceneActionSaved(figure, action);
    return 1;
}

namespace {

bool IsRecordUnsaved(const Entry& e);

// A window opening on an action whose file another program wrote since it was read: when no
// window holds unsaved keys of it, every figure that holds its keys reads the file again,
// this one first, so the windows show the file as it is now. Unsaved keys stay as they are
// (the windows go on showing them), and a save asks before it writes over the other
// program's file: neither is lost.
void ReadChangedActionAgain(Figure* figure, Action* action) {
    if (!FindActionLink(action->path) || !ChangedSinceKept(action->path)) return;
    // Any spelling of the file's name: records of one file may spell it otherwise.
    for (const Entry& e : Entries())
        if (SameActionFile(e.action->path, action->path) && IsRecordUnsaved(e)) return;
    ReadReplacedActionAgain(figure, action);
}

}  // namespace

int OpenActionCommand(Figure* figure) {
    String folder = figure->path.Directory();
    folder.AppendPathPart("Action");
    std::string path = String(folder + "\\*.act").Text(), extension = "act";
    if (!OpenFileDialog(GetFrameWindow(), IDS_SKEL_OPEN_ACTION_TITLE, IDS_SKEL_ACTION_FILTER, &path, &extension, "ACT"))
        return 0;
    Action* action = SceneActionForPath(figure, String(path.c_str()));
    if (!action) {
        MessageBoxRes(kMsgNoFigure, 0);
        return 0;
    }
    ReadChangedActionAgain(figure, action);
    return OpenOn(figure, action);
}

int NewActionCommand(Figure* figure) {
    String path;
    if (!AskActionFolderFile(figure->path.Directory(), 287, String(""), ".act", &path)) return 0;
    Action* action = SceneActionForPath(figure, path);
    if (!action) {
        MessageBoxRes(kMsgNoFigure, 0);
        return 0;
    }
    return OpenOn(figure, action);
}

namespace {

// A capture in a Skeletal window: its figure, action, handles and frame, the running
// SKELETAL values; each keyed frame posed and shown in the action's windows.
CaptureWindowTarget CaptureTargetOf(SkeletalWindow* w) {
    CaptureWindowTarget t;
    t.window = w->Handle();
    t.figure = w->GetFigure();
    t.action = w->GetActionRecord();
    t.handles = w->Handles();
    t.enforceConstraints = w->EditState() && (w->EditState()->flags & kEnforceConstraints);
    t.settings = GetSkeletalSettings().capture;
    t.currentFrame = [w] { return w->Frame(); };
    t.setCurrentFrame = [w](float frame) { w->GoToFrame(frame); };
    t.redraw = [w] {
        w->UpdateSkeletonPose();
        w->RedrawActionWindows();
    };
    return t;
}

int CaptureFrameInWindow(SkeletalWindow* w) { return CaptureFrameFromWindow(CaptureTargetOf(w)); }
int CaptureSequenceInWindow(SkeletalWindow* w) { return CaptureSequenceFromWindow(CaptureTargetOf(w)); }

// --- The scene's scripts and the actions their windows changed ------------------------------

// The action records of a figure node's figure as the windows hold them.
std::vector<Entry*> RecordsOfNode(FigureNode* node) {
    std::vector<Entry*> out;
    for (Entry& e : Entries())
        if (node && NodeOf(e.figure) == node) out.push_back(&e);
    return out;
}

bool NodeHasChanges(FigureNode* node) {
    for (Entry* e : RecordsOfNode(node))
        if (IsRecordUnsaved(*e)) return true;
    return false;
}

// Each unsaved action is written with the figure's segments holding it; afterwards they
// hold again what their window showed.
int SaveNodeChanges(FigureNode* node) {
    int result = 1;
    for (Entry* e : RecordsOfNode(node)) {
        if (!IsRecordUnsaved(*e)) continue;
        Action* shown = e->figure->rootSegment ? e->figure->rootSegment->action : nullptr;
        BindFigureToAction(e->figure, e->action.get());
        if (SaveActionIfChanged(e->figure, e->action.get()))
            SceneActionSaved(e->figure, e->action.get());
        else
            result = 0;
        if (shown) BindFigureToAction(e->figure, shown);
    }
    return result;
}

// Declined changes go: the action's windows close and its keys read back as last saved.
void DiscardRecords(const std::vector<Entry*>& records) {
    // A window closing may let a figure out of the scene go, and its records with it: only
    // kept figures count.
    std::vector<std::pair<Figure*, Action*>> unsaved;
    for (Entry* e : records)
        if (SceneFigureKept(e->figure) && IsRecordUnsaved(*e)) unsaved.emplace_back(e->figure, e->action.get());
    for (const auto& [figure, action] : unsaved) {
        CloseWindowsOnAction(action);
        if (SceneFigureKept(figure)) DiscardFigureActionChanges(figure, action);
    }
}

void ClearNodeChanges(FigureNode* node) { DiscardRecords(RecordsOfNode(node)); }

void DiscardAllRecords() {
    std::vector<Entry*> all;
    for (Entry& e : Entries()) all.push_back(&e);
    DiscardRecords(all);
}

// The Script dialog's Edit: the figure's action in a Skeletal window.
int EditScriptAction(FigureNode* node, ScriptEntry* entry) {
    Figure* figure = FigureOfNode(node);
    Action* action = figure ? SceneActionForPath(figure, entry->path) : nullptr;
    if (!action) {
        MessageBoxRes(kMsgNoFigure, 0);
        return 0;
    }
    ReadChangedActionAgain(figure, action);
    return OpenOn(figure, action);
}

}  // namespace

void InstallSkeletalWindows() {
    SetScriptEditHook(EditScriptAction);
    ScriptChangeHooks changes;
    changes.hasChanges = NodeHasChanges;
    changes.saveChanged = SaveNodeChanges;
    changes.clearChanges = ClearNodeChanges;
    changes.discardAll = DiscardAllRecords;
    SetScriptChangeHooks(changes);
    SetSkeletalCaptureHooks({CaptureFrameInWindow, CaptureSequenceInWindow});
    SetFrameCommandHook(RunSkeletalFrameCommand);
    g_characterSceneOpened = GetSceneOpenedHook();
    SetSceneOpenedHook(SceneOpenedWithActions);
    SetSnapshotRestorer(kKindSkeletal, RestoreSkeletalSnapshot);
    SetSceneActionsDiscarder(ForgetAllActions);
    SetSceneFigureDropHook(ForgetFigureActions);
    SetFigureActionsLister(ListFigureActions);
    InstallCopyPlaceListeners();
}
