// The Muscle window's panels: the TopBar (choreography files, the view tools, the view list,
// the kind buttons, the frame controls), the Tools panel (Edit, Pivot, Group) and the Info
// panel (the current point's number, its muscle offset with the move switches, its
// alpha, gamma and magnitude, the scale and rotation switches, the figure's segments, the
// action's length); their filling from the current point and frame.
#include <cstdio>
#include <iterator>
#include <string>

#include "character/figure.h"
#include "editors/win32/muscle_window.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/panel_controls.h"
#include "modelling/sculpt_edit.h"
#include "modelling/sculpt_groups.h"
#include "modelling/win32/segment_lists.h"
#include "resources/resource_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"

namespace {

// The Tools panel: two columns of buttons, then the segment's named groups: their list, and
// the buttons that add the selection as a group and remove the group chosen.
constexpr int kToolsWidth = 2 * 48 + 6, kGroupsTop = 4 + 4 * 28 + 2, kToolsHeight = kGroupsTop + 24 + 26 + 8;
ControlDescriptor* ToolsControls() {
    static ControlDescriptor list[11];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    const struct {
        int id;
        bool tool;
    } buttons[] = {{IDC_MUS_EDIT, true},   {IDC_MUS_PIVOT, true},   {IDC_MUS_GROUP, true},
                   {IDC_MUS_HIDE, false},  {IDC_MUS_SCALE, true},   {IDC_MUS_ROTATE, true},
                   {IDC_MUS_SCULPT, false}, {IDC_MUS_CHANNEL, false}};
    std::size_t i = 0;
    for (const auto& b : buttons) {
        const int column = int(i % 2), row = int(i / 2);
        list[i++] = b.tool ? PanelTool(b.id, 3 + column * 48, 4 + row * 28, 47, 27)
                           : PanelPush(b.id, 3 + column * 48, 4 + row * 28, 47, 27);
    }
    list[i++] = PanelDropList(IDC_MUS_GROUP_LIST, 3, kGroupsTop, 95, 160);
    list[i++] = PanelPush(IDC_MUS_ADD_GROUP, 3, kGroupsTop + 26, 47, 24);
    list[i++] = PanelPush(IDC_MUS_REMOVE_GROUP, 51, kGroupsTop + 26, 47, 24);
    head = LinkPanelControls(list, i);
    return head;
}

// The Info panel: the segment, the current point's number, then a group a row of switches
// or tool buttons beside their boxes: the muscle offset, the tangent settings, scale, rotation.
constexpr int kInfoWidth = 130, kInfoHeight = 440;
ControlDescriptor* InfoControls() {
    static ControlDescriptor list[48];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = PanelLabel(IDS_SKEL_SEGMENT, 4, 1, 122);
    list[i++] = PanelDropList(IDC_MUS_SEGMENT_LIST, 4, 17, 122, 160);
    list[i++] = PanelField(IDC_MUS_POINT_NUMBER, 44, 42, 78);
    const ActionModelInfoGroup groups[] = {
        {IDS_MUS_POSITION, IDC_MUS_LIMIT_MOVE_X, IDC_MUS_POSITION_X, false},
        {IDS_MUS_TANGENT, IDC_MUS_ALPHA_MODE, IDC_MUS_ALPHA, true},
        {IDS_MUS_SCALE, IDC_MUS_LIMIT_SCALE_X, IDC_MUS_SCALE_X, false},
        {IDS_MUS_ROTATION, IDC_MUS_LIMIT_ROTATE_X, IDC_MUS_ROTATE_X, false}};
    i += AddActionModelInfoGroups(list + i, groups, 4, 66, 86, IDC_MUS_ACTION_LENGTH);
    head = LinkPanelControls(list, i);
    return head;
}

void ShowFloat(HWND panel, int id, float value) {
    if (panel) SetEditBoxValue(panel, id, "%.2f", value);
}

// The tool modes with a hint: Group's (both forms) has its own.
constexpr int kHintedModes[] = {3, 5, 9, 10, 11, 14, 19, 20, 21, 22, 25, 26};
// The keys beside the frame steps and axis switches; the letters choose tools only without Ctrl.
constexpr ActionModelKey kKeys[] = {
    {VK_TAB, CMD_MUS_GROUP_CONNECTED, false},
    {VK_BACK, CMD_MUS_DELETE, false},
    {VK_DELETE, CMD_MUS_DELETE, false},
    {VK_F2, IDC_MUS_SCULPT, false},
    {VK_F3, IDC_MUS_CHANNEL, false},
    {VK_OEM_4, IDC_MUS_PREV_SPLINE, false},  // [
    {VK_OEM_6, IDC_MUS_NEXT_SPLINE, false},  // ]
    {VK_OEM_COMMA, CMD_MUS_COMPLEMENT_SPLINE, false},
    {VK_OEM_PERIOD, CMD_MUS_COMPLEMENT_ALL, false},
    {VK_RETURN, CMD_MUS_DESELECT_ALL, false},
    {'Z', IDC_MUS_ZOOM, true},
    {'M', IDC_MUS_MOVE, true},
    {'T', IDC_MUS_TURN, true},
    {'G', IDC_MUS_GROUP, true},
    {'S', IDC_MUS_SCALE, true},
    {'R', IDC_MUS_ROTATE, true},
    {'H', IDC_MUS_HIDE, true},
    {'P', IDC_MUS_PIVOT, true},
    {'Q', IDC_MUS_PREVIEW, true},
    {VK_OEM_3, IDC_MUS_RENDER, true}};

// The kind's panels and ids, in the order of ActionModelPanels' fields.
const ActionModelPanels& MusclePanels() {
    static const ActionModelPanels panels{
        ActionModelTopBar<MusclePanels>, ToolsControls, InfoControls, kToolsWidth, kToolsHeight, kInfoWidth,
        kInfoHeight, CMD_MUS_TOOLS_PANEL, CMD_MUS_INFO_PANEL, IDC_MUS_VIEW_LIST, IDC_MUS_ZOOM, IDC_MUS_MOVE,
        IDC_MUS_TURN, IDC_MUS_FRAME, CMD_MUS_CLOSE, CMD_MUS_SAVE_ACTION, CMD_MUS_SAVE_ACTION_AS,
        IDC_MUS_SEGMENT_LIST, IDC_MUS_PREVIEW, IDC_MUS_RENDER, IDC_MUS_RENDER_START, IDC_MUS_RENDER_END,
        CMD_MUS_REVERT, CMD_MUS_CLEAR_ACTION, IDC_MUS_PREV_KEY, IDC_MUS_PREV_FRAME, IDC_MUS_NEXT_FRAME,
        IDC_MUS_NEXT_KEY, IDC_SKEL_MODE_MUSCLE, {IDC_MUS_LIMIT_MOVE_X, IDC_MUS_LIMIT_MOVE_Y,
        IDC_MUS_LIMIT_MOVE_Z, IDC_MUS_LIMIT_SCALE_X, IDC_MUS_LIMIT_SCALE_Y, IDC_MUS_LIMIT_SCALE_Z,
        IDC_MUS_LIMIT_ROTATE_X, IDC_MUS_LIMIT_ROTATE_Y, IDC_MUS_LIMIT_ROTATE_Z}, IDC_MUS_ACTION_LENGTH,
        CMD_MUS_UNDO, kHintedModes, int(std::size(kHintedModes)), kKeys, int(std::size(kKeys))};
    return panels;
}

}  // namespace

