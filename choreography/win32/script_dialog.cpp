/*
 * Runs three modal dialogs over the open choreography: one edits a figure's script entry by entry,
 * one rescales the choreography's length, one fixes frames at the current point of a path.
 * RunScriptCommand picks the dialog and afterwards updates the window, while AnswerScriptDialog
 * routes each dialog's messages to its own fill and command functions. The script dialog changes
 * the entries while the user works; the other two change the choreography only on OK. Each has a
 * file-level filling flag that tells the code's own writes to edit boxes from the user's typing.
 */
#include "choreography/scene_editors.h"
#include "choreography/win32/script_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/dynamics.h"
#include "choreography/path_selection.h"
#include "choreography/scene_evaluation.h"
#include "choreography/script_edit.h"
#include "choreography/win32/direction_window.h"
#include "choreography/win32/figure_chooser.h"
#include "foundation/frame/file_dialogs.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window.h"
#include "resources/resource_ids.h"
#include "resources/script_ids.h"
#include "resources/skeletal_ids.h"
#include "skeletal/action.h"

namespace {

constexpr int kMsgLowMemory = 3;
constexpr int kMsgNoFigures = 519;      // "No Figures!"
constexpr int kMsgNewActionName = 287;  // "New Action Name:"
constexpr int kHelpScript = 12018;
constexpr int kHelpAddAction = 12019;
constexpr int kHelpStretch = 5;
constexpr int kFixTextLimit = 80;


void ShowHelpOrMessage(int context) {
    if (!ShowHelpContext(IDS_HELP_FILE, context)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0, nullptr, IDS_PROGRAM_TITLE);
}

// The script, stretch and frame-fix dialogs answer their messages alike: filled and centred
// when they open, ended (0) by the close box, their controls' commands handed on; the rest
// is left to the system.
INT_PTR AnswerScriptDialog(HWND d, UINT message, WPARAM wParam, void (*fill)(HWND),
                           INT_PTR (*command)(HWND, int id, int code)) {
    switch (message) {
        case WM_INITDIALOG:
            fill(d);
            CenterWindow(d);
            return 1;
        case WM_CLOSE: EndDialog(d, 0); return 1;
        case WM_COMMAND: return command(d, LOWORD(wParam), HIWORD(wParam));
        default: return 0;
    }
}

// An edit box's whole number; false while it holds none (the user is still typing).
bool ReadInt(HWND d, int id, int* value) {
    std::string text;
    GetEditBoxString(d, id, &text);
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // strtol leaves end at the start when it finds no number, as for an empty box or a lone minus
    // sign. Trailing text is ignored, so "12x" reads as 12, and larger numbers are held to 32767
    // either way: 40000 becomes 32767.
    if (end == text.c_str()) return false;
    *value = int(v < -32767 ? -32767 : v > 32767 ? 32767 : v);
    return true;
}

// Works like ReadInt but without limiting the range, so the caller has to check the value; on
// false the caller's variable is left as it was.
bool ReadFloat(HWND d, int id, float* value) {
    std::string text;
    GetEditBoxString(d, id, &text);
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    if (end == text.c_str()) return false;
    *value = v;
    return true;
}

// --- The Script dialog ---------------------------------------------------------------------

struct ScriptDialogState {
    // Set by RunScriptCommand before the dialog opens; the figure box changes it afterwards.
    FigureNode* figure = nullptr;
    // Points into the current figure's script, so it has to be cleared when the figure changes or
    // the entry is removed.
    ScriptEntry* selected = nullptr;
    // The action to open in a Skeletal window once the dialog has closed.
    ScriptEntry* edit = nullptr;
    // Set while the code writes to the edit boxes: they send EN_CHANGE for that too, and it would
    // otherwise be taken for typing.
    bool filling = false;
    bool changed = false;
};
ScriptDialogState g_script;

// Lists a figure, then everything attached to it, then its next sibling, indented three spaces a
// level, so depth 2 gets six. ActionListCommand passes the combo box row to GetFigureByIndex, so
// this order has to match the one that function counts in.
void FigureTreeLines(FigureNode* f, int depth, std::vector<std::pair<FigureNode*, std::string>>* out) {
    for (; f; f = f->next) {
        out->push_back({f, std::string(std::size_t(3 * depth), ' ') + f->path.FileName().Text()});
        FigureTreeLines(f->firstAttached, depth + 1, out);
    }
}

void FillActionList(HWND d) {
    g_script.filling = true;
    ListBoxResetContent(d, IDC_SCRIPT_LIST);
    ScriptEntry* script = g_script.figure ? g_script.figure->script : nullptr;
    for (const std::string& row : ScriptListRows(script)) ListBoxAddString(d, IDC_SCRIPT_LIST, row);
    const int row = FindRowOfAction(script, g_script.selected);
    // An entry that has no row in this script cannot stay selected, or the fields would show and
    // edit something the list does not.
    if (row < 0) g_script.selected = nullptr;
    ListBoxSetCurSel(d, IDC_SCRIPT_LIST, row);
    SetDlgControlText(d, IDC_SCRIPT_TOTAL, std::to_string(GetScriptTotal(script)));
    g_script.filling = false;
}

void FillActionFields(HWND d) {
    g_script.filling = true;
    const ScriptEntry* e = g_script.selected;
    const bool tween = e && (e->flags & kEntryTween);
    // Blanks the box when no entry is selected. The value argument is worked out before the call,
    // which is why each call below tests e again.
    auto number = [&](int id, int value) { SetDlgControlText(d, id, e ? std::to_string(value) : std::string()); };
    SetDlgControlText(d, IDC_SCRIPT_FILE, e ? e->path.Text() : "");
    number(IDC_SCRIPT_FRAMES, e ? e->actionLength : 0);
    number(IDC_SCRIPT_START, e ? e->start : 0);
    number(IDC_SCRIPT_END, e ? e->end : 0);
    number(IDC_SCRIPT_WAIT, e ? e->wait : 0);
    number(IDC_SCRIPT_LENGTH, e ? e->length : 0);
    number(IDC_SCRIPT_HOLD, e ? e->hold : 0);
    SetDlgButtonCheck(d, IDC_SCRIPT_OVERLAP, e && (e->flags & kEntryOverlap) ? BST_CHECKED : BST_UNCHECKED);
    SetDlgButtonCheck(d, IDC_SCRIPT_STRIDE, e && (e->flags & kEntryStride) ? BST_CHECKED : BST_UNCHECKED);
    // A tween blends its neighbours: only its length is its own.
    const bool action = e && !tween;
    for (int id : {IDC_SCRIPT_FILE, IDC_SCRIPT_OVERLAP, IDC_SCRIPT_START, IDC_SCRIPT_END, IDC_SCRIPT_WAIT,
                   IDC_SCRIPT_HOLD, IDC_SCRIPT_DUPLICATE, IDC_SCRIPT_EDIT})
        EnableDlgControl(d, id, action);
    // The stride box needs an entry that has a stride value; with a stride of 0 it stays disabled.
    EnableDlgControl(d, IDC_SCRIPT_STRIDE, action && e->stride != 0);
    EnableDlgControl(d, IDC_SCRIPT_LENGTH, e != nullptr);
    EnableDlgControl(d, IDC_SCRIPT_REMOVE, e != nullptr);
    EnableDlgControl(d, IDC_SCRIPT_TWEEN, CanAddTween(e));
    g_script.filling = false;
}

void ShowScript(HWND d) {
    FillActionList(d);
    FillActionFields(d);
}

// The script changed: the list shows it, the figure is evaluated afresh, the scene has
// something to save.
void ScriptChanged(HWND d) {
    g_script.changed = true;
    if (g_script.figure) ResetScriptEvaluation(g_script.figure);
    ShowScript(d);
}

// The action file the Add dialog chose for the figure ("" when cancelled); `made` tells
// a file named with New... (an action still to be made) from an existing one.
std::string ChooseActionFile(HWND d, FigureNode* figure, bool* made) {
    *made = false;
    FigureChooser chooser;
    chooser.caption = ResourceText(IDS_ADD_ACTION_CAPTION);
    chooser.label = ResourceText(IDS_AVAILABLE_ACTIONS);
    chooser.offerNew = chooser.offerBrowse = true;
    chooser.helpContext = kHelpAddAction;
    // The choices are built from files in the same order, so the index that comes back is used on
    // files directly.
    const std::vector<ActionFileChoice> files = ListFigureActionFiles(figure->path);
    for (const ActionFileChoice& f : files) chooser.choices.push_back({f.name, f.path});
    const int chosen = ChooseFigure(d, chooser);
    if (chosen >= 0) return files[std::size_t(chosen)].path;
    if (chosen == kChooserNew) {
        String path;
        if (!AskActionFolderFile(figure->path.Directory(), kMsgNewActionName, String("untitled.act"), ".act", &path))
            return "";
        *made = true;
        return path.Text();
    }
    if (chosen == kChooserBrowse) {
        // The browse dialog is given a wildcard path in the Action folder beside the figure file,
        // and path is overwritten with the chosen file.
        String folder = figure->path.Directory();
        folder.AppendPathPart("Action");
        std::string path = String(folder + "\\*.act").Text(), extension = "act";
        if (!OpenFileDialog(d, IDS_SKEL_OPEN_ACTION_TITLE, IDS_SKEL_ACTION_FILTER, &path, &extension, "ACT")) return "";
        return path;
    }
    return "";
}

// Add and Add Overload: an existing file joins with its header's timing; a new one is
// linked empty and made next in a Skeletal window.
void AddFromChosenFile(HWND d, bool overload) {
    FigureNode* figure = g_script.figure;
    if (!figure) return;
    bool made = false;
    const std::string file = ChooseActionFile(d, figure, &made);
    if (file.empty()) return;
    const String path(file.c_str());
    ScriptEntry* e = made ? NewEmptyAction(path) : NewActionFromFile(path);
    if (!e) {
        // Null means different things here: for a new action there was no memory, for an existing
        // file its contents could not be used as an action.
        if (made)
            MessageBoxRes(kMsgLowMemory, 7);
        else
            ShowMessage(ResString(IDS_NOT_AN_ACTION) + "\n" + path, 0);
        return;
    }
    // An overload is linked to the figure without regard to the selection; a plain add goes in
    // relative to the selected entry, which may be null.
    if (overload)
        LinkOverloadTrack(figure, e);
    else
        LinkActionAfter(figure, g_script.selected, e);
    g_script.selected = e;
    ScriptChanged(d);
    // The entry is linked and the script marked changed before the dialog ends, so
    // RunScriptCommand finds both the change and the entry to edit in g_script.
    if (made) {
        g_script.edit = e;
        EndDialog(d, 1);
    }
}

// Does not open the editor itself: it records the entry and closes the dialog, and
// RunScriptCommand calls the edit hook once the dialog has gone. Tweens are refused here as well
// because a double click gets here without passing the disabled Edit button.
void EditSelected(HWND d) {
    if (!g_script.selected || (g_script.selected->flags & kEntryTween)) return;
    g_script.edit = g_script.selected;
    EndDialog(d, 1);
}

// A timing field typed into: its rule applied, shown again when the rule changed it.
void TimingTyped(HWND d, int id) {
    ScriptEntry* e = g_script.selected;
    int value = 0;
    if (!e || !ReadInt(d, id, &value)) return;
    // Each setter returns the value it kept. If 50 is typed and the setter keeps 40, the box is
    // rewritten to 40; if it keeps 50, the box is left alone and the caret does not jump.
    int shown = value;
    switch (id) {
        case IDC_SCRIPT_START: shown = SetActionStart(e, value); break;
        case IDC_SCRIPT_END: shown = SetActionEnd(e, value); break;
        case IDC_SCRIPT_WAIT: shown = SetActionWait(e, value); break;
        case IDC_SCRIPT_LENGTH: shown = SetActionLength(e, value); break;
        case IDC_SCRIPT_HOLD: shown = SetActionHold(e, value); break;
        default: return;
    }
    g_script.filling = true;
    if (shown != value) SetDlgControlText(d, id, std::to_string(shown));
    // Start and End carry Length with them.
    if (id == IDC_SCRIPT_START || id == IDC_SCRIPT_END) SetDlgControlText(d, IDC_SCRIPT_LENGTH, std::to_string(e->length));
    g_script.filling = false;
    g_script.changed = true;
    ResetScriptEvaluation(g_script.figure);
    // Only the list is refilled. ScriptChanged would also rewrite the edit boxes, including the
    // one being typed in. The call has to come after the filling flag is cleared above, since
    // FillActionList sets and clears the same flag itself.
    FillActionList(d);
}

// Cases that change the script leave the switch with break and reach ScriptChanged at the end;
// those that do nothing or fail return before it. The two add cases return as well, because
// AddFromChosenFile calls ScriptChanged itself.
void ScriptButton(HWND d, int id) {
    FigureNode* figure = g_script.figure;
    ScriptEntry* e = g_script.selected;
    switch (id) {
        case IDC_SCRIPT_ADD: AddFromChosenFile(d, false); return;
        case IDC_SCRIPT_OVERLOAD: AddFromChosenFile(d, true); return;
        case IDC_SCRIPT_TWEEN:
            if (!figure || !CanAddTween(e)) return;
            if (ScriptEntry* tween = AddTween(figure, e)) {
                g_script.selected = tween;
            } else {
                MessageBoxRes(kMsgLowMemory, 7);
                return;
            }
            break;
        case IDC_SCRIPT_DUPLICATE:
            if (!figure || !e || (e->flags & kEntryTween)) return;
            if (ScriptEntry* copy = DuplicateAction(figure, e)) {
                g_script.selected = copy;
            } else {
                MessageBoxRes(kMsgLowMemory, 7);
                return;
            }
            break;
        case IDC_SCRIPT_REMOVE:
            if (!figure || !e) return;
            RemoveAction(figure, e);
            // Cleared before ScriptChanged runs, so that the refill does not look up or show the
            // removed entry.
            g_script.selected = nullptr;
            break;
        case IDC_SCRIPT_OVERLAP:
        case IDC_SCRIPT_STRIDE:
            if (!e) return;
            // Flips the stored flag instead of reading the check box; ScriptChanged then sets the
            // box from the flag, so the two agree.
            e->flags ^= id == IDC_SCRIPT_OVERLAP ? kEntryOverlap : kEntryStride;
            break;
        default: return;
    }
    ScriptChanged(d);
}

void FillScriptDialog(HWND d) {
    std::vector<std::pair<FigureNode*, std::string>> lines;
    FigureTreeLines(GetChoreography().figures, 0, &lines);
    // Row 0 stands if the current figure is not found among the lines.
    int selected = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ComboBoxAddString(d, IDC_SCRIPT_FIGURE, lines[i].second);
        if (lines[i].first == g_script.figure) selected = int(i);
    }
    ComboBoxSetCurSel(d, IDC_SCRIPT_FIGURE, selected);
    const int stops[] = {140};
    ListBoxSetTabStops(d, IDC_SCRIPT_LIST, 1, stops);
    ShowScript(d);
}

