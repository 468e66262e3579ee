// The render and quick-render settings dialogs ("DlgRenderSettings", "DlgQuickRenderSettings"):
// they edit the open choreography's render settings and the quick renderer's flags and
// light, and write sections RENDER and QUICKRENDER with "Make &Default".
#pragma once

#include <string>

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

INT_PTR QuickRenderSettingsDlg(Window* receiver, DlgMessage* message);
INT_PTR RenderSettingsDlg(Window* receiver, DlgMessage* message);
INT_PTR CALLBACK QuickRenderSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RenderSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Where the render dialog's "<< &Browse" asks for the output name (the file dialogs
// install theirs); answers false when the user cancels. `path` holds the working name
// and `extension` the chosen type's extension, both updated on success.
using RenderFileChooser = bool (*)(HWND owner, std::string* path, std::string* extension);
void SetRenderFileChooser(RenderFileChooser chooser);
