// The Direction window's command and key tables under Wine's null driver: each row posts a
// command id (or presses a key with its modifiers) to a Direction window on the parade
// fixture and checks the scene, the tool mode and the messages the user was shown. A part
// of the window that brings new commands adds its rows to the table below.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/path_selection.h"
#include "choreography/win32/direction_commands.h"
#include "choreography/win32/direction_window.h"
#include "choreography/win32/tests/parade_scene.h"
#include "foundation/app/frame_commands.h"
#include "foundation/app/tests/dialog_driver.h"
#include "foundation/app/tests/settings_file.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window_registry.h"
#include "resources/direction_ids.h"
#include "foundation/app/tests/test_windows.h"
#include "foundation/util/file_io.h"
#include "imaging/win32/avi_movie.h"
#include "imaging/win32/movie_player.h"

#include <vfw.h>
#include "foundation/windows/dialog_controls.h"
#include "resources/dynamics_ids.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

class DirectionCommands : public ::testing::Test {
public:
    TempDir dir;
    SettingsFileScope settings;
    RecordingSeam seam;
    Choreography& c = GetChoreography();

    void SetUp() override {
        CopyParade(dir);
        Open();
    }
    void Open() {
        OpenParade(dir);
        SetToolMode(kDirectionToolEdit);
        SetInputStateWord(0);
        seam.boxes.clear();
    }
    void TearDown() override {
        SetInputStateWord(0);
        if (IsHelpMode()) EndHelpMode();
        CloseParade();
    }
    DirectionWindow* W() { return FindDirectionWindow(); }
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    // A command as a menu item or a button sends it; `code` 1 is a right click on a button.
    void Command(int id, int code = 0) {
        SendMessageA(W()->Handle(), WM_COMMAND, MAKEWPARAM(id, code), 0);
        Pump();
    }
    // A key with its modifiers held (kInputCtrl, kInputShift).
    void Key(int key, std::uint32_t modifiers = 0) {
        SetInputStateWord(modifiers);
        SendMessageA(W()->Handle(), WM_KEYDOWN, key, 0);
        SetInputStateWord(0);
        Pump();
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

// A path question ("DlgPathOccupied") answered with a button.
DialogStep Occupied(int button) {
    return {"Korvex Pro", [button](HWND d) {
                EXPECT_NE(GetDlgItem(d, IDC_NEW_PATH), nullptr);
                DialogCommand(d, button);
            }};
}

TEST_F(DirectionCommands, CameraTargetsAndFiguresOnPaths) {
    using T = DirectionCommands;
    RunRows(*this, {
        {"F4 puts the camera on a new path when asked for one",
         [](T& t) { DriveDialogs({Occupied(IDC_NEW_PATH)}, [&] { t.Key(VK_F4); }); },
         [](T& t) {
             ASSERT_NE(t.c.camera->path, nullptr);
             EXPECT_EQ(String("path0"), t.c.camera->path->name);
             EXPECT_EQ(t.c.cameraKeys, nullptr);
             EXPECT_TRUE(t.c.changed);
         }},
        {"F7 puts the camera target on the occupied walker's path when assigned anyway",
         [](T& t) { DriveDialogs({Occupied(IDOK)}, [&] { t.Key(VK_F7); }); },
         [](T& t) { EXPECT_EQ(t.c.cameraTarget->path, t.PathNamed("walkpath")); }},
        {"Shift+F4 does nothing",
         [](T& t) { t.Key(VK_F4, kInputShift); },
         [](T& t) {
             EXPECT_EQ(t.c.camera->path, t.PathNamed("campath"));
             EXPECT_FALSE(t.c.changed);
         }},
        {"F8 aims the current light at a target of one channel; Shift+F8 asks and removes it",
         [](T& t) {
             DriveDialogs({Occupied(IDOK)}, [&] { t.Key(VK_F8); });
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
             DriveDialogs({Occupied(IDC_NEW_PATH)}, [&] { t.Key(VK_F9); });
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

// A movie of three small frames written through the program's own AVI writer.
void WriteMovie(const std::string& path) {
    const int w = 32, h = 24, stride = w * 3;
    std::vector<std::uint8_t> dib(sizeof(BITMAPINFOHEADER) + std::size_t(stride) * h, 0x80);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    *header = BITMAPINFOHEADER{};
    header->biSize = sizeof *header;
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = 24;
    for (int frame = 1; frame <= 3; ++frame) ASSERT_EQ(AppendAviFrame(frame, 1, 3, 1, 10, path, header), 1);
}

// Render > Play Animation...: the chosen movie plays in a looping movie window; a file that
// is no movie gets "Unrecognizable File Format!" and no window.
TEST_F(DirectionCommands, PlayAnimationLoopsTheChosenMovie) {
    const std::string movie = dir.File("walk.avi"), text = dir.File("notes.avi");
    WriteMovie(movie);
    WriteFileBytes(text, "not a movie\n");
    auto play = [&](const std::string& path) {
        std::string name = path;
        for (char& ch : name)
            if (ch == '/') ch = '\\';
        DriveDialogs({{"Open Animation",
                       [&](HWND d) {
                           SetDlgItemTextA(d, 1152, name.c_str());
                           DialogCommand(d, IDOK);
                       }}},
                     [&] { Command(CMD_DIRECTION_PLAY_MOVIE); });
    };
    play(text);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{269});
    EXPECT_EQ(FindWindowA("MCIWndClass", nullptr), nullptr);
    seam.boxes.clear();
    play(movie);
    EXPECT_TRUE(seam.boxes.empty());
    HWND window = FindWindowA("MCIWndClass", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(SendMessageA(window, MCIWNDM_GETDEVICEID, 0, 0), 0);
    // The movie lasts 0.3 s; a second later it still plays: it loops.
    for (int i = 0; i < 20; ++i) {
        Sleep(50);
        Pump();
    }
    char mode[64] = {};
    SendMessageA(window, MCIWNDM_GETMODEA, sizeof mode, reinterpret_cast<LPARAM>(mode));
    EXPECT_STREQ(mode, "playing");
    DestroyWindow(window);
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
            if (!HasDirectionCommand(int(id))) EXPECT_TRUE(grayed) << id;
        }
    };
    walk(menu);
    EXPECT_GT(items, 30);
    EXPECT_TRUE(HasDirectionCommand(CMD_DIRECTION_DELETE));
}

}  // namespace
