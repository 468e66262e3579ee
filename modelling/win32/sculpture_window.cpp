#include "modelling/win32/sculpture_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "character/figure.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/file_dialogs.h"
#include "foundation/frame/global_settings.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/math/view_transform.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/host_files.h"
#include "foundation/util/messages.h"
#include "foundation/views/view_lines.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "materials/win32/material_panel.h"
#include "model/segment/segment_commands.h"
#include "model/spline/spline_draw.h"
#include "model/spline/spline_edit.h"
#include "model/spline/spline_list.h"
#include "modelling/win32/decal_overlay.h"
#include "modelling/win32/sculpt_prefs_dialog.h"
#include "modelling/win32/view_snapshot.h"
#include "resources/resource_ids.h"

namespace {

// Undo of structural edits (settings word of section SCULPTURE).
constexpr unsigned kStructuralUndoOption = 0x04;

// What the windows on one segment share beyond the segment itself.
struct SharedSegment {
    std::unique_ptr<UndoStack> undo{new UndoStack};
    std::unique_ptr<Segment> owned;  // set when the segment was opened by a window
    // Kept open while a snapshot recall closes its windows and opens new ones on it.
    int holds = 0;
};
std::map<const Segment*, SharedSegment>& Shared() {
    static std::map<const Segment*, SharedSegment> shared;
    return shared;
}

struct CountArgs {
    const Segment* segment;
    int count;
};
int CountOne(Window* w, void* argument) {
    auto* args = static_cast<CountArgs*>(argument);
    if (static_cast<SculptureWindow*>(w)->Document() == args->segment) ++args->count;
    return 1;
}

// Runs fn on every Sculpture window showing the segment.
template <typename Fn>
void ForEachSculptWindow(const Segment* segment, Fn fn) {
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

bool IsHeld(const Segment* segment) {
    auto found = Shared().find(segment);
    return found != Shared().end() && found->second.holds > 0;
}

}  // namespace

// --- Creation and lifetime ----------------------------------------------------------------

SculptureWindow::SculptureWindow() {
    SetKind(kKindSculpture);
    SetMenuName("MenuSculpt");
    // One table for every Sculpture window, loaded once.
    static const HACCEL keys = LoadAcceleratorsA(GetInstance(), "SculptAccel");
    SetOwnAccelerators(keys);
}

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

int SculptureWindow::CreateSculptChild(Segment* segment, int x, int y, int width, int height,
                                       int showCommand) {
    segment_ = segment;
    if (!EnsureEditState(segment)) return 0;
    // A model read only to pose its figure comes without its decals, colours and groups: they
    // are read now, so the window shows them and its saves keep them.
    if (segment->record ? !LoadSegmentCompanions(segment) : !LoadSegmentModel(segment)) return 0;
    Shared()[segment];
    if (segment->ModelSplines()) CopyCpStates(*segment->ModelSplines(), segment->workingSplines);
    SculptureWindow* self = this;
    g_handedOver = true;
    HWND hwnd = CreateWindowObject(this, kKindSculpture, nullptr, [&] {
        return CreateMdiChild(GetSculptClassName(), "", x, y, width, height, showCommand, self);
    });
    if (!hwnd) return 0;  // the object is gone
    SetActiveChildHwnd(hwnd);
    SetPen(0xFFFFFF);  // white
    SetDrawMode(R2_COPYPEN);
    SetSculptTitle();
    return 1;
}

SculptureWindow* NewSculptureWindow(Segment* segment, int x, int y, int width, int height, int show,
                                    int* result) {
    auto* window = new (std::nothrow) SculptureWindow;
    if (!window) {
        if (result) *result = 107;
        return nullptr;
    }
    g_handedOver = false;
    if (!window->CreateSculptChild(segment, x, y, width, height, show)) {
        // Before the registry took the object it is still ours; after, the registry deleted it.
        if (!g_handedOver) delete window;
        // What the windows shared goes with the last of them (unless a snapshot recall holds it).
        if (CountSculptureWindows(segment) == 0 && !IsHeld(segment)) Shared().erase(segment);
        if (result) *result = 106;
        return nullptr;
    }
    if (result) *result = 0;
    return window;
}

int CreateSculptureWindow(Segment* segment) {
    const int show = GetActiveChildShowState() == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    int result = 0;
    SculptureWindow* window =
        NewSculptureWindow(segment, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, show, &result);
    if (!window) return result;
    window->ZoomToFit();
    window->UpdateUndoMenu();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return 0;
}

namespace {
// The segment is the program's from here on: a window opens on it, or, when none can, the
// message is shown and the segment goes. 1 when the window opened.
int OpenOwnedSegment(std::unique_ptr<Segment> segment) {
    Segment* s = segment.get();
    Shared()[s].owned = std::move(segment);
    if (CreateSculptureWindow(s) != 0) {
        MessageBoxRes(kMsgCantOpenSegmentWindow, 0);
        if (CountSculptureWindows(s) == 0) Shared().erase(s);
        return 0;
    }
    return 1;
}
}  // namespace

int OpenSegmentWindow(const std::string& path) {
    std::unique_ptr<Segment> segment(new (std::nothrow) Segment);
    if (!segment) {
        MessageBoxRes(kMsgSegmentLowMemory, 0);
        return 0;
    }
    segment->name = path;
    // The file is read before any window exists, so a bad file leaves nothing behind.
    if (!LoadSegmentModel(segment.get())) return 0;
    return OpenOwnedSegment(std::move(segment));
}

int NewSegmentWindow(const std::string& path) {
    std::unique_ptr<Segment> segment(new (std::nothrow) Segment);
    if (!segment) return 0;
    segment->name = path;
    segment->SetModelRecord(NewEmptyModelRecord());
    if (!segment->record) return 0;
    return OpenOwnedSegment(std::move(segment));
}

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
        std::string path = HostCurrentFolder().Text();
        // C:\表 ends in the byte of "\" (表 is 95 5C) but not in a separator.
        if (!path.empty() && !EndsWithSeparator(path.c_str())) path += '\\';
        NewSegmentWindow(path + "untitled.seg");
        return true;
    }
    return false;
}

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
    if (!segment_ || CountSculptureWindows(segment_) > 1 || IsHeld(segment_)) return 1;
    return ConfirmSegmentChanged(segment_);
}

