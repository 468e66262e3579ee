// KX3DPro.exe: the program's entry point.
#include "character/win32/scene_figures.h"
#include "foundation/app/app_startup.h"
#include "foundation/app/direction_window.h"
#include "modelling/mode_commands.h"
#include "modelling/sculpture_window.h"

namespace {

// The frame's File menu opens segments in Sculpture windows and figures in Character windows.
bool RunProgramFrameCommand(int id) { return RunModeFrameCommand(id) || RunCharacterFrameCommand(id); }
// Changed segments and figures are offered for saving before their windows all close.
bool ModeWindowsMayClose() { return SculptureWindowsMayClose() && SceneFiguresMayClose(); }

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // Ctrl+M toggles the Material window, which the window layout may open again at start.
    InstallModeCommands();
    SetFrameCommandHook(RunProgramFrameCommand);
    SetCloseQueryHook(ModeWindowsMayClose);
    InstallSculptureSnapshots();
    InstallSculptureAssistServices();
    InstallSplineShading();
    InstallCharacterWindows();
    return RunProgram(instance, commandLine ? commandLine : "");
}
