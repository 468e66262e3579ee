/*
 * Keeps the bars, panels and menu of the frame in step with the active document window.
 * SwitchFrameOnActivation drives the changes: it installs a new menu first and runs the window's
 * create hook after it, because CreateFramePanel and CloseFramePanel edit whatever menu the frame
 * has at that moment. Place and flag of a panel stay in g_panels when its window is gone, while
 * panels with windows of their own are reached through the function pointers in g_floating. Panel
 * and TopBar handles are cleared before their windows are destroyed, so calls arriving during
 * destruction find nothing open.
 */
#include "foundation/frame/frame_bars.h"

#include "foundation/frame/program_settings.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/custom_controls.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "imaging/win32/movie_window.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"

namespace {

// The texts and commands are copied from the PanelSpec on opening, since CloseFramePanel gets no
// spec and still has to turn the menu item back.
struct PanelState {
    HWND hwnd = nullptr;
    PanelPosition position{0, 0};
    std::uint32_t flag = 0;
    // The menu item of the window that opened it.
    int shownText = 0, hiddenText = 0, shownCommand = 0, hiddenCommand = 0;
};
// Both arrays are indexed by FramePanel. A panel run through g_floating uses only the flag and
// place here; its hwnd stays null unless CreateFramePanel opened it.
PanelState g_panels[kFramePanelCount];
FloatingPanelHooks g_floating[kFramePanelCount];
// Floating panels closed with the last document window, to open with the next one.
bool g_reopenWithDocument[kFramePanelCount] = {};
HWND g_topBar = nullptr;
HWND g_statusBar = nullptr;
bool g_defaultTopBar = false;

// Indexed by FramePanel like kPanelCaptions below, so a new panel needs an entry at the same
// position in both.
const std::uint16_t kPanelKinds[] = {kKindToolsPanel, kKindInfoPanel, kKindAttributesPanel, kKindConstraintsPanel,
                                     kKindMaterials};
// The panels' captions, in the system's language.
const int kPanelCaptions[] = {IDS_TOOLS_PANEL_CAPTION, IDS_INFO_PANEL_CAPTION, IDS_ATTRIBUTES_PANEL_CAPTION,
                              IDS_CONSTRAINTS_PANEL_CAPTION, IDS_MATERIALS_CAPTION};

// A zero id means the panel has no menu item and nothing happens. With equal ids, as
// TogglePanelSpec gives, only the text changes.
void ReplaceMenuItem(int oldId, int newId, int textId) {
    if (!oldId || !newId) return;
    const std::string text = ResourceText(textId);
    ModifyMenuA(GetMenu(GetFrameWindow()), static_cast<UINT>(oldId), MF_BYCOMMAND | MF_STRING,
                static_cast<UINT_PTR>(newId), text.c_str());
}

class FloatingPanel : public Window {
public:
    explicit FloatingPanel(FramePanel panel) : panel_(panel) {}
    // Going through CloseFramePanel saves the place and resets the menu item before the window is
    // destroyed.
    void OnClose() override { CloseFramePanel(panel_); }
    // Owner-drawn controls (colour swatches) are the active window's to paint.
    void OnDrawItem(DlgMessage* m) override {
        if (Window* active = GetActiveChildWindow()) active->OnDrawItem(m);
    }

private:
    FramePanel panel_;
};

class TopBarWindow : public Window {
public:
    // Commands go to the active document window, or to the frame when none is active.
    void OnCommand(DlgMessage* m) override {
        if (Window* active = GetActiveChildWindow()) {
            active->OnCommand(m);
        } else {
            // Posted rather than sent, so this handler has returned before the frame acts: a
            // document window activated by the command closes the default bar it came from.
            PostMessageA(GetFrameWindow(), WM_COMMAND, m->wParam, m->lParam);
        }
    }
    void OnDestroy() override {
        // The comparison matters when bars are replaced: a late destroy of an old bar must not
        // wipe the handle of a newer one.
        if (hwnd_ == g_topBar) g_topBar = nullptr;
        Window::OnDestroy();
    }
};

class StatusBarWindow : public Window {
public:
    void OnDestroy() override {
        if (hwnd_ == g_statusBar) g_statusBar = nullptr;
        Window::OnDestroy();
    }
};

// At file scope because the windows are handed pointers to these descriptors, which must outlive
// the functions that fill them in.
ControlDescriptor g_statusControls[5];
ControlDescriptor g_defaultTopBarControls[3];

void SelectDialogFont(Window* w) {
    if (w->DeviceContext() && GetDialogFont()) SelectObject(w->DeviceContext(), GetDialogFont());
}

}  // namespace

