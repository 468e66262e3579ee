// The Character window's commands: its menu, the buttons and fields of its panels, and the
// figure commands they run (delete, cut, copy and paste of segments, skins, Save As, Revert,
// new windows, twin and quad views).
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/figure_save_as.h"
#include "character/pose.h"
#include "character/skin_joints.h"
#include "character/win32/character_window.h"
#include "character/win32/constraints_panel.h"
#include "character/win32/scene_figures.h"
#include "character/win32/segment_dialogs.h"
#include "choreography/choreography.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/view_dialogs.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/save_scope.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window_registry.h"
#include "model/segment/segment_commands.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "skeletal/cut_keys.h"

namespace {

// Whether the window is still one of the program's (a message box shown meanwhile lets
// windows close); asks for no memory.
bool StillOpen(const Window* window) {
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window == window) return true;
    return false;
}

bool RightForm() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }
bool CtrlHeld() { return (GetInputStateWord() & kInputCtrl) != 0; }

bool IsInfoField(int id) {
    return (id >= IDC_CHAR_POSITION_X && id <= IDC_CHAR_POSITION_Z) ||
           (id >= IDC_CHAR_SCALE_X && id <= IDC_CHAR_SCALE_Z) || (id >= IDC_CHAR_LATITUDE && id <= IDC_CHAR_LONGITUDE);
}
bool IsConstraintField(int id) {
    return id == IDC_CON_MIN_LONGITUDE || id == IDC_CON_MAX_LONGITUDE || id == IDC_CON_MIN_LATITUDE ||
           id == IDC_CON_MAX_LATITUDE || id == IDC_CON_COG_LATITUDE || id == IDC_CON_COG_ROLL ||
           id == IDC_CON_COG_LONGITUDE;
}

// The figure that keeps a segment in its file.
Figure* HolderOf(Figure* figure, const Segment* s) { return s && s->owner ? s->owner : figure; }

// Recomputes the figure's has-cutters bit from its segments.
void PropagateFigureOption(Figure* figure) {
    bool any = false;
    ForEachFigureSegment(&any, figure, 0, nullptr, [](void* context, Segment* s, short, void*) {
        if (s->fileFlag & 0x01) *static_cast<bool*>(context) = true;
    });
    if (any) {
        figure->figureFlags |= kFigureCutter;
    } else {
        figure->figureFlags &= std::uint8_t(~kFigureCutter);
    }
}

// Before segments are freed (the paste buffer letting go of them, Revert, Delete): every window
// that edits one of them closes, the Sculpture, Muscle and Spine windows alike (each shows one
// segment), so that none is left on a segment freed. `going` says which. False when one would
// not close: nothing is to be freed then.
template <typename Going>
bool CloseWindowsOnSegments(const Going& going) {
    const auto editing = [&](Window* w) {
        auto* edit = dynamic_cast<SplineEditWindow*>(w);
        return edit && edit->Document() && going(edit->Document());
    };
    std::vector<Window*> closing;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (editing(n->window)) closing.push_back(n->window);
    for (Window* w : closing)
        if (StillOpen(w)) w->OnClose();
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (editing(n->window)) return false;
    return true;
}

// The segments of a figure and of its attached figures (and theirs), as a set.
std::unordered_set<const Segment*> SegmentsOf(Figure* figure) {
    std::unordered_set<const Segment*> all;
    ForEachFigureSegment(&all, figure, 0, nullptr, [](void* context, Segment* s, short, void*) {
        static_cast<std::unordered_set<const Segment*>*>(context)->insert(s);
    });
    return all;
}

// Before the paste buffer's segments are freed: their unsaved models, and the unsaved changes
// of the attached figures cut with them (kept in those figures' own files), are offered for
// saving (AskSaveCutContent), and the windows on them close. False when the user cancelled.
bool ReleasePasteBuffer() {
    Segment* buffer = PasteBuffer();
    if (!buffer) return true;
    if (!AskSaveCutContent(nullptr)) return false;
    // A segment of the buffer's tree, or of a figure it holds (and theirs).
    std::unordered_set<const Segment*> held;
    ForEachSegmentInList(&held, buffer, 0, nullptr, [](void* context, Segment* s, short, void*) {
        static_cast<std::unordered_set<const Segment*>*>(context)->insert(s);
    });
    for (Figure* a = PasteBufferFigures(); a; a = a->nextAttached) held.merge(SegmentsOf(a));
    return CloseWindowsOnSegments([&](const Segment* s) { return held.count(s) != 0; });
}

}  // namespace

