/*
 * Supplies a window object's default reactions to messages, its GDI drawing calls, and free
 * functions for MDI children, menus, status hints and help. Button and key messages first update
 * the shared input state, then reach the tool hooks or OnKey; the base OnKey and OnCommand pass
 * their input on to the active child, found through one stored handle. Pens and brushes chosen
 * through the setters stay selected in the device context until the next setter replaces and
 * deletes them. Tool and control hints share one record of the last target, so repeated calls do
 * not rewrite the status bar. Help mode saves the tool mode and cursor name, and gives them back
 * after one command is explained.
 */
#include "foundation/windows/window.h"

#include <strings.h>

#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/code_page.h"
#include "foundation/util/host_files.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/program_folder.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/command_text.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "resources/resource_ids.h"

namespace {
// Only the handle is kept; the object is looked up on each use, so no object pointer can go stale
// here.
HWND g_activeChild = nullptr;
// The window or control whose hint was written last. ClearStatusHint stores the status bar's own
// handle here as its mark for "blanked".
HWND g_lastHintWindow = nullptr;
// Compared together with the window, since one window may give another hint in another tool mode.
// -1 is the reset value.
int g_lastHintToolMode = -1;
// Tool mode and cursor name from before help mode, kept for EndHelpMode.
int g_savedToolMode = 0;
std::string g_savedCursorName;
}  // namespace

Window::Window() = default;

// The pool may answer null, which a plain operator new must not return, so that case becomes
// bad_alloc.
void* Window::operator new(std::size_t size) {
    if (void* p = PoolA().Alloc(size)) return p;
    throw std::bad_alloc();
}

void* Window::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return PoolA().Alloc(size);
    } catch (...) {  // the pool throws while a recovery point is armed
        return nullptr;
    }
}

void Window::operator delete(void* p) noexcept { PoolA().Free(p); }

// Selecting the stock pen and brush makes ReplaceObject delete the ones still held by the device
// context. An object that gave its window away in TakeSystemWindowFrom has a null dc_ and skips
// this, so the new owner's pen and brush survive.
Window::~Window() {
    if (cursor_) DestroyCursor(cursor_);
    if (dc_) {
        ReplaceObject(static_cast<HPEN>(GetStockObject(NULL_PEN)));
        ReplaceObject(static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH)));
    }
}

HCURSOR Window::GetCursor() { return cursor_; }
void Window::OnMouseDown() {}
void Window::OnMouseUp() {}
void Window::OnMouseMove() {}

// Keys and commands typed into a panel reach the active document window, unless that
// window is this one (which would call itself forever).
void Window::OnKey(int virtualKey) {
    Window* active = GetActiveChildWindow();
    if (active && active != this) active->OnKey(virtualKey);
}

void Window::OnCommand(DlgMessage* message) {
    Window* active = GetActiveChildWindow();
    if (active && active != this) active->OnCommand(message);
}

// The input state and position are stored before the hook runs, so OnMouseDown and OnMouseUp can
// read them from there. In help mode both are still stored, but no hook is called. The casts to
// short keep the sign: a low word of 0xFFFE becomes x = -2, as happens when the mouse is captured
// and left of the window.
void Window::ButtonMessage(DlgMessage* message, int event, bool down) {
    SetInputStateWord(ButtonInputState(static_cast<ButtonEvent>(event), static_cast<std::uint32_t>(message->wParam)));
    mouseX_ = static_cast<short>(LOWORD(message->lParam));
    mouseY_ = static_cast<short>(HIWORD(message->lParam));
    if (GetToolMode() != kHelpToolMode) {
        if (down) {
            OnMouseDown();
        } else {
            OnMouseUp();
        }
    }
}

void Window::OnLButtonDblClk(DlgMessage* m) { ButtonMessage(m, static_cast<int>(ButtonEvent::LeftDouble), true); }
void Window::OnRButtonDblClk(DlgMessage* m) { ButtonMessage(m, static_cast<int>(ButtonEvent::RightDouble), true); }
void Window::OnLButtonDown(DlgMessage* m) { ButtonMessage(m, static_cast<int>(ButtonEvent::LeftDown), true); }
void Window::OnRButtonDown(DlgMessage* m) { ButtonMessage(m, static_cast<int>(ButtonEvent::RightDown), true); }

