// The font dialog of the text command: the system's font dialog (template 1543) over the
// program's text font, with the text to import typed below it and a sample of that text
// drawn in the chosen face, style and size.
#pragma once

#include <string>

#include "foundation/windows/win32.h"

// Shows the dialog. 1 on OK (the font, its style name and the text typed are taken into
// the program's text font), 2 on Cancel, 0 when the dialog could not be shown ("Error =
// <code>" goes to the debugger output).
int ChooseTextFont(HWND owner);

// The hook of the dialog: fills and focuses the text box, follows the face, style, size
// and text as they change, and draws the sample.
UINT_PTR CALLBACK FontSampleProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Draws the sample: the text (in the system's code page) centred on one line in the face,
// style and size (points) given, on a transparent background.
void DrawFontSample(HDC dc, const RECT& rect, const std::string& text, const std::string& face,
                    const std::string& style, int size);