const ActionModelPanels& MuscleWindow::Panels() const { return MusclePanels(); }

bool MuscleWindow::CanUndo() const { return undoKind_ == 1 || undoKind_ == 8; }

void MuscleWindow::FillToolsPanel() {
    HWND panel = OwnPanel(kToolsPanel);
    if (!panel) return;
    const int mode = GetToolMode();
    SetButton(panel, IDC_MUS_EDIT, mode == kToolEdit);
    SetButton(panel, IDC_MUS_PIVOT, mode == kToolPivot);
    SetButton(panel, IDC_MUS_GROUP, mode == kToolGroup || mode == kToolGroupPolygon);
    SetButton(panel, IDC_MUS_SCALE, mode == kToolScale);
    SetButton(panel, IDC_MUS_ROTATE, mode == kToolRotate);
    SetButton(panel, IDC_MUS_HIDE, segment_ && IsHiding(segment_));
    // The segment's groups, the one chosen last shown chosen.
    ComboBoxResetContent(panel, IDC_MUS_GROUP_LIST);
    if (!segment_) return;
    for (const std::string& name : GroupNames(segment_)) ComboBoxAddString(panel, IDC_MUS_GROUP_LIST, name);
    const EditState* state = segment_->editState;
    if (state && !state->groupName.empty()) ComboBoxSelectString(panel, IDC_MUS_GROUP_LIST, state->groupName);
}

void MuscleWindow::FillKindInfo(HWND panel) {
    const int mode = GetToolMode();
    SetButton(panel, IDC_MUS_ALPHA_MODE, mode == kToolAlpha);
    SetButton(panel, IDC_MUS_GAMMA_MODE, mode == kToolGamma);
    SetButton(panel, IDC_MUS_MAGNITUDE_MODE, mode == kToolMagnitude);
    for (int k = 0; k < 3; ++k) {
        ShowFloat(panel, IDC_MUS_SCALE_X + k, 100.0f);
        ShowFloat(panel, IDC_MUS_ROTATE_X + k, 0.0f);
    }
}

void MuscleWindow::ShowSelection(const float* position) {
    HWND panel = OwnPanel(kInfoPanel);
    for (int k = 0; k < 3; ++k) ShowFloat(panel, IDC_MUS_POSITION_X + k, position ? position[k] : 0.0f);
}

void MuscleWindow::RefreshSelectionInfo() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel || GetActiveChildHwnd() != hwnd_) return;
    ControlPoint *base = nullptr, *posed = nullptr;
    CurrentPair(&base, &posed);
    // The number names the side too: negative while the In side is the current one.
    const long number = base ? long(base->number) : 0L;
    SetEditBoxValue(panel, IDC_MUS_POINT_NUMBER, "%ld", InSide() ? -number : number);
    const Vec3 offset = CurrentOffset();
    const float shown[3] = {offset.x, offset.y, offset.z};
    ShowSelection(shown);
    ShowFloat(panel, IDC_MUS_ALPHA, BiasValueOf(BiasSetting::kAlpha, base, posed, InSide()));
    ShowFloat(panel, IDC_MUS_GAMMA, BiasValueOf(BiasSetting::kGamma, base, posed, InSide()));
    ShowFloat(panel, IDC_MUS_MAGNITUDE, BiasValueOf(BiasSetting::kMagnitude, base, posed, InSide()) * 100.0f);
}
