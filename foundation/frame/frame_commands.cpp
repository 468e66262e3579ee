/*
 * Carries out the main frame's commands and keeps the function pointers through which higher
 * layers join in. RunFrameCommand tries its own ids first and asks the installed hook only about
 * ids it does not know, so a hook cannot replace a built-in command. The pointers sit in
 * file-level variables that start as null, and the calls made here test them first, so the frame
 * also works before anything is installed.
 */
#include "foundation/frame/frame_commands.h"

#include "foundation/frame/global_settings.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/frame/snapshot_dialog.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "resources/resource_ids.h"

namespace {

FrameCommandHook g_frameCommandHook = nullptr;
CloseQueryHook g_closeQueryHook = nullptr;
SceneOpenedHook g_sceneOpenedHook = nullptr;
DirectionServices g_direction;

// Destroys the window through its MDI handle, without the direct OnClose call the Channel windows
// get, and without asking whether changes may be lost.
int CloseOne(Window* w, void*) {
    DestroyMdiChild(w->Handle());
    return 1;
}

}  // namespace

void SetFrameCommandHook(FrameCommandHook hook) { g_frameCommandHook = hook; }
void SetCloseQueryHook(CloseQueryHook hook) { g_closeQueryHook = hook; }
void SetSceneOpenedHook(SceneOpenedHook hook) { g_sceneOpenedHook = hook; }
SceneOpenedHook GetSceneOpenedHook() { return g_sceneOpenedHook; }
void RunSceneOpenedHook() {
    if (g_sceneOpenedHook) g_sceneOpenedHook();
}
// With no hook installed the answer is yes. This only asks: CloseDocumentWindows does not repeat
// the question, so a caller that wants it put must call this first.
bool DocumentsMayClose() { return !g_closeQueryHook || g_closeQueryHook(); }

void SetDirectionServices(const DirectionServices& services) { g_direction = services; }
// Hands out the live table, so a later SetDirectionServices shows through a reference already
// held.
const DirectionServices& GetDirectionServices() { return g_direction; }

void CloseDocumentWindows() {
    // The Channel windows show the objects of these documents: they go first.
    ForEachWindowOfKind(kKindChannel, nullptr, nullptr, [](Window* w, void*) {
        w->OnClose();
        return 1;
    });
    static const std::uint16_t kOrder[] = {kKindSpine, kKindMuscle, kKindSculpture, kKindSkeletal, kKindCharacter,
                                           kKindDirection};
    for (std::uint16_t kind : kOrder) ForEachWindowOfKind(kind, nullptr, nullptr, CloseOne);
}

bool RunFrameCommand(int id) {
    switch (id) {
        case CMD_EXIT:
            CloseFrameWindow();
            return true;
        case CMD_HELP_CONTENTS:
            // The result says that the id was a frame command, not that it succeeded: a missing
            // help file shows a message and still answers true.
            if (!ShowHelpFinder(IDS_HELP_FILE)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
            return true;
        case CMD_HELP_ON_HELP:
            if (!ShowHelpOnHelp(IDS_HELP_FILE)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
            return true;
        case CMD_ABOUT:
            ShowAboutDialog();
            return true;
        case CMD_NEW_CHOREOGRAPHY:
        case CMD_OPEN_CHOREOGRAPHY:
        case CMD_SAVE_CHOREOGRAPHY:
        case CMD_SAVE_CHOREOGRAPHY_AS:
        case CMD_TOPBAR_NEW:
        case CMD_TOPBAR_OPEN:
        case CMD_TOPBAR_SAVE:
            // An open Direction window takes precedence over the service. With neither present the
            // command does nothing but still counts as handled, so the hook is not asked.
            if (Window* direction = FindWindowOfKind(kKindDirection)) {
                direction->PostCommand(id);
            } else if (g_direction.runCommand) {
                g_direction.runCommand(id);
            }
            return true;
        case CMD_SNAPSHOT:
            RunSnapShotDialog();
            return true;
        case CMD_GLOBAL_PREFERENCES:
            DialogBoxRes(GetFrameWindow(), GlobalSettingsDlgProc, "DlgGlobalSettings");
            return true;
        case CMD_CASCADE:
            CascadeChildren();
            return true;
        case CMD_TILE:
            TileChildrenVertically();
            return true;
        default:
            return g_frameCommandHook && g_frameCommandHook(id);
    }
}
