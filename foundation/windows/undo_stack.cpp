/*
 * Keeps undo and redo commands in two singly linked lists threaded through the commands' own next
 * pointers. A push hands the command over to the stack, which deletes it when it is dropped,
 * cleared or the stack ends; a pop hands it back to the caller. The count and the depth limit
 * concern the undo list alone.
 */
#include "foundation/windows/undo_stack.h"

namespace {
int g_depthLimit = 5;

void DeleteList(UndoCommand** top) {
    while (UndoCommand* c = *top) {
        *top = c->next;
        delete c;
    }
}
}  // namespace

int GetUndoDepthLimit() { return g_depthLimit; }
void SetUndoDepthLimit(int limit) { g_depthLimit = limit; }

UndoStack::~UndoStack() {
    ClearUndo();
    ClearRedo();
}

void UndoStack::PushUndo(UndoCommand* command, bool clearRedo) {
    if (!command) return;
    // Linked before the trimming but counted after it, so count_ covers just the older commands
    // and the loop ends before it could delete this one.
    command->next = undoTop_;
    undoTop_ = command;
    // "While at or above" rather than "equal": a limit lowered below the current count
    // still bounds the history. Limit 0 keeps nothing.
    if (g_depthLimit >= 0) {
        while (count_ > 0 && count_ >= g_depthLimit) DropOldest();
        if (g_depthLimit == 0) {
            undoTop_ = command->next;
            delete command;
            if (clearRedo) ClearRedo();
            return;
        }
    }
    ++count_;
    if (clearRedo) ClearRedo();
}

void UndoStack::PushRedo(UndoCommand* command) {
    if (!command) return;
    command->next = redoTop_;
    redoTop_ = command;
}

UndoCommand* UndoStack::PopUndo() {
    UndoCommand* c = undoTop_;
    if (!c) return nullptr;
    undoTop_ = c->next;
    c->next = nullptr;
    if (count_ > 0) --count_;
    return c;
}

UndoCommand* UndoStack::PopRedo() {
    UndoCommand* c = redoTop_;
    if (!c) return nullptr;
    redoTop_ = c->next;
    c->next = nullptr;
    return c;
}

// Walks by the address of each link, so a list of one command resets undoTop_ itself without a
// special case.
void UndoStack::DropOldest() {
    if (!undoTop_) return;
    UndoCommand** link = &undoTop_;
    while ((*link)->next) link = &(*link)->next;
    delete *link;
    *link = nullptr;
    if (count_ > 0) --count_;
}

void UndoStack::ClearUndo() {
    DeleteList(&undoTop_);
    count_ = 0;
}

void UndoStack::ClearRedo() { DeleteList(&redoTop_); }
