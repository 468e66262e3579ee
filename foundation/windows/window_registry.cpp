/*
 * Keeps the window objects in one singly linked list, finds them by handle or kind, and runs
 * callbacks over them. CreateWindowObject is the usual way in: it appends a node, marks the object
 * as being created so that FindWindowObject can answer early messages, then stores the handle and
 * builds the controls. Removal takes the node out before the object is destroyed. Callbacks may
 * close windows, so Walk checks the list again after each one. The list head, the creation mark,
 * the cursor window and the child count are plain globals without a lock.
 */
#include "foundation/windows/window_registry.h"

#include <new>

#include "foundation/util/memory_pool.h"

#include "foundation/windows/cursors.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_hold.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window.h"

namespace {

WindowNode* g_head = nullptr;
// Null except while a system window is being created.
Window* g_beingCreated = nullptr;
HWND g_cursorWindow = nullptr;
int g_mdiChildCount = 0;

// Returns the address of the pointer that leads to the node, so unlinking the first node needs no
// special case. The argument is only compared, not read through, so a node already freed may be
// asked about.
WindowNode** SlotOf(const WindowNode* node) {
    for (WindowNode** slot = &g_head; *slot; slot = &(*slot)->next) {
        if (*slot == node) return slot;
    }
    return nullptr;
}

// The node is unlinked and freed before the object is deleted, so a destructor that searches the
// list no longer finds its own object. The slot must hold a node.
void DeleteNode(WindowNode** slot) {
    WindowNode* node = *slot;
    *slot = node->next;
    Window* window = node->window;
    WindowListFreeNode(node);
    delete window;
}

}  // namespace

// Nodes are blocks of pool A.
WindowNode* WindowListAdd(std::size_t) {
    void* block = nullptr;
    try {
        block = PoolA().Alloc(sizeof(WindowNode));
    } catch (...) {  // out of memory with a recovery point armed: no window, like a null block
        block = nullptr;
    }
    if (!block) return nullptr;
    // The window stays null until the caller fills it in, which is why the searches test it before
    // use.
    auto* node = new (block) WindowNode{nullptr, nullptr};
    WindowNode** slot = &g_head;
    while (*slot) slot = &(*slot)->next;
    *slot = node;
    return node;
}

// Gives back the block only; a node still linked must be taken out of the list first.
void WindowListFreeNode(WindowNode* node) { PoolA().Free(node); }
WindowNode** WindowListHead() { return &g_head; }

void WindowListDelete(Window* window) {
    for (WindowNode** slot = &g_head; *slot; slot = &(*slot)->next) {
        if ((*slot)->window == window) {
            // The search must stop here: the deletion may have changed the list under the loop.
            DeleteNode(slot);
            return;
        }
    }
}

void WindowListDeleteByHwnd(HWND hwnd) {
    for (WindowNode** slot = &g_head; *slot; slot = &(*slot)->next) {
        if ((*slot)->window && (*slot)->window->Handle() == hwnd) {
            DeleteNode(slot);
            return;
        }
    }
}

void WindowListUnlink(WindowNode* node) {
    if (WindowNode** slot = SlotOf(node)) {
        *slot = node->next;
        WindowListFreeNode(node);
    }
}

int WindowListContains(const WindowNode* node) { return SlotOf(node) ? 1 : 0; }

bool ReplaceWindowObject(Window* old, Window* replacement) {
    if (!old || !replacement || old == replacement || !old->Handle()) return false;
    for (WindowNode* n = g_head; n; n = n->next) {
        if (n->window != old) continue;
        // The old object must still be alive here, as its window and controls are read from it.
        // Reusing its node keeps the place in creation order.
        replacement->TakeSystemWindowFrom(old);
        replacement->SetControls(old->Controls());
        n->window = replacement;
        return true;
    }
    return false;
}

Window* FindWindowObject(HWND hwnd) {
    // A null handle would otherwise match a listed object that has no system window yet.
    if (!hwnd) return nullptr;
    for (WindowNode* n = g_head; n; n = n->next) {
        if (n->window && n->window->Handle() == hwnd) return n->window;
    }
    // Only the object this thread is creating right now may claim an unknown handle, so a
    // message of some other new window never reaches a half-built object.
    if (g_beingCreated && !g_beingCreated->Handle()) return g_beingCreated;
    return nullptr;
}

void SetWindowBeingCreated(Window* window) { g_beingCreated = window; }

