// The Muscle window: an MDI child in which one segment of a figure is shown posed at the
// action's frame, and its control points are moved and their tangents reshaped; every change
// becomes muscle keys of the action at that frame (translate keys of the moved points, bias
// keys of the reshaped tangents). It opens from the Skeletal window's Muscle button on the
// picked segment, in the same MDI child, and turns back into a Skeletal (or a Spine) window
// the same way.
#pragma once

#include <string>

#include <vector>

#include "editors/muscle_edit.h"
#include "editors/muscle_view_state.h"
#include "editors/win32/action_model_window.h"
#include "modelling/win32/sculpt_ids.h"
#include "resources/muscle_ids.h"

class MuscleWindow : public ActionModelWindow {
public:
    MuscleWindow();
    ~MuscleWindow() override;

    // "MUSCLE: [<view>] <segment> <action>".
    int CaptionId() const override { return IDS_MUS_CAPTION; }
    const ActionModelPanels& Panels() const override;

    // --- Window operations ---
    void OnMouseDown() override;
    // Group's hint in both its forms, else the hinted modes'.
    void GetToolHint(std::string* hint) override;
    void ShowSelection(const float* position) override;
    void RefreshSelectionInfo() override;
    void FillToolsPanel() override;
    // Kind 1 keeps the selection's posed positions, 8 their tangent settings; one level.
    int SaveUndoState(int kind) override;
    void RestoreUndoState() override;

    // The current point's muscle offset (posed - model), zeros without one.
    Vec3 CurrentOffset() const;
    // The current point of the segment and its posed partner (the first selected one when
    // there is no current point); nulls without either.
    void CurrentPair(ControlPoint** base, ControlPoint** posed) const;
    // The side of the current point the boxes and bias tools work on: the In side when set.
    static bool InSide();

protected:
    int ViewComboId() const override { return IDC_MUS_VIEW_LIST; }
    int EditToolButton() const override { return IDC_MUS_EDIT; }
    void ToolMove() override;
    void ToolUp() override;
    // The tangent tools' buttons and the scale and rotation boxes back at 100 and 0.
    void FillKindInfo(HWND panel) override;
    bool CanUndo() const override;
    void ForgetUndo() override {
        undoKind_ = 0;
        UpdateMenuItems();
    }
    bool TypedBoxCommand(int id, DlgMessage* message) override;
    void RunCommand(int id) override;
    bool DragRunning() const override { return dragging_ || ActionModelWindow::DragRunning(); }

private:
    // Complement, group connected and the attached-spline steps on the selection.
    void SelectionCommand(int id);
    void KeyFrameCommand(bool next);
    // The offset boxes typed: the selection (the pivot with the Pivot tool) goes there.
    void FieldCommand();
    // The selection's posed points moved by a model-space step (their attach chains along),
    // keyed at the frame.
    void MoveSelectionBy(const Vec3& step);
    void KeyAndShow();

    // Tools (muscle_tools.cpp).
    void BiasModeCommand(int id);
    void TransformModeCommand(int id);
    void BiasDown();
    void BiasMove();
    void BiasUp();
    void ShowSetting(BiasSetting setting, float value);
    void TransformDown();
    void TransformMove();
    void TransformUp();
    void ApplyTransform(bool rotate, const Vec3& values);
    void ApplyTypedTransform(bool rotate);
    void ResetTransformBoxes();
    void TypedPointNumber();
    void TypedSetting(int id);

    // Commands (muscle_commands.cpp).
    void CopyCommand(bool cut);
    void PasteCommand();
    void SaveFrameCommand();
    void OpenFrameCommand();
    void DeleteKeysCommand();
    void ShiftFramesCommand(bool insert);
    void ClearMuscleCommand();
    void SaveMuscleCommand();
    void ChannelCommand();
    // The current point's Bias channels (Windows > Bias Channel, Shift+F3, the Channel
    // button's right click): message 274 when it has no bias keys.
    void BiasChannelCommand();
    void NewWindowCommand();
    void SculptCommand();
    // The named groups in the Tools panel: the selection added as a group under a name asked
    // for, the chosen group removed, a group's points chosen from the list as the selection;
    // a selection made otherwise leaves no group chosen.
    void AddGroupCommand();
    void RemoveGroupCommand();
    void GroupListCommand();
    void ResetGroupList();

    // The edit drag of the selection.
    void EditDown();
    void EditMove();
    void EditUp();

    bool dragging_ = false;
    bool dragMoved_ = false;
    float dragViewX_ = 0, dragViewY_ = 0, dragDepth_ = 0;
    int undoKind_ = 0;
    // The bias drag: the channel keyed, the value and mouse x it measures from.
    bool biasDragging_ = false;
    short biasChannel_ = 0;
    float biasStart_ = 0;
    int biasStartX_ = 0;
    // The Rotate and Scale drags: the angles, where each began to follow the mouse, and
    // the posed positions they start from.
    bool transforming_ = false;
    Vec3 angles_, startAngles_;
    int startXForY_ = 0, startXForZ_ = 0, startYForX_ = 0;
    std::vector<Vec3> saved_;
};

// Opens a Muscle window on the segment of the figure (the action's, whose tree holds it)
// inside the action at frame 1 (or the frame of the action's other windows): 0, 107 no
// memory, 106 the window could not be made.
int NewMuscleWindow(Figure* figure, Segment* segment, Action* action);
// The Muscle windows of the program's part: the kind registered for switching, the muscle
// and spine files read and written with their actions.
void InstallMuscleWindows();
