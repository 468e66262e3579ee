/*
 * Builds the control tables of the Info and Attributes panels, fills both from the choreography
 * and turns their commands into edits of it. DirectionPanelSpec hands a panel its table and a fill
 * callback; RunDirectionPanelCommand later sends each control's message to a handler, which
 * changes the scene and then shows the result by a refill. The handlers keep no scene state of
 * their own: they work on the shared choreography and the shared item choice, and values are read
 * and keyed at the window's current frame. The Attributes table must be built before a bar is laid
 * out, because building it also records which bar each control belongs to.
 */
#include "choreography/win32/direction_panels.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/direction_settings.h"
#include "choreography/property_bars.h"
#include "choreography/win32/direction_bars.h"
#include "choreography/win32/direction_mouse.h"
#include "choreography/win32/direction_window.h"
#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/panel_controls.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"
#include "resources/direction_ids.h"
#include "resources/direction_panel_ids.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kMsgNoFigureSelected = 245;
constexpr int kInfoWidth = 107, kInfoHeight = 211;
// This height is only the one given in the panel's spec; LayoutBar sizes the panel again for its
// bar on each fill.
constexpr int kAttributesWidth = 188, kAttributesHeight = 427;
// The Attributes panel's client height for each bar (camera, light, figure, target, none).
constexpr int kBarHeights[] = {426, 327, 254, 87, 47};

// --- Control tables ---------------------------------------------------------------------

ControlDescriptor Make(const char* cls, int id, int x, int y, int w, int h, int caption, std::uint32_t style) {
    // The values follow the member order of ControlDescriptor, and ids, places and captions are
    // narrowed to 16 bits. An id of 0xFFFF marks a control that is not looked up afterwards.
    return {nullptr, cls, std::uint16_t(id), 0, 0, std::int16_t(x), std::int16_t(y), std::int16_t(w), std::int16_t(h),
            std::uint16_t(caption), style};
}
// A label that a bar shows and hides with its row: its text is the string of its id + 2000.
ControlDescriptor RowLabel(int id, int x, int y, int w) {
    return Make("STATIC", id, x, y, w, 15, id + kPanelLabelOffset, 0);
}
ControlDescriptor Field(int id, int x, int y, int w, bool right = false) {
    ControlDescriptor d = PanelField(id, x, y, w);
    if (right) d.style |= ES_RIGHT;
    return d;
}
ControlDescriptor Slider(int id, int x, int y, int w) { return Make("SCROLLBAR", id, x, y, w, 20, kNoCaption, SBS_HORZ); }
// Only the first button of a row carries the group style, which separates its row from the radio
// buttons before it.
ControlDescriptor Radio(int id, int x, int y, int w, bool first) {
    return PanelButton(id, x, y, w, 22, 0, kStyleRadio | (first ? std::uint32_t(kStyleGroup) : 0u));
}
ControlDescriptor TextButton(int id, int x, int y, int w) {
    return Make("BUTTON", id, x, y, w, 22, id + kPanelLabelOffset, BS_PUSHBUTTON);
}
ControlDescriptor Swatch(int id, int x, int y, int w) { return Make("BUTTON", id, x, y, w, 22, kNoCaption, BS_OWNERDRAW); }
// A box without an id of its own gets no caption: 0xFFFF plus the label offset of 2000 would wrap
// in the 16-bit caption to 1999, the string of something else.
ControlDescriptor Group(int id, int x, int y, int w, int h) {
    return Make("BUTTON", id, x, y, w, h, id == 0xFFFF ? kNoCaption : id + kPanelLabelOffset, BS_GROUPBOX);
}
// A text the panel always shows.
ControlDescriptor Caption(int text, int x, int y, int w, int h) { return Make("STATIC", 0xFFFF, x, y, w, h, text, 0); }

// The table is built on the first call and kept, so each later call returns the same head, which
// OwnPanel compares with what the panel is showing. It fills 16 of the 24 slots; a longer table
// needs a larger array, since the index is not checked.
ControlDescriptor* InfoControls() {
    static ControlDescriptor list[24];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    list[i++] = Caption(IDS_DIR_PATH_LABEL, 4, 1, 80, 17);
    list[i++] = Field(IDC_DIR_PATH_NAME, 4, 17, 98);
    list[i++] = Make("BUTTON", 0xFFFF, 3, 39, 100, 84, IDS_DIR_POSITION_GROUP, BS_GROUPBOX);
    const int limits[] = {IDC_DIRECTION_LIMIT_X, IDC_DIRECTION_LIMIT_Y, IDC_DIRECTION_LIMIT_Z};
    const int points[] = {IDC_DIR_POINT_X, IDC_DIR_POINT_Y, IDC_DIR_POINT_Z};
    // Three rows 21 pixels apart: the switches stand at y 53, 74 and 95, so the last ends at 117,
    // inside the box that closes at 123. The fields sit one pixel lower to line up with them.
    for (int k = 0; k < 3; ++k) {
        list[i++] = PanelSwitch(limits[k], 7, 53 + 21 * k, 19, 22);
        list[i++] = Field(points[k], 29, 54 + 21 * k, 70, true);
    }
    list[i++] = Make("BUTTON", 0xFFFF, 3, 123, 100, 84, IDS_DIR_BIAS_GROUP, BS_GROUPBOX);
    const int tools[] = {IDC_DIR_ALPHA, IDC_DIR_GAMMA, IDC_DIR_MAGNITUDE};
    const int fields[] = {IDC_DIR_ALPHA_FIELD, IDC_DIR_GAMMA_FIELD, IDC_DIR_MAGNITUDE_FIELD};
    for (int k = 0; k < 3; ++k) {
        list[i++] = PanelTool(tools[k], 7, 137 + 21 * k, 50, 22);
        list[i++] = Field(fields[k], 60, 138 + 21 * k, 39, true);
    }
    head = LinkPanelControls(list, i);
    return head;
}

