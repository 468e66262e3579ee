#include "character/win32/scene_figures.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character/character_view_state.h"
#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/win32/character_window.h"
#include "choreography/choreography.h"
#include "choreography/scene_editors.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_posing.h"
#include "editors/posed_deformation.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/file_dialogs.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/views/snapshots.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/window_registry.h"
#include "model/segment/segment_commands.h"
#include "materials/win32/material_panel.h"
#include "modelling/sculpt_view_state.h"
#include "modelling/win32/sculpture_window.h"
#include "skeletal/action.h"

namespace {

// A node of the scene and the figure read for it (owned).
struct Entry {
    FigureNode* node;
    std::string path;  // the node's file when the figure was read (a freed node's place may be reused)
    Figure* figure;
};
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

bool InScene(const FigureNode* node) { return GetFigureIndex(GetChoreography().figures, node) >= 0; }

void CloseWindowsOn(Figure* figure) {
    for (FigureWindow* w : FigureWindowsOf(figure)) w->OnClose();
}

// Reads the node's figure file; the figure's path is the node's. A figure just made by
// New... has nothing on disk to read (or a file the user agreed to replace): its window
// starts on an empty figure of its own. Until something is built in it there is nothing
// of it to save: saving the scene writes the new figure's file.
Figure* ReadNodeFigure(FigureNode* node) {
    String path = node->path;
    if (path.Extension() != "fig") path = path.WithoutExtension() + ".fig";
    if (IsNewEmptyFigure(node)) {
        Figure* made = NewEmptyFigure(HostPath(path));
        if (made) made->figureFlags = 0;
        return made;
    }
    Figure* figure = LoadFigure(HostPath(path));
    return figure;
}

// The files a figure is written to: its own and its attached figures'.
void CollectFigureFiles(const Figure* figure, std::vector<String>* files) {
    files->push_back(figure->path);
    for (const Figure* a = figure->firstAttached; a; a = a->nextAttached) CollectFigureFiles(a, files);
}
// The same, with those of the attached figures of a cut from it in the paste buffer (its save
// writes them).
void CollectSavedFigureFiles(const Figure* figure, std::vector<String>* files) {
    CollectFigureFiles(figure, files);
    if (PasteBufferCutFrom(figure))
        for (const Figure* a = PasteBufferFigures(); a; a = a->nextAttached) CollectFigureFiles(a, files);
}

// Save Choreography: every figure of the scene that its windows changed is written from
// the windows' copy before the scene is.
void SaveSceneWindowFigures() {
    std::vector<const Figure*> saved;
    for (const Entry& e : Entries())
        if (e.figure && InScene(e.node) && SameFilePath(e.node->path.Text(), e.path.c_str()) &&
            IsFigureModified(e.figure) && SaveFigure(e.figure))
            saved.push_back(e.figure);
    for (const Figure* f : saved) SceneFigureSaved(f);
}

// --- Window states in choreography files -------------------------------------------------------

// The text one window's state writer gives, or "" when it gives none.
std::string StateText(ViewWindow* window) {
    std::FILE* f = OpenScratchFile();
    if (!f) return "";
    window->WriteWindowState(f);
    std::string text(std::size_t(std::ftell(f) > 0 ? std::ftell(f) : 0), '\0');
    std::rewind(f);
    if (!text.empty() && std::fread(&text[0], 1, text.size(), f) != text.size()) text.clear();
    std::fclose(f);
    return text;
}

bool WriteOpenWindowStates(std::FILE* file) {
    std::vector<std::string> states;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        Window* w = n->window;
        const int kind = w ? w->Kind() : 0;
        if (kind != kKindCharacter && kind != kKindSculpture && kind != kKindSkeletal && kind != kKindMuscle &&
            kind != kKindSpine && kind != kKindDirection)
            continue;
        const std::string text = StateText(static_cast<ViewWindow*>(w));
        if (!text.empty()) states.push_back(text);
    }
    if (std::fprintf(file, "%d\n", int(states.size())) < 0) return false;
    for (const std::string& s : states)
        if (std::fwrite(s.data(), 1, s.size(), file) != s.size()) return false;
    return true;
}

