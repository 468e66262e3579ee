/*
 * Keeps the layout of the frame and its panels as lines of numbers in section STATE. Each kind of
 * line has a formatting and a parsing function that must agree on the order of the numbers;
 * SaveWindowState and LoadWindowState join them to the panels, the frame window and the profile.
 * Parsing is forgiving for a panel, where missing numbers are 0, but strict for the frame, where a
 * bad line makes LoadWindowState return false.
 */
#include "foundation/frame/window_layout.h"

#include <cstdio>

#include "foundation/frame/frame_bars.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/profile.h"

namespace {
// Indexed by the FramePanel value, as are the defaults below, so both lists must follow that
// enum's order.
const char* const kPanelKeys[] = {"ToolPanel", "InfoPanel", "AttributesPanel", "ConstraintsPanel", "MaterialPanel"};
const char* const kPanelDefaults[] = {"1 0 0", "0 0 0", "0 0 0", "0 0 0", "0 0 0"};
}  // namespace

std::string FormatPanelLine(bool open, short x, short y) {
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d", open ? 1 : 0, x, y);
    return text;
}

// sscanf stops at the first thing that is no number, and the zeros set beforehand stay: "1 40"
// gives state 1, x 40, y 0.
void ParsePanelLine(const std::string& text, short* state, short* x, short* y) {
    *state = *x = *y = 0;
    std::sscanf(text.c_str(), "%hd %hd %hd", state, x, y);
}

std::string FormatPlacement(const WINDOWPLACEMENT& p) {
    UINT show = p.showCmd;
    if (show == SW_MINIMIZE || show == SW_SHOWMINIMIZED || show == SW_SHOWMINNOACTIVE) show = SW_SHOWNORMAL;
    char text[160];
    std::snprintf(text, sizeof text, "%u %u %d %d %d %d %d %d %d %d", p.flags, show, static_cast<int>(p.ptMinPosition.x),
                  static_cast<int>(p.ptMinPosition.y), static_cast<int>(p.ptMaxPosition.x),
                  static_cast<int>(p.ptMaxPosition.y), static_cast<int>(p.rcNormalPosition.left),
                  static_cast<int>(p.rcNormalPosition.top), static_cast<int>(p.rcNormalPosition.right),
                  static_cast<int>(p.rcNormalPosition.bottom));
    return text;
}

bool ParsePlacement(const std::string& text, WINDOWPLACEMENT* p) {
    int v[10];
    // Order: flags, show command, minimised x y, maximised x y, then left, top, right, bottom. *p
    // is not touched unless the line is accepted.
    if (std::sscanf(text.c_str(), "%d %d %d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                    &v[7], &v[8], &v[9]) != 10)
        return false;
    // A frame of no size could not be found on the screen: such a line is no placement.
    if (v[8] <= v[6] || v[9] <= v[7]) return false;
    *p = WINDOWPLACEMENT{};
    // SetWindowPlacement needs the length set to succeed.
    p->length = sizeof(WINDOWPLACEMENT);
    p->flags = static_cast<UINT>(v[0]);
    // Whatever the line says, the frame never starts hidden or minimised.
    const bool hidden = v[1] == SW_HIDE || v[1] == SW_MINIMIZE || v[1] == SW_SHOWMINIMIZED ||
                        v[1] == SW_SHOWMINNOACTIVE || v[1] == SW_FORCEMINIMIZE || v[1] < 0 || v[1] > SW_MAX;
    p->showCmd = hidden ? SW_SHOWNORMAL : static_cast<UINT>(v[1]);
    p->ptMinPosition = {v[2], v[3]};
    p->ptMaxPosition = {v[4], v[5]};
    p->rcNormalPosition = {v[6], v[7], v[8], v[9]};
    return true;
}

void SaveWindowState() {
    SettingsSave save;  // the frame's and panels' places in one step
    for (int i = 0; i < kFramePanelCount; ++i) {
        const auto panel = static_cast<FramePanel>(i);
        const PanelPosition at = GetPanelPos(panel);
        WriteProfileString("STATE", kPanelKeys[i], FormatPanelLine(GetPanelFlag(panel) != 0, at.x, at.y));
    }
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    // Without a frame window the panel lines are still written and no placement is.
    if (GetFrameWindow() && GetWindowPlacement(GetFrameWindow(), &placement))
        WriteProfileString("STATE", "WindowPosition", FormatPlacement(placement));
}

bool LoadWindowState() {
    for (int i = 0; i < kFramePanelCount; ++i) {
        std::string text;
        GetProfileString("STATE", kPanelKeys[i], kPanelDefaults[i], &text);
        short state = 0, x = 0, y = 0;
        ParsePanelLine(text, &state, &x, &y);
        SetPanelPos(static_cast<FramePanel>(i), {x, y});
        SetPanelFlag(static_cast<FramePanel>(i), state != 0 ? 1 : 0);
    }
    std::string text;
    // The default is a text FormatPlacement cannot produce, so a missing key is told from a stored
    // line.
    GetProfileString("STATE", "WindowPosition", "Bogus", &text);
    if (text == "Bogus") return false;
    WINDOWPLACEMENT placement{};
    if (!ParsePlacement(text, &placement)) return false;
    return SetWindowPlacement(GetFrameWindow(), &placement) != 0;
}
