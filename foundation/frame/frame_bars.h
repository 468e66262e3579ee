// Around the MDI client: the TopBar (tool buttons of the active document window, or New
// and Open while none is open), the StatusBar (hint fields and progress meter) and the
// floating Tools, Info and Attributes panels of the active window kind. Also the swap of
// menu, TopBar and panels when document windows are activated.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "foundation/windows/app_handles.h"
#include "foundation/windows/control_descriptor.h"
#include "foundation/windows/win32.h"

class Window;

// The panels whose state and place the frame keeps. Constraints and Materials have their
// windows elsewhere; their state and place are kept here too.
enum FramePanel { kToolsPanel, kInfoPanel, kAttributesPanel, kConstraintsPanel, kMaterialPanel, kFramePanelCount };

// What a document window supplies for one of its floating panels.
struct PanelSpec {
    ControlDescriptor* controls = nullptr;
    int width = 0, height = 0;              // client size
    int shownText = 0, hiddenText = 0;      // menu-item string ids while the panel is shown / hidden
    int shownCommand = 0, hiddenCommand = 0;  // menu-item command ids while shown / hidden
    std::function<void()> fill;             // fills the controls once created
};
// A panel that one menu command shows and hides, its item reading `shownText` while the
// panel is shown and `hiddenText` while hidden.
inline PanelSpec TogglePanelSpec(ControlDescriptor* controls, int width, int height, int shownText,
                                 int hiddenText, int command, std::function<void()> fill) {
    return {controls, width, height, shownText, hiddenText, command, command, std::move(fill)};
}

struct PanelPosition {
    short x, y;  // 0, 0: never placed (centred on first opening)
};

HWND GetPanelWindow(FramePanel panel);
PanelPosition GetPanelPos(FramePanel panel);
void SetPanelPos(FramePanel panel, PanelPosition position);
// 1: the panel belongs open (kept across window switches and runs).
std::uint32_t GetPanelFlag(FramePanel panel);
void SetPanelFlag(FramePanel panel, std::uint32_t flag);

// Where a panel of that size opens on a screen of that size: the remembered place pulled
// back inside the screen's right and bottom edges, or centred when never placed.
PanelPosition PlacePanel(PanelPosition remembered, int panelWidth, int panelHeight, int screenWidth,
                         int screenHeight);
// A panel never placed goes to the right edge of the screen (its width plus the frame's),
// `top` pixels down, where it leaves the views free.
void PlaceNewPanelAtRight(FramePanel panel, int panelWidth, int top);
// True when the open panel or TopBar window shows these controls: another window kind's may
// still be open while the windows swap.
bool PanelShowsControls(HWND hwnd, const ControlDescriptor* controls);

// A floating panel whose window lives in a module of its own (the Material window): how
// start-up opens it again, and the menu item that tells whether it is open. It works on the
// documents: it closes with the last document window and opens again with the next.
struct FloatingPanelHooks {
    void (*open)() = nullptr;
    void (*close)() = nullptr;
    bool (*isOpen)() = nullptr;
    HWND (*window)() = nullptr;  // the open window (null while closed), raised with the panels
    int menuCommand = 0;
    int shownText = 0, hiddenText = 0;  // menu-item string ids while open / closed
};
void SetFloatingPanelHooks(FramePanel panel, const FloatingPanelHooks& hooks);
// Start-up, once the frame and its first window are up: opens the floating panels the
// window layout says were open.
void OpenSavedFloatingPanels();
// Sets the menu items of the floating panels to their open or closed text (after a window
// kind installed its menu).
void UpdateFloatingPanelMenus();

// Tools, Info and Attributes: opened from the spec (the menu item turns to its shown-state
// id and text), closed (back to the hidden-state id and text while a document window is
// active), toggled.
HWND CreateFramePanel(FramePanel panel, const PanelSpec& spec);
// Puts the open panels (the floating ones too) above the frame. Owned windows should stay
// above their owner, but under Wine's desktop a frame raised by its activation can cover
// them; the frame calls this when it is activated and once a panel has opened
// (kRaisePanelsMessage), and start-up once the first messages are through (see RunProgram).
void RaiseFramePanels();
void CloseFramePanel(FramePanel panel);
void ToggleFramePanel(FramePanel panel, const PanelSpec& spec);

// The TopBar, from a descriptor list; `fill` runs once the controls exist.
HWND CreateTopBar(ControlDescriptor* controls, const std::function<void()>& fill = nullptr);
// The empty frame's TopBar: New and Open buttons.
HWND CreateDefaultTopBar();
void CloseTopBar();
HWND GetTopBar();
bool DefaultTopBarShown();

// The StatusBar: key field, text field and meter.
HWND CreateStatusBar();
HWND GetStatusBar();
void SetStatusText(const std::string& text);
// Meter caption and percent (-1: no value, the bar alone).
void SetStatusMeter(const std::string& caption, int percent);

// What an activated or deactivated document window asks of the frame.
struct PanelHooks {
    std::function<void()> create, destroy, refresh;
};
// Run by each document window involved in an activation: a window of another kind brings
// its own menu, TopBar and panels; the last window closing brings back "MenuInit" and the
// empty frame's TopBar.
void SwitchFrameOnActivation(Window* self, bool activated, Window* activatedObject, Window* deactivatedObject,
                             const PanelHooks& hooks);
