// KX3DPro.exe: the program's entry point.
#include "foundation/app/app_startup.h"
#include "foundation/app/direction_window.h"
#include "modelling/mode_commands.h"
#include "modelling/sculpture_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // The frame's File menu opens segments in Sculpture windows; Ctrl+M toggles the
    // Material window, which the window layout may open again at start.
    InstallModeCommands();
    SetCloseQueryHook(SculptureWindowsMayClose);
    InstallSculptureSnapshots();
    InstallSculptureAssistServices();
    InstallSplineShading();
    return RunProgram(instance, commandLine ? commandLine : "");
}