void Window::OnLButtonUp(DlgMessage* m) {
    ButtonMessage(m, static_cast<int>(ButtonEvent::LeftUp), false);
    // Cleared after the hook has run, so OnMouseUp still works with the state ButtonInputState
    // made for this event.
    SetInputStateWord(GetInputStateWord() & ~kInputLeft);
}

void Window::OnRButtonUp(DlgMessage* m) {
    ButtonMessage(m, static_cast<int>(ButtonEvent::RightUp), false);
    SetInputStateWord(GetInputStateWord() & ~kInputRight);
}

// The Shift bit is recorded on its own key message and read back when F1 arrives. F1, Shift and
// Ctrl end here; other keys go on to OnKey.
void Window::OnKeyDown(int virtualKey) {
    if (virtualKey == VK_SHIFT) SetInputStateWord(GetInputStateWord() | kInputShift);
    if (virtualKey == VK_CONTROL) SetInputStateWord(GetInputStateWord() | kInputCtrl);
    if (virtualKey == VK_F1) {
        if (GetInputStateWord() & kInputShift) {
            BeginHelpMode();
        } else if (!ShowHelpFinder(IDS_HELP_FILE)) {
            MessageBoxRes(IDS_HELP_NOT_FOUND, 0, GetFrameWindow(), IDS_PROGRAM_TITLE);
        }
        return;
    }
    if (virtualKey != VK_SHIFT && virtualKey != VK_CONTROL) OnKey(virtualKey);
}

void Window::OnKeyUp(int virtualKey) {
    if (virtualKey == VK_SHIFT) SetInputStateWord(GetInputStateWord() & ~kInputShift);
    if (virtualKey == VK_CONTROL) SetInputStateWord(GetInputStateWord() & ~kInputCtrl);
}

void Window::OnPaint() {
    // Comes before drawing because the colours made by PaletteColor are matched against the
    // palette realized in the device context.
    RealizePalette();
    Redraw(0);
}

void Window::OnSize() { RepositionOwnControls(this); }

void Window::OnMove() {
    RECT r;
    // Asks for the screen rectangle, frame included; when the call fails the old position stays.
    if (hwnd_ && GetWindowRect(hwnd_, &r)) {
        screenLeft_ = r.left;
        screenTop_ = r.top;
    }
}

void Window::OnDrawItem(DlgMessage*) {}
void Window::ClearDocument() {}

void Window::OnGetMinMaxInfo(DlgMessage* message) {
    auto* info = reinterpret_cast<MINMAXINFO*>(message->lParam);
    info->ptMinTrackSize.x = 1;
    info->ptMinTrackSize.y = 1;
}

int Window::CanClose() { return 1; }
void Window::OnFocus(int) {}
void Window::OnMdiActivate(bool, Window*, Window*) {}
void Window::GetToolHint(std::string* hint) { *hint = " "; }

void Window::OnClose() {
    // DestroyWindow sends WM_DESTROY before it returns, and OnDestroy deletes the object, so no
    // member may be touched after this call.
    if (CanClose()) DestroyWindow(hwnd_);
}

void Window::OnDestroy() {
    // Runs while the object is still whole: called from the base destructor, this virtual call
    // would no longer reach a derived class's override.
    ReleaseData();
    WindowListDeleteByHwnd(hwnd_);  // deletes this object
}

namespace {
// Writes both hint fields and does nothing while no status bar is registered. Callers pass " " for
// a blank field.
void SetStatusFields(const std::string& key, const std::string& text) {
    Window* bar = FindWindowOfKind(kKindStatusBar);
    if (!bar) return;
    SetEditBoxText(bar->Handle(), kStatusKeyField, key);
    SetEditBoxText(bar->Handle(), kStatusTextField, text);
}
}  // namespace

void Window::ShowToolHint() {
    // Both must match to skip the write: the same window after a change of tool mode gets its hint
    // again.
    if (g_lastHintWindow == hwnd_ && g_lastHintToolMode == GetToolMode()) return;
    std::string hint;
    GetToolHint(&hint);
    SetStatusFields(" ", hint);
    g_lastHintWindow = hwnd_;
    g_lastHintToolMode = GetToolMode();
}

