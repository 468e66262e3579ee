// The Skeletal window's commands: its menu, the buttons and fields of its panels, and the
// action commands they run (keys deleted, frames inserted and deleted, channels thinned,
// copy and paste of a pose, skeletal frames saved and opened, Save, Save As and Revert of
// the action, Clear, the channels of a segment, new windows, twin and quad views, Render)
// and the Skeletal Preferences dialog.
#include <cmath>
#include <cstdio>
#include <string>

#include "character/figure_edit.h"
#include "character/figure_tools.h"
#include "choreography/choreography.h"
#include "editors/channel/win32/channel_prefs_dialog.h"
#include "editors/channel/win32/channel_window.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "editors/spine_edit.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/file_dialogs.h"
#include "imaging/win32/movie_player.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/frame/view_dialogs.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/program_folder.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/user_seam.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window_registry.h"
#include "model/channel/channel_set.h"
#include "modelling/win32/sculpture_window.h"
#include "foundation/frame/render_services.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/key_frames.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/skeletal_frame.h"
#include "skeletal/win32/skeletal_frame_dialog.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"

namespace {

constexpr int kMsgTroubleOpeningFrame = 149;
constexpr int kMsgTroubleSavingSkeletal = 153;
constexpr int kMsgCaptureFailed = 205;
constexpr int kMsgTroubleOpeningChannel = 202;
constexpr int kMsgTroubleSavingAction = 167;
// Tool numbers handed to SelectTool by the two stride mark buttons, beside the kFigureTool values
// the other tools use.
constexpr int kToolMarkWheel = 4;
constexpr int kToolMarkStride = 24;

// Shift counts as the right mouse button, so a button's second form (settings instead of a render,
// all handles instead of one) can be reached with either.
bool RightForm() { return (GetInputStateWord() & (kInputRight | kInputShift)) != 0; }
bool CtrlHeld() { return (GetInputStateWord() & kInputCtrl) != 0; }

// The range tests need the ids of each group to be consecutive and in x, y, z order, because
// ApplyField subtracts the first id of a group to index a vector. A pose field whose id falls
// outside these ranges never reaches ApplyField.
bool IsPoseField(int id) {
    return (id >= IDC_SKEL_POSITION_X && id <= IDC_SKEL_POSITION_Z) ||
           (id >= IDC_SKEL_SCALE_X && id <= IDC_SKEL_SCALE_Z) || (id >= IDC_SKEL_LATITUDE && id <= IDC_SKEL_LONGITUDE);
}

// The file the pose is copied to: "paste" in the program's temporary folder.
String PasteFile() {
    // Three places are tried in turn: the program's temporary folder, the system's, and at last
    // the current folder, so the path is never built on an empty folder name.
    std::string temp = GetTempDirectory().Text();
    if (temp.empty()) {
        SystemTempFolder(&temp);
        if (temp.empty()) temp = ".";
    }
    // The name is fixed, so a pose copied in one Skeletal window can be pasted in another: both
    // commands build the same path.
    String path(temp.c_str());
    path.AppendPathPart("paste");
    return path;
}

// A whole number typed in answer to a prompt; false when cancelled or no number.
bool AskFrames(int promptId, int* frames) {
    // An answer left at "0" is a valid number and returns true. ShiftFramesCommand is what turns
    // down zero and negative counts.
    std::string text = "0";
    if (!Seam().RequestText(ResString(promptId).Text(), &text)) return false;
    int value = 0;
    // Only the leading whole number counts: "12 frames" gives 12, "3.7" gives 3, "-4" gives -4,
    // and "abc" gives false with the caller's value untouched.
    if (std::sscanf(text.c_str(), "%d", &value) != 1) return false;
    *frames = value;
    return true;
}

// --- The Skeletal Preferences dialog ---------------------------------------------------------------

struct SettingsDialog {
    // Set only while PreferencesDialog runs its modal dialog; the dialog functions must allow for
    // null.
    SkeletalWindow* window = nullptr;
    bool guard = false;  // set while one box writes into the other
};
// A single state serves the dialog procedure, which gets no pointer of its own, so only one of
// these dialogs can be open at a time.
SettingsDialog g_settings;

// Links the two capture fields: target rate = frame rate / step, and step = frame rate / target
// rate.
float FrameRate() { return float(GetChoreography().frameRate); }

// Fills the controls from the running settings, except Enforce Constraints, which belongs to the
// window's edit state and shows unchecked when there is none.
void FillSettings(HWND dialog) {
    const SkeletalSettings& s = GetSkeletalSettings();
    const ActionEditState* state = g_settings.window ? g_settings.window->EditState() : nullptr;
    CheckDlgButton(dialog, IDC_SKSET_REAL_TIME, s.capture.realTime ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_SKSET_ENFORCE,
                   state && (state->flags & kEnforceConstraints) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_SKSET_DISPLAY_MODEL, s.capture.displayModel ? BST_CHECKED : BST_UNCHECKED);
    // The drivers must be in the list before the selection below can find the current one by its
    // text.
    for (const char* driver : {"UltraTrak", "ActiFile", "PolhemusFile"}) ComboBoxAddString(dialog, IDC_SKSET_DEVICE, driver);
    ComboBoxSelectString(dialog, IDC_SKSET_DEVICE, s.capture.driver);
    // Writing to an edit box sends EN_CHANGE at once, which would run Follow in the middle of the
    // filling and overwrite the field just set.
    g_settings.guard = true;
    SetEditBoxValue(dialog, IDC_SKSET_STEP, "%hd", s.capture.captureRate);
    char rate[32];
    // A step of 0 shows a rate of 0 rather than dividing by zero. At 30 frames a second a step of
    // 2 shows 15.
    std::snprintf(rate, sizeof rate, "%g", s.capture.captureRate ? FrameRate() / s.capture.captureRate : 0.0);
    SetEditBoxText(dialog, IDC_SKSET_RATE, rate);
    for (const char* tolerance : {"0", "2", "5", "10"}) ComboBoxAddString(dialog, IDC_SKSET_REDUCE, tolerance);
    // The tolerance is written as text instead of being selected, because the one in force, say
    // 3.5, need not be among the four offered.
    char reduce[32];
    std::snprintf(reduce, sizeof reduce, "%g", s.capture.reduce);
    SetDlgItemTextA(dialog, IDC_SKSET_REDUCE, reduce);
    g_settings.guard = false;
}

// The step and the target rate follow each other.
void Follow(HWND dialog, int changed) {
    // Without the guard each write would raise the other field's change notice, and the two would
    // go on rewriting each other, including the one the user is typing in.
    if (g_settings.guard) return;
    float value = 0;
    std::string text;
    GetEditBoxString(dialog, changed, &text);
    // An empty or unreadable field counts as 0, and the other field then shows 0 too.
    if (std::sscanf(text.c_str(), "%f", &value) != 1) value = 0;
    char other[32];
    // The same division serves both directions: at 30 frames a second, typing step 5 shows rate 6,
    // and typing rate 6 shows step 5.
    std::snprintf(other, sizeof other, "%g", value != 0.0f ? FrameRate() / value : 0.0);
    g_settings.guard = true;
    SetEditBoxText(dialog, changed == IDC_SKSET_STEP ? IDC_SKSET_RATE : IDC_SKSET_STEP, other);
    g_settings.guard = false;
}

// Both StoreSettings and WriteSettings parse this text, so a typed tolerance counts as much as one
// picked from the list.
std::string ReduceText(HWND dialog) {
    std::string text;
    GetEditBoxString(dialog, IDC_SKSET_REDUCE, &text);
    return text;
}

// OK's half of the work: the controls go into the running settings and the window's edit state,
// and nothing is written to the settings file. WriteSettings does that, separately.
void StoreSettings(HWND dialog) {
    SkeletalSettings& s = GetSkeletalSettings();
    s.capture.realTime = IsDlgButtonChecked(dialog, IDC_SKSET_REAL_TIME) == BST_CHECKED;
    s.capture.displayModel = IsDlgButtonChecked(dialog, IDC_SKSET_DISPLAY_MODEL) == BST_CHECKED;
    if (ActionEditState* state = g_settings.window ? g_settings.window->EditState() : nullptr) {
        if (IsDlgButtonChecked(dialog, IDC_SKSET_ENFORCE) == BST_CHECKED) {
            state->flags |= kEnforceConstraints;
        } else {
            state->flags &= ~kEnforceConstraints;
        }
    }
    // The running step is replaced only when the field gives a value; otherwise the one in force
    // stays.
    short step = s.capture.captureRate;
    if (GetEditBoxValue(dialog, IDC_SKSET_STEP, &step)) s.capture.captureRate = step;
    ComboBoxGetSelectedText(dialog, IDC_SKSET_DEVICE, &s.capture.driver);
    float reduce = 0;
    // Text that is no number keeps the old tolerance. A value of 0 or less is stored as typed, and
    // ReduceChannelsCommand then thins nothing.
    if (std::sscanf(ReduceText(dialog).c_str(), "%f", &reduce) == 1) s.capture.reduce = reduce;
}

// Make Default saves what the controls show, not the running settings. The defaults therefore stay
// written even if the dialog is cancelled afterwards, while the running settings change only on
// OK.
void WriteSettings(HWND dialog) {
    SettingsSave save;  // the dialog's keys in one step
    auto word = [dialog](int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? "ON" : "OFF"; };
    WriteProfileString("SKELETAL", "RealTime", word(IDC_SKSET_REAL_TIME));
    WriteProfileString("SKELETAL", "EnforceConstraints", word(IDC_SKSET_ENFORCE));
    WriteProfileString("SKELETAL", "DisplayModel", word(IDC_SKSET_DISPLAY_MODEL));
    short step = 1;
    GetEditBoxValue(dialog, IDC_SKSET_STEP, &step);
    // Sixteen bytes are enough for both uses: a short prints at most six characters (-32768), a
    // float through %g at most twelve (-1.23457e+38).
    char text[16];
    std::snprintf(text, sizeof text, "%hd", step);
    WriteProfileString("SKELETAL", "CaptureRate", text);
    std::string driver;
    ComboBoxGetSelectedText(dialog, IDC_SKSET_DEVICE, &driver);
    WriteProfileString("SKELETAL", "CaptureDriver", driver);
    float reduce = 0;
    // With no readable number the stored tolerance is left as it was.
    if (std::sscanf(ReduceText(dialog).c_str(), "%f", &reduce) == 1) {
        std::snprintf(text, sizeof text, "%g", reduce);
        WriteProfileString("SKELETAL", "CaptureReduce", text);
    }
}

// Answers TRUE for the messages it handles and FALSE for the rest, which leaves those to the
// dialog manager.
INT_PTR CALLBACK SkeletalSettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            CenterWindow(dialog);
            FillSettings(dialog);
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            // Change notices are taken before the switch because they need the notify code as well
            // as the id. Those raised by the program's own writes also arrive here, and Follow
            // drops them by the guard.
            if ((id == IDC_SKSET_STEP || id == IDC_SKSET_RATE) && HIWORD(wParam) == EN_CHANGE) {
                Follow(dialog, id);
                return TRUE;
            }
            switch (id) {
                case IDOK:
                    StoreSettings(dialog);
                    EndDialog(dialog, 1);
                    // The window pointer is still set here: EndDialog only marks the dialog for
                    // closing, and PreferencesDialog clears the pointer after the modal loop has
                    // returned.
                    if (g_settings.window) g_settings.window->RedrawActionWindows();
                    return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                case IDC_SKSET_MAKE_DEFAULT: WriteSettings(dialog); return TRUE;
                // Plain check boxes: a click flips them here.
                case IDC_SKSET_ENFORCE:
                case IDC_SKSET_REAL_TIME:
                case IDC_SKSET_DISPLAY_MODEL:
                    ToggleDlgButton(dialog, id);
                    return TRUE;
                case IDC_HELP_BUTTON:
                    if (!ShowHelpContext(IDS_HELP_FILE, 12015)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
                    return TRUE;
                default: return FALSE;
            }
        }
        case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
    }
}

}  // namespace

