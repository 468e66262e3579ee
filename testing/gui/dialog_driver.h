// Drives the program's modal dialogs as a user would: a thread timer finds the dialog that
// is up (by its caption) and takes the next step, so the modal loops run as in the program.
// Every script is bounded; a dialog left up is cancelled.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/windows/win32.h"

// One step: the dialog with that caption, and what to do once it is up.
struct DialogStep {
    std::string caption;
    std::function<void(HWND)> action;
};

// Runs `body` (which opens modal dialogs) while the steps drive them; a gtest failure
// when not every step ran.
void DriveDialogs(std::vector<DialogStep> steps, const std::function<void()>& body);
// The visible window of this thread with that caption, or null.
HWND FindDialog(const std::string& caption);
// A WM_COMMAND as if control `id` of the dialog had sent `code`.
void DialogCommand(HWND dialog, int id, int code = BN_CLICKED);
std::string DialogText(HWND dialog, int id);
std::vector<std::string> DialogListItems(HWND dialog, int id);
// The items of a combo box's list.
std::vector<std::string> DialogComboItems(HWND dialog, int id);
