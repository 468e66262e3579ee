// The Muscle window under Wine's null driver: opened from the Skeletal window's Muscle
// button on the picked segment in the same MDI child and turned back again with the action
// state kept, a point of the segment dragged at frame 10 into translate keys and the action
// saved with its muscle file.
#include "editors/win32/muscle_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/win32/direction_window.h"
#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "foundation/app/frame_bars.h"
#include "foundation/app/tests/test_windows.h"
#include "foundation/util/file_io.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "model/channel/channel_set.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_list.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

Keys KeysOf(const ChannelSet* set, int c) {
    Keys keys;
    if (!set || c >= set->count) return keys;
    const ControlPoint* first = set->channels[c].first;
    for (const ControlPoint* k = first; k && keys.size() < 100; k = k->next == first ? nullptr : k->next)
        keys.emplace_back(k->vectors[0] + 1.0f, k->vectors[1]);
    return keys;
}

std::string Caption(HWND hwnd) {
    char caption[128] = {};
    GetWindowTextA(hwnd, caption, sizeof caption);
    return caption;
}

class MuscleWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetToolMode(11);
        SetInputStateWord(0);
        g_axisLocks = kAxisMoveX | kAxisMoveY | kAxisMoveZ;
        for (FramePanel p : {kToolsPanel, kInfoPanel}) SetPanelFlag(p, 1);
        InstallCharacterWindows();
        InstallSkeletalWindows();
        InstallMuscleWindows();
    }
    void TearDown() override {
        DestroyAllRegistered();
        Pump();
        FreeMuscleDefinitions();
        ForgetAllSegmentMotion();
        FreeActionLinkList();
        SetInputStateWord(0);
    }

    // The arm figure (shoulder, forearm, hand) of the Skeletal window's tests in a new scene,
    // and a new action "walk" begun from its Character window, the forearm picked.
    SkeletalWindow* OpenSkeletal(RecordingSeam& seam) {
        const std::string arm = std::string(KX_TEST_DATA) + "/../../../skeletal/tests/data/arm/";
        for (const char* f : {"arm.fig", "shoulder.seg", "forearm.seg", "hand.seg"}) {
            const std::string to = dir_.File(std::string("show/arm/") + f);
            EXPECT_TRUE(CreateDirectoryPath(String(to.c_str())) && WriteFileBytes(to, ReadFileBytes(arm + f)));
        }
        EXPECT_EQ(OpenDirectionWindow(""), 0);
        EXPECT_EQ(OpenFigureFile(String(dir_.File("show/arm/arm.fig").c_str())), 1);
        auto* character = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
        if (!character) return nullptr;
        seam.promptAnswers.push_back("walk");
        Command(character, CMD_NEW_ACTION);
        auto* w = static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
        if (!w) return nullptr;
        forearm_ = w->GetFigure()->rootSegment->firstChild;
        w->SelectSegment(forearm_);
        return w;
    }
    // The Muscle window the Skeletal window turns into with its Muscle button.
    MuscleWindow* OpenMuscle(RecordingSeam& seam) {
        SkeletalWindow* skeletal = OpenSkeletal(seam);
        if (!skeletal) return nullptr;
        child_ = skeletal->Handle();
        Command(skeletal, IDC_SKEL_MODE_MUSCLE);
        Pump();
        return dynamic_cast<MuscleWindow*>(FindWindowObject(child_));
    }
    static void Command(Window* w, int id, int code = 0) {
        SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(id, code), 0);
    }
    static void Mouse(Window* w, UINT message, POINT p, WPARAM keys) {
        SendMessageA(w->Handle(), message, keys, MAKELPARAM(p.x, p.y));
    }
    // The pixel of a segment point in the front view, from the view's pan, zoom and centre.
    static POINT FrontPixel(MuscleWindow* w, float x, float y) {
        const ViewGeometry& v = w->View();
        POINT p;
        p.x = v.centerX + static_cast<int>(std::lround((x + v.panX) * v.scale));
        p.y = v.centerY - static_cast<int>(std::lround((y + v.panY) * v.scale * v.aspect));
        return p;
    }

    TempDir dir_;
    Segment* forearm_ = nullptr;
    HWND child_ = nullptr;
};

