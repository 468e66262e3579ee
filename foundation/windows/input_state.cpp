/*
 * Keeps the input-state word and the tool mode for the whole program, and works out what a button
 * message would set. ButtonInputState only computes; a caller stores its result with
 * SetInputStateWord.
 */
#include "foundation/windows/input_state.h"

namespace {
std::uint32_t g_inputState = 0;
int g_toolMode = 0;
}  // namespace

std::uint32_t ButtonInputState(ButtonEvent event, std::uint32_t keys) {
    const bool shift = keys & kMouseShift;
    std::uint32_t state = 0;
    switch (event) {
        case ButtonEvent::LeftDown:
        case ButtonEvent::LeftUp:
            // 0x24 is kInputLeft with kInputShift. A release gives the same bits as a press, so
            // the word alone does not tell them apart. Shift with a right double click gives 0x01
            // + 0x04 + 0x08 = 0x0D.
            state = shift ? 0x24 : 0x20;
            break;
        case ButtonEvent::LeftDouble:
            state = shift ? 0x2C : 0x28;
            break;
        case ButtonEvent::RightDown:
        case ButtonEvent::RightUp:
            state = shift ? 0x05 : 0x01;
            break;
        case ButtonEvent::RightDouble:
            state = shift ? 0x0D : 0x09;
            break;
    }
    if (keys & kMouseControl) state |= kInputCtrl;
    // A press (not a release) also notes the other button when it is still held.
    const bool left = event == ButtonEvent::LeftDown || event == ButtonEvent::LeftDouble;
    const bool right = event == ButtonEvent::RightDown || event == ButtonEvent::RightDouble;
    if (left && (keys & kMouseRight)) state |= kInputRight;
    if (right && (keys & kMouseLeft)) state |= kInputLeft;
    return state;
}

std::uint32_t GetInputStateWord() { return g_inputState; }
void SetInputStateWord(std::uint32_t state) { g_inputState = state; }
int GetToolMode() { return g_toolMode; }
void SetToolMode(int mode) { g_toolMode = mode; }
