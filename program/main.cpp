// KX3DPro.exe: the program's entry point.
#include "program/mode_windows.h"
#include "choreography/win32/direction_window.h"
#include "editors/win32/muscle_window.h"
#include "editors/win32/spine_window.h"
#include "program/app_startup.h"
#include "skeletal/win32/skeletal_scene.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // The Direction window opens at start and serves the frame's choreography commands.
    InstallDirectionWindow();
    InstallModeWindows();
    InstallSkeletalWindows();
    InstallMuscleWindows();
    InstallSpineWindows();
    return RunProgram(instance, commandLine ? commandLine : "");
}