// Which bar each control of the Attributes panel belongs to (the lists and the line above
// the bars belong to none and always show).
struct BarMember {
    int id;
    PropertyBar bar;
};
// Filled once, as a side effect of the first AttributesControls call, and read by LayoutBar. It is
// a function's static so that it exists whenever that first call comes.
std::vector<BarMember>& BarMembers() {
    static std::vector<BarMember> members;
    return members;
}

// Built once and kept, like the Info table. Each property field takes three of the 100 slots, so
// the array has to grow along with PropertyFields.
ControlDescriptor* AttributesControls() {
    static ControlDescriptor list[100];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = 0;
    // Enters a control in the table and in its bar's membership in one step. A bar control put
    // straight into the list would stay visible under every bar.
    auto add = [&](PropertyBar bar, const ControlDescriptor& d) {
        list[i++] = d;
        BarMembers().push_back({d.id, bar});
    };
    list[i++] = Caption(IDS_DIR_ITEM_TYPE_LABEL, 4, 1, 88, 13);
    list[i++] = Caption(IDS_DIR_ITEM_LABEL, 96, 1, 88, 13);
    list[i++] = PanelDropList(IDC_DIR_ITEM_TYPE, 4, 14, 88, 120);
    list[i++] = PanelDropList(IDC_DIR_ITEM, 96, 14, 88, 120);
    list[i++] = Make("STATIC", 0xFFFF, 3, 38, 182, 2, kNoCaption, SS_ETCHEDHORZ);
    // The light bar.
    add(kBarLight, Make("STATIC", IDC_DIR_LIGHT_NAME_LABEL, 4, 48, 38, 15, IDC_DIR_LIGHT_NAME_LABEL + kPanelLabelOffset, 0));
    add(kBarLight, Field(IDC_DIR_LIGHT_NAME, 46, 48, 137));
    const int types[] = {IDC_DIR_LIGHT_SUN, IDC_DIR_LIGHT_BULB, IDC_DIR_LIGHT_SPOT, IDC_DIR_LIGHT_KLIEG};
    // The buttons start at x 4, 28, 52 and 76 and are 25 wide, so neighbours share a pixel column
    // and the row ends at 101, just before the shadows switch at 103.
    for (int k = 0; k < 4; ++k) add(kBarLight, Radio(types[k], 4 + 24 * k, 72, 25, k == 0));
    add(kBarLight, PanelSwitch(IDC_DIR_LIGHT_SHADOWS, 103, 72, 25, 22));
    add(kBarLight, TextButton(IDC_DIR_LIGHT_SET_COLOR, 130, 72, 30));
    add(kBarLight, Swatch(IDC_DIR_LIGHT_SWATCH, 163, 72, 20));
    add(kBarLight, Group(IDC_DIR_LIGHT_COLOR_GROUP, 3, 94, 180, 79));
    // The bars' rows: in the colour group a short label beside the field, elsewhere a label
    // above it.
    for (const PropertyField& f : PropertyFields()) {
        // The defaults suit a plain row; the cases below override them. A field that matches no
        // case and no array keeps y 0 and lands on top of the lists, so a new entry in
        // PropertyFields needs a place here.
        int y = 0, x = 4, labelWidth = 180, sliderX = 48, sliderWidth = 134;
        bool beside = false;
        switch (f.editId) {
            case IDC_DIR_LIGHT_RED: y = 109; beside = true; break;
            case IDC_DIR_LIGHT_GREEN: y = 128; beside = true; break;
            case IDC_DIR_LIGHT_BLUE: y = 147; beside = true; break;
            case IDC_DIR_LIGHT_INTENSITY: y = 190; break;
            case IDC_DIR_LIGHT_WIDTH: y = 228; break;
            case IDC_DIR_LIGHT_DISTANCE: y = 266; break;
            case IDC_DIR_LIGHT_FOCAL: y = 304; break;
            case IDC_DIR_CAMERA_FOG: y = 359; x = 8; labelWidth = 170; sliderX = 52; sliderWidth = 126; break;
            case IDC_DIR_CAMERA_AMBIANCE: y = 397; x = 8; labelWidth = 170; sliderX = 52; sliderWidth = 126; break;
            default: {
                // Camera, figure and target rows stand 37 pixels apart from y 61 (camera,
                // target) or y 83 (figure).
                static const int camera[] = {IDC_DIR_CAMERA_EASE, IDC_DIR_CAMERA_FOCAL, IDC_DIR_CAMERA_APERTURE,
                                             IDC_DIR_CAMERA_ROLL, IDC_DIR_CAMERA_PAN,   IDC_DIR_CAMERA_TILT,
                                             IDC_DIR_CAMERA_STEREO};
                static const int figure[] = {IDC_DIR_FIGURE_EASE, IDC_DIR_FIGURE_SCALE, IDC_DIR_FIGURE_ROLL,
                                             IDC_DIR_FIGURE_TILT, IDC_DIR_FIGURE_SWIVEL};
                // For example, the stereo row is k 6 and gets y 61 + 222 = 283, with its label at
                // 267. The order of the array is the order on the panel, whatever the order of
                // PropertyFields.
                for (int k = 0; k < 7; ++k)
                    if (camera[k] == f.editId) y = 61 + 37 * k;
                // The figure rows begin 22 pixels lower to leave room for the mode buttons: those
                // run from y 45 to 67, and the first label stands at 83 - 16 = 67.
                for (int k = 0; k < 5; ++k)
                    if (figure[k] == f.editId) y = 83 + 37 * k;
                if (f.editId == IDC_DIR_TARGET_EASE) y = 61;
                break;
            }
        }
        if (beside) {
            add(f.bar, Make("STATIC", f.labelId, 6, y + 2, 36, 15, f.labelId + kPanelLabelOffset, 0));
            add(f.bar, Field(f.editId, 45, y, 40));
            add(f.bar, Slider(f.scrollId, 88, y, 90));
        } else {
            // The focal length and the rows below the colour group put their label 17 up.
            const int labelUp = f.bar == kBarLight ? 17 : 16;
            // For the intensity row the label stands at 190 - 17 = 173, exactly where the colour
            // group ends (94 + 79).
            add(f.bar, RowLabel(f.labelId, x, y - labelUp, labelWidth));
            add(f.bar, Field(f.editId, x, y, 40));
            add(f.bar, Slider(f.scrollId, sliderX, y, sliderWidth));
        }
        // The scene box is entered straight after the stereo row. It spans y 304 to 423 and also
        // encloses the fog and ambiance rows at 359 and 397, which is why those two are indented
        // to x 8 and are narrower.
        if (f.editId == IDC_DIR_CAMERA_STEREO) {
            add(kBarCamera, Group(IDC_DIR_SCENE_GROUP, 3, 304, 180, 119));
            add(kBarCamera, TextButton(IDC_DIR_BACKGROUND_COLOR, 7, 320, 120));
            add(kBarCamera, Swatch(IDC_DIR_BACKGROUND_SWATCH, 128, 320, 50));
        }
    }
    // The figure bar's draw modes (one of them at a time) and tracking modes.
    const int draws[] = {IDC_DIRECTION_DRAW_CURVED, IDC_DIRECTION_DRAW_VECTOR, IDC_DIRECTION_DRAW_BOUND,
                         IDC_DIRECTION_DRAW_HIDE};
    for (int k = 0; k < 4; ++k) add(kBarFigure, PanelSwitch(draws[k], 4 + 19 * k, 45, 20, 22));
    const int tracks[] = {IDC_DIR_TRACK_NONE, IDC_DIR_TRACK_NORMAL, IDC_DIR_TRACK_BEND, IDC_DIR_TRACK_TARGET};
    for (int k = 0; k < 4; ++k) add(kBarFigure, Radio(tracks[k], 85 + 24 * k, 45, 25, k == 0));
    head = LinkPanelControls(list, i);
    return head;
}

