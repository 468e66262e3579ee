// The Skeletal window: the MDI child in which a figure is posed and keyframed for one action
// at one frame. The figure is drawn posed at the window's frame with the handles of its
// bones; the current segment is scaled, rotated and translated by the mouse or by typed
// values, and a handle dragged in Edit mode poses its chain by inverse kinematics; every
// change is keyed at the frame in the action. Windows on the same action share its
// ActionEditState (the frame, the render range); windows on the same figure share its
// handle network and its current segment. Its state goes into choreography files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "character/win32/figure_panels.h"
#include "character/win32/figure_window.h"
#include "render/preview/view_render_mode.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action_edit_state.h"
#include "skeletal/capture.h"
#include "skeletal/pose_tools.h"
#include "skeletal/skeletal_view_state.h"

struct Action;

// The Info panel's axis switches with their bits of the figure tools' axis mask.
constexpr AxisSwitch kSkeletalAxisSwitches[] = {
    {IDC_SKEL_LIMIT_MOVE_X, kAxisMoveX},     {IDC_SKEL_LIMIT_MOVE_Y, kAxisMoveY},
    {IDC_SKEL_LIMIT_MOVE_Z, kAxisMoveZ},     {IDC_SKEL_LIMIT_SCALE_X, kAxisScaleX},
    {IDC_SKEL_LIMIT_SCALE_Y, kAxisScaleY},   {IDC_SKEL_LIMIT_SCALE_Z, kAxisScaleZ},
    {IDC_SKEL_LIMIT_LATITUDE, kAxisRotateX}, {IDC_SKEL_LIMIT_ROLL, kAxisRotateY},
    {IDC_SKEL_LIMIT_LONGITUDE, kAxisRotateZ}};

// The SKELETAL settings: the switches of the posing tools and the capture choices (the
// capture's own record), read each time an action is opened for editing.
struct SkeletalSettings {
    bool enforceConstraints = true;  // the default of each newly opened action
    CaptureSettings capture;
};
SkeletalSettings& GetSkeletalSettings();
// Reads section SKELETAL into the settings (and the record's Enforce Constraints bit).
void ReadSkeletalSettings(ActionEditState* state);

// Where the motion-capture commands of the window go once capture is built; null hooks leave
// the Capture menu grayed.
struct SkeletalCaptureHooks {
    int (*captureFrame)(class SkeletalWindow* window) = nullptr;     // 1 captured
    int (*captureSequence)(class SkeletalWindow* window) = nullptr;  // 1 captured
};
void SetSkeletalCaptureHooks(const SkeletalCaptureHooks& hooks);
const SkeletalCaptureHooks& GetSkeletalCaptureHooks();

class SkeletalWindow : public FigureWindow {
public:
    SkeletalWindow();
    ~SkeletalWindow() override;

    // Second stage of creation: the figure, the action's shared state (made for the first
    // window of the action), the figure's handles, the MDI child, the caption. 0 when the
    // window could not be made (the object is then gone).
    int Create(Figure* figure, Action* action, int x, int y, int width, int height, int show, float frame);
    // The same, but the window takes the MDI child of another action window (a Muscle or
    // Spine window turning back into a Skeletal one), whose view it copies; that object is
    // released and deleted. 0 when the window could not be made (nothing changed, this
    // object is still the caller's).
    int CreateInPlaceOf(DocumentWindow* from, Figure* figure, Action* action);

    Action* GetActionRecord() const { return edit_ ? edit_->action : nullptr; }
    ActionEditState* EditState() const { return edit_; }
    IKState* Handles() const { return ik_; }
    float Frame() const { return edit_ ? edit_->frame : 1.0f; }
    // Goes to a frame (at least 1) in every window of the action.
    void GoToFrame(float frame);

