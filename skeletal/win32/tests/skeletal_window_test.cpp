// The Skeletal window under Wine's null driver: an action of a figure of the scene opened
// from the Character window's File menu, the posed figure drawn with its handles, frames
// stepped and shared by two windows of the action, the Scale, Rotate and Translate tools by
// typed values and by mouse drags, a hand handle dragged by inverse kinematics, undo, the
// key-frame commands, copy and paste of a pose, Save, Revert, and the window's state saved
// in a choreography file and opened again.
#include "skeletal/win32/skeletal_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "character/win32/character_window.h"
#include "character/win32/scene_figures.h"
#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "foundation/windows/profile.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "materials/win32/material_panel.h"
#include "materials/win32/material_window.h"
#include "program/mode_windows.h"
#include "modelling/win32/tests/view_window_fixture.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/skeletal_frame.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/tests/arm_action_window.h"
#include "skeletal/win32/tests/skeletal_window_fixture.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"
#include "testing/preview_renderers.h"
#include "testing/failing_reads.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

Keys KeysOf(const Segment* s, int c) {
    Keys keys;
    const ChannelSet* set = SkeletalChannelsOf(s);
    if (!set || c >= set->count) return keys;
    const ControlPoint* first = set->channels[c].first;
    for (const ControlPoint* k = first; k; k = k->next == first ? nullptr : k->next)
        keys.emplace_back(k->vectors[0] + 1.0f, k->vectors[1]);
    return keys;
}

float Distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return float(std::sqrt(DotProduct(d, d)));
}

// A hand of one plate: a patch from the hand's pivot to (40, 30) beside it.
const char kPlate[] =
    "SCUL 4 0 1 0 0 0\n0\n0 0 0 40 30 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n2\n3\n1 0 1\n0 0 0\n0\n0\n"
    "1 0 2\n40 0 0\n0\n0\n1 0 3\n40 30 0\n0\n0\n3\n1 1 4\n1\n0\n0\n1 0 5\n0 30 0\n0\n0\n"
    "1 1 6\n3\n0\n0\n";

class SkeletalWindowTest : public SkeletalWindowsFixture {
protected:

    // The arm figure (shoulder at 100 above the ground, forearm and hand below it, 40 each)
    // in a new scene, its Character window, and a new action "walk" begun from its File menu.
    // A hand of other text (a segment file) when given.
    SkeletalWindow* Open(RecordingSeam& seam, const char* hand = nullptr) {
        SkeletalWindow* w = OpenArmAction(dir_, seam, std::string(KX_TEST_DATA) + "/arm/", hand);
        if (!w) return nullptr;
        figure_ = w->GetFigure();
        shoulder_ = figure_->rootSegment;
        forearm_ = shoulder_->firstChild;
        hand_ = forearm_->firstChild;
        w->SetFigureViewPoint(0);
        w->View().scale = 2.0f;
        w->View().panX = 0;
        w->View().panY = -60;
        w->RefreshFigureView();
        w->SelectSegment(forearm_);
        return w;
    }

    // Open, the forearm's roll keyed 40 at frame 10 in the Info panel, and the action saved.
    SkeletalWindow* OpenKeyedAndSaved(RecordingSeam& seam) {
        SkeletalWindow* w = Open(seam);
        if (!w) return nullptr;
        w->GoToFrame(10);
        Type(w, SkeletalInfoPanel(), IDC_SKEL_ROLL, "40");
        Command(w, CMD_SKEL_SAVE);
        return w;
    }
    // The Material window's picker clicked at a pixel of the view: the name the window's
    // segment box then shows ("" when the window did not open).
    static std::string PickedSegment(SkeletalWindow* w, POINT at) {
        SetToolMode(TOOL_MATERIAL_PICKER);
        Mouse(w, WM_LBUTTONDOWN, at, MK_LBUTTON);
        Mouse(w, WM_LBUTTONUP, at, 0);
        const HWND box = GetMaterialPanelHwnd() ? GetDlgItem(GetMaterialPanelHwnd(), IDC_MAT_SEGMENT) : nullptr;
        const LRESULT chosen = box ? SendMessageA(box, CB_GETCURSEL, 0, 0) : CB_ERR;
        char name[128] = {};
        if (chosen >= 0) SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(name));
        return name;
    }

    // The window made the active one, as a click on it does.
    static void Activate(SkeletalWindow* window) {
        SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(window->Handle()), 0);
        Pump();
    }
    // The forearm's roll typed into the Info panel at frame 10 of the window's action.
    void KeyRoll(SkeletalWindow* window, const char* roll) {
        Activate(window);
        window->SelectSegment(forearm_);
        window->GoToFrame(10);
        Type(window, SkeletalInfoPanel(), IDC_SKEL_ROLL, roll);
    }

    // A second Skeletal window, on the figure's action of that file (joined to its script).
    SkeletalWindow* OpenActionWindow(const std::string& file) {
        Action* action = SceneActionForPath(figure_, String(file.c_str()));
        if (!action || OpenSkeletalWindow(figure_, action) != 0) return nullptr;
        SkeletalWindow* window = nullptr;
        for (SkeletalWindow* s : SkeletalWindowsOf(action)) window = s;
        return window;
    }
    // Save Action As... of the window with the file's path typed into the save dialog.
    static void SaveActionAsTyped(SkeletalWindow* window, std::string file) {
        for (char& ch : file)
            if (ch == '/') ch = '\\';
        RunWithDialogs([&] { Command(window, CMD_SKEL_SAVE_AS); },
                       [&](HWND dialog, const std::string&) {
                           SetDlgItemTextA(dialog, 1152, file.c_str());
                           ClickDialogButton(dialog, IDOK);
                       });
    }

    TempDir dir_;
    Figure* figure_ = nullptr;
    Segment *shoulder_ = nullptr, *forearm_ = nullptr, *hand_ = nullptr;
};

TEST_F(SkeletalWindowTest, ANewActionOpensFromTheCharacterWindowWithItsMenuAndPanels) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "SKELETAL: [Front] arm walk");
    char item[64] = {};
    GetMenuStringA(GetMenu(GetFrameWindow()), CMD_SKEL_INSERT_FRAMES, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&Insert Frames...");
    // Capture is there: both commands are offered.
    for (int id : {CMD_SKEL_CAPTURE_FRAME, CMD_SKEL_CAPTURE_SEQUENCE})
        EXPECT_FALSE(GetMenuState(GetMenu(GetFrameWindow()), static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED) << id;
    EXPECT_STREQ(w->GetActionRecord()->path.FileName().Text(), "walk.act");
    auto slashes = [](std::string p) {
        for (char& c : p)
            if (c == '/') c = '\\';
        return p;
    };
    EXPECT_EQ(slashes(w->GetActionRecord()->path.Directory().Text()), slashes(dir_.File("show/arm/Action")));
    HWND info = SkeletalInfoPanel();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ComboBoxGetCount(info, IDC_SKEL_SEGMENT_LIST), 3);
    EXPECT_EQ(FieldText(info, IDC_SKEL_SCALE_Y), "100.00");
    HWND bar = SkeletalTopBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(FieldText(bar, IDC_SKEL_FRAME), "1");
    // The action joined the figure's script in the scene.
    FigureNode* node = GetChoreography().figures;
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->script, nullptr);
    EXPECT_EQ(node->script->path, w->GetActionRecord()->path);
}