void Window::OnMenuSelect(WPARAM wParam) {
    const int id = LOWORD(wParam);
    // Ids outside 1001 to 9998 leave the status text as it was; an id inside the range without a
    // string blanks it.
    if (id < 1001 || id > 9998) return;
    std::string text;
    if (!Seam().LoadText(id, &text)) text = " ";
    SetStatusFields(" ", text);
}

void Window::ShowControlHint(HWND parent, int id) {
    HWND control = FindDlgControl(parent, id);
    // A control that was not found gives null and is never taken for a repeat.
    if (control && control == g_lastHintWindow) return;
    // Id 65535 writes nothing, yet its control is still remembered below, so the next different
    // control is seen as a change.
    if (FindWindowOfKind(kKindStatusBar) && id != 65535) {
        std::string hint, key, text;
        if (Seam().LoadText(id, &hint)) {
            SplitHint(hint, &key, &text);
        } else {
            key = " ";
            text = " ";
        }
        SetStatusFields(key, text);
    }
    g_lastHintWindow = control;
}

int Window::Redraw(int) { return 0; }
void Window::ReleaseData() {}
bool Window::ShowsToolHint() { return false; }
bool Window::UsesGraphicsAssist() { return false; }
void Window::OnMeasureItem(DlgMessage*) {}
LRESULT Window::OnCtlColor(DlgMessage*) { return 0; }
// Id 0 makes UpdateUndoMenu skip the item, and a null stack turns Undo, Redo and UpdateUndoMenu
// into calls without effect.
int Window::GetUndoMenuId() { return 0; }
int Window::GetRedoMenuId() { return 0; }
UndoStack* Window::GetUndoStack() { return nullptr; }

// The popped command belongs to this method until it is passed on. Its Undo answers with the
// command for the redo list: if A answers A, A moves over; if A answers B, B is pushed and A
// deleted; if A answers null, A is deleted, nothing can be redone and the result is 0. The redraw
// and menu update happen in all three cases.
int Window::Undo() {
    UndoStack* stack = GetUndoStack();
    if (!stack) return 0;
    UndoCommand* command = stack->PopUndo();
    if (!command) return 0;
    UndoCommand* result = command->Undo(this);
    if (result) stack->PushRedo(result);
    if (result != command) delete command;
    Redraw(0);
    UpdateUndoMenu();
    return result ? 1 : 0;
}

// Mirrors Undo with the lists exchanged: the command's answer goes back to the undo list, and a
// command that did not answer itself is deleted.
int Window::Redo() {
    UndoStack* stack = GetUndoStack();
    if (!stack) return 0;
    UndoCommand* command = stack->PopRedo();
    if (!command) return 0;
    UndoCommand* result = command->Redo(this);
    if (result != command) delete command;
    if (result) stack->PushUndo(result, false);  // the rest of the redo list stays
    Redraw(0);
    UpdateUndoMenu();
    return result ? 1 : 0;
}

void Window::UpdateUndoMenu() {
    UndoStack* stack = GetUndoStack();
    if (!stack) return;
    const HWND menuWindow = GetMenuWindow();
    struct Item {
        int id;
        UndoCommand* top;
        int prefix, suffix;
    };
    // Both rows are read after the stack has changed, so the menu names the commands that would
    // run next.
    const Item items[] = {{GetUndoMenuId(), stack->UndoTop(), IDS_UNDO_PREFIX, IDS_UNDO_KEY},
                          {GetRedoMenuId(), stack->RedoTop(), IDS_REDO_PREFIX, IDS_REDO_KEY}};
    for (const Item& item : items) {
        if (item.id == 0) continue;  // a window with Undo but no Redo item
        std::string name;
        if (item.top) item.top->GetName(&name);
        // The text goes in before the state: ModifyMenu without a grayed flag leaves the item
        // enabled, so graying it earlier would be lost. With an empty list the name is empty and
        // only prefix and suffix remain.
        SetMenuItemText(menuWindow, item.id, ResourceText(item.prefix) + name + ResourceText(item.suffix));
        if (item.top) {
            SetMenuItemEnabled(menuWindow, item.id);
        } else {
            SetMenuItemGrayed(menuWindow, item.id);
        }
    }
}
HWND Window::GetMenuWindow() { return GetFrameWindow(); }

