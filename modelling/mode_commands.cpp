/*
 * Offers each frame command id to the material handler first, and to the sculpture handler only if
 * declined.
 */
#include "modelling/mode_commands.h"

#include "foundation/app/frame_commands.h"
#include "materials/win32/material_panel.h"
#include "modelling/sculpture_window.h"

bool RunModeFrameCommand(int id) { return RunMaterialFrameCommand(id) || RunSculptureFrameCommand(id); }

void InstallModeCommands() {
    SetFrameCommandHook(RunModeFrameCommand);
    InstallMaterialWindow();
}