// The figure posed at the frame with its handles: white discs at the bone ends, the chain's
// top a circle, a selected handle green.
TEST_F(SkeletalWindowTest, TheCaptureCommandsReachTheCapture) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    const std::string driver = GetSkeletalSettings().capture.driver;
    // A file device captures no single frame and says so; the figure has no capture map
    // beside it, so a sequence names the map it looked for and fails.
    GetSkeletalSettings().capture.driver = "PolhemusFile";
    seam.boxes.clear();
    SendMessageA(w->Handle(), WM_COMMAND, CMD_SKEL_CAPTURE_FRAME, 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({583}));
    seam.boxes.clear();
    SendMessageA(w->Handle(), WM_COMMAND, CMD_SKEL_CAPTURE_SEQUENCE, 0);
    ASSERT_EQ(seam.boxes.size(), 2u);
    EXPECT_NE(seam.boxes[0].text.find("arm.ca2"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(seam.boxes[1].textId, 205);
    GetSkeletalSettings().capture.driver = driver;
}

TEST_F(SkeletalWindowTest, DrawsThePosedFigureWithItsHandles) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    auto pixel = [&](float x, float y) { return FrontColour(w, x, y); };
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_EQ(pixel(0, 20), 0xFFFFFFu);  // the hand's end: a white disc
    EXPECT_EQ(pixel(0, 60), 0xFFFFFFu);  // the hand's pivot
    // A rolled-up forearm: latitude 90 turns it and the hand to point along -Z, so in the
    // front view the hand's end lies at the forearm's pivot.
    Type(w, SkeletalInfoPanel(), IDC_SKEL_LATITUDE, "90");
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_EQ(pixel(0, 20), 0x000000u);
    EXPECT_EQ(pixel(0, 60), 0xFFFFFFu);
}

// Shaded views: with a plate for a hand (one patch from its pivot to (40, 30) beside it),
// Q and a click preview the view (the plate shaded where the pose puts it); Ctrl+Q turns
// quick lock on: every redraw shaded, no handles over it; Ctrl+Q again brings the lines and
// the handles back.
TEST_F(SkeletalWindowTest, ThePreviewToolAndQuickLockShadeThePosedFigure) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam, kPlate);
    ASSERT_NE(w, nullptr);
    const std::uint32_t saved = QuickRenderFlags;
    QuickRenderFlags = kFastPreview;
    auto pixel = [&](float x, float y) { return FrontColour(w, x, y); };
    auto key = [&](int k, bool ctrl) {
        SetInputStateWord(ctrl ? std::uint32_t(kInputCtrl) : 0u);
        SendMessageA(w->Handle(), WM_KEYDOWN, k, 0);
        Pump();
        SetInputStateWord(0);
    };
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_EQ(pixel(20, 35), 0u);           // the plate's middle: lines only
    EXPECT_EQ(pixel(0, 60), 0xFFFFFFu);     // the hand's handle
    key('Q', false);
    EXPECT_EQ(GetToolMode(), kFigureToolPreview);
    const POINT at = FrontPixel(w, -30, 80);
    Mouse(w, WM_LBUTTONDOWN, at, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, at, 0);
    EXPECT_TRUE(IsShadedGrey(pixel(20, 35))) << std::hex << pixel(20, 35);
    EXPECT_EQ(GetToolMode(), kFigureToolEdit);

    key('Q', true);
    EXPECT_TRUE(QuickRenderFlags & kQuickLock);
    ASSERT_EQ(w->Redraw(0), 1);
    EXPECT_TRUE(IsShadedGrey(pixel(20, 35))) << std::hex << pixel(20, 35);
    EXPECT_EQ(pixel(0, 60), 0u);  // no handle over the shaded view
    key('Q', true);
    EXPECT_FALSE(QuickRenderFlags & kQuickLock);
    EXPECT_EQ(pixel(20, 35), 0u);
    EXPECT_EQ(pixel(0, 60), 0xFFFFFFu);
    QuickRenderFlags = saved;
}

TEST_F(SkeletalWindowTest, TypedScaleKeysFramesOneAndTenAndUndoPutsItBack) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    w->GoToFrame(10);
    HWND info = SkeletalInfoPanel();
    Type(w, info, IDC_SKEL_SCALE_Y, "150");
    EXPECT_EQ(KeysOf(forearm_, SKEL_Y_SCALE), (Keys{{1, 100}, {10, 150}}));
    EXPECT_TRUE(KeysOf(forearm_, SKEL_X_SCALE).empty());
    EXPECT_EQ(FieldText(info, IDC_SKEL_SCALE_Y), "150.00");
    EXPECT_TRUE(w->GetActionRecord()->flags & ACTION_NEW);
    EXPECT_EQ(w->GetActionRecord()->length, 10);
    Command(w, CMD_SKEL_UNDO);
    EXPECT_TRUE(KeysOf(forearm_, SKEL_Y_SCALE).empty());
    EXPECT_EQ(FieldText(info, IDC_SKEL_SCALE_Y), "100.00");
    // A typed roll and rotation.
    Type(w, info, IDC_SKEL_ROLL, "30");
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {10, 30}}));
    Type(w, info, IDC_SKEL_LATITUDE, "45");
    EXPECT_NEAR(GetChannelValue(SkeletalChannelsOf(forearm_), SKEL_Y_ORIENT, 10), -70.71f, 0.01f);
}

TEST_F(SkeletalWindowTest, FramesStepAndTwoWindowsOfTheActionShareTheFrame) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    Command(w, IDC_SKEL_PREV_FRAME);
    EXPECT_EQ(w->Frame(), 1.0f);  // never below frame 1
    Command(w, IDC_SKEL_NEXT_FRAME);
    Command(w, IDC_SKEL_NEXT_FRAME);
    EXPECT_EQ(w->Frame(), 3.0f);
    Command(w, CMD_SKEL_NEW_WINDOW);
    std::vector<SkeletalWindow*> windows = SkeletalWindowsOf(w->GetActionRecord());
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0]->EditState(), windows[1]->EditState());
    SkeletalWindow* other = windows[0] == w ? windows[1] : windows[0];
    EXPECT_EQ(other->Frame(), 3.0f);
    other->GoToFrame(8);
    EXPECT_EQ(w->Frame(), 8.0f);
    // The frame box.
    HWND bar = SkeletalTopBar();
    ASSERT_NE(bar, nullptr);
    Type(other, bar, IDC_SKEL_FRAME, "12");
    EXPECT_EQ(w->Frame(), 12.0f);
    // Previous and next key of the current segment.
    HWND info = SkeletalInfoPanel();
    Type(other, info, IDC_SKEL_ROLL, "10");
    other->GoToFrame(20);
    Command(other, IDC_SKEL_PREV_KEY);
    EXPECT_EQ(w->Frame(), 12.0f);
    Command(other, IDC_SKEL_PREV_KEY);
    EXPECT_EQ(w->Frame(), 1.0f);
    Command(other, IDC_SKEL_NEXT_KEY);
    EXPECT_EQ(w->Frame(), 12.0f);
    // Closing one keeps the shared state for the other.
    other->OnClose();
    Pump();
    EXPECT_EQ(w->Frame(), 12.0f);
    EXPECT_NE(w->EditState(), nullptr);
}