INT_PTR ActionListCommand(HWND d, int id, int code) {
    switch (id) {
        case IDOK:
        // Both buttons end with 0 because there is nothing left to apply or take back: each edit
        // went into the script when it was made, and changed records that for RunScriptCommand.
        case IDCANCEL: EndDialog(d, 0); return 1;
        case IDC_HELP_BUTTON: ShowHelpOrMessage(kHelpScript); return 1;
        case IDC_SCRIPT_EDIT: EditSelected(d); return 1;
        case IDC_SCRIPT_FIGURE:
            if (code == CBN_SELCHANGE) {
                FigureNode* f = GetFigureByIndex(GetChoreography().figures, ComboBoxGetCurSel(d, IDC_SCRIPT_FIGURE));
                if (f) g_script.figure = f;
                // The old selection belongs to the previous figure's script, so it goes before the
                // fields are filled again.
                g_script.selected = nullptr;
                ShowScript(d);
            }
            return 1;
        case IDC_SCRIPT_LIST:
            // A double click acts on the row it lands on.
            if ((code == LBN_SELCHANGE || code == LBN_DBLCLK) && g_script.figure) {
                g_script.selected = FindActionByRow(g_script.figure->script, ListBoxGetCurSel(d, IDC_SCRIPT_LIST));
                FillActionFields(d);
            }
            // The selection was updated from the row just above, so this edits the row that was
            // double-clicked; on a tween or an empty spot EditSelected does nothing.
            if (code == LBN_DBLCLK) EditSelected(d);
            return 1;
        case IDC_SCRIPT_START:
        case IDC_SCRIPT_END:
        case IDC_SCRIPT_WAIT:
        case IDC_SCRIPT_LENGTH:
        case IDC_SCRIPT_HOLD:
            // Without the filling test, filling the fields for a newly selected entry would run
            // each value through its setter and mark the script changed.
            if (code == EN_CHANGE && !g_script.filling) TimingTyped(d, id);
            return 1;
        default: ScriptButton(d, id); return 1;
    }
}

}  // namespace

