// The scene's figures read from their files and posed at a frame: the one posing path that
// the Direction views, the renderer and the exports share. Each figure node plays the
// actions its script schedules at the frame (an action file is loaded only when the entry
// in force changes), is placed on its path by its tracking mode and its own channels, and
// its segments are posed; the caller then sees every posed segment.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "foundation/math/transform.h"

class Segment;

// Posing codes.
enum : int { kPoseStopped = 110, kPoseNoModel = 107, kPoseNoFigure = 109 };

// Reads the figure file of every node that has no figure yet (top-level figures, then each
// one's attached figures, which take the figure their carrier's file attached where there
// is one), with "Loading [name]" in the status line. A node whose file cannot be read keeps
// no figure. The number of nodes left without a figure; with `report` each of them is named
// in a "Trouble Opening Figure" box.
int LoadChoreographyFigures(Choreography* c, bool report);
// The node's figure, read now when it has none; null when the file cannot be read.
Figure* EnsureNodeFigure(FigureNode* node, FigureNode* carrier = nullptr);

// The figure files of a project: every file with the extension "fig" (any case) one folder
// below the choreography's folder, sorted by their names; files lying in the folder itself
// are not the project's figures.
std::vector<std::string> ListProjectFigures(const String& choreographyPath);
// A figure file read into the scene: a new figure node at the end of the list (its file the
// path with the extension ".fig"), with a figure set for it and every attached figure,
// made current, the scene changed. Null, with the list as it was, when the file cannot be
// read (nothing is shown: the caller names the file).
FigureNode* LoadFigureIntoChoreography(Choreography* c, const String& path);
// The figure file New... of Add Character names from what the user typed: <scene
// folder>\<base>\<base>.fig (any extension typed gives way to ".fig", the only file a
// figure is written to); blanks around the name are dropped. Empty when nothing but blanks
// was typed; kNewFigureNameRefused when the name holds a character no file name may hold
// (\ / : * ? " < > | or a control character), starts or ends with a dot: such a name
// would reach a file elsewhere, or one other than the user meant.
enum NewFigureName { kNewFigureNameEmpty, kNewFigureNameRefused, kNewFigureNameGood };
NewFigureName NewFigureFilePath(const String& choreographyPath, const std::string& typed, String* path);
// A new, empty figure for a file still to be written (New... of Add Character): added to the
// scene as above, its figure file to be written. Null when memory runs out.
FigureNode* AddEmptyFigureToChoreography(Choreography* c, const String& path);
// The node holds such a new figure, not written yet: no segments, its file to be written.
// Its Character window edits an empty figure of its own rather than reading the file.
bool IsNewEmptyFigure(const FigureNode* node);

// After a window wrote its own copy of a figure to the figure's file (and the files of the
// figures attached to it): every top-level node whose figure, or a figure attached to it,
// comes from one of those files lets go of its figure and of its attached nodes' figures, so
// that the next posing reads them again from what was written; no node keeps a figure freed
// under it. The number of top-level nodes let go of.
int ForgetSceneFigureCopies(Choreography* c, const std::vector<String>& files);
// After an action file was replaced (saved over from another action): every top-level node
// whose script, or an attached node's, plays it lets go of its figures as above, so that the
// next posing reads the action as written. The number of top-level nodes let go of.
int ForgetSceneActionCopies(Choreography* c, const String& actionPath);

// Every node of the tree without a figure set gets one (seven channels, the figure
// defaults, named after the figure file). 1, or 0 when memory runs out.
int EnsureFigureChannelSets(FigureNode* first);

// The scale of the action that drives the figure's root segment: the root's height (its
// offset's y) over the height the action was made for; 1 when either is missing or 0.
float GetActionScale(const FigureNode* node);

// What one posing run does with each segment of a placed figure once it is posed (draw it,
// enter it into the render scene, write it to an export): nonzero stops the run and is its
// result.
using PosedSegmentVisitor = std::function<int(FigureNode* node, Segment* segment)>;

struct SceneFrameRequest {
    float frame = 1.0f;
    // Every figure is posed again (as after a change of the scene).
    bool force = false;
    // A render run: figures are posed whatever their draw mode, Bend Along Path bends them.
    bool rendering = false;
    // Muscle keys and spines bend the posed models (off only to measure what that costs).
    bool deform = true;
    PosedSegmentVisitor visit;
};

// Poses the figures of the list (and their attached figures) at the frame: each one's
// script is brought to the frame (its entries' actions loaded when the entries in force
// changed, under the busy cursor with "Loading [action]" in the status line), its segments
// posed at their actions' frames, and, for top-level figures that are not hidden, placed
// on the path under `parent` and handed to the visitor in the pose order. 0; 110 when the
// user stopped it; 107 when a segment model cannot be read; the visitor's code. Nodes
// without a figure are passed over.
int ApplyActionsAtFrame(const Transform& parent, FigureNode* first, bool topLevel, Choreography* c,
                        const SceneFrameRequest& request);

// Calls visit on every segment of a figure in pose order (a segment, its children, its
// siblings); stops at the first nonzero result and returns it.
int ForEachPosedSegment(Segment* first, const std::function<int(Segment*)>& visit);
