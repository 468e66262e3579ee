// KX3DPro.exe: the program's entry point.
#include "program/mode_windows.h"
#include "choreography/win32/direction_window.h"
#include "editors/win32/muscle_window.h"
#include "editors/win32/spine_window.h"
#include "program/app_startup.h"
#include "foundation/util/program_folder.h"
#include "skeletal/win32/skeletal_scene.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The Direction window opens at start and serves the frame's choreography commands.
    InstallDirectionWindow();
    InstallModeWindows();
    InstallSkeletalWindows();
    InstallMuscleWindows();
    InstallSpineWindows();
    // The command line as the system holds it: the ANSI one is made with a best fit, which
    // under code page 932 turns a folder A¥B into A\B.
    return RunProgram(instance, ProgramArguments());
}
