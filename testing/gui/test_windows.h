// Window objects and helpers shared by the program's GUI tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/windows/app_handles.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"

// A window that records what reaches its operations.
class RecordingWindow : public Window {
public:
    explicit RecordingWindow(bool document = false) : document_(document) {}
    void OnCommand(DlgMessage* m) override { commands.push_back(*m); }
    void OnKey(int key) override { keys.push_back(key); }
    void OnMouseDown() override { ++mouseDowns; }
    void OnMouseUp() override { ++mouseUps; }
    void OnMouseMove() override { ++mouseMoves; }
    bool UsesGraphicsAssist() override { return document_; }

    std::vector<DlgMessage> commands;
    std::vector<int> keys;
    int mouseDowns = 0, mouseUps = 0, mouseMoves = 0;

private:
    bool document_;
};

// A registered "WndClass" window of the given kind (and controls), shown, 300 x 200 client.
HWND MakePanel(Window* object, std::uint16_t kind, ControlDescriptor* controls = nullptr);
// A registered MDI document window (Direction class) of the given kind; made the active child.
HWND MakeDocument(Window* object, std::uint16_t kind);
// Destroys every registered window (between tests).
void DestroyAllRegistered();
// Pumps pending messages of this thread (bounded).
void Pump();

// Runs `body`, which may open modal dialogs, while a timer answers them: each dialog that
// shows up is handed once to `answer` with its caption (null: every dialog is cancelled);
// a dialog that `answer` leaves open is cancelled on the next ticks. Answers the captions
// of the dialogs seen, in order.
using DialogAnswer = std::function<void(HWND dialog, const std::string& caption)>;
std::vector<std::string> RunWithDialogs(const std::function<void()>& body, const DialogAnswer& answer = nullptr);
// Sends a button click to a dialog.
void ClickDialogButton(HWND dialog, int id);

// The command ids of a menu's items, its submenus' items in place, in menu order
// (separators left out); of a menu resource of the program by its name.
std::vector<int> MenuCommandIds(HMENU menu);
std::vector<int> MenuResourceIds(const char* name);