// A Sculpture window's state comes back through its own reader, which reads a stream.
void RestoreSculptureState(const WindowStateText& state) {
    std::FILE* f = OpenScratchFile();
    if (!f) return;
    for (const std::string& line : state.lines) std::fprintf(f, "%s\n", line.c_str());
    std::rewind(f);
    RestoreSculptViewState(f, [](int figure, int segment) -> Segment* {
        Figure* owner = SceneFigure(figure);
        return owner ? FindSegmentByIndex(owner, segment) : nullptr;
    });
    std::fclose(f);
}

void RestoreWindowStates() {
    const std::vector<WindowStateText> states = GetChoreography().windowStates;
    for (const WindowStateText& state : states) {
        if (state.kind == kCharacterStateKind) {
            CharacterViewState s;
            if (ReadCharacterViewState(state.lines, &s)) RestoreCharacterWindow(s, SceneFigure(s.figureIndex));
        } else if (state.kind == kSculptStateKind) {
            RestoreSculptureState(state);
        }
    }
}

void SceneOpened() {
    ForgetDroppedSceneFigures();
    RestoreWindowStates();
    RefreshMaterialFiguresLater();
}

// The Material window's Figure box: the scene's figures in tree order, read when first needed.
std::vector<Figure*> FiguresForMaterials() {
    std::vector<Figure*> figures;
    const int count = CountFigureNodes(GetChoreography().figures);
    for (int i = 0; i < count; ++i)
        if (Figure* f = SceneFigure(i)) figures.push_back(f);
    return figures;
}

void IndexSculptSegment(Segment* segment, int* figure, int* index) {
    *figure = -1;
    *index = 0;
    for (const Entry& e : Entries()) {
        if (!e.figure || !SegmentInSubtree(e.figure->rootSegment, segment)) continue;
        const int at = SceneFigureIndex(e.figure);
        if (at < 0) continue;
        *figure = at;
        *index = GetSegmentIndex(e.figure, segment);
        return;
    }
}

int DropQuestion(FigureNode* node) {
    for (Entry& e : Entries()) {
        if (e.node != node || !e.figure) continue;
        if (!AskSaveChangedFigure(e.figure)) return 0;
        // A cut from it waiting in the paste buffer with changes of its own (a prop changed
        // through its copy) is asked about too, naming what changed: its figure no longer
        // saves it.
        if (!AskSaveCutContent(e.figure)) return 0;
        CloseWindowsOn(e.figure);
    }
    // Once the figure is out of the scene the Material window lists the figures left.
    RefreshMaterialFiguresLater();
    return 1;
}

// A segment of a figure saved under a new name (its Sculpture window's Save As): the figure
// names the new file and every action keeps its keys (SegmentOfFigureSavedAs); the Character
// windows offer the figure's Save.
void FigureSegmentSavedAs(Segment* segment, const std::string& before) {
    const bool carried = SegmentOfFigureSavedAs(segment, before);
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindCharacter) static_cast<CharacterWindow*>(n->window)->UpdateMenuItems();
    if (!carried) MessageBoxRes(kLowMemoryMessageId, 0);
}

// --- Snapshots -------------------------------------------------------------------------------

ViewWindow* RestoreCharacterSnapshot(const SnapshotRecord& record) {
    Figure* figure = SceneFigure(record.figureIndex);
    // The figure at that place must still be the one the snapshot showed.
    if (!figure || !SameFileName(figure->path.FileName().Text(), record.figureName.c_str())) return nullptr;
    CharacterWindow* window = RestoreCharacterWindow(SnapshotFigureView(record), figure);
    if (window) ApplyRecordPlacement(window->Handle(), record);
    return window;
}

}  // namespace

CharacterViewState SnapshotFigureView(const SnapshotRecord& record) {
    const CreationPlace at = RecordCreationPlace(record);
    CharacterViewState s;
    s.figureIndex = record.figureIndex;
    s.viewNumber = std::int16_t(record.viewNumber >= 0 && record.viewNumber <= 6 ? record.viewNumber : 0);
    s.offsetX = record.viewFloats[0];
    s.offsetY = record.viewFloats[1];
    s.scale = record.viewFloats[2] > 0 ? record.viewFloats[2] : 1.0f;
    s.perspective = record.viewFloats[3];
    s.aspect = record.viewFloats[4] > 0 ? record.viewFloats[4] : 1.0f;
    s.eyeDistance = record.viewFloats[5];
    s.swivel = record.userAngles[0];
    s.tilt = record.userAngles[1];
    s.roll = record.userAngles[2];
    for (int i = 0; i < 3; ++i) s.birdsEye[i] = record.birdsEyeAngles[i];
    for (int i = 0; i < 9; ++i) s.viewScales[i] = record.zooms[i] > 0 ? record.zooms[i] : 1.0f;
    s.placement[6] = at.x;
    s.placement[7] = at.y;
    s.placement[8] = at.x + at.width - 1;
    s.placement[9] = at.y + at.height - 1;
    s.placement[1] = at.show;
    return s;
}

