// The Direction window's Info and Attributes panels under Wine's null driver, on the parade
// fixture (three lights Key, Fill and Back, the walker and the robot on their paths): every
// property bar field typed at a frame keys its channels there (the saved scene against a
// golden file), the scroll bars, the light type and shadow buttons, the colour chooser
// confirmed and cancelled, the item lists, the path and light names, the figure draw and
// tracking buttons and the axis limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "choreography/choreography_file.h"
#include "choreography/direction_settings.h"
#include "choreography/property_bars.h"
#include "choreography/win32/direction_panels.h"
#include "choreography/win32/direction_window.h"
#include "choreography/win32/tests/parade_scene.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/frame_commands.h"
#include "testing/gui/settings_file.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/input_state.h"
#include "model/channel/channel_eval.h"
#include "resources/direction_ids.h"
#include "resources/direction_panel_ids.h"
#include "skeletal/action.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// What the colour chooser answers: the colour it gives, or a cancel.
COLORREF g_chosen = 0;
bool g_confirm = true;
int g_chooserCalls = 0;
int StubChooser(COLORREF* colour) {
    ++g_chooserCalls;
    if (!g_confirm) return 0;
    *colour = g_chosen;
    return 1;
}

class DirectionPanels : public ParadeTest {
protected:
    void SetUp() override {
        CopyParade(dir);
        SetPanelFlag(kInfoPanel, 1);
        SetPanelFlag(kAttributesPanel, 1);
        SetDirectionColorChooser(StubChooser);
        g_chooserCalls = 0;
        OpenParade(dir);
        PumpMessages();
        ASSERT_NE(Info(), nullptr);
        ASSERT_NE(Attributes(), nullptr);
    }
    void TearDown() override {
        SetDirectionColorChooser(nullptr);
        c.drawnFrame = 0;  // the next test's scene opens at its first frame
        ParadeTest::TearDown();
    }
    static HWND Info() { return GetPanelWindow(kInfoPanel); }
    static HWND Attributes() { return GetPanelWindow(kAttributesPanel); }
    static HWND Control(HWND panel, int id) { return FindDlgControl(panel, id); }