// The open panel when it shows the Direction window's controls.
HWND OwnPanel(FramePanel panel) {
    // Null when the panel is closed or shows the controls of another kind of window; callers then
    // leave it alone, since the ids would not be theirs. Asking for the Attributes panel also
    // builds its table, so BarMembers is filled before LayoutBar can run.
    HWND hwnd = GetPanelWindow(panel);
    ControlDescriptor* controls = panel == kInfoPanel ? InfoControls() : AttributesControls();
    return PanelShowsControls(hwnd, controls) ? hwnd : nullptr;
}

// Null means the standard colour dialog. A replacement has to keep the same contract: zero for
// cancelled, and the colour both read and written through the pointer.
DirectionColorChooser g_chooser = nullptr;
int ChooseColour(COLORREF* colour) { return g_chooser ? g_chooser(colour) : ChooseColorDlg(colour); }

// A channel value as a colour byte.
BYTE ColourByte(ChannelSet* set, short channel, float frame) {
    // A null set or a channel past the set's end reads as 0. The value is limited before the cast
    // because a byte would wrap: 300 becomes 255 here, where a bare cast would make it 44.
    // Fractions are cut, so 127.9 gives 127.
    const float v = set && channel < set->count ? GetChannelValue(set, channel, frame) : 0.0f;
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v));
}
COLORREF ColourOf(ChannelSet* set, short first, float frame) {
    return RGB(ColourByte(set, first, frame), ColourByte(set, short(first + 1), frame),
               ColourByte(set, short(first + 2), frame));
}