// The hand's end dragged sideways in Edit mode: the chain (shoulder, forearm, hand) follows
// by inverse kinematics, its directions keyed at the frame, bones as long as before and the
// shoulder's pivot where it was.
TEST_F(SkeletalWindowTest, DraggingTheHandHandleKeysTheChainByInverseKinematics) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    w->GoToFrame(5);
    IKState* ik = w->Handles();
    ASSERT_NE(ik, nullptr);
    Handle* end = hand_->handleLink->end;
    ASSERT_NE(end, nullptr);
    EXPECT_NEAR(end->position.y, -20.0f, 1e-3);
    const Vec3 pivot = shoulder_->handleLink->start->position;
    const POINT from = FrontPixel(w, 0, -20);
    Mouse(w, WM_LBUTTONDOWN, from, MK_LBUTTON);
    for (int i = 1; i <= 20; ++i) Mouse(w, WM_MOUSEMOVE, FrontPixel(w, 2.5f * i, -20 + 1.0f * i), MK_LBUTTON);
    const POINT to = FrontPixel(w, 50, 0);
    Mouse(w, WM_LBUTTONUP, to, 0);
    // Keys at frame 5 (with their frame-1 rest keys) on the segments of the chain.
    for (Segment* s : {shoulder_, forearm_}) {
        const Keys x = KeysOf(s, SKEL_X_ORIENT);
        ASSERT_EQ(x.size(), 2u);
        EXPECT_EQ(x[1].first, 5.0f);
    }
    // Posed from the keys again: the bones keep their lengths and the pivot stays.
    EXPECT_EQ(shoulder_->handleLink->start->position, pivot);
    for (HandleLink* l : {shoulder_->handleLink, forearm_->handleLink, hand_->handleLink})
        EXPECT_NEAR(Distance(l->start->position, l->end->position), 40.0f, 0.5f);
    // The hand went where it was dragged (within what the solver leaves).
    EXPECT_LT(Distance(hand_->handleLink->end->position, Vec3(50, 0, 0)), 1.0f);
    EXPECT_TRUE(w->GetActionRecord()->flags & ACTION_NEW);
    // Frame 1 keeps the rest pose.
    w->GoToFrame(1);
    EXPECT_NEAR(hand_->handleLink->end->position.y, -20.0f, 1e-3);
    // Undo takes the drag back.
    w->GoToFrame(5);
    Command(w, CMD_SKEL_UNDO);
    EXPECT_NEAR(hand_->handleLink->end->position.x, 0.0f, 1e-3);
}

// The Material window's picker clicked on the hand: the window shows the hand's materials, and
// the Skeletal window is back in Edit mode.
TEST_F(SkeletalWindowTest, TheMaterialPickerShowsTheSegmentUnderThePointer) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    const std::string name = PickedSegment(w, FrontPixel(w, 0, 18));
    EXPECT_NE(name.find("hand"), std::string::npos) << name;
    EXPECT_NE(GetToolMode(), TOOL_MATERIAL_PICKER);
    SendMessageA(GetMaterialPanelHwnd(), WM_CLOSE, 0, 0);
}

// The picker casts a ray through the pixel, and falls back on the nearest pivot only where
// the ray meets no patch. With a plate for a hand (one patch from the hand's pivot at y = 20
// to (40, 50)), a click on the plate just below the forearm's pivot (y = 60) picks the hand,
// whose pivot lies farther; a click beside the plate, where the ray meets nothing, picks the
// forearm, whose pivot is the nearest.
TEST_F(SkeletalWindowTest, ThePickersRayFindsThePlateUnderThePointerElseTheNearestPivot) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam, kPlate);
    ASSERT_NE(w, nullptr);
    struct Case {
        float x, y;
        const char* segment;
    };
    for (const Case& c : {Case{4, 47, "hand"}, Case{-12, 56, "forearm"}}) {
        const std::string name = PickedSegment(w, FrontPixel(w, c.x, c.y));
        EXPECT_NE(name.find(c.segment), std::string::npos) << c.x << "," << c.y << ": " << name;
    }
    SendMessageA(GetMaterialPanelHwnd(), WM_CLOSE, 0, 0);
}

TEST_F(SkeletalWindowTest, FramesAreInsertedAndDeletedAfterTheCurrentFrame) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    HWND info = SkeletalInfoPanel();
    w->GoToFrame(12);
    Type(w, info, IDC_SKEL_ROLL, "20");
    w->GoToFrame(10);
    seam.promptAnswers = {"5"};
    Command(w, CMD_SKEL_INSERT_FRAMES);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {17, 20}}));
    seam.promptAnswers = {"3"};
    Command(w, CMD_SKEL_DELETE_FRAMES);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {14, 20}}));
    seam.promptAnswers = {""};  // cancelled: nothing moves
    Command(w, CMD_SKEL_INSERT_FRAMES);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {14, 20}}));
    w->GoToFrame(14);
    Command(w, CMD_SKEL_DELETE);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}}));
}

TEST_F(SkeletalWindowTest, ThePoseIsCopiedAndPastedAtAnotherFrame) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    HWND info = SkeletalInfoPanel();
    w->GoToFrame(4);
    Type(w, info, IDC_SKEL_ROLL, "25");
    Command(w, CMD_SKEL_COPY);
    w->GoToFrame(9);
    Command(w, CMD_SKEL_PASTE);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {4, 25}, {9, 25}}));
    // Cut: copied, then the keys of the frame go.
    Command(w, CMD_SKEL_CUT);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {4, 25}}));
    EXPECT_TRUE(seam.BoxIds().empty());
    // With no segment selected (the Character window deleted the one that was), the key
    // commands work on the whole figure rather than doing nothing.
    w->SelectSegment(nullptr);
    w->GoToFrame(6);
    Command(w, CMD_SKEL_PASTE);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {4, 25}, {6, 25}}));
    w->GoToFrame(4);
    Command(w, CMD_SKEL_DELETE);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {6, 25}}));
    seam.promptAnswers = {"2"};
    Command(w, CMD_SKEL_INSERT_FRAMES);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {8, 25}}));
    EXPECT_TRUE(seam.BoxIds().empty());
}

TEST_F(SkeletalWindowTest, SaveRevertAndReopenInAFreshScene) {
    RecordingSeam seam;
    SkeletalWindow* w = OpenKeyedAndSaved(seam);
    ASSERT_NE(w, nullptr);
    HWND info = SkeletalInfoPanel();
    const std::string act = dir_.File("show/arm/Action/walk.act");
    ASSERT_TRUE(FileExists(String(act.c_str())));
    EXPECT_FALSE(w->GetActionRecord()->flags & (ACTION_NEW | ACTION_CHANGED));
    // A change, then Revert: asked, and the saved keys come back.
    Type(w, info, IDC_SKEL_ROLL, "70");
    seam.boxAnswers = {1};
    Command(w, CMD_SKEL_REVERT);
    EXPECT_EQ(seam.BoxIds().back(), 0);  // the question is built from two strings
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {10, 40}}));
    // The scene saved with the window's state, opened again: the window comes back on the
    // action at its frame and the keys read from the file.
    w->GoToFrame(7);
    const std::string cho = dir_.File("show/scene.cho");
    ASSERT_EQ(SaveChoreography(&GetChoreography(), String(cho.c_str())), 1);
    const std::string text = ReadFileBytes(cho);
    EXPECT_NE(text.find("\n6\n0 0 "), std::string::npos) << text;
    ASSERT_EQ(OpenDirectionWindow(cho), 0);
    auto* again = static_cast<SkeletalWindow*>(FindWindowOfKind(kKindSkeletal));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Frame(), 7.0f);
    Segment* forearm = again->GetFigure()->rootSegment->firstChild;
    EXPECT_EQ(KeysOf(forearm, SKEL_ROLL), (Keys{{1, 0}, {10, 40}}));
    // Written again, the window's state is the same.
    const std::string cho2 = dir_.File("show/again.cho");
    ASSERT_EQ(SaveChoreography(&GetChoreography(), String(cho2.c_str())), 1);
    const std::string text2 = ReadFileBytes(cho2);
    EXPECT_EQ(text2.substr(text2.find("\n6\n0 0 ")), text.substr(text.find("\n6\n0 0 ")));
}