// Gives 1 after OK and 0 after Cancel or closing. The window must be stored before the call,
// because WM_INITDIALOG fills the controls from it while DialogBoxRes is still running.
int SkeletalWindow::PreferencesDialog(DlgMessage*) {
    g_settings.window = this;
    const INT_PTR result = DialogBoxRes(GetFrameWindow(), SkeletalSettingsProc, "DlgSkeletalSettings");
    g_settings.window = nullptr;
    return int(result);
}

// --- Dispatch ------------------------------------------------------------------------------------

void SkeletalWindow::OnCommand(DlgMessage* message) {
    const int id = message->CommandId();
    const int code = message->NotifyCode();
    // Help mode comes first, so that a click made to ask about a control does not also run it.
    if (ExplainCommandInHelpMode(id, code)) return;
    if (IsPoseField(id)) {
        // A pose field ends here whether or not its value has changed, so its other notices never
        // reach the button commands below.
        if (message->IsEditValueChanged()) ApplyField(id);
        return;
    }
    if (id == IDC_SKEL_FRAME || id == IDC_SKEL_RENDER_START || id == IDC_SKEL_RENDER_END) {
        if (!message->IsEditValueChanged()) return;
        HWND bar = SkeletalTopBar();
        float value = 0;
        if (!bar || !GetEditBoxValue(bar, id, &value)) return;
        if (id == IDC_SKEL_FRAME) {
            GoToFrame(value);
        } else if (edit_) {
            // One reference picks the bound to change. The typed value passes through ActionFrame
            // together with the bound's present value before it is stored.
            float& bound = id == IDC_SKEL_RENDER_START ? edit_->renderStart : edit_->renderEnd;
            bound = ActionFrame(value, bound);
        }
        return;
    }
    if (ChooseFromLists(id, code, IDC_SKEL_VIEW_LIST, SkeletalTopBar(), IDC_SKEL_SEGMENT_LIST, SkeletalInfoPanel()))
        return;
    // The notify code goes along with the id because the mode buttons use it to tell the user's
    // click from the message they post to themselves.
    RunButtonCommand(code, [&] { RunCommand(id, code); });
}