    // --- Window operations ---
    void OnMouseDown() override;
    void OnMouseMove() override;
    void OnMouseUp() override;
    void OnKey(int virtualKey) override;
    void OnCommand(DlgMessage* message) override;
    void GetToolHint(std::string* hint) override;
    void BecameActive() override;
    int Redraw(int mode) override;
    void ReleaseData() override;
    void* GetAnimationState() override { return edit_; }
    int IsSameDocument(DocumentWindow* other) override;
    int OwnsChannelWindow(Window* channelWindow) override;
    void SetCurrentFrame(float frame) override;
    float GetCurrentFrame() override { return Frame(); }
    void SetModified(int flag) override;
    float GetRenderStartFrame() override { return edit_ ? edit_->renderStart : 1.0f; }
    float GetRenderEndFrame() override { return edit_ ? edit_->renderEnd : 1.0f; }
    void* GetAction() override { return GetActionRecord(); }
    int PreferencesDialog(DlgMessage* message) override;
    void SetView(int view) override;
    void RefreshSelectionInfo() override;
    void FillTopBar() override;
    void FillToolsPanel() override;
    void FillInfoPanel() override;
    void CreatePanels() override;
    void RefreshPanels() override;
    void DestroyPanels() override;
    void RestoreUndoState() override;
    int SaveUndoState(int kind) override;
    void WriteWindowState(std::FILE* file) override;
    void SaveWindowState(SnapshotRecord* record) override;
    SkeletalViewState ViewState() const;
    void ApplyViewState(const SkeletalViewState& state);

    // "SKELETAL: [<view>] <figure> <action>", here and in every window of the action.
    void UpdateSkeletalCaption();
    void UpdateActionCaptions();
    // The pose at the window's frame again, with the handles (mode: a pose mode).
    void UpdateSkeletonPose(int mode = 0);
    // Every window of the action (and its Channel windows) shows the pose again.
    void RedrawActionWindows();
    void RedrawOwnWindows() override { RedrawActionWindows(); }
    // The menu items that have no work now are grayed.
    void UpdateMenuItems();

    // Window pixel of a figure point and its depth; false when it is not seen.
    bool ProjectHandle(const Vec3& point, float* x, float* y, float* depth) const;

    // --- The camera view (skeletal_camera.cpp) ---
    // The view of the window's frame as its drawing computes it (the camera view from the
    // scene's camera at the frame), the figure posed in the window's action at the frame.
    void ComputeRenderView() override;
    // The output picture's frame in the camera view, in window pixels.
    const CameraFrame& CameraFrameRect() const { return cameraFrame_.Frame(); }

protected:
    bool Animated() const override { return true; }
    bool HasCameraView() const override { return true; }
    // The camera view: the ground's grid and the output picture's frame with its safe
    // areas; the other views: the ground's two axes.
    void DrawGround() override;
    // In the camera view a fit sizes the output picture's frame afresh: the frame's own zoom,
    // no pan.
    bool FitCameraFrame() override;
    float PoseFrame() const override { return Frame(); }
    int ViewComboId() const override { return IDC_SKEL_VIEW_LIST; }
    void ShowSegmentValues() override { RefreshSelectionInfo(); }
    void MarkersChanged() override;
    void BackToEditMode() override { SelectEditTool(); }

private:
    // What Create and CreateInPlaceOf share: the figure, the action's shared state, the
    // handles and the pose. 0 without memory.
    int BindAction(Figure* figure, Action* action, float frame);
    // The command table (menu, buttons, fields).
    void RunCommand(int id, int notification);
    void SelectTool(int buttonId, int mode, const char* cursor, bool segmentTool) override;
    void SelectEditTool();
    void ApplyField(int id);
    void ToggleAxis(std::uint32_t bit);
    void TogglePanel(int id);
    void FillSegmentList();
    void FrameButton(int id);
    void KeyFrameButton(bool next);
    void NudgeCurrentSegment(int dx, int dy);
    void NudgeHandle(int dx, int dy);

    // The mouse tools.
    void EditDown();
    void EditMove();
    void EditUp();
    void PoseToolDown();
    void PoseToolMove();
    void PoseToolUp();
    void StrideDown();
    void StrideMove();
    void StrideUp();
    // The drag's target point in the figure, in the plane through the grabbed handle.
    Vec3 PointerInHandlePlane() const;
    // The same at a client point of the window.
    Vec3 PointerInHandlePlane(int x, int y) const;
    // Keys the dragged chain and lets anchored chains follow.
    void StoreDraggedPose();

    // The camera view: the scene's camera, its target and its lens at the window's frame,
    // relative to the figure where the scene places it; the frame sized (or following the
    // zoom) when `frame`.
    void ComputeCameraView(bool frame);

    // Drawing.
    void DrawHandles();
    void DrawStrideMarker();

