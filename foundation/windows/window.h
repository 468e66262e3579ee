// The base class of every window object of the program: bars, panels, document windows.
// The window procedures find the object by its handle (window_registry.h) and turn each
// message into a call of one of the virtual operations below; the base versions are what
// every class inherits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "foundation/windows/control_descriptor.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/undo_stack.h"
#include "foundation/windows/win32.h"

// Window kinds.
enum WindowKind : std::uint16_t {
    kKindDirection = 3,
    kKindCharacter = 4,
    kKindSculpture = 5,
    kKindSkeletal = 6,
    kKindMuscle = 7,
    kKindSpine = 8,
    kKindChannel = 9,
    kKindTopBar = 10,
    kKindStatusBar = 11,
    kKindToolsPanel = 12,
    kKindInfoPanel = 13,
    kKindConstraintsPanel = 15,
    kKindAttributesPanel = 16,
    kKindMaterials = 20,
};

// Ids of the StatusBar's two hint fields.
constexpr int kStatusKeyField = 10050;
constexpr int kStatusTextField = 10051;

class Window {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Window objects live in memory pool A.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;

    // The window's own cursor (null: the class cursor shows).
    virtual HCURSOR GetCursor();
    // Tool hooks of the mouse: called by the button and move slots unless in help mode.
    virtual void OnMouseDown();
    virtual void OnMouseUp();
    virtual void OnMouseMove();
    // A key that no slot took; the base hands it to the active document window.
    virtual void OnKey(int virtualKey);
    // WM_COMMAND; the base hands it to the active document window.
    virtual void OnCommand(DlgMessage* message);
    virtual void OnLButtonDblClk(DlgMessage* message);
    virtual void OnRButtonDblClk(DlgMessage* message);
    virtual void OnLButtonDown(DlgMessage* message);
    virtual void OnRButtonDown(DlgMessage* message);
    virtual void OnLButtonUp(DlgMessage* message);
    virtual void OnRButtonUp(DlgMessage* message);
    // Keeps Shift and Ctrl in the input state; F1 opens help (Shift+F1: help mode).
    virtual void OnKeyDown(int virtualKey);
    virtual void OnKeyUp(int virtualKey);
    // Realizes the program palette, then Redraw(0).
    virtual void OnPaint();
    // Re-anchors the window's own controls.
    virtual void OnSize();
    // Keeps the window's screen position.
    virtual void OnMove();
    virtual void OnDrawItem(DlgMessage* message);
    virtual void ClearDocument();
    // Minimum tracking size 1 x 1.
    virtual void OnGetMinMaxInfo(DlgMessage* message);
    // Non-zero when the window may close now.
    virtual int CanClose();
    virtual void OnFocus(int gained);
    virtual void OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject);
    // The hint shown while the mouse is over the window (base: " ").
    virtual void GetToolHint(std::string* hint);
    // Destroys the window when CanClose allows it.
    virtual void OnClose();
    // Releases the data, then removes the object from the registry (which deletes it).
    virtual void OnDestroy();
    virtual void ShowToolHint();
    virtual void OnMenuSelect(WPARAM wParam);
    virtual void ShowControlHint(HWND parent, int id);
    // Draws the window; non-zero when something was drawn.
    virtual int Redraw(int mode);
    virtual void ReleaseData();
    virtual bool ShowsToolHint();
    // True for document windows (views with a frame buffer and graphics assist).
    virtual bool UsesGraphicsAssist();
    virtual void OnMeasureItem(DlgMessage* message);
    // A brush for WM_CTLCOLOR..., or 0 to let the 3-D control library colour it.
    virtual LRESULT OnCtlColor(DlgMessage* message);
    virtual int GetUndoMenuId();
    virtual int GetRedoMenuId();
    // The window's undo history, or null when it keeps none.
    virtual UndoStack* GetUndoStack();
    // The window whose menu holds Undo and Redo (base: the frame).
    virtual HWND GetMenuWindow();

    // Dispatch: 0 handled (return 0), 1 run the default procedure too, else the value.
    LRESULT HandleMessage(DlgMessage* message);
    // Creates the child controls of the descriptor list (the child-control factory).
    void CreateControls();

    // Drawing services on the window's own device context.
    void SetPen(COLORREF color);
    void SetDottedPen(COLORREF color);
    void SetWidePen(COLORREF color, int width);
    COLORREF SelectNullPen();
    void SetBrush(COLORREF color);
    void SelectHollowBrush();
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void DrawPolyline(int count, const POINT* points);
    void DrawRectangle(int x0, int y0, int x1, int y1);
    void FillRectangle(int x0, int y0, int x1, int y1);
    void FillClient(COLORREF color);
    void DrawCircle(int x, int y, int r);
    void DrawDisc(int x, int y, int r);
    void DrawRoundRect(int x0, int y0, int x1, int y1, int cornerWidth, int cornerHeight);
    void SetPixel(int x, int y, COLORREF color);
    int GetDrawMode();
    void SetDrawMode(int mode);
    void DrawTextInRect(const RECT& rect, const std::string& text, unsigned flags);
    void SetClipRect(const RECT* rect);
    void SetTextColor(COLORREF color);
    void RealizePalette();

    // Helpers.
    void SetTitle(const std::string& title);
    // Runs command `id` through this window's own OnCommand.
    void PostCommand(int id);
    void SetCursorByName(const std::string& name);
    // The name of the window's own cursor ("WakeUp": the arrow).
    const std::string& CursorName() const { return cursorName_; }
    void ApplyCursor();
    // Undo and Redo through the window's stack: 1 when the command left something to
    // redo (undo), 0 when the list was empty or the command answered null.
    int Undo();
    int Redo();
    // "Undo <name>\tCtrl-Z" / "Redo <name>\tCtrl-Y", grayed when the list is empty.
    void UpdateUndoMenu();

    HWND Handle() const { return hwnd_; }
    void SetHandle(HWND hwnd) { hwnd_ = hwnd; }
    HDC DeviceContext() const { return dc_; }
    std::uint16_t Kind() const { return kind_; }
    void SetKind(std::uint16_t kind) { kind_ = kind; }
    ControlDescriptor* Controls() const { return controls_; }
    void SetControls(ControlDescriptor* controls) { controls_ = controls; }
    std::uint16_t State() const { return state_; }
    short MouseX() const { return mouseX_; }
    short MouseY() const { return mouseY_; }
    int ScreenLeft() const { return screenLeft_; }
    int ScreenTop() const { return screenTop_; }
    const std::string& MenuName() const { return menuName_; }
    void SetMenuName(const std::string& name) { menuName_ = name.substr(0, 255); }
    // The window's own keys, tried before the program's accelerators while it is the
    // active document window (null: none). The table is not the window's to free.
    HACCEL OwnAccelerators() const { return ownAccelerators_; }
    void SetOwnAccelerators(HACCEL table) { ownAccelerators_ = table; }
    COLORREF PenColor() const { return penColor_; }

    // True when no other registered object has this object's kind.
    int IsOnlyWindowOfKind();
    // Takes over another object's system window (handle, device context, show state, mouse
    // and screen position); the other object is left without one. Used when a window of one
    // kind turns into another kind in the same MDI child.
    void TakeSystemWindowFrom(Window* other);

