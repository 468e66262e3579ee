// The Direction window's script dialogs under Wine's null driver, on the parade fixture
// (the walker's script plays walk.act; its folder also holds wave.act, 16 frames): the
// Script dialog (Ctrl+L) with Add, Add Overload, Add Tween, Duplicate, Remove and the timing
// fields, one row of a table per edit, each ending in the saved scene against a golden file;
// "No Figures!" for a scene without figures; Squash/Stretch by 2 with the figures posed
// afterwards where the stretched script and the path put them; Fix Control Point (F).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "character/figure.h"
#include "choreography/choreography_file.h"
#include "choreography/scene_posing.h"
#include "choreography/win32/direction_bars.h"
#include "choreography/win32/direction_window.h"
#include "choreography/win32/tests/parade_scene.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/math/view_transform.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/settings_file.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/input_state.h"
#include "model/segment/segment.h"
#include "resources/direction_ids.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"
#include "resources/script_ids.h"
#include "skeletal/action.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

class ScriptDialogs : public ParadeTest {
protected:
    // The saved scene opened again (its files as the last case left them).
    void Open() { OpenParade(dir); }
    FigureNode* Walker() { return c.figures; }
};

// The Add dialog in its "Add Action" form: the walker's actions offered, `choice` taken.
DialogStep AddAction(int choice) {
    return {"Add Action", [choice](HWND d) {
                EXPECT_EQ(DialogListItems(d, IDC_ADD_LIST), (std::vector<std::string>{"walk.act", "wave.act"}));
                char label[64] = {};
                GetDlgItemTextA(d, IDC_ADD_LABEL, label, sizeof label);
                EXPECT_EQ(std::string(label), "&Available Actions:");
                EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, IDC_ADD_NEW)));
                SendMessageA(GetDlgItem(d, IDC_ADD_LIST), LB_SETCURSEL, choice, 0);
                DialogCommand(d, IDOK);
            }};
}

void SelectRow(HWND d, int row) {
    SendMessageA(GetDlgItem(d, IDC_SCRIPT_LIST), LB_SETCURSEL, row, 0);
    DialogCommand(d, IDC_SCRIPT_LIST, LBN_SELCHANGE);
}

void Type(HWND d, int id, const char* text) { SetDlgItemTextA(d, id, text); }

struct ScriptCase {
    const char* what;
    std::vector<DialogStep> nested;     // dialogs the edit opens, in order
    std::function<void(HWND)> edit;     // in the Script dialog
    std::vector<std::string> rows;      // the list afterwards
    const char* total;
    const char* golden;
};

TEST_F(ScriptDialogs, ScriptDialogEditsTheFiguresScript) {
    const ScriptCase cases[] = {
        {"add after the selection",
         {AddAction(1)},
         [](HWND d) {
             SelectRow(d, 0);
             DialogCommand(d, IDC_SCRIPT_ADD);
         },
         {"walk.act\t20", "wave.act\t16"},
         "36",
         "script_add.cho"},
        {"add overload",
         {AddAction(1)},
         [](HWND d) { DialogCommand(d, IDC_SCRIPT_OVERLOAD); },
         {"walk.act\t20", "-OVERLOAD-", "   wave.act\t16"},
         "20",
         "script_overload.cho"},
        {"a tween between two actions",
         {AddAction(1)},
         [](HWND d) {
             SelectRow(d, 0);
             // The last action has nothing after it to blend into.
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_SCRIPT_TWEEN)));
             DialogCommand(d, IDC_SCRIPT_ADD);
             SelectRow(d, 0);
             EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_SCRIPT_TWEEN)));
             DialogCommand(d, IDC_SCRIPT_TWEEN);
             // Of a tween only the length is its own.
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_SCRIPT_WAIT)));
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_SCRIPT_DUPLICATE)));
             EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_SCRIPT_LENGTH)));
         },
         {"walk.act\t20", " -TWEEN-\t1", "wave.act\t16"},
         "37",
         "script_tween.cho"},
        {"duplicate",
         {},
         [](HWND d) {
             SelectRow(d, 0);
             DialogCommand(d, IDC_SCRIPT_DUPLICATE);
         },
         {"walk.act\t20", "walk.act\t20"},
         "40",
         "script_duplicate.cho"},
        {"remove",
         {},
         [](HWND d) {
             SelectRow(d, 0);
             DialogCommand(d, IDC_SCRIPT_REMOVE);
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_SCRIPT_REMOVE)));
             EXPECT_EQ(DialogText(d, IDC_SCRIPT_START), "");
         },
         {},
         "0",
         "script_remove.cho"},
        {"timing fields keep their rules",
         {},
         [](HWND d) {
             SelectRow(d, 0);
             EXPECT_EQ(DialogText(d, IDC_SCRIPT_FRAMES), "10");
             Type(d, IDC_SCRIPT_START, "0");
             EXPECT_EQ(DialogText(d, IDC_SCRIPT_START), "1");
             Type(d, IDC_SCRIPT_END, "99");
             EXPECT_EQ(DialogText(d, IDC_SCRIPT_END), "10");
             Type(d, IDC_SCRIPT_START, "3");
             EXPECT_EQ(DialogText(d, IDC_SCRIPT_LENGTH), "8");
             Type(d, IDC_SCRIPT_WAIT, "5");
             Type(d, IDC_SCRIPT_HOLD, "-4");
             EXPECT_EQ(DialogText(d, IDC_SCRIPT_HOLD), "0");
             DialogCommand(d, IDC_SCRIPT_OVERLAP);
         },
         {"walk.act\t13"},
         "13",
         "script_timing.cho"},
    };
    for (const ScriptCase& k : cases) {
        SCOPED_TRACE(k.what);
        Open();
        std::vector<std::string> rows;
        std::string total;
        std::vector<DialogStep> steps{{"Script", [&](HWND d) {
                                           EXPECT_EQ(DialogComboItems(d, IDC_SCRIPT_FIGURE),
                                                     (std::vector<std::string>{"walker.fig", "robot.fig"}));
                                           k.edit(d);
                                           rows = DialogListItems(d, IDC_SCRIPT_LIST);
                                           total = DialogText(d, IDC_SCRIPT_TOTAL);
                                           DialogCommand(d, IDOK);
                                       }}};
        steps.insert(steps.end(), k.nested.begin(), k.nested.end());
        DriveDialogs(steps, [&] { Key('L', kInputCtrl); });
        EXPECT_EQ(rows, k.rows);
        EXPECT_EQ(total, k.total);
        EXPECT_TRUE(c.changed);
        // A script past the scene's 30 frames makes it longer, and the render range, which ran
        // to its end, with it: the TopBar shows the new end.
        const int length = std::max(30, std::atoi(k.total));
        EXPECT_EQ(c.length, length);
        EXPECT_EQ(c.renderEnd, float(length));
        ASSERT_NE(DirectionTopBar(), nullptr);
        EXPECT_EQ(DialogText(DirectionTopBar(), IDC_DIRECTION_RENDER_END), std::to_string(length));
        ExpectSaved(k.golden);
    }
}

