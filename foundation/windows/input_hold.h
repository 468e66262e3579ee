// One window taking all the input (the Material window while its preview runs): the frame
// and every other registered window are disabled until the hold ends, when all are enabled
// again. A modal dialog opened meanwhile disables every window as ever; as it closes,
// EnableAllWindows gives the input back to the holding window alone.
#pragma once

#include "foundation/windows/win32.h"

class InputHold {
public:
    explicit InputHold(HWND keep);
    ~InputHold();
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;
};

// Disables again what was enabled while a hold is in place (a window opened meanwhile, a
// dialog that enabled its owner) and enables the holding window; nothing without a hold.
void HoldInputAgain();
// The holding window, or null.
HWND GetInputHolder();