// Each case that is handled returns. Only an id the switch does not know gets past it, first to
// the table of axis switches and then to the frame, so a new command needs its own return or it
// would run on into those.
void SkeletalWindow::RunCommand(int id, int code) {
    Segment* s = CurrentSegment();
    switch (id) {
        case CMD_SKEL_SETTINGS: PreferencesDialog(nullptr); return;
        case CMD_SKEL_UNDO: RestoreUndoState(); return;
        case CMD_SKEL_CUT: CopyCommand(true); return;
        case CMD_SKEL_COPY: CopyCommand(false); return;
        case CMD_SKEL_PASTE: PasteCommand(); return;
        case CMD_SKEL_DELETE: DeleteKeysCommand(); return;
        case CMD_SKEL_SELECT_ALL:
            // Selecting the root stands for selecting the whole figure.
            if (figure_) SelectSegment(figure_->rootSegment);
            return;
        case CMD_SKEL_CLEAR_SKELETAL: ClearSkeletalCommand(); return;
        case CMD_SKEL_CLEAR_STRIDE:
            if (Action* a = GetActionRecord()) ClearActionStride(a);
            RedrawActionWindows();
            return;
        case CMD_SKEL_OPEN_FRAME: OpenFrameCommand(); return;
        case CMD_SKEL_SAVE_FRAME: SaveFrameCommand(); return;
        case CMD_SKEL_CAPTURE_FRAME:
        case CMD_SKEL_CAPTURE_SEQUENCE: {
            const SkeletalCaptureHooks& hooks = GetSkeletalCaptureHooks();
            // The hook is chosen by the id, and the steps after it are the same for a single frame
            // and a sequence.
            auto run = id == CMD_SKEL_CAPTURE_FRAME ? hooks.captureFrame : hooks.captureSequence;
            if (!run) return;  // grayed in the menu until capture is there
            if (!run(this)) MessageBoxRes(kMsgCaptureFailed, 0);
            // This follows a failed capture as well: frames are keyed one by one, so a run that
            // fails late may already have changed the action.
            SetModified(1);
            UpdateSkeletonPose();
            RedrawActionWindows();
            return;
        }
        case CMD_SKEL_REDUCE_CHANNELS: ReduceChannelsCommand(); return;
        case CMD_SKEL_NEW_WINDOW: NewWindowCommand(); return;
        case CMD_SKEL_CLOSE: OnClose(); return;
        case CMD_SKEL_DELETE_FRAMES: ShiftFramesCommand(false); return;
        case CMD_SKEL_INSERT_FRAMES: ShiftFramesCommand(true); return;
        case CMD_SKEL_SAVE_AS: SaveAsCommand(); return;
        case CMD_SKEL_SAVE: SaveCommand(); return;
        case CMD_SKEL_REVERT: RevertCommand(); return;
        case CMD_SKEL_CLEAR_ACTION: ClearActionCommand(); return;
        case CMD_SKEL_TUTORIAL:
            if (!ShowHelpFinder(kMsgTutorialFile)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
            return;
        case CMD_QUAD_VIEW: {
            static const int kViews[] = {3, 6, 0, 4};
            ArrangeViews(kViews, 4, kMsgNoQuadView, 7);
            return;
        }
        case CMD_TWIN_VIEW: {
            static const int kViews[] = {4, 0};
            ArrangeViews(kViews, 2, kMsgNoTwinView, 7);
            return;
        }
        case CMD_VIEW_SETTINGS: RunViewSettings(this); return;
        case CMD_TEMPLATE_LIST: RunTemplateSettings(this); return;
        case CMD_SKEL_CHANNEL_SETTINGS: OpenChannelPreferences(GetFrameWindow()); return;
        case CMD_SKEL_TOOLS_PANEL:
        case CMD_SKEL_INFO_PANEL: TogglePanel(id); return;
        case CMD_SKEL_ARRANGE_ICONS: ArrangeChildIcons(); return;
        case CMD_SKEL_TILE_VERTICALLY: TileChildrenVertically(); return;
        case CMD_SKEL_CLOSE_ALL: CloseAllButDirectionWindow(); return;
        case CMD_SKEL_HELP_MODE: BeginHelpMode(); return;
        case CMD_NEW_CHOREOGRAPHY:
            // The pose goes into the model before the scene is thrown away.
            UpdateModel(this, 0);
            RunFrameCommand(id);
            return;
        case CMD_TOPBAR_NEW: RunFrameCommand(CMD_NEW_CHOREOGRAPHY); return;
        case CMD_TOPBAR_OPEN: RunFrameCommand(CMD_OPEN_CHOREOGRAPHY); return;
        case CMD_TOPBAR_SAVE: RunFrameCommand(CMD_SAVE_CHOREOGRAPHY); return;
        case IDC_SKEL_ZOOM: ZoomButton(id); return;
        case IDC_SKEL_MOVE: SelectTool(IDC_SKEL_MOVE, kFigureToolMove, "Move", false); return;
        case IDC_SKEL_TURN: SelectTool(IDC_SKEL_TURN, kFigureToolTurn, "Turn", false); return;
        case IDC_SKEL_PREVIEW:
            PreviewButton(id, RightForm(), CtrlHeld());
            FillTopBar();
            return;
        case IDC_SKEL_RENDER:
            // The right form opens the render settings and renders nothing.
            if (RightForm()) {
                ShowRenderSettings();
                FillTopBar();
            } else {
                RenderCommand();
            }
            return;
        case IDC_SKEL_PLAY_MOVIE: PlayAnimationFileCommand(); return;
        case IDC_SKEL_MODE_SKELETAL: FillTopBar(); return;
        case IDC_SKEL_MODE_MUSCLE:
        case IDC_SKEL_MODE_SPINE: {
            const int kind = id == IDC_SKEL_MODE_MUSCLE ? kKindMuscle : kKindSpine;
            // No switch may be registered for the kind; the button then does nothing.
            ActionModeSwitch turn = GetActionModeSwitch(kind);
            if (!turn) return;
            // The TopBar whose button this is goes with the switch: it runs once the button's
            // message is done. The window object is gone once it has turned.
            if (code != kActionSwitchNow) {
                // The posted message comes back through OnCommand with the same id and the special
                // code, and so reaches the switch below on the second pass.
                PostMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(id, kActionSwitchNow), 0);
                return;
            }
            // Nothing may touch this object's members after this call, neither here nor in the
            // callers that return through it.
            turn(this, kind);
            return;
        }
        case IDC_SKEL_PREV_FRAME:
        case IDC_SKEL_NEXT_FRAME: FrameButton(id); return;
        case IDC_SKEL_PREV_KEY: KeyFrameButton(false); return;
        case IDC_SKEL_NEXT_KEY: KeyFrameButton(true); return;
        case IDC_SKEL_EDIT: SelectEditTool(); return;
        case IDC_SKEL_ANCHOR:
            // An anchor belongs to the handle at the end of the segment's link, so a selected
            // segment with such a link and a handle network are both needed; otherwise the click
            // does nothing.
            if (s && s->handleLink && ik_) {
                ToggleHandleAnchor(ik_, s->handleLink->end);
                FillToolsPanel();
                RepaintFigureViews();
            }
            return;
        case IDC_SKEL_LOCK:
            if (!ik_) return;
            // Locking all handles needs no selection, while the plain click toggles only the
            // selected segment's handle. The panel is refilled in both cases, even when nothing
            // was toggled.
            if (RightForm()) {
                LockAllHandles(ik_);
            } else if (s && s->handleLink) {
                ToggleHandleLock(ik_, s->handleLink->end);
            }
            FillToolsPanel();
            RepaintFigureViews();
            return;
        case IDC_SKEL_MARK_STRIDE:
        case IDC_SKEL_MARK_WHEEL:
            // For either mark button the right form clears the action's whole stride, not just
            // that button's mark, and goes back to the edit tool.
            if (RightForm()) {
                if (Action* a = GetActionRecord()) ClearActionStride(a);
                RedrawActionWindows();
                SelectEditTool();
            } else if (id == IDC_SKEL_MARK_STRIDE) {
                SelectTool(id, kToolMarkStride, "StartStride", false);
            } else {
                SelectTool(id, kToolMarkWheel, "InnerWheel", false);
            }
            return;
        case IDC_SKEL_EDIT_SEGMENT: EditSegmentCommand(); return;
        case IDC_SKEL_CHANNELS: ChannelsCommand(); return;
        case IDC_SKEL_SCALE: PlacementToolButton(id, kFigureToolScale); return;
        case IDC_SKEL_ROTATE: PlacementToolButton(id, kFigureToolRotate); return;
        case IDC_SKEL_TRANSLATE: PlacementToolButton(id, kFigureToolTranslate); return;
        // Only Visible passes the Ctrl key on; the three style buttons always give false for it.
        case IDC_SKEL_VISIBLE: DrawModeCommand(0, RightForm(), CtrlHeld()); return;
        case IDC_SKEL_BOUND: DrawModeCommand(kStyleBound, RightForm(), false); return;
        case IDC_SKEL_VECTOR: DrawModeCommand(kStyleVector, RightForm(), false); return;
        case IDC_SKEL_CURVED: DrawModeCommand(kStyleCurved, RightForm(), false); return;
        default: break;
    }
    for (const AxisSwitch& a : kSkeletalAxisSwitches)
        if (a.id == id) {
            ToggleAxis(a.bit);
            return;
        }
    // Everything the frame answers alike: files of the choreography, help, settings, windows.
    RunFrameCommand(id);
}

