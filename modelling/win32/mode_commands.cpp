/*
 * Chains two command handlers behind the frame's one hook; the sculpture handler is asked only
 * when the material one declines.
 */
#include "modelling/win32/mode_commands.h"

#include "foundation/frame/frame_commands.h"
#include "materials/win32/material_panel.h"
#include "modelling/win32/sculpture_window.h"

bool RunModeFrameCommand(int id) { return RunMaterialFrameCommand(id) || RunSculptureFrameCommand(id); }

void InstallModeCommands() {
    SetFrameCommandHook(RunModeFrameCommand);
    InstallMaterialWindow();
}
