#include "choreography/win32/direction_window.h"

#include <new>
#include <vector>

#include "choreography/choreography_file.h"
#include "choreography/dynamics.h"
#include "choreography/direction_settings.h"
#include "choreography/direction_view_state.h"
#include "choreography/scene_overlays.h"
#include "choreography/script_edit.h"
#include "choreography/path_selection.h"
#include "choreography/win32/direction_bars.h"
#include "choreography/win32/direction_commands.h"
#include "choreography/win32/dynamics_dialog.h"
#include "choreography/win32/export_command.h"
#include "resources/direction_ids.h"
#include "choreography/win32/script_dialog.h"
#include "editors/channel/win32/channel_prefs_dialog.h"
#include "editors/channel/win32/channel_window.h"

#include "choreography/choreography.h"
#include "choreography/win32/choreography_commands.h"
#include "choreography/win32/direction_panels.h"
#include "choreography/win32/direction_prefs_dialog.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/global_settings.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/frame/snapshot_dialog.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "staging/dynamics_scene.h"
#include "staging/win32/render_frames.h"
#include "resources/channel_ids.h"
#include "resources/dynamics_ids.h"
#include "resources/resource_ids.h"
#include "resources/script_ids.h"

namespace {
constexpr int kMsgDirectionCaption = 302;  // "DIRECTION"
constexpr int kMsgPathOccupied = 198;      // "This Path Is Occupied"
constexpr float kDirectionZoom = 0.25f;

// The Info and Attributes panels show the scene's fields (direction_panels.cpp).
PanelSpec DirectionPanel(FramePanel panel, DirectionWindow* window = nullptr) {
    PanelSpec spec;
    spec.width = 120;
    spec.height = 160;
    if (panel == kToolsPanel) {
        DirectionToolsPanelSpec(window, &spec);
    } else {
        DirectionPanelSpec(panel, window, &spec);
    }
    const int texts[][2] = {{IDS_HIDE_TOOLS_PANEL, IDS_SHOW_TOOLS_PANEL},
                            {IDS_HIDE_INFO_PANEL, IDS_SHOW_INFO_PANEL},
                            {IDS_HIDE_ATTRIBUTES_PANEL, IDS_SHOW_ATTRIBUTES_PANEL}};
    const int commands[][2] = {{CMD_HIDE_TOOLS_PANEL, CMD_SHOW_TOOLS_PANEL},
                               {CMD_HIDE_INFO_PANEL, CMD_SHOW_INFO_PANEL},
                               {CMD_HIDE_ATTRIBUTES_PANEL, CMD_SHOW_ATTRIBUTES_PANEL}};
    spec.shownText = texts[panel][0];
    spec.hiddenText = texts[panel][1];
    spec.shownCommand = commands[panel][0];
    spec.hiddenCommand = commands[panel][1];
    return spec;
}

constexpr FramePanel kDirectionPanels[] = {kToolsPanel, kInfoPanel, kAttributesPanel};
}  // namespace

DirectionWindow::DirectionWindow() {
    SetKind(kKindDirection);
    SetMenuName("MenuDirect");
    // A scene is seen from farther out than a model: every view point starts at a quarter.
    for (float& s : viewScales_) s = kDirectionZoom;
    view_.scale = kDirectionZoom;
    turnAngles_ = Vec3(30, 0, 30);  // the bird's eye view's first turn
}

std::string DirectionProfileValue(const char* key, const char* defaultValue) {
    std::string text;
    GetProfileString("DIRECTION", key, defaultValue, &text);
    return text;
}

void DirectionWindow::LoadDirectionSettings() { GetDirectionSettings() = ReadDirectionSettings(DirectionProfileValue); }

void DirectionWindow::ClearChoreographyChanged() { GetChoreography().changed = false; }