void SculptureWindow::ReleaseData() {
    if (GetActiveChildHwnd() == hwnd_) SetActiveChildHwnd(nullptr);
    FreeCellGrid();
    // The decal sprite is drawn for one window: it goes with that window.
    if (TheDecalOverlay().Window() == hwnd_) ReleaseDecalSprite();
    Segment* segment = segment_;
    if (!segment) return;
    segment_ = nullptr;
    LetGoOfSegment(segment);
}

void SculptureWindow::LetGoOfSegment(Segment* segment) {
    // The last window on a segment drops what the windows shared; a segment opened by a
    // window goes with it, one that belongs to a figure stays.
    if (CountSculptureWindows(segment) == 0 && !IsHeld(segment)) {
        ForgetCross(segment);
        ClearSculptSelection(segment);
        ForgetSegmentMaterials(segment);
        Shared().erase(segment);
    }
}

bool SculptureWindow::SwitchToSegment(Segment* chosen) {
    Segment* old = segment_;
    if (!old || !chosen || chosen == old || !old->owner || chosen->owner != old->owner) return false;
    // A segment whose model cannot be read, or that has no room for its edit state, changes
    // nothing.
    if (chosen->record ? !LoadSegmentCompanions(chosen) : !LoadSegmentModel(chosen)) return false;
    if (!EnsureEditState(chosen)) return false;
    Shared()[chosen];
    if (chosen->ModelSplines()) CopyCpStates(*chosen->ModelSplines(), chosen->workingSplines);
    // Every window on the old segment follows, each keeping its view point.
    // A decal sprite and glue mask belong to the old segment's decal.
    ForEachSculptWindow(old, [chosen](SculptureWindow* w) {
        w->ReleaseDecalSprite();
        w->segment_ = chosen;
        w->SetSculptTitle();
        w->ZoomToFit();
    });
    // The old segment keeps its changes with its figure.
    LetGoOfSegment(old);
    UpdateUndoMenu();
    UpdateRevertItem();
    UpdateShapeCommands();  // Flatten or Unflatten, as the chosen segment is shown
    ShowSegmentMaterials(chosen);
    RefreshPanels();
    RedrawAll(0);
    return true;
}

