// The document choosers on the shared "DlgAdd" resource (materials, skeletal, muscle and
// spine frames): the documents of one folder by name, a preview of the one chosen (shown or
// not as GLOBAL ShowPreviewFiles says, and the switch kept there), New... and Browse... where
// the chooser has them, Help.
#pragma once

#include <functional>
#include <string>

#include "foundation/windows/win32.h"

struct DocumentChooser {
    std::string folder;
    std::string extension;  // of the documents listed
    int captionId = 0, labelId = 0;
    int helpContext = 0;
    // New... and Browse...: each answers the path the user gave, or "" to stay in the dialog.
    // A chooser without them hides the buttons.
    std::function<std::string(HWND dialog, const std::string& folder)> newDocument, browse;
};

// Runs the chooser over the frame window: the path of the document chosen, typed (New...) or
// browsed to; "" when cancelled.
std::string RunDocumentChooser(const DocumentChooser& chooser);

INT_PTR CALLBACK DocumentChooserDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