void DirectionWindow::OnCommand(DlgMessage* message) {
    // Each command may close this window: nothing of it is used afterwards. In help mode the
    // table shows any command's help, the panels' own included.
    if (RunDirectionCommand(this, message)) return;
    if (RunDirectionPanelCommand(this, message)) return;
    RunFrameCommand(message->CommandId());
}

void DirectionWindow::TogglePanelCommand(int id) {
    static const int kMenuIds[] = {CMD_DIRECTION_TOOLS_PANEL, CMD_DIRECTION_INFO_PANEL, CMD_DIRECTION_ATTRIBUTES_PANEL};
    for (int i = 0; i < 3; ++i) {
        const FramePanel p = kDirectionPanels[i];
        const PanelSpec spec = DirectionPanel(p);
        if (id != spec.shownCommand && id != spec.hiddenCommand && id != kMenuIds[i]) continue;
        ToggleFramePanel(p, DirectionPanel(p, this));
        SetPanelFlag(p, GetPanelWindow(p) ? 1 : 0);
        return;
    }
}

float DirectionWindow::GetCurrentFrame() {
    const float frame = GetChoreography().drawnFrame;
    return frame < 1.0f ? 1.0f : frame;
}

void DirectionWindow::SetCurrentFrame(float frame) {
    GetChoreography().drawnFrame = frame < 1.0f ? 1.0f : frame;
}

float DirectionWindow::GetRenderStartFrame() {
    return GetChoreography().renderStart;
}

float DirectionWindow::GetRenderEndFrame() {
    return GetChoreography().renderEnd;
}


int DirectionWindow::CanClose() {
    // Every Direction window shows the one choreography: only the last one asks.
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        if (n->window && n->window != this && n->window->Kind() == kKindDirection) return 1;
    }
    return ConfirmChoreographyChanged();
}

void DirectionWindow::OnClose() {
    if (!CanClose()) return;
    bool last = true;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window != this && n->window->Kind() == kKindDirection) last = false;
    DestroyMdiChild(hwnd_);
    if (last) DropDeclinedChanges();
}

void DirectionWindow::SetDirectionTitle() {
    if (!hwnd_) return;
    std::string view;
    GetViewName(&view, ViewNumber());
    SetTitle(ResourceText(kMsgDirectionCaption) + ": [" + view + "] " + ChoreographyBaseName());
}

void DirectionWindow::OnKey(int key) { RunDirectionKey(this, key); }

void DirectionWindow::RestoreUndoState() {
    Choreography& c = GetChoreography();
    const int kind = GetPathEditState().undoKind;
    if (!RestorePathUndoState(&c)) return;
    if (kind == kPathUndoPoints) RefreshSelectionInfo();
    RedrawAll(0);
}

int DirectionWindow::SaveUndoState(int kind) {
    SavePathUndoState(kind);
    return 1;
}

void DirectionWindow::PeakSelection() {
    PathEditState& state = GetPathEditState();
    if (!state.selection) return;
    SavePathUndoState(kPathUndoPoints);
    PeakSelected(state.selection);
    UpdateSelectedPoints(state.selection);
    Redraw(0);
    SetModified(1);
}

void DirectionWindow::SmoothSelection() {
    PathEditState& state = GetPathEditState();
    if (!state.selection) return;
    SavePathUndoState(kPathUndoPoints);
    SmoothSelected(state.selection);
    UpdateSelectedPoints(state.selection);
    Redraw(0);
    SetModified(1);
}

void DirectionWindow::DeleteSelectedPoints() {
    const PathDeleteResult result = AssignSelectionToPath(&GetChoreography());
    if (result.occupiedRefusals) MessageBoxRes(kMsgPathOccupied, 0);
    RedrawAll(0);
}

