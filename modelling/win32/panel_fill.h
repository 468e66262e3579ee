// Filling the panels of the model windows (Sculpture, Character, Skeletal) from their state:
// a button shown pressed or raised, a number field, the view list, and the Window menu's
// items that follow what is open.
#pragma once

#include "foundation/windows/win32.h"

// The button shows pressed (on) or raised; nothing while the panel is closed (null).
void SetPanelButton(HWND panel, int id, bool on);
// A number field with two decimals; nothing while the panel is closed (null).
void ShowPanelFloat(HWND panel, int id, float value);
// The view list: the names of the views from Front to Bird's Eye (and the Camera view as an
// eighth line when `camera`), `current` chosen (-1: none; the camera view its line).
void FillViewNameList(HWND bar, int listId, int current, bool camera = false);
// A menu item of the frame enabled when `on`, else grayed.
void SetMenuItemEnabledIf(HWND frame, int id, bool on);
// Arrange Icons has icons to arrange only while a model window is minimized.
void UpdateArrangeIconsItem(HWND frame, int id);
