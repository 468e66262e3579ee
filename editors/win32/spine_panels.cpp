// The Spine window's panels: the TopBar (choreography files, the view tools, the view list,
// the kind buttons, the frame controls), the Tools panel (Edit, Make Spine, Translate,
// Scale, Rotate, Sculpture, Channel) and the Info panel (the figure's segments, the current
// joint's translation, scale and rotation with their switches, the action's length); their
// filling from the current joint and frame.
#include <cstdio>
#include <string>

#include "character/figure.h"
#include "editors/win32/spine_window.h"
#include "foundation/app/frame_bars.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/panel_controls.h"
#include "resources/resource_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"

namespace {

constexpr int kToolTranslateJoint = 12;
constexpr int kToolRotateJoint = 21;
constexpr int kToolScaleJoint = 22;
// Group titles: "Translate", "Scale", "Rotate".
constexpr int kTranslateTitle = 524;
constexpr int kScaleTitle = 523;
constexpr int kRotateTitle = 867;

ControlDescriptor* TopBarControls() {
    static ControlDescriptor list[24];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = {nullptr, GetDrawButtonClassName(), 10011, 0, kWidthFromRight, 0, 0, 0, 2, kNoCaption, kStyleSunken};
    list[i++] = PanelPush(CMD_TOPBAR_NEW, 4, 4, 40, 22);
    list[i++] = PanelPush(CMD_TOPBAR_OPEN, 46, 4, 40, 22);
    list[i++] = PanelPush(CMD_TOPBAR_SAVE, 88, 4, 40, 22);
    list[i++] = PanelTool(IDC_SPINE_ZOOM, 134, 4, 42, 22);
    list[i++] = PanelTool(IDC_SPINE_MOVE, 178, 4, 42, 22);
    list[i++] = PanelTool(IDC_SPINE_TURN, 222, 4, 42, 22);
    list[i++] = PanelDropList(IDC_SPINE_VIEW_LIST, 270, 4, 92, 200);
    list[i++] = PanelTool(IDC_SPINE_PREVIEW, 368, 4, 46, 22);
    list[i++] = PanelPush(IDC_SPINE_RENDER, 416, 4, 48, 22);
    list[i++] = PanelPush(IDC_SKEL_PLAY_MOVIE, 466, 4, 46, 22);
    list[i++] = PanelPush(IDC_SKEL_MODE_SKELETAL, 516, 4, 38, 22);
    list[i++] = PanelPush(IDC_SKEL_MODE_MUSCLE, 556, 4, 38, 22);
    list[i++] = PanelTool(IDC_SKEL_MODE_SPINE, 596, 4, 38, 22);
    list[i++] = PanelField(IDC_SPINE_RENDER_START, 640, 5, 40);
    list[i++] = PanelField(IDC_SPINE_RENDER_END, 682, 5, 40);
    list[i++] = PanelPush(IDC_SPINE_PREV_KEY, 728, 4, 28, 22);
    list[i++] = PanelPush(IDC_SPINE_PREV_FRAME, 758, 4, 24, 22);
    list[i++] = PanelField(IDC_SPINE_FRAME, 784, 5, 46);
    list[i++] = PanelPush(IDC_SPINE_NEXT_FRAME, 832, 4, 24, 22);
    list[i++] = PanelPush(IDC_SPINE_NEXT_KEY, 858, 4, 28, 22);
    head = LinkPanelControls(list, i);
    return head;
}

constexpr int kToolsWidth = 2 * 48 + 6, kToolsHeight = 4 * 28 + 8;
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
ControlDescriptor* InfoControls() {
    static ControlDescriptor list[40];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = PanelLabel(IDS_SKEL_SEGMENT, 4, 1, 122);
    list[i++] = PanelDropList(IDC_SPINE_SEGMENT_LIST, 4, 17, 122, 160);
    const struct {
        int title, limit, field;
    } groups[] = {{kTranslateTitle, IDC_SPINE_LIMIT_MOVE_X, IDC_SPINE_POSITION_X},
                  {kScaleTitle, IDC_SPINE_LIMIT_SCALE_X, IDC_SPINE_SCALE_X},
                  {kRotateTitle, IDC_SPINE_LIMIT_ROTATE_X, IDC_SPINE_ROTATE_X}};
    int y = 44;
    for (const auto& g : groups) {
        list[i++] = PanelGroup(g.title, 3, y, 124, 84);
        for (int k = 0; k < 3; ++k) {
            list[i++] = PanelSwitch(g.limit + k, 7, y + 14 + k * 22, 34, 21);
            list[i++] = PanelField(g.field + k, 44, y + 15 + k * 22, 78);
        }
        y += 88;
    }
    list[i++] = PanelLabel(IDS_SKEL_FRAMES, 4, y + 4, 60);
    list[i++] = {nullptr, "EDIT", IDC_SPINE_ACTION_LENGTH, 0, 0, 66, short(y + 2), 56, 20, kNoCaption, WS_BORDER | ES_READONLY};
    head = LinkPanelControls(list, i);
    return head;
}

}  // namespace

