// A figure's script as the Script dialog edits it: its rows as the list shows them (each
// overload track under a "-OVERLOAD-" row, indented three spaces per track), the total, the
// actions of a figure's folder that may be added, and the edits (add after the selection or
// as a new overload track, tweens, duplicates, removal with the tween it leaves stray), the
// field rules of Start, End, Wait, Length and Hold, and the Squash/Stretch arithmetic.
#pragma once

#include <string>
#include <vector>

#include "choreography/choreography.h"

// The row shown before the first action of every overload track.
constexpr const char* kOverloadRow = "-OVERLOAD-";

// Frames a track lasts: Wait + Length + Hold summed over its actions.
int GetTrackTime(const ScriptEntry* track);
// The longest track's time; 0 for an empty script.
int GetScriptTotal(const ScriptEntry* script);

// The list rows: for track t, its actions as 3 x t spaces, the action file's name, a tab and
// the action's Wait + Length + Hold; before every track but the first, kOverloadRow.
std::vector<std::string> ScriptListRows(const ScriptEntry* script);
// The action shown in a row (null for an overload row or a row past the end), and back
// (-1 when the action is not in the script).
ScriptEntry* FindActionByRow(ScriptEntry* script, int row);
int FindRowOfAction(const ScriptEntry* script, const ScriptEntry* action);

// An action file that may be added to a figure's script.
struct ActionFileChoice {
    std::string name;  // the file's name, as the list shows it
    std::string path;  // its full path
};
// The ".act" files of the figure folder's "action" folder, the ".ske" files of its
// "skeletal" folder and the ".mor" files of its "morph" folder (names and extensions in any
// case), merged and sorted by name without regard to case.
std::vector<ActionFileChoice> ListFigureActionFiles(const String& figurePath);

// A new script action for a file, from the file's header: Wait 0, Start 1, End = Length =
// the file's frame count, Hold 0; a stride other than 0 turns Use Stride Length on. Morph
// files (".mor") are read as morphs, every other file as an action. Null when the header
// does not read (or memory runs out).
ScriptEntry* NewActionFromFile(const String& path);
// A new action that has no file yet (made next in a Skeletal window): one frame long,
// marked new.
ScriptEntry* NewEmptyAction(const String& path);

// Links the action after `selected`, or at the head of the script when nothing is selected.
void LinkActionAfter(FigureNode* figure, ScriptEntry* selected, ScriptEntry* action);
// Links the action as a new overload track after the last one.
void LinkOverloadTrack(FigureNode* figure, ScriptEntry* action);
// True when a tween may follow `selected`: it is no tween and the next action of its track
// is one that is no tween.
bool CanAddTween(const ScriptEntry* selected);
// A tween (" -TWEEN-", one frame) after `selected`; null when CanAddTween says no or memory
// runs out.
ScriptEntry* AddTween(FigureNode* figure, ScriptEntry* selected);
// A copy of the action (file, Wait, Start, End, Length, frame count, Hold, stride, Overlap
// and Use Stride Length) linked after it; null when memory runs out.
ScriptEntry* DuplicateAction(FigureNode* figure, ScriptEntry* action);
// Unlinks and frees the action (the first of a track hands the track to its successor, a
// track of one action goes), then removes one tween left stray: first in the script or in
// an overload track, last in its track, or next to another tween.
void RemoveAction(FigureNode* figure, ScriptEntry* action);
// Removes the first stray tween found; true when one went.
bool RemoveStrayTween(FigureNode* figure);

// After an edit of its script the figure is evaluated afresh: no track keeps an action in
// force, and the figure is posed again.
void ResetScriptEvaluation(FigureNode* figure);

// The field rules of the Script dialog; each returns the value the field shows afterwards.
// Start below 1 becomes 1; End above the file's frame count becomes the frame count (and
// never below 1). While Length equalled End - Start + 1 and Use Stride Length is off, Length
// follows the new range.
int SetActionStart(ScriptEntry* action, int start);
int SetActionEnd(ScriptEntry* action, int end);
// Wait and Hold are never negative and Length is at least 1: the frame arithmetic of the
// script divides by Length.
int SetActionWait(ScriptEntry* action, int wait);
int SetActionLength(ScriptEntry* action, int length);
int SetActionHold(ScriptEntry* action, int hold);

// Squash/Stretch: the factor in percent that makes `oldLength` frames `newLength`, and the
// length a percentage gives (truncated to whole frames).
float StretchPercentFor(int oldLength, int newLength);
int StretchedLength(int oldLength, float percent);
// Stretches the scene by percent / 100 and sets its length to the stretched one. A
// percentage not above 0 is refused (false, nothing changes): it would fold every key onto
// the first frame or before it.
bool StretchChoreographyByPercent(Choreography* c, float percent);

// --- Scripts and the actions the Skeletal windows change ---------------------------------

// The program's view of the actions its Skeletal windows edit: whether an action of the
// figure is new or changed there, saving those actions, and forgetting the marks. Without
// hooks (no Skeletal windows) the script entries' own marks are used.
struct ScriptChangeHooks {
    bool (*hasChanges)(FigureNode* figure) = nullptr;
    int (*saveChanged)(FigureNode* figure) = nullptr;
    void (*clearChanges)(FigureNode* figure) = nullptr;
    // Every unsaved action of the windows, whether or not the scene still holds its figure.
    void (*discardAll)() = nullptr;
};
void SetScriptChangeHooks(const ScriptChangeHooks& hooks);

// True when an action of the figure is new or changed.
bool ScriptHasChanges(FigureNode* figure);
// Saves every new or changed action of the figure; 0 when a write failed.
int SaveChangedActions(FigureNode* figure);
// Forgets the new and changed marks of every action of the figure; the windows' hooks also
// drop the unsaved changes themselves, so the actions read back as last saved.
void ClearScriptChanges(FigureNode* figure);
// True when an action of any figure of the scene (attached figures too) is new or changed in
// the windows that edit actions; false without them.
bool SceneActionsChanged(const Choreography* c);
// The user declined to save the scene: every unsaved action of the windows reads back as last
// saved (or as new when never saved), so no later scene finds the edits.
void DiscardChangedActions();
// SaveChangedActions over every figure of the scene (attached figures too); 0 when a write
// failed.
int SaveSceneChangedActions(Choreography* c);