// A Save whose action file could not take its name (the system refused the move) says so
// once, naming the file and why, in place of "Trouble Saving Skeletal"; the file stays as it
// was and the keys unsaved.
TEST_F(SkeletalWindowTest, ASaveRefusedAtItsMoveNamesTheFileAndWhy) {
    RecordingSeam seam;
    SkeletalWindow* w = OpenKeyedAndSaved(seam);
    ASSERT_NE(w, nullptr);
    const std::string act = dir_.File("show/arm/Action/walk.act");
    const std::string saved = ReadFileBytes(act);
    ASSERT_FALSE(saved.empty());
    Type(w, SkeletalInfoPanel(), IDC_SKEL_ROLL, "70");
    seam.boxes.clear();
    RefuseMoveIntoPlace(1);
    Command(w, CMD_SKEL_SAVE);
    RefuseMoveIntoPlace(0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    const std::string text = seam.boxes[0].text;
    EXPECT_EQ(text.rfind("The action was not saved as [ ", 0), 0u) << text;
    EXPECT_NE(text.find("walk.act ].\n\n[ "), std::string::npos) << text;
    const std::size_t why = text.find("walk.act ] could not be replaced: ");
    ASSERT_NE(why, std::string::npos) << text;
    EXPECT_GT(text.find("\n\nEvery file at that name is as it was.", why), why + 34) << "no reason given: " << text;
    EXPECT_EQ(ReadFileBytes(act), saved);
    EXPECT_TRUE(ActionIsUnsaved(figure_, w->GetActionRecord()));
}

// An action of the arm with an attached figure (a finger beside it in the show folder) saved
// as take.act through Save Action As, the finger's file refused its name by the system: the
// files of both figures take their names together or not at all, so neither take.act is
// there; one message names the action's file, says that the figures' files are saved
// together or not at all, which file could not be replaced and why, and that every file is
// as it was; the action stays walk, unsaved, in the caption too. Saved as take.act again,
// both files are written and the action is take.
TEST_F(SkeletalWindowTest, ASaveAsWhoseAttachedFigureIsRefusedItsNameSavesNoFile) {
    SettingsFileScope settings;
    RecordingSeam seam;
    SkeletalWindow* w = OpenKeyedAndSaved(seam);
    ASSERT_NE(w, nullptr);
    const std::string fingerSegment = dir_.File("show/finger/finger.seg");
    ASSERT_TRUE(CreateDirectoryPath(String(fingerSegment.c_str())) &&
                WriteFileBytes(fingerSegment, ReadFileBytes(std::string(KX_TEST_DATA) + "/arm/hand.seg")));
    auto* finger = new Segment;
    finger->name = fingerSegment;
    auto* attached = new Figure(finger, String(dir_.File("show/finger/finger.fig").c_str()));
    finger->owner = attached;
    ASSERT_TRUE(HangAttachedFigure(figure_, figure_->rootSegment, attached, attached->path));
    Type(w, SkeletalInfoPanel(), IDC_SKEL_ROLL, "70");
    Action* a = w->GetActionRecord();
    const String walk = a->path;
    const std::string take = dir_.File("show/arm/Action/take.act"),
                      fingerTake = dir_.File("show/arm/Action/take.keys/1.act");

    seam.boxes.clear();
    RefuseMoveIntoPlace(3);  // the settings file (the name chosen), the arm's, then the finger's
    SaveActionAsTyped(w, take);
    RefuseMoveIntoPlace(0);
    EXPECT_FALSE(FileExists(String(take.c_str())));
    EXPECT_FALSE(FileExists(String(fingerTake.c_str())));
    ASSERT_EQ(seam.boxes.size(), 1u);
    std::string text = seam.boxes[0].text;
    for (char& ch : text)
        if (ch == '\\') ch = '/';
    EXPECT_EQ(text.rfind("The action was not saved as [ ", 0), 0u) << text;
    EXPECT_NE(text.find("take.act ].\n\nThe files of the figure and of its attached figures are saved together "
                        "or not at all.\n\n[ "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("take.keys/1.act ] could not be replaced: "), std::string::npos) << text;
    EXPECT_NE(text.find("\n\nEvery file at that name is as it was."), std::string::npos) << text;
    EXPECT_EQ(a->path, walk);
    EXPECT_TRUE(ActionIsUnsaved(figure_, a));
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "SKELETAL: [Front] arm walk");

    seam.boxes.clear();
    SaveActionAsTyped(w, take);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_NE(ReadFileBytes(take).find("\n9 70\n"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(fingerTake).rfind("ACTI 3 ", 0), 0u);
    std::string takeHere = take;
    for (char& ch : takeHere)
        if (ch == '/') ch = '\\';
    EXPECT_STREQ(HostPath(a->path).Text(), HostPath(String(takeHere.c_str())).Text());
    EXPECT_FALSE(ActionIsUnsaved(figure_, a));
}

// Save Action As... through the Save Action dialog. Cancelled, nothing changes. A typed
// extension gives way to ".act", the file the action is written to, so when another file of
// that name is there message 27 asks first (Cancel keeps it as it was). Saved into another
// folder, the action takes that name, its keys are read from there on as that file's, and
// FILES LastACTName remembers it.
TEST_F(SkeletalWindowTest, SaveActionAsGoesThroughTheSaveDialogIntoAnyFolder) {
    SettingsFileScope settings;
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    HWND info = SkeletalInfoPanel();
    w->GoToFrame(10);
    Type(w, info, IDC_SKEL_ROLL, "40");
    Action* a = w->GetActionRecord();
    const String before = a->path;
    EXPECT_EQ(RunWithDialogs([&] { Command(w, CMD_SKEL_SAVE_AS); }), std::vector<std::string>{"Save Action"});
    EXPECT_EQ(a->path, before);
    EXPECT_TRUE(a->flags & (ACTION_NEW | ACTION_CHANGED));

    std::string typed = dir_.File("elsewhere/take.v2");
    for (char& ch : typed)
        if (ch == '/') ch = '\\';
    const auto answer = [&](HWND dialog, const std::string&) {
        SetDlgItemTextA(dialog, 1152, typed.c_str());
        ClickDialogButton(dialog, IDOK);
    };
    const std::string written = dir_.File("elsewhere/take.act");
    ASSERT_TRUE(CreateDirectoryPath(String(written.c_str())) && WriteFileBytes(written, "keep me"));
    RunWithDialogs([&] { Command(w, CMD_SKEL_SAVE_AS); }, answer);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{27});
    EXPECT_EQ(ReadFileBytes(written), "keep me");
    EXPECT_EQ(a->path, before);

    seam.boxAnswers = {1};
    RunWithDialogs([&] { Command(w, CMD_SKEL_SAVE_AS); }, answer);
    EXPECT_EQ(ReadFileBytes(written).rfind("ACTI 3 ", 0), 0u);
    EXPECT_FALSE(FileExists(String(dir_.File("elsewhere/take.v2").c_str())));
    std::string writtenHere = written;
    for (char& ch : writtenHere)
        if (ch == '/') ch = '\\';
    EXPECT_STREQ(HostPath(a->path).Text(), HostPath(String(writtenHere.c_str())).Text());
    EXPECT_FALSE(a->flags & (ACTION_NEW | ACTION_CHANGED));
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "SKELETAL: [Front] arm take");
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {10, 40}}));
    std::string remembered;
    GetProfileString("FILES", "LastACTName", "", &remembered);
    // The name chosen in the dialog, offered again next time in that folder.
    EXPECT_EQ(remembered, typed);
}

