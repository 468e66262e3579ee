// Whether a control shows its text whole in the font it draws it with: the test of the
// dialogs and of the windows' bars and panels, in English and in Japanese, whose interface
// font is taller and wider than the English one.
#pragma once

#include <string>
#include <vector>

#include "foundation/windows/win32.h"

// What of `control` would be cut, one line per fault, empty when it shows whole: a button's,
// check box's, group box's or label's text against its room (labels wrap); the selected
// text and every item of a drop-down list against its selection field and its list; an edit
// field's line against its height and the value it holds against its width within its
// margins; a list box's items against their height. Other controls
// answer nothing.
std::vector<std::string> CutTexts(HWND control);

// The same for every control of `parent` and their children.
std::vector<std::string> CutTextsOfChildren(HWND parent);
