// KX3DPro.exe: the program's entry point.
#include "foundation/app/app_startup.h"
#include "foundation/app/direction_window.h"
#include "materials/win32/material_panel.h"
#include "modelling/sculpture_window.h"

namespace {
// Commands every mode offers: the Material window (Ctrl+M), opening segments.
bool RunModeCommand(int id) { return RunMaterialFrameCommand(id) || RunSculptureFrameCommand(id); }
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // The frame's File menu opens segments in Sculpture windows; Ctrl+M toggles the
    // Material window, which the window layout may open again at start.
    SetFrameCommandHook(RunModeCommand);
    InstallMaterialWindow();
    SetCloseQueryHook(SculptureWindowsMayClose);
    InstallSculptureSnapshots();
    InstallSculptureAssistServices();
    return RunProgram(instance, commandLine ? commandLine : "");
}