void SetFloatingPanelHooks(FramePanel p, const FloatingPanelHooks& hooks) { g_floating[p] = hooks; }

namespace {

// The last document window closed: the floating panels that were open close too (they show
// a document's parts) and are remembered as open, for the next document window and for the
// window layout written at the end.
void CloseFloatingPanelsWithLastDocument() {
    for (int i = 0; i < kFramePanelCount; ++i) {
        const FloatingPanelHooks& h = g_floating[i];
        // Panels without both hooks, or closed already, keep their flag and are not marked for
        // reopening.
        if (!h.isOpen || !h.close || !h.isOpen()) continue;
        h.close();
        g_reopenWithDocument[i] = true;
        // Set after close(), so the flag ends at 1 whatever close() did to it.
        g_panels[i].flag = 1;
    }
}

void ReopenFloatingPanelsWithDocument() {
    for (int i = 0; i < kFramePanelCount; ++i) {
        if (!g_reopenWithDocument[i]) continue;
        // The mark is used up before opening, so a panel the user closes later does not come back
        // with the next document window.
        g_reopenWithDocument[i] = false;
        const FloatingPanelHooks& h = g_floating[i];
        if (h.open && h.isOpen && !h.isOpen()) h.open();
    }
}

}  // namespace

// Flags of panels without an open hook are passed over here; those panels need a PanelSpec, which
// a document window supplies.
void OpenSavedFloatingPanels() {
    for (int i = 0; i < kFramePanelCount; ++i)
        if (g_floating[i].open && g_panels[i].flag) g_floating[i].open();
}

// Needed after each menu swap, because a freshly loaded menu carries its resource texts and knows
// nothing of open panels. The command id stays the same and only the text changes.
void UpdateFloatingPanelMenus() {
    HMENU menu = GetFrameWindow() ? GetMenu(GetFrameWindow()) : nullptr;
    if (!menu) return;
    for (const FloatingPanelHooks& h : g_floating) {
        if (!h.menuCommand || !h.isOpen) continue;
        const std::string text = ResourceText(h.isOpen() ? h.shownText : h.hiddenText);
        ModifyMenuA(menu, static_cast<UINT>(h.menuCommand), MF_BYCOMMAND | MF_STRING,
                    static_cast<UINT_PTR>(h.menuCommand), text.c_str());
    }
    // Every menu put up names the movie windows open.
    ListMovieWindowsInMenu(menu);
}

HWND GetPanelWindow(FramePanel p) { return g_panels[p].hwnd; }
PanelPosition GetPanelPos(FramePanel p) { return g_panels[p].position; }
void SetPanelPos(FramePanel p, PanelPosition position) { g_panels[p].position = position; }
std::uint32_t GetPanelFlag(FramePanel p) { return g_panels[p].flag; }
// Only records the state; no window opens or closes here.
void SetPanelFlag(FramePanel p, std::uint32_t flag) { g_panels[p].flag = flag; }

// Each axis is placed by itself. For a width of 200 on a screen 1024 wide the limit is 824: 0
// gives 412 (centred), 100 stays, 900 becomes 824 and -30 stays -30. A place of {0, 300} is
// therefore centred across but keeps its height.
PanelPosition PlacePanel(PanelPosition remembered, int w, int h, int screenW, int screenH) {
    auto place = [](int value, int size, int screen) {
        if (value == 0) return (screen - size) / 2;
        return value < screen - size ? value : screen - size;  // negative places are kept
    };
    return {static_cast<short>(place(remembered.x, w, screenW)), static_cast<short>(place(remembered.y, h, screenH))};
}

