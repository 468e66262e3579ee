// The global preferences (section GLOBAL, and MEMORY for the memory limit) and their
// dialog "DlgGlobalSettings". Values reach "KX3D.ini" only through "Make &Default".
#pragma once

#include "foundation/app/settings_words.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/win32.h"

class Window;

// The values in force.
GlobalSettings& GetGlobalSettings();
// Reads section GLOBAL and sets the error log, the markers switch and the plug-in's detail
// and tolerance from it.
void LoadGlobalSettings();
// Writes MEMORY and GLOBAL from the dialog's controls (the frame rate in force, not the
// typed one).
void SaveGlobalSettings(HWND dialog);
void FillGlobalSettingsDlg(HWND dialog);
// Takes the dialog's values into the program; `receiver` is the window the dialog was
// opened from (null when none).
void ApplyGlobalSettings(Window* receiver, HWND dialog);
// fixed: radio buttons and their group enabled, density scroll bar and its number disabled.
void SetSubdivisionControls(HWND dialog, bool fixed);
// A scroll event of a dialog scroll bar rebuilt as a command: its new, clamped position.
int HandleDialogScroll(DlgMessage* message);
INT_PTR GlobalSettingsDlg(Window* receiver, DlgMessage* message);
INT_PTR CALLBACK GlobalSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Total physical memory in kilobytes, in 64 bits.
unsigned long long TotalPhysicalKilobytes();