INT_PTR CALLBACK ActionListDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    return AnswerScriptDialog(d, message, wParam, FillScriptDialog, ActionListCommand);
}

// --- Squash/Stretch --------------------------------------------------------------------------

namespace {
// New length and factor rewrite each other. Without this flag a change in one would come back as a
// change in the other and replace what the user is typing.
bool g_stretchFilling = false;

void ShowStretchValue(HWND d, int id, const std::string& text) {
    g_stretchFilling = true;
    SetDlgControlText(d, id, text);
    g_stretchFilling = false;
}

// Gives two decimals, so 100 becomes "100.00". OK reads the factor box, so a length typed in the
// other box also takes effect through this rounded text.
std::string Percent(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void FillStretchDialog(HWND d) {
    const int oldLength = GetChoreography().length;
    SetDlgControlText(d, IDC_STRETCH_OLD, std::to_string(oldLength));
    ShowStretchValue(d, IDC_STRETCH_NEW, std::to_string(oldLength));
    ShowStretchValue(d, IDC_STRETCH_FACTOR, Percent(100.0f));
}

INT_PTR StretchCommand(HWND d, int id, int code) {
    const int oldLength = GetChoreography().length;
    // A half-typed or empty box fails to parse and leaves its partner as it was until there is a
    // number again.
    if (code == EN_CHANGE && !g_stretchFilling) {
        if (id == IDC_STRETCH_NEW) {
            int length = 0;
            if (ReadInt(d, id, &length)) ShowStretchValue(d, IDC_STRETCH_FACTOR, Percent(StretchPercentFor(oldLength, length)));
        } else if (id == IDC_STRETCH_FACTOR) {
            float percent = 0;
            if (ReadFloat(d, id, &percent))
                ShowStretchValue(d, IDC_STRETCH_NEW, std::to_string(StretchedLength(oldLength, percent)));
        }
        return 1;
    }
    switch (id) {
        case IDOK: {
            // The test below is written as !(percent > 0) so that it also turns away a NaN, which
            // strtof produces from the text "nan" and which percent <= 0 would let through.
            float percent = 0;
            // A factor of nothing or less would fold the scene onto its first frame: the
            // dialog stays up for a better one.
            if (!ReadFloat(d, IDC_STRETCH_FACTOR, &percent) || !(percent > 0) ||
                StretchedLength(oldLength, percent) < 1) {
                MessageBeep(MB_ICONEXCLAMATION);
                return 1;
            }
            StretchChoreographyByPercent(&GetChoreography(), percent);
            EndDialog(d, 1);
            return 1;
        }
        case IDCANCEL: EndDialog(d, 0); return 1;
        case IDC_HELP_BUTTON: ShowHelpOrMessage(kHelpStretch); return 1;
        default: return 0;
    }
}

}  // namespace

INT_PTR CALLBACK StretchChorDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    return AnswerScriptDialog(d, message, wParam, FillStretchDialog, StretchCommand);
}