// Has to run before CreateFramePanel, which stores the place it works out and so normally ends the
// never-placed state. A panel 200 wide on a screen of 1024 goes to x = 808, inside the limit of
// 824 that PlacePanel applies later.
void PlaceNewPanelAtRight(FramePanel panel, int panelWidth, int top) {
    const PanelPosition at = GetPanelPos(panel);
    if (at.x != 0 || at.y != 0) return;
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    SetPanelPos(panel, {static_cast<short>(screenWidth - panelWidth - 16), static_cast<short>(top)});
}

// Compares the address of the list, not its contents; a null or unregistered window gives false.
bool PanelShowsControls(HWND hwnd, const ControlDescriptor* controls) {
    Window* object = hwnd ? FindWindowObject(hwnd) : nullptr;
    return object && object->Controls() == controls;
}

HWND CreateFramePanel(FramePanel panel, const PanelSpec& spec) {
    PanelState& state = g_panels[panel];
    // An open panel is returned as it is and the new spec is ignored, so the panel of another
    // window kind must be closed before this one can open.
    if (state.hwnd && IsWindow(state.hwnd)) return state.hwnd;
    const PanelPosition at = PlacePanel(state.position, spec.width, spec.height, GetSystemMetrics(SM_CXFULLSCREEN),
                                        GetSystemMetrics(SM_CYFULLSCREEN));
    state.position = at;
    auto* object = new (std::nothrow) FloatingPanel(panel);
    if (!object) return nullptr;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | (panel == kInfoPanel ? WS_CLIPSIBLINGS : 0);
    // The spec gives the inside size, so frame and caption are added around it: with a dialog
    // frame 3 pixels wide, a width of 200 makes a window of 205.
    const int width = spec.width + 2 * GetSystemMetrics(SM_CXDLGFRAME) - 1;
    const int height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME) + spec.height - 1;
    HWND hwnd = CreateWindowObject(object, kPanelKinds[panel], nullptr, [&] {
        return CreateWindowExA(0, GetWndClassName(), ResourceText(kPanelCaptions[panel]).c_str(), style, at.x, at.y,
                               width, height, GetFrameWindow(), nullptr, GetInstance(), nullptr);
    });
    if (!hwnd) return nullptr;  // the registry deleted the object
    // Stored before the controls are made and filled, so that `fill` can already find the window
    // through GetPanelWindow.
    state.hwnd = hwnd;
    SelectDialogFont(object);
    object->SetControls(spec.controls);
    object->CreateControls();
    state.shownText = spec.shownText;
    state.hiddenText = spec.hiddenText;
    state.shownCommand = spec.shownCommand;
    state.hiddenCommand = spec.hiddenCommand;
    ReplaceMenuItem(spec.hiddenCommand, spec.shownCommand, spec.shownText);
    // Filled while still hidden, so the panel first appears with its values; it is then shown
    // without taking the activation from the current window.
    if (spec.fill) spec.fill();
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    // Raised again once the activation that opened it is over (see RaiseFramePanels).
    PostMessageA(GetFrameWindow(), kRaisePanelsMessage, 0, 0);
    return hwnd;
}

void RaiseFramePanels() {
    // Making a window topmost and at once not topmost leaves it above all ordinary windows without
    // pinning it there. Size, place and activation stay untouched.
    auto raise = [](HWND hwnd) {
        if (!hwnd || !IsWindow(hwnd)) return;
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    };
    for (const PanelState& state : g_panels) raise(state.hwnd);
    for (const FloatingPanelHooks& h : g_floating)
        if (h.window) raise(h.window());
    // The movie windows stay over the panels and the frame that owns them.
    RaiseMovieWindows();
}

void CloseFramePanel(FramePanel panel) {
    PanelState& state = g_panels[panel];
    if (!state.hwnd) return;
    RECT r;
    // Read while the window still exists; if the call fails, the earlier place is kept.
    if (GetWindowRect(state.hwnd, &r)) state.position = {static_cast<short>(r.left), static_cast<short>(r.top)};
    // With no active document window the menu item is left alone.
    if (GetActiveChildWindow()) ReplaceMenuItem(state.shownCommand, state.hiddenCommand, state.hiddenText);
    HWND hwnd = state.hwnd;
    // Cleared before DestroyWindow, so a nested close returns at once.
    state.hwnd = nullptr;
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
}