void DirectionWindow::NudgeSelection(float dx, float dy) {
    // One pixel of the view, turned into the scene by the inverse view rotation.
    const float zoom = view_.scale > 0 ? view_.scale : 1.0f;
    Vec3 step(dx / zoom, dy / zoom, 0);
    const Transform& inverse = InverseView();
    Vec3 origin(0, 0, 0);
    TransformPoint(inverse, &step);
    TransformPoint(inverse, &origin);
    if (!MoveSelectedPathPoints(&GetChoreography(), step - origin)) return;
    RefreshSelectionInfo();
    RedrawAll(0);
}

void DirectionWindow::SimulateDynamics() {
    SimulateSceneDynamics(&GetChoreography());
    RedrawAll(0);
}

namespace {
// Another kind's panel may still stand in a panel's place while the windows swap,
// whichever of them hears of it first.
bool OwnsPanel(FramePanel p) { return PanelShowsControls(GetPanelWindow(p), DirectionPanel(p).controls); }
}  // namespace

void DirectionWindow::CreatePanels() {
    CreateDirectionTopBar(this);
    for (FramePanel p : kDirectionPanels) {
        if (GetPanelWindow(p) && !OwnsPanel(p)) CloseFramePanel(p);
        if (p == kToolsPanel && !GetPanelWindow(p)) PlaceDirectionToolsPanel();
        if (GetPanelFlag(p)) CreateFramePanel(p, DirectionPanel(p, this));
    }
}

void DirectionWindow::DestroyPanels() {
    for (FramePanel p : kDirectionPanels)
        if (OwnsPanel(p)) CloseFramePanel(p);
    CloseDirectionTopBar();
}

void DirectionWindow::OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) {
    PanelHooks hooks;
    hooks.create = [this] { CreatePanels(); };
    hooks.destroy = [this] { DestroyPanels(); };
    SwitchFrameOnActivation(this, activated, activated ? this : activatedObject, deactivatedObject, hooks);
    // Menu items that no command of the window answers are grayed.
    if (activated) UpdateDirectionMenuItems();
}

void DirectionWindow::ReleaseData() {
    if (GetActiveChildHwnd() == hwnd_) SetActiveChildHwnd(nullptr);
}

void DirectionWindow::GetToolHint(std::string* hint) {
    const int id = DirectionToolHintId(GetToolMode());
    *hint = id ? ResourceText(id) : std::string(" ");
}

void DirectionWindow::SetModified(int flag) {
    Choreography& c = GetChoreography();
    if (!flag) {
        c.changed = false;
        return;
    }
    // A change (a key of the Channel window, say) may change what the dynamics would give.
    MarkChoreographyChanged(&c);
    // Keys and scripts past the end make the scene longer, so nothing of them is cut off in
    // play or render; the TopBar shows the render range that followed.
    const float renderEnd = c.renderEnd;
    UpdateChoreographyLength(&c, ReadDefaultFrames(DirectionProfileValue));
    if (c.renderEnd != renderEnd)
        if (HWND bar = DirectionTopBar()) SetEditBoxValue(bar, IDC_DIRECTION_RENDER_END, "%hd", short(c.renderEnd));
}

void DirectionWindow::SwitchView(int keypadDigit) {
    // Keypad 0-8: Bottom, Camera, Front, Light, Left, Top, Right, Bird's Eye, Back.
    constexpr int kViews[9] = {5, 7, 0, 8, 2, 4, 3, 6, 1};
    const int view = keypadDigit >= 0 && keypadDigit <= 8 ? kViews[keypadDigit] : -1;
    if (view < 0) return;
    if (view <= kBirdsEyeView || view == kCameraView) {
        // As the view list does: the bird's eye in perspective when the settings say so.
        SetViewPoint(view);
    } else {
        SetCurrentView(view);
        SetDirectionTitle();
        Redraw(0);
    }
    // The top bar's view list names the view the keypad chose.
    FillDirectionTopBar(this);
}

void DirectionWindow::StepFrame(float step) {
    SetCurrentFrame(GetCurrentFrame() + step);
    RedrawAll(0);
    RefreshDirectionPanels();
}

