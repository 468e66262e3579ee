// What the settings dialogs share, and the quick-render settings dialog
// ("DlgQuickRenderSettings"): it edits the quick renderer's flags and light, and writes section
// QUICKRENDER with "Make &Default". The render settings dialog edits the open choreography and
// stands with the render run (staging/win32/render_settings_dialog.h); the windows open it
// through ShowRenderSettings (render_services.h).
#pragma once

#include "foundation/windows/dlg_message.h"
#include "foundation/windows/win32.h"

class Window;

// What every settings dialog does alike: all other windows disabled while it is up, centred
// and filled at start, `close` run for the close box. True when `message` was one of
// those, with the dialog procedure's answer in *result.
bool HandleSettingsDialogFrame(DlgMessage* message, void (*fill)(HWND dialog), void (*close)(HWND dialog),
                               INT_PTR* result);
// Runs a settings handler for a dialog message with the active document window (or null)
// as the receiver.
INT_PTR RunSettingsHandler(INT_PTR (*handler)(Window*, DlgMessage*), HWND dialog, UINT message, WPARAM wParam,
                           LPARAM lParam);

// The help topic of a settings dialog, or "Could Not Open Help File".
void ShowSettingsHelp(int context);
// The id of the first checked button from `first` to `last`, or 0.
int CheckedButtonIn(HWND dialog, int first, int last);

INT_PTR QuickRenderSettingsDlg(Window* receiver, DlgMessage* message);
INT_PTR CALLBACK QuickRenderSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