// Save Action As onto an action that another window has loaded: "run" keyed and saved in its
// window (the forearm's roll 20 at frame 10), "walk" keyed 40 there and saved as run.act over
// it. The file holds walk's keys, and so does every window on run: the one that saved shows
// them, the other shows them too once active and its Save Action writes them again, never
// the 20 it had read before.
TEST_F(SkeletalWindowTest, SaveActionAsOntoAnActionLoadedElsewhereGivesEveryWindowTheKeysWritten) {
    SettingsFileScope settings;
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    const std::string runFile = dir_.File("show/arm/Action/run.act");
    SkeletalWindow* r = OpenActionWindow(runFile);
    ASSERT_NE(r, nullptr);
    KeyRoll(r, "20");
    Command(r, CMD_SKEL_SAVE);
    ASSERT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {10, 20}}));
    KeyRoll(w, "40");
    ASSERT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {10, 40}}));

    seam.boxAnswers = {1};
    SaveActionAsTyped(w, dir_.File("show/arm/Action/run.v2"));
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{27});
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "SKELETAL: [Front] arm run");
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {10, 40}})) << "the saving window";
    EXPECT_EQ(RollKeyedAtTen(runFile), 40);

    Activate(r);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {10, 40}})) << "the other window on run";
    Command(r, CMD_SKEL_SAVE);
    EXPECT_EQ(RollKeyedAtTen(runFile), 40);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{27});
}

// Save Action As onto an action whose keys another window holds unsaved: "run" begun and keyed
// (the forearm's roll 20 at frame 10) but never saved, "walk" keyed 40 there and saved as run.
// The user is asked whether to abandon run's changes before anything is written. No: no
// file, and each window still shows its own action's keys, both unsaved. Yes: run.act holds
// walk's keys, and so does the window on run.
TEST_F(SkeletalWindowTest, SaveActionAsOntoUnsavedKeysElsewhereAsksAndNoKeepsBothActions) {
    SettingsFileScope settings;
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    const std::string runFile = dir_.File("show/arm/Action/run.act");
    SkeletalWindow* r = OpenActionWindow(runFile);
    ASSERT_NE(r, nullptr);
    Action* run = r->GetActionRecord();
    Action* walk = w->GetActionRecord();
    KeyRoll(r, "20");
    KeyRoll(w, "40");
    const std::string question = "Action: [run.act] has Changed.\nAbandon Changes?";
    // The figure's Action folder is there (the dialog takes only a folder that is), run.act not.
    ASSERT_TRUE(CreateDirectoryPath(String(runFile.c_str())));

    seam.boxAnswers = {0};
    SaveActionAsTyped(w, runFile);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, question);
    EXPECT_FALSE(FileExists(String(runFile.c_str())));
    EXPECT_STREQ(walk->path.FileName().Text(), "walk.act");
    char caption[128] = {};
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "SKELETAL: [Front] arm walk");
    // What each window draws: the figure posed by that window's action.
    const auto rollShownBy = [&](SkeletalWindow* window) {
        window->UpdateSkeletonPose();
        return KeysOf(forearm_, SKEL_ROLL);
    };
    EXPECT_EQ(rollShownBy(w), (Keys{{1, 0}, {10, 40}})) << "walk";
    EXPECT_EQ(rollShownBy(r), (Keys{{1, 0}, {10, 20}})) << "run";
    // Both are still unsaved changes, to be asked about when the scene closes.
    EXPECT_TRUE(ActionIsUnsaved(figure_, run));
    EXPECT_TRUE(walk->flags & (ACTION_NEW | ACTION_CHANGED));

    // Yes: walk's keys are written as run, and the window on run shows them.
    Activate(w);
    seam.boxes.clear();
    seam.boxAnswers = {1};
    SaveActionAsTyped(w, runFile);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, question);
    EXPECT_EQ(RollKeyedAtTen(runFile), 40);
    GetWindowTextA(w->Handle(), caption, sizeof caption);
    EXPECT_STREQ(caption, "SKELETAL: [Front] arm run");
    EXPECT_EQ(rollShownBy(r), (Keys{{1, 0}, {10, 40}})) << "the window on run";
    EXPECT_FALSE(ActionIsUnsaved(figure_, run));
}

