// Channel Preferences: the dialog "DlgChannelPreferences" that sets the undo depth and the
// display switches of every Channel window, and the CHANNEL section of the settings file
// it reads at start-up and writes with Make Default.
#pragma once

#include "foundation/windows/dlg_message.h"
#include "foundation/windows/win32.h"

// Reads section CHANNEL at start-up (after the Direction settings).
void LoadChannelSettings();
// Writes the section from the dialog's controls (not from the running settings).
void SaveChannelSettings(HWND dialog);
// The dialog's procedure for its messages; TRUE when it handled one.
INT_PTR ChannelWindowPrefsProc(DlgMessage* message);
// The dialog procedure every window opens the dialog with (the Direction, Skeletal and
// Muscle windows through their menus, the Channel window through its own).
INT_PTR CALLBACK DlgChannelPreferencesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Shows the dialog over `owner`; 1 when it was closed with OK.
int OpenChannelPreferences(HWND owner);