TEST_F(ScriptDialogs, TheOtherFiguresScriptAndNoFigures) {
    // Choosing the robot shows its script; a closed dialog that changed nothing leaves the
    // scene unchanged.
    std::vector<std::string> rows;
    DriveDialogs({{"Script",
                   [&](HWND d) {
                       SendMessageA(GetDlgItem(d, IDC_SCRIPT_FIGURE), CB_SETCURSEL, 1, 0);
                       DialogCommand(d, IDC_SCRIPT_FIGURE, CBN_SELCHANGE);
                       rows = DialogListItems(d, IDC_SCRIPT_LIST);
                       DialogCommand(d, IDOK);
                   }}},
                 [&] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_DIRECTION_SCRIPT, 0); });
    EXPECT_EQ(rows, std::vector<std::string>{"march.act\t20"});
    EXPECT_FALSE(c.changed);
    // A scene without figures has no scripts (New names the new scene first: the offered name
    // is taken).
    DriveDialogs({{"New Choreography", [](HWND d) { DialogCommand(d, IDOK); }}},
                 [] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_NEW_CHOREOGRAPHY, 0); });
    seam.boxes.clear();
    Key('L', kInputCtrl);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{519});
}

// Where a straight two-point path puts an object at a frame while its Ease has no keys.
Vec3 OnStraightPath(const Vec3& a, const Vec3& b, float frame, int length) {
    float f = (frame - 1) / float(length - 1);
    if (f > 1) f = 1;
    return a + (b - a) * f;
}

