// The Spine window's panels: the TopBar (choreography files, the view tools, the view list,
// the kind buttons, the frame controls), the Tools panel (Edit, Make Spine, Translate,
// Scale, Rotate, Sculpture, Channel) and the Info panel (the figure's segments, the current
// joint's translation, scale and rotation with their switches, the action's length); their
// filling from the current joint and frame.
#include <cstdio>
#include <iterator>
#include <string>

#include "character/figure.h"
#include "editors/win32/spine_window.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/panel_controls.h"
#include "resources/resource_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"

namespace {

// These three modes are defined again with the same numbers in spine_window.cpp, which chooses
// them through JointTool, and they stand as 12, 21 and 22 in kHintedModes below. A number changed
// in one place has to change in all of them, or the buttons no longer show the tool in use.
constexpr int kToolTranslateJoint = 12;
constexpr int kToolRotateJoint = 21;
constexpr int kToolScaleJoint = 22;
// Group titles: "Translate", "Scale", "Rotate".
constexpr int kTranslateTitle = 524;
constexpr int kScaleTitle = 523;
constexpr int kRotateTitle = 867;

// Two columns 48 apart plus 6 make 102, and four rows 28 apart plus 8 make 120. The last row
// starts at 88 and is 27 high, so it ends at 115, inside the panel.
constexpr int kToolsWidth = 2 * 48 + 6, kToolsHeight = 4 * 28 + 8;
// The list is built at the first call and kept in static storage, because the linked controls are
// handed out by pointer; later calls return the same head. Seven of the eight places are used, so
// a second new button needs a larger array.
ControlDescriptor* ToolsControls() {
    static ControlDescriptor list[8];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = PanelTool(IDC_SPINE_EDIT, 3, 4, 47, 27);
    list[i++] = PanelPush(IDC_SPINE_DEFINE, 51, 4, 47, 27);
    list[i++] = PanelTool(IDC_SPINE_TRANSLATE, 3, 32, 47, 27);
    list[i++] = PanelTool(IDC_SPINE_SCALE, 51, 32, 47, 27);
    list[i++] = PanelTool(IDC_SPINE_ROTATE, 3, 60, 47, 27);
    list[i++] = PanelPush(IDC_SPINE_SCULPT, 51, 60, 47, 27);
    list[i++] = PanelPush(IDC_SPINE_CHANNEL, 3, 88, 47, 27);
    head = LinkPanelControls(list, i);
    return head;
}

constexpr int kInfoWidth = 130, kInfoHeight = 330;
// Built once like the tools list. The groups are appended behind the label and the segment list,
// and the count AddActionModelInfoGroups returns moves i on, so the total has to stay within 40.
ControlDescriptor* InfoControls() {
    static ControlDescriptor list[40];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = PanelLabel(IDS_SKEL_SEGMENT, 4, 1, 122);
    list[i++] = PanelDropList(IDC_SPINE_SEGMENT_LIST, 4, 17, 122, 160);
    // Each row gives a title, then the X id of the group's switches and the X id of its boxes.
    const ActionModelInfoGroup groups[] = {
        {kTranslateTitle, IDC_SPINE_LIMIT_MOVE_X, IDC_SPINE_POSITION_X, false},
        {kScaleTitle, IDC_SPINE_LIMIT_SCALE_X, IDC_SPINE_SCALE_X, false},
        {kRotateTitle, IDC_SPINE_LIMIT_ROTATE_X, IDC_SPINE_ROTATE_X, false}};
    i += AddActionModelInfoGroups(list + i, groups, 3, 44, 88, IDC_SPINE_ACTION_LENGTH);
    head = LinkPanelControls(list, i);
    return head;
}

constexpr int kHintedModes[] = {9, 11, 12, 14, 19, 20, 21, 22, 25, 26};
// The keys beside the frame steps and axis switches; the letters choose tools only without Ctrl.
constexpr ActionModelKey kKeys[] = {
    {VK_BACK, CMD_SPINE_DELETE, false},   {VK_DELETE, CMD_SPINE_DELETE, false},
    {VK_RETURN, IDC_SPINE_EDIT, false},   {VK_F2, IDC_SPINE_SCULPT, false},
    {VK_F3, IDC_SPINE_CHANNEL, false},    {'Z', IDC_SPINE_ZOOM, true},
    {'M', IDC_SPINE_MOVE, true},          {'T', IDC_SPINE_TURN, true},
    {'A', IDC_SPINE_DEFINE, true},        {'N', IDC_SPINE_TRANSLATE, true},
    {'S', IDC_SPINE_SCALE, true},         {'R', IDC_SPINE_ROTATE, true},
    {'Q', IDC_SPINE_PREVIEW, true},       {VK_OEM_3, IDC_SPINE_RENDER, true}};

// The kind's panels and ids, in the order of ActionModelPanels' fields.
const ActionModelPanels& SpinePanels() {
    // The fields are filled by position, and many neighbours are plain ids, so two swapped entries
    // would still compile and wire the wrong command. The nine axis switches run in channel order:
    // move, scale, rotate, each X, Y, Z.
    static const ActionModelPanels panels{
        ActionModelTopBar<SpinePanels>, ToolsControls, InfoControls, kToolsWidth, kToolsHeight, kInfoWidth,
        kInfoHeight, CMD_SPINE_TOOLS_PANEL, CMD_SPINE_INFO_PANEL, IDC_SPINE_VIEW_LIST, IDC_SPINE_ZOOM,
        IDC_SPINE_MOVE, IDC_SPINE_TURN, IDC_SPINE_FRAME, CMD_SPINE_CLOSE, CMD_SPINE_SAVE_ACTION,
        CMD_SPINE_SAVE_ACTION_AS, IDC_SPINE_SEGMENT_LIST, IDC_SPINE_PREVIEW, IDC_SPINE_RENDER,
        IDC_SPINE_RENDER_START, IDC_SPINE_RENDER_END, CMD_SPINE_REVERT, CMD_SPINE_CLEAR_ACTION,
        IDC_SPINE_PREV_KEY, IDC_SPINE_PREV_FRAME, IDC_SPINE_NEXT_FRAME, IDC_SPINE_NEXT_KEY,
        IDC_SKEL_MODE_SPINE, {IDC_SPINE_LIMIT_MOVE_X, IDC_SPINE_LIMIT_MOVE_Y, IDC_SPINE_LIMIT_MOVE_Z,
        IDC_SPINE_LIMIT_SCALE_X, IDC_SPINE_LIMIT_SCALE_Y, IDC_SPINE_LIMIT_SCALE_Z, IDC_SPINE_LIMIT_ROTATE_X,
        IDC_SPINE_LIMIT_ROTATE_Y, IDC_SPINE_LIMIT_ROTATE_Z}, IDC_SPINE_ACTION_LENGTH, CMD_SPINE_UNDO,
        kHintedModes, int(std::size(kHintedModes)), kKeys, int(std::size(kKeys))};
    return panels;
}

}  // namespace

