// KX3DPro.exe: the program's entry point.
#include "character/win32/mode_windows.h"
#include "foundation/app/app_startup.h"
#include "skeletal/win32/skeletal_scene.h"

// Installs the mode and skeletal windows before RunProgram starts, and replaces a null command
// line so RunProgram never receives one.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    InstallModeWindows();
    InstallSkeletalWindows();
    return RunProgram(instance, commandLine ? commandLine : "");
}
