// What the Muscle and Spine window tests share: the arm figure of the Skeletal window's tests
// in a new scene with a new action "walk" begun from its Character window and the forearm
// picked; commands, typed Info panel boxes, mouse messages, the pixel of a point in the
// Front view, and the keys of a channel.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/win32/direction_window.h"
#include "editors/motion_files.h"
#include "editors/muscle_file.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "editors/tests/motion_fixtures.h"
#include "editors/win32/muscle_window.h"
#include "editors/win32/spine_window.h"
#include "foundation/frame/frame_bars.h"
#include "testing/gui/test_windows.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "model/channel/channel_set.h"
#include "model/spline/control_point.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"
#include "skeletal/win32/tests/arm_action_window.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

// A channel's keys as (frame, value) pairs, frames counted from 1 (KeysOf).
using Keys = std::vector<std::pair<float, float>>;

inline std::string Caption(HWND hwnd) {
    char caption[128] = {};
    GetWindowTextA(hwnd, caption, sizeof caption);
    return caption;
}

class ActionModelWindowTest : public ::testing::Test {
protected:
    // Edit is the tool, no key or button held, the move axes on, the Tools and Info panels
    // open; the Character, Skeletal and Muscle windows in the program.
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
        FreeKindDefinitions();
        ForgetAllSegmentMotion();
        FreeActionLinkList();
        SetInputStateWord(0);
    }
    // The definitions the windows read with their actions.
    virtual void FreeKindDefinitions() { FreeMuscleDefinitions(); }

    // The arm figure (shoulder, forearm, hand) in a new scene, a new action "walk" begun
    // from its Character window (the seam answers its name), the forearm picked; child_ is
    // the Skeletal window's MDI child.
    SkeletalWindow* OpenSkeletal(RecordingSeam& seam) {
        SkeletalWindow* w =
            OpenArmAction(dir_, seam, std::string(KX_TEST_DATA) + "/../../../skeletal/tests/data/arm/");
        if (!w) return nullptr;
        forearm_ = w->GetFigure()->rootSegment->firstChild;
        w->SelectSegment(forearm_);
        child_ = w->Handle();
        return w;
    }

    static void Command(Window* w, int id, int code = 0) {
        SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(id, code), 0);
    }
    static void Mouse(Window* w, UINT message, POINT p, WPARAM keys) {
        SendMessageA(w->Handle(), message, keys, MAKELPARAM(p.x, p.y));
    }
    // A key pressed in the window, and what it posted done.
    static void Key(Window* w, int virtualKey) {
        SendMessageA(w->Handle(), WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 0);
        Pump();
    }
    static void Click(Window* w, POINT p) {
        Mouse(w, WM_LBUTTONDOWN, p, MK_LBUTTON);
        Mouse(w, WM_LBUTTONUP, p, 0);
    }
    // A value typed into a box of the Info panel.
    static void Type(Window* w, int id, const char* text) {
        HWND panel = GetPanelWindow(kInfoPanel);
        ASSERT_NE(panel, nullptr);
        SetEditBoxText(panel, id, text);
        Command(w, id, kEditValueChanged);
    }
    // The keys of channel `c` of a point's translate set as a saved muscle file holds them
    // (read into a segment of its own, under an action of its own); none when the file has
    // no entry for the point.
    static Keys SavedKeys(const std::string& file, unsigned number, int c) {
        Segment reader;
        reader.name = "reader.seg";
        SegmentMotion motion(&reader);
        Action own;
        own.path = (file + ".act").c_str();
        EXPECT_EQ(ReadMuscleFile(String(file.c_str()), &motion, &own), 1) << file;
        const MuscleEntry* e = FindMuscleEntry(&motion, std::int32_t(number));
        return e ? KeysOf(e->translate, c) : Keys{};
    }
    static std::string Field(int id) {
        std::string text;
        GetEditBoxString(GetPanelWindow(kInfoPanel), id, &text);
        return text;
    }
    // The front view, zoomed on the arm.
    static void Front(ActionModelWindow* w) {
        w->ShowView(0);
        w->View().scale = 4.0f;
        w->View().panX = 0;
        w->View().panY = 20;
        w->Redraw(0);
    }
    // The pixel of a segment point in the front view, from the view's pan, zoom and centre.
    static POINT FrontPixel(ActionModelWindow* w, float x, float y) {
        const ViewGeometry& v = w->View();
        return POINT{v.centerX + static_cast<int>(std::lround((x + v.panX) * v.scale)),
                     v.centerY - static_cast<int>(std::lround((y + v.panY) * v.scale * v.aspect))};
    }

    // Save Frame (`command`) in a window whose forearm file is moved to "elsewhere", outside
    // the figure's and the action's folders: each time the user is asked once, the frame's
    // folder (`sub` beside the segment) shown; No writes nothing and says nothing more, Yes
    // writes the frame typed as `name` there.
    void ExpectFrameElsewhereAskedAbout(Window* w, int command, RecordingSeam& seam, const std::string& sub,
                                        const std::string& name, const char* extension) {
        const std::string home = forearm_->name;
        forearm_->name = dir_.File("elsewhere/forearm.seg");
        const std::string folder = NormalPath(dir_.File("elsewhere/" + sub).c_str()).Text();
        const String frame(dir_.File("elsewhere/" + sub + "/" + name + extension).c_str());
        for (const short answer : {0, 1}) {
            SCOPED_TRACE(answer);
            seam.boxes.clear();
            seam.boxAnswers = {answer};
            seam.promptAnswers = {name};
            Command(w, command);
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].kind, 3);
            EXPECT_NE(seam.boxes[0].text.find("[" + folder + "]"), std::string::npos) << seam.boxes[0].text;
            EXPECT_EQ(FileExists(frame), answer);
        }
        forearm_->name = home;
    }

    TempDir dir_;
    Segment* forearm_ = nullptr;
    HWND child_ = nullptr;
};

// The same with the Spine windows in the program too (the test programs that link them).
class ActionModelKindsTest : public ActionModelWindowTest {
protected:
    void SetUp() override {
        ActionModelWindowTest::SetUp();
        InstallSpineWindows();
    }
    void FreeKindDefinitions() override {
        FreeSpineDefinitions();
        FreeMuscleDefinitions();
    }
};
