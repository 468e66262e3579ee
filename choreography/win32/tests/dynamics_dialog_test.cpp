// The Dynamics dialog under Wine's null driver, on the drop fixture: a ball figure (a dome
// 120 x 40 x 120 on a path 300 units up) above a post (the same dome at the origin). Ranges
// added and edited, On First Collision and At End of Chor, the collide-with list through
// its chooser, the Advanced layout; the saved scene against a golden file; Simulate.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "choreography/choreography_file.h"
#include "choreography/dynamics.h"
#include "choreography/win32/dynamics_dialog.h"
#include "choreography/choreography.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/preview_picture.h"
#include "testing/gui/settings_file.h"
#include "foundation/util/file_io.h"
#include "foundation/util/stored_path.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "resources/dynamics_ids.h"
#include "resources/material_ids.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const std::string kData = std::string(KX_TEST_DATA) + "/";

class DynamicsDialog : public ::testing::Test {
protected:
    TempDir dir;
    SettingsFileScope settings;
    Choreography& c = GetChoreography();
    HWND d = nullptr;

    void SetUp() override {
        for (const char* f : {"drop.cho", "ball.fig", "post.fig", "dome.seg"})
            std::filesystem::copy_file(kData + f, dir.File(f));
        FreeChoreographyObjects(&c);
        ASSERT_EQ(OpenChoreography(String(dir.File("drop.cho").c_str()), &c), 1);
        c.currentFigure = c.figures;
    }
    void TearDown() override {
        if (d && IsWindow(d)) DestroyWindow(d);
        FreeChoreographyObjects(&c);
        ClearMaterialList();
        FreeAllImages();
        ClearModelRecords();
    }
    void Open() {
        PrepareDynamicsDialog(&c, 1);
        d = CreateDialogParamA(GetInstance(), "DLGDYNAMICS", GetFrameWindow(), DynamicsDlgProc, 0);
        ASSERT_NE(d, nullptr);
    }
    void Click(int id) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Typed, then the focus moves on.
    void Type(int id, const std::string& text) {
        SetEditBoxText(d, id, text);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), 0);
    }
    std::string Text(int id) { return DialogText(d, id); }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }
    int Width() {
        RECT r;
        GetWindowRect(d, &r);
        return r.right - r.left;
    }
};

