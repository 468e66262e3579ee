// The Direction window's commands that add objects to the scene and take them away: Add
// Light (F5) and Remove Light (Shift+F5), Add Character To Path (F6) and Remove Figure
// (Shift+F6). A new object goes on the current path; an occupied one is offered in
// "DlgPathOccupied" (assign anyway, or a new path of one point at the view's origin).
#include "choreography/win32/direction_window.h"
#include "choreography/win32/direction_panels.h"

#include "character/figure_file.h"
#include "choreography/scene_posing.h"
#include "choreography/win32/figure_chooser.h"
#include "foundation/frame/file_dialogs.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "model/segment/segment_commands.h"
#include "resources/dynamics_ids.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kMsgOpenTitle = 10;              // "Open"
constexpr int kMsgFigureFilter = 365;          // "All Files (*.*)|*.*|Figure Files (fig)|*.fig|"
constexpr int kMsgFigureMissing = 280;         // "Figure Does Not Exist."
constexpr int kHelpAddCharacter = 12017;
constexpr int kMsgNewFigureName = 520;         // "New Figure Name:"

// New... of Add Character: the figure file named by the user, <scene folder>\<name>\<name>.fig.
// False when the name is cancelled, empty or refused (with its message), or an existing
// file is not to be overwritten.
bool AskNewFigureFile(const String& scenePath, String* path) {
    std::string typed = "untitled";
    if (!Seam().RequestText(ResString(kMsgNewFigureName).Text(), &typed)) return false;
    switch (NewFigureFilePath(scenePath, typed, path)) {
    case kNewFigureNameEmpty: return false;
    case kNewFigureNameRefused: MessageBoxRes(IDS_FIGURE_NAME_REFUSED, 0); return false;
    case kNewFigureNameGood: break;
    }
    return !(FileExists(*path) && MessageBoxRes(kMsgFileExists, 1) != 1);
}

INT_PTR CALLBACK PathOccupiedDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            CenterWindow(d);
            return 1;
        case WM_CLOSE:
            EndDialog(d, 0);
            return 1;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: EndDialog(d, 1); return 1;
                case IDCANCEL: EndDialog(d, 0); return 1;
                case IDC_NEW_PATH: EndDialog(d, 2); return 1;
                default: return 0;
            }
        default:
            return 0;
    }
}

}  // namespace

int AskPathOccupied() {
    return static_cast<int>(DialogBoxParamA(GetInstance(), "DlgPathOccupied", GetFrameWindow(), PathOccupiedDlgProc, 0));
}

Path* DirectionWindow::PathForNewObject() {
    // A new path starts at the origin of the view (the scene's origin turned into view space).
    Vec3 origin(0, 0, 0);
    TransformPoint(InverseView(), &origin);
    return ChoosePathForObject(&GetChoreography(), origin, AskPathOccupied);
}

void DirectionWindow::LightCommand(bool alternative) {
    Choreography& c = GetChoreography();
    if (alternative) {
        if (!ConfirmRemoveLight(&c)) return;
    } else {
        Path* path = PathForNewObject();
        if (!path || !AddLightToPath(&c, path)) return;
    }
    // The scene is as long as what is left in it needs: a light keyed past the others' end
    // took its frames away with it, and a render range that ran to the end follows.
    SetModified(1);
    RedrawAll(0);
    ShowItemOfCurrentPath(this);
}

FigureNode* DirectionWindow::ChooseCharacter(bool* made) {
    *made = false;
    Choreography& c = GetChoreography();
    FigureChooser chooser;
    chooser.caption = ResourceText(IDS_ADD_CHARACTER_CAPTION);
    chooser.label = ResourceText(IDS_DYN_AVAILABLE);
    chooser.offerNew = chooser.offerBrowse = true;
    chooser.helpContext = kHelpAddCharacter;
    for (const std::string& file : ListProjectFigures(c.filePath))
        chooser.choices.push_back({String(file.c_str()).BaseName().Text(), file});
    std::string file;
    for (;;) {
        const int chosen = ChooseFigure(GetFrameWindow(), chooser);
        if (chosen == kChooserNew) {
            // A name cancelled or refused, or an existing file not to be overwritten, goes back
            // to the list. An existing file the user agreed to overwrite is not read: the new
            // figure starts empty and takes its place when it is saved.
            String path;
            if (!AskNewFigureFile(c.filePath, &path)) continue;
            FigureNode* figure = AddEmptyFigureToChoreography(&c, path);
            if (!figure) ShowMessage(ResString(kMsgTroubleOpeningFigure) + "\n" + path, 0);
            *made = figure != nullptr;
            return figure;
        } else if (chosen == kChooserBrowse) {
            std::string extension = "fig";
            if (!OpenFileDialog(GetFrameWindow(), kMsgOpenTitle, kMsgFigureFilter, &file, &extension, "FIG"))
                return nullptr;
            // Asked as the figure will be opened: with the name in the code page.
            if (!FileExists(String(file.c_str()))) {
                MessageBoxRes(kMsgFigureMissing, 0);
                return nullptr;
            }
        } else if (chosen >= 0) {
            file = chooser.choices[static_cast<std::size_t>(chosen)].file;
        } else {
            return nullptr;
        }
        break;
    }
    FigureNode* figure = LoadFigureIntoChoreography(&c, String(file.c_str()));
    if (!figure) ShowMessage(ResString(kMsgTroubleOpeningFigure) + "\n" + String(file.c_str()), 0);
    return figure;
}

void DirectionWindow::FigureCommand(bool alternative) {
    Choreography& c = GetChoreography();
    if (alternative) {
        if (!RemoveFigure(&c)) return;
        // The figure's script and keys no longer make the scene long.
        SetModified(1);
        RedrawAll(0);
        ShowItemOfCurrentPath(this);
        return;
    }
    Path* path = PathForNewObject();
    if (!path) return;
    bool made = false;
    FigureNode* figure = ChooseCharacter(&made);
    if (!figure) return;
    figure->set->path = path;
    figure->tracking = kTrackNormal;
    c.currentFigure = figure;
    SetModified(1);
    RedrawAll(0);
    ShowItemOfCurrentPath(this);
    // A figure still to be made is built next, in a Character window of its own.
    if (made) EditFigureCommand();
}