HWND CreateWindowObject(Window* object, std::uint16_t kind, ControlDescriptor* controls,
                        const std::function<HWND()>& create) {
    WindowNode* node = WindowListAdd(sizeof(WindowNode));
    // The function owns the object from the call on, so it is deleted even when nothing was
    // created.
    if (!node) {
        delete object;
        return nullptr;
    }
    node->window = object;
    object->SetKind(kind);
    // Handling a message of the new window may create another one; the outer mark is put back
    // afterwards so that both creations find their own object.
    Window* outer = g_beingCreated;
    g_beingCreated = object;
    const HWND hwnd = create();
    g_beingCreated = outer;
    if (!hwnd || !IsWindow(hwnd)) {
        // The object may already have been deleted by its own WM_DESTROY.
        if (WindowListContains(node)) WindowListDelete(object);
        return nullptr;
    }
    // Dispatch has usually stored the handle already. Handle and controls must both be set before
    // CreateControls, which otherwise returns at once.
    object->SetHandle(hwnd);
    object->SetControls(controls);
    object->CreateControls();
    return hwnd;
}

namespace {

int Walk(std::uint16_t kind, Window* skip, void* argument, WindowCallback callback, bool viewsOnly) {
    int result = 0;
    WindowNode* node = g_head;
    while (node) {
        // Read before the callback, which may delete the current node. A window appended while the
        // last node is being visited is therefore not reached.
        WindowNode* next = node->next;
        Window* w = node->window;
        if (w && w != skip && (kind == 0 || w->Kind() == kind) && (!viewsOnly || w->UsesGraphicsAssist())) {
            result = callback(w, argument);
            // With callback answers 1, 1, 0 the walk stops at the third window and returns 0.
            if (result == 0) break;
        }
        if (next && !WindowListContains(next)) break;  // the callback closed the next window
        node = next;
    }
    return result;
}

}  // namespace

void ForEachWindowOfKind(std::uint16_t kind, Window* skip, void* argument, WindowCallback callback) {
    Walk(kind, skip, argument, callback, false);
}

int ForEachViewWindow(std::uint16_t kind, Window* skip, void* argument, WindowCallback callback) {
    return Walk(kind, skip, argument, callback, true);
}

namespace {
// The argument is a flag in the shape of a pointer: null disables, anything else enables. The
// constant 1 keeps the walk going.
int EnableOne(Window* w, void* enable) {
    if (w->Handle()) EnableWindow(w->Handle(), enable ? TRUE : FALSE);
    return 1;
}
int CursorOne(Window* w, void* name) {
    w->SetCursorByName(*static_cast<const std::string*>(name));
    return 1;
}
}  // namespace

void DisableAllWindows() { ForEachWindowOfKind(0, nullptr, nullptr, EnableOne); }
void EnableAllWindows() {
    // A modal dialog ending while one window holds the input gives it back to that window.
    if (GetInputHolder()) {
        HoldInputAgain();
        return;
    }
    ForEachWindowOfKind(0, nullptr, reinterpret_cast<void*>(1), EnableOne);
}

void DisableChildWindows() { ForEachViewWindow(0, nullptr, nullptr, EnableOne); }
void EnableChildWindows() { ForEachViewWindow(0, nullptr, reinterpret_cast<void*>(1), EnableOne); }

void SetWindowsCursor(std::uint16_t kind, const std::string& name) {
    // Callbacks take a non-const pointer; the copy also stays unchanged until the walk ends.
    std::string copy = name;
    ForEachViewWindow(kind, nullptr, &copy, CursorOne);
}

void SelectToolButton(int id) {
    static const std::uint16_t kPanels[] = {kKindToolsPanel, kKindTopBar, kKindInfoPanel, kKindConstraintsPanel,
                                            kKindMaterials};
    // Only the first window of each of these kinds is treated, and a panel that does not exist is
    // passed over; Channel windows can be several, so they get a walk.
    for (std::uint16_t kind : kPanels) {
        if (Window* panel = FindWindowOfKind(kind)) UncheckOtherToolButtons(panel->Handle(), id);
    }
    // A lambda that captures nothing converts to the plain function pointer, so the id travels
    // through the argument.
    ForEachWindowOfKind(kKindChannel, nullptr, &id, [](Window* w, void* keep) {
        UncheckOtherToolButtons(w->Handle(), *static_cast<int*>(keep));
        return 1;
    });
}

void CancelMouseDrag() { SetInputStateWord(0); }

Window* FindWindowOfKind(std::uint16_t kind) {
    for (WindowNode* n = g_head; n; n = n->next) {
        if (n->window && n->window->Kind() == kind) return n->window;
    }
    return nullptr;
}

void InvalidateWindowsOfKind(std::uint16_t kind) {
    for (WindowNode* n = g_head; n; n = n->next)
        if (n->window && n->window->Kind() == kind && n->window->Handle())
            InvalidateRect(n->window->Handle(), nullptr, FALSE);
}

HWND GetCursorWindow() { return g_cursorWindow; }
void SetCursorWindow(HWND hwnd) { g_cursorWindow = hwnd; }
int GetMdiChildCount() { return g_mdiChildCount; }
void SetMdiChildCount(int count) { g_mdiChildCount = count; }
