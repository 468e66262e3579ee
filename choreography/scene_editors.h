// The windows that edit the scene's parts, as the Direction window reaches them. They stand
// below it (Character and Skeletal windows) and install these at start-up; the Direction
// window asks through them.
#pragma once

struct FigureNode;
struct ScriptEntry;

// Edit Figure (F2): opens the figure in a Character window at the frame; false when no
// window could be opened.
using DirectionFigureOpener = bool (*)(FigureNode* figure, float frame);
void SetDirectionFigureOpener(DirectionFigureOpener opener);
DirectionFigureOpener GetDirectionFigureOpener();

// The Script dialog's Edit: opens the entry's action of the figure in a Skeletal window.
using ScriptEditHook = int (*)(FigureNode* figure, ScriptEntry* action);
void SetScriptEditHook(ScriptEditHook hook);
ScriptEditHook GetScriptEditHook();

// Before Save Choreography writes the scene: every scene figure its windows changed is
// written from the windows' copy.
using SceneFigureWindowsSaver = void (*)();
void SetSceneFigureWindowsSaver(SceneFigureWindowsSaver saver);
SceneFigureWindowsSaver GetSceneFigureWindowsSaver();

// When the scene is discarded (another opened, a new one made), after its windows closed: the
// Character windows drop the figures they read for it, the Skeletal windows their records of
// its actions, so nothing of the old scene is taken for the new one's.
using SceneDiscardedHook = void (*)();
void SetSceneFiguresDiscarder(SceneDiscardedHook hook);
void SetSceneActionsDiscarder(SceneDiscardedHook hook);
// Runs both (the figures first).
void RunSceneDiscardedHooks();
