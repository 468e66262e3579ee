/*
 * Opens, replaces and closes the Direction window and runs the commands it receives. Opening asks
 * an existing Direction window for consent, closes the document windows, then creates the new one.
 * The path is recorded only once that window exists. The window also keeps the shared active-child
 * handle in step with its own activation and release.
 */
#include "foundation/app/direction_window.h"

#include <new>

#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "resources/resource_ids.h"

namespace {
std::string g_choreographyPath;
bool g_choreographyChanged = false;

int CloseOne(Window* w, void*) {
    DestroyMdiChild(w->Handle());
    return 1;
}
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

void DirectionWindow::ClearChoreographyChanged() { g_choreographyChanged = false; }

// Returns false for an id it does not handle, so a caller can tell that nothing was run.
bool RunFrameCommand(int id) {
    switch (id) {
        case CMD_EXIT:
            CloseFrameWindow();
            return true;
        case CMD_HELP_CONTENTS:
            if (!ShowHelpFinder(IDS_HELP_FILE)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
            return true;
        case CMD_HELP_ON_HELP:
            if (!ShowHelpOnHelp(IDS_HELP_FILE)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
            return true;
        case CMD_ABOUT:
            ShowAboutDialog();
            return true;
        default:
            return false;
    }
}

void DirectionWindow::OnCommand(DlgMessage* message) {
    const int id = message->CommandId();
    if (id == CMD_NEW_CHOREOGRAPHY) {
        OpenDirectionWindow("");  // may close this window: nothing of it is used afterwards
        return;
    }
    RunFrameCommand(id);
}

// The window losing activation clears the shared handle only while it still holds its own, so a
// handle already set by the newly activated window survives.
void DirectionWindow::OnMdiActivate(bool activated, Window*, Window* deactivatedObject) {
    if (activated) {
        SetActiveChildHwnd(hwnd_);
    } else if (deactivatedObject == this && GetActiveChildHwnd() == hwnd_) {
        SetActiveChildHwnd(nullptr);
    }
}

// Keeps the shared handle from naming this window after its data is released.
void DirectionWindow::ReleaseData() {
    if (GetActiveChildHwnd() == hwnd_) SetActiveChildHwnd(nullptr);
}

void DirectionWindow::GetToolHint(std::string* hint) { *hint = " "; }

void CloseDocumentWindows() {
    static const std::uint16_t kOrder[] = {kKindSpine, kKindMuscle, kKindSculpture, kKindSkeletal, kKindCharacter,
                                           kKindDirection};
    // Goes kind by kind, the Direction window last.
    for (std::uint16_t kind : kOrder) ForEachWindowOfKind(kind, nullptr, nullptr, CloseOne);
}

// Returns 0 both when the window opens and when the open one refuses to close, so 0 alone does not
// prove a new window. 107 means the object could not be allocated, 106 that no window handle came
// back; by then the old document windows have been told to close.
int OpenDirectionWindow(const std::string& path) {
    if (DirectionWindow* open = FindDirectionWindow()) {
        if (!open->CanClose()) return 0;
    }
    CloseDocumentWindows();
    auto* window = new (std::nothrow) DirectionWindow();
    if (!window) return 107;
    std::string title = ResourceText(IDS_PROGRAM_TITLE);
    // The path "a.cho" adds " - a.cho" to the program title; an empty path, as for a new
    // choreography, leaves the title bare.
    if (!path.empty()) title += " - " + path;
    const HWND hwnd = CreateWindowObject(window, kKindDirection, nullptr, [&] {
        return CreateMdiChild(GetDirectClassName(), title, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              SW_SHOWMAXIMIZED, window);
    });
    if (!hwnd) return 106;
    g_choreographyPath = path;
    g_choreographyChanged = false;
    return 0;
}

DirectionWindow* FindDirectionWindow() {
    return static_cast<DirectionWindow*>(FindWindowOfKind(kKindDirection));
}

const std::string& OpenChoreographyPath() { return g_choreographyPath; }
