// The Direction window's commands and keys as two tables. DirectionWindow::OnCommand and
// OnKey only look a row up, so each command id and each key of the window has exactly one
// row, and a part of the window that brings its own commands adds one line per id (a
// handler in its own file) to the table in direction_commands.cpp.
#pragma once

#include <cstdint>
#include <vector>

class DirectionWindow;
struct DlgMessage;

// A command as its handler gets it.
struct DirectionCommand {
    DirectionWindow* window;
    DlgMessage* message;  // as received: the notification code, the control's handle
    int id;
    bool alternative;     // the right button (notification 1) or Shift: the command's other use
    bool ctrl;            // Ctrl held
};
using DirectionCommandHandler = void (*)(const DirectionCommand& command);

// A row may say when its menu item can do anything (null: always); the item is grayed
// otherwise.
using DirectionCommandEnabled = bool (*)();
struct DirectionCommandRow {
    int id;
    DirectionCommandHandler handler;
    DirectionCommandEnabled enabled = nullptr;
};

// What a key row asks of the modifiers; a key's rows are tried in order and the first that
// matches runs.
enum DirectionKeyModifiers : std::uint8_t {
    kKeyAny,        // whatever is held: the key's last row
    kKeyCtrl,       // Ctrl held
    kKeyShift,      // Shift held
    kKeyCtrlShift,  // both held
    kKeyNoCtrl,     // Ctrl not held
};
using DirectionKeyAction = void (*)(DirectionWindow* window);

// A key either presses a button or runs a menu command (`command`: the button is checked on
// its panel first when `button` is set), or runs `action`.
struct DirectionKeyRow {
    int key;
    std::uint8_t modifiers;
    int command;
    bool button;
    DirectionKeyAction action;
};

// Runs the command of a WM_COMMAND message as the Direction window does: a right click
// counts as the right button for the command's length; in help mode the command's help is
// shown instead and help mode ends. False when the window has no row for the id.
bool RunDirectionCommand(DirectionWindow* window, DlgMessage* message);
// Runs the first matching row of the key; false when there is none.
bool RunDirectionKey(DirectionWindow* window, int virtualKey);
// True when the window has a row for the command (menu items without one are grayed).
bool HasDirectionCommand(int id);
// Grays the frame menu's items that have no row, or whose row says they can do nothing now,
// and enables the others that have a say. Run after every command and key of the window;
// an edit made otherwise (by the mouse) runs it too.
void UpdateDirectionMenuItems();

// The tables, for the tests that walk them.
const std::vector<DirectionCommandRow>& DirectionCommandRows();
const std::vector<DirectionKeyRow>& DirectionKeyRows();

// Tool modes of the Direction window's tool buttons.
enum : int {
    kDirectionToolAdd = 1,
    kDirectionToolAddPermanent = 2,
    kDirectionToolAlpha = 3,
    kDirectionToolGamma = 5,
    kDirectionToolMagnitude = 10,
    kDirectionToolEdit = 11,
    kDirectionToolMove = 14,
    kDirectionToolRender = 19,
    kDirectionToolPreview = 20,
    kDirectionToolTurn = 25,
    kDirectionToolZoom = 26,
};
// Selects the tool of a button: the other tool buttons unchecked, the tool's cursor on the
// windows it applies to, the mode set.
void SelectDirectionTool(int buttonId, int mode);
// The status hint of a tool mode (string 400 + mode), "" for modes without one.
int DirectionToolHintId(int mode);
