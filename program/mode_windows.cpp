/*
 * Joins the modelling and character answers to frame commands and to closing, and hands both to
 * the frame as hooks.
 */
#include "program/mode_windows.h"

#include "character/win32/scene_figures.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "modelling/win32/mode_commands.h"
#include "modelling/win32/sculpture_window.h"

// The character side gets only the ids for which RunModeFrameCommand returned false.
bool RunProgramFrameCommand(int id) { return RunModeFrameCommand(id) || RunCharacterFrameCommand(id); }

// A false from the sculpture windows ends the question before the scene's figures are asked.
bool ModeWindowsMayClose() { return SculptureWindowsMayClose() && SceneFiguresMayClose(); }

void InstallModeWindows() {
    // Ctrl+M toggles the Material window, which the window layout may open again at start.
    InstallModeCommands();
    SetFrameCommandHook(RunProgramFrameCommand);
    SetCloseQueryHook(ModeWindowsMayClose);
    InstallSculptureSnapshots();
    InstallSculptureAssistServices();
    InstallSplineShading();
    InstallCharacterWindows();
}
