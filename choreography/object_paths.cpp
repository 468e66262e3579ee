/*
 * Puts the camera, its target, or a light's or figure's target on a path by storing the path in
 * that object's channel set, and releases light and figure targets again. The key list beside each
 * set names points of the old path, so it is freed whenever the path changes or the target goes.
 * Refusals return before any key is freed, so a failed call leaves the fixed frames as they were.
 */
#include "choreography/object_paths.h"

#include "choreography/choreography.h"
#include "choreography/dynamics.h"

bool AssignCameraToPath(Choreography* c, Path* path, bool target) {
    ChannelSet* set = target ? c->cameraTarget : c->camera;
    if (!set || !path) return false;
    FreeKeyList(target ? &c->cameraTargetKeys : &c->cameraKeys);
    set->path = path;
    MarkChoreographyChanged(c);
    return true;
}

bool OnlyDefaultLight(const Choreography* c) {
    const SceneLight* first = c->lights;
    // An empty light list, or a first light without a channel set, counts as the default too;
    // lights after the first are not looked at.
    return !first || !first->set || (!first->set->path && !IsFixedLightName(first->set->name));
}

TargetResult PlaceLightTarget(Choreography* c, Path* path) {
    if (OnlyDefaultLight(c) || !c->currentLight) return kTargetNoLight;
    SceneLight* light = c->currentLight;
    ChannelSet* target = AddLightTarget(light);
    if (!target) return kTargetNoMemory;
    FreeKeyList(&light->targetKeys);
    target->path = path;
    MarkChoreographyChanged(c);
    return kTargetPlaced;
}

TargetResult PlaceFigureTarget(Choreography* c, Path* path) {
    FigureNode* figure = c->currentFigure;
    if (!figure) return kTargetNoFigure;
    ChannelSet* target = AddFigureTarget(figure);
    if (!target) return kTargetNoFigureTarget;
    FreeKeyList(&figure->targetKeys);
    target->path = path;
    figure->tracking = kTrackTarget;
    MarkChoreographyChanged(c);
    return kTargetPlaced;
}

bool ReleaseLightTarget(Choreography* c, SceneLight* light) {
    if (!light || !light->set || !light->set->target) return false;
    FreeChannelSet(&light->set->target, ChannelPoolFree);
    FreeKeyList(&light->targetKeys);
    MarkChoreographyChanged(c);
    return true;
}

bool ReleaseFigureTarget(Choreography* c, FigureNode* figure) {
    if (!figure || !figure->set || !figure->set->target) return false;
    FreeChannelSet(&figure->set->target, ChannelPoolFree);
    FreeKeyList(&figure->targetKeys);
    // Nothing is left to track: the figure heads along its path.
    if (figure->tracking == kTrackTarget) figure->tracking = kTrackNormal;
    MarkChoreographyChanged(c);
    return true;
}