void DirectionWindow::OnDrawItem(DlgMessage* message) { DrawDirectionPanelItem(message); }

void DirectionWindow::SaveWindowState(SnapshotRecord* record) {
    ViewWindow::SaveWindowState(record);
    for (int i = 0; i < kViewPointCount; ++i) record->zooms[i] = viewScales_[i];
    record->zooms[view_.viewNumber >= 0 && view_.viewNumber < kViewPointCount ? view_.viewNumber : 0] = view_.scale;
    const Vec3 view = ViewPointAngles(view_.viewNumber);
    const Vec3& turn = turnAngles_;
    const Vec3& eye = GlobalViewVector();
    const float angles[3] = {view.x, view.y, view.z}, birdsEye[3] = {turn.x, turn.y, turn.z},
                vector[3] = {eye.x, eye.y, eye.z};
    for (int i = 0; i < 3; ++i) {
        record->userAngles[i] = angles[i];
        record->birdsEyeAngles[i] = birdsEye[i];
        record->viewVector[i] = vector[i];
    }
}

void DirectionWindow::TakeViewState(const SnapshotRecord& record) {
    for (int i = 0; i < kViewPointCount; ++i)
        if (record.zooms[i] > 0) viewScales_[i] = record.zooms[i];
    view_.panX = record.viewFloats[0];
    view_.panY = record.viewFloats[1];
    if (record.viewFloats[2] > 0) view_.scale = record.viewFloats[2];
    turnAngles_ = Vec3(record.birdsEyeAngles[0], record.birdsEyeAngles[1], record.birdsEyeAngles[2]);
    // The camera that stands on no path stands where the windows last put it.
    const Vec3 eye(record.viewVector[0], record.viewVector[1], record.viewVector[2]);
    if (eye.x != 0 || eye.y != 0 || eye.z != 0) GlobalViewVector() = eye;
}

void DirectionWindow::WriteWindowState(std::FILE* file) {
    SnapshotRecord r;
    SaveWindowState(&r);
    DirectionViewState state;
    for (int i = 0; i < 10; ++i) state.placement[i] = r.placement[i];
    state.frame = r.currentFrame;
    state.viewNumber = r.viewNumber;
    state.zoom = r.viewFloats[2];
    state.panX = r.viewFloats[0];
    state.panY = r.viewFloats[1];
    state.eyeDistance = r.viewFloats[5];
    state.aspect = r.viewFloats[4];
    state.perspective = r.viewFloats[3];
    for (int i = 0; i < 3; ++i) {
        state.userAngles[i] = r.userAngles[i];
        state.viewVector[i] = r.viewVector[i];
        state.birdsEyeAngles[i] = r.birdsEyeAngles[i];
    }
    for (int i = 0; i < 9; ++i) state.zooms[i] = r.zooms[i];
    WriteDirectionViewState(file, state);
}

bool WriteDirectionWindowStates(std::FILE* file) {
    std::vector<DirectionWindow*> windows;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindDirection && n->window->Handle())
            windows.push_back(static_cast<DirectionWindow*>(n->window));
    bool ok = std::fprintf(file, "%d\n", int(windows.size())) > 0;
    for (DirectionWindow* w : windows) w->WriteWindowState(file);
    return ok && !std::ferror(file);
}

bool DirectionStateRecord(const WindowStateText& text, SnapshotRecord* record) {
    DirectionViewState state;
    if (text.kind != kDirectionStateKind || !ReadDirectionViewState(text.lines, &state)) return false;
    SnapshotRecord r;
    r.kind = kKindDirection;
    r.viewNumber = state.viewNumber;
    for (int i = 0; i < 10; ++i) r.placement[i] = state.placement[i];
    r.currentFrame = state.frame;
    const float floats[6] = {state.panX, state.panY, state.zoom, state.perspective, state.aspect, state.eyeDistance};
    for (int i = 0; i < 6; ++i) r.viewFloats[i] = floats[i];
    for (int i = 0; i < 9; ++i) r.zooms[i] = state.zooms[i];
    for (int i = 0; i < 3; ++i) {
        r.userAngles[i] = state.userAngles[i];
        r.viewVector[i] = state.viewVector[i];
        r.birdsEyeAngles[i] = state.birdsEyeAngles[i];
    }
    *record = r;
    return true;
}