// The chosen item's set (the light and figure lists follow the scene's current ones).
ChannelSet* ChosenSet() {
    // For lights and figures the stored index is looked up again from the scene's current one on
    // each call, so a selection made in a view shows here too. This writes to the shared choice;
    // when the current one is not in the list, the old index stays.
    Choreography& c = GetChoreography();
    SceneItemChoice& choice = GetSceneItemChoice();
    if (choice.kind == kItemLight || choice.kind == kItemFigure) {
        const std::vector<ChannelSet*> items = ListSceneItems(&c, choice.kind);
        ChannelSet* current = choice.kind == kItemLight ? (c.currentLight ? c.currentLight->set : nullptr)
                                                        : (c.currentFigure ? c.currentFigure->set : nullptr);
        for (size_t k = 0; k < items.size(); ++k)
            if (items[k] == current) choice.index = static_cast<int>(k);
    }
    return ChosenItemSet(&c, choice);
}

void ShowRow(HWND panel, const PropertyField& f, float value) {
    // The edit box shows the value in the field's own format, while the bar holds whole numbers
    // only: 35.7 puts the thumb at 35.
    SetEditBoxValue(panel, f.editId, f.format, value);
    if (HWND bar = FindDlgControl(panel, f.scrollId)) SetScrollPos(bar, SB_CTL, static_cast<int>(value), TRUE);
}

// The set must not be null; UpdateDirectionPanel calls this only when there is one. The figure
// bar's buttons come from the scene's current figure rather than from channels, the numeric rows
// from the set at the given frame.
void FillBar(HWND panel, PropertyBar bar, ChannelSet* set, float frame) {
    Choreography& c = GetChoreography();
    if (bar == kBarLight) {
        const float type = GetChannelValue(set, kLightType, frame);
        // The button is found by adding an index to the first id, so the four light type ids must
        // stay consecutive and in this order; LightTypeCommand subtracts the same base to go back.
        CheckRadioGroup(panel, IDC_DIR_LIGHT_SUN, IDC_DIR_LIGHT_KLIEG, IDC_DIR_LIGHT_SUN + LightTypeButton(type));
        SetDlgButtonCheck(panel, IDC_DIR_LIGHT_SHADOWS, LightCastsShadows(type) ? 1 : 0);
        SetEditBoxText(panel, IDC_DIR_LIGHT_NAME, set->name.Text());
        // A fixed light keeps the name of the segment it stands for.
        const bool fixed = IsFixedLightName(set->name);
        EnableDlgControl(panel, IDC_DIR_LIGHT_NAME_LABEL, !fixed);
        EnableDlgControl(panel, IDC_DIR_LIGHT_NAME, !fixed);
        // The swatch is owner-drawn: it takes its new colour only when it is painted again,
        // through DrawDirectionPanelItem.
        InvalidateDlgControl(panel, IDC_DIR_LIGHT_SWATCH, false);
    } else if (bar == kBarFigure) {
        FigureNode* f = c.currentFigure;
        // The mode number is in the low seven bits. The hidden flag is tested before it, so a
        // hidden figure shows the Hide button whatever mode it keeps underneath. An unknown mode
        // gives 0, the id of no button, and none is marked.
        const int mode = f ? f->drawMode & 0x7F : 0;
        const int draw = !f                        ? 0
                         : (f->drawMode & kDrawHidden) ? IDC_DIRECTION_DRAW_HIDE
                         : mode == 2                ? IDC_DIRECTION_DRAW_BOUND
                         : mode == 1                ? IDC_DIRECTION_DRAW_VECTOR
                         : mode == 3                ? IDC_DIRECTION_DRAW_CURVED
                                                    : 0;
        CheckRadioGroup(panel, IDC_DIRECTION_DRAW_CURVED, IDC_DIRECTION_DRAW_HIDE, draw);
        const int tracking = !f ? 0 : f->tracking;
        const int track = tracking == kTrackNormal ? IDC_DIR_TRACK_NORMAL
                          : tracking == kTrackNone ? IDC_DIR_TRACK_NONE
                          : tracking == kTrackBend ? IDC_DIR_TRACK_BEND
                          : tracking == kTrackTarget ? IDC_DIR_TRACK_TARGET
                                                     : 0;
        CheckRadioGroup(panel, IDC_DIR_TRACK_NONE, IDC_DIR_TRACK_TARGET, track);
    } else if (bar == kBarCamera) {
        InvalidateDlgControl(panel, IDC_DIR_BACKGROUND_SWATCH, false);
    }
    for (const PropertyField& f : PropertyFields()) {
        if (f.bar != bar) continue;
        if (f.editId == IDC_DIR_FIGURE_SCALE) {
            // Scale is one field only while the three axes agree.
            const bool uniform = FigureScaleIsUniform(set, frame);
            for (int id : {f.labelId, f.editId, f.scrollId}) EnableDlgControl(panel, id, uniform);
            if (!uniform) {
                // The row is greyed and blank, and ShowRow is skipped, so that no single number
                // stands for three axes that differ.
                SetEditBoxText(panel, f.editId, " ");
                continue;
            }
        }
        ShowRow(panel, f, PropertyFieldValue(set, f, frame));
    }
}

