#include "choreography/scene_editors.h"

namespace {
DirectionFigureOpener g_figureOpener = nullptr;
ScriptEditHook g_scriptEdit = nullptr;
SceneFigureWindowsSaver g_figureWindowsSaver = nullptr;
}  // namespace

void SetDirectionFigureOpener(DirectionFigureOpener opener) { g_figureOpener = opener; }
DirectionFigureOpener GetDirectionFigureOpener() { return g_figureOpener; }
void SetScriptEditHook(ScriptEditHook hook) { g_scriptEdit = hook; }
ScriptEditHook GetScriptEditHook() { return g_scriptEdit; }
void SetSceneFigureWindowsSaver(SceneFigureWindowsSaver saver) { g_figureWindowsSaver = saver; }
SceneFigureWindowsSaver GetSceneFigureWindowsSaver() { return g_figureWindowsSaver; }