    void SetFrame(float frame) {
        FindDirectionWindow()->SetCurrentFrame(frame);
        RefreshDirectionPanels();
    }
    // A choice in one of the item lists, as the list reports it.
    void Choose(int id, int index) {
        HWND list = Control(Attributes(), id);
        ASSERT_NE(list, nullptr);
        ComboBoxSetCurSel(Attributes(), id, index);
        SendMessageA(Attributes(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        PumpMessages();
    }
    // Text typed into a field, then the focus moved away: the field reports the change.
    void Type(HWND panel, int id, const char* text) {
        HWND field = Control(panel, id);
        ASSERT_NE(field, nullptr) << id;
        SetWindowTextA(field, text);
        SendMessageA(panel, WM_COMMAND, MAKEWPARAM(id, kEditValueChanged), reinterpret_cast<LPARAM>(field));
        PumpMessages();
    }
    // A click on a draw button (the right button for its other use).
    void Click(HWND panel, int id, bool right = false) {
        HWND button = Control(panel, id);
        ASSERT_NE(button, nullptr) << id;
        SendMessageA(button, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, 0, MAKELPARAM(3, 3));
        SendMessageA(button, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
        PumpMessages();
    }
    void Scroll(int id, int code, int thumb = 0) {
        HWND bar = Control(Attributes(), id);
        ASSERT_NE(bar, nullptr) << id;
        SendMessageA(Attributes(), WM_HSCROLL, MAKEWPARAM(code, thumb), reinterpret_cast<LPARAM>(bar));
        PumpMessages();
    }
    std::string Text(HWND panel, int id) {
        char text[260] = {};
        GetWindowTextA(Control(panel, id), text, sizeof text);
        return text;
    }
    bool Shown(int id) { return IsWindowVisible(Control(Attributes(), id)) != FALSE; }
    bool Checked(HWND panel, int id) { return GetDlgButtonCheck(panel, id) != 0; }
    SceneLight* LightNamed(const char* name) {
        for (SceneLight* l = c.lights; l; l = l->next)
            if (l->set && l->set->name == name) return l;
        return nullptr;
    }
};

TEST_F(DirectionPanels, EveryFieldKeysItsChannelsAtTheFrame) {
    const struct {
        float frame;
        int kind, item, field;
        const char* typed;
        std::vector<short> channels;
        float value;
    } rows[] = {
        {10, kItemLight, 1, IDC_DIR_LIGHT_RED, "12.5", {1}, 12.5f},
        {10, kItemLight, 1, IDC_DIR_LIGHT_GREEN, "1", {2}, 1},
        {10, kItemLight, 1, IDC_DIR_LIGHT_BLUE, "2.25", {3}, 2.25f},
        {10, kItemLight, 1, IDC_DIR_LIGHT_INTENSITY, "250", {4}, 250},
        {10, kItemLight, 1, IDC_DIR_LIGHT_WIDTH, "45", {5}, 45},
        {10, kItemLight, 1, IDC_DIR_LIGHT_DISTANCE, "900", {6}, 900},
        {10, kItemLight, 1, IDC_DIR_LIGHT_FOCAL, "55", {8}, 55},
        {5, kItemCamera, 0, IDC_DIR_CAMERA_EASE, "20", {0}, 20},
        {5, kItemCamera, 0, IDC_DIR_CAMERA_FOCAL, "35", {1}, 35},
        {5, kItemCamera, 0, IDC_DIR_CAMERA_APERTURE, "8", {2}, 8},
        {5, kItemCamera, 0, IDC_DIR_CAMERA_ROLL, "15", {3}, 15},
        {5, kItemCamera, 0, IDC_DIR_CAMERA_PAN, "-30", {4}, -30},
        {5, kItemCamera, 0, IDC_DIR_CAMERA_TILT, "12", {5}, 12},
        {5, kItemCamera, 0, IDC_DIR_CAMERA_STEREO, "6.5", {11}, 6.5f},
        {5, kItemCamera, 0, IDC_DIR_CAMERA_FOG, "5000", {9}, 5000},
        {5, kItemCamera, 0, IDC_DIR_CAMERA_AMBIANCE, "-20", {10}, -20},
        {7, kItemFigure, 1, IDC_DIR_FIGURE_EASE, "40", {0}, 40},
        {7, kItemFigure, 1, IDC_DIR_FIGURE_SCALE, "150", {1, 2, 3}, 150},
        {7, kItemFigure, 1, IDC_DIR_FIGURE_ROLL, "90", {4}, 90},
        {7, kItemFigure, 1, IDC_DIR_FIGURE_TILT, "-45", {5}, -45},
        {7, kItemFigure, 1, IDC_DIR_FIGURE_SWIVEL, "30", {6}, 30},
        {3, kItemCameraTarget, 0, IDC_DIR_TARGET_EASE, "60", {0}, 60},
    };
    for (const auto& row : rows) {
        SetFrame(row.frame);
        Choose(IDC_DIR_ITEM_TYPE, row.kind);
        Choose(IDC_DIR_ITEM, row.item);
        ASSERT_TRUE(Shown(row.field)) << row.field;
        ChannelSet* set = ListSceneItems(&c, row.kind)[size_t(row.item)];
        const float before = GetChannelValue(set, row.channels[0], 1.0f);
        c.changed = false;
        Type(Attributes(), row.field, row.typed);
        for (short ch : row.channels) {
            EXPECT_TRUE(HasKeyAtFrame(set, ch, short(row.frame))) << row.field << " channel " << ch;
            EXPECT_EQ(GetChannelValue(set, ch, row.frame), row.value) << row.field << " channel " << ch;
        }
        if (!HasKeyAtFrame(set, row.channels[0], 1)) {
            EXPECT_EQ(GetChannelValue(set, row.channels[0], 1.0f), before) << row.field << " frame 1";
        }
        EXPECT_TRUE(c.changed) << row.field;
        // The field shows the value again in its own format.
        const PropertyField* f = FindPropertyField(row.field);
        char shown[32];
        std::snprintf(shown, sizeof shown, f->format, double(row.value));
        EXPECT_EQ(Text(Attributes(), row.field), shown) << row.field;
    }
    // Text that is no number keys nothing and the field shows the value again.
    SetFrame(12);
    Choose(IDC_DIR_ITEM_TYPE, kItemCamera);
    Type(Attributes(), IDC_DIR_CAMERA_FOCAL, "wide");
    EXPECT_FALSE(HasKeyAtFrame(c.camera, 1, 12));
    EXPECT_EQ(Text(Attributes(), IDC_DIR_CAMERA_FOCAL), "35.0");
    ExpectSaved("bars.cho");
}

TEST_F(DirectionPanels, ScrollBarsKeyTheirChannelsWithinTheirRanges) {
    SetFrame(4);
    Choose(IDC_DIR_ITEM_TYPE, kItemLight);
    Choose(IDC_DIR_ITEM, 0);
    SceneLight* key = c.currentLight;
    const float start = GetChannelValue(key->set, kLightIntensity, 4);
    Scroll(IDC_DIR_LIGHT_INTENSITY + 1, SB_PAGERIGHT);
    EXPECT_EQ(GetChannelValue(key->set, kLightIntensity, 4), std::trunc(start) + 10);
    Scroll(IDC_DIR_LIGHT_INTENSITY + 1, SB_LINELEFT);
    EXPECT_EQ(GetChannelValue(key->set, kLightIntensity, 4), std::trunc(start) + 9);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f", double(std::trunc(start) + 9));
    EXPECT_EQ(Text(Attributes(), IDC_DIR_LIGHT_INTENSITY), shown);
    // The thumb dragged past the end stops at the range's end; the end of scrolling keys nothing.
    Scroll(IDC_DIR_LIGHT_RED + 1, SB_THUMBTRACK, 300);
    EXPECT_EQ(GetChannelValue(key->set, kLightRed, 4), 255);
    Scroll(IDC_DIR_LIGHT_RED + 1, SB_LEFT);
    EXPECT_EQ(GetChannelValue(key->set, kLightRed, 4), 0);
    EXPECT_EQ(GetScrollPos(Control(Attributes(), IDC_DIR_LIGHT_RED + 1), SB_CTL), 0);
    SetFrame(6);
    Scroll(IDC_DIR_LIGHT_RED + 1, SB_ENDSCROLL);
    EXPECT_FALSE(HasKeyAtFrame(key->set, kLightRed, 6));
    // The figure's Scale bar keys the three scale channels.
    Choose(IDC_DIR_ITEM_TYPE, kItemFigure);
    Choose(IDC_DIR_ITEM, 0);
    Scroll(IDC_DIR_FIGURE_SCALE + 1, SB_THUMBPOSITION, 250);
    for (short ch : {kFigXScale, kFigYScale, kFigZScale}) EXPECT_EQ(GetChannelValue(c.currentFigure->set, ch, 6), 250);
}

TEST_F(DirectionPanels, LightTypeAndShadowButtons) {
    SetFrame(8);
    Choose(IDC_DIR_ITEM_TYPE, kItemLight);
    Choose(IDC_DIR_ITEM, 2);
    ChannelSet* back = c.currentLight->set;
    ASSERT_EQ(back->name, "Back");
    const struct {
        int button;
        float type;
        int checked;
        bool shadows;
    } steps[] = {
        {IDC_DIR_LIGHT_SPOT, 2, IDC_DIR_LIGHT_SPOT, true},     {IDC_DIR_LIGHT_SHADOWS, 6, IDC_DIR_LIGHT_SPOT, false},
        {IDC_DIR_LIGHT_KLIEG, 7, IDC_DIR_LIGHT_KLIEG, false},  {IDC_DIR_LIGHT_SHADOWS, 3, IDC_DIR_LIGHT_KLIEG, true},
        {IDC_DIR_LIGHT_SUN, 0, IDC_DIR_LIGHT_SUN, true},
    };
    for (const auto& s : steps) {
        Click(Attributes(), s.button);
        EXPECT_EQ(GetChannelValue(back, kLightType, 8), s.type) << s.button;
        for (int id = IDC_DIR_LIGHT_SUN; id <= IDC_DIR_LIGHT_KLIEG; ++id)
            EXPECT_EQ(Checked(Attributes(), id), id == s.checked) << s.button << " shows " << id;
        EXPECT_EQ(Checked(Attributes(), IDC_DIR_LIGHT_SHADOWS), s.shadows) << s.button;
    }
    EXPECT_TRUE(HasKeyAtFrame(back, kLightType, 8));
    EXPECT_FALSE(HasKeyAtFrame(back, kLightType, 9));
}

TEST_F(DirectionPanels, ColourChooserKeysOnlyWhenConfirmed) {
    SetFrame(15);
    Choose(IDC_DIR_ITEM_TYPE, kItemLight);
    Choose(IDC_DIR_ITEM, 1);
    ChannelSet* fill = c.currentLight->set;
    // Cancelled: not a key anywhere, the curves stay as they were.
    g_confirm = false;
    c.changed = false;
    Click(Attributes(), IDC_DIR_LIGHT_SET_COLOR);
    EXPECT_EQ(g_chooserCalls, 1);
    for (short ch : {kLightRed, kLightGreen, kLightBlue}) EXPECT_FALSE(HasKeyAtFrame(fill, ch, 15)) << ch;
    EXPECT_FALSE(c.changed);
    // Confirmed: the three colour channels keyed at the frame, the fields show them.
    g_confirm = true;
    g_chosen = RGB(200, 100, 50);
    Click(Attributes(), IDC_DIR_LIGHT_SET_COLOR);
    EXPECT_EQ(GetChannelValue(fill, kLightRed, 15), 200);
    EXPECT_EQ(GetChannelValue(fill, kLightGreen, 15), 100);
    EXPECT_EQ(GetChannelValue(fill, kLightBlue, 15), 50);
    EXPECT_EQ(Text(Attributes(), IDC_DIR_LIGHT_RED), "200.00");
    EXPECT_TRUE(c.changed);
    // The background colour is the camera's channels 6 to 8.
    Choose(IDC_DIR_ITEM_TYPE, kItemCamera);
    ASSERT_TRUE(Shown(IDC_DIR_BACKGROUND_COLOR));
    g_chosen = RGB(1, 2, 3);
    Click(Attributes(), IDC_DIR_BACKGROUND_COLOR);
    for (short ch = 6; ch <= 8; ++ch) EXPECT_EQ(GetChannelValue(c.camera, ch, 15), ch - 5) << ch;
    ExpectSaved("colours.cho");
}

TEST_F(DirectionPanels, ItemListsChooseTheBarAndTheCurrentObject) {
    Choose(IDC_DIR_ITEM_TYPE, kItemLight);
    std::vector<std::string> names;
    for (int i = 0; i < ComboBoxGetCount(Attributes(), IDC_DIR_ITEM); ++i) {
        char text[64] = {};
        SendMessageA(Control(Attributes(), IDC_DIR_ITEM), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        names.push_back(text);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Key", "Fill", "Back"}));
    Choose(IDC_DIR_ITEM, 2);
    EXPECT_EQ(c.currentLight, LightNamed("Back"));
    EXPECT_EQ(Text(Attributes(), IDC_DIR_LIGHT_NAME), "Back");
    const struct {
        int kind;
        int shown, hidden;
        int height;
    } bars[] = {
        {kItemCamera, IDC_DIR_CAMERA_FOG, IDC_DIR_LIGHT_NAME, 426},
        {kItemLight, IDC_DIR_LIGHT_FOCAL, IDC_DIR_FIGURE_EASE, 327},
        {kItemFigure, IDC_DIR_FIGURE_SWIVEL, IDC_DIR_TARGET_EASE, 254},
        {kItemCameraTarget, IDC_DIR_TARGET_EASE, IDC_DIR_CAMERA_EASE, 87},
        {kItemFigureTarget, IDC_DIR_ITEM, IDC_DIR_TARGET_EASE, 47},  // no figure has a target
    };
    for (const auto& b : bars) {
        Choose(IDC_DIR_ITEM_TYPE, b.kind);
        EXPECT_TRUE(Shown(b.shown)) << b.kind;
        EXPECT_FALSE(Shown(b.hidden)) << b.kind;
        RECT client;
        GetClientRect(Attributes(), &client);
        EXPECT_NEAR(client.bottom, b.height, 2) << b.kind;
    }
    // The figure list chooses the scene's current figure; a figure scaled unevenly shows a
    // blank, disabled Scale.
    Choose(IDC_DIR_ITEM_TYPE, kItemFigure);
    Choose(IDC_DIR_ITEM, 1);
    ASSERT_NE(c.currentFigure, nullptr);
    EXPECT_EQ(c.currentFigure, c.figures->next);
    ASSERT_EQ(SetChannelKey(c.currentFigure->set, kFigYScale, 1, 80), 1);
    RefreshDirectionPanels();
    EXPECT_EQ(Text(Attributes(), IDC_DIR_FIGURE_SCALE), " ");
    EXPECT_FALSE(IsWindowEnabled(Control(Attributes(), IDC_DIR_FIGURE_SCALE)));
    // [ and ] step through the items; stepping past either end comes back to the first.
    Choose(IDC_DIR_ITEM_TYPE, kItemLight);
    SelectNextItem(FindDirectionWindow());
    EXPECT_EQ(c.currentLight, LightNamed("Fill"));
    SelectPreviousItem(FindDirectionWindow());
    SelectPreviousItem(FindDirectionWindow());
    EXPECT_EQ(c.currentLight, LightNamed("Key"));
    // Choosing the path an object runs on shows that object.
    c.currentPath = c.currentFigure->set->path;
    ShowItemOfCurrentPath(FindDirectionWindow());
    EXPECT_EQ(GetSceneItemChoice().kind, kItemFigure);
    EXPECT_TRUE(Shown(IDC_DIR_FIGURE_EASE));
}

TEST_F(DirectionPanels, PathAndLightNamesAreTyped) {
    c.currentPath = c.paths;  // walkpath
    FillDirectionInfoPanel(FindDirectionWindow());
    EXPECT_EQ(Text(Info(), IDC_DIR_PATH_NAME), "walkpath");
    const struct {
        std::string typed;
        std::string name;
        std::vector<int> boxes;
    } rows[] = {
        {"  stroll ", "stroll", {}},
        {"robotpath", "robotpath0", {206}},
        {"", "robotpath0", {}},
        {"robotpath0", "robotpath0", {}},
        // The scene file keeps a name on a line of 255 bytes: the name is what reads back.
        {std::string(300, 'p'), std::string(255, 'p'), {}},
        {"robotpath0", "robotpath0", {}},
    };
    for (const auto& row : rows) {
        seam.boxes.clear();
        Type(Info(), IDC_DIR_PATH_NAME, row.typed.c_str());
        EXPECT_EQ(std::string(c.paths->name.Text()), row.name) << row.typed;
        EXPECT_EQ(Text(Info(), IDC_DIR_PATH_NAME), row.name) << row.typed;
        EXPECT_EQ(seam.BoxIds(), row.boxes) << row.typed;
    }
    // The figure on the path finds it under its new name when the scene is read back.
    EXPECT_EQ(c.figures->set->path, c.paths);
    // With no current path there is nothing to rename.
    c.currentPath = nullptr;
    FillDirectionInfoPanel(FindDirectionWindow());
    EXPECT_EQ(Text(Info(), IDC_DIR_PATH_NAME), " ");
    seam.boxes.clear();
    Type(Info(), IDC_DIR_PATH_NAME, "nowhere");
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{IDS_FIRST_ADD_A_PATH});
    EXPECT_EQ(Text(Info(), IDC_DIR_PATH_NAME), " ");

    // A light's name; its target takes the name too.
    Choose(IDC_DIR_ITEM_TYPE, kItemLight);
    Choose(IDC_DIR_ITEM, 0);
    ASSERT_NE(AddLightTarget(c.currentLight), nullptr);
    Type(Attributes(), IDC_DIR_LIGHT_NAME, "Sunrise");
    EXPECT_EQ(c.lights->set->name, "Sunrise");
    EXPECT_EQ(c.lights->set->target->name, "Sunrise Target");
    // A fixed light keeps the name of its segment: shown, not editable.
    c.lights->next->set->name = "hull.LIT";
    Choose(IDC_DIR_ITEM, 1);
    EXPECT_EQ(Text(Attributes(), IDC_DIR_LIGHT_NAME), "hull.LIT");
    EXPECT_FALSE(IsWindowEnabled(Control(Attributes(), IDC_DIR_LIGHT_NAME)));
    c.lights->next->set->name = "Fill";
    ExpectSaved("names.cho");
}

TEST_F(DirectionPanels, FigureDrawAndTrackingButtons) {
    Choose(IDC_DIR_ITEM_TYPE, kItemFigure);
    Choose(IDC_DIR_ITEM, 1);
    FigureNode* robot = c.currentFigure;
    FigureNode* walker = c.figures;
    walker->drawMode = 3;
    // Bound twice comes back to no mode; the button shows it.
    Click(Attributes(), IDC_DIRECTION_DRAW_BOUND);
    EXPECT_EQ(robot->drawMode, 2);
    EXPECT_TRUE(Checked(Attributes(), IDC_DIRECTION_DRAW_BOUND));
    Click(Attributes(), IDC_DIRECTION_DRAW_BOUND);
    EXPECT_EQ(robot->drawMode, 0);
    EXPECT_FALSE(Checked(Attributes(), IDC_DIRECTION_DRAW_BOUND));
    EXPECT_EQ(walker->drawMode, 3);
    // The right button sets every figure's mode.
    Click(Attributes(), IDC_DIRECTION_DRAW_VECTOR, true);
    EXPECT_EQ(robot->drawMode, 1);
    EXPECT_EQ(walker->drawMode, 1);
    Click(Attributes(), IDC_DIRECTION_DRAW_HIDE);
    EXPECT_EQ(robot->drawMode, kDrawHidden);
    EXPECT_TRUE(Checked(Attributes(), IDC_DIRECTION_DRAW_HIDE));
    const struct {
        int button;
        int tracking;
    } tracks[] = {{IDC_DIR_TRACK_BEND, kTrackBend},
                  {IDC_DIR_TRACK_TARGET, kTrackTarget},
                  {IDC_DIR_TRACK_NONE, kTrackNone},
                  {IDC_DIR_TRACK_NORMAL, kTrackNormal}};
    for (const auto& t : tracks) {
        Click(Attributes(), t.button);
        EXPECT_EQ(robot->tracking, t.tracking) << t.button;
        EXPECT_TRUE(Checked(Attributes(), t.button)) << t.button;
    }
    // No figure chosen: the message, and nothing changes.
    c.currentFigure = nullptr;
    seam.boxes.clear();
    Click(Attributes(), IDC_DIRECTION_DRAW_CURVED);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{245});
    EXPECT_EQ(robot->drawMode, kDrawHidden);
}

TEST_F(DirectionPanels, AxisLimitButtonsFlipTheirFlags) {
    const std::int32_t before = c.displayFlags;
    const struct {
        int button;
        std::int32_t bit;
    } rows[] = {{IDC_DIRECTION_LIMIT_X, kDirectionLimitX},
                {IDC_DIRECTION_LIMIT_Y, kDirectionLimitY},
                {IDC_DIRECTION_LIMIT_Z, kDirectionLimitZ}};
    for (const auto& r : rows) {
        Click(Info(), r.button);
        EXPECT_EQ(c.displayFlags & r.bit, (before ^ r.bit) & r.bit) << r.button;
        EXPECT_EQ(Checked(Info(), r.button), (c.displayFlags & r.bit) != 0) << r.button;
        Click(Info(), r.button);
        EXPECT_EQ(c.displayFlags & r.bit, before & r.bit) << r.button;
    }
}

}  // namespace