// Shows the controls of one bar (none for kBarNone), sets the panel's height and the bar's
// scroll ranges.
void LayoutBar(HWND panel, PropertyBar bar) {
    for (const BarMember& m : BarMembers()) ShowDlgControlIf(panel, m.id, m.bar == bar);
    RECT r;
    GetWindowRect(panel, &r);
    // The table is indexed by the bar, so its order must follow PropertyBar. The window needs its
    // caption and two frames on top of the client height: with a 19-pixel caption and 3-pixel
    // frames, the target bar's 87 makes 19 + 6 + 87 = 112.
    const int height = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME) + kBarHeights[bar];
    if (r.bottom - r.top != height)
        SetWindowPos(panel, nullptr, 0, 0, r.right - r.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The ranges are set without a redraw, because ShowRow then sets each position and redraws the
    // bar.
    for (const PropertyField& f : PropertyFields())
        if (f.bar == bar)
            if (HWND s = FindDlgControl(panel, f.scrollId))
                SetScrollRange(s, SB_CTL, static_cast<int>(f.low), static_cast<int>(f.high), FALSE);
}

// After an edit of the scene: every Direction window drawn again, the panel refilled and
// the choreography changed.
void AfterEdit(DirectionWindow* window) {
    // The window must not be null here, although UpdateDirectionPanel on its own accepts that.
    window->RedrawAll(0);
    UpdateDirectionPanel(window);
    window->SetModified(1);
}

// The other use of a button: its right click (reported as notification 1), or Shift held.
bool Alternative(const DlgMessage* message) {
    return message->NotifyCode() == 1 || (GetInputStateWord() & (kInputShift | kInputRight)) != 0;
}

// --- Commands ---------------------------------------------------------------------------

// A name as the scene file keeps it: a line of its own, cut between characters, so the name
// typed is the name that reads back (and two names that differ only past it are told apart
// now, not after the next open).
std::string SceneLineName(const std::string& name) { return NameForLine(name); }

void RenamePathCommand(DirectionWindow* window, HWND panel) {
    Choreography& c = GetChoreography();
    std::string text;
    GetEditBoxString(panel, IDC_DIR_PATH_NAME, &text);
    // Blanks around a name are not part of it; a path without a name could not be found
    // again by the objects that ride on it when the scene is read back.
    const std::size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    // Text of blanks only finds no first character and becomes empty, which the test below
    // refuses. For two blanks, "walk" and one blank, first is 2 and last is 5, so 4 characters are
    // kept.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // Cut before the comparison below, so a long name that shortens to the present one counts as
    // no change.
    text = SceneLineName(text);
    if (!c.paths || !c.currentPath) {
        MessageBoxRes(IDS_FIRST_ADD_A_PATH, 0);
    } else if (!text.empty() && c.currentPath->name != text.c_str()) {
        // A name another path bears gets a "0" appended, and says so.
        RenamePath(c.paths, c.currentPath, String(text.c_str()));
        window->SetModified(1);
    }
    // Both fills run on every outcome, so text that was refused, or a name that was altered, is
    // replaced in the box by the name the path really has.
    FillDirectionInfoPanel(window);
    UpdateDirectionPanel(window);
}

void RenameLightCommand(DirectionWindow* window, HWND panel) {
    Choreography& c = GetChoreography();
    std::string text;
    GetEditBoxString(panel, IDC_DIR_LIGHT_NAME, &text);
    text = SceneLineName(text);
    // The fixed light names are tested again here although FillBar greys their box, because the
    // command itself must not break the link between such a light and its segment.
    if (c.currentLight && c.currentLight->set && !text.empty() && c.currentLight->set->name != text.c_str() &&
        !IsFixedLightName(c.currentLight->set->name)) {
        RenameSceneLight(&c, String(text.c_str()));
        window->SetModified(1);
    }
    UpdateDirectionPanel(window);
}

void FieldCommand(DirectionWindow* window, HWND panel, const PropertyField& f) {
    ChannelSet* set = ChosenSet();
    float value = 0;
    // A field that does not read as a number keys nothing: the fill shows the value again.
    if (set && GetEditBoxValue(panel, f.editId, &value) && std::isfinite(value) &&
        KeyPropertyField(set, f, window->GetCurrentFrame(), value)) {
        AfterEdit(window);
        return;
    }
    UpdateDirectionPanel(window);
}

// Keys the value a scroll bar arrives at. The starting value is the bar's own whole-number
// position, not the channel, so a value of 35.7 is stepped from 35.
void ScrollCommand(DirectionWindow* window, HWND panel, const PropertyField& f, DlgMessage* message) {
    ChannelSet* set = ChosenSet();
    HWND bar = FindDlgControl(panel, f.scrollId);
    if (!set || !bar) return;
    // The scroll code is in the high word and the thumb position in the low word, the reverse of
    // wParam in a Windows scroll message. The position is read as signed, so 0xFFF6 means -10 on a
    // bar whose range goes below zero.
    const int code = HIWORD(message->lParam);
    const auto thumb = static_cast<short>(LOWORD(message->lParam));
    float value = 0;
    // A code that yields no value sets no key: the views are drawn again and the whole panel is
    // refilled from the scene.
    if (!ScrollPropertyValue(f, code, static_cast<float>(GetScrollPos(bar, SB_CTL)), thumb, &value)) {
        window->RedrawAll(0);
        UpdateDirectionPanel(window);
        return;
    }
    if (!KeyPropertyField(set, f, window->GetCurrentFrame(), value)) return;
    // Only this row is rewritten. A full refill would empty and rebuild both lists at each step of
    // a thumb drag.
    ShowRow(panel, f, value);
    window->RedrawAll(0);
    window->SetModified(1);
}