void SculptureWindow::OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) {
    if (activated) {
        SetActiveChildHwnd(hwnd_);
        // The Material window follows the segment of the active view.
        ShowSegmentMaterials(segment_);
    }
    PanelHooks hooks;
    hooks.create = [this] { CreatePanels(); };
    hooks.destroy = [this] { DestroyPanels(); };
    hooks.refresh = [this] { RefreshPanels(); };
    SwitchFrameOnActivation(this, activated, activated ? this : activatedObject, deactivatedObject, hooks);
    // The menu now belongs to this window's segment: its Undo and Redo name its edits.
    if (activated) {
        UpdateUndoMenu();
        UpdateRevertItem();
        UpdateShapeCommands();
    }
}

void SculptureWindow::GetToolHint(std::string* hint) {
    // Each mode's hint is string 400 + mode; polygon grouping shares the group hint.
    static const int kHintedModes[] = {1, 2, 3, 5, 9, 10, 11, 14, 17, 18, 20, 25, 26, 31, 32, 34};
    const int mode = GetToolMode();
    int id = 0;
    if (mode == kToolGroup || mode == kToolGroupPolygon) id = 400 + kToolGroup;
    for (int m : kHintedModes) {
        if (m == mode) id = 400 + mode;
    }
    // The decal modes tell what a click does while this window holds the decal's sprite.
    if ((mode == kToolGlue || mode == kToolSizeDecal) && TheDecalOverlay().Loaded() &&
        TheDecalOverlay().Window() == hwnd_)
        id = 400 + mode;
    *hint = id ? ResString(id).Text() : " ";
}

void SculptureWindow::SetModified(int flag) {
    if (!segment_) return;
    if (flag) {
        segment_->flags |= SEG_MODEL_CHANGED | SEG_PATCHES_STALE | SEG_ALIGN_NORMALS;
        // A segment of a figure: the figure's views measure and place its model again (its
        // box and its place about the pivot change with it), and show it when they next paint.
        if (Figure* figure = segment_->owner) {
            figure->figureFlags |= kFigureRepose;
            for (std::uint16_t kind : {kKindCharacter, kKindSkeletal})
                ForEachWindowOfKind(kind, this, nullptr, [](Window* w, void*) {
                    if (w->Handle()) InvalidateRect(w->Handle(), nullptr, FALSE);
                    return 1;
                });
        }
    } else {
        segment_->flags &= ~SEG_MODEL_CHANGED;
    }
    UpdateRevertItem();
}