int OpenDirectionWindow(const std::string& path) {
    Choreography& choreography = GetChoreography();
    const bool changed = choreography.changed;
    if (DirectionWindow* open = FindDirectionWindow()) {
        if (!open->CanClose()) return 0;
    }
    if (!DocumentsMayClose()) {
        choreography.changed = changed;
        KeepDeclinedChanges();
        return 0;
    }
    // The file is read before anything closes: one that does not read (its message is
    // shown) leaves the old choreography and its windows as they were. Memory that runs out
    // for the path's own copy fails the open as memory running out in the read does.
    LoadScope scope;
    const String file(path.c_str());
    if (!path.empty() && (scope.Failed() || !OpenChoreography(file, &choreography))) {
        choreography.changed = changed;
        KeepDeclinedChanges();
        return 109;
    }
    // The old scene's actions as last saved: the new scene (the same file again, perhaps)
    // must not find the edits the user declined to save.
    DropDeclinedChanges();
    CloseDocumentWindows();
    // The points the selection names go with the old scene.
    ResetPathEditState();
    // The layouts belong to the choreography that goes; an opened one brings its own.
    FreeSnapShotList();
    if (!path.empty()) SetSnapShotList(SnapshotsFromFile(choreography.snapshots));
    if (path.empty())
        ResetToNewChoreography();
    else
        TakeRenderFormatFromOutputName(&choreography);
    // The old scene's objects are gone: so is what it loaded.
    DiscardSceneData();
    // The Add commands act on the first path, light and figure of the scene.
    if (!choreography.currentPath) choreography.currentPath = choreography.paths;
    if (!choreography.currentLight) choreography.currentLight = choreography.lights;
    if (!choreography.currentFigure) choreography.currentFigure = choreography.figures;
    choreography.changed = false;
    // The file's Direction windows come back where they were, at their frame; the states
    // of other kinds stay in the list for their windows.
    std::vector<SnapshotRecord> saved;
    std::vector<WindowStateText> others;
    for (WindowStateText& state : choreography.windowStates) {
        SnapshotRecord record;
        if (state.kind != kDirectionStateKind)
            others.push_back(std::move(state));
        else if (DirectionStateRecord(state, &record))
            saved.push_back(record);
    }
    choreography.windowStates = std::move(others);
    bool made = false;
    for (const SnapshotRecord& record : saved) made = RestoreDirectionWindow(record) || made;
    // A scene saved without one starts at its first frame, whatever the last scene showed.
    choreography.drawnFrame = saved.empty() ? 1.0f : saved.front().currentFrame;
    // The restored windows filled the top bar before the frame was known.
    FillDirectionTopBar(FindDirectionWindow());
    // A scene opened without a Direction window of its own (a new one among them) drags its
    // path points along every axis.
    if (saved.empty()) choreography.displayFlags |= kDirectionLimits;
    if (!made) {
        auto* window = new (std::nothrow) DirectionWindow();
        if (!window) return 107;
        // A new choreography is seen from the top.
        window->SetViewNumber(4);
        const HWND hwnd = CreateWindowObject(window, kKindDirection, nullptr, [&] {
            return CreateMdiChild(GetDirectClassName(), "", CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  SW_SHOWMAXIMIZED, window);
        });
        if (!hwnd) return 106;
        window->SetDirectionTitle();
    }
    RunSceneOpenedHook();
    choreography.windowStates.clear();
    return 0;
}

