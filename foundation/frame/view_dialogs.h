// The two settings dialogs of a view window. "DlgTemplateSettings" ("Template Settings")
// gives each view of the window its template, a picture or picture sequence drawn behind
// the model, with its playback timing. "DlgViewSettings" ("View Settings") takes the view's
// angles, offset and zoom as typed numbers; the window kind reads them at OK
// (ViewWindow::ApplyViewSettings).
#pragma once

#include <string>

#include "foundation/windows/win32.h"

class ViewWindow;

// Run the modal dialogs over the frame for the window; 1 after OK (or Close), 0 after Cancel.
int RunTemplateSettings(ViewWindow* window);
int RunViewSettings(ViewWindow* window);

// The dialog procedures; they work on the window that the Run functions named (or, when
// none is named, the active document window).
INT_PTR CALLBACK TemplateSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ViewSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The window the dialogs work on, for the dialogs made without Run (tests).
void SetSettingsDialogWindow(ViewWindow* window);

// "&Browse..." after the file was chosen: the picture becomes the current view's template
// (all of its frames, scale 1.0) when it reads and the window takes it; the list and the
// fields show the result. 1 when the template was taken.
int TakeTemplateFile(HWND dialog, const std::string& path);
