// The Direction window's command and key tables under Wine's null driver: each row posts a
// command id (or presses a key with its modifiers) to a Direction window on the parade
// fixture and checks the scene, the tool mode and the messages the user was shown. A part
// of the window that brings new commands adds its rows to the table below.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/path_selection.h"
#include "choreography/win32/direction_bars.h"
#include "choreography/win32/direction_commands.h"
#include "choreography/win32/direction_window.h"
#include "choreography/win32/tests/parade_scene.h"
#include "foundation/frame/frame_commands.h"
#include "testing/gui/damaged_movies.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/movie_window.h"
#include "testing/gui/settings_file.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window_registry.h"
#include "resources/direction_ids.h"
#include "testing/gui/test_windows.h"
#include "testing/test_dib.h"
#include "foundation/util/file_io.h"
#include "foundation/views/snapshots.h"
#include "choreography/direction_settings.h"
#include "choreography/path_editing.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/global_settings.h"
#include "imaging/avi_file.h"
#include "imaging/movie_frames.h"
#include "imaging/win32/movie_writer.h"
#include "imaging/win32/movie_playback.h"
#include "imaging/win32/movie_player.h"
#include "imaging/win32/movie_window.h"

#include "foundation/windows/dialog_controls.h"
#include "resources/channel_ids.h"
#include "resources/character_ids.h"
#include "resources/dynamics_ids.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "testing/ffmpeg_movies.h"
#include "testing/other_run.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

class DirectionCommands : public ParadeTest {
public:
    using ParadeTest::c;
    using ParadeTest::dir;
    using ParadeTest::seam;
    // What the tests of this suite posted, for the check that every row of the window's
    // tables has a case.
    static std::set<int> posted;
    static std::set<std::pair<int, std::uint32_t>> pressed;
    static int testsRun;

    void SetUp() override {
        ++testsRun;
        CopyParade(dir);
        Open();
    }
    void Key(int key, std::uint32_t modifiers = 0) {
        pressed.insert({key, modifiers});
        ParadeTest::Key(key, modifiers);
    }
    void Open() {
        OpenParade(dir);
        // Drawn once, as the user sees it before the first key.
        Pump();
        SetToolMode(kDirectionToolEdit);
        SetInputStateWord(0);
        seam.boxes.clear();
    }
    void TearDown() override {
        if (IsHelpMode()) EndHelpMode();
        ParadeTest::TearDown();
    }
    DirectionWindow* W() { return FindDirectionWindow(); }
    void Pump() { PumpMessages(); }
    // A command as a menu item or a button sends it; `code` 1 is a right click on a button.
    void Command(int id, int code = 0) {
        posted.insert(id);
        SendMessageA(W()->Handle(), WM_COMMAND, MAKEWPARAM(id, code), 0);
        Pump();
    }
    // Render > Play Animation... of the file at `path`, chosen in its file dialog; where `settle`,
    // once the command's window read the movie (it stands or said why not).
    void PlayAnimation(const std::string& path, bool settle = true) {
        std::string name = path;
        for (char& ch : name)
            if (ch == '/') ch = '\\';
        DriveDialogs({{"Open Animation",
                       [&](HWND d) {
                           SetDlgItemTextA(d, 1152, name.c_str());
                           DialogCommand(d, IDOK);
                       }}},
                     [&] { Command(CMD_DIRECTION_PLAY_MOVIE); });
        // (The movie window stands, or says why not, once its reader read the movie.)
        if (settle) FinishMovieReadsForTests();
    }
    int Selected() {
        int n = 0;
        for (SelectionNode* s = GetPathEditState().selection; s; s = s->next) ++n;
        return n;
    }
    Path* PathNamed(const char* name) { return FindPathByName(String(name), c.paths); }
    int Windows(std::uint16_t kind) {
        int n = 0;
        for (WindowNode* node = *WindowListHead(); node; node = node->next)
            if (node->window && node->window->Kind() == kind) ++n;
        return n;
    }
};

std::set<int> DirectionCommands::posted;
std::set<std::pair<int, std::uint32_t>> DirectionCommands::pressed;
int DirectionCommands::testsRun = 0;

struct Row {
    const char* name;
    std::function<void(DirectionCommands&)> act;
    std::function<void(DirectionCommands&)> check;
};

void RunRows(DirectionCommands& t, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        t.TearDown();
        t.Open();
        row.act(t);
        row.check(t);
    }
}

// The tool a row leaves the window in, and its status hint.
std::function<void(DirectionCommands&)> ToolIs(int mode) {
    return [mode](DirectionCommands& t) {
        EXPECT_EQ(GetToolMode(), mode);
        std::string hint;
        t.W()->GetToolHint(&hint);
        EXPECT_EQ(hint, ResourceText(400 + mode));
        EXPECT_TRUE(t.seam.boxes.empty());
    };
}

TEST_F(DirectionCommands, ToolButtonsAndTheirKeys) {
    using T = DirectionCommands;
    RunRows(*this, {
        {"Zoom button", [](T& t) { t.Command(IDC_DIRECTION_ZOOM); }, ToolIs(kDirectionToolZoom)},
        {"Move button", [](T& t) { t.Command(IDC_DIRECTION_MOVE); }, ToolIs(kDirectionToolMove)},
        {"Turn button", [](T& t) { t.Command(IDC_DIRECTION_TURN); }, ToolIs(kDirectionToolTurn)},
        {"Quick button", [](T& t) { t.Command(IDC_DIRECTION_PREVIEW); }, ToolIs(kDirectionToolPreview)},
        {"Enter ends the Preview tool",
         [](T& t) {
             t.Command(IDC_DIRECTION_PREVIEW);
             t.Key(VK_RETURN);
         },
         ToolIs(kDirectionToolEdit)},
        {"Render button", [](T& t) { t.Command(IDC_DIRECTION_RENDER); }, ToolIs(kDirectionToolRender)},
        {"the tilde presses Render", [](T& t) { t.Key(0x7E); }, ToolIs(kDirectionToolRender)},
        {"Edit button after Zoom",
         [](T& t) {
             t.Command(IDC_DIRECTION_ZOOM);
             t.Command(IDC_DIRECTION_EDIT);
         },
         ToolIs(kDirectionToolEdit)},
        {"Z presses Zoom", [](T& t) { t.Key('Z'); }, ToolIs(kDirectionToolZoom)},
        {"M presses Move", [](T& t) { t.Key('M'); }, ToolIs(kDirectionToolMove)},
        {"T presses Turn", [](T& t) { t.Key('T'); }, ToolIs(kDirectionToolTurn)},
        {"Q presses Preview", [](T& t) { t.Key('Q'); }, ToolIs(kDirectionToolPreview)},
        {"the back quote presses Render", [](T& t) { t.Key(VK_OEM_3); }, ToolIs(kDirectionToolRender)},
        {"Escape goes back to Edit", [](T& t) { t.Key('M'); t.Key(VK_ESCAPE); }, ToolIs(kDirectionToolEdit)},
        {"Enter ends the Render tool", [](T& t) { t.Key(VK_OEM_3); t.Key(VK_RETURN); }, ToolIs(kDirectionToolEdit)},
        {"A gives the temporary Add tool", [](T& t) { t.Key('A'); }, ToolIs(kDirectionToolAdd)},
        {"a left click on Add gives the temporary Add tool",
         [](T& t) { t.Command(IDC_DIRECTION_ADD); },
         [](T& t) {
             ToolIs(kDirectionToolAdd)(t);
             EXPECT_EQ(t.W()->WindowFlags() & 1u, 0u);
         }},
        {"a right click on Add gives the permanent Add tool",
         [](T& t) { t.Command(IDC_DIRECTION_ADD, 1); },
         [](T& t) {
             ToolIs(kDirectionToolAddPermanent)(t);
             EXPECT_EQ(t.W()->WindowFlags() & 1u, 1u);
             // The right button counted only while the command ran.
             EXPECT_EQ(GetInputStateWord() & kInputRight, 0u);
         }},
    });
}

