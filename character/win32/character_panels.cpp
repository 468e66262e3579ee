// The Character window's panels: the TopBar (choreography files, the view tools, the view
// list, Quick), the Tools panel (the segment tools), the Info panel (the segment list, draw
// modes, Options, the position, scale and rotation fields with their axis switches) and the
// floating Constraints panel (limits, their tools, the COG angles); their filling from the
// current segment.
#include <cstdio>
#include <iterator>
#include <string>

#include "character/figure_file.h"
#include "character/figure_tools.h"
#include "foundation/util/file_io.h"
#include "character/win32/character_window.h"
#include "character/win32/constraints_panel.h"
#include "foundation/app/frame_bars.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/panel_controls.h"
#include "foundation/windows/window_registry.h"
#include "modelling/segment_lists.h"
#include "resources/resource_ids.h"

namespace {

constexpr std::uint32_t kDropList = CBS_DROPDOWNLIST | WS_VSCROLL | kStyleTabStop;

// The TopBar: the choreography's New, Open and Save, Zoom, Move and Turn, the view list, Quick.
ControlDescriptor* TopBarControls() {
    static ControlDescriptor list[10];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = PanelTopBarEdge();
    list[i++] = PanelPush(CMD_TOPBAR_NEW, 4, 4, 40, 22);
    list[i++] = PanelPush(CMD_TOPBAR_OPEN, 46, 4, 40, 22);
    list[i++] = PanelPush(CMD_TOPBAR_SAVE, 88, 4, 40, 22);
    list[i++] = PanelTool(IDC_CHAR_ZOOM, 136, 4, 44, 22);
    list[i++] = PanelTool(IDC_CHAR_MOVE, 182, 4, 44, 22);
    list[i++] = PanelTool(IDC_CHAR_TURN, 228, 4, 44, 22);
    list[i++] = {nullptr, "COMBOBOX", IDC_CHAR_VIEW_LIST, 0, 0, 278, 4, 96, 200, kNoCaption, kDropList};
    list[i++] = PanelTool(IDC_CHAR_PREVIEW, 380, 4, 48, 22);
    head = LinkPanelControls(list, i);
    return head;
}

// The Tools panel: two columns of segment tools.
constexpr int kToolsWidth = 108, kToolsHeight = 6 * 26 + 10;
ControlDescriptor* ToolsControls() {
    static ControlDescriptor list[12];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    const PanelGridButton buttons[] = {
        {IDC_CHAR_EDIT, kGridTool},           {IDC_CHAR_ADD, kGridPush},   {IDC_CHAR_TRANSLATE, kGridTool},
        {IDC_CHAR_GHOST, kGridPush},          {IDC_CHAR_SCALE, kGridTool}, {IDC_CHAR_ROTATE, kGridTool},
        {IDC_CHAR_SKIN, kGridPush},           {IDC_CHAR_COG, kGridTool},   {IDC_CHAR_EDIT_SEGMENT, kGridPush},
        {IDC_CHAR_PROJECTION_MAPS, kGridPush}};
    // The segment tools below a gap after the fourth row, as the panel groups them.
    const std::size_t i = AddPanelButtonGrid(list, buttons, std::size(buttons), {4, 4, 51, 26, 49, 24, 4, 8});
    head = LinkPanelControls(list, i);
    return head;
}

// The Info panel.
constexpr int kInfoWidth = 130, kInfoHeight = 430;
ControlDescriptor* InfoControls() {
    static ControlDescriptor list[48];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = PanelLabel(IDS_CHAR_SEGMENT_FIGURE, 4, 1, 122);
    list[i++] = {nullptr, "COMBOBOX", IDC_CHAR_SEGMENT_LIST, 0, 0, 4, 17, 122, 160, kNoCaption, kDropList};
    list[i++] = PanelTool(IDC_CHAR_CURVED, 4, 42, 24, 22);
    list[i++] = PanelTool(IDC_CHAR_VECTOR, 30, 42, 24, 22);
    list[i++] = PanelTool(IDC_CHAR_BOUND, 56, 42, 24, 22);
    list[i++] = PanelSwitch(IDC_CHAR_VISIBLE, 86, 42, 40, 22);
    list[i++] = PanelGroup(IDS_CHAR_OPTIONS, 3, 66, 124, 96);
    const int options[] = {IDC_CHAR_OPTION_1, IDC_CHAR_OPTION_2, IDC_CHAR_OPTION_3,
                           IDC_CHAR_OPTION_4, IDC_CHAR_OPTION_5, IDC_CHAR_OPTION_6};
    for (int k = 0; k < 6; ++k) list[i++] = PanelSwitch(options[k], 9 + (k % 2) * 58, 80 + (k / 2) * 26, 54, 24);
    const struct {
        int text, limitFirst, fieldFirst;
    } groups[] = {{IDS_CHAR_TRANSLATE_GROUP, IDC_CHAR_LIMIT_MOVE_X, IDC_CHAR_POSITION_X},
                  {IDS_CHAR_SCALE_GROUP, IDC_CHAR_LIMIT_SCALE_X, IDC_CHAR_SCALE_X},
                  {IDS_CHAR_ROTATE_GROUP, IDC_CHAR_LIMIT_LATITUDE, IDC_CHAR_LATITUDE}};
    for (int g = 0; g < 3; ++g) {
        const int y = 166 + g * 86;
        list[i++] = PanelGroup(groups[g].text, 3, y, 124, 84);
        for (int k = 0; k < 3; ++k) {
            list[i++] = PanelSwitch(groups[g].limitFirst + k, 7, y + 14 + k * 22, 34, 21);
            list[i++] = PanelField(groups[g].fieldFirst + k, 44, y + 15 + k * 22, 78);
        }
    }
    head = LinkPanelControls(list, i);
    return head;
}

// The Constraints panel: 107 x 214 as the limits and COG angles need.
ControlDescriptor* ConstraintsControls() {
    static ControlDescriptor list[20];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = PanelGroup(IDS_CON_LATITUDE, 3, 1, 100, 63);
    list[i++] = PanelTool(IDC_CON_MIN_LATITUDE_TOOL, 7, 15, 40, 22);
    list[i++] = PanelField(IDC_CON_MIN_LATITUDE, 50, 16, 49);
    list[i++] = PanelTool(IDC_CON_MAX_LATITUDE_TOOL, 7, 36, 40, 22);
    list[i++] = PanelField(IDC_CON_MAX_LATITUDE, 50, 37, 49);
    list[i++] = PanelGroup(IDS_CON_LONGITUDE, 3, 64, 100, 63);
    list[i++] = PanelTool(IDC_CON_MIN_LONGITUDE_TOOL, 7, 78, 40, 22);
    list[i++] = PanelField(IDC_CON_MIN_LONGITUDE, 50, 79, 49);
    list[i++] = PanelTool(IDC_CON_MAX_LONGITUDE_TOOL, 7, 99, 40, 22);
    list[i++] = PanelField(IDC_CON_MAX_LONGITUDE, 50, 100, 49);
    list[i++] = PanelGroup(IDS_CON_COG_ANGLE, 3, 127, 100, 84);
    const int limits[] = {IDC_CON_LIMIT_COG_LATITUDE, IDC_CON_LIMIT_COG_ROLL, IDC_CON_LIMIT_COG_LONGITUDE};
    const int fields[] = {IDC_CON_COG_LATITUDE, IDC_CON_COG_ROLL, IDC_CON_COG_LONGITUDE};
    for (int k = 0; k < 3; ++k) {
        list[i++] = PanelSwitch(limits[k], 7, 141 + k * 21, 30, 22);
        list[i++] = PanelField(fields[k], 40, 142 + k * 21, 59);
    }
    head = LinkPanelControls(list, i);
    return head;
}

PanelSpec CharacterPanel(FramePanel panel, CharacterWindow* window) {
    if (panel == kToolsPanel)
        return TogglePanelSpec(ToolsControls(), kToolsWidth, kToolsHeight, IDS_HIDE_TOOLS_PANEL,
                               IDS_SHOW_TOOLS_PANEL, CMD_CHAR_TOOLS_PANEL,
                               [window] { window->FillToolsPanel(); });
    if (panel == kInfoPanel)
        return TogglePanelSpec(InfoControls(), kInfoWidth, kInfoHeight, IDS_HIDE_INFO_PANEL,
                               IDS_SHOW_INFO_PANEL, CMD_CHAR_INFO_PANEL,
                               [window] { window->FillInfoPanel(); });
    return TogglePanelSpec(ConstraintsControls(), kConstraintsWidth, kConstraintsHeight,
                           IDS_HIDE_CONSTRAINTS_PANEL, IDS_SHOW_CONSTRAINTS_PANEL, CMD_CHAR_CONSTRAINTS_PANEL,
                           [window] { window->RefreshConstraintsPanel(); });
}

// A panel opened for the first time goes to the right of the screen, where it leaves the
// views free: the Tools panel at the top, the Info panel below it.
void PlaceFirstTime(FramePanel panel) {
    if (panel != kConstraintsPanel)
        PlaceNewPanelAtRight(panel, panel == kToolsPanel ? kToolsWidth : kInfoWidth, panel == kToolsPanel ? 40 : 240);
}

// True when the open panel (or the TopBar) is the Character window's: another kind's may still
// be open while the windows swap.
bool Owns(HWND hwnd, ControlDescriptor* controls) { return PanelShowsControls(hwnd, controls); }
ControlDescriptor* ControlsOf(FramePanel panel) {
    return panel == kToolsPanel ? ToolsControls() : panel == kInfoPanel ? InfoControls() : ConstraintsControls();
}
HWND OwnPanel(FramePanel panel) {
    HWND hwnd = GetPanelWindow(panel);
    return Owns(hwnd, ControlsOf(panel)) ? hwnd : nullptr;
}

void SetButton(HWND panel, int id, bool on) {
    if (!panel) return;
    if (on) {
        CheckDlgButtonOn(panel, id);
    } else {
        CheckDlgButtonOff(panel, id);
    }
}

void ShowFloat(HWND panel, int id, float value) {
    if (panel) SetEditBoxValue(panel, id, "%.2f", value);
}

}  // namespace

