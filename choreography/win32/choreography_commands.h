// The choreography's file commands as the Direction window (and the empty frame) run them:
// a new scene, Open, Save and Save As through the program's file dialogs, and the question
// before a changed scene is closed. The choreography engine reads and writes the files.
#pragma once

#include <string>
#include <vector>

#include "choreography/direction_view_state.h"
#include "foundation/views/snapshots.h"

// The layouts of Windows > Snap Shot... as the scene's file keeps them, and back.
std::vector<SnapshotSet> SnapshotsForFile(const std::vector<SnapShot>& snapshots);
std::vector<SnapShot> SnapshotsFromFile(const std::vector<SnapshotSet>& sets);

// Codes of the window-opening commands.
constexpr int kOpenCancelled = 111;

// The open scene becomes a new, untitled one with its default camera, target and light.
// Nothing is asked: the caller has already offered to save the old one.
void ResetToNewChoreography();
// The scene has been discarded (another opened, a new one made) and its windows closed: what
// it loaded goes with it. The windows' figures and action records are dropped, and the stores
// of loaded keys emptied (the action links, the muscle registry, the spine cache), so the
// next scene reads its action, muscle and spine files as they are on disk now, and nothing
// loaded stays in memory. The pictures' pixels go too, and each picture is read from its
// file again when next shown: a texture changed, removed or put in place since shows as it
// is on disk.
void DiscardSceneData();
// "Open Choreography": the open dialog (title 191, filter 363, ".cho"); cancelled gives
// 111, else what OpenDirectionWindow gives for the chosen file.
int AskOpenChoreography();
// "Import Choreography...": the open dialog (title 214, filter 363, ".cho"), then the file's
// figures, paths and lights join the scene. 1 when imported, 0 when the file could not be
// read, 111 when cancelled.
int ImportChoreographyCommand();
// "Save Choreography": an untitled scene goes through Save As; else the file is written
// (message 193 on failure, the scene then stays changed). 1 when saved.
int SaveChoreographyCommand();
// "Save Choreography As...": the save dialog (title 190, filter 364) from the scene's path;
// 1 when saved under the chosen name (every Direction window is retitled), 0 on cancel or
// failure.
int SaveChoreographyAsCommand();
// Before a changed scene is closed: "Choreography: [name] Has Changed. Do You Want To Save
// Changes?" Yes saves (a failed or cancelled save keeps it open), No closes without saving,
// Cancel keeps it. 1 when it may close. The scene counts as changed too while an action of
// its figures has unsaved changes in the Skeletal, Muscle or Spine windows.
int ConfirmChoreographyChanged();
// Once the scene answered No has gone (another opened, a new one made, its last Direction
// window closed): its actions' unsaved changes are dropped, and their windows close, so the
// actions read back as last saved. Nothing when No was not answered.
void DropDeclinedChanges();
// The closing answered No stopped (a later question cancelled, a file that did not read):
// the scene stays, with every change it had.
void KeepDeclinedChanges();
// True while the scene has never been saved under a name of its own.
bool IsUntitledChoreography();
// The scene's file name without folder and extension ("untitled" for a new one).
std::string ChoreographyBaseName();
// "New Choreography": when the open scene may close, a new untitled one in a new Direction
// window. 1 when the new scene is open.
int NewChoreographyCommand();