void SkeletalWindow::ToggleAxis(std::uint32_t bit) {
    // Exclusive or flips the one switch and leaves the others: bit 2 on a mask of 3 gives 1, and a
    // second click gives 3 again. The mask is a global, not a member of this window.
    g_figureAxisMask ^= bit;
    FillInfoPanel();
}

// --- Frames ----------------------------------------------------------------------------------------

void SkeletalWindow::FrameButton(int id) {
    // Steps by a whole frame from wherever the window stands, so 4.5 goes to 5.5 or 3.5. Any limit
    // on the frame is left to GoToFrame.
    GoToFrame(Frame() + (id == IDC_SKEL_NEXT_FRAME ? 1.0f : -1.0f));
}

void SkeletalWindow::KeyFrameButton(bool next) {
    Segment* s = CurrentSegment();
    if (!s) {
        MessageBoxRes(kMsgNoSegmentSelected, 0);
        return;
    }
    // The search works on whole frames, and the fraction is cut off: from 12.6 it starts at 12.
    const int f = int(Frame());
    const int k = next ? NextKeyFrameOfSegment(s, f) : PrevKeyFrameOfSegment(s, f);
    // The window moves only to a key strictly beyond the frame in the direction asked. From 12, a
    // next key at 20 is taken, while an answer of 12 or less leaves the window where it is.
    if (next ? f < k : f > k) GoToFrame(float(k));
}

