// The Spine window: an MDI child in which one segment of a figure is shown bent along its
// spine at the action's frame. A spline of the segment becomes the spine; each of its points
// is a joint translated, scaled and rotated by drags or typed values, every change a key of
// that joint's channels at the frame. It opens from the Skeletal and Muscle windows' Spine
// button in the same MDI child and turns back into them the same way.
#pragma once

#include <string>

#include "editors/spine_edit.h"
#include "editors/win32/action_model_window.h"
#include "resources/spine_ids.h"

class SpineWindow : public ActionModelWindow {
public:
    SpineWindow();
    ~SpineWindow() override;

    // "SPINE: [<view>] <segment> <action>".
    int CaptionId() const override { return IDS_SPINE_CAPTION; }
    const ActionModelPanels& Panels() const override;

    // --- Window operations ---
    void OnMouseDown() override;
    // The arrow keys nudge the current joint; the rest as every kind.
    void OnKey(int virtualKey) override;
    // The current joint's translation.
    void ShowSelection(const float* position) override;
    void RefreshSelectionInfo() override;
    void FillToolsPanel() override;
    // One level: the current joint's channels at the frame.
    int SaveUndoState(int kind) override;
    void RestoreUndoState() override;

    // The joint being edited (kept in the block shared with the Muscle window of the same
    // action and segment, so it survives switching), or null.
    SpinePoint* CurrentSpinePoint() const;
    void SetCurrentSpinePoint(const SpinePoint* point);

protected:
    int ViewComboId() const override { return IDC_SPINE_VIEW_LIST; }
    int EditToolButton() const override { return IDC_SPINE_EDIT; }
    bool DragRunning() const override { return drag_.point != nullptr || ActionModelWindow::DragRunning(); }
    void ToolMove() override;
    void ToolUp() override;
    bool CanUndo() const override;
    void ForgetUndo() override {
        undo_ = SpineUndo();
        UpdateMenuItems();
    }
    bool TypedBoxCommand(int id, DlgMessage* message) override;
    void RunCommand(int id) override;

private:
    // Commands that need a spine: message 223 without one.
    bool HasSpine() const;
    void JointTool(int buttonId, int mode, std::uint32_t axes, const char* cursor);
    void KeyFrameCommand(bool next);
    void FieldCommand(int id);
    void DefineCommand(ControlPoint* picked);
    void ClearCommand();
    void SaveSpineCommand();
    void CopyCommand();
    void PasteCommand();
    void DeleteCommand();
    void ShiftFramesCommand(bool insert);
    void ChannelCommand();
    // After keys changed: the posed copy, the Channel windows, the panels and every view of
    // the action follow.
    void KeysChanged();

    void EditDown();
    void DragDown();
    void DragMove();
    void DragUp();
    // The arrow keys move the current joint one pixel of the view.
    void NudgeJoint(int dx, int dy);

    SpineDrag drag_;
    float dragViewX_ = 0, dragViewY_ = 0, dragDepth_ = 0;
    SpineUndo undo_;
};

// Opens a Spine window on the segment of the figure (the action's, whose tree holds it)
// inside the action (at the frame of the action's other windows, else 1): 0, 107 no memory,
// 106 the window could not be made.
int OpenSpineWindow(Figure* figure, Segment* segment, Action* action);
// The Spine windows of the program: the kind registered for switching, the muscle and spine
// files read and written with their actions.
void InstallSpineWindows();