void SculptureWindow::UpdateRevertItem() {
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

void SculptureWindow::SetSculptTitle() {
    if (!segment_ || !hwnd_) return;
    std::string view;
    GetViewName(&view, view_.viewNumber);
    SetTitle(std::string(ResString(kMsgSculptureCaption).Text()) + ": [" + view + "] " +
             String(segment_->name.c_str()).BaseName().c_str());
}

void SculptureWindow::UpdateSculptTitles() {
    ForEachSculptWindow(segment_, [](SculptureWindow* w) { w->SetSculptTitle(); });
}

void SculptureWindow::SetView(int view) {
    EditWindow::SetView(view);
    SetSculptTitle();
}

int SculptureWindow::ViewComboId() const { return kSculptViewList; }

// --- Saved state --------------------------------------------------------------------------

namespace {
SculptSegmentIndexer g_indexer = nullptr;
}  // namespace

void SetSculptSegmentIndexer(SculptSegmentIndexer indexer) {
    g_indexer = indexer;
}

SculptViewState SculptureWindow::ViewState() const {
    SculptViewState s = SplineViewState();
    int figure = -1, index = 0;
    if (g_indexer && segment_) g_indexer(segment_, &figure, &index);
    s.figureIndex = static_cast<std::int16_t>(figure);
    s.segmentIndex = static_cast<std::int16_t>(index);
    SavedPlacement(s.placement);
    return s;
}

SculptViewState SplineEditWindow::SplineViewState() const {
    SculptViewState s;
    s.viewNumber = view_.viewNumber;
    s.scale = view_.scale;
    s.offsetX = view_.panX;
    s.offsetY = view_.panY;
    s.aspect = view_.aspect;
    s.focusDistance = view_.perspective;
    s.turnAngles[0] = turnAngles_.x;
    s.turnAngles[1] = turnAngles_.y;
    s.turnAngles[2] = turnAngles_.z;
    s.savedTurnAngles[0] = savedTurnAngles_.x;
    s.savedTurnAngles[1] = savedTurnAngles_.y;
    s.savedTurnAngles[2] = savedTurnAngles_.z;
    for (int i = 0; i < 9; ++i) s.viewScales[i] = viewScales_[i];
    s.viewScales[view_.viewNumber] = view_.scale;
    return s;
}

void SculptureWindow::ApplyViewState(const SculptViewState& s) {
    ApplySplineViewState(s);
    SetSculptTitle();
}

void SplineEditWindow::ApplySplineViewState(const SculptViewState& s) {
    view_.viewNumber = s.viewNumber;
    view_.scale = s.scale;
    view_.panX = s.offsetX;
    view_.panY = s.offsetY;
    view_.aspect = s.aspect;
    KeepViewInRange(&view_);
    view_.perspective = s.focusDistance;
    turnAngles_ = Vec3(s.turnAngles[0], s.turnAngles[1], s.turnAngles[2]);
    savedTurnAngles_ = Vec3(s.savedTurnAngles[0], s.savedTurnAngles[1], s.savedTurnAngles[2]);
    fixedView_ = view_.viewNumber != kBirdsEyeView;
    // Only the zooms of the other views come back; their pans start afresh.
    for (int i = 0; i < 9; ++i) {
        viewScales_[i] = LimitViewScale(s.viewScales[i]);
        viewOffsetsX_[i] = viewOffsetsY_[i] = 0;
    }
    ComputeViewOrientation();
    if (view_.viewNumber == 6 && GetGlobalSettings().perspectiveBirdsEye) ApplyBirdsEyePerspective(true);
}

void SculptureWindow::WriteWindowState(std::FILE* file) {
    WriteSculptViewState(file, ViewState());
}

SculptureWindow* RestoreSculptViewState(std::FILE* file, const std::function<Segment*(int, int)>& find) {
    SculptViewState s;
    if (!ReadSculptViewState(file, &s)) return nullptr;
    Segment* segment = find ? find(s.figureIndex, s.segmentIndex) : nullptr;
    if (!segment) return nullptr;
    const std::int32_t* p = s.placement;
    SculptureWindow* window =
        NewSculptureWindow(segment, p[6], p[7], p[8] - p[6] + 1, p[9] - p[7] + 1, static_cast<int>(p[1]), nullptr);
    if (!window) return nullptr;
    window->PutBackPlacement(p);
    window->ApplyViewState(s);
    window->UpdateUndoMenu();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return window;
}

// --- Snapshots ----------------------------------------------------------------------------

void SculptureWindow::SaveWindowState(SnapshotRecord* record) {
    ViewWindow::SaveWindowState(record);
    if (segment_) {
        record->documentPath = segment_->name;
        record->segmentName = String(segment_->name.c_str()).BaseName().c_str();
    }
    SaveViewZoomsAndAngles(*this, record);
}

void SculptureWindow::ApplySnapshot(const SnapshotRecord& r) {
    SculptViewState s;
    s.viewNumber = static_cast<std::int16_t>(r.viewNumber >= 0 && r.viewNumber <= 6 ? r.viewNumber : 0);
    s.offsetX = r.viewFloats[0];
    s.offsetY = r.viewFloats[1];
    s.scale = r.viewFloats[2];
    s.focusDistance = r.viewFloats[3];
    s.aspect = r.viewFloats[4] > 0 ? r.viewFloats[4] : 1.0f;
    for (int i = 0; i < 3; ++i) {
        s.turnAngles[i] = r.userAngles[i];
        s.savedTurnAngles[i] = r.birdsEyeAngles[i];
    }
    for (int i = 0; i < 9; ++i) s.viewScales[i] = r.zooms[i];
    eyeDistance_ = r.viewFloats[5];
    ApplyViewState(s);
}

namespace {

std::vector<Segment*> g_keptForRecall;

// The segment a snapshot's window showed: still open (kept through the recall), else read
// again from its file. Null when it cannot be had.
Segment* SnapshotSegment(const SnapshotRecord& record) {
    for (auto& [segment, shared] : Shared()) {
        // Another spelling of the segment's file (another case, "/" for "\") is the same one.
        if (SameFilePath(segment->name.c_str(), record.documentPath.c_str())) return const_cast<Segment*>(segment);
    }
    if (record.documentPath.empty()) return nullptr;
    std::unique_ptr<Segment> segment(new (std::nothrow) Segment);
    if (!segment) return nullptr;
    segment->name = record.documentPath;
    if (!LoadSegmentModel(segment.get())) return nullptr;
    Segment* s = segment.get();
    Shared()[s].owned = std::move(segment);
    return s;
}

ViewWindow* RestoreSculptureSnapshot(const SnapshotRecord& record) {
    Segment* segment = SnapshotSegment(record);
    if (!segment) return nullptr;
    const CreationPlace at = RecordCreationPlace(record);
    SculptureWindow* window = NewSculptureWindow(segment, at.x, at.y, at.width, at.height, at.show, nullptr);
    if (!window) return nullptr;
    ApplyRecordPlacement(window->Handle(), record);
    window->ApplySnapshot(record);
    window->UpdateUndoMenu();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return window;
}

// The segments the snapshot shows stay open while their windows close; the others are
// offered for saving first.
bool KeepSnapshotSegments(const SnapShot& snapshot, bool begin) {
    if (begin) {
        for (auto& [segment, shared] : Shared()) {
            for (const SnapshotRecord& r : snapshot.records) {
                if (r.kind == kKindSculpture && SameFilePath(r.documentPath.c_str(), segment->name.c_str())) {
                    ++shared.holds;
                    g_keptForRecall.push_back(const_cast<Segment*>(segment));
                    break;
                }
            }
        }
        if (SculptureWindowsMayClose()) return true;
        KeepSnapshotSegments(snapshot, false);
        return false;
    }
    const std::vector<Segment*> kept = std::move(g_keptForRecall);
    g_keptForRecall.clear();
    for (Segment* segment : kept) {
        auto found = Shared().find(segment);
        if (found == Shared().end()) continue;
        --found->second.holds;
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
    const int names[] = {0, kMsgUndoMove, kMsgUndoAdd, 0, 0};
    return RecordEdit(kind, kind >= 0 && kind <= kUndoPivot ? names[kind] : 0);
}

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
    if (segment_ && Undo()) ModelEdited();
}

void SculptureWindow::RedoState() {
    if (segment_ && Redo()) ModelEdited();
}