    // Commands (skeletal_commands.cpp).
    // The top of the tree the key commands work on: the selected segment, else the figure's
    // first root (a segment the Character window deleted leaves none selected).
    Segment* KeysTop() const;
    void WriteFramePose(const String& path, bool all);
    void CopyCommand(bool cut);
    void PasteCommand();
    void DeleteKeysCommand();
    void ShiftFramesCommand(bool insert);
    void ReduceChannelsCommand();
    void SaveCommand();
    void SaveAsCommand();
    void RevertCommand();
    void ClearSkeletalCommand();
    void ClearActionCommand();
    void OpenFrameCommand();
    void SaveFrameCommand();
    void ChannelsCommand();
    void EditSegmentCommand();
    void NewWindowCommand();
    void ArrangeViews(const int* views, int count, int failureMessage, int failureKind);
    void RenderCommand();
    void AfterKeysChanged();

    ActionEditState* edit_ = nullptr;
    IKState* ik_ = nullptr;
    PoseUndo undo_;
    // The drag that runs: Edit (a handle), a pose tool or a stride mark.
    int drag_ = 0;
    PoseDrag pose_;
    Vec3 translateStart_;
    float translateDepth_ = 0;
    float mouseViewX_ = 0, mouseViewY_ = 0;
    ::Handle* grabbed_ = nullptr;
    bool dragStarted_ = false;
    bool anchorTaken_ = false;
    int downX_ = 0, downY_ = 0;
    KeptCameraFrame cameraFrame_;
    Vec3 grabOffset_;
    float grabDepth_ = 0;
    bool strideEnd_ = false;
};

// The TopBar's Muscle (kind 7) and Spine (kind 8) buttons: the window turns, in its MDI
// child, into a window of that kind on its current segment. A kind without a switch has
// its button grayed. The switch answers 1 when the window turned.
using ActionModeSwitch = int (*)(SkeletalWindow* window, int kind);
// Notification code of a switch command posted to the window by its own button (the switch
// closes the TopBar the button lives on, so it runs after the button's message).
constexpr int kActionSwitchNow = 0x7357;
void SetActionModeSwitch(int kind, ActionModeSwitch turn);
ActionModeSwitch GetActionModeSwitch(int kind);

// The window's own TopBar and Info panel while it is the active window's, else null.
HWND SkeletalTopBar();
HWND SkeletalInfoPanel();

// Opens a Skeletal window on the figure's action at frame 1, fitted to the figure: 0, 107
// no memory, 106 the window could not be made.
int OpenSkeletalWindow(Figure* figure, Action* action);
// One more Skeletal window on the figure and action in the normal show state, showing view
// `view`; the window, or null.
SkeletalWindow* OpenSkeletalViewWindow(Figure* figure, Action* action, int view);
// A Skeletal window from its saved state: null when it cannot be made.
SkeletalWindow* RestoreSkeletalWindow(const SkeletalViewState& state, Figure* figure, Action* action);
// The Skeletal windows on an action (null: every one).
std::vector<SkeletalWindow*> SkeletalWindowsOf(const Action* action);
// The shared state of another action window on the action, or null.
ActionEditState* FindActionWindow(const Window* self, const Action* action);

// The action windows' commands alike in the Skeletal, Muscle and Spine windows:
// "Play an Animation File." (the "Open Animation" dialog, the chosen movie looping in a
// window of its own, "Unrecognizable File Format!" when it is none).
void PlayAnimationFileCommand();
// Clear Action: once the user agreed to lose the unsaved changes, the figure's action keeps
// no keys (skeletal, muscle, spine, stride) and counts as new; the Channel windows of the
// action windows close. False when the user cancelled.
bool ClearFigureAction(Figure* figure, Action* action);
// Asks "Action: [<action file>] has Changed.\nAbandon Changes?" (Yes/No): true on Yes.
bool AgreeToAbandonAction(const Action* action);
// Revert: once the user agreed (AgreeToAbandonAction), the figure's action is read
// again from its files (skeletal, muscle and spine keys alike) and its changes are lost; a
// never saved action starts afresh. False when the user said no.
bool RevertFigureAction(Figure* figure, Action* action);
// Revert without the question, for changes the user declined to save: the action's unsaved
// changes are lost and it reads back as last saved (a never saved action starts afresh). When
// the figure's segments hold another action they keep it, and this one's edits are forgotten
// so that its next binding reads its files.
void DiscardFigureActionChanges(Figure* figure, Action* action);
