#include "choreography/scene_editors.h"
#include "choreography/win32/choreography_commands.h"

#include <algorithm>
#include <utility>

#include "character/figure.h"
#include "character/figure_file.h"
#include "choreography/choreography_file.h"
#include "choreography/direction_settings.h"
#include "choreography/scene_posing.h"
#include "choreography/script_edit.h"
#include "choreography/choreography.h"
#include "choreography/win32/direction_window.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "foundation/frame/file_dialogs.h"
#include "foundation/frame/global_settings.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/write_approval.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window_registry.h"
#include "materials/material_list.h"
#include "render/render_scene.h"
#include "skeletal/action.h"
#include "staging/dynamics_scene.h"

namespace {

constexpr int kMsgNewChoreographyTitle = 189;   // "New Choreography"
constexpr int kMsgSaveChoreographyTitle = 190;  // "Save Choreography"
constexpr int kMsgOpenChoreographyTitle = 191;  // "Open Choreography"
constexpr int kMsgChoreographyChanged = 247;    // "Choreography: ["
constexpr int kMsgHasChanged = 271;             // "] Has Changed.\n\nDo You Want To Save Changes?"
constexpr int kMsgOpenFilter = 363;             // all files, then choreographies
constexpr int kMsgImportTitle = 214;            // "Import Choreography"
constexpr int kMsgSaveFilter = 364;             // choreographies
constexpr int kMsgSaveOkText = 787;       // "Save"
constexpr int kMsgTroubleSavingMaterial = 13275;
constexpr char kUntitled[] = "untitled.cho";
// The Save commands of the Skeletal, Muscle and Spine windows.
constexpr int kSaveAction = 1956;
constexpr int kSaveMuscle = 1244;
constexpr int kSaveSpine = 1334;

int RetitleOne(Window* w, void*) {
    static_cast<DirectionWindow*>(w)->SetDirectionTitle();
    return 1;
}

// The action window in front keeps a document of its own: its Save runs before the scene
// that names it is written.
void SaveActiveActionWindow() {
    Window* w = GetActiveChildWindow();
    if (!w) return;
    const int save = w->Kind() == kKindSkeletal ? kSaveAction
                     : w->Kind() == kKindMuscle ? kSaveMuscle
                     : w->Kind() == kKindSpine  ? kSaveSpine
                                                : 0;
    if (save) w->PostCommand(save);
}


// Every changed figure of the scene is written with it (each failure has its message). A
// new, empty figure is written only while its file does not exist: once its Character
// window has saved what was built in it, or while the file it is to replace is still there,
// the empty figure must not be written over it.
void SaveChangedFigures(FigureNode* f) {
    for (; f; f = f->next) {
        const bool changed = f->figure && !f->borrowsFigure && (f->figure->figureFlags & kFigureChanged);
        if (changed && !(IsNewEmptyFigure(f) && FileExists(f->figure->path))) SaveFigure(f->figure);
        SaveChangedFigures(f->firstAttached);
    }
}

// Writes the scene with what it names: changed figures before, changed materials after;
// the session's snapshots go into the file with it.
int WriteSceneAndDocuments(Choreography* c, const String& path) {
    // A disk that fills is told once for the scene, its figures and its file.
    const DiskFullToldOnce toldOnce;
    SaveActiveActionWindow();
    // The windows' edits go first: the scene's copies of what they write are read again
    // from the files, so no stale copy is written over them.
    if (const SceneFigureWindowsSaver save = GetSceneFigureWindowsSaver()) save();
    SaveChangedFigures(c->figures);
    c->snapshots = SnapshotsForFile(SnapShotList());
    if (!SaveChoreography(c, path)) return 0;
    // A material the system refused stays changed and the save says so: the scene is not
    // saved whole while one of its materials is not.
    const DiskFullWrites full;
    if (!SaveModifiedMaterials()) {
        if (full.Any())
            TellDiskFull(full.File());
        else
            MessageBoxRes(kMsgTroubleSavingMaterial, 0);
        return 0;
    }
    return 1;
}

}  // namespace

