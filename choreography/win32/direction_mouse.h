// The Direction window's commands that the mouse side brings to its command table: Twin View
// and Quad View.
#pragma once

struct DirectionCommand;

void TwinViewCommand(const DirectionCommand& command);
void QuadViewCommand(const DirectionCommand& command);