// Another program writes the action's file while the Skeletal window holds the action. A
// window opened on it (File > Open Action... in the Character window) while nothing is
// unsaved shows the file as it is now, in every window. With keys unsaved, the keys stay,
// and Save Action asks before it replaces the other program's file: No leaves that file as
// it is and the action unsaved, Yes writes the keys.
TEST_F(SkeletalWindowTest, AnActionFileAnotherProgramWroteIsReadAgainOrAskedAbout) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    Action* walk = w->GetActionRecord();
    const std::string act = HostPath(walk->path).Text();
    w->GoToFrame(10);
    Type(w, SkeletalInfoPanel(), IDC_SKEL_ROLL, "40");
    Command(w, CMD_SKEL_SAVE);
    ASSERT_NE(ReadFileBytes(act).find("\n9 40\n"), std::string::npos);
    // The other program's version: the forearm's roll at frame 10 (stored as 9) made
    // another, the file otherwise as the program wrote it.
    auto theirs = [&](const char* from, const char* to) {
        std::string text = ReadFileBytes(act);
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << text;
        if (at != std::string::npos) text.replace(at, std::string(from).size(), to);
        EXPECT_TRUE(WriteFileBytes(act, text));
        return text;
    };
    auto openAction = [&] {
        Window* character = FindWindowOfKind(kKindCharacter);
        ASSERT_NE(character, nullptr);
        SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(character->Handle()), 0);
        Pump();
        const std::string chosen = walk->path.Text();
        RunWithDialogs([&] { SendMessageA(character->Handle(), WM_COMMAND, CMD_OPEN_ACTION, 0); },
                       [&](HWND dialog, const std::string&) {
                           SetDlgItemTextA(dialog, 1152, chosen.c_str());
                           ClickDialogButton(dialog, IDOK);
                       });
        Pump();
    };
    theirs("\n9 40\n", "\n9 60\n");
    openAction();
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {10, 60}})) << "read again";
    EXPECT_GE(SkeletalWindowsOf(walk).size(), 1u);
    EXPECT_TRUE(seam.BoxIds().empty());

    // Keys of the window unsaved: another change of the file leaves them as they are.
    SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->Handle()), 0);
    Pump();
    w->SelectSegment(forearm_);
    w->GoToFrame(10);
    Type(w, SkeletalInfoPanel(), IDC_SKEL_ROLL, "30");
    ASSERT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {10, 30}}));
    const std::string other = theirs("\n9 60\n", "\n9 80\n");
    openAction();
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {10, 30}})) << "the unsaved keys";
    seam.boxAnswers = {0};
    Command(w, CMD_SKEL_SAVE);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("was changed by another program"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(ReadFileBytes(act), other);
    EXPECT_TRUE(ActionIsUnsaved(figure_, walk));
    seam.boxAnswers = {1};
    Command(w, CMD_SKEL_SAVE);
    EXPECT_EQ(seam.boxes.size(), 2u);
    EXPECT_NE(ReadFileBytes(act).find("\n9 30\n"), std::string::npos);
    EXPECT_FALSE(ActionIsUnsaved(figure_, walk));

    // Save Action As onto the same file (typed with another extension, so the program asks
    // first), which the other program wrote again: No is the user's answer, not trouble
    // saving, and the file stays as the other program left it.
    const std::string again = theirs("\n9 30\n", "\n9 90\n");
    seam.boxes.clear();
    seam.boxAnswers = {1, 0};
    SaveActionAsTyped(w, act.substr(0, act.size() - 4) + ".v2");
    ASSERT_EQ(seam.boxes.size(), 2u);
    EXPECT_EQ(seam.boxes[0].textId, 27);
    EXPECT_NE(seam.boxes[1].text.find("was changed by another program"), std::string::npos) << seam.boxes[1].text;
    EXPECT_EQ(ReadFileBytes(act), again);
}

// Windows > Show Material Panel is offered, as Ctrl+M is: it opens the Material panel, and
// the item then says Hide.
TEST_F(SkeletalWindowTest, TheMaterialPanelItemIsOfferedAndOpensThePanel) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    InstallModeWindows();
    w->RefreshPanels();
    HMENU menu = GetMenu(GetFrameWindow());
    EXPECT_FALSE(GetMenuState(menu, CMD_SKEL_MATERIAL_PANEL, MF_BYCOMMAND) & MF_GRAYED);
    SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_SKEL_MATERIAL_PANEL, 0);
    Pump();
    EXPECT_TRUE(IsMaterialPanelShown());
    char item[64] = {};
    GetMenuStringA(menu, CMD_SKEL_MATERIAL_PANEL, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "Hide &Material Panel\tCtrl+M");
    EXPECT_FALSE(GetMenuState(menu, CMD_SKEL_MATERIAL_PANEL, MF_BYCOMMAND) & MF_GRAYED);
    CloseMaterialPanel();
    EXPECT_TRUE(seam.boxes.empty());
    SetFrameCommandHook(nullptr);
    SetCloseQueryHook(nullptr);
}

// The Scale and Rotate tools by the mouse: one drag each, keyed at the frame, then Edit mode.
TEST_F(SkeletalWindowTest, ScaleAndRotateDragsKeyTheEnabledAxes) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    w->GoToFrame(6);
    g_figureAxisMask = 0xFFF & ~kAxisScaleY;
    Command(w, IDC_SKEL_SCALE);
    EXPECT_EQ(GetToolMode(), kFigureToolScale);
    const POINT p = FrontPixel(w, 0, 60);
    Drag(w, p, POINT{p.x + 50, p.y});
    EXPECT_EQ(KeysOf(forearm_, SKEL_X_SCALE), (Keys{{1, 100}, {6, 150}}));
    EXPECT_EQ(KeysOf(forearm_, SKEL_Z_SCALE), (Keys{{1, 100}, {6, 150}}));
    EXPECT_TRUE(KeysOf(forearm_, SKEL_Y_SCALE).empty());
    EXPECT_EQ(GetToolMode(), kFigureToolEdit);
    // 20 pixels up with only the latitude enabled: +10 degrees.
    g_figureAxisMask = kAxisRotateX;
    Command(w, IDC_SKEL_ROTATE);
    Drag(w, p, POINT{p.x, p.y - 20});
    EXPECT_EQ(FieldText(SkeletalInfoPanel(), IDC_SKEL_LATITUDE), "10.00");
    // Without a rotation axis the tool is refused.
    g_figureAxisMask = kAxisMoveX;
    Command(w, IDC_SKEL_ROTATE);
    EXPECT_EQ(seam.BoxIds().back(), kMsgNoAxisEnabled);
    EXPECT_EQ(GetToolMode(), kFigureToolEdit);
}

// Mark Stride in the left view: the start marked at frame 1, the end at frame 11; the
// stride over the action's length. From the front view it is refused.
TEST_F(SkeletalWindowTest, MarkStrideMeasuresTheStrideOfTheAction) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    HWND info = SkeletalInfoPanel();
    w->GoToFrame(20);
    Type(w, info, IDC_SKEL_ROLL, "5");  // the action is 20 frames long
    Command(w, IDC_SKEL_MARK_STRIDE);
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, 0, 0), MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, 0, 0), 0);
    EXPECT_EQ(seam.BoxIds().back(), 690);
    w->SetFigureViewPoint(2);
    w->GoToFrame(1);
    Command(w, IDC_SKEL_MARK_STRIDE);
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, 0, 0), MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, 0, 0), 0);
    w->GoToFrame(11);
    Command(w, IDC_SKEL_MARK_STRIDE);
    SetInputStateWord(GetInputStateWord() | kInputShift);
    Mouse(w, WM_LBUTTONDOWN, FrontPixel(w, 30, 0), MK_LBUTTON | MK_SHIFT);
    Mouse(w, WM_LBUTTONUP, FrontPixel(w, 30, 0), MK_SHIFT);
    SetInputStateWord(GetInputStateWord() & ~kInputShift);
    const Action* a = w->GetActionRecord();
    EXPECT_EQ(a->strideStartFrame, 1);
    EXPECT_EQ(a->strideEndFrame, 11);
    const float marked = float(std::sqrt(DotProduct(a->strideEnd - a->strideStart, a->strideEnd - a->strideStart)));
    EXPECT_NEAR(marked, 30.0f, 1.0f);
    EXPECT_NEAR(a->strideLength, marked / 10.0f * 20.0f, 1e-3);
    EXPECT_TRUE(a->flags & ACTION_CHANGED);
    ASSERT_EQ(w->Redraw(0), 1);  // the marker draws
    // Its right click clears it.
    SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(IDC_SKEL_MARK_STRIDE, 1), 0);
    EXPECT_EQ(w->GetActionRecord()->strideLength, 0.0f);
}