namespace {

// What a snapshot record and its text in the file share, field by field (the frame aside).
template <class From, class To>
void CopySnapshotFields(const From& from, To* to) {
    to->kind = static_cast<decltype(to->kind)>(from.kind);
    to->viewNumber = static_cast<decltype(to->viewNumber)>(from.viewNumber);
    to->figureIndex = static_cast<decltype(to->figureIndex)>(from.figureIndex);
    to->segmentIndex = static_cast<decltype(to->segmentIndex)>(from.segmentIndex);
    to->actionIndex = static_cast<decltype(to->actionIndex)>(from.actionIndex);
    to->figureName = from.figureName;
    to->segmentName = from.segmentName;
    to->actionName = from.actionName;
    std::copy(from.placement, from.placement + 10, to->placement);
    std::copy(from.viewFloats, from.viewFloats + 6, to->viewFloats);
    std::copy(from.zooms, from.zooms + 9, to->zooms);
    std::copy(from.userAngles, from.userAngles + 3, to->userAngles);
    std::copy(from.viewVector, from.viewVector + 3, to->viewVector);
    std::copy(from.birdsEyeAngles, from.birdsEyeAngles + 3, to->birdsEyeAngles);
}

// Snapshots from the windows' list to the file's text records or back: the names, and each
// record's fields with its frame (kept under another name on either side).
template <typename ToSet, typename FromSet, typename FromRecord, typename ToRecord>
std::vector<ToSet> CopySnapshotSets(const std::vector<FromSet>& from, float FromRecord::*fromFrame,
                                    float ToRecord::*toFrame) {
    std::vector<ToSet> sets;
    for (const FromSet& f : from) {
        ToSet set;
        set.name = f.name;
        for (const FromRecord& r : f.records) {
            ToRecord t;
            CopySnapshotFields(r, &t);
            t.*toFrame = r.*fromFrame;
            set.records.push_back(std::move(t));
        }
        sets.push_back(std::move(set));
    }
    return sets;
}

}  // namespace

std::vector<SnapshotSet> SnapshotsForFile(const std::vector<SnapShot>& snapshots) {
    return CopySnapshotSets<SnapshotSet>(snapshots, &SnapshotRecord::currentFrame, &SnapshotText::frame);
}

std::vector<SnapShot> SnapshotsFromFile(const std::vector<SnapshotSet>& sets) {
    return CopySnapshotSets<SnapShot>(sets, &SnapshotText::frame, &SnapshotRecord::currentFrame);
}


bool IsUntitledChoreography() {
    const std::string path = GetChoreography().filePath.Text();
    return path.empty() || SameFileName(FileNameOf(path).c_str(), kUntitled);
}