void LightTypeCommand(DirectionWindow* window, HWND panel, int id) {
    ChannelSet* set = ChosenSet();
    if (!set || GetSceneItemChoice().kind != kItemLight) return;
    const bool shadows = GetDlgButtonCheck(panel, IDC_DIR_LIGHT_SHADOWS) != 0;
    int button = id - IDC_DIR_LIGHT_SUN;
    if (id == IDC_DIR_LIGHT_SHADOWS) {
        // The shadows switch says nothing about the kind of light, so that comes from the radio
        // button that is marked, or -1 when none is. A click on a type button gives the kind by
        // its id instead.
        button = -1;
        for (int k = 0; k < 4; ++k)
            if (GetDlgButtonCheck(panel, IDC_DIR_LIGHT_SUN + k)) button = k;
    }
    const int type = LightTypeFromButtons(button, shadows);
    // A negative result is no valid type and sets no key; the refill that follows puts the buttons
    // back to what the channel holds.
    if (type >= 0) SetChannelKey(set, kLightType, window->GetCurrentFrame(), static_cast<float>(type));
    AfterEdit(window);
}

// The light's colour (channels 1-3) or the background (camera channels 6-8): keys at the
// frame only when the chooser was confirmed; a cancelled chooser changes nothing.
void ColourCommand(DirectionWindow* window, ChannelSet* set, short first) {
    // All three channels must exist: the background, starting at 6, needs a set of at least 9.
    if (!set || first + 3 > set->count) return;
    // The frame is read once, before the chooser opens, so the keys land on the frame whose colour
    // the chooser started from.
    const float frame = window->GetCurrentFrame();
    COLORREF colour = ColourOf(set, first, frame);
    if (!ChooseColour(&colour)) return;
    const BYTE bytes[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    // Each of the three channels gets a key even when only one changed; otherwise the others would
    // go on following their neighbouring keys and the chosen colour would not be fixed at this
    // frame.
    for (short k = 0; k < 3; ++k) SetChannelKey(set, short(first + k), frame, bytes[k]);
    AfterEdit(window);
}

void FigureModeCommand(DirectionWindow* window, HWND panel, int id, bool alternative) {
    Choreography& c = GetChoreography();
    if (!c.currentFigure) {
        // The click has already marked the button, so the mark is taken off again. The panel may
        // be null, since the dispatcher passes these commands on even when the Attributes panel is
        // not showing.
        if (panel) SetDlgButtonCheck(panel, id, 0);
        MessageBoxRes(kMsgNoFigureSelected, 0);
        return;
    }
    // The other use sets the mode of every figure of the scene.
    if (alternative) {
        for (FigureNode* f = c.figures; f; f = f->next) ApplyFigureCommandToTree(f, id);
    } else {
        ApplyFigureCommandToTree(c.currentFigure, id);
    }
    AfterEdit(window);
}

// Each call flips one limit bit, and the refill sets the switch from the flag, so the two cannot
// drift apart. An id other than X or Y is taken as Z, so callers pass only the three limit ids.
void AxisLimitCommand(DirectionWindow* window, int id) {
    const std::int32_t bit = id == IDC_DIRECTION_LIMIT_X   ? kDirectionLimitX
                             : id == IDC_DIRECTION_LIMIT_Y ? kDirectionLimitY
                                                           : kDirectionLimitZ;
    GetChoreography().displayFlags ^= bit;
    FillDirectionInfoPanel(window);
}

}  // namespace

// --- Interface --------------------------------------------------------------------------

bool DirectionPanelSpec(FramePanel panel, DirectionWindow* window, PanelSpec* spec) {
    if (panel == kInfoPanel) {
        spec->controls = InfoControls();
        spec->width = kInfoWidth;
        spec->height = kInfoHeight;
        spec->fill = [window] { FillDirectionInfoPanel(window); };
        return true;
    }
    if (panel == kAttributesPanel) {
        spec->controls = AttributesControls();
        spec->width = kAttributesWidth;
        spec->height = kAttributesHeight;
        spec->fill = [window] { UpdateDirectionPanel(window); };
        return true;
    }
    return false;
}

// Null brings the standard dialog back.
void SetDirectionColorChooser(DirectionColorChooser chooser) { g_chooser = chooser; }

