/*
 * Holds one file-local function pointer per hook, null until its setter runs; a later call
 * replaces the earlier pointer, and passing null takes the hook out again.
 */
#include "choreography/scene_editors.h"

namespace {
DirectionFigureOpener g_figureOpener = nullptr;
ScriptEditHook g_scriptEdit = nullptr;
SceneFigureWindowsSaver g_figureWindowsSaver = nullptr;
SceneDiscardedHook g_figuresDiscarder = nullptr;
SceneDiscardedHook g_actionsDiscarder = nullptr;
}  // namespace

void SetDirectionFigureOpener(DirectionFigureOpener opener) { g_figureOpener = opener; }
DirectionFigureOpener GetDirectionFigureOpener() { return g_figureOpener; }
void SetScriptEditHook(ScriptEditHook hook) { g_scriptEdit = hook; }
ScriptEditHook GetScriptEditHook() { return g_scriptEdit; }
void SetSceneFigureWindowsSaver(SceneFigureWindowsSaver saver) { g_figureWindowsSaver = saver; }
SceneFigureWindowsSaver GetSceneFigureWindowsSaver() { return g_figureWindowsSaver; }
void SetSceneFiguresDiscarder(SceneDiscardedHook hook) { g_figuresDiscarder = hook; }
void SetSceneActionsDiscarder(SceneDiscardedHook hook) { g_actionsDiscarder = hook; }
// A hook that was not installed is skipped, so either may be absent. The two discarders have no
// getter, and nothing but this function calls them.
void RunSceneDiscardedHooks() {
    if (g_figuresDiscarder) g_figuresDiscarder();
    if (g_actionsDiscarder) g_actionsDiscarder();
}