// --- Fix Control Point -----------------------------------------------------------------------

namespace {

// One object the dialog fixes frames for: its fixed-frame list and the set that moves on
// the path (null when the object is not on the current path).
struct FixObject {
    // Address of the list's head pointer, not of its first node, so that an empty list can gain
    // keys and the first key can be replaced.
    KeyNode** list = nullptr;
    ChannelSet* set = nullptr;
    // Comma-separated frames. Each object keeps its own text, so what was typed for one survives a
    // switch to another until OK.
    std::string text;
};
struct FixState {
    // The index is also the offset from IDC_FIX_CAMERA, so the order here, in CollectFixObjects
    // and among the radio button ids has to stay the same.
    FixObject objects[6];
    // Index into objects, or -1 when none of them is on the current path.
    int chosen = -1;
    bool filling = false;
};
FixState g_fix;

// Starts from a blank state, so texts from an earlier run of the dialog are dropped. A missing
// light or figure gives null lists and sets, which the loop turns into blank objects.
void CollectFixObjects(Choreography* c) {
    g_fix = FixState();
    SceneLight* light = c->currentLight;
    FigureNode* figure = c->currentFigure;
    ChannelSet* lightSet = light ? light->set : nullptr;
    ChannelSet* figureSet = figure ? figure->set : nullptr;
    const FixObject all[6] = {{&c->cameraKeys, c->camera, ""},
                              {&c->cameraTargetKeys, c->cameraTarget, ""},
                              {light ? &light->keys : nullptr, lightSet, ""},
                              {light ? &light->targetKeys : nullptr, lightSet ? lightSet->target : nullptr, ""},
                              {figure ? &figure->keys : nullptr, figureSet, ""},
                              {figure ? &figure->targetKeys : nullptr, figureSet ? figureSet->target : nullptr, ""}};
    for (int i = 0; i < 6; ++i) {
        FixObject o = all[i];
        // An object off the current path is blanked as a whole, and its null set then disables its
        // button and keeps ApplyFixedFrames away from its keys.
        if (!o.list || !o.set || !c->currentPath || o.set->path != c->currentPath) o = FixObject();
        // The frames already fixed at the point, as the field shows them.
        for (const KeyNode* k = o.list ? *o.list : nullptr; k; k = k->next) {
            if (k->point != GetPathEditState().currentPoint) continue;
            char number[32];
            // %g drops trailing zeros, so keys at 12 and 30.5 show as "12,30.5".
            std::snprintf(number, sizeof number, "%g", k->frame);
            if (!o.text.empty()) o.text += ',';
            o.text += number;
        }
        if (o.text.size() > std::size_t(kFixTextLimit)) o.text.resize(std::size_t(kFixTextLimit));
        g_fix.objects[i] = o;
        // The first object on the path, in array order, is the one shown when the dialog opens.
        if (g_fix.chosen < 0 && o.set) g_fix.chosen = i;
    }
}

void ShowChosenFixObject(HWND d) {
    g_fix.filling = true;
    // 0 is the id of none of the six buttons, so with nothing chosen no button is marked.
    CheckRadioGroup(d, IDC_FIX_CAMERA, IDC_FIX_FIGURE_TARGET, g_fix.chosen < 0 ? 0 : IDC_FIX_CAMERA + g_fix.chosen);
    SetDlgControlText(d, IDC_FIX_FRAMES, g_fix.chosen < 0 ? std::string() : g_fix.objects[g_fix.chosen].text);
    EnableDlgControl(d, IDC_FIX_FRAMES, g_fix.chosen >= 0);
    g_fix.filling = false;
}

// OK: the point's frames of every object on the path become the typed ones, and the
// objects take them as keys.
void ApplyFixedFrames() {
    Choreography& c = GetChoreography();
    ControlPoint* point = GetPathEditState().currentPoint;
    // Goes through every object on the path, not just the chosen one, since any of their texts may
    // have been edited. If parsing fails, that object's keys are not applied; the message is shown
    // and the loop goes on with the next.
    for (FixObject& o : g_fix.objects) {
        if (!o.set) continue;
        FormatKeyList(o.list, point);
        if (!ParseKeyList(o.list, o.text, point) || !ApplyKeysToObject(*o.list, o.set))
            MessageBoxRes(kMsgLowMemory, 7);
    }
    MarkChoreographyChanged(&c);
}

void FillFrameFixDialog(HWND d) {
    // The objects have to be collected first, because the enabling and the first display below
    // read g_fix.
    CollectFixObjects(&GetChoreography());
    EditBoxLimitText(d, IDC_FIX_FRAMES, kFixTextLimit);
    for (int i = 0; i < 6; ++i) EnableDlgControl(d, IDC_FIX_CAMERA + i, g_fix.objects[i].set != nullptr);
    ShowChosenFixObject(d);
}

INT_PTR FrameFixCommand(HWND d, int id, int code) {
    if (id >= IDC_FIX_CAMERA && id <= IDC_FIX_FIGURE_TARGET) {
        // A click on an object off the path leaves the choice alone, and the call below puts the
        // mark back on the chosen one. Clicks need no saving of the text, since each keystroke has
        // already stored it.
        if (g_fix.objects[id - IDC_FIX_CAMERA].set) g_fix.chosen = id - IDC_FIX_CAMERA;
        ShowChosenFixObject(d);
        return 1;
    }
    switch (id) {
        case IDC_FIX_FRAMES:
            if (code == EN_CHANGE && !g_fix.filling && g_fix.chosen >= 0) {
                // Taken whole: the box's limit counts characters, which may take two bytes.
                GetEditBoxString(d, IDC_FIX_FRAMES, &g_fix.objects[g_fix.chosen].text);
            }
            return 1;
        case IDOK:
            ApplyFixedFrames();
            EndDialog(d, 1);
            return 1;
        case IDCANCEL: EndDialog(d, 0); return 1;
        default: return 0;
    }
}

}  // namespace