// --- Typed values --------------------------------------------------------------------------------

void SkeletalWindow::ApplyField(int id) {
    HWND panel = SkeletalInfoPanel();
    Segment* s = CurrentSegment();
    Action* a = GetActionRecord();
    if (!s) {
        // Only the position fields complain that no segment is selected; the other pose fields are
        // ignored silently.
        if (id >= IDC_SKEL_POSITION_X && id <= IDC_SKEL_POSITION_Z) MessageBoxRes(kMsgNoSegmentSelected, 7);
        return;
    }
    if (!panel || !a || !figure_) return;
    BindFigureToAction(figure_, a);
    // The pose is evaluated at the current frame first, because the components the user did not
    // type are taken from it below.
    EvaluateSegmentPose(s, Frame());
    float value = 0;
    if (!GetEditBoxValue(panel, id, &value)) return;
    // Saved after the field has been read and before any key is set, so an unreadable field leaves
    // no undo state behind and an edit can be taken back.
    SaveUndoState(7);
    int ok = 1;
    if (id >= IDC_SKEL_SCALE_X && id <= IDC_SKEL_SCALE_Z) {
        // The pose holds scale as a factor and the field shows percent. Typing 80 for y on an
        // unscaled segment gives (100, 80, 100), with only the y bit passed as the axis to key.
        Vec3 percent = s->poseScale * 100.0f;
        percent[id - IDC_SKEL_SCALE_X] = value;
        ok = KeySegmentScale(s, percent, kAxisScaleX << (id - IDC_SKEL_SCALE_X), Frame(), a);
    } else if (id >= IDC_SKEL_POSITION_X && id <= IDC_SKEL_POSITION_Z) {
        Vec3 translate = s->poseTranslate;
        translate[id - IDC_SKEL_POSITION_X] = value;
        // The shift needs the three axis bits to lie side by side in x, y, z order: the z field
        // has index 2 and so moves the x bit up by two.
        ok = KeySegmentTranslate(s, translate, kAxisMoveX << (id - IDC_SKEL_POSITION_X), Frame(), a);
        // The handle is brought to the segment's new place only once the key has been set.
        if (ok && ik_) UpdateSegmentHandle(ik_, s, Frame());
    } else if (id == IDC_SKEL_ROLL) {
        ok = KeySegmentRoll(s, value, Frame(), a);
    } else {
        // Latitude and longitude are keyed as a pair, so both fields are read whichever was typed.
        // The pose's angles are the starting values for the two reads.
        float latitude = s->poseAngles.x, longitude = s->poseAngles.y;
        GetEditBoxValue(panel, IDC_SKEL_LATITUDE, &latitude);
        GetEditBoxValue(panel, IDC_SKEL_LONGITUDE, &longitude);
        ok = KeySegmentDirection(s, latitude, longitude, Frame(), a);
    }
    if (!ok) return;
    // The field is shown again with two decimals while the key gets the full value: 12.3456 is
    // keyed and 12.35 is shown.
    SetEditBoxValue(panel, id, "%.2f", value);
    SetModified(1);
    UpdateSkeletonPose();
    RedrawActionWindows();
}

// --- Keys and frames -----------------------------------------------------------------------------