// Expects this object to have no window or device context yet, as both are overwritten. Colours,
// cursor and controls are not carried over, and the window registry is not changed here.
void Window::TakeSystemWindowFrom(Window* other) {
    if (!other || other == this) return;
    hwnd_ = other->hwnd_;
    dc_ = other->dc_;
    state_ = other->state_;
    mouseX_ = other->mouseX_;
    mouseY_ = other->mouseY_;
    screenLeft_ = other->screenLeft_;
    screenTop_ = other->screenTop_;
    // Cleared so that the device context has one owner; otherwise the other object's destructor
    // would swap out the pen and brush now used here.
    other->hwnd_ = nullptr;
    other->dc_ = nullptr;
}

int Window::IsOnlyWindowOfKind() {
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        // Skips entries without an object and this object itself, so the answer is the same
        // whether or not this one is registered yet.
        if (n->window && n->window != this && n->window->Kind() == kind_) return 0;
    }
    return 1;
}

// ---- Drawing services --------------------------------------------------------------

// Selects a pen or brush and deletes the one it replaces (deleting a stock object does nothing).
void Window::ReplaceObject(HGDIOBJ object) {
    // The new object is owned by this call from the start: without a device context it is deleted
    // at once, so the setters can pass a fresh pen or brush without checking.
    if (!dc_) {
        DeleteObject(object);
        return;
    }
    if (HGDIOBJ old = SelectObject(dc_, object)) DeleteObject(old);
}

// penColor_ keeps the plain RGB value, and only the GDI pen gets the palette-relative form:
// 0x000000FF is stored as it is and becomes 0x020000FF for CreatePen.
void Window::SetPen(COLORREF color) {
    penColor_ = color;
    ReplaceObject(CreatePen(PS_SOLID, 1, PaletteColor(color)));
}

// The width stays 1 because GDI draws this kind of dotted pen only at that width; a wider one
// comes out solid.
void Window::SetDottedPen(COLORREF color) {
    penColor_ = color;
    ReplaceObject(CreatePen(PS_DOT, 1, PaletteColor(color)));
}

void Window::SetWidePen(COLORREF color, int width) {
    penColor_ = color;
    ReplaceObject(CreatePen(PS_SOLID, width, PaletteColor(color)));
}

// penColor_ is left alone, so the returned colour can be handed to SetPen to get a visible pen
// back.
COLORREF Window::SelectNullPen() {
    ReplaceObject(static_cast<HPEN>(GetStockObject(NULL_PEN)));
    return penColor_;
}

void Window::SetBrush(COLORREF color) {
    brushColor_ = color;
    ReplaceObject(CreateSolidBrush(PaletteColor(color)));
}

void Window::SelectHollowBrush() { ReplaceObject(static_cast<HBRUSH>(GetStockObject(HOLLOW_BRUSH))); }
void Window::MoveTo(int x, int y) { MoveToEx(dc_, x, y, nullptr); }
void Window::LineTo(int x, int y) { ::LineTo(dc_, x, y); }
void Window::DrawPolyline(int count, const POINT* points) { Polyline(dc_, points, count); }

// The hollow brush stays selected afterwards. The outline stops short of x1 and y1: from 0 to 10
// it covers pixels 0 to 9.
void Window::DrawRectangle(int x0, int y0, int x1, int y1) {
    SelectHollowBrush();
    Rectangle(dc_, x0, y0, x1, y1);
}

// Fills with the pen colour, not the brush colour, and puts the former pen and brush back. x1 and
// y1 are exclusive: 0 to 10 is passed on as 0 to 11 and fills pixels 0 to 9.
void Window::FillRectangle(int x0, int y0, int x1, int y1) {
    HBRUSH brush = CreateSolidBrush(PaletteColor(penColor_));
    HGDIOBJ oldBrush = SelectObject(dc_, brush);
    HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
    // With the null pen Rectangle leaves out the right and bottom edges: draw one further.
    Rectangle(dc_, x0, y0, x1 + 1, y1 + 1);
    SelectObject(dc_, oldPen);
    SelectObject(dc_, oldBrush);
    // Deleted only after the old brush is selected again, since GDI does not delete a brush still
    // in use by a device context.
    DeleteObject(brush);
}