void ToggleFramePanel(FramePanel panel, const PanelSpec& spec) {
    if (g_panels[panel].hwnd) {
        CloseFramePanel(panel);
    } else {
        CreateFramePanel(panel, spec);
    }
}

HWND CreateTopBar(ControlDescriptor* controls, const std::function<void()>& fill) {
    // There is one TopBar at a time; this also clears the default-bar flag when New and Open were
    // showing.
    if (g_topBar) CloseTopBar();
    auto* object = new (std::nothrow) TopBarWindow();
    if (!object) return nullptr;
    RECT c{};
    GetClientRect(GetFrameWindow(), &c);
    HWND hwnd = CreateWindowObject(object, kKindTopBar, nullptr, [&] {
        // One pixel beyond the client area on the left, top and right hides those borders: a
        // client width of 800 gives a bar from -1 to 801, with only the lower border in view.
        return CreateWindowExA(0, GetWndClassName(), "", WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER, -1, -1, c.right + 2,
                               30, GetFrameWindow(), nullptr, GetInstance(), nullptr);
    });
    if (!hwnd) return nullptr;
    g_topBar = hwnd;
    object->SetControls(controls);
    object->CreateControls();
    if (fill) fill();
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return hwnd;
}

HWND CreateDefaultTopBar() {
    g_defaultTopBarControls[0] = {nullptr, GetDrawButtonClassName(), 10011, 0, kWidthFromRight, 0, 0, 0, 2,
                                  kNoCaption, kStyleSunken};
    g_defaultTopBarControls[1] = {nullptr, GetDrawButtonClassName(), 10701, 20006, 0, 4, 4, 24, 22, kNoCaption,
                                  kStyleCheck};
    g_defaultTopBarControls[2] = {nullptr, GetDrawButtonClassName(), 10702, 20009, 0, 27, 4, 24, 22, kNoCaption,
                                  kStyleCheck};
    HWND hwnd = CreateTopBar(LinkControls(g_defaultTopBarControls));
    // Set after CreateTopBar, because closing a previous bar in there resets the flag to false.
    g_defaultTopBar = hwnd != nullptr;
    return hwnd;
}

void CloseTopBar() {
    if (!g_topBar) return;
    HWND hwnd = g_topBar;
    // Cleared first, so OnDestroy of the old bar finds no match and a nested CloseTopBar does
    // nothing.
    g_topBar = nullptr;
    if (Window* w = FindWindowObject(hwnd)) {
        w->OnClose();
    } else if (IsWindow(hwnd)) {
        DestroyWindow(hwnd);
    }
    g_defaultTopBar = false;
}

HWND GetTopBar() { return g_topBar; }
bool DefaultTopBarShown() { return g_defaultTopBar; }

HWND CreateStatusBar() {
    auto* object = new (std::nothrow) StatusBarWindow();
    if (!object) return nullptr;
    RECT c{};
    GetClientRect(GetFrameWindow(), &c);
    HWND hwnd = CreateWindowObject(object, kKindStatusBar, nullptr, [&] {
        return CreateWindowExA(0, GetWndClassName(), "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, c.bottom - 20,
                               c.right + 1, 20, GetFrameWindow(), nullptr, GetInstance(), nullptr);
    });
    if (!hwnd) return nullptr;
    g_statusBar = hwnd;
    // The text frame and field reach to 200 / 202 pixels short of the right edge, where the
    // meter starts.
    g_statusControls[0] = {nullptr, "STATIC", 65535, 0, 0, 1, 1, 42, 17, kNoCaption, SS_BLACKFRAME};
    g_statusControls[1] = {nullptr, "STATIC", kStatusKeyField, 0, 0, 2, 2, 40, 15, kNoCaption, SS_NOPREFIX};
    // For a bar 800 wide the frame runs from 44 to 600 and the text field from 46 to 598, while
    // the meter takes 600 to 798.
    g_statusControls[2] = {nullptr, "STATIC", 10053, 0, kWidthFromRight, 44, 1, 244, 17, kNoCaption, SS_BLACKFRAME};
    g_statusControls[3] = {nullptr, "STATIC", kStatusTextField, 0, kWidthFromRight, 46, 2, 248, 15, kNoCaption,
                           SS_NOPREFIX};
    g_statusControls[4] = {nullptr, GetMeterClassName(), 10052, kMeterBarOnly, kFromRight, 200, 1, 198, 17,
                           kNoCaption, 0};
    object->SetControls(LinkControls(g_statusControls));
    object->CreateControls();
    if (HDC dc = object->DeviceContext()) {
        SetBkMode(dc, TRANSPARENT);
        if (GetDialogFont()) SelectObject(dc, GetDialogFont());
    }
    return hwnd;
}