TEST_F(DynamicsDialog, AddARangeSetOnFirstCollisionAndSaveTheScene) {
    Open();
    EXPECT_EQ(DialogComboItems(d, IDC_DYN_FIGURE), (std::vector<std::string>{"ball.fig", "post.fig"}));
    // Without ranges the figure's dynamics cannot be edited.
    EXPECT_FALSE(Enabled(IDC_DYN_MASS));
    EXPECT_FALSE(Enabled(IDC_DYN_START));
    EXPECT_EQ(c.figures->dynamics, nullptr);

    Click(IDC_DYN_ADD_RANGE);
    ASSERT_NE(c.figures->dynamics, nullptr);
    EXPECT_EQ(DialogListItems(d, IDC_DYN_RANGES), (std::vector<std::string>{"1\tEnd (30)"}));
    EXPECT_EQ(Text(IDC_DYN_START), "1");
    EXPECT_EQ(Text(IDC_DYN_END), "End (30)");
    EXPECT_TRUE(Enabled(IDC_DYN_START));
    EXPECT_FALSE(Enabled(IDC_DYN_END));
    EXPECT_TRUE(IsDlgButtonChecked(d, IDC_DYN_AT_END));
    // Its mass is its size (120 x 40 x 120), shown in units of 100000; the default bounce
    // and resting velocity.
    EXPECT_EQ(Text(IDC_DYN_MASS), "5.76");
    EXPECT_EQ(Text(IDC_DYN_BOUNCE), "50");
    EXPECT_EQ(Text(IDC_DYN_RESTING), "125");
    EXPECT_TRUE(Enabled(IDC_DYN_MASS));
    EXPECT_FALSE(Enabled(IDC_DYN_DIR_X));  // Use Path Velocity is on

    // On First Collision: "Impact", and the start cannot be typed.
    Click(IDC_DYN_ON_IMPACT);
    EXPECT_EQ(Text(IDC_DYN_START), "Impact");
    EXPECT_FALSE(Enabled(IDC_DYN_START));
    EXPECT_TRUE(IsDlgButtonChecked(d, IDC_DYN_ON_IMPACT));
    EXPECT_EQ(DialogListItems(d, IDC_DYN_RANGES), (std::vector<std::string>{"Impact\tEnd (30)"}));
    Click(IDC_DYN_ON_IMPACT);
    EXPECT_EQ(Text(IDC_DYN_START), "1");
    EXPECT_TRUE(Enabled(IDC_DYN_START));
    Click(IDC_DYN_ON_IMPACT);
    EXPECT_EQ(c.figures->dynamics->ranges[0].start, kRangeOnImpact);

    // At End of Chor cleared: the end is the scene's length and can be typed, held after the start.
    Click(IDC_DYN_AT_END);
    EXPECT_EQ(Text(IDC_DYN_END), "30");
    EXPECT_TRUE(Enabled(IDC_DYN_END));
    Type(IDC_DYN_END, "24");
    EXPECT_EQ(Text(IDC_DYN_END), "24");

    // A second range after it: a frame after its end, to the end of the scene.
    Click(IDC_DYN_ADD_RANGE);
    EXPECT_EQ(DialogListItems(d, IDC_DYN_RANGES), (std::vector<std::string>{"Impact\t24", "25\tEnd (30)"}));
    Type(IDC_DYN_START, "10");  // not before the previous end + 1
    EXPECT_EQ(Text(IDC_DYN_START), "25");

    Type(IDC_DYN_BOUNCE, "30");
    Type(IDC_DYN_MASS, "2");
    Type(IDC_DYN_MASS, "-1");  // refused: the mass stays
    EXPECT_EQ(Text(IDC_DYN_MASS), "2");
    Type(IDC_DYN_RESTING, "80");
    std::string resting;
    GetProfileString("DYNAMICS", "DefaultRestingVel", "", &resting);
    EXPECT_EQ(resting, "80");

    // The advanced half: the typed velocity once Use Path Velocity is off.
    const int standard = Width();
    Click(IDC_DYN_ADVANCED);
    EXPECT_GT(Width(), standard * 3 / 2);
    EXPECT_EQ(Text(IDC_DYN_ADVANCED), "<<< Standard");
    std::string advanced;
    GetProfileString("DYNAMICS", "Advanced", "", &advanced);
    EXPECT_EQ(advanced, "ON");
    Click(IDC_DYN_PATH_VELOCITY);
    EXPECT_TRUE(Enabled(IDC_DYN_DIR_X));
    Type(IDC_DYN_DIR_Y, "-1");
    Type(IDC_DYN_SPEED, "200");
    Click(IDC_DYN_HOLD);

    // Listed Objects, and the post chosen in "Collide with Character.".
    Click(IDC_DYN_COLLIDE_LISTED);
    EXPECT_TRUE(Enabled(IDC_DYN_ADD_LISTED));
    EXPECT_FALSE(Enabled(IDC_DYN_DELETE_LISTED));
    std::vector<std::string> offered;
    DriveDialogs({{"Collide with Character.",
                   [&](HWND chooser) {
                       offered = DialogListItems(chooser, IDC_ADD_LIST);
                       EXPECT_FALSE(IsWindowVisible(GetDlgItem(chooser, IDC_ADD_NEW)));
                       EXPECT_EQ(DialogText(chooser, IDC_ADD_LABEL), "Available Characters:");
                       DialogCommand(chooser, IDOK);
                   }}},
                 [&] { Click(IDC_DYN_ADD_LISTED); });
    EXPECT_EQ(offered, (std::vector<std::string>{"post.fig"}));
    EXPECT_EQ(DialogListItems(d, IDC_DYN_LISTED), (std::vector<std::string>{"post.fig"}));
    Click(IDOK);
    EXPECT_TRUE(c.changed);
    EXPECT_FALSE(c.dynamicsUpToDate) << "edited, not simulated";

    SetBaseDirectory(String(dir.Path().c_str()));
    ASSERT_EQ(SaveChoreography(&c, String(dir.File("saved.cho").c_str())), 1);
    const std::string saved = ReadFileBytes(dir.File("saved.cho"));
    const std::string golden = ReadFileBytes(kData + "drop_dynamics.cho");
    EXPECT_EQ(saved, golden) << saved;
    // And back: the scene reads as it was saved.
    Choreography again;
    ASSERT_EQ(OpenChoreography(String(dir.File("saved.cho").c_str()), &again), 1);
    ASSERT_NE(again.figures->dynamics, nullptr);
    EXPECT_EQ(again.figures->dynamics->listed, std::vector<FigureNode*>{again.figures->next});
    FreeChoreographyObjects(&again);
}

