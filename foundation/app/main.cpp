// KX3DPro.exe: the program's entry point.
#include "foundation/app/app_startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    return RunProgram(instance, commandLine ? commandLine : "");
}
