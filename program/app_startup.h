// Start-up, message loop and exit of the program: WinMain's whole body, in pieces the
// tests can run one by one.
#pragma once

#include <string>

#include "foundation/windows/win32.h"

// Registers the eleven window classes in order; false at the first failure.
bool RegisterWindowClasses(HINSTANCE instance);

// The dialog font for a system language: none on a Japanese system (the controls keep
// the system font), else "MS Sans Serif" of height -12.
bool UsesDialogFont(LANGID systemLanguage);
HFONT CreateDialogFontFor(LANGID systemLanguage);

// Creates the frame captioned with string 301 and the "MenuInit" menu; sets the frame
// and MDI client handles. Null on failure.
HWND CreateFrameWindow(HMENU menu);

// The MDI client's system keys, then the "INITACCEL" accelerators; true when either
// took the message.
bool TranslateProgramMessage(MSG* msg);

// The engine's hooks that only the Windows program fills: AVI files read as pictures
// (rotoscopes, templates, decals), abort polling from the message queue (Escape stops long
// work), the board plug-in's patch services, and the pools' release of scratch memory.
void InstallPlatformServices();

// The file the command line names (its text after the program's name, as the system holds
// it), in the code page. A name the code page cannot hold exactly is said (message 13512)
// and none is given: a best fit would open another file.
std::string FileNamedAtStart(const std::wstring& arguments);

// The whole program: start-up, the message loop, exit. Answers the process exit code.
int RunProgram(HINSTANCE instance, const std::wstring& arguments);