protected:
    // Stores the position of a button message and runs the tool hook unless in help mode.
    void ButtonMessage(DlgMessage* message, int event, bool down);

    COLORREF penColor_ = 0;
    COLORREF brushColor_ = 0;
    HCURSOR cursor_ = nullptr;
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
    short mouseX_ = 0, mouseY_ = 0;
    std::uint16_t kind_ = 0;
    ControlDescriptor* controls_ = nullptr;
    std::uint16_t state_ = 0;
    int screenLeft_ = 0, screenTop_ = 0;
    std::string menuName_;
    HACCEL ownAccelerators_ = nullptr;
    std::string cursorName_ = "WakeUp";

private:
    void ReplaceObject(HGDIOBJ penOrBrush);
};

// Palette-relative form of an RGB colour.
inline COLORREF PaletteColor(COLORREF rgb) { return (rgb & 0x00FFFFFF) | 0x02000000; }

// Menu helpers on a window's menu.
void SetMenuItemText(HWND window, int id, const std::string& text);
void SetMenuItemGrayed(HWND window, int id);
void SetMenuItemEnabled(HWND window, int id);
// Views 0-8: the texts of strings 308-316; other numbers: "".
void GetViewName(std::string* name, int view);

// MDI helpers (all through the MDI client).
HWND CreateMdiChild(const char* className, const std::string& title, int x, int y, int width, int height,
                    int showCommand, Window* object);
HWND CreateChildWindow(HWND parent, const char* className, LONG_PTR value1, LONG_PTR value2);
void TileChildrenVertically();
void TileChildrenHorizontally();
void CascadeChildren();
void ArrangeChildIcons();
void DestroyMdiChild(HWND child);
HMENU SetMdiMenu(HMENU frameMenu, HMENU windowMenu);
HWND GetActiveChildHwnd();
void SetActiveChildHwnd(HWND child);
Window* GetActiveChildWindow();
int GetActiveChildShowState();

// Status-bar hints: the StatusBar is the registered window of kind 11.
void ClearStatusHint();
void ForgetLastHint();
HWND GetLastHintWindow();

// Help through "KX3D.hlp" beside the program (the file id is a string-table id).
// Each answers 0 without starting the help viewer when the file is not there.
int ShowHelpContext(int fileStringId, int context);
int ShowHelpOnHelp(int fileStringId);
int ShowHelpFinder(int fileStringId);
void CloseHelp(int fileStringId);
// The full path help would open for that string id.
std::string HelpFilePath(int fileStringId);
// Help mode (tool mode 9, "Help" cursor), only while a document window is active.
void BeginHelpMode();
void EndHelpMode();
bool IsHelpMode();
// In help mode a window's command shows its help instead ("Could Not Open Help File" when
// there is none) and help mode ends: true then, and the command is not to be run.
bool ExplainCommandInHelpMode(int id, int notifyCode);