// The window is not used: all that is shown comes from the choreography, the point selection and
// the tool mode, so a null window does no harm here.
void FillDirectionInfoPanel(DirectionWindow*) {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    Choreography& c = GetChoreography();
    SetEditBoxText(panel, IDC_DIR_PATH_NAME, c.currentPath ? c.currentPath->name.Text() : " ");
    SetDlgButtonCheck(panel, IDC_DIRECTION_LIMIT_X, (c.displayFlags & kDirectionLimitX) ? 1 : 0);
    SetDlgButtonCheck(panel, IDC_DIRECTION_LIMIT_Y, (c.displayFlags & kDirectionLimitY) ? 1 : 0);
    SetDlgButtonCheck(panel, IDC_DIRECTION_LIMIT_Z, (c.displayFlags & kDirectionLimitZ) ? 1 : 0);
    ShowCurrentPointFields(panel);
    const int mode = GetToolMode();
    // 3, 5 and 10 are the tool modes that RunDirectionPanelCommand sets for these same three
    // buttons; the two places must agree, or a pressed tool would not show as pressed.
    SetDlgButtonCheck(panel, IDC_DIR_ALPHA, mode == 3 ? 1 : 0);
    SetDlgButtonCheck(panel, IDC_DIR_GAMMA, mode == 5 ? 1 : 0);
    SetDlgButtonCheck(panel, IDC_DIR_MAGNITUDE, mode == 10 ? 1 : 0);
}

void UpdateDirectionPanel(DirectionWindow* window) {
    HWND panel = OwnPanel(kAttributesPanel);
    if (!panel || !window) return;
    Choreography& c = GetChoreography();
    SceneItemChoice& choice = GetSceneItemChoice();
    ComboBoxResetContent(panel, IDC_DIR_ITEM_TYPE);
    // The kind names are consecutive strings, so their order in the resources must be that of the
    // kinds. Selecting an entry by program sends no CBN_SELCHANGE, so the refill does not come
    // back as a command.
    for (int k = 0; k < kSceneItemKinds; ++k) ComboBoxAddString(panel, IDC_DIR_ITEM_TYPE, ResourceText(IDS_DIR_ITEM_KIND_FIRST + k));
    ComboBoxSetCurSel(panel, IDC_DIR_ITEM_TYPE, choice.kind);
    // Taken before the item list is selected below, because for lights and figures this call may
    // correct choice.index.
    ChannelSet* set = ChosenSet();
    ComboBoxResetContent(panel, IDC_DIR_ITEM);
    for (ChannelSet* s : ListSceneItems(&c, choice.kind)) ComboBoxAddString(panel, IDC_DIR_ITEM, s->name.Text());
    ComboBoxSetCurSel(panel, IDC_DIR_ITEM, set ? choice.index : -1);
    const PropertyBar bar = set ? BarOfItemKind(choice.kind) : kBarNone;
    // The layout comes before the values: Windows limits a scroll position to the bar's range, so
    // a position set under the previous range could be cut short.
    LayoutBar(panel, bar);
    if (set) FillBar(panel, bar, set, window->GetCurrentFrame());
}

void RefreshDirectionPanels() {
    Window* active = GetActiveChildWindow();
    // The kind test is what makes the cast below valid; with another kind of window in front, the
    // panels belong to that one and are left alone.
    if (!active || active->Kind() != kKindDirection) return;
    auto* window = static_cast<DirectionWindow*>(active);
    FillDirectionTopBar(window);
    FillDirectionToolsPanel();
    FillDirectionInfoPanel(window);
    UpdateDirectionPanel(window);
}

void SelectItemType(DirectionWindow* window, int kind) {
    // A kind outside the list is ignored and the choice stays. A valid one starts at its first
    // item, as the old index means nothing in another list.
    if (kind < 0 || kind >= kSceneItemKinds) return;
    GetSceneItemChoice().kind = kind;
    SelectItem(window, 0);
}

void SelectItem(DirectionWindow* window, int index) {
    Choreography& c = GetChoreography();
    // Must come before the refill: for lights and figures ChosenSet takes the index from the
    // scene's current one, so an index that was merely stored would be overwritten.
    SelectSceneItem(&c, &GetSceneItemChoice(), index);
    UpdateDirectionPanel(window);
    // A light or figure chosen here is the one the views and the other commands act on.
    if (window) window->RedrawAll(0);
}

// The index is not checked here: from the first item this passes -1 on to SelectSceneItem.
void SelectPreviousItem(DirectionWindow* window) { SelectItem(window, GetSceneItemChoice().index - 1); }
void SelectNextItem(DirectionWindow* window) { SelectItem(window, GetSceneItemChoice().index + 1); }

void ShowItemOfCurrentPath(DirectionWindow* window) {
    Choreography& c = GetChoreography();
    // Works on a copy, so a path with nothing riding on it leaves the panel on the item it was
    // showing.
    SceneItemChoice choice = GetSceneItemChoice();
    if (ChooseItemOnPath(&c, c.currentPath, &choice)) {
        GetSceneItemChoice() = choice;
        SelectSceneItem(&c, &GetSceneItemChoice(), choice.index);
    }
    UpdateDirectionPanel(window);
}

