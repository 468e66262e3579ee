// The Channel window as far as start-up needs it: the receiver of the CHANNEL settings,
// which set the undo depth of every undo stack.
#pragma once

#include "foundation/windows/window.h"

class ChannelWindow : public Window {
public:
    ChannelWindow() { SetKind(kKindChannel); }
    // Reads section CHANNEL: UndoLevels (default 5), stored negated (never reached) when
    // UnlimitedUndo is "ON".
    void LoadChannelSettings();
};

// The undo depth limit of every undo stack (negative: unlimited).
int GetUndoLimit();
