// The figures of the open scene as the windows edit them: each figure node of the
// choreography gets its figure (its segment tree, read from its ".fig" file) when a window
// first needs it, kept while the scene holds the node. File > Open Figure places a figure file
// in the scene and opens a Character window on it. Character (and Sculpture) windows are
// written into choreography files by the figure's place in the scene, and opened again from
// them.
#pragma once

#include <string>
#include <vector>

#include "character/character_view_state.h"
#include "character/figure.h"

struct FigureNode;
struct SnapshotRecord;

// The figure of the scene's figure node at that pre-order index, read when first needed; null
// when there is no such node or its file does not read.
Figure* SceneFigure(int index);
// The figure of a node (read when first needed), or null.
Figure* FigureOfNode(FigureNode* node);
// The figure's pre-order index in the scene's figure list; -1 when it is not the scene's.
int SceneFigureIndex(const Figure* figure);
// The scene's figure node that holds the figure, or null when it is not the scene's.
FigureNode* SceneNodeOfFigure(const Figure* figure);
// After Save As gave the figure a new file: its figure node takes the new path (and its
// channels the new name); the scene is changed.
void SceneFigureRenamed(Figure* figure);
// The scene's names for a figure about to be saved as `path` (its Save As), made before the
// save writes anything, so that naming the saved file in the scene asks for no memory: a
// request refused once the save went through cannot leave the figure node naming the old file,
// or none, for the next scene save to write.
class SceneFigureNewNames {
public:
    // False when memory was refused to a name (the save must not begin then).
    bool Make(const Figure* figure, const String& path);
    // SceneFigureRenamed from what Make made, when the figure was saved as that path; one
    // saved elsewhere is named as SceneFigureRenamed names it.
    void Apply(Figure* figure);

private:
    struct Names {
        String path;       // the node's
        std::string text;  // the entry's record of the file it read
        String file;       // its channels' name
    };
    String path_;
    std::vector<Names> names_;
};

// After a window wrote the figure (its Save, Save As, the question before it closes, the
// scene's Save): the scene's own copies of its file and of its attached figures' files are
// read again from what was written when the scene is next posed, and the Direction windows
// redraw, so they show the edit and no stale copy is written over it.
void SceneFigureSaved(const Figure* figure);

// File > Open Figure: the open dialog (title 1183, filter 365, ".fig"); the figure joins the
// scene (a figure already in it is not added twice) and a Character window opens on it.
// 1 when a window opened.
int OpenFigureCommand();
// Places a figure file in the scene and opens a Character window on it: 1, or 0 after its
// message (133 the file does not read, 134 the window could not be made).
int OpenFigureFile(const String& path);

// The view a window snapshot kept for a figure window (Character or Skeletal), with the place
// the window is restored to. A view point out of range is the front view; a zoom or aspect
// that is not positive is 1, so no view is restored flat.
CharacterViewState SnapshotFigureView(const SnapshotRecord& record);

// The frame's figure commands (Open Figure); false for any other id.
bool RunCharacterFrameCommand(int id);
// Before every window closes at once: offers to save each changed figure of the scene; false
// when one was cancelled (or its save failed).
bool SceneFiguresMayClose();
// Installs the Character windows' part of the program: their states in choreography files
// (written with the Sculpture windows' and opened again when a file is opened), the question
// before a changed figure is removed, snapshots.
void InstallCharacterWindows();
// Drops the figures of nodes the scene no longer holds.
void ForgetDroppedSceneFigures();
// Told of each figure read for the scene before it is destroyed (its Character and Skeletal
// windows closed), so nothing above keeps it: the windows on its actions and the records of
// them go with it.
using SceneFigureDropHook = void (*)(Figure* figure);
void SetSceneFigureDropHook(SceneFigureDropHook hook);
// Drops every figure read for the scene (the scene has been discarded, its windows closed).
void DropAllSceneFigures();
// True while the figure is one the windows read for the scene and have not dropped yet (its
// node may already be gone, as when another scene has just been read).
bool SceneFigureKept(const Figure* figure);
