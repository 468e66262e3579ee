// The frame's own commands and the hooks through which the window kinds join them: the
// commands every window answers the same way (Exit, Help, About, Global Preferences,
// Cascade, Tile, Snap Shot), the other kinds' commands the empty frame offers, the
// question before every document window closes, and what the Direction window (which
// lives with the choreography) does for the frame: its settings at start-up, the window
// it opens at start, and the choreography's commands while none is open.
#pragma once

#include <cstdint>
#include <string>

// Runs a frame command: true when it was one. The choreography's New, Open, Save and Save
// As go to the open Direction window, or to the Direction services while none is open.
bool RunFrameCommand(int id);
// Commands of the other window kinds that the frame offers (open a segment, ...): the
// hook answers true for the ids it ran.
using FrameCommandHook = bool (*)(int id);
void SetFrameCommandHook(FrameCommandHook hook);
// Run when a choreography was opened or made new and its Direction window made: the program
// lets go of what it kept of the old scene and opens the windows the file's states describe
// (the scene's windowStates).
using SceneOpenedHook = void (*)();
void SetSceneOpenedHook(SceneOpenedHook hook);
// The hook installed, so that a later one can run it too.
SceneOpenedHook GetSceneOpenedHook();
void RunSceneOpenedHook();
// Asked before the document windows are all closed (program exit, new or opened
// choreography): the hook offers to save what changed and answers false to keep them.
using CloseQueryHook = bool (*)();
void SetCloseQueryHook(CloseQueryHook hook);
bool DocumentsMayClose();
// Closes the Channel windows, then the document windows of kinds Spine, Muscle, Sculpture,
// Skeletal, Character and Direction, in that order.
void CloseDocumentWindows();

// What the Direction window supplies to the frame; any entry may be null.
struct DirectionServices {
    // Reads section DIRECTION (once, at start-up).
    void (*loadSettings)() = nullptr;
    // Opens the Direction window at start-up on the file named on the command line ("" for
    // a new choreography); the window-opening code.
    int (*openAtStart)(const std::string& path) = nullptr;
    // A choreography command (New, Open, Save, Save As) while no Direction window is open.
    void (*runCommand)(int id) = nullptr;
};
void SetDirectionServices(const DirectionServices& services);
const DirectionServices& GetDirectionServices();