const ActionModelPanels& SpineWindow::Panels() const { return SpinePanels(); }

// The saved joint doubles as the flag that something can be undone.
bool SpineWindow::CanUndo() const { return undo_.point != nullptr; }

// The buttons follow the tool mode and not the last click, so calling this after a refused tool
// puts the clicked button back. Make Spine, Sculpture and Channel are push buttons without a
// state.
void SpineWindow::FillToolsPanel() {
    HWND panel = OwnPanel(kToolsPanel);
    if (!panel) return;
    const int mode = GetToolMode();
    SetButton(panel, IDC_SPINE_EDIT, mode == kToolEdit);
    SetButton(panel, IDC_SPINE_TRANSLATE, mode == kToolTranslateJoint);
    SetButton(panel, IDC_SPINE_SCALE, mode == kToolScaleJoint);
    SetButton(panel, IDC_SPINE_ROTATE, mode == kToolRotateJoint);
}

// A null position shows zeros. The X, Y and Z box ids must be consecutive, as they are reached by
// adding k.
void SpineWindow::ShowSelection(const float* position) {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    for (int k = 0; k < 3; ++k) SetEditBoxValue(panel, IDC_SPINE_POSITION_X + k, "%.2f", position ? position[k] : 0.0f);
}

void SpineWindow::RefreshSelectionInfo() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    // Room for all nine channels. Translation comes first, so the array itself serves as the
    // position given to ShowSelection.
    float values[kSpineChannelCount];
    GetSpinePointValues(CurrentSpinePoint(), Frame(), values);
    ShowSelection(values);
    for (int k = 0; k < 3; ++k) {
        SetEditBoxValue(panel, IDC_SPINE_SCALE_X + k, "%.2f", values[kSpineScaleX + k]);
        SetEditBoxValue(panel, IDC_SPINE_ROTATE_X + k, "%.2f", values[kSpineRotateX + k]);
    }
    HWND bar = OwnTopBar();
    // The cast matches %hd and drops a fraction: frame 12.5 shows as 12.
    if (bar) SetEditBoxValue(bar, IDC_SPINE_FRAME, "%hd", short(Frame()));
}
