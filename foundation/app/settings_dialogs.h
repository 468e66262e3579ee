// The render and quick-render settings dialogs ("DlgRenderSettings", "DlgQuickRenderSettings"):
// they edit the open choreography's render settings and the quick renderer's flags and
// light, and write sections RENDER and QUICKRENDER with "Make &Default".
#pragma once

#include <string>

#include "foundation/windows/dlg_message.h"
#include "foundation/windows/win32.h"

class Window;

INT_PTR QuickRenderSettingsDlg(Window* receiver, DlgMessage* message);
INT_PTR RenderSettingsDlg(Window* receiver, DlgMessage* message);
INT_PTR CALLBACK QuickRenderSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK RenderSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Where the render dialog's "<< &Browse" asks for the output name (the file dialogs
// install theirs); answers false when the user cancels. `path` holds the working name
// and `extension` the chosen type's extension, both updated on success.
using RenderFileChooser = bool (*)(HWND owner, std::string* path, std::string* extension);
void SetRenderFileChooser(RenderFileChooser chooser);