// Unlike FillRectangle it uses the colour exactly as given, without PaletteColor, and leaves
// penColor_ out of it.
void Window::FillClient(COLORREF color) {
    RECT r;
    GetClientRect(hwnd_, &r);
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ oldBrush = SelectObject(dc_, brush);
    HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
    Rectangle(dc_, r.left, r.top, r.right + 1, r.bottom + 1);
    SelectObject(dc_, oldPen);
    SelectObject(dc_, oldBrush);
    DeleteObject(brush);
}

// The right and bottom of the box are exclusive: x = 10 and r = 3 give 7 to 13, so the circle
// covers columns 7 to 12.
void Window::DrawCircle(int x, int y, int r) { Ellipse(dc_, x - r, y - r, x + r, y + r); }

// Draws without an outline by filling in the pen colour. Afterwards the brush is hollow,
// brushColor_ equals the pen colour, and the pen is a solid one-pixel pen even if a dotted or wide
// one was selected before.
void Window::DrawDisc(int x, int y, int r) {
    const COLORREF pen = SelectNullPen();
    SetBrush(pen);
    DrawCircle(x, y, r);
    SelectHollowBrush();
    SetPen(pen);
}

void Window::DrawRoundRect(int x0, int y0, int x1, int y1, int cw, int ch) { RoundRect(dc_, x0, y0, x1, y1, cw, ch); }
void Window::SetPixel(int x, int y, COLORREF color) { ::SetPixel(dc_, x, y, PaletteColor(color)); }
int Window::GetDrawMode() { return GetROP2(dc_); }
void Window::SetDrawMode(int mode) { SetROP2(dc_, mode); }

// Translates the program's own flag bits. 0x4 (left) wins over 0x8 (right) and 0x20 (top) over
// 0x10 (bottom); with neither bit of a pair the text is centred in that direction. Windows honours
// bottom and vertical centring only for single-line text, so 0x204 gives left, centred in height,
// while 0x4 alone starts at the top.
void Window::DrawTextInRect(const RECT& rect, const std::string& text, unsigned flags) {
    UINT format = 0;
    if (flags & 0x4) {
        format |= DT_LEFT;
    } else if (flags & 0x8) {
        format |= DT_RIGHT;
    } else {
        format |= DT_CENTER;
    }
    if (flags & 0x20) {
        format |= DT_TOP;
    } else if (flags & 0x10) {
        format |= DT_BOTTOM;
    } else {
        format |= DT_VCENTER;
    }
    if (flags & 0x200) format |= DT_SINGLELINE;
    if (flags & 0x400) format |= DT_NOCLIP;
    // DrawTextA takes a writable rectangle, so it gets a copy and the caller's stays constant.
    RECT r = rect;
    SetBkMode(dc_, TRANSPARENT);
    DrawTextA(dc_, text.c_str(), static_cast<int>(text.size()), &r, format);
}

void Window::SetClipRect(const RECT* rect) {
    if (!rect) {
        // A null region removes the clipping, so the whole device context can be drawn on again.
        SelectClipRgn(dc_, nullptr);
        return;
    }
    HRGN region = CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
    SelectClipRgn(dc_, region);
    // SelectClipRgn works with a copy of the region, so this one can go at once.
    DeleteObject(region);
}

void Window::SetTextColor(COLORREF color) { ::SetTextColor(dc_, color); }

void Window::RealizePalette() {
    HPALETTE palette = GetProgramPalette();
    // The palette has to be selected before it can be realized; a null answer from SelectPalette
    // means it was not.
    if (dc_ && palette && SelectPalette(dc_, palette, FALSE)) ::RealizePalette(dc_);
}

// ---- Helpers -------------------------------------------------------------------------

void Window::SetTitle(const std::string& title) { SetWindowTextA(hwnd_, title.c_str()); }

// Nothing is queued: the command has run when this returns. Only the low 16 bits of the id are
// kept, which leaves the notify code in the high word at 0, like a menu choice.
void Window::PostCommand(int id) {
    DlgMessage message;
    message.Set(hwnd_, WM_COMMAND, static_cast<WPARAM>(id & 0xFFFF), 0);
    OnCommand(&message);
}

