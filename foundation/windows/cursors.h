// The mouse cursor: busy ("Snooze"), normal ("WakeUp") and the program's own tool
// cursors, with an override that wins over every window's own cursor.
#pragma once

#include <string>

#include "foundation/windows/win32.h"

// Remembers `name` as the current cursor (previous name into *previous when given) and
// shows it: "WakeUp" or "" the arrow, "Snooze" the hourglass, any other name the cursor
// resource of that name (names compare ignoring case).
void SetNamedCursor(std::string* previous, const std::string& name);
const std::string& GetCursorName();
// Keeps and shows a cursor handle (null: the arrow).
void SetCursorHandle(HCURSOR cursor);
// The kept cursor for the windows' set-cursor handling; null while the override is set.
HCURSOR GetCurrentCursor();
void SetCursorOverride(bool on);
// Sets the cursor directly.
void SetCursorShape(HCURSOR cursor);
// Shows the kept cursor when there is one (the set-cursor handlers); false otherwise.
bool ShowOverrideCursor();