std::string ChoreographyBaseName() {
    std::string name = FileNameOf(GetChoreography().filePath.Text());
    if (name.empty()) name = kUntitled;
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void ResetToNewChoreography() {
    Choreography& c = GetChoreography();
    FreeChoreographyObjects(&c);
    // The render settings outlive the scene: without them the untitled start-up scene would
    // have no output name, and Render could not write anything.
    Choreography fresh;
    CopyRenderSettings(c, &fresh);
    c = std::move(fresh);
    c.frameRate = GetGlobalSettings().frameRate;
    // A new scene is as long as DIRECTION "DefaultFrames" says, and renders all of it.
    c.length = ReadDefaultFrames(DirectionProfileValue);
    c.renderStart = 1.0f;
    c.renderEnd = c.length;
    c.filePath = String(kUntitled);
    // Its display switches and dynamics values are those of section DIRECTION.
    ApplyDirectionSettings(GetDirectionSettings(), &c);
    // Without memory for the camera and light the scene stays empty; the window still opens.
    CreateDefaultChoreographyObjects(&c);
    c.changed = false;
}

void DiscardSceneData() {
    // The figures read for the scene and the records of their actions go first: their
    // segments let go of the keys.
    RunSceneDiscardedHooks();
    FreeActionLinkList();
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    ForgetScenePictures();
}

int AskOpenChoreography() {
    std::string path, extension = "cho";
    if (!OpenFileDialog(GetFrameWindow(), kMsgOpenChoreographyTitle, kMsgOpenFilter, &path, &extension, "CHO")) {
        KeepDeclinedChanges();
        return kOpenCancelled;
    }
    return OpenDirectionWindow(path);
}

int ImportChoreographyCommand() {
    std::string path, extension = "cho";
    if (!OpenFileDialog(GetFrameWindow(), kMsgImportTitle, kMsgOpenFilter, &path, &extension, "CHO"))
        return kOpenCancelled;
    LoadScope scope;  // from the path's own copy on
    const String file(path.c_str());
    return scope.Failed() ? 0 : ImportChoreography(&GetChoreography(), file);
}

int SaveChoreographyAsCommand() {
    Choreography& c = GetChoreography();
    if (!OfferDynamicsBeforeSave(&c)) return 0;
    std::string path = c.filePath.Text();
    // An untitled scene starts the dialog on its folder's choreographies.
    if (IsUntitledChoreography()) path = path.substr(0, path.size() - FileNameOf(path).size()) + "*.cho";
    std::string extension = "cho";
    if (!SaveFileDialog(kMsgSaveChoreographyTitle, kMsgSaveFilter, &path, &extension, "CHO", kMsgSaveOkText)) return 0;
    // The scene's figures, actions and materials stay where they are: the new folder and
    // the old one are written in without asking, anywhere else the user is asked first.
    WriteScope scope(String(path.c_str()).Directory(), c.filePath.Directory());
    // The actions changed in Skeletal windows go with the scene (a failed one says so and
    // stays unsaved).
    SaveSceneChangedActions(&c);
    if (!WriteSceneAndDocuments(&c, String(path.c_str()))) {
        c.changed = true;
        return 0;
    }
    c.changed = false;
    ForEachWindowOfKind(kKindDirection, nullptr, nullptr, RetitleOne);
    return 1;
}

int SaveChoreographyCommand() {
    Choreography& c = GetChoreography();
    if (IsUntitledChoreography()) return SaveChoreographyAsCommand();
    if (!OfferDynamicsBeforeSave(&c)) return 0;
    // What the scene names outside its folder tree is written only once the user agrees.
    WriteScope scope(c.filePath.Directory());
    SaveSceneChangedActions(&c);
    if (!WriteSceneAndDocuments(&c, c.filePath)) {
        c.changed = true;
        return 0;
    }
    c.changed = false;
    return 1;
}

namespace {
// No was answered for the scene that is closing: its actions' unsaved changes go once it
// has gone (a later refusal keeps them).
bool g_changesDeclined = false;
}  // namespace

int ConfirmChoreographyChanged() {
    Choreography& c = GetChoreography();
    // The actions changed in the windows are part of the scene: they are saved with it, so
    // they are asked about with it. A closing that was answered No asks no more.
    if (!c.changed && (g_changesDeclined || !SceneActionsChanged(&c))) return 1;
    g_changesDeclined = false;
    const String text = ResString(kMsgChoreographyChanged) + ChoreographyBaseName().c_str() + ResString(kMsgHasChanged);
    switch (ShowMessage(text, 4)) {
        case 1:
            return SaveChoreographyCommand();
        case 0:
            c.changed = false;
            g_changesDeclined = true;
            return 1;
        default:
            return 0;
    }
}

void DropDeclinedChanges() {
    if (!g_changesDeclined) return;
    g_changesDeclined = false;
    DiscardChangedActions();
}

void KeepDeclinedChanges() { g_changesDeclined = false; }

int NewChoreographyCommand() {
    Choreography& c = GetChoreography();
    if (DirectionWindow* open = FindDirectionWindow())
        if (!open->CanClose()) return 0;
    // The new scene is named first: the dialog starts as "untitled.cho" in the folder of the
    // last scene.
    std::string last;
    GetProfileString("FILES", "LastCHOName", "*.cho", &last);
    std::string path = last.substr(0, last.size() - FileNameOf(last).size()) + kUntitled;
    std::string extension = "cho";
    if (!SaveFileDialog(kMsgNewChoreographyTitle, kMsgSaveFilter, &path, &extension, "CHO", kMsgSaveOkText)) {
        KeepDeclinedChanges();
        return 0;
    }
    const std::string folder = path.substr(0, path.size() - FileNameOf(path).size());
    std::string name = FileNameOf(path);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    // The renders of the new scene go beside it, in the format the last scene rendered.
    std::int16_t format = c.renderFormat;
    const std::string output = NewRenderOutputName(folder, name, &format);
    if (OpenDirectionWindow("") != 0) return 0;
    // Another window kept its document: the old scene is still open.
    if (!IsUntitledChoreography() || c.paths) return 0;
    c.filePath = String(path.c_str());
    c.outputFile = output;
    c.renderFormat = format;
    SetBaseDirectory(String(folder.c_str()));
    c.changed = false;
    ForEachWindowOfKind(kKindDirection, nullptr, nullptr, RetitleOne);
    return 1;
}