HWND GetConstraintsPanelWindowHandle() { return OwnPanel(kConstraintsPanel); }

void ToggleConstraintsPanel(CharacterWindow* window) {
    if (OwnPanel(kConstraintsPanel)) {
        CloseFramePanel(kConstraintsPanel);
    } else {
        CreateFramePanel(kConstraintsPanel, CharacterPanel(kConstraintsPanel, window));
    }
    SetPanelFlag(kConstraintsPanel, OwnPanel(kConstraintsPanel) ? 1 : 0);
}

// --- Panels of the window ------------------------------------------------------------------------

void CharacterWindow::CreatePanels() {
    CreateTopBar(TopBarControls(), [this] { FillTopBar(); });
    for (FramePanel p : {kToolsPanel, kInfoPanel, kConstraintsPanel}) {
        if (GetPanelWindow(p) && !OwnPanel(p)) CloseFramePanel(p);
        if (!GetPanelFlag(p)) continue;
        PlaceFirstTime(p);
        CreateFramePanel(p, CharacterPanel(p, this));
    }
    UpdateMenuItems();
}

void CharacterWindow::UpdateMenuItems() {
    HWND frame = GetFrameWindow();
    // The Material window and the previews are other windows' work: grayed here.
    SetMenuItemGrayed(frame, CMD_CHAR_MATERIAL_PANEL);
    // Arrange Icons has icons to arrange only while a window is minimized.
    bool iconic = false;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->UsesGraphicsAssist() && n->window->Handle() && IsIconic(n->window->Handle()))
            iconic = true;
    if (iconic) {
        SetMenuItemEnabled(frame, CMD_CHAR_ARRANGE_ICONS);
    } else {
        SetMenuItemGrayed(frame, CMD_CHAR_ARRANGE_ICONS);
    }
    // Revert has work only while the figure has changes and a file to read again.
    if (figure_ && IsFigureModified(figure_) && FileExists(figure_->path)) {
        SetMenuItemEnabled(frame, CMD_CHAR_REVERT);
    } else {
        SetMenuItemGrayed(frame, CMD_CHAR_REVERT);
    }
}

