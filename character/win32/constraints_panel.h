// The Constraints panel: the floating panel that shows and edits the limits of the Character
// window's current segment (minimum and maximum latitude and longitude), starts the four
// limit tools and edits the COG angles with their axis switches. The frame keeps its place
// and shown state (STATE key ConstraintsPanel) like the other floating panels'.
#pragma once

#include "foundation/windows/win32.h"

class CharacterWindow;

// Client size of the panel.
constexpr int kConstraintsWidth = 106;
constexpr int kConstraintsHeight = 213;

// The panel while it is open for a Character window, else null.
HWND GetConstraintsPanelWindowHandle();
// Opens the panel (filled from the window's current segment) or closes it; the Windows menu
// item says what it will do next.
void ToggleConstraintsPanel(CharacterWindow* window);
