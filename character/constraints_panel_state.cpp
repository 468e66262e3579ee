/*
 * Keeps the panel's window pointer, position and shown value in file-level variables that start
 * null or zero; each setter changes its own part and leaves the others as they were.
 */
#include "character/constraints_panel_state.h"

namespace {

void* g_window = nullptr;
std::int16_t g_x = 0, g_y = 0;
int g_shown = 0;

}  // namespace

void* GetConstraintsPanelWindow() {
    return g_window;
}
void SetConstraintsPanelWindow(void* window) {
    g_window = window;
}

void GetConstraintsPanelPos(std::int16_t* x, std::int16_t* y) {
    *x = g_x;
    *y = g_y;
}
void SetConstraintsPanelPos(std::int16_t x, std::int16_t y) {
    g_x = x;
    g_y = y;
}
int GetConstraintsPanelShown() {
    return g_shown;
}
void SetConstraintsPanelShown(int shown) {
    g_shown = shown;
}