// --- Dispatch ------------------------------------------------------------------------------------

void CharacterWindow::OnCommand(DlgMessage* message) {
    const int id = message->CommandId();
    const int code = message->NotifyCode();
    if (ExplainCommandInHelpMode(id, code)) return;
    if (IsInfoField(id) || IsConstraintField(id)) {
        if (message->IsEditValueChanged()) ApplyField(id);
        return;
    }
    if (ChooseFromLists(id, code, IDC_CHAR_VIEW_LIST, GetTopBar(), IDC_CHAR_SEGMENT_LIST, GetPanelWindow(kInfoPanel)))
        return;
    RunButtonCommand(code, [&] { RunCommand(id, code); });
}

void CharacterWindow::RunCommand(int id, int) {
    Segment* s = CurrentSegment();
    switch (id) {
        case CMD_CHAR_CUT: CutCommand(); return;
        case CMD_CHAR_COPY: CopyCommand(); return;
        case CMD_CHAR_PASTE:
            if (!PasteBuffer()) {
                MessageBoxRes(kMsgNothingToPaste, 0);
                return;
            }
            PasteCommand();
            return;
        case CMD_CHAR_DELETE: DeleteSegmentCommand(); return;
        case CMD_CHAR_SELECT_ALL:
            if (figure_) SelectSegment(figure_->rootSegment);
            return;
        case CMD_CHAR_REVERT: RevertCommand(); return;
        case CMD_CHAR_SAVE:
            if (figure_ && SaveFigure(figure_)) SceneFigureSaved(figure_);
            UpdateMenuItems();
            // (A copy of a prop may have taken the placement another copy saved.)
            RefreshSelectionInfo();
            RepaintFigureViews();
            return;
        case CMD_CHAR_SAVE_AS: SaveAsCommand(); return;
        case CMD_CHAR_NEW_WINDOW: NewWindowCommand(); return;
        case CMD_CHAR_CLOSE: OnClose(); return;
        case CMD_CHAR_CONSTRAINTS_PANEL: ToggleConstraintsPanel(this); return;
        case CMD_CHAR_TUTORIAL:
            if (!ShowHelpFinder(kMsgTutorialFile)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
            return;
        case CMD_QUAD_VIEW: {
            static const int kViews[] = {3, 6, 0, 4};  // this window Right; Bird's Eye, Front and Top
            ArrangeViews(kViews, 4, kMsgNoQuadView, 7);
            return;
        }
        case CMD_TWIN_VIEW: {
            static const int kViews[] = {4, 0};  // this window Top, the new one Front
            ArrangeViews(kViews, 2, kMsgNoTwinView, 0);
            return;
        }
        case CMD_VIEW_SETTINGS: RunViewSettings(this); return;
        case CMD_TEMPLATE_LIST: RunTemplateSettings(this); return;
        case CMD_CHAR_TOOLS_PANEL:
        case CMD_CHAR_INFO_PANEL: TogglePanel(id); return;
        case CMD_CHAR_ARRANGE_ICONS: ArrangeChildIcons(); return;
        case CMD_CHAR_TILE_VERTICALLY: TileChildrenVertically(); return;
        case CMD_CHAR_CLOSE_ALL: CloseAllButDirectionWindow(); return;
        case CMD_CHAR_HELP_MODE: BeginHelpMode(); return;
        case IDC_CHAR_ZOOM: ZoomButton(id); return;
        case IDC_CHAR_MOVE: SelectTool(IDC_CHAR_MOVE, kFigureToolMove, "Move", false); return;
        case IDC_CHAR_TURN: SelectTool(IDC_CHAR_TURN, kFigureToolTurn, "Turn", false); return;
        case IDC_CHAR_EDIT: SelectEditTool(); return;
        case IDC_CHAR_PREVIEW: PreviewButton(id, RightForm(), CtrlHeld()); return;
        case IDC_CHAR_TRANSLATE: PlacementToolButton(id, kFigureToolTranslate); return;
        case IDC_CHAR_SCALE: PlacementToolButton(id, kFigureToolScale); return;
        case IDC_CHAR_ROTATE: PlacementToolButton(id, kFigureToolRotate); return;
        case IDC_CHAR_ADD:
            if (RightForm()) {
                PostCommand(CMD_CHAR_DELETE);
            } else {
                AddSegmentCommand();
            }
            return;
        case IDC_CHAR_GHOST: GhostCommand(); return;
        case IDC_CHAR_SKIN:
            if (RightForm()) {
                RemoveSkinCommand();
            } else {
                FindSkinCommand();
            }
            return;
        case IDC_CHAR_COG:
            if (!RightForm()) {
                SelectTool(id, kFigureToolCog, "RotateCOG", true);
                return;
            }
            if (s && figure_) {
                AimCogAtFirstChild(s, AccumulatedScale(figure_, s));
                MarkSegmentChanged(figure_, s);
                SetModified(1);
                RefreshSelectionInfo();
                RepaintFigureViews();
            }
            SelectEditTool();
            return;
        case IDC_CHAR_EDIT_SEGMENT: EditSegmentCommand(); return;
        case IDC_CHAR_PROJECTION_MAPS: ProjectionMapsCommand(); return;
        case IDC_CON_MIN_LATITUDE_TOOL: SelectTool(id, kFigureToolMinLatitude, "WakeUp", true); return;
        case IDC_CON_MAX_LATITUDE_TOOL: SelectTool(id, kFigureToolMaxLatitude, "WakeUp", true); return;
        case IDC_CON_MIN_LONGITUDE_TOOL: SelectTool(id, kFigureToolMinLongitude, "WakeUp", true); return;
        case IDC_CON_MAX_LONGITUDE_TOOL: SelectTool(id, kFigureToolMaxLongitude, "WakeUp", true); return;
        case IDC_CHAR_VISIBLE: DrawModeCommand(0, RightForm(), CtrlHeld()); return;
        case IDC_CHAR_BOUND: DrawModeCommand(kStyleBound, RightForm(), false); return;
        case IDC_CHAR_VECTOR: DrawModeCommand(kStyleVector, RightForm(), false); return;
        case IDC_CHAR_CURVED: DrawModeCommand(kStyleCurved, RightForm(), false); return;
        case IDC_CHAR_OPTION_1:
        case IDC_CHAR_OPTION_2:
        case IDC_CHAR_OPTION_3:
        case IDC_CHAR_OPTION_4:
        case IDC_CHAR_OPTION_5:
        case IDC_CHAR_OPTION_6: ToggleOption(id); return;
        default: break;
    }
    for (const AxisSwitch& a : kAxisSwitches)
        if (a.id == id) {
            ToggleAxis(a.bit, id);
            return;
        }
    // Everything the frame answers alike: files of the choreography, help, settings, windows.
    RunFrameCommand(id);
}

void CharacterWindow::ToggleAxis(std::uint32_t bit, int) {
    g_figureAxisMask ^= bit;
    FillInfoPanel();
    RefreshConstraintsPanel();
}

void CharacterWindow::ToggleOption(int id) {
    Segment* s = CurrentSegment();
    if (!s || !figure_) return;
    Figure* holder = HolderOf(figure_, s);
    static const struct {
        int id;
        std::uint8_t bit;
    } kFirst[] = {{IDC_CHAR_OPTION_1, 0x40}, {IDC_CHAR_OPTION_2, 0x20}, {IDC_CHAR_OPTION_4, 0x10}, {IDC_CHAR_OPTION_6, 0x80}};
    for (const auto& o : kFirst)
        if (o.id == id) {
            // Kept with the attributes.
            s->attributeByte ^= o.bit;
            holder->figureFlags |= kFigureAttributesChanged;
        }
    if (id == IDC_CHAR_OPTION_3 || id == IDC_CHAR_OPTION_5) {
        s->fileFlag ^= std::uint8_t(id == IDC_CHAR_OPTION_3 ? 0x01 : 0x08);
        PropagateFigureOption(holder);
        holder->figureFlags |= kFigureChanged | kFigureRepose;
    }
    FillInfoPanel();
}

void CharacterWindow::ApplyField(int id) {
    Segment* s = CurrentSegment();
    HWND panel = IsInfoField(id) ? GetPanelWindow(kInfoPanel) : GetConstraintsPanelWindowHandle();
    if (!s || !figure_ || !panel) {
        RefreshSelectionInfo();
        return;
    }
    float value = 0;
    // A field that is no number shows the segment's value again.
    if (!GetEditBoxValue(panel, id, &value) || !std::isfinite(value)) {
        RefreshSelectionInfo();
        return;
    }
    if (id >= IDC_CHAR_POSITION_X && id <= IDC_CHAR_POSITION_Z) {
        Vec3 offset = s->offset;
        for (int k = 0; k < 3; ++k) {
            float v = offset[k];
            if (GetEditBoxValue(panel, IDC_CHAR_POSITION_X + k, &v) && std::isfinite(v)) offset[k] = v;
        }
        SetOffsetFromFields(s, offset);
    } else if (id >= IDC_CHAR_SCALE_X && id <= IDC_CHAR_SCALE_Z) {
        SetScaleFromField(s, id - IDC_CHAR_SCALE_X, value);
    } else if (id >= IDC_CHAR_LATITUDE && id <= IDC_CHAR_LONGITUDE) {
        SetAngleFromField(s, id - IDC_CHAR_LATITUDE, value);
    } else if (id == IDC_CON_COG_LATITUDE || id == IDC_CON_COG_ROLL || id == IDC_CON_COG_LONGITUDE) {
        const int which = id == IDC_CON_COG_LATITUDE ? 0 : id == IDC_CON_COG_ROLL ? 1 : 2;
        SetCogFromField(s, which, value, AccumulatedScale(figure_, s));
    } else {
        const int index = id == IDC_CON_MIN_LONGITUDE ? kLonMin
                          : id == IDC_CON_MAX_LONGITUDE ? kLonMax
                          : id == IDC_CON_MIN_LATITUDE  ? kLatMin
                                                        : kLatMax;
        SetLimitFromField(s, index, value);
    }
    MarkSegmentChanged(figure_, s);
    RefreshFigureView();
    RefreshSelectionInfo();
    RepaintFigureViews();
}

// --- Segments ------------------------------------------------------------------------------------

void CharacterWindow::DeleteSegmentCommand() {
    Segment* s = CurrentSegment();
    if (!figure_ || !SegmentMayBeDeleted(figure_, s)) return;
    const String question = ResString(kMsgRemoveSegment) + String(s->name.c_str()).BaseName();
    if (ShowMessage(question, 3) != 1) return;
    if (!ConfirmSegmentChanged(s)) return;
    // Its own windows go; its children stay, and so do theirs.
    if (!CloseWindowsOnSegments([s](const Segment* shown) { return shown == s; })) return;
    Segment* next = nullptr;
    if (DeleteFigureSegment(figure_, s, &next) != kSegmentDeleted) return;
    // Its children took its place: a copy hanging there hangs elsewhere now.
    NoteCopiesMoved(figure_);
    SelectSegment(next);
}

void CharacterWindow::CutCommand() {
    Segment* s = CurrentSegment();
    if (!figure_ || !SegmentMayBeCut(figure_, s)) return;
    if (!ReleasePasteBuffer()) return;
    if (!CutSegment(figure_, s)) return;
    SelectSegment(nullptr);
}

void CharacterWindow::CopyCommand() {
    Segment* s = CurrentSegment();
    if (!figure_ || !SegmentMayBeCopied(s)) return;
    if (!ReleasePasteBuffer()) return;
    CopySegment(figure_, s);
}

void CharacterWindow::PasteCommand() {
    if (!figure_ || !NamePastedSegment(figure_)) {
        SelectEditTool();
        return;
    }
    SelectToolButton(CMD_CHAR_PASTE);
    SetWindowsCursor(kKindCharacter, "Paste");
    SetToolMode(kFigureToolPaste);
}

void CharacterWindow::PlacePaste(Segment* picked) {
    if (!figure_) return;
    // A click on no segment puts it under the current one.
    Segment* parent = picked ? picked : CurrentSegment();
    if (!parent) parent = figure_->rootSegment;
    Segment* s = PlacePastedSegment(figure_, parent);
    if (!s) {
        SelectEditTool();
        return;
    }
    // Its keys come back with it (or it takes those of the action its new figure plays).
    JoinPastedTreeToAction(figure_, s);
    NoteCopiesMoved(figure_);
    SelectSegment(s);
    // The pasted segment follows the mouse until the button comes up.
    SetToolMode(kFigureToolTranslate);
    SegmentToolDown();
}

void CharacterWindow::FindSkinCommand() {
    Segment* s = CurrentSegment();
    Segment* parent = figure_ && s ? FindParentSegment(figure_, s) : nullptr;
    if (!s || !parent) {
        MessageBoxRes(kMsgNoSegmentSelected, 0);
        return;
    }
    if (s->skins) {
        MessageBoxRes(kMsgAlreadySkinned, 0);
        return;
    }
    PoseIfNeeded(true);
    SkinRecord* pairs = FindSkinPairs(parent, s);
    if (!pairs) {
        MessageBoxRes(kMsgCantFindSkin, 0);
        SelectEditTool();
        return;
    }
    s->skins = pairs;
    BuildSkinJoints(parent, s);
    HolderOf(figure_, s)->figureFlags |= kFigureSkinsChanged;
    MarkDirty();
    RepaintFigureViews();
    SelectEditTool();
}

void CharacterWindow::RemoveSkinCommand() {
    Segment* s = CurrentSegment();
    if (!s || !figure_) {
        MessageBoxRes(kMsgNoSegmentSelected, 0);
        return;
    }
    RemoveSegmentSkin(s);
    HolderOf(figure_, s)->figureFlags |= kFigureSkinsChanged;
    MarkDirty();
    RepaintFigureViews();
}

void CharacterWindow::AddSegmentCommand() {
    if (!figure_) return;
    bool named = false;
    Segment* added = RunAddSegmentDialog(this, &named);
    if (!added) return;
    SelectSegment(added);
    RefreshFigureView();
    // A named segment is new: it opens to be modelled.
    if (named && CreateSculptureWindow(added) != 0) MessageBoxRes(kMsgCantOpenSegmentWindowText, 0);
}

void CharacterWindow::GhostCommand() {
    if (!figure_) return;
    if (Segment* s = CreateNewSegment(figure_, CurrentSegment())) SelectSegment(s);
}

void CharacterWindow::EditSegmentCommand() {
    Segment* s = CurrentSegment();
    if (!s) {
        MessageBoxRes(kMsgNoSegmentSelected, 7);
        SelectEditTool();
        return;
    }
    // A placeholder stands for a figure file, which is no model.
    if (s->attachedRoot || CreateSculptureWindow(s) != 0) {
        MessageBoxRes(kMsgCantOpenSegmentWindowText, 0);
        SelectEditTool();
    }
}

void CharacterWindow::ProjectionMapsCommand() {
    if (!CurrentSegment()) {
        MessageBoxRes(kMsgNoSegmentSelected, 7);
        return;
    }
    RunProjectionMapsDialog(this);
    RepaintFigureViews();
}

void CharacterWindow::SaveAsCommand() {
    if (!figure_) return;
    // The names made for the save are part of it: a request the pools refuse from here on
    // fails it, unasked (save_scope.h).
    const SaveScope save;
    std::string typed = figure_->path.BaseName().Text();
    if (!Seam().RequestText(ResString(IDS_NEW_FIGURE_NAME).Text(), &typed) || typed.empty()) return;
    const String name(typed.c_str());
    if (name.FileName().BaseName().IsEmpty()) return;
    // Beside the choreography, in a folder of its own; an unsaved scene keeps the figure next to
    // where it was.
    const Choreography& c = GetChoreography();
    String folder = c.filePath.IsEmpty() ? figure_->path.Directory().Directory() : c.filePath.Directory();
    const String base = name.FileName().BaseName();
    const String target = HostPath(JoinPath(JoinPath(folder, base), base + ".fig"));
    if (FileExists(target) && MessageBoxRes(kMsgFileExists, 1) != 1) return;
    std::string renumber;
    GetProfileString("GLOBAL", "RenumberSegments", "OFF", &renumber);
    // What the scene and the Character windows will name the saved figure by is made before
    // the save writes anything: once it went through, naming it asks for no memory, and a
    // request refused then cannot leave the scene or a caption naming the old file, or none.
    // (Refused here, the save does not begin; its scope says Low Memory.)
    SceneFigureNewNames sceneNames;
    if (!sceneNames.Make(figure_, target)) return;
    std::vector<std::pair<CharacterWindow*, std::string>> captions;
    for (CharacterWindow* w : CharacterWindowsOf(figure_)) {
        captions.emplace_back(w, w->CaptionNaming(target));
        if (captions.back().second.empty()) return;
    }
    if (save.Failed()) return;
    // The segments' names as they are: the Save As moves every model into the figure's folder,
    // some under other names (cut to eight bytes, numbered), its copies' too, and each keeps its
    // keys in every action the program holds for the figure.
    std::vector<SegmentNamed> names;
    if (!CodeWhenRefused(0, [&] {
            names = FigureSegmentNames(figure_);
            return 1;
        })) {
        MessageBoxRes(kLowMemoryMessageId, 0);
        return;
    }
    // A figure that could not be written keeps its name and place in the scene (the save has
    // said what went wrong): a scene saved next must not name a file that is not there.
    if (!SaveFigureAsNamed(figure_, HostPath(folder), name.FileName(), CompareText(renumber.c_str(), "ON") == 0)) {
        RepaintFigureViews();
        return;
    }
    // (Memory refused there is said once the windows name the saved figure: a box lets windows
    // close.)
    const bool keysKept = CarryRenamedSegments(figure_, names);
    sceneNames.Apply(figure_);
    SceneFigureSaved(figure_);
    if (SameFilePath(figure_->path.Text(), target.Text())) {
        for (const auto& [w, caption] : captions)
            if (StillOpen(w)) w->SetTitle(caption);
    } else {
        UpdateCharacterCaptions();
    }
    // The Sculpture windows on its segments name their moved files.
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindSculpture) static_cast<SculptureWindow*>(n->window)->SetSculptTitle();
    RepaintFigureViews();
    if (!keysKept) MessageBoxRes(kLowMemoryMessageId, 0);
}

