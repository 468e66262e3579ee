// "DlgLatheSettings", the lathe's settings: the number of cross sections (section SCULPTURE,
// key LatheCrossSections), which "&OK" takes and "Make &Default" writes. A count the lathe
// cannot use (below 3, above 360, or no number) is refused with a message and the dialog
// stays open. Start Angle, Span and the Axis buttons are shown for the user's notes only:
// the lathe always makes a full turn about the vertical axis from the +X side.
#pragma once

#include "foundation/windows/dlg_message.h"
#include "foundation/windows/win32.h"

INT_PTR LatheSettingsDlgHandler(DlgMessage* message);
INT_PTR CALLBACK LatheSettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
