/*
 * Turns the CHANNEL profile section into one signed number, the undo depth limit.
 */
#include "foundation/app/channel_window.h"

#include <string>

#include "foundation/windows/profile.h"
#include "foundation/windows/undo_stack.h"

void ChannelWindow::LoadChannelSettings() {
    int levels = 5;
    GetProfileInt("CHANNEL", "UndoLevels", "5", &levels);
    std::string unlimited;
    GetProfileString("CHANNEL", "UnlimitedUndo", "OFF", &unlimited);
    // With UndoLevels 8, exactly "ON" passes -8; other text passes 8.
    SetUndoDepthLimit(unlimited == "ON" ? -levels : levels);
}

int GetUndoLimit() { return GetUndoDepthLimit(); }
