// The render settings dialog ("DlgRenderSettings"): it edits the open choreography's render
// settings (mode, size, output, format) and writes section RENDER with "Make &Default".
#pragma once

#include <string>

#include "foundation/windows/dlg_message.h"
#include "foundation/windows/win32.h"

class Window;

INT_PTR RenderSettingsDlg(Window* receiver, DlgMessage* message);
INT_PTR CALLBACK RenderSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Where the render dialog's "<< &Browse" asks for the output name (the file dialogs
// install theirs); answers false when the user cancels. `path` holds the working name
// and `extension` the chosen type's extension, both updated on success.
using RenderFileChooser = bool (*)(HWND owner, std::string* path, std::string* extension);
void SetRenderFileChooser(RenderFileChooser chooser);