// The Skeletal Preferences: the step and the target rate follow each other, Make Default
// writes the profile without changing what runs, OK stores the switches.
TEST_F(SkeletalWindowTest, SkeletalPreferencesFollowWriteAndStore) {
    SettingsFileScope settings;
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->EditState()->flags & kEnforceConstraints);
    std::string rate;
    RunWithDialogs([&] { Command(w, CMD_SKEL_SETTINGS); },
                   [&](HWND dialog, const std::string&) {
                       SetEditBoxText(dialog, IDC_SKSET_STEP, "2");
                       GetEditBoxString(dialog, IDC_SKSET_RATE, &rate);
                       ClickDialogButton(dialog, IDC_SKSET_REAL_TIME);
                       ClickDialogButton(dialog, IDC_SKSET_MAKE_DEFAULT);
                       ClickDialogButton(dialog, IDCANCEL);
                   });
    EXPECT_EQ(rate, "15");
    std::string value;
    GetProfileString("SKELETAL", "RealTime", "", &value);
    EXPECT_EQ(value, "OFF");
    GetProfileString("SKELETAL", "CaptureRate", "", &value);
    EXPECT_EQ(value, "2");
    EXPECT_TRUE(GetSkeletalSettings().capture.realTime);  // Cancel: nothing runs differently
    RunWithDialogs([&] { Command(w, CMD_SKEL_SETTINGS); },
                   [&](HWND dialog, const std::string&) {
                       ClickDialogButton(dialog, IDC_SKSET_ENFORCE);
                       SetEditBoxText(dialog, IDC_SKSET_RATE, "10");
                       ClickDialogButton(dialog, IDOK);
                   });
    EXPECT_FALSE(w->EditState()->flags & kEnforceConstraints);
    EXPECT_EQ(GetSkeletalSettings().capture.captureRate, 3);  // 30 frames a second at 10 a second
    GetSkeletalSettings().capture.realTime = true;
}

// A frame saved with Save Frame comes back through the Open Skeletal Frame dialog at
// another frame; the Channel window opens on the current segment's channels.
TEST_F(SkeletalWindowTest, SkeletalFramesAndTheChannelWindow) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    HWND info = SkeletalInfoPanel();
    w->GoToFrame(3);
    Type(w, info, IDC_SKEL_ROLL, "33");
    seam.promptAnswers = {"raise"};
    Command(w, CMD_SKEL_SAVE_FRAME);
    ASSERT_TRUE(FileExists(String(dir_.File("show/arm/Action/raise.skf").c_str())));
    w->GoToFrame(8);
    std::vector<std::string> listed;
    const std::vector<std::string> captions = RunWithDialogs([&] { Command(w, CMD_SKEL_OPEN_FRAME); },
                                                             [&](HWND dialog, const std::string&) {
                                                                 char text[64] = {};
                                                                 SendDlgItemMessageA(dialog, 13002, LB_GETTEXT, 0,
                                                                                     reinterpret_cast<LPARAM>(text));
                                                                 listed.push_back(text);
                                                                 ClickDialogButton(dialog, IDOK);
                                                             });
    ASSERT_EQ(captions, std::vector<std::string>{"Open Skeletal Frame"});
    EXPECT_EQ(listed, std::vector<std::string>{"raise"});
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {3, 33}, {8, 33}}));
    Command(w, IDC_SKEL_CHANNELS);
    EXPECT_NE(FindWindowOfKind(kKindChannel), nullptr);
}

// A skeletal frame and an action file that another program damaged with a line longer than
// any path: Open Frame says so once, naming the file, and keys nothing, where it keyed the
// records before the line alone; the action opened again from the Character window says so
// naming its file, and Save then asks before it writes over the file, No keeping it as it is.
TEST_F(SkeletalWindowTest, ADamagedFrameOrActionIsNamedAndNotSavedOverUnasked) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    const std::string longLine(5000, 'x');
    // Before the first record or block: the line, and what a record of it holds.
    const auto damage = [&](const std::string& file, const std::string& rest) {
        std::string text = ReadFileBytes(file);
        const std::size_t at = text.rfind('\n', text.find(".seg\n")) + 1;
        text = text.substr(0, at) + longLine + "\n" + rest + text.substr(at);
        EXPECT_TRUE(WriteFileBytes(file, text));
        return text;
    };
    const auto namesIt = [](const RecordingSeam::Box& box, const std::string& name) {
        return box.text.find(name + " ]") != std::string::npos && box.text.find("4095") != std::string::npos;
    };
    w->GoToFrame(3);
    Type(w, SkeletalInfoPanel(), IDC_SKEL_ROLL, "33");
    seam.promptAnswers = {"raise"};
    Command(w, CMD_SKEL_SAVE_FRAME);
    const std::string frame = dir_.File("show/arm/Action/raise.skf");
    const std::string damagedFrame = damage(frame, "2\n0 0 0 100 100 100 0 -100 0 0\n");
    w->GoToFrame(8);
    seam.boxes.clear();
    RunWithDialogs([&] { Command(w, CMD_SKEL_OPEN_FRAME); },
                   [&](HWND dialog, const std::string&) { ClickDialogButton(dialog, IDOK); });
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_TRUE(namesIt(seam.boxes[0], "raise.skf")) << seam.boxes[0].text;
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {3, 33}}));
    EXPECT_EQ(ReadFileBytes(frame), damagedFrame);

    Action* walk = w->GetActionRecord();
    Command(w, CMD_SKEL_SAVE);
    const std::string act = HostPath(walk->path).Text();
    const std::string damagedAction = damage(act, "noskeletal\nnomuscle\nnospine\n");
    Window* character = FindWindowOfKind(kKindCharacter);
    ASSERT_NE(character, nullptr);
    SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(character->Handle()), 0);
    Pump();
    seam.boxes.clear();
    const std::string chosen = walk->path.Text();
    RunWithDialogs([&] { SendMessageA(character->Handle(), WM_COMMAND, CMD_OPEN_ACTION, 0); },
                   [&](HWND dialog, const std::string&) {
                       SetDlgItemTextA(dialog, 1152, chosen.c_str());
                       ClickDialogButton(dialog, IDOK);
                   });
    Pump();
    // Said by each reading refused: the window's figure's, and the scene's copy's as it is
    // posed; no message of trouble besides, and none again as the frames go by.
    ASSERT_FALSE(seam.boxes.empty());
    for (const RecordingSeam::Box& box : seam.boxes) EXPECT_TRUE(namesIt(box, "walk.act")) << box.text;
    EXPECT_TRUE(KeysOf(forearm_, SKEL_ROLL).empty());
    SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->Handle()), 0);
    Pump();
    const std::size_t told = seam.boxes.size();
    w->GoToFrame(5);
    Pump();
    EXPECT_EQ(seam.boxes.size(), told);
    seam.boxes.clear();
    seam.boxAnswers = {0};
    Command(w, CMD_SKEL_SAVE);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("could not be read when it was opened"), std::string::npos)
        << seam.boxes[0].text;
    EXPECT_EQ(ReadFileBytes(act), damagedAction);
}

