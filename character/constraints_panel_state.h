// What the frame keeps of the Constraints panel between sessions: its remembered position,
// its shown state and, while it is open, its window. The panel itself is a window of the
// Character window's code; the frame's settings and tool buttons only need this record.
#pragma once

#include <cstdint>

// The open panel's window handle, or null.
void* GetConstraintsPanelWindow();
void SetConstraintsPanelWindow(void* window);

void GetConstraintsPanelPos(std::int16_t* x, std::int16_t* y);
void SetConstraintsPanelPos(std::int16_t x, std::int16_t y);
int GetConstraintsPanelShown();
void SetConstraintsPanelShown(int shown);