void Window::SetCursorByName(const std::string& name) {
    // Allowed because cursor_ holds a private copy; cursors from LoadCursor are shared and must
    // not be destroyed, hence the CopyCursor calls below.
    if (cursor_) DestroyCursor(cursor_);
    cursor_ = nullptr;
    cursorName_ = name;
    if (strcasecmp(name.c_str(), "Snooze") == 0) {
        // "Snooze" stands for the system's wait cursor. "WakeUp" loads nothing and leaves cursor_
        // null, and names are compared without regard to case.
        cursor_ = CopyCursor(LoadCursorA(nullptr, IDC_WAIT));
    } else if (strcasecmp(name.c_str(), "WakeUp") != 0) {
        HCURSOR shared = LoadCursorA(GetInstance(), name.c_str());
        // A name without a cursor resource also ends with null, though cursorName_ keeps the name
        // asked for.
        cursor_ = shared ? CopyCursor(shared) : nullptr;
    }
    ApplyCursor();
}

void Window::ApplyCursor() {
    // With no cursor of its own the window leaves the one on screen unchanged.
    if (cursor_) SetCursor(cursor_);
}

void SetMenuItemText(HWND window, int id, const std::string& text) {
    ModifyMenuA(GetMenu(window), id, MF_BYCOMMAND | MF_STRING, id, text.c_str());
}
void SetMenuItemGrayed(HWND window, int id) { EnableMenuItem(GetMenu(window), id, MF_BYCOMMAND | MF_GRAYED); }
void SetMenuItemEnabled(HWND window, int id) { EnableMenuItem(GetMenu(window), id, MF_BYCOMMAND | MF_ENABLED); }

void GetViewName(std::string* name, int view) {
    // Keeps a number outside 0 to 8 from fetching some other string of the table.
    if (view < 0 || view > 8) {
        name->clear();
        return;
    }
    *name = ResourceText(IDS_VIEW_FIRST + view);
}

// ---- MDI helpers -----------------------------------------------------------------------

HWND CreateMdiChild(const char* className, const std::string& title, int x, int y, int width, int height,
                    int showCommand, Window* object) {
    // Minimizing goes in as a style so the child is created that way; maximizing needs the handle
    // and follows once creation has succeeded.
    DWORD style = 0;
    if (showCommand == SW_SHOWMINIMIZED || showCommand == SW_SHOWMINNOACTIVE) style |= WS_MINIMIZE;
    // A view a graphics-assist plug-in may draw keeps its children and siblings out of the
    // plug-in's picture (OpenGL needs both clip styles on a window it draws).
    if (object && object->UsesGraphicsAssist() && (GetGraphicsAssistFlags() & GA_CLIP_CHILDREN))
        style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    MDICREATESTRUCTA create{};
    create.szClass = className;
    // The pointer need only last for the call, as SendMessage returns after the child is created.
    // The object itself is not passed on; it only decides the clip styles.
    create.szTitle = title.c_str();
    create.hOwner = GetInstance();
    create.x = x;
    create.y = y;
    create.cx = width;
    create.cy = height;
    create.style = style;
    auto hwnd = reinterpret_cast<HWND>(SendMessageA(GetMdiClientWindow(), WM_MDICREATE, 0,
                                                    reinterpret_cast<LPARAM>(&create)));
    if (hwnd && showCommand == SW_SHOWMAXIMIZED) ShowWindow(hwnd, SW_MAXIMIZE);
    return hwnd;
}

HWND CreateChildWindow(HWND parent, const char* className, LONG_PTR value1, LONG_PTR value2) {
    // The MDI client reads a CLIENTCREATESTRUCT {window menu, first child id} here.
    CLIENTCREATESTRUCT data{reinterpret_cast<HANDLE>(value1), static_cast<UINT>(value2)};
    // Created with no size, so the caller must place it. The structure lives on this stack frame,
    // so the window procedure can read it only during creation.
    return CreateWindowExA(0, className, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, parent, nullptr,
                           GetInstance(), &data);
}

