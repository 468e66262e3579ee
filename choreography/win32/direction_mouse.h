// The Direction window's commands that the mouse side brings to its command table (Twin View
// and Quad View), and the Info panel's fields of the current path point.
#pragma once

#include "foundation/windows/win32.h"

class DirectionWindow;
struct DirectionCommand;

void TwinViewCommand(const DirectionCommand& command);
void QuadViewCommand(const DirectionCommand& command);

// Writes the current path point's x, y, z ("%.2f", 0 without one) and the alpha, gamma and
// magnitude of its chosen side ("%.2f", magnitude in percent; 0, 0, 100 without one) into
// the Info panel.
void ShowCurrentPointFields(HWND infoPanel);
// A typed field of the Info panel: a position moves the whole selection by the change of
// the current point's coordinate; a bias value, clamped and shown again, goes to every
// selected point (both sides of a smooth one); both undoable. False for other ids.
bool PointFieldCommand(DirectionWindow* window, HWND infoPanel, int id);