INT_PTR CALLBACK FrameFixCPDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    return AnswerScriptDialog(d, message, wParam, FillFrameFixDialog, FrameFixCommand);
}

// --- The commands ------------------------------------------------------------------------------


void RunScriptCommand(DirectionWindow* window, int id) {
    Choreography& c = GetChoreography();
    HWND frame = GetFrameWindow();
    if (id == CMD_DIRECTION_SCRIPT) {
        if (!c.figures) {
            MessageBoxRes(kMsgNoFigures, 0);
            return;
        }
        g_script = ScriptDialogState();
        // With no current figure the first one is taken, which exists because an empty
        // choreography was turned away above.
        g_script.figure = c.currentFigure ? c.currentFigure : c.figures;
        DialogBoxRes(frame, ActionListDlgProc, "DlgActionList");
        // The outcome is read from the state, not from the dialog's result. It is copied out and
        // the shared state cleared before the edit hook runs, so g_script keeps no pointers to
        // figures or entries once the dialog is over.
        const ScriptDialogState done = g_script;
        g_script = ScriptDialogState();
        if (done.changed) {
            // A script that now runs past the end makes the scene longer.
            window->SetModified(1);
            window->RedrawAll(0);
        }
        // The hook may be unset, in which case the request to edit is dropped while the script
        // changes stay.
        if (done.edit && done.figure && GetScriptEditHook()) GetScriptEditHook()(done.figure, done.edit);
        return;
    }
    if (id == CMD_DIRECTION_STRETCH) {
        if (DialogBoxRes(frame, StretchChorDlgProc, "DlgStretchChor") == 1) window->RedrawAll(0);
        return;
    }
    if (id == IDC_DIRECTION_FIX) {
        // Frames are fixed at the point picked on a path: without both there is nothing to fix.
        if (!c.currentPath || !GetPathEditState().currentPoint) {
            MessageBeep(MB_ICONEXCLAMATION);
            return;
        }
        // Only OK ends this dialog with 1; cancelling leaves the window neither marked as modified
        // nor redrawn.
        if (DialogBoxRes(frame, FrameFixCPDlgProc, "DlgFrameFixCP") == 1) {
            window->SetModified(1);
            window->RedrawAll(0);
        }
    }
}