TEST_F(DynamicsDialog, DeletingTheOnlyRangeOfAnUntouchedFigureTakesItsDynamicsAway) {
    Open();
    Click(IDC_DYN_ADD_RANGE);
    Click(IDC_DYN_DELETE_RANGE);
    EXPECT_EQ(c.figures->dynamics, nullptr);
    Click(IDC_DYN_ADD_RANGE);
    Click(IDC_DYN_COLLIDE_STATIC);
    Click(IDC_DYN_DELETE_RANGE);
    ASSERT_NE(c.figures->dynamics, nullptr) << "what the user set is kept";
    EXPECT_EQ(c.figures->dynamics->collideMode, kCollideNonDynamic);
    // A typed mass, resting velocity or bounce is kept with the block as well; so is a block
    // the scene already had.
    struct Case {
        int edit;
        const char* typed;
    } const cases[] = {{IDC_DYN_MASS, "2.5"}, {IDC_DYN_RESTING, "40"}, {IDC_DYN_BOUNCE, "70"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        RemoveDynamics(c.figures);
        DestroyWindow(d);
        Open();
        Click(IDC_DYN_ADD_RANGE);
        Type(k.edit, k.typed);
        Click(IDC_DYN_DELETE_RANGE);
        ASSERT_NE(c.figures->dynamics, nullptr);
        EXPECT_TRUE(c.figures->dynamics->ranges.empty());
        Click(IDC_DYN_ADD_RANGE);
        DestroyWindow(d);
        Open();  // the scene's own block, as a later session finds it
        Click(IDC_DYN_DELETE_RANGE);
        EXPECT_NE(c.figures->dynamics, nullptr);
    }
    // An untouched block the scene already had still goes with its only range.
    RemoveDynamics(c.figures);
    WriteProfileString("DYNAMICS", "DefaultRestingVel", "125");
    DestroyWindow(d);
    Open();
    Click(IDC_DYN_ADD_RANGE);
    DestroyWindow(d);
    Open();
    Click(IDC_DYN_DELETE_RANGE);
    EXPECT_EQ(c.figures->dynamics, nullptr);
}

TEST_F(DynamicsDialog, ASceneWithoutFiguresHasNothingToGiveDynamicsTo) {
    FreeChoreographyObjects(&c);
    Open();
    EXPECT_TRUE(DialogComboItems(d, IDC_DYN_FIGURE).empty());
    EXPECT_FALSE(Enabled(IDC_DYN_ADD_RANGE));
    EXPECT_FALSE(Enabled(IDC_DYN_SIMULATE));
    EXPECT_FALSE(Enabled(IDC_DYN_BOUNCE));
    EXPECT_TRUE(Enabled(IDOK));
    Type(IDC_DYN_BOUNCE, "20");  // nothing to take it
    Click(IDC_DYN_ADD_RANGE);
    Click(IDOK);
    EXPECT_EQ(c.figures, nullptr);
}

// A figure attached to another rides with it and is not simulated: the dialog offers the
// top-level figures only, and opens on the one carrying the current figure.
TEST_F(DynamicsDialog, OnlyTopLevelFiguresAreOffered) {
    FigureNode* hat = new FigureNode;
    hat->path = String(dir.File("hat.fig").c_str());
    c.figures->next->firstAttached = hat;
    c.currentFigure = hat;
    Open();
    EXPECT_EQ(DialogComboItems(d, IDC_DYN_FIGURE), (std::vector<std::string>{"ball.fig", "post.fig"}));
    EXPECT_EQ(ComboBoxGetCurSel(d, IDC_DYN_FIGURE), 1);
    Click(IDC_DYN_ADD_RANGE);
    EXPECT_NE(c.figures->next->dynamics, nullptr);
    EXPECT_EQ(hat->dynamics, nullptr);
    // Choosing the first figure edits it.
    ComboBoxSetCurSel(d, IDC_DYN_FIGURE, 0);
    DialogCommand(d, IDC_DYN_FIGURE, CBN_SELCHANGE);
    Click(IDC_DYN_ADD_RANGE);
    EXPECT_NE(c.figures->dynamics, nullptr);
    Click(IDOK);
}

// From the menu a scene without figures gets "No Figures!" and no dialog.
TEST_F(DynamicsDialog, TheCommandOnASceneWithoutFiguresSaysSo) {
    FreeChoreographyObjects(&c);
    RecordingSeam seam;
    EXPECT_EQ(OpenDynamicsDialog(GetFrameWindow(), &c, 1), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{519});
    ASSERT_FALSE(seam.boxes.empty());
    EXPECT_EQ(seam.boxes[0].text, "No Figures!");
}

// The chooser's square shows the preview picture of the figure file chosen (a red and blue
// picture as "post.pre" beside "post.fig"); Show Preview cleared leaves the square plain and
// is remembered for the next chooser; Cancel chooses nothing.
TEST_F(DynamicsDialog, TheChooserShowsTheChosenFiguresPreviewPicture) {
    WritePicture(dir.File("post.pre"));
    WriteProfileString("GLOBAL", "ShowPreviewFiles", "ON");
    Open();
    Click(IDC_DYN_ADD_RANGE);
    Click(IDC_DYN_COLLIDE_LISTED);
    struct Seen {
        int checked;
        COLORREF left, right;
    };
    std::vector<Seen> seen;
    auto look = [&](HWND chooser) {
        HWND square = GetDlgItem(chooser, IDC_ADD_PREVIEW);
        RedrawWindow(square, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        RECT r;
        GetClientRect(square, &r);
        HDC dc = GetDC(square);
        seen.push_back({GetDlgButtonCheck(chooser, IDC_ADD_SHOW_PREVIEW), GetPixel(dc, r.right / 4, r.bottom / 2),
                        GetPixel(dc, r.right * 3 / 4, r.bottom / 2)});
        ReleaseDC(square, dc);
    };
    DriveDialogs({{"Collide with Character.",
                   [&](HWND chooser) {
                       look(chooser);
                       DialogCommand(chooser, IDC_ADD_SHOW_PREVIEW);
                       look(chooser);
                       DialogCommand(chooser, IDCANCEL);
                   }},
                  {"Collide with Character.",
                   [&](HWND chooser) {
                       look(chooser);
                       DialogCommand(chooser, IDCANCEL);
                   }}},
                 [&] {
                     Click(IDC_DYN_ADD_LISTED);
                     Click(IDC_DYN_ADD_LISTED);
                 });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].checked, 1);
    EXPECT_EQ(seen[0].left, RGB(255, 0, 0));
    EXPECT_EQ(seen[0].right, RGB(0, 0, 255));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (const Seen& plain : {seen[1], seen[2]}) {
        EXPECT_EQ(plain.checked, 0);
        EXPECT_EQ(plain.left, face);
        EXPECT_EQ(plain.right, face);
    }
    std::string show;
    GetProfileString("GLOBAL", "ShowPreviewFiles", "ON", &show);
    EXPECT_EQ(show, "OFF");
    EXPECT_TRUE(DialogListItems(d, IDC_DYN_LISTED).empty());
    EXPECT_TRUE(c.figures->dynamics->listed.empty());
}