// An action opened from the Character window's File menu, its file put back by another program,
// while the system fails every read of it (a drive taken away, a share that went away): the
// open says which file could not be read, each reading refused once, and says no
// trouble besides, nor again as the frames go by; nothing is keyed; and Save asks before it
// writes over the file, No leaving it as it is.
TEST_F(SkeletalWindowTest, AnActionWhoseReadsFailIsNamedAndNotSavedOverUnasked) {
    RecordingSeam seam;
    SkeletalWindow* w = OpenKeyedAndSaved(seam);
    ASSERT_NE(w, nullptr);
    Action* walk = w->GetActionRecord();
    const std::string act = HostPath(walk->path).Text();
    const std::string saved = ReadFileBytes(act);
    ASSERT_FALSE(saved.empty());
    const std::string chosen = walk->path.Text();
    Window* character = FindWindowOfKind(kKindCharacter);
    ASSERT_NE(character, nullptr);
    // The file put back by another program (a copy of it from elsewhere), so the open reads it
    // again rather than take the keys the program holds.
    Sleep(50);
    ASSERT_TRUE(WriteFileBytes(act, saved));
    {
        FailingReads failing(act, 0);
        ASSERT_TRUE(failing.Ready());
        SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(character->Handle()), 0);
        Pump();
        seam.boxes.clear();
        RunWithDialogs([&] { SendMessageA(character->Handle(), WM_COMMAND, CMD_OPEN_ACTION, 0); },
                       [&](HWND dialog, const std::string&) {
                           SetDlgItemTextA(dialog, 1152, chosen.c_str());
                           ClickDialogButton(dialog, IDOK);
                       });
        Pump();
        ASSERT_FALSE(seam.boxes.empty());
        EXPECT_GT(failing.Opened(), 0);
        for (const RecordingSeam::Box& box : seam.boxes)
            EXPECT_EQ(box.text, ResStringFormat(13482, chosen.c_str()).Text()) << box.text;
        EXPECT_TRUE(KeysOf(forearm_, SKEL_ROLL).empty());
        SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->Handle()), 0);
        Pump();
        const std::size_t told = seam.boxes.size();
        w->GoToFrame(5);
        Pump();
        EXPECT_EQ(seam.boxes.size(), told);
        seam.boxes.clear();
        seam.boxAnswers = {0};
        Command(w, CMD_SKEL_SAVE);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
        seam.boxAnswers.clear();
    }
    EXPECT_TRUE(ReadFileBytes(act) == saved) << "the action was written over";
    seam.boxes.clear();
}

// Two actions of one figure in two windows share the figure's handles: closing one leaves
// the other's handles whole (they were freed under it once).
TEST_F(SkeletalWindowTest, TwoActionsOfAFigureShareItsHandles) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    Action* walk = w->GetActionRecord();
    auto* character = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
    ASSERT_NE(character, nullptr);
    SetActiveChildHwnd(character->Handle());
    seam.promptAnswers = {"run"};
    Command(character, CMD_NEW_ACTION);
    std::vector<SkeletalWindow*> all = SkeletalWindowsOf(nullptr);
    ASSERT_EQ(all.size(), 2u);
    SkeletalWindow* run = all[0] == w ? all[1] : all[0];
    EXPECT_NE(run->GetActionRecord(), walk);
    EXPECT_EQ(run->Handles(), w->Handles());
    run->OnClose();
    Pump();
    ASSERT_NE(w->Handles(), nullptr);
    ASSERT_NE(hand_->handleLink, nullptr);
    w->GoToFrame(4);
    Type(w, SkeletalInfoPanel(), IDC_SKEL_ROLL, "12");
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {4, 12}}));
    EXPECT_EQ(w->Redraw(0), 1);
}

// Clear Skeletal on a changed action asks first: Cancel keeps the keys, No clears them.
TEST_F(SkeletalWindowTest, ClearSkeletalAsksBeforeItDropsChangedKeys) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    w->GoToFrame(5);
    Type(w, SkeletalInfoPanel(), IDC_SKEL_ROLL, "12");
    seam.boxAnswers = {-1};
    Command(w, CMD_SKEL_CLEAR_SKELETAL);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {5, 12}}));
    seam.boxAnswers = {0};
    Command(w, CMD_SKEL_CLEAR_SKELETAL);
    EXPECT_TRUE(KeysOf(forearm_, SKEL_ROLL).empty());
    EXPECT_EQ(w->Frame(), 1.0f);
}

// Twin and Quad views: windows on the same action in the views of the layout.
TEST_F(SkeletalWindowTest, TwinAndQuadViewsOpenWindowsOnTheAction) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    Command(w, CMD_TWIN_VIEW);
    Pump();
    std::vector<SkeletalWindow*> twin = SkeletalWindowsOf(w->GetActionRecord());
    ASSERT_EQ(twin.size(), 2u);
    EXPECT_EQ(w->ViewNumber(), 4);
    Command(w, CMD_QUAD_VIEW);
    Pump();
    std::vector<SkeletalWindow*> quad = SkeletalWindowsOf(w->GetActionRecord());
    ASSERT_EQ(quad.size(), 4u);
    std::vector<int> views;
    for (SkeletalWindow* q : quad) views.push_back(q->ViewNumber());
    std::sort(views.begin(), views.end());
    EXPECT_EQ(views, (std::vector<int>{0, 3, 4, 6}));
    for (SkeletalWindow* q : quad) EXPECT_EQ(q->EditState(), w->EditState());
    EXPECT_TRUE(seam.BoxIds().empty());
}

// Translate: a drag and the arrow keys move the segment in the view plane, keyed on the
// enabled axes; one arrow press is one screen pixel whatever the zoom.
TEST_F(SkeletalWindowTest, TranslateByDragAndArrowKeys) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    w->GoToFrame(3);
    g_figureAxisMask = kAxisMoveX;
    Command(w, IDC_SKEL_TRANSLATE);
    const POINT p = FrontPixel(w, 0, 60);
    Drag(w, p, POINT{p.x + 20, p.y - 10});
    // 20 pixels at a zoom of 2: 10 units along x; y is not enabled.
    const Keys x = KeysOf(forearm_, SKEL_X_TRANSLATE);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_NEAR(x[1].second, 10.0f, 0.01f);
    EXPECT_TRUE(KeysOf(forearm_, SKEL_Y_TRANSLATE).empty());
    EXPECT_EQ(GetToolMode(), kFigureToolEdit);
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_NEAR(KeysOf(forearm_, SKEL_X_TRANSLATE)[1].second, 10.5f, 0.01f);
    // No translate axis: nothing keyed, yet the action counts as changed.
    g_figureAxisMask = kAxisScaleX;
    w->GetActionRecord()->flags = 0;
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_UP, 0);
    EXPECT_TRUE(KeysOf(forearm_, SKEL_Y_TRANSLATE).empty());
    EXPECT_TRUE(w->GetActionRecord()->flags & ACTION_NEW);
}

// Cut whose copy cannot be written says so and keeps the keys.
TEST_F(SkeletalWindowTest, CutThatCannotWriteItsCopyKeepsTheKeys) {
    RecordingSeam seam;
    SkeletalWindow* w = Open(seam);
    ASSERT_NE(w, nullptr);
    w->GoToFrame(4);
    Type(w, SkeletalInfoPanel(), IDC_SKEL_ROLL, "25");
    const String before = GetTempDirectory();
    // A folder where the copy's file would go.
    SetTempDirectory(String(dir_.File("blocked").c_str()));
    ASSERT_TRUE(CreateDirectoryPath(String(dir_.File("blocked/paste/x").c_str())));
    Command(w, CMD_SKEL_CUT);
    SetTempDirectory(before);
    EXPECT_EQ(seam.BoxIds().back(), 153);
    EXPECT_EQ(KeysOf(forearm_, SKEL_ROLL), (Keys{{1, 0}, {4, 25}}));
}

}  // namespace
