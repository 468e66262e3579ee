// The global preferences (section GLOBAL, and MEMORY for the memory limit) and their
// dialog "DlgGlobalSettings". Values reach "KX3D.ini" only through "Make &Default".
#pragma once

#include "foundation/frame/settings_words.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/win32.h"

class Window;

// The values in force.
GlobalSettings& GetGlobalSettings();

// The frame rate the dialog shows and changes is the open scene's, and the scene stands above
// the frame: the Direction window hands these over at start-up. Without them the rate is the
// dialog's own.
struct SceneFrameRate {
    short (*get)() = nullptr;
    // The rate read at start-up, before any scene is opened.
    void (*set)(short rate) = nullptr;
    // Re-times the scene to the rate (and marks it changed while a Direction window shows
    // it); false when the rate is refused (below 1).
    bool (*retime)(short rate) = nullptr;
};
void SetSceneFrameRate(const SceneFrameRate& rate);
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