void SkeletalWindow::AfterKeysChanged() {
    // The common end of the commands that change keys. The skeleton is posed again before the
    // panel and the windows are refreshed, so that they show the new keys.
    SetModified(1);
    UpdateSkeletonPose();
    RefreshSelectionInfo();
    RedrawActionWindows();
}

// Where the key commands start: the selected segment, or the root and so the whole figure when
// none is selected. It is null only without a figure or a root.
Segment* SkeletalWindow::KeysTop() const {
    if (Segment* s = CurrentSegment()) return s;
    return figure_ ? figure_->rootSegment : nullptr;
}

void SkeletalWindow::DeleteKeysCommand() {
    Segment* s = KeysTop();
    if (!s) return;
    SaveUndoState(7);
    // The channels have keys at whole frames here, so the fraction is cut off: at 7.9 the keys of
    // frame 7 go.
    DeleteKeyAtFrameTree(s, int(Frame()), ChannelPoolFree, true);
    AfterKeysChanged();
}

void SkeletalWindow::ShiftFramesCommand(bool insert) {
    Segment* s = KeysTop();
    int frames = 0;
    // The order of the tests matters: without a segment the user is not asked at all, and a
    // cancelled prompt, a zero or a negative count changes no key.
    if (s && AskFrames(insert ? IDS_SKEL_INSERT_HOW_MANY : IDS_SKEL_DELETE_HOW_MANY, &frames) && frames > 0) {
        // One call does both jobs, and the sign gives the direction: inserting 5 frames passes 5,
        // deleting 5 passes -5.
        ShiftKeysTree(s, int(Frame()), insert ? frames : -frames, ChannelPoolFree, true);
        AfterKeysChanged();
        return;
    }
    RedrawActionWindows();
}

void SkeletalWindow::ReduceChannelsCommand() {
    if (!figure_) return;
    // A tolerance of 0 thins nothing.
    const float tolerance = GetSkeletalSettings().capture.reduce;
    if (tolerance > 0.0f) ReduceCapturedChannels(KeysTop(), tolerance);
    AfterKeysChanged();
}

void SkeletalWindow::CopyCommand(bool cut) {
    if (!figure_ || !figure_->rootSegment) return;
    // The segments may be holding another action from another window. Binding first makes the pose
    // written the one of this window's action.
    BindFigureToAction(figure_, GetActionRecord());
    // A copy that was not written leaves the keys where they are (a path the copy could not
    // keep has been named already).
    const LongPathRefusals tooLong;
    if (!WriteSkeletalFrameFile(PasteFile(), figure_->rootSegment, Frame())) {
        if (!tooLong.Any()) MessageBoxRes(kMsgTroubleSavingSkeletal, 0);
        return;
    }
    // DeleteKeysCommand saves the undo state itself, so none is needed here, and a plain copy
    // makes none.
    if (cut) DeleteKeysCommand();
}

void SkeletalWindow::PasteCommand() {
    Segment* s = KeysTop();
    const String paste = PasteFile();
    // Tested before the undo state is saved, so a paste with nothing to paste leaves the undo as
    // it was.
    if (!FileExists(paste)) {
        MessageBoxRes(kMsgNothingToPaste, 0);
        return;
    }
    if (!s || !figure_) return;
    BindFigureToAction(figure_, GetActionRecord());
    SaveUndoState(7);
    const int read = ReadSkeletalFrameFile(paste, s, Frame(), GetActionRecord());
    // A copy of a newer program has said so and keyed nothing.
    if (read == kFrameFileNewer) return;
    // The reader may already have told the user the reason; the general message is for failures it
    // did not explain.
    if (read != 1 && !LastLoadSaidWhy()) MessageBoxRes(kMsgTroubleOpeningFrame, 0);
    AfterKeysChanged();
}

void SkeletalWindow::SaveFrameCommand() {
    Segment* s = figure_ ? figure_->rootSegment : nullptr;
    // The whole figure is saved from its root, whatever segment is selected, whereas opening a
    // frame starts at KeysTop.
    if (!s) return;
    BindFigureToAction(figure_, GetActionRecord());
    SaveSkeletalFrame(s, Frame());
}

void SkeletalWindow::OpenFrameCommand() {
    Segment* s = KeysTop();
    if (!s || !figure_) return;
    // The dialog starts in the figure's own folder. An empty path means it was cancelled, and
    // nothing has been touched by then.
    const std::string path = RunOpenSkeletalFrameDialog(figure_->path.Directory().Text());
    if (path.empty()) return;
    BindFigureToAction(figure_, GetActionRecord());
    SaveUndoState(7);
    const int read = ReadSkeletalFrameFile(String(path.c_str()), s, Frame(), GetActionRecord());
    if (read != 1) {
        // A frame of a newer program, one that ran out of memory or a damaged file has said so
        // itself.
        if (read == 0 && !LastLoadSaidWhy()) MessageBoxRes(kMsgTroubleOpeningFrame, 0);
        return;
    }
    AfterKeysChanged();
}

// --- The action ----------------------------------------------------------------------------------

void SkeletalWindow::SaveCommand() {
    Action* a = GetActionRecord();
    if (!a || !figure_) return;
    BindFigureToAction(figure_, a);
    // With this flag the action counts as unsaved, as the test in ClearSkeletalCommand shows, so
    // an explicit Save does not depend on a recorded change.
    a->flags |= ACTION_NEW;
    // The scene hears of the save only when it succeeded.
    if (SaveActionIfChanged(figure_, a)) SceneActionSaved(figure_, a);
    UpdateMenuItems();
    RefreshSelectionInfo();
}