HWND GetStatusBar() { return g_statusBar; }

void SetStatusText(const std::string& text) {
    if (!g_statusBar) return;
    // A single space blanks the key field, so a key shown earlier does not stand beside an
    // unrelated text.
    SetEditBoxText(g_statusBar, kStatusKeyField, " ");
    SetEditBoxText(g_statusBar, kStatusTextField, text);
}

void SetStatusMeter(const std::string& caption, int percent) {
    if (!g_statusBar) return;
    // The id must match the meter descriptor in CreateStatusBar.
    SetMeter(g_statusBar, 10052, caption, percent);
}

void SwitchFrameOnActivation(Window* self, bool activated, Window* activatedObject, Window* deactivatedObject,
                             const PanelHooks& hooks) {
    if (activated) {
        if (g_defaultTopBar) CloseTopBar();
        // Between two windows of one kind the menu and panels stay, and only their contents are
        // refreshed.
        if (deactivatedObject && deactivatedObject->Kind() == self->Kind()) {
            if (hooks.refresh) hooks.refresh();
        } else {
            if (HMENU menu = LoadMenuA(GetInstance(), self->MenuName().c_str())) {
                HMENU old = GetMenu(GetFrameWindow());
                // The old menu is destroyed only after the frame has let go of it. If the new one
                // fails to load, the old one stays in use.
                SetMdiMenu(menu, nullptr);
                if (old && old != menu) DestroyMenu(old);
                UpdateFloatingPanelMenus();
                DrawMenuBar(GetFrameWindow());
            }
            const int mode = GetToolMode();
            // These modes survive a change of window kind; any other is reset to 11 together with
            // its cursor.
            if (mode != 25 && mode != 26 && mode != 14 && mode != 20 && mode != 37 && mode != 19) {
                SetToolMode(11);
                SetWindowsCursor(0, "WakeUp");
            }
            ReopenFloatingPanelsWithDocument();
            if (hooks.create) hooks.create();
            SetFocus(GetFrameWindow());
        }
        // Comes after the hooks, so a hook asking for the active child window may still get the
        // previous one.
        if (activatedObject) SetActiveChildHwnd(activatedObject->Handle());
        return;
    }
    // The panels are kept when the next window is of the same kind, which will refresh them
    // instead of creating them.
    if (!(activatedObject && activatedObject->Kind() == self->Kind())) {
        if (hooks.destroy) hooks.destroy();
    }
    if (GetMdiChildCount() <= 0) {
        // Closed before the menu changes, so UpdateFloatingPanelMenus below writes their hidden
        // texts into the new menu.
        CloseFloatingPanelsWithLastDocument();
        HMENU menu = LoadMenuA(GetInstance(), "MenuInit");
        HMENU old = GetMenu(GetFrameWindow());
        SetMdiMenu(menu, GetSubMenu(menu, 0));
        if (old && old != menu) DestroyMenu(old);
        UpdateFloatingPanelMenus();
        DrawMenuBar(GetFrameWindow());
        CreateDefaultTopBar();
        // With no active child, TopBar commands go to the frame.
        SetActiveChildHwnd(nullptr);
    } else if ((QuickRenderFlags & kQuickLock) && GraphicsAssistGetDriverType() == 1) {
        self->Redraw(1);  // a locked quick render stays on the board's screen
    }
    if (activatedObject && GetMdiChildCount() > 0) {
        const int mode = GetToolMode();
        // In these three modes the newly active window is not repainted; it still becomes the
        // active child.
        if (mode != 20 && mode != 19 && mode != 37 && activatedObject->Handle())
            InvalidateRect(activatedObject->Handle(), nullptr, TRUE);
        SetActiveChildHwnd(activatedObject->Handle());
    }
}
