// The registry of window objects, keyed by window handle, in creation order, and the
// walks over it that windows use to tell each other of a change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/windows/win32.h"

class Window;
struct ControlDescriptor;

struct WindowNode {
    Window* window;
    WindowNode* next;
};

// Appends a new empty node; null when out of memory (nothing appended).
WindowNode* WindowListAdd(std::size_t size);
void WindowListFreeNode(WindowNode* node);
WindowNode** WindowListHead();
// Unlinks the object's node and deletes the object; nothing when not listed.
void WindowListDelete(Window* window);
void WindowListDeleteByHwnd(HWND hwnd);
// Unlinks and frees the node without touching its object.
void WindowListUnlink(WindowNode* node);
int WindowListContains(const WindowNode* node);

// Puts `replacement` in the place of `old` in the list and gives it old's system window;
// `old` is left unlisted and without a window (the caller releases and deletes it). The
// replacement must come from operator new and not be listed yet. False when old is not
// listed or has no window (nothing changes).
bool ReplaceWindowObject(Window* old, Window* replacement);

// The object of a handle; while a window is being created, the object marked as being
// created answers for the messages that arrive before CreateWindowEx returns.
Window* FindWindowObject(HWND hwnd);
// Marks (or, with null, unmarks) the object whose system window is being created.
void SetWindowBeingCreated(Window* window);

// Registers `object`, creates its system window with `create` (which returns the handle),
// stores handle, kind and controls and creates the controls. On failure the object is
// deleted and null returned. The object must come from operator new.
HWND CreateWindowObject(Window* object, std::uint16_t kind, ControlDescriptor* controls,
                        const std::function<HWND()>& create);

using WindowCallback = int (*)(Window* window, void* argument);
// Calls back every object of `kind` (0 = all) but `skip`, in creation order, until a
// callback answers 0. A callback may close windows: the walk ends when the window that
// was next is gone.
void ForEachWindowOfKind(std::uint16_t kind, Window* skip, void* argument, WindowCallback callback);
// The same over document windows only; answers the last callback result (0 when none ran).
int ForEachViewWindow(std::uint16_t kind, Window* skip, void* argument, WindowCallback callback);

void DisableAllWindows();
void EnableAllWindows();
void DisableChildWindows();
void EnableChildWindows();
// Sets the named cursor on every document window of the kind (0 = all).
void SetWindowsCursor(std::uint16_t kind, const std::string& name);
// Unchecks the other tool buttons of the Tools panel, TopBar, Info panel, Constraints
// panel and Materials window, then of every Channel window, keeping `id`.
void SelectToolButton(int id);
// Clears the input state before a modal dialog or message box.
void CancelMouseDrag();
// The first registered object of a kind, or null.
Window* FindWindowOfKind(std::uint16_t kind);
// Every window of a kind is drawn again at its next paint.
void InvalidateWindowsOfKind(std::uint16_t kind);

// The handle of the last window that received WM_SETCURSOR through the dispatcher.
HWND GetCursorWindow();
void SetCursorWindow(HWND hwnd);
// MDI children alive (kept by the MDI client's procedure).
int GetMdiChildCount();
void SetMdiChildCount(int count);
