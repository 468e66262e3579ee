// KX3DPro.exe: the program's entry point.
#include "character/win32/mode_windows.h"
#include "foundation/app/app_startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    InstallModeWindows();
    return RunProgram(instance, commandLine ? commandLine : "");
}