// The top bar and the Tools panel: the view list turns the window, the frame field and the
// frame buttons move the scene's frame, the render range keeps whole frames in order, and the
// tool buttons show the tool the keys chose.
TEST_F(DirectionCommands, TheTopBarAndTheToolsPanelShowAndSetTheWindowsState) {
    HWND bar = DirectionTopBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(SendDlgItemMessageA(bar, IDC_DIRECTION_VIEW_LIST, CB_GETCOUNT, 0, 0), 9);
    EXPECT_EQ(SendDlgItemMessageA(bar, IDC_DIRECTION_VIEW_LIST, CB_GETCURSEL, 0, 0), W()->View().viewNumber);
    // Front chosen in the list.
    SendDlgItemMessageA(bar, IDC_DIRECTION_VIEW_LIST, CB_SETCURSEL, 0, 0);
    Command(IDC_DIRECTION_VIEW_LIST, CBN_SELCHANGE);
    EXPECT_EQ(W()->View().viewNumber, 0);
    char title[128] = {};
    GetWindowTextA(W()->Handle(), title, sizeof title);
    EXPECT_NE(std::string(title).find("[Front]"), std::string::npos) << title;
    // Keypad 1 turns the window to the camera, and the list follows.
    Key(VK_NUMPAD1);
    EXPECT_EQ(W()->View().viewNumber, kCameraView);
    EXPECT_EQ(SendDlgItemMessageA(bar, IDC_DIRECTION_VIEW_LIST, CB_GETCURSEL, 0, 0), kCameraView);
    // Frame 12 typed, then the next frame button.
    auto type = [&](int id, const char* text) {
        SetEditBoxText(bar, id, text);
        Command(id, kEditValueChanged);
    };
    type(IDC_DIRECTION_FRAME, "12");
    EXPECT_EQ(W()->GetCurrentFrame(), 12.0f);
    Command(CMD_DIRECTION_NEXT_FRAME);
    EXPECT_EQ(W()->GetCurrentFrame(), 13.0f);
    std::string shown;
    GetEditBoxString(bar, IDC_DIRECTION_FRAME, &shown);
    EXPECT_EQ(shown, "13");
    // Saved at frame 13 and opened again: the window comes back at its frame, and so does the
    // frame field.
    ASSERT_EQ(SaveChoreography(&c, String(dir.File("at13.cho").c_str())), 1);
    type(IDC_DIRECTION_FRAME, "1");
    ASSERT_EQ(OpenDirectionWindow(dir.File("at13.cho")), 0);
    bar = DirectionTopBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(W()->GetCurrentFrame(), 13.0f);
    GetEditBoxString(bar, IDC_DIRECTION_FRAME, &shown);
    EXPECT_EQ(shown, "13");
    // The render range: an end before the start is raised to it, a fraction cut.
    type(IDC_DIRECTION_RENDER_START, "5.7");
    type(IDC_DIRECTION_RENDER_END, "3");
    EXPECT_EQ(c.renderStart, 5.0f);
    EXPECT_EQ(c.renderEnd, 5.0f);
    // The Tools panel (Ctrl+T when it is closed): A checks Add, H checks Hide, Z the top bar's Zoom.
    if (!DirectionToolsPanel()) Key('T', kInputCtrl);
    HWND tools = DirectionToolsPanel();
    ASSERT_NE(tools, nullptr);
    Key('A');
    EXPECT_EQ(GetDlgButtonCheck(tools, IDC_DIRECTION_ADD), 1);
    EXPECT_EQ(GetDlgButtonCheck(tools, IDC_DIRECTION_EDIT), 0);
    Key('H');
    EXPECT_EQ(GetDlgButtonCheck(tools, IDC_DIRECTION_HIDE), 1);
    Key('Z');
    EXPECT_EQ(GetDlgButtonCheck(bar, IDC_DIRECTION_ZOOM), 1);
    EXPECT_EQ(GetDlgButtonCheck(tools, IDC_DIRECTION_ADD), 0);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(DirectionCommands, MenuCommandsAndKeysOnTheScene) {
    using T = DirectionCommands;
    RunRows(*this, {
        {"Select All (Ctrl+A) selects every path point",
         [](T& t) { t.Key('A', kInputCtrl); },
         [](T& t) {
             EXPECT_EQ(t.Selected(), 8);
             EXPECT_EQ(GetToolMode(), kDirectionToolEdit);
         }},
        {"Complement All (.) twice leaves nothing selected",
         [](T& t) {
             t.c.currentPath = t.PathNamed("walkpath");
             t.Key(VK_OEM_PERIOD);
             EXPECT_EQ(t.Selected(), 8);
             t.Key(VK_OEM_PERIOD);
         },
         [](T& t) { EXPECT_EQ(t.Selected(), 0); }},
        {"Complement Spline (,) and Group Connected (Tab) flip the current path",
         [](T& t) {
             t.c.currentPath = t.PathNamed("robotpath");
             t.Key(VK_OEM_COMMA);
             EXPECT_EQ(t.Selected(), 2);
             t.Key(VK_TAB);
         },
         [](T& t) { EXPECT_EQ(t.Selected(), 0); }},
        {"Complement Point (;) with no current point does nothing",
         [](T& t) { t.Key(VK_OEM_1); },
         [](T& t) {
             EXPECT_EQ(t.Selected(), 0);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
        {"Enter deselects all",
         [](T& t) {
             t.c.currentPath = t.PathNamed("walkpath");
             t.Command(CMD_DIRECTION_SELECT_ALL);
             t.Key(VK_RETURN);
         },
         [](T& t) { EXPECT_EQ(t.Selected(), 0); }},
        {"Delete on a point of a ridden path's end removes the point",
         [](T& t) {
             Path* walk = t.PathNamed("walkpath");
             AddToSelection(&GetPathEditState().selection, walk->spline->next, nullptr);
             t.Key(VK_DELETE);
         },
         [](T& t) {
             EXPECT_EQ(PathPoints(t.PathNamed("walkpath")).size(), 1u);
             EXPECT_TRUE(t.c.changed);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
        {"Delete of an occupied path's only point: This Path Is Occupied",
         [](T& t) {
             AddToSelection(&GetPathEditState().selection, t.PathNamed("campath")->spline, nullptr);
             t.Key('D');
         },
         [](T& t) {
             EXPECT_NE(t.PathNamed("campath"), nullptr);
             EXPECT_EQ(t.seam.BoxIds(), std::vector<int>{198});
         }},
        {"an arrow moves the selection one pixel, U undoes it",
         [](T& t) {
             ControlPoint* cp = t.PathNamed("robotpath")->spline;
             AddToSelection(&GetPathEditState().selection, cp, nullptr);
             t.Key(VK_RIGHT);
             // The Top view at a quarter: one pixel is four units along x.
             EXPECT_NEAR(cp->Position().x, -396.0f, 1e-3);
             EXPECT_NEAR(cp->Position().z, 300.0f, 1e-3);
             EXPECT_TRUE(t.c.changed);
             t.Key('U');
         },
         [](T& t) {
             EXPECT_NEAR(t.PathNamed("robotpath")->spline->Position().x, -400.0f, 1e-3);
             // Single undo: Ctrl+Z again changes nothing.
             t.Key('Z', kInputCtrl);
             EXPECT_NEAR(t.PathNamed("robotpath")->spline->Position().x, -400.0f, 1e-3);
         }},
        {"+ and - step the frame, never below 1; Shift+ goes to the last frame",
         [](T& t) {
             t.Key(VK_ADD);
             t.Key(VK_ADD);
             EXPECT_EQ(t.W()->GetCurrentFrame(), 3.0f);
             for (int i = 0; i < 4; ++i) t.Key(VK_SUBTRACT);
             EXPECT_EQ(t.W()->GetCurrentFrame(), 1.0f);
             t.Key(VK_ADD, kInputShift);
         },
         [](T& t) { EXPECT_EQ(t.W()->GetCurrentFrame(), float(t.c.length)); }},
        {"J flips the light cones, X hides every figure",
         [](T& t) {
             t.Key('J');
             t.Key('X');
         },
         [](T& t) {
             EXPECT_EQ(t.c.displayFlags & 0x80, 0u);
             for (FigureNode* f = t.c.figures; f; f = f->next) EXPECT_TRUE(f->drawMode & kDrawHidden);
         }},
        {"Shift+End flips the grid",
         [](T& t) {
             t.c.displayFlags &= ~0x200u;
             t.Key(VK_END, kInputShift);
         },
         [](T& t) { EXPECT_TRUE(t.c.displayFlags & 0x200u); }},
        {"Save of an untitled scene opens Save As, and its Cancel saves nothing",
         [](T& t) {
             t.c.filePath = String("untitled.cho");
             t.c.changed = true;
             const std::vector<std::string> dialogs =
                 RunWithDialogs([&] { t.Command(CMD_SAVE_CHOREOGRAPHY); });
             EXPECT_EQ(dialogs, std::vector<std::string>{"Save Choreography"});
         },
         [](T& t) {
             EXPECT_TRUE(t.c.changed);
             t.c.changed = false;
         }},
        {"Ctrl+P opens Direction Preferences",
         [](T& t) {
             const std::vector<std::string> dialogs = RunWithDialogs([&] { t.Key('P', kInputCtrl); });
             EXPECT_EQ(dialogs, std::vector<std::string>{"Direction Preferences"});
         },
         [](T& t) { EXPECT_TRUE(t.seam.boxes.empty()); }},
        {"New Window, then Close of one of the two asks nothing",
         [](T& t) {
             t.Command(CMD_DIRECTION_NEW_WINDOW);
             EXPECT_EQ(t.Windows(kKindDirection), 2);
             t.c.changed = true;
             t.Command(CMD_DIRECTION_CLOSE);
         },
         [](T& t) {
             EXPECT_EQ(t.Windows(kKindDirection), 1);
             EXPECT_TRUE(t.seam.boxes.empty());
             t.c.changed = false;
         }},
        {"in help mode a command shows its help instead and help mode ends",
         [](T& t) {
             t.Command(CMD_DIRECTION_HELP_MODE);
             EXPECT_TRUE(IsHelpMode());
             t.Command(CMD_DIRECTION_SELECT_ALL);
         },
         [](T& t) {
             EXPECT_EQ(t.seam.BoxIds(), std::vector<int>{294});
             EXPECT_FALSE(IsHelpMode());
             EXPECT_EQ(t.Selected(), 0);
         }},
    });
}

// The frame buttons and their keys from frame 10 of the 30-frame parade: one frame on or
// back, or the first or last frame with Shift.
TEST_F(DirectionCommands, FrameButtonsAndKeysStepTheScenesFrame) {
    struct Case {
        const char* name;
        int id;  // a button's command, or 0 for the key
        int key;
        std::uint32_t modifiers;
        float frame;
    } const cases[] = {
        {"< button", CMD_DIRECTION_PREVIOUS_FRAME, 0, 0, 9},
        {"> button", CMD_DIRECTION_NEXT_FRAME, 0, 0, 11},
        {"|< button", IDC_DIRECTION_FIRST_FRAME, 0, 0, 1},
        {">| button", IDC_DIRECTION_LAST_FRAME, 0, 0, 30},
        {"+ typed", 0, 0x2B, 0, 11},
        {"Shift and + typed", 0, 0x2B, kInputShift, 30},
        {"the = + key", 0, VK_OEM_PLUS, 0, 11},
        {"Shift and the = + key", 0, VK_OEM_PLUS, kInputShift, 30},
        {"keypad +", 0, VK_ADD, 0, 11},
        {"Shift and keypad +", 0, VK_ADD, kInputShift, 30},
        {"_ typed", 0, 0x5F, 0, 9},
        {"Shift and _ typed", 0, 0x5F, kInputShift, 1},
        {"the - _ key", 0, VK_OEM_MINUS, 0, 9},
        {"Shift and the - _ key", 0, VK_OEM_MINUS, kInputShift, 1},
        {"keypad -", 0, VK_SUBTRACT, 0, 9},
        {"Shift and keypad -", 0, VK_SUBTRACT, kInputShift, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        W()->SetCurrentFrame(10);
        if (k.id)
            Command(k.id);
        else
            Key(k.key, k.modifiers);
        EXPECT_EQ(W()->GetCurrentFrame(), k.frame);
        EXPECT_FALSE(c.changed);
        EXPECT_TRUE(seam.boxes.empty());
    }
}

// The keypad's digits: each turns the window to its view point and names it in the title.
TEST_F(DirectionCommands, KeypadDigitsTurnTheViewAndItsTitle) {
    struct Case {
        int key;
        int view;
        const char* title;
    } const cases[] = {
        {VK_NUMPAD0, 5, "DIRECTION: [Bottom] parade"},  {VK_NUMPAD1, 7, "DIRECTION: [Camera] parade"},
        {VK_NUMPAD2, 0, "DIRECTION: [Front] parade"},   {VK_NUMPAD3, 8, "DIRECTION: [Light] parade"},
        {VK_NUMPAD4, 2, "DIRECTION: [Left] parade"},    {VK_NUMPAD6, 3, "DIRECTION: [Right] parade"},
        {VK_NUMPAD7, 6, "DIRECTION: [Bird's Eye] parade"}, {VK_NUMPAD8, 1, "DIRECTION: [Back] parade"},
        {VK_NUMPAD5, 4, "DIRECTION: [Top] parade"},
    };
    for (const Case& k : cases) {
        Key(k.key);
        EXPECT_EQ(W()->View().viewNumber, k.view) << k.title;
        char title[128] = {};
        GetWindowTextA(W()->Handle(), title, sizeof title);
        EXPECT_STREQ(title, k.title);
    }
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_FALSE(c.changed);
    // With the bird's eye seen in perspective (Global Preferences), keypad 7 shows it from an
    // eye 600 units before the scene, as the view list and every other view window do.
    GetGlobalSettings().perspectiveBirdsEye = true;
    Key(VK_NUMPAD7);
    EXPECT_FLOAT_EQ(W()->View().perspective, -600.0f);
    Key(VK_NUMPAD5);
    EXPECT_FLOAT_EQ(W()->View().perspective, 0.0f);
    GetGlobalSettings().perspectiveBirdsEye = false;
}

// The selection commands by their menu ids and keys, the arrows, Peak and Smooth.
TEST_F(DirectionCommands, SelectionCommandsByMenuAndKey) {
    using T = DirectionCommands;
    auto select = [](T& t, const char* path, int count) {
        Path* p = t.PathNamed(path);
        t.c.currentPath = p;
        ControlPoint* cp = p->spline;
        for (int i = 0; i < count; ++i, cp = cp->next) AddToSelection(&GetPathEditState().selection, cp, nullptr);
        return p->spline;
    };
    // An arrow moves the selected point one pixel of the Top view at a quarter: four units.
    struct Nudge {
        int key;
        float dx, dz;
    } const nudges[] = {{VK_LEFT, -4, 0}, {VK_UP, 0, -4}, {VK_DOWN, 0, 4}};
    for (const Nudge& n : nudges) {
        SCOPED_TRACE(n.key);
        TearDown();
        Open();
        ControlPoint* cp = select(*this, "robotpath", 1);
        const Vec3 before = cp->Position();
        Key(n.key);
        EXPECT_NEAR(cp->Position().x, before.x + n.dx, 1e-3);
        EXPECT_NEAR(cp->Position().y, before.y, 1e-3);
        EXPECT_NEAR(cp->Position().z, before.z + n.dz, 1e-3);
        EXPECT_TRUE(c.changed);
    }
    RunRows(*this, {
        {"Complement Spline and Group Connected by their menu ids",
         [&](T& t) {
             t.c.currentPath = t.PathNamed("robotpath");
             t.Command(CMD_DIRECTION_COMPLEMENT_SPLINE);
             EXPECT_EQ(t.Selected(), 2);
             t.Command(CMD_DIRECTION_GROUP_CONNECTED);
         },
         [](T& t) { EXPECT_EQ(t.Selected(), 0); }},
        {"Complement All, then Deselect All by their menu ids",
         [&](T& t) {
             t.c.currentPath = t.PathNamed("walkpath");
             t.Command(CMD_DIRECTION_COMPLEMENT_ALL);
             EXPECT_EQ(t.Selected(), 8);
             t.Command(CMD_DIRECTION_DESELECT_ALL);
         },
         [](T& t) { EXPECT_EQ(t.Selected(), 0); }},
        {"Complement Point (menu, then ;) flips the current point alone",
         [&](T& t) {
             Path* robot = t.PathNamed("robotpath");
             SetCurrentPathPoint(&t.c, robot, robot->spline->next);
             t.Command(CMD_DIRECTION_COMPLEMENT_POINT);
             ASSERT_EQ(t.Selected(), 1);
             EXPECT_EQ(GetPathEditState().selection->point, robot->spline->next);
             t.Key(VK_OEM_1);
         },
         [](T& t) { EXPECT_EQ(t.Selected(), 0); }},
        {"Hide (its button) hides the unselected paths, Undo (the menu) takes a nudge back",
         [&](T& t) {
             ControlPoint* cp = select(t, "robotpath", 1);
             t.Command(IDC_DIRECTION_HIDE);
             EXPECT_TRUE(t.c.displayFlags & kDirectionHideUnselected);
             EXPECT_TRUE(t.PathNamed("walkpath")->spline->flags & CP_HIDDEN);
             t.Key(VK_RIGHT);
             t.Command(CMD_UNDO);
             EXPECT_NEAR(cp->Position().x, -400.0f, 1e-3);
         },
         [](T& t) {
             EXPECT_TRUE(t.c.changed);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
        {"Backspace deletes the selected point",
         [&](T& t) {
             AddToSelection(&GetPathEditState().selection, t.PathNamed("walkpath")->spline->next, nullptr);
             t.Key(VK_BACK);
         },
         [](T& t) {
             EXPECT_EQ(PathPoints(t.PathNamed("walkpath")).size(), 1u);
             EXPECT_TRUE(t.c.changed);
         }},
        {"Delete with nothing selected changes nothing",
         [](T& t) {
             t.Key(VK_DELETE);
             t.Command(CMD_DIRECTION_DELETE);
         },
         [](T& t) {
             EXPECT_EQ(PathPoints(t.PathNamed("walkpath")).size(), 2u);
             EXPECT_FALSE(t.c.changed);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
        {"Smooth (its button, then O) makes the point smooth: its in-bias follows the out-bias",
         [&](T& t) {
             ControlPoint* cp = select(t, "robotpath", 1);
             cp->flags &= ~CP_SMOOTH;
             cp->alphaOut = 30, cp->alphaIn = 0;
             t.Command(IDC_DIRECTION_SMOOTH);
             EXPECT_TRUE(cp->flags & CP_SMOOTH);
             EXPECT_EQ(cp->alphaIn, 30);
             cp->flags &= ~CP_SMOOTH;
             t.Key('O');
         },
         [](T& t) {
             EXPECT_TRUE(t.PathNamed("robotpath")->spline->flags & CP_SMOOTH);
             EXPECT_TRUE(t.c.changed);
         }},
        {"Peak (its button, then K) makes the point a peak",
         [&](T& t) {
             ControlPoint* cp = select(t, "robotpath", 1);
             cp->flags |= CP_SMOOTH;
             t.Command(IDC_DIRECTION_PEAK);
             EXPECT_FALSE(cp->flags & CP_SMOOTH);
             cp->flags |= CP_SMOOTH;
             t.Key('K');
         },
         [](T& t) {
             EXPECT_FALSE(t.PathNamed("robotpath")->spline->flags & CP_SMOOTH);
             EXPECT_TRUE(t.c.changed);
         }},
        {"Fix Control Point (its button, then F) without a current point does nothing",
         [](T& t) {
             t.Command(IDC_DIRECTION_FIX);
             t.Key('F');
         },
         [](T& t) {
             EXPECT_FALSE(t.c.changed);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
    });
}

// The current figure's drawing by the keys B, C, V and I (a key again takes its mode back);
// the axis locks by 1, 2, 3 and End; the grid by Shift+3 and Shift+End; the light cones by J.
TEST_F(DirectionCommands, DrawingModesAxisLocksAndGridByKey) {
    struct Case {
        const char* name;
        int key;
        std::uint32_t modifiers;
        int drawMode;  // of the current figure afterwards; -1 unchanged
        std::int32_t flags;  // the display flags flipped
    } const cases[] = {
        {"B: bounding boxes", 'B', 0, 2, 0},
        {"C: curved", 'C', 0, 3, 0},
        {"V on vectors: back to no mode", 'V', 0, 0, 0},
        {"I: hidden", 'I', 0, kDrawHidden, 0},
        {"1: the X lock", '1', 0, -1, kDirectionLimitX},
        {"2: the Y lock", '2', 0, -1, kDirectionLimitY},
        {"3: the Z lock", '3', 0, -1, kDirectionLimitZ},
        {"End: the Z lock", VK_END, 0, -1, kDirectionLimitZ},
        {"Shift+3: the grid", '3', kInputShift, -1, kDirectionGrid},
        {"Shift+End: the grid", VK_END, kInputShift, -1, kDirectionGrid},
        {"J: the light cones", 'J', 0, -1, 0x80},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        Open();
        FigureNode* figure = c.currentFigure;
        ASSERT_NE(figure, nullptr);
        figure->drawMode = 1;  // vectors
        const std::int32_t flags = c.displayFlags;
        Key(k.key, k.modifiers);
        EXPECT_EQ(figure->drawMode, k.drawMode < 0 ? 1 : k.drawMode);
        EXPECT_EQ(c.displayFlags, flags ^ k.flags);
        EXPECT_TRUE(seam.boxes.empty());
    }
}

// The panels by their menu items (Show and Hide, and the Direction menu's own) and Ctrl+T,
// Ctrl+I and Ctrl+R: each opens its panel when it is closed and closes it when open.
TEST_F(DirectionCommands, PanelCommandsAndKeysOpenAndCloseThePanels) {
    struct Case {
        const char* name;
        int id;   // or 0 for the key
        int key;  // with Ctrl
        FramePanel panel;
    } const cases[] = {
        {"Show Tool Panel", CMD_SHOW_TOOLS_PANEL, 0, kToolsPanel},
        {"Hide Tool Panel", CMD_HIDE_TOOLS_PANEL, 0, kToolsPanel},
        {"Tools Panel", CMD_DIRECTION_TOOLS_PANEL, 0, kToolsPanel},
        {"Ctrl+T", 0, 'T', kToolsPanel},
        {"Show Info Panel", CMD_SHOW_INFO_PANEL, 0, kInfoPanel},
        {"Hide Info Panel", CMD_HIDE_INFO_PANEL, 0, kInfoPanel},
        {"Info Panel", CMD_DIRECTION_INFO_PANEL, 0, kInfoPanel},
        {"Ctrl+I", 0, 'I', kInfoPanel},
        {"Show Attributes Panel", CMD_SHOW_ATTRIBUTES_PANEL, 0, kAttributesPanel},
        {"Hide Attributes Panel", CMD_HIDE_ATTRIBUTES_PANEL, 0, kAttributesPanel},
        {"Attributes Panel", CMD_DIRECTION_ATTRIBUTES_PANEL, 0, kAttributesPanel},
        {"Ctrl+R", 0, 'R', kAttributesPanel},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int twice = 0; twice < 2; ++twice) {
            const bool open = GetPanelWindow(k.panel) != nullptr;
            if (k.id)
                Command(k.id);
            else
                Key(k.key, kInputCtrl);
            EXPECT_EQ(GetPanelWindow(k.panel) != nullptr, !open);
            EXPECT_EQ(GetPanelFlag(k.panel), open ? 0 : 1);
        }
    }
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(GetToolMode(), kDirectionToolEdit);
}

// Ctrl and a digit (Ctrl+End for 3) recall that snapshot slot: the frame is asked to, once
// the key is done, since the recall closes the window.
TEST_F(DirectionCommands, CtrlDigitsRecallTheirSnapshot) {
    struct Case {
        int key;
        WPARAM slot;
    } const cases[] = {{'1', 0}, {'2', 1}, {'3', 2}, {VK_END, 2}, {'4', 3}, {'5', 4},
                       {'6', 5}, {'7', 6}, {'8', 7}, {'9', 8}};
    const std::int32_t flags = c.displayFlags;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        pressed.insert({k.key, kInputCtrl});
        SetInputStateWord(kInputCtrl);
        SendMessageA(W()->Handle(), WM_KEYDOWN, k.key, 0);
        SetInputStateWord(0);
        MSG m;
        ASSERT_TRUE(PeekMessageA(&m, GetFrameWindow(), kRecallSnapshotMessage, kRecallSnapshotMessage, PM_REMOVE));
        EXPECT_EQ(m.wParam, k.slot);
        // Not the axis lock of the digit without Ctrl.
        EXPECT_EQ(c.displayFlags, flags);
    }
}

// The commands and keys that open a dialog: each shows its dialog, and cancelled, the
// scene and its window stay as they were.
TEST_F(DirectionCommands, CommandsAndKeysOpenTheirDialogs) {
    struct Case {
        const char* name;
        int id;   // or 0 for the key
        int key;  // with Ctrl
        const char* caption;
    } const cases[] = {
        {"New Choreography...", CMD_NEW_CHOREOGRAPHY, 0, "New Choreography"},
        {"top bar New", CMD_TOPBAR_NEW, 0, "New Choreography"},
        {"Direction Preferences...", CMD_DIRECTION_PREFERENCES, 0, "Direction Preferences"},
        {"Open Choreography...", CMD_OPEN_CHOREOGRAPHY, 0, "Open Choreography"},
        {"top bar Open", CMD_TOPBAR_OPEN, 0, "Open Choreography"},
        {"Save Choreography As...", CMD_SAVE_CHOREOGRAPHY_AS, 0, "Save Choreography"},
        {"Import Choreography...", CMD_IMPORT_CHOREOGRAPHY, 0, "Import Choreography"},
        {"Export Choreography...", CMD_EXPORT_CHOREOGRAPHY, 0, "Export Choreography"},
        {"Channel Preferences...", CMD_CHANNEL_PREFERENCES, 0, "Channel Preferences"},
        {"Global Preferences...", CMD_GLOBAL_PREFERENCES, 0, "Global Preferences"},
        {"Ctrl+G", 0, 'G', "Global Preferences"},
        {"Dynamics...", CMD_DYNAMICS, 0, "Dynamics"},
        {"Ctrl+Y", 0, 'Y', "Dynamics"},
        {"Template List...", CMD_TEMPLATE_LIST, 0, "Template Settings"},
        {"View...", CMD_VIEW_SETTINGS, 0, "View Settings"},
        {"Snapshot...", CMD_SNAPSHOT, 0, "Snapshot"},
        {"Ctrl+H", 0, 'H', "Snapshot"},
        {"Render Settings...", CMD_RENDER_SETTINGS, 0, "Render Settings"},
        {"About", CMD_ABOUT, 0, "About Korvex Pro"},
        {"Script...", CMD_DIRECTION_SCRIPT, 0, "Script"},
        {"Ctrl+L", 0, 'L', "Script"},
        {"Squash/Stretch Choreography...", CMD_DIRECTION_STRETCH, 0, "Squash/Stretch Choreography"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<std::string> dialogs = RunWithDialogs([&] {
            if (k.id)
                Command(k.id);
            else
                Key(k.key, kInputCtrl);
        });
        EXPECT_EQ(dialogs, std::vector<std::string>{k.caption});
        EXPECT_EQ(Windows(kKindDirection), 1);
        EXPECT_EQ(c.length, 30);
        EXPECT_FALSE(c.changed);
        EXPECT_TRUE(seam.boxes.empty());
    }
}

std::vector<int> g_frameCommands;
bool RecordFrameCommand(int id) {
    g_frameCommands.push_back(id);
    return true;
}

// The rest of the menus: the help items (no help file here), the frame's own commands
// handed on to it, Render Frames without an output file, Exit cancelled, the window
// commands, the Channel window (F3), Edit Figure without a Character window, and the keys
// that only draw the views again.
TEST_F(DirectionCommands, HelpFrameWindowAndRedrawCommands) {
    using T = DirectionCommands;
    auto handedOn = [](const std::vector<int>& ids) {
        return [ids](T& t) {
            EXPECT_EQ(g_frameCommands, ids);
            EXPECT_EQ(t.Windows(kKindDirection), 1);
            EXPECT_TRUE(t.seam.boxes.empty());
        };
    };
    auto tops = [] {
        std::vector<RECT> rects;
        for (WindowNode* n = *WindowListHead(); n; n = n->next)
            if (n->window && n->window->Kind() == kKindDirection) {
                RECT r;
                GetWindowRect(n->window->Handle(), &r);
                rects.push_back(r);
            }
        EXPECT_EQ(rects.size(), 2u);
        return rects;
    };
    SetFrameCommandHook(RecordFrameCommand);
    RunRows(*this, {
        {"Help Contents, Tutorial and Help On Help: Could Not Open Help File",
         [](T& t) {
             t.Command(CMD_HELP_CONTENTS);
             t.Command(CMD_DIRECTION_TUTORIAL);
             t.Command(CMD_HELP_ON_HELP);
         },
         [](T& t) { EXPECT_EQ(t.seam.BoxIds(), (std::vector<int>{294, 294, 294})); }},
        {"Open Segment, New Segment, Open Figure and the Material panel go to the frame",
         [](T& t) {
             g_frameCommands.clear();
             t.Command(CMD_OPEN_SEGMENT);
             t.Command(CMD_NEW_SEGMENT);
             t.Command(CMD_OPEN_FIGURE);
             t.Command(CMD_MATERIAL_PANEL);
             t.Key('M', kInputCtrl);
         },
         handedOn(std::vector<int>{CMD_OPEN_SEGMENT, CMD_NEW_SEGMENT, CMD_OPEN_FIGURE, CMD_MATERIAL_PANEL, CMD_MATERIAL_PANEL})},
        {"Render Frames without an output file: Can't Save File, nothing rendered",
         [](T& t) {
             t.c.outputFile.clear();
             t.Command(CMD_RENDER_FRAMES);
         },
         [](T& t) { EXPECT_EQ(t.seam.BoxIds(), std::vector<int>{234}); }},
        {"Exit with the scene changed asks; Cancel keeps the program",
         [](T& t) {
             t.c.changed = true;
             t.seam.boxAnswers = {2};
             t.Command(CMD_EXIT);
         },
         [](T& t) {
             EXPECT_EQ(t.seam.boxes.size(), 1u);
             EXPECT_TRUE(IsWindow(GetFrameWindow()));
             EXPECT_EQ(t.Windows(kKindDirection), 1);
             EXPECT_TRUE(t.c.changed);
             t.c.changed = false;
         }},
        {"Tile puts two windows one above the other",
         [](T& t) {
             t.Command(CMD_DIRECTION_NEW_WINDOW);
             t.Command(CMD_TILE);
         },
         [&](T&) {
             const std::vector<RECT> r = tops();
             if (r.size() != 2) return;
             EXPECT_EQ(r[0].left, r[1].left);
             EXPECT_NE(r[0].top, r[1].top);
         }},
        {"Tile Vertically puts them side by side",
         [](T& t) {
             t.Command(CMD_DIRECTION_NEW_WINDOW);
             t.Command(CMD_DIRECTION_TILE_VERTICALLY);
         },
         [&](T&) {
             const std::vector<RECT> r = tops();
             if (r.size() != 2) return;
             EXPECT_EQ(r[0].top, r[1].top);
             EXPECT_NE(r[0].left, r[1].left);
         }},
        {"Cascade puts one below and right of the other",
         [](T& t) {
             t.Command(CMD_DIRECTION_NEW_WINDOW);
             t.Command(CMD_CASCADE);
         },
         [&](T&) {
             const std::vector<RECT> r = tops();
             if (r.size() != 2) return;
             EXPECT_NE(r[0].top, r[1].top);
             EXPECT_NE(r[0].left, r[1].left);
         }},
        {"Arrange Icons lines up the iconic window at the bottom",
         [](T& t) {
             t.Command(CMD_DIRECTION_NEW_WINDOW);
             ShowWindow(t.W()->Handle(), SW_MINIMIZE);
             t.Command(CMD_DIRECTION_ARRANGE_ICONS);
         },
         [](T& t) {
             int iconic = 0;
             for (WindowNode* n = *WindowListHead(); n; n = n->next)
                 if (n->window && n->window->Kind() == kKindDirection && IsIconic(n->window->Handle())) ++iconic;
             EXPECT_EQ(iconic, 1);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
        {"Close All leaves this window alone of the views",
         [](T& t) {
             t.Command(CMD_DIRECTION_NEW_WINDOW);
             t.Command(CMD_DIRECTION_NEW_WINDOW);
             EXPECT_EQ(t.Windows(kKindDirection), 3);
             t.Command(CMD_DIRECTION_CLOSE_ALL);
         },
         [](T& t) {
             EXPECT_EQ(t.Windows(kKindDirection), 1);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
        {"Channel Window (menu, then F3) opens one Channel window on the scene",
         [](T& t) {
             t.Command(CMD_DIRECTION_CHANNEL);
             EXPECT_EQ(t.Windows(kKindChannel), 1);
             t.Key(VK_F3);
         },
         [](T& t) {
             EXPECT_GE(t.Windows(kKindChannel), 1);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
        {"Edit Figure (its button) without a Character window: Can't Open Figure Window",
         [](T& t) { t.Command(IDC_DIRECTION_EDIT_FIGURE); },
         [](T& t) { EXPECT_EQ(t.seam.BoxIds(), std::vector<int>{134}); }},
        {"the top bar's Save writes the named scene without a dialog",
         [](T& t) {
             t.c.changed = true;
             std::filesystem::remove(t.dir.File("parade.cho"));
             EXPECT_TRUE(RunWithDialogs([&] { t.Command(CMD_TOPBAR_SAVE); }).empty());
         },
         [](T& t) {
             EXPECT_FALSE(t.c.changed);
             EXPECT_TRUE(std::filesystem::exists(t.dir.File("parade.cho")));
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
        {"Y simulates the scene's dynamics without the dialog (the parade has none)",
         [](T& t) { EXPECT_TRUE(RunWithDialogs([&] { t.Key('Y'); }).empty()); },
         [](T& t) {
             EXPECT_EQ(t.Windows(kKindDirection), 1);
             EXPECT_TRUE(t.seam.boxes.empty());
             t.c.changed = false;
         }},
        {"Space, Shift+Space and Ctrl+Space draw the views again and change nothing",
         [](T& t) {
             t.Key(VK_SPACE);
             t.Key(VK_SPACE, kInputShift);
             t.Key(VK_SPACE, kInputCtrl);
         },
         [](T& t) {
             EXPECT_FALSE(t.c.changed);
             EXPECT_EQ(GetToolMode(), kDirectionToolEdit);
             EXPECT_EQ(t.W()->GetCurrentFrame(), 1.0f);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
    });
    SetFrameCommandHook(nullptr);
}

// The Tools panel's object buttons by their ids, and F5 and F6: each asks about the occupied
// current path first.
TEST_F(DirectionCommands, ObjectButtonsByTheirIds) {
    using T = DirectionCommands;
    RunRows(*this, {
        {"Camera button: the camera on a new path",
         [](T& t) { DriveDialogs({T::Occupied(IDC_NEW_PATH)}, [&] { t.Command(IDC_DIRECTION_CAMERA); }); },
         [](T& t) {
             ASSERT_NE(t.c.camera->path, nullptr);
             EXPECT_EQ(String("path0"), t.c.camera->path->name);
         }},
        {"Camera Target button: assigned to the walker's path anyway",
         [](T& t) { DriveDialogs({T::Occupied(IDOK)}, [&] { t.Command(IDC_DIRECTION_CAMERA_TARGET); }); },
         [](T& t) { EXPECT_EQ(t.c.cameraTarget->path, t.PathNamed("walkpath")); }},
        {"Light Target button cancelled: no target",
         [](T& t) { DriveDialogs({T::Occupied(IDCANCEL)}, [&] { t.Command(IDC_DIRECTION_LIGHT_TARGET); }); },
         [](T& t) {
             EXPECT_EQ(t.c.currentLight->set->target, nullptr);
             EXPECT_FALSE(t.c.changed);
         }},
        {"Figure Target button: a target the current figure tracks",
         [](T& t) { DriveDialogs({T::Occupied(IDC_NEW_PATH)}, [&] { t.Command(IDC_DIRECTION_FIGURE_TARGET); }); },
         [](T& t) {
             EXPECT_NE(t.c.currentFigure->set->target, nullptr);
             EXPECT_EQ(t.c.currentFigure->tracking, 4);
         }},
        {"Light and Figure (buttons, then F5 and F6) cancelled add nothing",
         [](T& t) {
             DriveDialogs({T::Occupied(IDCANCEL)}, [&] { t.Command(CMD_DIRECTION_LIGHT); });
             DriveDialogs({T::Occupied(IDCANCEL)}, [&] { t.Command(CMD_DIRECTION_FIGURE); });
             DriveDialogs({T::Occupied(IDCANCEL)}, [&] { t.Key(VK_F5); });
             DriveDialogs({T::Occupied(IDCANCEL)}, [&] { t.Key(VK_F6); });
         },
         [](T& t) {
             int lights = 0, figures = 0;
             for (SceneLight* l = t.c.lights; l; l = l->next) ++lights;
             for (FigureNode* f = t.c.figures; f; f = f->next) ++figures;
             EXPECT_EQ(lights, 3);
             EXPECT_EQ(figures, 2);
             EXPECT_FALSE(t.c.changed);
         }},
        {"Twin View and Quad View by their menu ids, then Ctrl+Shift+2",
         [](T& t) {
             t.Command(CMD_TWIN_VIEW);
             EXPECT_EQ(t.Windows(kKindDirection), 2);
             t.Command(CMD_QUAD_VIEW);
             EXPECT_EQ(t.Windows(kKindDirection), 4);
             t.Key('4', kInputCtrl | kInputShift);
             EXPECT_EQ(t.Windows(kKindDirection), 4);
             t.Key('2', kInputCtrl | kInputShift);
         },
         [](T& t) {
             EXPECT_EQ(t.Windows(kKindDirection), 2);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
    });
}

TEST_F(DirectionCommands, CameraTargetsAndFiguresOnPaths) {
    using T = DirectionCommands;
    RunRows(*this, {
        {"F4 puts the camera on a new path when asked for one",
         [](T& t) { DriveDialogs({T::Occupied(IDC_NEW_PATH)}, [&] { t.Key(VK_F4); }); },
         [](T& t) {
             ASSERT_NE(t.c.camera->path, nullptr);
             EXPECT_EQ(String("path0"), t.c.camera->path->name);
             EXPECT_EQ(t.c.cameraKeys, nullptr);
             EXPECT_TRUE(t.c.changed);
         }},
        {"F7 puts the camera target on the occupied walker's path when assigned anyway",
         [](T& t) { DriveDialogs({T::Occupied(IDOK)}, [&] { t.Key(VK_F7); }); },
         [](T& t) { EXPECT_EQ(t.c.cameraTarget->path, t.PathNamed("walkpath")); }},
        {"Shift+F4 does nothing",
         [](T& t) { t.Key(VK_F4, kInputShift); },
         [](T& t) {
             EXPECT_EQ(t.c.camera->path, t.PathNamed("campath"));
             EXPECT_FALSE(t.c.changed);
         }},
        {"F8 aims the current light at a target of one channel; Shift+F8 asks and removes it",
         [](T& t) {
             DriveDialogs({T::Occupied(IDOK)}, [&] { t.Key(VK_F8); });
             ChannelSet* target = t.c.currentLight->set->target;
             ASSERT_NE(target, nullptr);
             EXPECT_EQ(target->kind, 3);
             EXPECT_EQ(target->count, 1);
             EXPECT_EQ(target->path, t.PathNamed("walkpath"));
             t.seam.boxAnswers = {0};
             t.Key(VK_F8, kInputShift);
             EXPECT_NE(t.c.currentLight->set->target, nullptr);
             t.seam.boxAnswers = {1};
             t.Key(VK_F8, kInputShift);
         },
         [](T& t) {
             EXPECT_EQ(t.c.currentLight->set->target, nullptr);
             ASSERT_EQ(t.seam.boxes.size(), 2u);
             EXPECT_EQ(t.seam.boxes.back().text, "Remove Light Target [Key Target]?");
         }},
        {"F9 gives the current figure a target it tracks; Shift+F9 removes it",
         [](T& t) {
             DriveDialogs({T::Occupied(IDC_NEW_PATH)}, [&] { t.Key(VK_F9); });
             FigureNode* walker = t.c.currentFigure;
             ASSERT_NE(walker->set->target, nullptr);
             EXPECT_EQ(walker->set->target->kind, 3);
             EXPECT_EQ(walker->set->target->count, 1);
             EXPECT_EQ(walker->tracking, 4);
             t.seam.boxAnswers = {1};
             t.Key(VK_F9, kInputShift);
         },
         [](T& t) {
             EXPECT_EQ(t.c.currentFigure->set->target, nullptr);
             EXPECT_EQ(t.c.currentFigure->tracking, 1);
         }},
        {"F8 with only a new scene's light: Add A Light First, and no path is made",
         [](T& t) {
             t.c.changed = false;
             RunWithDialogs([] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_NEW_CHOREOGRAPHY, 0); },
                            [](HWND d, const std::string&) { DialogCommand(d, IDOK); });
             t.seam.boxes.clear();
             t.Key(VK_F8);
         },
         [](T& t) {
             EXPECT_EQ(t.seam.BoxIds(), std::vector<int>{199});
             EXPECT_EQ(t.c.paths, nullptr);
         }},
        {"F9 and F2 without a current figure: No Figure Selected",
         [](T& t) {
             t.c.currentFigure = nullptr;
             t.Key(VK_F9);
             t.Key(VK_F2);
         },
         [](T& t) { EXPECT_EQ(t.seam.BoxIds(), (std::vector<int>{245, 245})); }},
        {"F2 when no Character window can be made: Can't Open Figure Window",
         [](T& t) { t.Key(VK_F2); },
         [](T& t) { EXPECT_EQ(t.seam.BoxIds(), std::vector<int>{134}); }},
    });
}

// A movie of three small frames written through the program's own AVI writer: each frame's
// pixels the frame's own grey.
void WriteMovie(const std::string& path) {
    for (int frame = 1; frame <= 3; ++frame) {
        std::vector<std::uint8_t> dib = TestDib(32, 24, static_cast<std::uint8_t>(0x40 * frame));
        ASSERT_EQ(AppendAviFrame(frame, 1, 3, 1, 10, path, reinterpret_cast<BITMAPINFOHEADER*>(dib.data())), 1);
    }
}

// The grey the movie window shows in the middle of a movie of 32 x 24, or -1 where its pixel is
// no grey.
int GreyShown(HWND player) {
    const std::string rgb = MovieWindowFrame(player, 32, 24).substr((12 * 32 + 16) * 3, 3);
    return rgb.size() == 3 && rgb[0] == rgb[1] && rgb[1] == rgb[2] ? static_cast<unsigned char>(rgb[0]) : -1;
}

// Render > Play Animation...: the chosen movie plays in a movie window of its own, showing its
// frames, and loops; a file that is no movie gets "Unrecognizable File Format!" and no window.
TEST_F(DirectionCommands, PlayAnimationLoopsTheChosenMovie) {
    const std::string movie = dir.File("walk.avi"), text = dir.File("notes.avi");
    WriteMovie(movie);
    WriteFileBytes(text, "not a movie\n");
    PlayAnimation(text);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{269});
    EXPECT_TRUE(MovieWindows().empty());
    seam.boxes.clear();
    std::uint64_t now = 4000000;
    SetPlaybackClockForTests(true, now);
    PlayAnimation(movie);
    EXPECT_TRUE(seam.boxes.empty());
    ASSERT_EQ(MovieWindows().size(), 1u);
    const HWND window = MovieWindows()[0];
    EXPECT_EQ(WindowText(window), "walk.avi (playing)");
    EXPECT_EQ(GreyShown(window), 0x40);
    // Ten frames a second: its frames in turn, and after the last the first again.
    for (const auto& [milliseconds, grey] : {std::pair<int, int>{100, 0x80}, {200, 0xC0}, {300, 0x40}, {400, 0x80}}) {
        SetPlaybackClockForTests(true, now + static_cast<std::uint64_t>(milliseconds));
        TickMovieWindow(window);
        EXPECT_EQ(GreyShown(window), grey) << milliseconds << " ms";
    }
    EXPECT_EQ(WindowText(window), "walk.avi (playing)");
    SetPlaybackClockForTests(false);
    DestroyWindow(window);
}

// Render > Play Animation... of Cinepak movies ffmpeg wrote, damaged inside their frames as a bad
// sector or a broken download damages one (the movie's check passes them): each is shown or
// refused with a message naming it (its decompressor failed in the decoder's worker), never
// "Unrecognizable File Format!", and the program neither ends nor hangs: the Direction window
// answers its commands after each. A worker that hangs holds nothing up: the command returns, the
// frame answers messages from another thread while the worker hangs, and the movie is said once as
// the worker's time to answer ends.
TEST_F(DirectionCommands, PlayAnimationOfADamagedCinepakMovieShowsOrRefusesItAndNeverHangs) {
    if (!ffmpeg_movies::Installed()) GTEST_SKIP() << "ffmpeg is not installed";
    constexpr int kMsgDecoderFailed = 13583, kMsgUnrecognizable = 269;
    const std::string sound = dir.File("sound.avi");
    ASSERT_TRUE(ffmpeg_movies::Make("-f lavfi -i testsrc=size=160x120:rate=25 -t 1.2 -g 10 -c:v cinepak", sound));
    MovieFrames frames;
    ASSERT_EQ(ListMovieFramesOfFile(sound, &frames), MovieFault::kSound);
    const std::string bytes = ReadFileBytes(sound);
    const MovieDecoderSeams seams(3000);
    std::mt19937 random(108);  // the same damage every run
    int refused = 0;
    for (int i = 0; i < 6; ++i) {
        const FrameDamage damage = static_cast<FrameDamage>(i % 3);
        SCOPED_TRACE("damaged movie " + std::to_string(i));
        const std::string movie = dir.File("damaged" + std::to_string(i) + ".avi");
        ASSERT_TRUE(WriteFileBytes(movie, DamagedInsideFrames(bytes, frames, damage, random)));
        seam.boxes.clear();
        PlayAnimation(movie);
        // It plays on frame after frame (the slider taken to its last frame) or was refused.
        for (HWND player : MovieWindows()) GoToMovieFrame(player, static_cast<int>(frames.frames.size()) - 1);
        PumpMovieMessages();
        const std::vector<int> ids = seam.BoxIds();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), kMsgUnrecognizable), 0);
        if (MovieWindows().empty()) {
            ASSERT_EQ(ids, std::vector<int>{kMsgDecoderFailed}) << "refused once, naming it";
            EXPECT_NE(seam.boxes[0].text.find(movie), std::string::npos) << seam.boxes[0].text;
            ++refused;
        } else {
            EXPECT_TRUE(ids.empty()) << seam.boxes[0].text;
            CloseMovieWindows();
        }
        // The program goes on: the window answers its commands.
        Command(CMD_DIRECTION_SELECT_ALL);
        EXPECT_GT(Selected(), 0);
        Command(CMD_DIRECTION_DESELECT_ALL);
    }
    // Its frames' own sizes and counts damaged: Wine's Cinepak decompressor faults on them.
    EXPECT_GT(refused, 0);
    std::printf("damaged Cinepak movies played: %d of 6 refused\n", refused);

    // A worker that hangs (its stand-in), with a time to answer far past the test's.
    {
        const MovieDecoderSeams slow(120000, KX_FAKE_MOVIE_DECODER, "hang");
        const WorkerHangs hangs;
        seam.boxes.clear();
        const auto asked = std::chrono::steady_clock::now();
        PlayAnimation(sound, false);
        ASSERT_TRUE(hangs.Wait()) << "the worker holds the movie's read up";
        // Another thread asks the frame while the worker hangs; this thread runs its messages.
        std::atomic<bool> answered{false}, done{false};
        std::thread asker([&] {
            DWORD_PTR result = 0;
            answered = SendMessageTimeoutA(GetFrameWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result) != 0;
            done = true;
        });
        struct Join {
            std::thread& t;
            ~Join() {
                if (t.joinable()) t.join();
            }
        } join{asker};
        while (!done) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        }
        asker.join();
        EXPECT_TRUE(answered) << "the frame answered while the worker hung";
        ASSERT_EQ(MovieWindows().size(), 1u);
        EXPECT_FALSE(IsWindowVisible(MovieWindows()[0])) << "no window before a frame was read";
        CloseMovieWindows();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count(), 60.0)
            << "closed without waiting for the worker";
        EXPECT_EQ(MovieDecodersRunning(), 0);
        PumpMovieMessages();
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    }
    {
        const MovieDecoderSeams slow(1500, KX_FAKE_MOVIE_DECODER, "hang");
        const std::string again = dir.File("again.avi");
        ASSERT_TRUE(WriteFileBytes(again, bytes));
        seam.boxes.clear();
        PlayAnimation(again);
        PumpMovieMessages();
        EXPECT_TRUE(MovieWindows().empty());
        ASSERT_EQ(seam.BoxIds(), std::vector<int>{kMsgDecoderFailed}) << "said once its time to answer ended";
        EXPECT_NE(seam.boxes[0].text.find(again), std::string::npos) << seam.boxes[0].text;
    }
}

// Render > Play Animation... of the first file of a movie in three files that another run of
// the program wrote (this test program started again on the helper below, so nothing of that
// movie is in this one's memory): every file of it plays, as one movie in one window, each found
// by what it is (marked as a file of that movie, listed by its first file), not by its name.
TEST_F(DirectionCommands, PlayAnimationPlaysEveryFileOfAMovieAnotherRunWrote) {
    const std::string movie = dir.File("walk.avi");
    ASSERT_EQ(RunThisProgramAgain("DirectionCommandsOtherRun.*", "KX_OTHER_RUN_MOVIE", movie), 0)
        << "the other run's movie";
    ASSERT_NE(GetFileAttributesA(dir.File("walk-3.avi").c_str()), INVALID_FILE_ATTRIBUTES);
    PlayAnimation(movie);
    EXPECT_TRUE(seam.boxes.empty());
    ASSERT_EQ(MovieWindows().size(), 1u);
    const HWND window = MovieWindows()[0];
    EXPECT_EQ(MovieWindowCounter(window), "1 / 6");
    // Each frame as the other run wrote it, the caption naming the file it stands in.
    for (int p = 0; p < 6; ++p) {
        GoToMovieFrame(window, p);
        const std::string file = p < 2 ? "walk.avi" : p < 4 ? "walk-2.avi" : "walk-3.avi";
        EXPECT_EQ(WindowText(window), file + " (stopped)") << p;
        EXPECT_EQ(GreyShown(window), (p + 1) * 40 % 256) << p;
    }
    DestroyWindow(window);
}

// The other run of the test above: a movie of six frames rendered to the name it is given,
// two frames a file (the limit of a file lowered for the test).
TEST(DirectionCommandsOtherRun, WritesAMovieInThreeFiles) {
    const char* movie = std::getenv("KX_OTHER_RUN_MOVIE");
    if (!movie) GTEST_SKIP() << "started by PlayAnimationPlaysEveryFileOfAMovieAnotherRunWrote";
    RecordingSeam seam;
    MovieFileCount two;
    two.frames = 2;
    two.chunkBytes = 2 * MovieChunkBytes(static_cast<std::uint64_t>(TestDibStride(32)) * 24);
    SetMovieFileLimitForTests(MovieFileBytes(two) + kMovieFileMargin);
    for (int frame = 1; frame <= 6; ++frame) {
        std::vector<std::uint8_t> dib = TestDib(32, 24, static_cast<std::uint8_t>(frame * 40));
        ASSERT_EQ(AppendAviFrame(frame, 1, 6, 1, 10, movie, reinterpret_cast<BITMAPINFOHEADER*>(dib.data())), 1);
    }
    SetMovieFileLimitForTests(0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{13441});
}

// Every menu item of the window runs a row of the table or is grayed.
TEST_F(DirectionCommands, MenuItemsWithoutACommandAreGrayed) {
    SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(W()->Handle()), 0);
    UpdateDirectionMenuItems();
    HMENU menu = GetMenu(GetFrameWindow());
    ASSERT_NE(menu, nullptr);
    int items = 0;
    std::function<void(HMENU)> walk = [&](HMENU m) {
        for (int i = 0; i < GetMenuItemCount(m); ++i) {
            if (HMENU sub = GetSubMenu(m, i)) {
                walk(sub);
                continue;
            }
            const UINT id = GetMenuItemID(m, i);
            if (id == 0 || id == UINT(-1)) continue;
            ++items;
            const bool grayed = GetMenuState(m, id, MF_BYCOMMAND) & MF_GRAYED;
            if (!HasDirectionCommand(int(id))) {
                EXPECT_TRUE(grayed) << id;
            }
        }
    };
    walk(menu);
    EXPECT_GT(items, 30);
    EXPECT_TRUE(HasDirectionCommand(CMD_DIRECTION_DELETE));
}

// Every command id and key of the window's tables has a case above: a part of the window
// that brings a command brings its case. (Only when the whole suite ran.)
TEST_F(DirectionCommands, EveryRowOfTheCommandAndKeyTablesHasACase) {
    const int others = ::testing::UnitTest::GetInstance()->current_test_suite()->total_test_count() - 1;
    if (testsRun <= others) GTEST_SKIP() << "only with the whole suite";
    for (const DirectionCommandRow& row : DirectionCommandRows()) EXPECT_TRUE(posted.count(row.id)) << row.id;
    for (const DirectionKeyRow& row : DirectionKeyRows()) {
        const std::uint32_t held = row.modifiers == kKeyCtrl        ? kInputCtrl
                                   : row.modifiers == kKeyShift     ? kInputShift
                                   : row.modifiers == kKeyCtrlShift ? kInputCtrl | kInputShift
                                                                    : 0;
        EXPECT_TRUE(pressed.count({row.key, held})) << "key " << row.key << " modifiers " << int(row.modifiers);
    }
}

}  // namespace