namespace {
SceneFigureDropHook g_figureDropHook = nullptr;

// The segments let go of the actions' keys first, so the loaded actions know them gone.
void DropEntryFigure(Entry& e) {
    CloseWindowsOn(e.figure);
    if (g_figureDropHook && e.figure) g_figureDropHook(e.figure);
    ClearFigureActionState(e.figure);
    DestroyFigure(e.figure);
}
}  // namespace

void SetSceneFigureDropHook(SceneFigureDropHook hook) { g_figureDropHook = hook; }

void ForgetDroppedSceneFigures() {
    std::vector<Entry>& entries = Entries();
    for (std::size_t i = 0; i < entries.size();) {
        Entry& e = entries[i];
        if (InScene(e.node) && SameFilePath(e.node->path.Text(), e.path.c_str())) {
            ++i;
            continue;
        }
        DropEntryFigure(e);
        entries.erase(entries.begin() + long(i));
    }
}

void DropAllSceneFigures() {
    // Every one, whatever node stands where its node stood: a node of the next scene may be
    // made at a freed one's address, for the same file.
    std::vector<Entry> entries;
    entries.swap(Entries());
    for (Entry& e : entries) DropEntryFigure(e);
}

Figure* FigureOfNode(FigureNode* node) {
    if (!node) return nullptr;
    ForgetDroppedSceneFigures();
    for (const Entry& e : Entries())
        if (e.node == node) return e.figure;
    Figure* figure = ReadNodeFigure(node);
    if (!figure) return nullptr;
    Entries().push_back({node, node->path.Text(), figure});
    return figure;
}

Figure* SceneFigure(int index) {
    return index < 0 ? nullptr : FigureOfNode(GetFigureByIndex(GetChoreography().figures, index));
}

int SceneFigureIndex(const Figure* figure) {
    for (const Entry& e : Entries())
        if (e.figure == figure) return GetFigureIndex(GetChoreography().figures, e.node);
    return -1;
}

bool SceneFigureKept(const Figure* figure) {
    for (const Entry& e : Entries())
        if (figure && e.figure == figure) return true;
    return false;
}

FigureNode* SceneNodeOfFigure(const Figure* figure) {
    // Only a node the scene still holds (a freed node's place may have been reused).
    for (const Entry& e : Entries())
        if (e.figure == figure && GetFigureIndex(GetChoreography().figures, e.node) >= 0) return e.node;
    return nullptr;
}

void SceneFigureRenamed(Figure* figure) {
    for (Entry& e : Entries()) {
        if (e.figure != figure) continue;
        e.node->path = figure->path;
        e.path = figure->path.Text();
        if (e.node->set) e.node->set->name = figure->path.FileName();
        GetChoreography().changed = true;
    }
}

bool SceneFigureNewNames::Make(const Figure* figure, const String& path) {
    names_.clear();
    path_ = path;
    if (path_.Length() != path.Length()) return false;
    const String file = path.FileName();
    if (file.IsEmpty() && !path.IsEmpty()) return false;
    for (const Entry& e : Entries()) {
        if (e.figure != figure) continue;
        Names n{path, path.Text(), file};
        // (A name the pools refused comes back short.)
        if (n.path.Length() != path.Length() || n.file.Length() != file.Length()) return false;
        names_.push_back(std::move(n));
    }
    return true;
}

void SceneFigureNewNames::Apply(Figure* figure) {
    if (!SameFilePath(figure->path.Text(), path_.Text())) {
        SceneFigureRenamed(figure);
        return;
    }
    std::size_t i = 0;
    for (Entry& e : Entries()) {
        if (e.figure != figure) continue;
        // (The scene gained no entry of the figure while it was saved; one it did would be
        // named as SceneFigureRenamed names it.)
        if (i == names_.size()) {
            SceneFigureRenamed(figure);
            return;
        }
        Names& n = names_[i++];
        e.node->path = std::move(n.path);
        e.path = std::move(n.text);
        if (e.node->set) e.node->set->name = std::move(n.file);
        GetChoreography().changed = true;
    }
}

