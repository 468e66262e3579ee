// The scene's camera, camera target and targets put on paths, and targets taken away again:
// what the Direction window's Camera (F4), Camera Target (F7), Light Target (F8) and Figure
// Target (F9) buttons do to the scene.
#pragma once

#include <string>

struct Choreography;
struct FigureNode;
struct Path;
struct SceneLight;

// The camera (or, with `target`, the camera target) rides on `path` from now on; the fixed
// frames it had on its old path are dropped. False without a camera (target) or a path.
bool AssignCameraToPath(Choreography* c, Path* path, bool target);

// Why a target could not be placed.
enum TargetResult : int {
    kTargetPlaced = 0,
    kTargetNoLight = 199,       // "Add A Light First": the scene has only its default light
    kTargetNoMemory = 200,      // "Trouble Creating Light Target"
    kTargetNoFigure = 245,      // "No Figure Selected"
    kTargetNoFigureTarget = 208 // "Can't Make Target"
};
// True when the scene's first light is the default light of a new scene (on no path and not
// a light a figure carries): a target needs a light of the user's first.
bool OnlyDefaultLight(const Choreography* c);
// The current light's target (made when it has none) rides on `path`; its old fixed frames
// are dropped.
TargetResult PlaceLightTarget(Choreography* c, Path* path);
// The current figure's target (made when it has none: one Ease channel, kind 3) rides on
// `path`, and the figure tracks it.
TargetResult PlaceFigureTarget(Choreography* c, Path* path);
// The light's or the figure's target released with its fixed frames; a figure that tracked
// it heads along its path again. False when there was none.
bool ReleaseLightTarget(Choreography* c, SceneLight* light);
bool ReleaseFigureTarget(Choreography* c, FigureNode* figure);