void CharacterWindow::RefreshPanels() {
    UpdateMenuItems();
    FillTopBar();
    FillToolsPanel();
    FillInfoPanel();
    RefreshConstraintsPanel();
}

void CharacterWindow::DestroyPanels() {
    for (FramePanel p : {kToolsPanel, kInfoPanel, kConstraintsPanel}) {
        if (!OwnPanel(p)) continue;
        SetPanelFlag(p, 1);
        CloseFramePanel(p);
    }
    if (Owns(GetTopBar(), TopBarControls())) CloseTopBar();
}

void CharacterWindow::TogglePanel(int id) {
    const FramePanel panel = id == CMD_CHAR_TOOLS_PANEL ? kToolsPanel : kInfoPanel;
    if (!GetPanelWindow(panel)) PlaceFirstTime(panel);
    ToggleFramePanel(panel, CharacterPanel(panel, this));
    SetPanelFlag(panel, GetPanelWindow(panel) ? 1 : 0);
}

void CharacterWindow::FillTopBar() {
    HWND bar = GetTopBar();
    if (!bar || !Owns(bar, TopBarControls())) return;
    ComboBoxResetContent(bar, IDC_CHAR_VIEW_LIST);
    for (int v = 0; v <= kBirdsEyeView; ++v) {
        std::string name;
        GetViewName(&name, v);
        ComboBoxAddString(bar, IDC_CHAR_VIEW_LIST, name);
    }
    ComboBoxSetCurSel(bar, IDC_CHAR_VIEW_LIST, ViewNumber());
    const int mode = GetToolMode();
    SetButton(bar, IDC_CHAR_ZOOM, mode == kFigureToolZoom);
    SetButton(bar, IDC_CHAR_MOVE, mode == kFigureToolMove);
    SetButton(bar, IDC_CHAR_TURN, mode == kFigureToolTurn);
    SetButton(bar, IDC_CHAR_PREVIEW, mode == kFigureToolPreview);
}