TEST_F(MuscleWindowTest, TheSkeletalWindowTurnsIntoAMuscleWindowAndBackInOneChild) {
    RecordingSeam seam;
    SkeletalWindow* skeletal = OpenSkeletal(seam);
    ASSERT_NE(skeletal, nullptr);
    skeletal->GoToFrame(10);
    ActionEditState* state = skeletal->EditState();
    const HWND child = skeletal->Handle();
    // The Muscle button is offered once the Muscle window is in the program; Spine is not yet.
    HWND bar = SkeletalTopBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bar, IDC_SKEL_MODE_MUSCLE)));
    Command(skeletal, IDC_SKEL_MODE_MUSCLE);
    Pump();
    auto* muscle = dynamic_cast<MuscleWindow*>(FindWindowObject(child));
    ASSERT_NE(muscle, nullptr);
    EXPECT_EQ(muscle->Kind(), kKindMuscle);
    EXPECT_EQ(muscle->Document(), forearm_);
    EXPECT_EQ(muscle->ActionState(), state);
    EXPECT_EQ(muscle->GetCurrentFrame(), 10.0f);
    EXPECT_EQ(FindWindowOfKind(kKindSkeletal), nullptr);
    EXPECT_EQ(Caption(child), "MUSCLE: [Front] forearm walk");
    char item[64] = {};
    GetMenuStringA(GetMenu(GetFrameWindow()), CMD_MUS_SAVE_ACTION, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "Sa&ve Action");
    HWND frameField = GetDlgItem(GetTopBar(), IDC_MUS_FRAME);
    ASSERT_NE(frameField, nullptr);
    std::string text;
    GetEditBoxString(GetTopBar(), IDC_MUS_FRAME, &text);
    EXPECT_EQ(text, "10");
    // The frame goes on in the Muscle window, then the Skeletal button turns it back.
    Command(muscle, IDC_MUS_NEXT_FRAME);
    Command(muscle, IDC_SKEL_MODE_SKELETAL);
    Pump();
    auto* back = dynamic_cast<SkeletalWindow*>(FindWindowObject(child));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->EditState(), state);
    EXPECT_EQ(back->Frame(), 11.0f);
    EXPECT_EQ(back->CurrentSegment(), forearm_);
    EXPECT_EQ(FindWindowOfKind(kKindMuscle), nullptr);
    EXPECT_EQ(Caption(child), "SKELETAL: [Front] arm walk");
    EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(MuscleWindowTest, APointDraggedAtFrameTenIsKeyedAndSavedWithTheAction) {
    RecordingSeam seam;
    MuscleWindow* w = OpenMuscle(seam);
    ASSERT_NE(w, nullptr);
    w->GoToFrame(10);
    w->SetCurrentView(0);
    w->View().scale = 4.0f;
    w->View().panX = 0;
    w->View().panY = 20;
    ASSERT_EQ(w->Redraw(0), 1);
    // Point 2 of the forearm sits at (4, -20, 0): dragged 8 pixels right and 12 up.
    const POINT from = FrontPixel(w, 4, -20);
    const POINT to{from.x + 8, from.y - 12};
    Mouse(w, WM_LBUTTONDOWN, from, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, POINT{from.x + 4, from.y - 6}, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, to, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, to, 0);
    const float dx = 8.0f / w->View().scale, dy = 12.0f / (w->View().scale * w->View().aspect);
    const MuscleEntry* entry = FindMuscleEntry(SegmentMotionOf(forearm_, false), 2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(KeysOf(entry->translate, 0), (Keys{{1, 0}, {10, dx}}));
    EXPECT_EQ(KeysOf(entry->translate, 1), (Keys{{1, 0}, {10, dy}}));
    EXPECT_EQ(KeysOf(entry->translate, 2), (Keys{{1, 0}, {10, 0}}));
    std::string shown;
    GetEditBoxString(GetPanelWindow(kInfoPanel), IDC_MUS_POSITION_X, &shown);
    EXPECT_EQ(shown, "2.00");
    // At frame 1 the point is back at rest, at frame 10 where it was dragged.
    w->GoToFrame(1);
    w->Redraw(0);
    EXPECT_EQ(FindCpByNumber(forearm_->workingSplines, 2)->Position().x, 4.0f);
    w->GoToFrame(10);
    w->Redraw(0);
    EXPECT_EQ(FindCpByNumber(forearm_->workingSplines, 2)->Position().x, 4.0f + dx);
    // Saving the action writes the forearm's muscle file beside it.
    Command(w, CMD_MUS_SAVE_ACTION);
    EXPECT_TRUE(FileExists(String(dir_.File("show/arm/muscle/walk.mus").c_str())));
    EXPECT_TRUE(FileExists(String(dir_.File("show/arm/Action/walk.act").c_str())));
    EXPECT_TRUE(seam.boxes.empty());
}

}  // namespace
