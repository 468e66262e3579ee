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
#include "character/win32/figure_panels.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/panel_controls.h"
#include "foundation/windows/window_registry.h"
#include "modelling/win32/panel_fill.h"
#include "modelling/win32/segment_lists.h"
#include "resources/resource_ids.h"

namespace {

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
    list[i++] = PanelDropList(IDC_CHAR_VIEW_LIST, 278, 4, 96, 200);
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
constexpr FigureInfoIds kInfoIds = {
    IDS_CHAR_SEGMENT_FIGURE, IDC_CHAR_SEGMENT_LIST, IDC_CHAR_CURVED, IDC_CHAR_VECTOR, IDC_CHAR_BOUND, IDC_CHAR_VISIBLE,
    {IDC_CHAR_LIMIT_MOVE_X, IDC_CHAR_LIMIT_SCALE_X, IDC_CHAR_LIMIT_LATITUDE},
    {IDC_CHAR_POSITION_X, IDC_CHAR_SCALE_X, IDC_CHAR_LATITUDE}};
constexpr int kInfoWidth = 130, kInfoHeight = 430;
ControlDescriptor* InfoControls() {
    static ControlDescriptor list[48];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = AddFigureInfoHead(list, kInfoIds);
    list[i++] = PanelGroup(IDS_CHAR_OPTIONS, 3, 66, 124, 96);
    const int options[] = {IDC_CHAR_OPTION_1, IDC_CHAR_OPTION_2, IDC_CHAR_OPTION_3,
                           IDC_CHAR_OPTION_4, IDC_CHAR_OPTION_5, IDC_CHAR_OPTION_6};
    for (int k = 0; k < 6; ++k) list[i++] = PanelSwitch(options[k], 9 + (k % 2) * 58, 80 + (k / 2) * 26, 54, 24);
    i += AddPlacementGroups(list + i, kInfoIds, 166);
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
    // The Material panel (Ctrl+M as its item says) opens from here as from every window;
    // its item says whether it is shown.
    UpdateFloatingPanelMenus();
    UpdateArrangeIconsItem(frame, CMD_CHAR_ARRANGE_ICONS);
    // Revert has work only while the figure has changes and a file to read again.
    SetMenuItemEnabledIf(frame, CMD_CHAR_REVERT, figure_ && IsFigureModified(figure_) && FileExists(figure_->path));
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
    FillViewNameList(bar, IDC_CHAR_VIEW_LIST, ViewNumber());
    const int mode = GetToolMode();
    SetPanelButton(bar, IDC_CHAR_ZOOM, mode == kFigureToolZoom);
    SetPanelButton(bar, IDC_CHAR_MOVE, mode == kFigureToolMove);
    SetPanelButton(bar, IDC_CHAR_TURN, mode == kFigureToolTurn);
    SetPanelButton(bar, IDC_CHAR_PREVIEW, mode == kFigureToolPreview);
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
    SetPanelButton(panel, IDC_CHAR_ADD, false);
    SetPanelButton(panel, IDC_CHAR_EDIT, mode == kFigureToolEdit);
    SetPanelButton(panel, IDC_CHAR_TRANSLATE, mode == kFigureToolTranslate);
    SetPanelButton(panel, IDC_CHAR_SCALE, mode == kFigureToolScale);
    SetPanelButton(panel, IDC_CHAR_ROTATE, mode == kFigureToolRotate);
    SetPanelButton(panel, IDC_CHAR_COG, mode == kFigureToolCog);
}

void CharacterWindow::FillSegmentList() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    ListFigureSegments(panel, IDC_CHAR_SEGMENT_LIST, figure_, CurrentSegment());
}

void CharacterWindow::FillInfoPanel() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    FillSegmentList();
    Segment* s = CurrentSegment();
    // The segment's placement at rest, its draw mode and visibility.
    ShowSegmentPlacement(panel, kInfoIds, s, &Segment::offset, &Segment::scale, &Segment::orientation);
    // The Options: checked where the segment does what the button says.
    SetPanelButton(panel, IDC_CHAR_OPTION_1, s && (s->attributeByte & 0x40));
    SetPanelButton(panel, IDC_CHAR_OPTION_2, s && !(s->attributeByte & 0x20));
    SetPanelButton(panel, IDC_CHAR_OPTION_4, s && !(s->attributeByte & 0x10));
    SetPanelButton(panel, IDC_CHAR_OPTION_6, s && !(s->attributeByte & 0x80));
    SetPanelButton(panel, IDC_CHAR_OPTION_3, s && (s->fileFlag & 0x01));
    SetPanelButton(panel, IDC_CHAR_OPTION_5, s && !(s->fileFlag & 0x08));
    ShowAxisSwitches(panel, kAxisSwitches, kInfoAxisSwitchCount);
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
    ShowPanelFloat(panel, IDC_CON_MIN_LATITUDE, s ? s->limits[kLatMin] : 0.0f);
    ShowPanelFloat(panel, IDC_CON_MAX_LATITUDE, s ? s->limits[kLatMax] : 0.0f);
    ShowPanelFloat(panel, IDC_CON_MIN_LONGITUDE, s ? s->limits[kLonMin] : 0.0f);
    ShowPanelFloat(panel, IDC_CON_MAX_LONGITUDE, s ? s->limits[kLonMax] : 0.0f);
    ShowPanelFloat(panel, IDC_CON_COG_LATITUDE, s ? s->cogRotation.x : 0.0f);
    ShowPanelFloat(panel, IDC_CON_COG_ROLL, s ? s->cogRotation.z : 0.0f);
    ShowPanelFloat(panel, IDC_CON_COG_LONGITUDE, s ? s->cogRotation.y : 0.0f);
    const int mode = GetToolMode();
    SetPanelButton(panel, IDC_CON_MIN_LATITUDE_TOOL, mode == kFigureToolMinLatitude);
    SetPanelButton(panel, IDC_CON_MAX_LATITUDE_TOOL, mode == kFigureToolMaxLatitude);
    SetPanelButton(panel, IDC_CON_MIN_LONGITUDE_TOOL, mode == kFigureToolMinLongitude);
    SetPanelButton(panel, IDC_CON_MAX_LONGITUDE_TOOL, mode == kFigureToolMaxLongitude);
    // The COG switches follow the Info panel's in the list.
    ShowAxisSwitches(panel, kAxisSwitches + kInfoAxisSwitchCount, std::size(kAxisSwitches) - kInfoAxisSwitchCount);
}