void TileChildrenVertically() { SendMessageA(GetMdiClientWindow(), WM_MDITILE, MDITILE_VERTICAL, 0); }
void TileChildrenHorizontally() { SendMessageA(GetMdiClientWindow(), WM_MDITILE, MDITILE_HORIZONTAL, 0); }
void CascadeChildren() { SendMessageA(GetMdiClientWindow(), WM_MDICASCADE, 0, 0); }
void ArrangeChildIcons() { SendMessageA(GetMdiClientWindow(), WM_MDIICONARRANGE, 0, 0); }
// Goes through the MDI client so that it can update its own record of children.
void DestroyMdiChild(HWND child) { SendMessageA(GetMdiClientWindow(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0); }

// Answers the frame menu that was in place before; the caller still has to redraw the menu bar.
HMENU SetMdiMenu(HMENU frameMenu, HMENU windowMenu) {
    return reinterpret_cast<HMENU>(SendMessageA(GetMdiClientWindow(), WM_MDISETMENU,
                                                reinterpret_cast<WPARAM>(frameMenu),
                                                reinterpret_cast<LPARAM>(windowMenu)));
}

HWND GetActiveChildHwnd() { return g_activeChild; }
void SetActiveChildHwnd(HWND child) { g_activeChild = child; }
Window* GetActiveChildWindow() { return g_activeChild ? FindWindowObject(g_activeChild) : nullptr; }

int GetActiveChildShowState() {
    Window* active = GetActiveChildWindow();
    // Tests bit 0x2 of the active window's state; without an active window the answer is 0 too.
    return active && (active->State() & 0x2) ? 3 : 0;
}

// ---- Status hints ----------------------------------------------------------------------

void ClearStatusHint() {
    Window* bar = FindWindowOfKind(kKindStatusBar);
    // The bar's handle as last target means the fields are blank already. Storing it below also
    // makes the next tool hint count as new.
    if (!bar || g_lastHintWindow == bar->Handle()) return;
    SetStatusFields(" ", " ");
    g_lastHintWindow = bar->Handle();
}

// Resets both halves of the record, so the next tool hint is written even for the same window and
// mode.
void ForgetLastHint() {
    g_lastHintWindow = nullptr;
    g_lastHintToolMode = -1;
}

HWND GetLastHintWindow() { return g_lastHintWindow; }

// ---- Help ------------------------------------------------------------------------------

namespace {
// Set only after WinHelp has accepted a request, so CloseHelp does not call it for nothing.
bool g_helpOpen = false;

// WinHelp only for a help file that is really there: a missing file must not start the
// help viewer (it would come up with its own error box).
int RunHelp(int fileStringId, UINT command, ULONG_PTR data) {
    const std::string path = HelpFilePath(fileStringId);
    if (HostEntryAt(String(path.c_str())) == HostEntry::kNothing) return 0;
    if (!WinHelpA(GetFrameWindow(), path.c_str(), command, data)) return 0;
    g_helpOpen = true;
    return 1;
}
}  // namespace

std::string HelpFilePath(int fileStringId) {
    // A folder the code page cannot name leaves the bare name, found in the current folder.
    return ProgramFolder() + FileNameOf(ResourceText(fileStringId));
}

int ShowHelpContext(int fileStringId, int context) {
    return RunHelp(fileStringId, HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}
int ShowHelpOnHelp(int fileStringId) { return RunHelp(fileStringId, HELP_HELPONHELP, 0); }
int ShowHelpFinder(int fileStringId) { return RunHelp(fileStringId, HELP_FINDER, 0); }

// Clears the flag, so a second call does nothing until help is opened again.
void CloseHelp(int fileStringId) {
    if (!g_helpOpen) return;
    WinHelpA(GetFrameWindow(), HelpFilePath(fileStringId).c_str(), HELP_QUIT, 0);
    g_helpOpen = false;
}

void BeginHelpMode() {
    if (!GetActiveChildWindow()) return;
    // Read before the switch, since afterwards GetToolMode would answer help mode.
    g_savedToolMode = GetToolMode();
    SetToolMode(kHelpToolMode);
    SetNamedCursor(&g_savedCursorName, "Help");
}

void EndHelpMode() {
    if (!GetActiveChildWindow()) return;
    SetToolMode(g_savedToolMode);
    SetNamedCursor(nullptr, g_savedCursorName);
}

bool IsHelpMode() { return GetToolMode() == kHelpToolMode; }

bool ExplainCommandInHelpMode(int id, int notifyCode) {
    // Only a chosen command (a menu item, key or button: codes 0 and 1) is explained; a
    // field's own notices, such as its text set by a refresh, pass on.
    if (!IsHelpMode() || (notifyCode != 0 && notifyCode != 1)) return false;
    // The command id itself serves as the help context number. Help mode ends even when no help
    // could be shown, so each entry explains one command.
    if (!ShowHelpContext(IDS_HELP_FILE, id)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
    EndHelpMode();
    return true;
}