// True means the id belongs to these panels, even when the panel is closed or the notification is
// of no interest and nothing was done; false leaves the command to other handlers.
bool RunDirectionPanelCommand(DirectionWindow* window, DlgMessage* message) {
    const int id = message->CommandId();
    const bool changed = message->IsEditValueChanged();
    HWND info = OwnPanel(kInfoPanel), attributes = OwnPanel(kAttributesPanel);
    Choreography& c = GetChoreography();
    // The ids of the property rows come from the field table, so they are looked up first and need
    // no cases in the switch.
    if (const PropertyField* f = FindPropertyField(id)) {
        if (!attributes) return true;
        // A scroll bar speaks only through the window's translation of its scroll messages.
        if (id == f->scrollId) {
            ScrollCommand(window, attributes, *f, message);
        } else if (id == f->editId && changed) {
            FieldCommand(window, attributes, *f);
        }
        return true;
    }
    switch (id) {
        case IDC_DIR_PATH_NAME:
            if (changed && info) RenamePathCommand(window, info);
            return true;
        case IDC_DIRECTION_LIMIT_X:
        case IDC_DIRECTION_LIMIT_Y:
        case IDC_DIRECTION_LIMIT_Z:
            AxisLimitCommand(window, id);
            return true;
        case IDC_DIR_POINT_X:
        case IDC_DIR_POINT_Y:
        case IDC_DIR_POINT_Z:
        case IDC_DIR_ALPHA_FIELD:
        case IDC_DIR_GAMMA_FIELD:
        case IDC_DIR_MAGNITUDE_FIELD:
            if (changed) PointFieldCommand(window, info, id);
            return true;
        case IDC_DIR_ALPHA:
        case IDC_DIR_GAMMA:
        case IDC_DIR_MAGNITUDE:
            SetToolMode(id == IDC_DIR_ALPHA ? 3 : id == IDC_DIR_GAMMA ? 5 : 10);
            FillDirectionInfoPanel(window);
            return true;
        case IDC_DIR_ITEM_TYPE:
        case IDC_DIR_ITEM:
            if (message->NotifyCode() == CBN_SELCHANGE && attributes) {
                // The index is read before anything else, since selecting an item rebuilds both
                // lists. The focus then goes to the frame, because a focused list would keep
                // taking the arrow keys. A negative index means nothing is selected.
                const int index = ComboBoxGetCurSel(attributes, id);
                SetFocus(GetFrameWindow());
                if (index < 0) return true;
                if (id == IDC_DIR_ITEM_TYPE) {
                    SelectItemType(window, index);
                } else {
                    SelectItem(window, index);
                }
            }
            return true;
        case IDC_DIR_LIGHT_NAME:
            if (changed && attributes) RenameLightCommand(window, attributes);
            return true;
        case IDC_DIR_LIGHT_SUN:
        case IDC_DIR_LIGHT_BULB:
        case IDC_DIR_LIGHT_SPOT:
        case IDC_DIR_LIGHT_KLIEG:
        case IDC_DIR_LIGHT_SHADOWS:
            if (attributes) LightTypeCommand(window, attributes, id);
            return true;
        case IDC_DIR_LIGHT_SET_COLOR:
            // The kind is tested first because the chosen set may belong to a camera, figure or
            // target, whose channels at these places are not colours.
            if (GetSceneItemChoice().kind == kItemLight) ColourCommand(window, ChosenSet(), kLightRed);
            return true;
        case IDC_DIR_BACKGROUND_COLOR:
            ColourCommand(window, c.camera, 6);
            return true;
        // The swatches only display a colour; a click on one is taken here and does nothing.
        case IDC_DIR_LIGHT_SWATCH:
        case IDC_DIR_BACKGROUND_SWATCH:
            return true;
        case IDC_DIRECTION_DRAW_HIDE:
        case IDC_DIRECTION_DRAW_BOUND:
        case IDC_DIRECTION_DRAW_VECTOR:
        case IDC_DIRECTION_DRAW_CURVED:
        case IDC_DIR_FIGURE_MODE5:
        case IDC_DIR_TRACK_NORMAL:
        case IDC_DIR_TRACK_BEND:
        case IDC_DIR_TRACK_TARGET:
        case IDC_DIR_TRACK_NONE:
            FigureModeCommand(window, attributes, id, Alternative(message));
            return true;
        default:
            return false;
    }
}

void DrawDirectionPanelItem(DlgMessage* message) {
    const int id = message->DrawItemControlId();
    if (id != IDC_DIR_LIGHT_SWATCH && id != IDC_DIR_BACKGROUND_SWATCH) return;
    Choreography& c = GetChoreography();
    Window* active = GetActiveChildWindow();
    // The colours can be animated, so the swatch shows the one at the active Direction window's
    // frame, or at frame 1 when another kind of window is in front.
    const float frame = active && active->Kind() == kKindDirection ? static_cast<DirectionWindow*>(active)->GetCurrentFrame()
                                                                    : 1.0f;
    ChannelSet* set = id == IDC_DIR_LIGHT_SWATCH ? (c.currentLight ? c.currentLight->set : nullptr) : c.camera;
    if (!set) return;
    // The first channel must match the one ColourCommand is given for the same colour, 6 for the
    // background, or the swatch would show something other than what the chooser sets.
    DrawColorSwatch(message->window, id, ColourOf(set, id == IDC_DIR_LIGHT_SWATCH ? kLightRed : 6, frame));
}
