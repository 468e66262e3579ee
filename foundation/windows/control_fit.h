// Child controls that show their text whole in the font they are given. A Japanese system
// has no dialog font, and its system font is taller and wider than the English interface's,
// so a label laid out for the English font would be cut: such a label is given the largest
// size of the program's scalable interface face that shows it whole, and a drop-down list's
// selection field grows to the height of its font. On an English system nothing changes.
#pragma once

#include "foundation/windows/win32.h"

// The program's scalable interface face (the dialog font's, or the GUI font's) `height` pixels
// high, made once and kept for the run: callers only borrow it.
HFONT InterfaceFont(int height);

// The height of a line of text in the font the control draws with.
int ControlLineHeight(HWND control);

// The selection field of a drop-down list at least `minimum` pixels high, and at least as
// high as a line of its font.
void FitComboSelectionHeight(HWND combo, int minimum);

// A static label's, button's, check box's or group box's text shown whole: when it does not
// fit in the control's font, the control is given the interface face at the largest size
// that fits (8 pixels at the least). Other controls are left as they are.
void FitControlText(HWND control);

// A drop-down list whose items are wider than its selection field (laid out for the English
// names) shows them in the interface face at the largest size that fits them, down to 8
// pixels; the field keeps its height. Called once the list is filled.
void FitComboItems(HWND combo);

// The width a drop-down list needs to show its widest item whole in its selection field, or
// `minimum` when that is wider.
int ComboWidthForItems(HWND combo, int minimum);

// A number the program has put into an edit field (a position, a percentage, a frame) shown
// whole: when it is wider than the field in the field's font, the field and the other edit
// fields of its bar or panel are given the interface face at the largest size that shows it,
// so the fields of a panel keep one size. Other texts, and numbers that fit, change nothing.
void FitNumberShown(HWND edit);