const ActionModelPanels& SpineWindow::Panels() const {
    static const ActionModelPanels panels{TopBarControls, ToolsControls,  InfoControls,          kToolsWidth,
                                          kToolsHeight,   kInfoWidth,     kInfoHeight,           CMD_SPINE_TOOLS_PANEL,
                                          CMD_SPINE_INFO_PANEL, IDC_SPINE_VIEW_LIST, IDC_SPINE_ZOOM, IDC_SPINE_MOVE, IDC_SPINE_TURN, IDC_SPINE_FRAME, CMD_SPINE_CLOSE, CMD_SPINE_SAVE_ACTION, CMD_SPINE_SAVE_ACTION_AS, IDC_SPINE_SEGMENT_LIST,
                                          IDC_SPINE_PREVIEW, IDC_SPINE_RENDER, IDC_SPINE_RENDER_START, IDC_SPINE_RENDER_END,
                                          CMD_SPINE_REVERT, CMD_SPINE_CLEAR_ACTION};
    return panels;
}

void SpineWindow::UpdateMenuItems() {
    HWND frame = GetFrameWindow();
    if (undo_.point) {
        SetMenuItemEnabled(frame, CMD_SPINE_UNDO);
    } else {
        SetMenuItemGrayed(frame, CMD_SPINE_UNDO);
    }
}

void SpineWindow::FillToolsPanel() {
    HWND panel = OwnPanel(kToolsPanel);
    if (!panel) return;
    const int mode = GetToolMode();
    SetButton(panel, IDC_SPINE_EDIT, mode == kToolEdit);
    SetButton(panel, IDC_SPINE_TRANSLATE, mode == kToolTranslateJoint);
    SetButton(panel, IDC_SPINE_SCALE, mode == kToolScaleJoint);
    SetButton(panel, IDC_SPINE_ROTATE, mode == kToolRotateJoint);
}

void SpineWindow::FillInfoPanel() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    FillSegmentList(panel, IDC_SPINE_SEGMENT_LIST);
    static const struct {
        int id;
        std::uint32_t bit;
    } kAxes[] = {{IDC_SPINE_LIMIT_MOVE_X, kAxisMoveX},     {IDC_SPINE_LIMIT_MOVE_Y, kAxisMoveY},
                 {IDC_SPINE_LIMIT_MOVE_Z, kAxisMoveZ},     {IDC_SPINE_LIMIT_SCALE_X, kAxisScaleX},
                 {IDC_SPINE_LIMIT_SCALE_Y, kAxisScaleY},   {IDC_SPINE_LIMIT_SCALE_Z, kAxisScaleZ},
                 {IDC_SPINE_LIMIT_ROTATE_X, kAxisRotateX}, {IDC_SPINE_LIMIT_ROTATE_Y, kAxisRotateY},
                 {IDC_SPINE_LIMIT_ROTATE_Z, kAxisRotateZ}};
    for (const auto& a : kAxes) SetButton(panel, a.id, (g_axisLocks & a.bit) != 0);
    const Action* a = GetActionRecord();
    SetEditBoxValue(panel, IDC_SPINE_ACTION_LENGTH, "%hd", short(a ? a->length : 1));
    RefreshSelectionInfo();
}

void SpineWindow::ShowSelection(const float* position) {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    for (int k = 0; k < 3; ++k) SetEditBoxValue(panel, IDC_SPINE_POSITION_X + k, "%.2f", position ? position[k] : 0.0f);
}

void SpineWindow::RefreshSelectionInfo() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    float values[kSpineChannelCount];
    GetSpinePointValues(CurrentSpinePoint(), Frame(), values);
    ShowSelection(values);
    for (int k = 0; k < 3; ++k) {
        SetEditBoxValue(panel, IDC_SPINE_SCALE_X + k, "%.2f", values[kSpineScaleX + k]);
        SetEditBoxValue(panel, IDC_SPINE_ROTATE_X + k, "%.2f", values[kSpineRotateX + k]);
    }
    HWND bar = OwnTopBar();
    if (bar) SetEditBoxValue(bar, IDC_SPINE_FRAME, "%hd", short(Frame()));
}