void CharacterWindow::RevertCommand() {
    if (!figure_ || !ConfirmRevertFigure(figure_)) return;
    // The segments read again replace those the windows on segments show, its attached figures'
    // (and theirs) too.
    const std::unordered_set<const Segment*> going = SegmentsOf(figure_);
    if (!CloseWindowsOnSegments([&](const Segment* shown) { return going.count(shown) != 0; })) return;
    if (!ReloadFigure(figure_)) return;
    SetCurrentSegment(figure_->rootSegment);
    for (CharacterWindow* w : CharacterWindowsOf(figure_)) w->RefreshFigureView();
    RefreshSelectionInfo();
    RepaintFigureViews();
}

void CharacterWindow::NewWindowCommand() {
    if (figure_ && OpenCharacterWindow(figure_) != 0) MessageBoxRes(kMsgCantOpenFigureWindow, 0);
}

void CharacterWindow::ArrangeViews(const int* views, int count, int failureMessage, int failureKind) {
    Figure* figure = figure_;
    if (!figure) return;
    const bool made = ArrangeLayout(views, count, [figure](int view) {
        CharacterWindow* w = OpenCharacterViewWindow(figure, view);
        return static_cast<EditWindow*>(w);
    });
    for (CharacterWindow* w : CharacterWindowsOf(figure)) {
        w->ZoomFigureToFit();
        InvalidateRect(w->Handle(), nullptr, FALSE);
    }
    if (!made) MessageBoxRes(failureMessage, failureKind);
}