void CharacterWindow::ShowViewInTopBar() {
    HWND bar = GetTopBar();
    // Asked of the MDI client itself: while a choreography puts its windows back the
    // program's note of the active window may lag behind.
    if (!hwnd_ || !bar || !Owns(bar, TopBarControls())) return;
    if (reinterpret_cast<HWND>(SendMessageA(GetParent(hwnd_), WM_MDIGETACTIVE, 0, 0)) != hwnd_) return;
    ComboBoxSetCurSel(bar, IDC_CHAR_VIEW_LIST, ViewNumber());
}

void CharacterWindow::FillToolsPanel() {
    HWND panel = OwnPanel(kToolsPanel);
    if (!panel) return;
    const int mode = GetToolMode();
    SetButton(panel, IDC_CHAR_ADD, false);
    SetButton(panel, IDC_CHAR_EDIT, mode == kFigureToolEdit);
    SetButton(panel, IDC_CHAR_TRANSLATE, mode == kFigureToolTranslate);
    SetButton(panel, IDC_CHAR_SCALE, mode == kFigureToolScale);
    SetButton(panel, IDC_CHAR_ROTATE, mode == kFigureToolRotate);
    SetButton(panel, IDC_CHAR_COG, mode == kFigureToolCog);
}

void CharacterWindow::FillSegmentList() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    ComboBoxResetContent(panel, IDC_CHAR_SEGMENT_LIST);
    if (!figure_) return;
    ForEachFigureSegment(panel, figure_, 0, SegmentComboId(IDC_CHAR_SEGMENT_LIST),
                         AddSegmentComboEntry);
    // The entry of the current segment; none when no segment is current.
    SelectSegmentInList(panel, figure_, CurrentSegment(), IDC_CHAR_SEGMENT_LIST);
}