int OpenFigureFile(const String& path) {
    // Memory that runs out anywhere in the opening says "Low Memory" once and leaves the
    // scene without the figure.
    LoadScope scope;
    Choreography& c = GetChoreography();
    // A figure the scene holds already opens again; a new one goes at the end of the list.
    FigureNode* node = nullptr;
    for (FigureNode* f = c.figures; f; f = f->next)
        if (SameFilePath(f->path.Text(), path.Text())) node = f;
    const bool added = node == nullptr;
    if (added) {
        node = new (std::nothrow) FigureNode;
        if (!node) {
            MessageBoxRes(kMsgLowMemory, 0);
            return 0;
        }
        node->path = path;
        node->set = NewFigureSet(path.FileName());
        if (scope.Failed()) {
            FreeFigureNode(node);
            return 0;
        }
        FigureNode** link = &c.figures;
        while (*link) link = &(*link)->next;
        *link = node;
    }
    Figure* figure = FigureOfNode(node);
    if (!figure) {
        if (added) {
            FigureNode** link = &c.figures;
            while (*link != node) link = &(*link)->next;
            *link = node->next;
            node->next = nullptr;
            FreeFigureNode(node);
        }
        MessageBoxRes(kMsgTroubleOpeningFigure, 0);
        return 0;
    }
    if (added) {
        c.changed = true;
        c.currentFigure = node;
    }
    if (OpenCharacterWindow(figure) != 0) {
        MessageBoxRes(kMsgCantOpenFigureWindow, 0);
        return 0;
    }
    return 1;
}

int OpenFigureCommand() {
    std::string path, extension = "fig";
    if (!OpenFileDialog(GetFrameWindow(), IDS_OPEN_FIGURE_TITLE, IDS_FIGURE_FILTER, &path, &extension, "FIG")) return 0;
    LoadScope scope;  // from the path's own copy on
    const String file(path.c_str());
    if (scope.Failed()) return 0;
    if (!FileExists(file)) {
        MessageBoxRes(kMsgFigureDoesNotExist, 0);
        return 0;
    }
    return OpenFigureFile(file);
}

bool RunCharacterFrameCommand(int id) {
    if (id != CMD_OPEN_FIGURE) return false;
    OpenFigureCommand();
    return true;
}

bool SceneFiguresMayClose() {
    for (const Entry& e : Entries()) {
        if (!e.figure) continue;
        const bool changed = IsFigureModified(e.figure);
        if (!AskSaveChangedFigure(e.figure)) return false;
        // Saved: should the closing stop later, the scene shows what was written.
        if (changed && !IsFigureModified(e.figure)) SceneFigureSaved(e.figure);
    }
    // What the paste buffer holds of a cut (from a figure of the scene, or of one taken out
    // of it) goes with the program or outlives the scene unsaved: its changes are asked about.
    return AskSaveCutContent(nullptr) != 0;
}

void SceneFigureSaved(const Figure* figure) {
    if (!figure) return;
    std::vector<String> files;
    CollectSavedFigureFiles(figure, &files);
    if (ForgetSceneFigureCopies(&GetChoreography(), files)) InvalidateWindowsOfKind(kKindDirection);
}

void InstallCharacterWindows() {
    InstallFigureDeformation();
    // Edit Figure (F2) of the Direction window opens a Character window on its figure.
    SetDirectionFigureOpener([](FigureNode* node, float) {
        Figure* figure = FigureOfNode(node);
        return figure && OpenCharacterWindow(figure) == 0;
    });
    SetWindowStateWriter(WriteOpenWindowStates);
    SetSceneOpenedHook(SceneOpened);
    SetSculptSegmentIndexer(IndexSculptSegment);
    SetFigureDropQuestion(DropQuestion);
    // A removed figure goes at once, with its action windows, not at the next look-up.
    SetFigureRemovedHook(ForgetDroppedSceneFigures);
    SetSceneFigureWindowsSaver(SaveSceneWindowFigures);
    SetMaterialFigureSource(FiguresForMaterials);
    SetMaterialCurrentFigure([] { return FigureOfNode(GetChoreography().currentFigure); });
    SetSnapshotRestorer(kKindCharacter, RestoreCharacterSnapshot);
    SetSceneFiguresDiscarder(DropAllSceneFigures);
    SetSegmentSavedAsNotice(FigureSegmentSavedAs);
}