TEST_F(DynamicsDialog, SimulateDropsTheBallOntoThePost) {
    c.viscosity = 0;
    int ran = 0;
    DriveDialogs({{"Dynamics",
                   [&](HWND dialog) {
                       auto send = [&](int id, int code) {
                           SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), 0);
                       };
                       send(IDC_DYN_ADD_RANGE, BN_CLICKED);
                       send(IDC_DYN_PATH_VELOCITY, BN_CLICKED);
                       // A small bounce: at rest well before the scene ends.
                       SetEditBoxText(dialog, IDC_DYN_BOUNCE, "20");
                       send(IDC_DYN_BOUNCE, EN_KILLFOCUS);
                       DialogCommand(dialog, IDC_DYN_SIMULATE);
                   }}},
                 [&] { ran = OpenDynamicsDialog(GetFrameWindow(), &c, 1); });
    ASSERT_EQ(ran, 1);
    DynamicsBlock* b = c.figures->dynamics;
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->motion, nullptr);
    EXPECT_FLOAT_EQ(b->bounce, 0.2f);
    EXPECT_EQ(b->restingVelocity, 125.0f);
    EXPECT_EQ(b->flags, 0);
    // Free fall from 300, then at rest on the post's surface: the ball is the post's own dome,
    // so it settles over it, its rim down at the post's rim (0). A test against the post's
    // box would have held it on the box's top (40).
    EXPECT_NEAR(GetChannelValue(b->motion, kMotionY, 5), 300 - 0.5f * 3200 * (4 / 30.0f) * (4 / 30.0f), 6.0f);
    EXPECT_NEAR(GetChannelValue(b->motion, kMotionY, 30), 0.0f, 5.5f);  // within the key reduction's 5
    EXPECT_EQ(c.figures->next->dynamics, nullptr) << "the post is given no block";
    EXPECT_TRUE(c.changed);
    EXPECT_TRUE(c.dynamicsUpToDate);
}

}  // namespace
