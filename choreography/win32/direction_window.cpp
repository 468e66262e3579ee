#include "choreography/win32/direction_window.h"

#include <new>

#include "choreography/choreography_file.h"
#include "choreography/dynamics.h"
#include "choreography/win32/dynamics_dialog.h"
#include "editors/win32/channel_prefs_dialog.h"
#include "editors/win32/channel_window.h"

#include "foundation/app/choreography.h"
#include "choreography/win32/choreography_commands.h"
#include "foundation/app/frame_commands.h"
#include "foundation/app/frame_bars.h"
#include "foundation/app/global_settings.h"
#include "foundation/app/settings_dialogs.h"
#include "foundation/app/snapshot_dialog.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "render/dynamics_scene.h"
#include "render/win32/render_frames.h"
#include "resources/channel_ids.h"
#include "resources/dynamics_ids.h"
#include "resources/resource_ids.h"

namespace {
constexpr int kMsgDirectionCaption = 302;  // "DIRECTION"

// The Direction window's panels are empty until the choreography brings their controls.
PanelSpec DirectionPanel(FramePanel panel) {
    PanelSpec spec;
    spec.width = 120;
    spec.height = 160;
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
}

void DirectionWindow::LoadDirectionSettings() {
    // The Direction window's own settings arrive with the choreography; nothing to keep yet.
    std::string unused;
    GetProfileString("DIRECTION", "ShowPaths", "ON", &unused);
}

void DirectionWindow::ClearChoreographyChanged() { GetChoreography().changed = false; }

void DirectionWindow::OnCommand(DlgMessage* message) {
    const int id = message->CommandId();
    for (FramePanel p : kDirectionPanels) {
        const PanelSpec spec = DirectionPanel(p);
        if (id == spec.shownCommand || id == spec.hiddenCommand) {
            ToggleFramePanel(p, spec);
            SetPanelFlag(p, GetPanelWindow(p) ? 1 : 0);
            return;
        }
    }
    // Each of these may close this window: nothing of it is used afterwards.
    switch (id) {
        case CMD_NEW_CHOREOGRAPHY:
        case CMD_TOPBAR_NEW:
            OpenDirectionWindow("");
            return;
        case CMD_OPEN_CHOREOGRAPHY:
        case CMD_TOPBAR_OPEN:
            AskOpenChoreography();
            return;
        case CMD_SAVE_CHOREOGRAPHY:
        case CMD_TOPBAR_SAVE:
            SaveChoreographyCommand();
            return;
        case CMD_SAVE_CHOREOGRAPHY_AS:
            SaveChoreographyAsCommand();
            return;
        default:
            break;
    }
    if (id == CMD_UNDO) {
        Undo();
        return;
    }
    if (id == CMD_RENDER_FRAMES) {
        RenderFrames(this);
        return;
    }
    if (id == CMD_RENDER_SETTINGS) {
        DialogBoxRes(GetFrameWindow(), RenderSettingsDlgProc, "DlgRenderSettings");
        return;
    }
    if (id == CMD_DYNAMICS) {
        // The simulated motion moves figures: the views show the scene again.
        if (OpenDynamicsDialog(GetFrameWindow(), &GetChoreography(), GetCurrentFrame()))
            InvalidateRect(hwnd_, nullptr, TRUE);
        return;
    }
    if (id == CMD_DIRECTION_CHANNEL) {
        OpenDirectionChannelWindow(this);
        return;
    }
    if (id == CMD_CHANNEL_PREFERENCES) {
        OpenChannelPreferences(GetFrameWindow());
        return;
    }
    RunFrameCommand(id);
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

int DirectionWindow::GetUndoMenuId() { return CMD_UNDO; }

int DirectionWindow::CanClose() {
    // Every Direction window shows the one choreography: only the last one asks.
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        if (n->window && n->window != this && n->window->Kind() == kKindDirection) return 1;
    }
    return ConfirmChoreographyChanged();
}

void DirectionWindow::SetDirectionTitle() {
    if (!hwnd_) return;
    std::string view;
    GetViewName(&view, ViewNumber());
    SetTitle(ResourceText(kMsgDirectionCaption) + ": [" + view + "] " + ChoreographyBaseName());
}

void DirectionWindow::OnKey(int key) {
    if (!(GetInputStateWord() & kInputCtrl)) {
        if (key == VK_F3) PostCommand(CMD_DIRECTION_CHANNEL);
        if (key == 'Y') {
            // Y simulates the dynamics as they are set, without the dialog.
            SimulateSceneDynamics(&GetChoreography());
            InvalidateRect(hwnd_, nullptr, TRUE);
        }
        return;
    }
    switch (key) {
        case 'Z':
            PostCommand(CMD_UNDO);
            break;
        case 'Y':
            PostCommand(CMD_DYNAMICS);
            break;
        case 'H':
            PostCommand(CMD_SNAPSHOT);
            break;
        case 'T':
        case 'I':
        case 'R': {
            const FramePanel panel = key == 'T' ? kToolsPanel : key == 'I' ? kInfoPanel : kAttributesPanel;
            const PanelSpec spec = DirectionPanel(panel);
            PostCommand(GetPanelWindow(panel) ? spec.shownCommand : spec.hiddenCommand);
            break;
        }
        default:
            break;
    }
}


namespace {
// The Direction window's panels have no controls yet; another kind's panel may still stand
// in a panel's place while the windows swap, whichever of them hears of it first.
bool OwnsPanel(FramePanel p) {
    Window* panel = GetPanelWindow(p) ? FindWindowObject(GetPanelWindow(p)) : nullptr;
    return panel && panel->Controls() == nullptr;
}
}  // namespace

void DirectionWindow::CreatePanels() {
    for (FramePanel p : kDirectionPanels) {
        if (GetPanelWindow(p) && !OwnsPanel(p)) CloseFramePanel(p);
        if (GetPanelFlag(p)) CreateFramePanel(p, DirectionPanel(p));
    }
}

void DirectionWindow::DestroyPanels() {
    for (FramePanel p : kDirectionPanels)
        if (OwnsPanel(p)) CloseFramePanel(p);
}

void DirectionWindow::OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) {
    PanelHooks hooks;
    hooks.create = [this] { CreatePanels(); };
    hooks.destroy = [this] { DestroyPanels(); };
    SwitchFrameOnActivation(this, activated, activated ? this : activatedObject, deactivatedObject, hooks);
    if (activated) UpdateUndoMenu();
}