void SkeletalWindow::SaveAsCommand() {
    Action* a = GetActionRecord();
    if (!a || !figure_) return;
    if (!SaveActionAsCommand(figure_, a)) return;
    // Saving under another name changes what the captions show, so they are renewed, but only
    // after a save that went through.
    UpdateActionCaptions();
    UpdateSkeletonPose();
    RedrawActionWindows();
}

namespace {

// The muscle keys (and the spine entries) of the figure's segments under the action leave
// the registry that shares them by name, so they are not found again when the segments bind
// to the action once more.
void ForgetSharedKeys(Figure* figure, Action* a, bool spine) {
    // The visitor captures nothing and gets two plain pointers: the action, whose path forms the
    // shared name together with the segment's, and a second one used only as a yes or no for the
    // spine entries.
    ForEachFigureSegment(a, figure, 0, spine ? a : nullptr, [](void* action, Segment* s, short, void* spineToo) {
        RemoveMuscleSegmentKeys(static_cast<Action*>(action)->path, s->name.c_str());
        if (spineToo) RemoveSpineSegmentEntry(static_cast<Action*>(action)->path, s->name.c_str());
    });
}

}  // namespace

namespace {

// The action's keys read again from its files (a never saved one starts afresh), the figure's
// segments holding it.
void ReadActionAgain(Figure* figure, Action* a) {
    // The channel windows are closed first, because the channels they show are about to be freed.
    for (int kind : {kKindSkeletal, kKindMuscle, kKindSpine}) CloseChannelWindows(kind);
    ClearTreeMarks(figure->rootSegment);
    ClearFigureActionState(figure);
    FreeFigureMotionData(figure);
    // The muscle and spine keys of the action's files are shared by name: the segments'
    // edited ones go (a segment of another figure on the action keeps its own until it lets
    // go), so the files are read again rather than the edits found once more.
    ForgetSharedKeys(figure, a, true);
    // Taking the action off the loaded list makes the load below go to the files instead of
    // finding the edited copy.
    RemoveActionLink(a->path);
    a->flags &= std::uint16_t(~(ACTION_NEW | ACTION_CHANGED));
    // The root lets go of the action, so the binding below starts from a figure that holds none.
    figure->rootSegment->action = nullptr;
    // Never saved: it starts afresh. A file that could not be read (which said why) is not
    // read again by the binding either.
    if (!FileExists(a->path) || !LoadActionsForFigures(figure, a)) a->flags |= ACTION_NEW;
    BindFigureToAction(figure, a);
    // The flag set for the binding is now worked out afresh from the disk alone. An action with no
    // file ends up marked new; one whose file exists but could not be read was marked only during
    // the binding and ends up unmarked.
    a->flags &= std::uint16_t(~ACTION_NEW);
    if (!FileExists(a->path)) a->flags |= ACTION_NEW;
}

}  // namespace

// Puts the action's file name between the two halves of the question. Only the answer 1 agrees;
// any other keeps the edits.
bool AgreeToAbandonAction(const Action* a) {
    const std::string question = std::string(ResString(IDS_SKEL_REVERT_QUESTION).Text()) + a->path.FileName().Text() +
                                 ResString(IDS_SKEL_REVERT_QUESTION_END).Text();
    return ShowMessage(String(question.c_str()), 3) == 1;
}

// The user is asked before anything is freed, so a refusal leaves the action untouched. False
// means that nothing was reverted, and callers then skip their own refresh.
bool RevertFigureAction(Figure* figure, Action* a) {
    if (!figure || !a || !figure->rootSegment) return false;
    if (!AgreeToAbandonAction(a)) return false;
    ReadActionAgain(figure, a);
    return true;
}

// Does the work of a revert without asking, so a caller that wants the user's consent must get it
// first through AgreeToAbandonAction.
void DiscardFigureActionChanges(Figure* figure, Action* a) {
    if (!figure || !a || !figure->rootSegment) return;
    // Only the action the segments hold now can be read again in place. For another one, unbinding
    // the figure would take away the action it is using.
    if (figure->rootSegment->action == a) {
        ReadActionAgain(figure, a);
        return;
    }
    // The segments hold another action, which they keep: this one's edits wait in the loaded
    // list and the shared keys, and go from there, so its next binding reads its files.
    ForgetSharedKeys(figure, a, true);
    RemoveActionLink(a->path);
    a->flags &= std::uint16_t(~(ACTION_NEW | ACTION_CHANGED));
    if (!FileExists(a->path)) a->flags |= ACTION_NEW;
}

void SkeletalWindow::RevertCommand() {
    Action* a = GetActionRecord();
    // An action without unsaved changes is left alone, with no question asked.
    if (!a || !figure_ || !ActionIsUnsaved(figure_, a)) return;
    if (!RevertFigureAction(figure_, a)) return;
    // The saved states belong to the keys just thrown away; an undo would bring the abandoned
    // edits back.
    undo_.Clear();
    // The refresh is spelled out here because AfterKeysChanged would also mark the freshly read
    // action as modified.
    UpdateSkeletonPose();
    RefreshSelectionInfo();
    RedrawActionWindows();
}

void SkeletalWindow::ClearSkeletalCommand() {
    Action* a = GetActionRecord();
    if (!a || !figure_) return;
    // The question is asked only when there is something to lose.
    if (a->flags & (ACTION_NEW | ACTION_CHANGED)) {
        const std::string question = std::string(ResString(IDS_SKEL_CLEAR_QUESTION).Text()) +
                                     figure_->path.BaseName().Text() + ResString(IDS_SKEL_CLEAR_QUESTION_END).Text();
        const short answer = ShowMessage(String(question.c_str()), 4);
        // An answer of -1 gives up the whole command, 1 saves first, and any other goes on without
        // saving.
        if (answer == -1) return;
        // A save that fails stops the clearing, so the keys the user wanted to keep are still
        // there.
        if (answer == 1 && !SaveActionIfChanged(figure_, a)) return;
    }
    BindFigureToAction(figure_, a);
    // The skeletal channel windows must go before the channels they show are released. The windows
    // of muscle and spine channels stay, as those keys are not cleared here.
    CloseChannelWindows(kKindSkeletal);
    ReleaseFigureSkeletalChannels(figure_);
    ClearActionStride(a);
    undo_.Clear();
    GoToFrame(1.0f);
    AfterKeysChanged();
}