void CharacterWindow::FillInfoPanel() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    FillSegmentList();
    Segment* s = CurrentSegment();
    for (int k = 0; k < 3; ++k) {
        ShowFloat(panel, IDC_CHAR_POSITION_X + k, s ? s->offset[k] : 0.0f);
        ShowFloat(panel, IDC_CHAR_SCALE_X + k, s ? s->scale[k] * 100.0f : 0.0f);
    }
    ShowFloat(panel, IDC_CHAR_LATITUDE, s ? s->orientation.x : 0.0f);
    ShowFloat(panel, IDC_CHAR_ROLL, s ? s->orientation.z : 0.0f);
    ShowFloat(panel, IDC_CHAR_LONGITUDE, s ? s->orientation.y : 0.0f);
    // The draw mode and visibility of the current segment.
    const int style = s ? (s->drawMode & 0x7F) : 0;
    SetButton(panel, IDC_CHAR_BOUND, style == kStyleBound);
    SetButton(panel, IDC_CHAR_VECTOR, style == kStyleVector);
    SetButton(panel, IDC_CHAR_CURVED, style == kStyleCurved);
    SetButton(panel, IDC_CHAR_VISIBLE, s && !(s->drawMode & kSegmentHidden));
    // The Options: checked where the segment does what the button says.
    SetButton(panel, IDC_CHAR_OPTION_1, s && (s->attributeByte & 0x40));
    SetButton(panel, IDC_CHAR_OPTION_2, s && !(s->attributeByte & 0x20));
    SetButton(panel, IDC_CHAR_OPTION_4, s && !(s->attributeByte & 0x10));
    SetButton(panel, IDC_CHAR_OPTION_6, s && !(s->attributeByte & 0x80));
    SetButton(panel, IDC_CHAR_OPTION_3, s && (s->fileFlag & 0x01));
    SetButton(panel, IDC_CHAR_OPTION_5, s && !(s->fileFlag & 0x08));
    for (int i = 0; i < kInfoAxisSwitchCount; ++i)
        SetButton(panel, kAxisSwitches[i].id, (g_figureAxisMask & kAxisSwitches[i].bit) != 0);
}

void CharacterWindow::RefreshSelectionInfo() {
    // The panels belong to the active window: the others only redraw.
    if (GetActiveChildHwnd() != hwnd_) return;
    UpdateMenuItems();
    FillInfoPanel();
    RefreshConstraintsPanel();
}

void CharacterWindow::RefreshConstraintsPanel() {
    HWND panel = OwnPanel(kConstraintsPanel);
    if (!panel) return;
    Segment* s = CurrentSegment();
    ShowFloat(panel, IDC_CON_MIN_LATITUDE, s ? s->limits[kLatMin] : 0.0f);
    ShowFloat(panel, IDC_CON_MAX_LATITUDE, s ? s->limits[kLatMax] : 0.0f);
    ShowFloat(panel, IDC_CON_MIN_LONGITUDE, s ? s->limits[kLonMin] : 0.0f);
    ShowFloat(panel, IDC_CON_MAX_LONGITUDE, s ? s->limits[kLonMax] : 0.0f);
    ShowFloat(panel, IDC_CON_COG_LATITUDE, s ? s->cogRotation.x : 0.0f);
    ShowFloat(panel, IDC_CON_COG_ROLL, s ? s->cogRotation.z : 0.0f);
    ShowFloat(panel, IDC_CON_COG_LONGITUDE, s ? s->cogRotation.y : 0.0f);
    const int mode = GetToolMode();
    SetButton(panel, IDC_CON_MIN_LATITUDE_TOOL, mode == kFigureToolMinLatitude);
    SetButton(panel, IDC_CON_MAX_LATITUDE_TOOL, mode == kFigureToolMaxLatitude);
    SetButton(panel, IDC_CON_MIN_LONGITUDE_TOOL, mode == kFigureToolMinLongitude);
    SetButton(panel, IDC_CON_MAX_LONGITUDE_TOOL, mode == kFigureToolMaxLongitude);
    // The COG switches follow the Info panel's in the list.
    for (size_t i = kInfoAxisSwitchCount; i < std::size(kAxisSwitches); ++i)
        SetButton(panel, kAxisSwitches[i].id, (g_figureAxisMask & kAxisSwitches[i].bit) != 0);
}