void DirectionWindow::ReleaseData() {
    if (GetActiveChildHwnd() == hwnd_) SetActiveChildHwnd(nullptr);
}

void DirectionWindow::GetToolHint(std::string* hint) { *hint = " "; }

void DirectionWindow::SetModified(int flag) {
    // A change (a key of the Channel window, say) may change what the dynamics would give.
    if (flag)
        MarkChoreographyChanged(&GetChoreography());
    else
        GetChoreography().changed = false;
}

int OpenDirectionWindow(const std::string& path) {
    Choreography& choreography = GetChoreography();
    const bool changed = choreography.changed;
    if (DirectionWindow* open = FindDirectionWindow()) {
        if (!open->CanClose()) return 0;
    }
    if (!DocumentsMayClose()) {
        choreography.changed = changed;
        return 0;
    }
    // The file is read before anything closes: one that does not read (its message is
    // shown) leaves the old choreography and its windows as they were.
    if (!path.empty() && !OpenChoreography(String(path.c_str()), &choreography)) {
        choreography.changed = changed;
        return 109;
    }
    CloseDocumentWindows();
    // The layouts belong to the choreography that goes.
    FreeSnapShotList();
    if (path.empty())
        ResetToNewChoreography();
    else
        TakeRenderFormatFromOutputName(&choreography);
    choreography.changed = false;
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
    RunSceneOpenedHook();
    choreography.windowStates.clear();
    return 0;
}

ViewWindow* RestoreDirectionWindow(const SnapshotRecord& record) {
    auto* window = new (std::nothrow) DirectionWindow();
    if (!window) return nullptr;
    window->SetViewNumber(record.viewNumber >= 0 && record.viewNumber <= 8 ? record.viewNumber : 4);
    const CreationPlace at = RecordCreationPlace(record);
    const HWND hwnd = CreateWindowObject(window, kKindDirection, nullptr, [&] {
        return CreateMdiChild(GetDirectClassName(), "", at.x, at.y, at.width, at.height, at.show, window);
    });
    if (!hwnd) return nullptr;  // the registry has deleted the object
    ApplyRecordPlacement(hwnd, record);
    window->SetDirectionTitle();
    return window;
}

void InstallDirectionSnapshots() { SetSnapshotRestorer(kKindDirection, RestoreDirectionWindow); }

namespace {
// A choreography command while no Direction window is open: a stand-in window runs it.
void RunWithoutWindow(int id) {
    DirectionWindow stand;  // no choreography is open: nothing of it to keep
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
}

DirectionWindow* FindDirectionWindow() {
    return static_cast<DirectionWindow*>(FindWindowOfKind(kKindDirection));
}