bool ClearFigureAction(Figure* figure, Action* a) {
    // ConfirmActionChanged comes last among the tests, so the user is asked only when there is an
    // action to clear. False means nothing was cleared.
    if (!figure || !a || !ConfirmActionChanged(figure, a)) return false;
    BindFigureToAction(figure, a);
    for (int kind : {kKindSkeletal, kKindMuscle, kKindSpine}) CloseChannelWindows(kind);
    // The spine keys go with the rest of the action, and no segment keeps a spine spline.
    FreeFigureSpineData(figure);
    FreeFigureMotionData(figure);
    // Only the muscle keys leave the shared registry by name at this point; the figure's spine
    // entries are gone through separately below.
    ForgetSharedKeys(figure, a, false);
    ReleaseFigureSkeletalChannels(figure);
    VisitFigureSpineEntries(figure, a);
    // Marks the emptied action as unsaved. ReadActionAgain sets the same flag to keep a binding
    // from reading the file, which may still hold the old keys.
    a->flags |= ACTION_NEW;
    ClearActionStride(a);
    return true;
}

void PlayAnimationFileCommand() {
    std::string path, extension = "avi";
    // A cancelled dialog ends the command silently; trouble in playing the file is reported by the
    // call below.
    if (!OpenFileDialog(GetFrameWindow(), 219, 394, &path, &extension, "ANM")) return;
    PlayMovieOrSayWhyNot(path, GetFrameWindow());
}

void SkeletalWindow::ClearActionCommand() {
    // A refusal returns before the undo states are dropped, so they stay usable for an action that
    // was not cleared.
    if (!ClearFigureAction(figure_, GetActionRecord())) return;
    undo_.Clear();
    GoToFrame(1.0f);
    AfterKeysChanged();
}

// --- Windows -------------------------------------------------------------------------------------

void SkeletalWindow::ChannelsCommand() {
    Action* a = GetActionRecord();
    if (!figure_ || !a) return;
    Segment* s = CurrentSegment();
    // With nothing selected the root is taken and also made the selection, so the window shows
    // which segment the channels belong to.
    if (!s) {
        s = figure_->rootSegment;
        if (!s) return;
        SelectSegment(s);
    }
    BindFigureToAction(figure_, a);
    SetSkeletalEditAction(a);
    ChannelSet* set = GetSegmentSkeletalSet(s, a);
    if (!set) {
        MessageBoxRes(kMsgTroubleOpeningChannel, 0);
        return;
    }
    // The names are copied because StripExtension changes the string it is called on, and the
    // paths must keep their extensions.
    String action = a->path.FileName(), figure = figure_->path.FileName();
    action.StripExtension();
    figure.StripExtension();
    const std::string title = std::string(action.Text()) + " " + figure.Text() + " " + ResString(586).Text() + " " +
                              ResString(IDS_SKEL_CAPTION).Text();
    ChannelType* types[] = {GetSkeletalChannelType()};
    if (OpenChannelWindowForTypes(set, title, types, 1, figure_, this) != 0) MessageBoxRes(kMsgTroubleOpeningChannel, 0);
}

void SkeletalWindow::EditSegmentCommand() {
    Segment* s = CurrentSegment();
    if (!s) {
        MessageBoxRes(kMsgNoSegmentSelected, 0);
        return;
    }
    // A segment with an attached root is turned down before any window is tried. Both cases give
    // the same message, and 0 from CreateSculptureWindow means success.
    if (s->attachedRoot || CreateSculptureWindow(s) != 0) MessageBoxRes(kMsgCantOpenSegmentWindow, 0);
}

void SkeletalWindow::NewWindowCommand() {
    // A result of 0 means the window opened. Without a figure or an action the command does
    // nothing.
    if (figure_ && GetActionRecord() && OpenSkeletalWindow(figure_, GetActionRecord()) != 0)
        MessageBoxRes(134, 0);
}

void SkeletalWindow::ArrangeViews(const int* views, int count, int failureMessage, int failureKind) {
    // The figure and the action are copied to locals so that the function opening the views works
    // from them and not from this window, while the layout is being rearranged.
    Figure* figure = figure_;
    Action* action = GetActionRecord();
    if (!figure || !action) return;
    const bool made = ArrangeLayout(views, count, [figure, action](int view) {
        return static_cast<EditWindow*>(OpenSkeletalViewWindow(figure, action, view));
    });
    // Fitting waits until the layout is done, since the fit depends on each window's final size.
    // It covers all the Skeletal windows of the action, not just those opened here.
    for (SkeletalWindow* w : SkeletalWindowsOf(action)) {
        w->ZoomFigureToFit();
        InvalidateRect(w->Handle(), nullptr, FALSE);
    }
    // The failure is told last, so the windows that did open are already fitted behind the
    // message.
    if (!made) MessageBoxRes(failureMessage, failureKind);
}

void SkeletalWindow::RenderCommand() {
    if (!figure_ || !figure_->rootSegment) return;
    RequestRenderFramesAndPlay(this);
    // The bar is looked up after the render, not before, and may be missing by then. The button is
    // released by hand because the render is over.
    if (HWND bar = SkeletalTopBar()) CheckDlgButtonOff(bar, IDC_SKEL_RENDER);
    RefreshPanels();
}
