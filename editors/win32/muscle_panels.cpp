// The Muscle window's panels: the TopBar (choreography files, the view tools, the view list,
// the kind buttons, the frame controls), the Tools panel (Edit, Pivot, Group) and the Info
// panel (the current point's number, its muscle offset with the move switches, its
// alpha, gamma and magnitude, the scale and rotation switches, the figure's segments, the
// action's length); their filling from the current point and frame.
#include <cstdio>
#include <string>

#include "character/figure.h"
#include "editors/win32/muscle_window.h"
#include "foundation/app/frame_bars.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/panel_controls.h"
#include "modelling/segment_lists.h"
#include "resources/resource_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"

namespace {

ControlDescriptor* TopBarControls() {
    static ControlDescriptor list[20];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = {nullptr, GetDrawButtonClassName(), 10011, 0, kWidthFromRight, 0, 0, 0, 2, kNoCaption, kStyleSunken};
    list[i++] = PanelPush(CMD_TOPBAR_NEW, 4, 4, 40, 22);
    list[i++] = PanelPush(CMD_TOPBAR_OPEN, 46, 4, 40, 22);
    list[i++] = PanelPush(CMD_TOPBAR_SAVE, 88, 4, 40, 22);
    list[i++] = PanelTool(IDC_MUS_ZOOM, 134, 4, 42, 22);
    list[i++] = PanelTool(IDC_MUS_MOVE, 178, 4, 42, 22);
    list[i++] = PanelTool(IDC_MUS_TURN, 222, 4, 42, 22);
    list[i++] = PanelDropList(IDC_MUS_VIEW_LIST, 270, 4, 92, 200);
    list[i++] = PanelPush(IDC_SKEL_MODE_SKELETAL, 516, 4, 38, 22);
    list[i++] = PanelTool(IDC_SKEL_MODE_MUSCLE, 556, 4, 38, 22);
    list[i++] = PanelPush(IDC_SKEL_MODE_SPINE, 596, 4, 38, 22);
    list[i++] = PanelPush(IDC_MUS_PREV_KEY, 728, 4, 28, 22);
    list[i++] = PanelPush(IDC_MUS_PREV_FRAME, 758, 4, 24, 22);
    list[i++] = PanelField(IDC_MUS_FRAME, 784, 5, 46);
    list[i++] = PanelPush(IDC_MUS_NEXT_FRAME, 832, 4, 24, 22);
    list[i++] = PanelPush(IDC_MUS_NEXT_KEY, 858, 4, 28, 22);
    head = LinkPanelControls(list, i);
    return head;
}

constexpr int kToolsWidth = 2 * 48 + 6, kToolsHeight = 2 * 28 + 12;
ControlDescriptor* ToolsControls() {
    static ControlDescriptor list[4];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = PanelTool(IDC_MUS_EDIT, 3, 4, 47, 27);
    list[i++] = PanelTool(IDC_MUS_PIVOT, 51, 4, 47, 27);
    list[i++] = PanelTool(IDC_MUS_GROUP, 3, 32, 47, 27);
    head = LinkPanelControls(list, i);
    return head;
}

constexpr int kInfoWidth = 130, kInfoHeight = 200;
ControlDescriptor* InfoControls() {
    static ControlDescriptor list[16];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = PanelLabel(IDS_SKEL_SEGMENT, 4, 1, 122);
    list[i++] = PanelDropList(IDC_MUS_SEGMENT_LIST, 4, 17, 122, 160);
    list[i++] = {nullptr, "EDIT", IDC_MUS_POINT_NUMBER, 0, 0, 4, 44, 60, 20, kNoCaption, WS_BORDER | ES_READONLY};
    const int y = 68;
    list[i++] = PanelGroup(IDS_MUS_POSITION, 3, y, 124, 84);
    for (int k = 0; k < 3; ++k) {
        list[i++] = PanelSwitch(IDC_MUS_LIMIT_MOVE_X + k, 7, y + 14 + k * 22, 34, 21);
        list[i++] = PanelField(IDC_MUS_POSITION_X + k, 44, y + 15 + k * 22, 78);
    }
    list[i++] = PanelLabel(IDS_SKEL_FRAMES, 4, 160, 60);
    list[i++] = {nullptr, "EDIT", IDC_MUS_ACTION_LENGTH, 0, 0, 66, 158, 56, 20, kNoCaption, WS_BORDER | ES_READONLY};
    head = LinkPanelControls(list, i);
    return head;
}

PanelSpec MusclePanel(FramePanel panel, MuscleWindow* window) {
    PanelSpec spec;
    if (panel == kToolsPanel) {
        spec.controls = ToolsControls();
        spec.width = kToolsWidth;
        spec.height = kToolsHeight;
        spec.shownText = IDS_HIDE_TOOLS_PANEL;
        spec.hiddenText = IDS_SHOW_TOOLS_PANEL;
        spec.shownCommand = spec.hiddenCommand = CMD_MUS_TOOLS_PANEL;
        spec.fill = [window] { window->FillToolsPanel(); };
    } else {
        spec.controls = InfoControls();
        spec.width = kInfoWidth;
        spec.height = kInfoHeight;
        spec.shownText = IDS_HIDE_INFO_PANEL;
        spec.hiddenText = IDS_SHOW_INFO_PANEL;
        spec.shownCommand = spec.hiddenCommand = CMD_MUS_INFO_PANEL;
        spec.fill = [window] { window->FillInfoPanel(); };
    }
    return spec;
}

void PlaceFirstTime(FramePanel panel) {
    PlaceNewPanelAtRight(panel, panel == kToolsPanel ? kToolsWidth : kInfoWidth, panel == kToolsPanel ? 40 : 280);
}

HWND OwnPanel(FramePanel panel) {
    HWND hwnd = GetPanelWindow(panel);
    return PanelShowsControls(hwnd, panel == kToolsPanel ? ToolsControls() : InfoControls()) ? hwnd : nullptr;
}
HWND OwnTopBar() {
    HWND bar = GetTopBar();
    return PanelShowsControls(bar, TopBarControls()) ? bar : nullptr;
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

void MuscleWindow::CreatePanels() {
    CreateTopBar(TopBarControls(), [this] { FillTopBar(); });
    for (FramePanel p : {kToolsPanel, kInfoPanel, kConstraintsPanel}) {
        if (GetPanelWindow(p) && !OwnPanel(p)) CloseFramePanel(p);
        if (p == kConstraintsPanel || !GetPanelFlag(p)) continue;
        PlaceFirstTime(p);
        CreateFramePanel(p, MusclePanel(p, this));
    }
    UpdateMenuItems();
}

void MuscleWindow::RefreshPanels() {
    UpdateMenuItems();
    FillTopBar();
    FillToolsPanel();
    FillInfoPanel();
}

void MuscleWindow::DestroyPanels() {
    for (FramePanel p : {kToolsPanel, kInfoPanel}) {
        if (!OwnPanel(p)) continue;
        SetPanelFlag(p, 1);
        CloseFramePanel(p);
    }
    if (OwnTopBar()) CloseTopBar();
}

void MuscleWindow::TogglePanel(int id) {
    const FramePanel panel = id == CMD_MUS_TOOLS_PANEL ? kToolsPanel : kInfoPanel;
    if (!GetPanelWindow(panel)) PlaceFirstTime(panel);
    ToggleFramePanel(panel, MusclePanel(panel, this));
    SetPanelFlag(panel, GetPanelWindow(panel) ? 1 : 0);
}

void MuscleWindow::UpdateMenuItems() {
    HWND frame = GetFrameWindow();
    if (undoKind_ == 1 || undoKind_ == 8) {
        SetMenuItemEnabled(frame, CMD_MUS_UNDO);
    } else {
        SetMenuItemGrayed(frame, CMD_MUS_UNDO);
    }
}

void MuscleWindow::FillTopBar() {
    HWND bar = OwnTopBar();
    if (!bar) return;
    ComboBoxResetContent(bar, IDC_MUS_VIEW_LIST);
    for (int v = 0; v <= kBirdsEyeView; ++v) {
        std::string name;
        GetViewName(&name, v);
        ComboBoxAddString(bar, IDC_MUS_VIEW_LIST, name);
    }
    ComboBoxSetCurSel(bar, IDC_MUS_VIEW_LIST, ViewNumber() <= kBirdsEyeView ? ViewNumber() : -1);
    const int mode = GetToolMode();
    SetButton(bar, IDC_MUS_ZOOM, mode == kToolZoom);
    SetButton(bar, IDC_MUS_MOVE, mode == kToolMove);
    SetButton(bar, IDC_MUS_TURN, mode == kToolTurn);
    SetButton(bar, IDC_SKEL_MODE_SKELETAL, false);
    SetButton(bar, IDC_SKEL_MODE_MUSCLE, true);
    SetButton(bar, IDC_SKEL_MODE_SPINE, false);
    // The Spine window may not be in the program: its button waits for it.
    EnableDlgControl(bar, IDC_SKEL_MODE_SPINE, ActionModelKindRegistered(kKindSpine));
    SetEditBoxValue(bar, IDC_MUS_FRAME, "%hd", short(Frame()));
}

void MuscleWindow::FillToolsPanel() {
    HWND panel = OwnPanel(kToolsPanel);
    if (!panel) return;
    const int mode = GetToolMode();
    SetButton(panel, IDC_MUS_EDIT, mode == kToolEdit);
    SetButton(panel, IDC_MUS_PIVOT, mode == kToolPivot);
    SetButton(panel, IDC_MUS_GROUP, mode == kToolGroup || mode == kToolGroupPolygon);
}

void MuscleWindow::FillSegmentList() {
    HWND panel = OwnPanel(kInfoPanel);
    Figure* figure = GetFigure();
    if (!panel) return;
    ComboBoxResetContent(panel, IDC_MUS_SEGMENT_LIST);
    if (!figure) return;
    ForEachFigureSegment(panel, figure, 0, SegmentComboId(IDC_MUS_SEGMENT_LIST), AddSegmentComboEntry);
    SelectSegmentInList(panel, figure, segment_, IDC_MUS_SEGMENT_LIST);
}

void MuscleWindow::FillInfoPanel() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    FillSegmentList();
    static const struct {
        int id;
        std::uint32_t bit;
    } kAxes[] = {{IDC_MUS_LIMIT_MOVE_X, kAxisMoveX}, {IDC_MUS_LIMIT_MOVE_Y, kAxisMoveY}, {IDC_MUS_LIMIT_MOVE_Z, kAxisMoveZ}};
    for (const auto& a : kAxes) SetButton(panel, a.id, (g_axisLocks & a.bit) != 0);
    const Action* a = GetActionRecord();
    SetEditBoxValue(panel, IDC_MUS_ACTION_LENGTH, "%hd", short(a ? a->length : 1));
    RefreshSelectionInfo();
}

void MuscleWindow::ShowSelection(const float* position) {
    HWND panel = OwnPanel(kInfoPanel);
    for (int k = 0; k < 3; ++k) ShowFloat(panel, IDC_MUS_POSITION_X + k, position ? position[k] : 0.0f);
}

void MuscleWindow::RefreshSelectionInfo() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel || GetActiveChildHwnd() != hwnd_) return;
    const EditState* state = segment_ ? segment_->editState : nullptr;
    const ControlPoint* base = state ? state->currentPoint : nullptr;
    if (!base && state && state->selection) base = state->selection->point;
    SetEditBoxValue(panel, IDC_MUS_POINT_NUMBER, "%ld", long(base ? long(base->number) : 0L));
    const Vec3 offset = CurrentOffset();
    const float shown[3] = {offset.x, offset.y, offset.z};
    ShowSelection(shown);
}
