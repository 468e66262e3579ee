// The Direction window's commands that put the camera, the camera target and the targets of
// lights and figures on paths (F4, F7, F8, F9; Shift+F8 and Shift+F9 take a target away
// after asking), and Edit Figure (F2), which opens a Character window on the current figure.
#include "choreography/scene_editors.h"
#include "choreography/win32/direction_window.h"

#include "choreography/choreography.h"
#include "choreography/object_paths.h"
#include "foundation/util/messages.h"
#include "foundation/windows/resource_text.h"

namespace {
constexpr int kMsgNoFigureSelected = 245;      // "No Figure Selected"
constexpr int kMsgCantOpenFigureWindow = 134;  // "Can't Open Figure Window"
constexpr int kMsgRemoveLightTarget = 13295;   // "Remove Light Target ["
constexpr int kMsgRemoveFigureTarget = 13296;  // "Remove Figure Target ["
constexpr int kMsgRemoveTargetEnd = 13297;     // "]?"
constexpr int kYesNoBox = 3;


bool AskRemoveTarget(int textId, const ChannelSet* target) {
    const String text = ResString(textId) + target->name + ResString(kMsgRemoveTargetEnd);
    return ShowMessage(text, kYesNoBox) == 1;
}
}  // namespace


void DirectionWindow::CameraCommand(bool target, bool alternative) {
    // The camera and its target are only ever placed: their buttons have no other use.
    if (alternative) return;
    Path* path = PathForNewObject();
    if (!path || !AssignCameraToPath(&GetChoreography(), path, target)) return;
    RedrawAll(0);
}

void DirectionWindow::LightTargetCommand(bool alternative) {
    Choreography& c = GetChoreography();
    if (alternative) {
        SceneLight* light = c.currentLight;
        if (!light || !light->set || !light->set->target) return;
        if (!AskRemoveTarget(kMsgRemoveLightTarget, light->set->target)) return;
        ReleaseLightTarget(&c, light);
        RedrawAll(0);
        return;
    }
    // Without a light of the user's there is nothing to aim: no path is made for nothing.
    if (OnlyDefaultLight(&c)) {
        MessageBoxRes(kTargetNoLight, 0);
        return;
    }
    Path* path = PathForNewObject();
    if (!path) return;
    const TargetResult result = PlaceLightTarget(&c, path);
    if (result != kTargetPlaced) MessageBoxRes(result, 0);
    RedrawAll(0);
}

void DirectionWindow::FigureTargetCommand(bool alternative) {
    Choreography& c = GetChoreography();
    FigureNode* figure = c.currentFigure;
    if (!figure) {
        MessageBoxRes(kMsgNoFigureSelected, 0);
        return;
    }
    if (alternative) {
        if (!figure->set || !figure->set->target) return;
        if (!AskRemoveTarget(kMsgRemoveFigureTarget, figure->set->target)) return;
        ReleaseFigureTarget(&c, figure);
        RedrawAll(0);
        return;
    }
    Path* path = PathForNewObject();
    if (!path) return;
    const TargetResult result = PlaceFigureTarget(&c, path);
    if (result != kTargetPlaced) MessageBoxRes(result, 0);
    RedrawAll(0);
}

void DirectionWindow::EditFigureCommand() {
    FigureNode* figure = GetChoreography().currentFigure;
    if (!figure) {
        MessageBoxRes(kMsgNoFigureSelected, 0);
        return;
    }
    const DirectionFigureOpener opener = GetDirectionFigureOpener();
    if (!opener || !opener(figure, GetCurrentFrame())) MessageBoxRes(kMsgCantOpenFigureWindow, 0);
}
