// A window's multi-level undo history: two lists of command objects, the undo list
// bounded by one depth limit shared by every stack (negative: unbounded).
#pragma once

#include <cstdint>
#include <string>

class Window;

// One edit that can be undone and redone. The commands are the list nodes themselves,
// so a command is on at most one list at a time.
class UndoCommand {
public:
    UndoCommand() = default;
    virtual ~UndoCommand() = default;
    UndoCommand(const UndoCommand&) = delete;
    UndoCommand& operator=(const UndoCommand&) = delete;

    // Undoes the edit on `window`; answers the command that redoes it (itself, a new
    // command, or null when nothing can be redone).
    virtual UndoCommand* Undo(Window* window) = 0;
    // Redoes the edit; answers the command that undoes it again (itself, a new one, or null).
    virtual UndoCommand* Redo(Window* window) = 0;
    // The short name shown in the menu ("Move", "Scale", ...).
    virtual void GetName(std::string* name) = 0;

    UndoCommand* next = nullptr;
};

// The depth limit of every undo stack (negative: unbounded).
int GetUndoDepthLimit();
void SetUndoDepthLimit(int limit);

class UndoStack {
public:
    UndoStack() = default;
    ~UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    // Links `command` on top of the undo list, dropping the oldest commands while the
    // list is at the depth limit; clears the redo list when asked.
    void PushUndo(UndoCommand* command, bool clearRedo);
    // Links `command` on top of the redo list (no limit).
    void PushRedo(UndoCommand* command);
    // Unlinks the top of a list; null when it is empty.
    UndoCommand* PopUndo();
    UndoCommand* PopRedo();
    // Deletes the oldest command of the undo list.
    void DropOldest();
    void ClearUndo();
    void ClearRedo();

    std::uint16_t Count() const { return count_; }
    UndoCommand* UndoTop() const { return undoTop_; }
    UndoCommand* RedoTop() const { return redoTop_; }

private:
    std::uint16_t count_ = 0;
    UndoCommand* undoTop_ = nullptr;
    UndoCommand* redoTop_ = nullptr;
};
