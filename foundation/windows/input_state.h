// The program-wide input-state word that the mouse and key handlers keep, and the pure
// rules that compute it, so the tools can read which buttons and keys are held.
#pragma once

#include <cstdint>

enum InputStateBits : std::uint32_t {
    kInputRight = 0x01,
    kInputCtrl = 0x02,
    kInputShift = 0x04,
    kInputDouble = 0x08,
    kInputLeft = 0x20,
};

// Button events the window base class turns into an input state.
enum class ButtonEvent { LeftDown, LeftUp, LeftDouble, RightDown, RightUp, RightDouble };

// Modifier bits as the system reports them with a mouse message (wParam).
enum MouseKeyBits : std::uint32_t {
    kMouseLeft = 0x0001,
    kMouseRight = 0x0002,
    kMouseShift = 0x0004,
    kMouseControl = 0x0008,
};

// The input state a button message sets before the window's mouse handler runs.
std::uint32_t ButtonInputState(ButtonEvent event, std::uint32_t mouseKeys);

// The global word itself.
std::uint32_t GetInputStateWord();
void SetInputStateWord(std::uint32_t state);

// A draw button's right click arrives as notification 1: the right button counts as held
// while `run` carries out the button's command (and is let go after, unless it was held).
template <typename Run>
void RunButtonCommand(int notifyCode, Run run) {
    const bool right = notifyCode == 1 && !(GetInputStateWord() & kInputRight);
    if (right) SetInputStateWord(GetInputStateWord() | kInputRight);
    run();
    if (right) SetInputStateWord(GetInputStateWord() & ~kInputRight);
}

// The tool mode of the document windows; 9 is help mode, where no mouse handler runs.
constexpr int kHelpToolMode = 9;
int GetToolMode();
void SetToolMode(int mode);
