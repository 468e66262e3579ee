// The Direction window's script commands: Edit > Script... (Ctrl+L) edits the figures'
// action scripts in "DlgActionList" (Add and Add Overload through the Add dialog in its
// "Add Action" form, Add Tween, Duplicate, Remove, the timing fields, Edit opening a
// Skeletal window on the action); Edit > Stretch Choreography... squashes or stretches the
// scene's timing ("DlgStretchChor"); Fix (F) fixes the frames at which the objects on the
// current path pass its current point ("DlgFrameFixCP").
#pragma once

#include "foundation/windows/win32.h"

class DirectionWindow;
struct FigureNode;
struct ScriptEntry;

void RunScriptCommand(DirectionWindow* window, int id);

INT_PTR CALLBACK ActionListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK StretchChorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FrameFixCPDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