ViewWindow* RestoreDirectionWindow(const SnapshotRecord& record) {
    auto* window = new (std::nothrow) DirectionWindow();
    if (!window) return nullptr;
    window->SetViewNumber(record.viewNumber >= 0 && record.viewNumber <= 8 ? record.viewNumber : 4);
    window->TakeViewState(record);
    const CreationPlace at = RecordCreationPlace(record);
    const HWND hwnd = CreateWindowObject(window, kKindDirection, nullptr, [&] {
        return CreateMdiChild(GetDirectClassName(), "", at.x, at.y, at.width, at.height, at.show, window);
    });
    if (!hwnd) return nullptr;  // the registry has deleted the object
    // A maximized window is made maximized over its normal place already; placing it again
    // would move where the system keeps it maximized, and a save after a reopen would differ.
    if (at.show != SW_SHOWMAXIMIZED) ApplyRecordPlacement(hwnd, record);
    window->SetDirectionTitle();
    return window;
}

int OpenDirectionView() {
    DirectionWindow* active = nullptr;
    if (Window* w = GetActiveChildWindow(); w && w->Kind() == kKindDirection) active = static_cast<DirectionWindow*>(w);
    if (!active) active = FindDirectionWindow();
    auto* window = new (std::nothrow) DirectionWindow();
    if (!window) return 107;
    window->SetViewNumber(active ? active->ViewNumber() : 4);
    const HWND activeHwnd = GetActiveChildHwnd();
    const bool maximized = activeHwnd && IsZoomed(activeHwnd);
    const HWND hwnd = CreateWindowObject(window, kKindDirection, nullptr, [&] {
        return CreateMdiChild(GetDirectClassName(), "", CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL, window);
    });
    if (!hwnd) return 106;
    window->SetDirectionTitle();
    return 0;
}

void InstallDirectionSnapshots() {
    SetSnapshotRestorer(kKindDirection, RestoreDirectionWindow);
    SetWindowStateWriter(WriteDirectionWindowStates);
}

namespace {
// A choreography command while no Direction window is open: a stand-in window runs it.
void RunWithoutWindow(int id) {
    // The last Direction window went, but action windows may have gone on editing the
    // scene's actions: a new or opened scene asks about them first.
    const bool replaces = id == CMD_NEW_CHOREOGRAPHY || id == CMD_OPEN_CHOREOGRAPHY || id == CMD_TOPBAR_NEW ||
                          id == CMD_TOPBAR_OPEN;
    if (replaces && SceneActionsChanged(&GetChoreography()) && !ConfirmChoreographyChanged()) return;
    DirectionWindow stand;  // the scene's own changes were asked about when its window closed
    stand.ClearChoreographyChanged();
    stand.PostCommand(id);
}
void LoadSettingsAtStart() {
    DirectionWindow receiver;  // never shown
    receiver.LoadDirectionSettings();
}
}  // namespace

void InstallDirectionWindow() {
    InstallDirectionSnapshots();
    DirectionServices services;
    services.loadSettings = LoadSettingsAtStart;
    services.openAtStart = OpenDirectionWindow;
    services.runCommand = RunWithoutWindow;
    SetDirectionServices(services);
    // Global Preferences shows and re-times the scene's frame rate.
    SceneFrameRate rate;
    rate.get = [] { return GetChoreography().frameRate; };
    rate.set = [](short r) { GetChoreography().frameRate = r; };
    rate.retime = [](short r) {
        Choreography& c = GetChoreography();
        if (!RetimeChoreography(&c, r)) return false;
        if (FindWindowOfKind(kKindDirection)) MarkChoreographyChanged(&c);
        return true;
    };
    SetSceneFrameRate(rate);
    // The Render command of every window renders through the scene's render run.
    InstallRenderRun();
}

DirectionWindow* FindDirectionWindow() {
    return static_cast<DirectionWindow*>(FindWindowOfKind(kKindDirection));
}