TEST_F(ScriptDialogs, StretchByTwoScalesEveryKeyAndScript) {
    auto stretch = [&](const std::function<void(HWND)>& action) {
        DriveDialogs({{"Squash/Stretch Choreography", action}},
                     [] { SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_DIRECTION_STRETCH, 0); });
    };
    // Nothing or less is no factor: the dialog stays up until cancelled.
    stretch([](HWND d) {
        EXPECT_EQ(DialogText(d, IDC_STRETCH_OLD), "30");
        EXPECT_EQ(DialogText(d, IDC_STRETCH_NEW), "30");
        EXPECT_EQ(DialogText(d, IDC_STRETCH_FACTOR), "100.00");
        Type(d, IDC_STRETCH_FACTOR, "0");
        DialogCommand(d, IDOK);
        EXPECT_TRUE(IsWindow(d));
        DialogCommand(d, IDCANCEL);
    });
    EXPECT_EQ(c.length, 30);
    EXPECT_FALSE(c.changed);
    // The walker gets wave.act after walk.act first: the scene is as long as his script, 36.
    DriveDialogs({{"Script",
                   [](HWND d) {
                       SelectRow(d, 0);
                       DialogCommand(d, IDC_SCRIPT_ADD);
                       DialogCommand(d, IDOK);
                   }},
                  AddAction(1)},
                 [&] { Key('L', kInputCtrl); });
    EXPECT_EQ(c.length, 36);
    stretch([](HWND d) {
        EXPECT_EQ(DialogText(d, IDC_STRETCH_OLD), "36");
        Type(d, IDC_STRETCH_NEW, "45");
        EXPECT_EQ(DialogText(d, IDC_STRETCH_FACTOR), "125.00");
        Type(d, IDC_STRETCH_FACTOR, "200");
        EXPECT_EQ(DialogText(d, IDC_STRETCH_NEW), "72");
        DialogCommand(d, IDOK);
    });
    EXPECT_EQ(c.length, 72);
    ExpectSaved("stretch.cho");

    // Posed: walk.act (Y Translate 0, 20, 0 at its frames 1, 5, 10) now plays over 20 frames
    // and holds 20; wave.act (0 to 40 over its 16 frames) follows over 32; the walker goes
    // along its path over the 72 frames without turning.
    struct Case {
        float frame, bob;
    } cases[] = {{1, 0}, {9, 20}, {19, 0}, {30, 0}, {41, 0}, {71, 40}};
    ASSERT_EQ(LoadChoreographyFigures(&c, true), 0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        SceneFrameRequest request;
        request.frame = k.frame;
        ASSERT_EQ(ApplyActionsAtFrame(Transform(), c.figures, true, &c, request), 0);
        const Segment* body = Walker()->figure->rootSegment;
        const Vec3 at = OnStraightPath(Vec3(-400, 0, 0), Vec3(400, 0, 0), k.frame, 72);
        EXPECT_NEAR(body->posePosition.x, at.x, 0.5f);
        EXPECT_NEAR(body->posePosition.y, 50 + k.bob, 0.05f);
        EXPECT_NEAR(body->posePosition.z, 0, 0.05f);
    }
}

// The point is picked as a user picks it: a click on it in the view.
TEST_F(ScriptDialogs, FixControlPointFixesTheFramesOfTheObjectsOnThePath) {
    // Without a current point there is nothing to fix.
    c.currentPath = c.paths;
    GetPathEditState().currentPoint = nullptr;
    Key('F');
    EXPECT_EQ(FindDialog("Fix Control Point"), nullptr);
    // The walker's path and its end point, clicked: only the walker sits on it.
    ControlPoint* const end = c.paths->spline->next;
    DirectionWindow* w = FindDirectionWindow();
    ASSERT_EQ(w->Redraw(0), 1);
    Vec3 p = end->Position();
    TransformPoint(w->OwnViewTransform(), &p);
    int x = 0, y = 0;
    ASSERT_TRUE(ProjectViewPoint(w->View(), p, &x, &y));
    c.currentPath = nullptr;
    SendMessageA(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    PumpMessages();
    ASSERT_EQ(GetPathEditState().currentPoint, end);
    ASSERT_EQ(c.currentPath, c.paths);
    auto fix = [&](const std::function<void(HWND)>& action) {
        DriveDialogs({{"Fix Control Point", action}}, [&] { Key('F'); });
    };
    fix([](HWND d) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_FIX_CAMERA)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDC_FIX_LIGHT)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDC_FIX_FIGURE)));
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_FIX_FIGURE), BST_CHECKED);
        EXPECT_EQ(DialogText(d, IDC_FIX_FRAMES), "");
        Type(d, IDC_FIX_FRAMES, "20");
        DialogCommand(d, IDOK);
    });
    ASSERT_NE(Walker()->keys, nullptr);
    EXPECT_EQ(Walker()->keys->point, end);
    EXPECT_EQ(Walker()->keys->frame, 20.0f);
    EXPECT_EQ(Walker()->keys->next, nullptr);
    // The walker reaches the end of its path at frame 20: its Ease is keyed 100 there.
    const ControlPoint* ease = Walker()->set->channels[0].first;
    while (ease && ease->Position().x < 19.0f) ease = ease->next;
    ASSERT_NE(ease, nullptr);
    EXPECT_FLOAT_EQ(ease->Position().x, 19.0f);
    EXPECT_NEAR(ease->Position().y, 100.0f, 0.01f);
    EXPECT_TRUE(c.changed);
    ExpectSaved("fix.cho");
    // Open again: the point's frames are shown; a cancelled edit changes nothing, and OK
    // with the frames as they were fixes none twice.
    fix([](HWND d) {
        EXPECT_EQ(DialogText(d, IDC_FIX_FRAMES), "20");
        Type(d, IDC_FIX_FRAMES, "5, 7");
        DialogCommand(d, IDCANCEL);
    });
    fix([](HWND d) {
        EXPECT_EQ(DialogText(d, IDC_FIX_FRAMES), "20");
        DialogCommand(d, IDOK);
    });
    ASSERT_NE(Walker()->keys, nullptr);
    EXPECT_EQ(Walker()->keys->next, nullptr);
    // A frame typed twice is said to be fixed already.
    seam.boxes.clear();
    fix([](HWND d) {
        Type(d, IDC_FIX_FRAMES, "20,20");
        DialogCommand(d, IDOK);
    });
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{207});
}

}  // namespace
