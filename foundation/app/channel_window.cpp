#include "foundation/app/channel_window.h"

#include <string>

#include "foundation/windows/profile.h"

namespace {
int g_undoLimit = 5;
}  // namespace

void ChannelWindow::LoadChannelSettings() {
    int levels = 5;
    GetProfileInt("CHANNEL", "UndoLevels", "5", &levels);
    std::string unlimited;
    GetProfileString("CHANNEL", "UnlimitedUndo", "OFF", &unlimited);
    g_undoLimit = unlimited == "ON" ? -levels : levels;
}

int GetUndoLimit() { return g_undoLimit; }
