// The actions of the scene's figures as the Skeletal windows edit them: each figure's
// scheduled actions (its script entries) get an Action record when a window first needs
// one, kept while the scene holds the entry. The Character window's File menu opens a saved
// action of its figure, or begins a new one, in a Skeletal window; the action joins the
// figure's script. Skeletal windows are written into choreography files by the figure's
// and the action's places in the scene, and opened again from them.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/util/text_string.h"

class Figure;
struct Action;

// The action record of the figure's script entry at that index (all tracks in order); an
// index past the end gives the first entry's; null without entries.
Action* SceneActionByIndex(Figure* figure, int index);
// The index of the action's entry in the figure's script; 0 when it has none.
int SceneActionIndex(Figure* figure, const Action* action);
// The action record of a file for the figure, its script entry added when the script has
// none; null when the figure is not the scene's.
Action* SceneActionForPath(Figure* figure, const String& path);
// Where the scene places the figure at the frame: its figure node's position on its path;
// the origin when the figure is not the scene's.
Vec3 ScenePlaceOfFigure(const Figure* figure, float frame);
// Lets the segments of the figure hold the action's keys (they hold one action at a time).
void BindFigureToAction(Figure* figure, Action* action);
// After a save: the script entries of the action's file take its length.
void SceneActionSaved(Figure* figure, Action* action);

// File > Open Action: the open dialog (title 1186, filter 361) in the figure's Action folder.
// 1 when a window opened.
int OpenActionCommand(Figure* figure);
// Save Action As... of the Skeletal, Muscle and Spine windows: the save dialog (title 165
// "Save Action", filter 361, remembered as FILES LastACTName) offering the figure's Action
// folder; the action written there, or in any folder chosen, as <name>.act (a typed
// extension is replaced, and a file of that name is replaced only after message 27 says
// OK). When another window holds unsaved keys of that file (of this figure or another), the
// user is asked whether to abandon them ("Action: [<file>] has Changed.\nAbandon Changes?");
// No writes nothing and leaves both actions' keys as they were. From then on the figure's
// keys are the new file's, for every window on that file, and the scene's script knows it.
// 1 saved; 0 cancelled, or message 167 "Trouble Saving Action" (the action keeps its name).
int SaveActionAsCommand(Figure* figure, Action* action);
// File > New Action: a name (prompt 287) for a new action in the figure's Action folder.
int NewActionCommand(Figure* figure);

// Installs the Skeletal windows' part of the program: the Character window's action commands
// (through the frame), their states in choreography files, snapshots.
void InstallSkeletalWindows();
