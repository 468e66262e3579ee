// The Spine window under Wine's null driver: opened from the Skeletal and Muscle windows'
// Spine buttons on the picked segment in the same MDI child, the action state and the joint
// being edited kept across the switches; a spine made by a click, bent by a typed scale and
// a rotate drag at frame 10 and saved with the action; its commands' messages.
#include "editors/win32/spine_window.h"

#include <cstdio>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/choreography_file.h"
#include "editors/spine.h"
#include "editors/spine_file.h"
#include "editors/win32/tests/action_model_fixture.h"
#include "foundation/views/snapshots.h"
#include "foundation/windows/dlg_message.h"
#include "imaging/win32/movie_player.h"
#include "imaging/win32/movie_compressor.h"
#include "model/spline/spline_edit.h"
#include "imaging/win32/movie_window.h"
#include "resources/skeletal_ids.h"
#include "skeletal/skeletal_channels.h"

namespace {

class SpineWindowTest : public ActionModelKindsTest {
protected:
    // The scale Y and rotate Z axes on as well.
    void SetUp() override {
        ActionModelKindsTest::SetUp();
        g_axisLocks |= kAxisScaleY | kAxisRotateZ;
    }

    SkeletalWindow* OpenSkeletal() { return ActionModelWindowTest::OpenSkeletal(seam_); }
    // The Spine window the Skeletal window turns into with its Spine button, in the Front
    // view at 4 pixels a unit with the forearm's middle at the centre.
    SpineWindow* OpenSpine(float frame) {
        SkeletalWindow* skeletal = OpenSkeletal();
        if (!skeletal) return nullptr;
        skeletal->GoToFrame(frame);
        Command(skeletal, IDC_SKEL_MODE_SPINE);
        Pump();
        auto* w = dynamic_cast<SpineWindow*>(FindWindowObject(child_));
        if (!w) return nullptr;
        w->SetCurrentView(0);
        w->View().scale = 4.0f;
        w->View().panX = 0;
        w->View().panY = 20;
        w->Redraw(0);
        return w;
    }
    // The Spine window at `frame` with the forearm's spine made by a click on point 2 (the
    // question answered Yes), the middle joint current and turned 30 degrees about Z.
    SpineWindow* OpenWithTurnedJoint(float frame) {
        SpineWindow* w = OpenSpine(frame);
        if (!w) return nullptr;
        seam_.boxAnswers = {1};
        Click(w, FrontPixel(w, 4, -20));
        if (!w->CurrentSpinePoint()) return nullptr;
        Type(w, IDC_SPINE_ROTATE_Z, "30");
        return w;
    }
    SegmentMotion* Motion() { return SegmentMotionOf(forearm_, false); }
    ChannelSet* JointSet(int i) {
        SpinePoint* p = Motion() ? Motion()->spinePoints : nullptr;
        while (p && i-- > 0) p = p->next;
        return p && p->holder ? *p->holder : nullptr;
    }

    RecordingSeam seam_;
};

TEST_F(SpineWindowTest, SkeletalMuscleAndSpineWindowsTurnIntoOneAnotherInOneChild) {
    SkeletalWindow* skeletal = OpenSkeletal();
    ASSERT_NE(skeletal, nullptr);
    skeletal->GoToFrame(10);
    ActionEditState* state = skeletal->EditState();
    HWND bar = SkeletalTopBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(bar, IDC_SKEL_MODE_SPINE)));
    Command(skeletal, IDC_SKEL_MODE_SPINE);
    Pump();
    auto* spine = dynamic_cast<SpineWindow*>(FindWindowObject(child_));
    ASSERT_NE(spine, nullptr);
    EXPECT_EQ(spine->Kind(), kKindSpine);
    EXPECT_EQ(spine->Document(), forearm_);
    EXPECT_EQ(spine->ActionState(), state);
    EXPECT_EQ(spine->GetCurrentFrame(), 10.0f);
    EXPECT_EQ(Caption(child_), "SPINE: [Front] forearm walk");
    char item[64] = {};
    GetMenuStringA(GetMenu(GetFrameWindow()), CMD_SPINE_OPEN_FRAME, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&Open Frame...");
    // The spine made from point 2's spline; its joint is the one edited.
    spine->SetCurrentView(0);
    spine->View().scale = 4.0f;
    spine->View().panY = 20;
    spine->Redraw(0);
    seam_.boxAnswers = {1};
    Click(spine, FrontPixel(spine, 4, -20));
    ASSERT_NE(spine->CurrentSpinePoint(), nullptr);
    const SpinePoint* joint = spine->CurrentSpinePoint();
    EXPECT_EQ(joint, Motion()->spinePoints->next);
    // To the Muscle window and back: the same child, action state and joint.
    Command(spine, IDC_SKEL_MODE_MUSCLE);
    Pump();
    auto* muscle = dynamic_cast<MuscleWindow*>(FindWindowObject(child_));
    ASSERT_NE(muscle, nullptr);
    EXPECT_EQ(muscle->ActionState(), state);
    Command(muscle, IDC_SKEL_MODE_SPINE);
    Pump();
    spine = dynamic_cast<SpineWindow*>(FindWindowObject(child_));
    ASSERT_NE(spine, nullptr);
    EXPECT_EQ(spine->ActionState(), state);
    EXPECT_EQ(spine->CurrentSpinePoint(), joint);
    Command(spine, IDC_SKEL_MODE_SKELETAL);
    Pump();
    auto* back = dynamic_cast<SkeletalWindow*>(FindWindowObject(child_));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->EditState(), state);
    EXPECT_EQ(back->CurrentSegment(), forearm_);
    EXPECT_EQ(FindWindowOfKind(kKindSpine), nullptr);
    // Only the spine question, and opening a scene over a changed one asking to save it.
    ASSERT_FALSE(seam_.boxes.empty());
    EXPECT_EQ(seam_.BoxIds().front(), IDS_SPINE_ASSIGN_QUESTION);
    EXPECT_LE(seam_.boxes.size(), 2u);
}

// The forearm's spine bent at frame 10 by a typed Y scale and a rotate drag of 40 pixels,
// saved with the action: its spine file as expected, and the bent forearm where the keys put it.
TEST_F(SpineWindowTest, ASpineMadeByAClickIsBentByTypingAndDraggingAndSaved) {
    SpineWindow* w = OpenSpine(10);
    ASSERT_NE(w, nullptr);
    // Before a spine: the joint tools and the spine commands say what is missing.
    struct Refusal {
        int command, message;
    } refusals[] = {{IDC_SPINE_ROTATE, IDS_SPINE_NO_POINT},
                    {CMD_SPINE_COPY, IDS_SPINE_NONE},
                    {CMD_SPINE_SAVE, IDS_SPINE_NONE},
                    {CMD_SPINE_OPEN_FRAME, IDS_SPINE_NONE}};
    for (const Refusal& r : refusals) {
        seam_.boxes.clear();
        Command(w, r.command);
        EXPECT_EQ(seam_.BoxIds(), std::vector<int>{r.message}) << r.command;
        EXPECT_EQ(GetToolMode(), 11) << r.command;
    }
    // A click on point 2: No leaves the forearm without a spine, Yes makes spline 1 the spine.
    seam_.boxes.clear();
    seam_.boxAnswers = {0};
    Click(w, FrontPixel(w, 4, -20));
    EXPECT_EQ(Motion()->spinePoints, nullptr);
    seam_.boxAnswers = {1};
    Click(w, FrontPixel(w, 4, -20));
    EXPECT_EQ(seam_.BoxIds(), (std::vector<int>{IDS_SPINE_ASSIGN_QUESTION, IDS_SPINE_ASSIGN_QUESTION}));
    ASSERT_NE(Motion()->spineSpline, nullptr);
    EXPECT_EQ(Motion()->spineSpline->first->number, 1u);
    // Paste before any copy.
    seam_.boxes.clear();
    Command(w, CMD_SPINE_PASTE);
    EXPECT_EQ(seam_.BoxIds(), std::vector<int>{257});

    // Y scale typed on the middle joint: the boxes show the keyed percent.
    Type(w, IDC_SPINE_SCALE_Y, "200");
    EXPECT_EQ(Field(IDC_SPINE_SCALE_Y), "200.00");
    EXPECT_EQ(KeysOf(JointSet(1), 4), (Keys{{1, 100}, {10, 200}}));
    // The first joint turned about Z by a drag 40 pixels to the right.
    Click(w, FrontPixel(w, 0, 0));
    ASSERT_EQ(w->CurrentSpinePoint(), Motion()->spinePoints);
    Command(w, IDC_SPINE_ROTATE);
    EXPECT_EQ(GetToolMode(), 21);
    const POINT from = FrontPixel(w, 10, 10);
    Mouse(w, WM_LBUTTONDOWN, from, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, POINT{from.x + 20, from.y}, MK_LBUTTON);
    Mouse(w, WM_MOUSEMOVE, POINT{from.x + 40, from.y}, MK_LBUTTON);
    Mouse(w, WM_LBUTTONUP, POINT{from.x + 40, from.y}, 0);
    EXPECT_EQ(GetToolMode(), 11);  // back to Edit
    EXPECT_EQ(KeysOf(JointSet(0), 8), (Keys{{1, 0}, {10, 20}}));
    EXPECT_EQ(Field(IDC_SPINE_ROTATE_Z), "20.00");
    // Undo takes the drag back, the typed scale stays; typing the angle keys it again.
    Command(w, CMD_SPINE_UNDO);
    EXPECT_EQ(KeysOf(JointSet(0), 8), Keys{});
    Type(w, IDC_SPINE_ROTATE_Z, "20");
    EXPECT_EQ(KeysOf(JointSet(0), 8), (Keys{{1, 0}, {10, 20}}));

    // The bent forearm at frame 10: the doubled Y scale of the middle joint doubles the
    // spine's y steps from it on, so point 3, on the last joint (0, -40) at rest, comes to
    // (0, -80) turned 20 degrees about the first joint.
    w->Redraw(0);
    const double a = 20 * 3.14159265358979 / 180;
    const Vec3 bent3 = FindCpByNumber(forearm_->workingSplines, 3)->Position();
    EXPECT_NEAR(bent3.x, 80 * std::sin(a), 1e-3);
    EXPECT_NEAR(bent3.y, -80 * std::cos(a), 1e-3);

    // Spine > Save of an action never saved saves the action, which writes the spine file.
    seam_.boxes.clear();
    Command(w, CMD_SPINE_SAVE);
    const std::string spi = dir_.File("show/arm/spine/walk.spi");
    ASSERT_TRUE(FileExists(String(spi.c_str())));
    EXPECT_TRUE(FileExists(String(dir_.File("show/arm/Action/walk.act").c_str())));
    EXPECT_EQ(ReadFileBytes(spi), ReadFileBytes(std::string(KX_TEST_DATA) + "/forearm_walk.spi"));
    // Saved again once the action's file exists: the spine file alone; the action's file
    // stays as it was, though the shoulder has a skeletal key it has not.
    const std::string act = dir_.File("show/arm/Action/walk.act");
    const std::string actBytes = ReadFileBytes(act);
    ASSERT_EQ(SetSkeletalChannelKey(0, w->GetFigure()->rootSegment, 10, 5, 0, w->GetActionRecord()), 1);
    std::remove(spi.c_str());
    Command(w, CMD_SPINE_SAVE);
    EXPECT_EQ(ReadFileBytes(spi), ReadFileBytes(std::string(KX_TEST_DATA) + "/forearm_walk.spi"));
    EXPECT_EQ(ReadFileBytes(act), actBytes);
    EXPECT_TRUE(seam_.boxes.empty());

    // Insert 5 frames at frame 4 moves the keys at 10 to 15 on every joint.
    w->GoToFrame(4);
    seam_.promptAnswers = {"5"};
    Command(w, CMD_SPINE_INSERT_FRAMES);
    EXPECT_EQ(KeysOf(JointSet(1), 4), (Keys{{1, 100}, {15, 200}}));
    EXPECT_EQ(KeysOf(JointSet(0), 8), (Keys{{1, 0}, {15, 20}}));
    // Spine > Clear: no spine, and the next save writes none.
    Command(w, CMD_SPINE_CLEAR);
    EXPECT_EQ(Motion()->spinePoints, nullptr);
    EXPECT_EQ(w->CurrentSpinePoint(), nullptr);
}

// The pose at frame 5 copied and pasted at frame 12, the keys there deleted with the Delete
// key, the key frames stepped through, the joint's channels shown by F3.
TEST_F(SpineWindowTest, CopyPasteDeleteAndKeyFrames) {
    SpineWindow* w = OpenWithTurnedJoint(5);
    ASSERT_NE(w, nullptr);
    Command(w, CMD_SPINE_COPY);
    EXPECT_TRUE(FileExists(String(dir_.File("show/arm/Spine/paste").c_str())));
    w->GoToFrame(12);
    Command(w, CMD_SPINE_PASTE);
    EXPECT_EQ(KeysOf(JointSet(1), 8), (Keys{{1, 0}, {5, 30}, {12, 30}}));
    EXPECT_EQ(Field(IDC_SPINE_ROTATE_Z), "30.00");
    // Previous and next key frame from frame 8.
    w->GoToFrame(8);
    Command(w, IDC_SPINE_PREV_KEY);
    EXPECT_EQ(w->GetCurrentFrame(), 5.0f);
    Command(w, IDC_SPINE_NEXT_KEY);
    EXPECT_EQ(w->GetCurrentFrame(), 12.0f);
    // The Delete key takes the keys at frame 12 away again.
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_DELETE, 0);
    Pump();
    EXPECT_EQ(KeysOf(JointSet(1), 8), (Keys{{1, 0}, {5, 30}}));
    // The right arrow key moves the joint one pixel (a quarter unit at this zoom) along X.
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    Pump();
    EXPECT_EQ(KeysOf(JointSet(1), 0), (Keys{{1, 0}, {12, 0.25f}}));
    // F3: the joint's channels in a Channel window.
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_F3, 0);
    Pump();
    EXPECT_NE(FindWindowOfKind(kKindChannel), nullptr);
    EXPECT_TRUE(seam_.BoxIds() == std::vector<int>{IDS_SPINE_ASSIGN_QUESTION}) << seam_.BoxIds().size();
}

// Twin View leaves two Spine windows of the action (Top and Front); a scene saved with them
// opens them again, at their frame, bent by the saved spine.
TEST_F(SpineWindowTest, TwinViewAndTheWindowsStateInAScene) {
    SpineWindow* w = OpenSpine(7);
    ASSERT_NE(w, nullptr);
    Command(w, CMD_TWIN_VIEW);
    Pump();
    std::vector<ActionModelWindow*> spines;
    ForEachActionModelWindow(w->GetActionRecord(), [&](ActionModelWindow* each) { spines.push_back(each); });
    ASSERT_EQ(spines.size(), 2u);
    for (ActionModelWindow* each : spines) EXPECT_EQ(each->Kind(), kKindSpine);
    EXPECT_NE(spines[0]->ViewNumber(), spines[1]->ViewNumber());
    EXPECT_TRUE(Caption(spines[0]->Handle()).find("SPINE: [") == 0);

    // The scene saved with the windows' states opens them again at frame 7, bent as saved.
    seam_.boxAnswers = {1};
    Click(w, FrontPixel(w, 4, -20));
    Type(w, IDC_SPINE_ROTATE_Z, "30");
    Command(w, CMD_SPINE_SAVE_ACTION);
    const std::string cho = dir_.File("show/scene.cho");
    ASSERT_EQ(SaveChoreography(&GetChoreography(), String(cho.c_str())), 1);
    const std::string text = ReadFileBytes(cho);
    EXPECT_NE(text.find("\n8\n0 1 0 "), std::string::npos) << text;
    ASSERT_EQ(OpenDirectionWindow(cho), 0);
    auto* again = dynamic_cast<SpineWindow*>(FindWindowOfKind(kKindSpine));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCurrentFrame(), 7.0f);
    EXPECT_TRUE(Caption(again->Handle()).find(" forearm walk") != std::string::npos);
    SegmentMotion* bent = SegmentMotionOf(again->Document(), false);
    ASSERT_TRUE(bent && bent->spinePoints && bent->spinePoints->next);
    ChannelSet* joint = bent->spinePoints->next->holder ? *bent->spinePoints->next->holder : nullptr;
    EXPECT_EQ(KeysOf(joint, 8), (Keys{{1, 0}, {7, 30}}));
    // Only the spine question, and opening a scene over a changed one asking to save it.
    ASSERT_FALSE(seam_.boxes.empty());
    EXPECT_EQ(seam_.BoxIds().front(), IDS_SPINE_ASSIGN_QUESTION);
    EXPECT_LE(seam_.boxes.size(), 2u);
}


// The render range typed in each action window's TopBar is the action's; Render renders it,
// and a movie (not a picture sequence) then plays in a movie window; Q takes the Preview
// tool in the Spine window as in the Muscle window.
TEST_F(SpineWindowTest, EveryActionWindowRendersItsRangeAndPlaysTheMovie) {
    SkeletalWindow* skeletal = OpenSkeletal();
    ASSERT_NE(skeletal, nullptr);
    Choreography& c = GetChoreography();
    c.sizePreset = 0;
    c.outputWidth = 32;
    c.outputHeight = 24;
    c.renderMode = 4;
    MovieCompressorOptions() = CompressorOptions();  // uncompressed, asks nothing
    struct Row {
        int kind, kindButton, renderButton, startBox, endBox;
        const char* output;
        std::int16_t format;
        bool plays;
    } rows[] = {
        {kKindSpine, IDC_SKEL_MODE_SPINE, IDC_SPINE_RENDER, IDC_SPINE_RENDER_START, IDC_SPINE_RENDER_END, "spine.avi", kFormatAvi, true},
        {kKindSpine, IDC_SKEL_MODE_SPINE, IDC_SPINE_RENDER, IDC_SPINE_RENDER_START, IDC_SPINE_RENDER_END, "spine0000.tga", kFormatTga, false},
        {kKindMuscle, IDC_SKEL_MODE_MUSCLE, IDC_MUS_RENDER, IDC_MUS_RENDER_START, IDC_MUS_RENDER_END, "muscle.avi", kFormatAvi, true},
        {kKindSkeletal, IDC_SKEL_MODE_SKELETAL, IDC_SKEL_RENDER, IDC_SKEL_RENDER_START, IDC_SKEL_RENDER_END, "skel.avi", kFormatAvi, true},
    };
    int range = 2;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.output);
        Window* w = FindWindowObject(child_);
        ASSERT_NE(w, nullptr);
        if (w->Kind() != r.kind) {
            Command(w, r.kindButton);
            Pump();
            w = FindWindowObject(child_);
            ASSERT_EQ(w->Kind(), r.kind);
        }
        // Frames range .. range + 1, typed into the TopBar.
        HWND bar = GetTopBar();
        ASSERT_NE(bar, nullptr);
        SetEditBoxText(bar, r.startBox, std::to_string(range).c_str());
        Command(w, r.startBox, kEditValueChanged);
        SetEditBoxText(bar, r.endBox, std::to_string(range + 1).c_str());
        Command(w, r.endBox, kEditValueChanged);
        auto* view = dynamic_cast<ViewWindow*>(w);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetRenderStartFrame(), float(range));
        EXPECT_EQ(view->GetRenderEndFrame(), float(range + 1));
        std::string output = dir_.File(r.output);
        for (char& ch : output)
            if (ch == '/') ch = '\\';
        c.outputFile = output;
        c.renderFormat = r.format;
        seam_.boxes.clear();
        Command(w, r.renderButton);
        Pump();
        // (The movie window stands once its reader read the movie.)
        FinishMovieReadsForTests();
        EXPECT_TRUE(seam_.boxes.empty()) << seam_.BoxIds().front();
        EXPECT_EQ(w->Kind(), r.kind);
        HWND movie = FindWindowA(kMovieWindowClass, nullptr);
        if (r.plays) {
            EXPECT_TRUE(FileExists(String(dir_.File(r.output).c_str())));
            ASSERT_NE(movie, nullptr);
            char caption[256] = {};
            GetWindowTextA(movie, caption, sizeof caption);
            EXPECT_NE(std::string(caption).find(r.output), std::string::npos) << caption;
            DestroyWindow(movie);
        } else {
            EXPECT_EQ(movie, nullptr);
            // Numbered pictures of the range instead.
            for (int frame : {range, range + 1}) {
                char name[32];
                std::snprintf(name, sizeof name, "spine%04d.tga", frame);
                EXPECT_TRUE(FileExists(String(dir_.File(name).c_str()))) << name;
            }
        }
        ++range;
    }
    // The Spine window's Q: the Preview tool.
    Command(FindWindowObject(child_), IDC_SKEL_MODE_SPINE);
    Pump();
    auto* spine = dynamic_cast<SpineWindow*>(FindWindowObject(child_));
    ASSERT_NE(spine, nullptr);
    SendMessageA(spine->Handle(), WM_KEYDOWN, 'Q', 0);
    Pump();
    EXPECT_EQ(GetToolMode(), 20);
}

// What the Muscle and Spine windows answer alike, in each: a frame typed in the TopBar is
// gone to, + and - step the frame, the digits turn the Info panel's axis switches on and off
// (4 the Scale X one), and the kind's own button is the pressed one of the TopBar.
TEST_F(SpineWindowTest, MuscleAndSpineWindowsShareTheirFrameKeysAndAxisSwitches) {
    ASSERT_NE(OpenSkeletal(), nullptr);
    struct Row {
        int kind, kindButton, otherKindButton, frameBox, scaleXSwitch;
    } rows[] = {
        {kKindMuscle, IDC_SKEL_MODE_MUSCLE, IDC_SKEL_MODE_SPINE, IDC_MUS_FRAME, IDC_MUS_LIMIT_SCALE_X},
        {kKindSpine, IDC_SKEL_MODE_SPINE, IDC_SKEL_MODE_MUSCLE, IDC_SPINE_FRAME, IDC_SPINE_LIMIT_SCALE_X},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        Command(FindWindowObject(child_), r.kindButton);
        Pump();
        auto* w = dynamic_cast<ActionModelWindow*>(FindWindowObject(child_));
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->Kind(), r.kind);
        HWND bar = GetTopBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(GetDlgButtonCheck(bar, r.kindButton), 1);
        EXPECT_EQ(GetDlgButtonCheck(bar, r.otherKindButton), 0);
        SetEditBoxText(bar, r.frameBox, "7");
        Command(w, r.frameBox, kEditValueChanged);
        EXPECT_EQ(w->GetCurrentFrame(), 7.0f);
        Key(w, VK_ADD);
        EXPECT_EQ(w->GetCurrentFrame(), 8.0f);
        Key(w, VK_SUBTRACT);
        Key(w, VK_SUBTRACT);
        EXPECT_EQ(w->GetCurrentFrame(), 6.0f);
        std::string shown;
        GetEditBoxString(bar, r.frameBox, &shown);
        EXPECT_EQ(shown, "6");
        HWND info = GetPanelWindow(kInfoPanel);
        ASSERT_NE(info, nullptr);
        const std::uint32_t axes = g_axisLocks;
        const int pressed = (axes & kAxisScaleX) ? 1 : 0;
        EXPECT_EQ(GetDlgButtonCheck(info, r.scaleXSwitch), pressed);
        Key(w, '4');
        EXPECT_EQ(g_axisLocks, axes ^ kAxisScaleX);
        EXPECT_EQ(GetDlgButtonCheck(info, r.scaleXSwitch), 1 - pressed);
        Key(w, '4');
        EXPECT_EQ(g_axisLocks, axes);
        EXPECT_EQ(GetDlgButtonCheck(info, r.scaleXSwitch), pressed);
    }
    EXPECT_TRUE(seam_.boxes.empty());
}

// A spine frame goes into the Spine folder beside the segment's file: a segment outside the
// figure's and the action's folders has the user asked first, the folder shown; No writes
// nothing and says nothing more, Yes writes the frame there.
TEST_F(SpineWindowTest, AFrameOfASegmentElsewhereIsAskedAbout) {
    SpineWindow* w = OpenWithTurnedJoint(10);
    ASSERT_NE(w, nullptr);
    ExpectFrameElsewhereAskedAbout(w, CMD_SPINE_SAVE_FRAME, seam_, "Spine", "bent", ".spf");
}

// A snapshot of a Spine and a Muscle window on the forearm, recalled with Ctrl+1, brings both
// back where they were (kind, frame, view and zoom); a record whose figure, segment or action has another file
// name now is not recalled.
TEST_F(SpineWindowTest, SnapshotsOfSpineAndMuscleWindowsAreRecalled) {
    SpineWindow* w = OpenSpine(6);
    ASSERT_NE(w, nullptr);
    w->ShowView(4);
    w->View().scale = 3.5f;
    ASSERT_EQ(NewMuscleWindow(w->GetFigure(), forearm_, w->GetActionRecord()), 0);
    FreeSnapShotList();
    ASSERT_EQ(AddSnapShot("forearm"), 1);
    ASSERT_EQ(SnapShotList().size(), 1u);
    std::vector<SnapshotRecord> records;
    for (const SnapshotRecord& r : SnapShotList()[0].records)
        if (r.kind == kKindSpine || r.kind == kKindMuscle) records.push_back(r);
    ASSERT_EQ(records.size(), 2u);
    for (const SnapshotRecord& r : records) {
        EXPECT_EQ(r.figureName, "arm.fig");
        EXPECT_EQ(r.segmentName, "forearm.seg");
        EXPECT_EQ(r.actionName, "walk.act");
        EXPECT_EQ(r.currentFrame, 6.0f);
    }
    EXPECT_EQ(records[0].kind, kKindSpine);
    EXPECT_EQ(records[0].viewNumber, 4);
    EXPECT_EQ(records[0].viewFloats[2], 3.5f);

    // Elsewhere now: frame 9 in the Front view; Ctrl+1 in the Spine window brings both back.
    w->GoToFrame(9);
    w->ShowView(0);
    seam_.boxes.clear();
    SendMessageA(w->Handle(), WM_KEYDOWN, VK_CONTROL, 0);
    SendMessageA(w->Handle(), WM_KEYDOWN, '1', 0);
    SendMessageA(w->Handle(), WM_KEYUP, VK_CONTROL, 0);
    Pump();
    SetInputStateWord(0);
    EXPECT_TRUE(seam_.boxes.empty());
    auto* spine = dynamic_cast<SpineWindow*>(FindWindowOfKind(kKindSpine));
    auto* muscle = dynamic_cast<MuscleWindow*>(FindWindowOfKind(kKindMuscle));
    ASSERT_NE(spine, nullptr);
    ASSERT_NE(muscle, nullptr);
    EXPECT_EQ(spine->Document(), forearm_);
    EXPECT_EQ(spine->GetCurrentFrame(), 6.0f);
    EXPECT_EQ(spine->ViewNumber(), 4);
    EXPECT_EQ(spine->View().scale, 3.5f);
    EXPECT_EQ(muscle->ActionState(), spine->ActionState());
    EXPECT_EQ(Caption(spine->Handle()), "SPINE: [Top] forearm walk");

    // The same files spelt in capitals, as the file system takes them: recalled.
    {
        SnapShot respelt = SnapShotList()[0];
        for (SnapshotRecord& r : respelt.records) {
            if (r.kind != kKindSpine) continue;
            r.figureName = "ARM.FIG";
            r.segmentName = "FOREARM.SEG";
            r.actionName = "WALK.ACT";
        }
        seam_.boxes.clear();
        EXPECT_EQ(RecallSnapShot(respelt), 1);
        EXPECT_TRUE(seam_.boxes.empty());
    }

    // Records naming something else at their places: "Trouble Recalling SnapShot.".
    struct Change {
        const char* what;
        std::string SnapshotRecord::*field;
    } changes[] = {{"figure", &SnapshotRecord::figureName},
                   {"segment", &SnapshotRecord::segmentName},
                   {"action", &SnapshotRecord::actionName}};
    for (const Change& change : changes) {
        SnapShot altered = SnapShotList()[0];
        for (SnapshotRecord& r : altered.records)
            if (r.kind == kKindSpine) r.*change.field = "other.seg";
        seam_.boxes.clear();
        EXPECT_EQ(RecallSnapShot(altered), 0) << change.what;
        EXPECT_EQ(seam_.BoxIds(), std::vector<int>{512}) << change.what;
    }
    FreeSnapShotList();
}

// Revert Action reads the action's saved keys again, muscle and spine alike, whichever
// window asks; Clear Action begins the action afresh at frame 1 with no spine to edit.
TEST_F(SpineWindowTest, RevertAndClearActionFromTheSpineWindow) {
    SpineWindow* w = OpenWithTurnedJoint(5);
    ASSERT_NE(w, nullptr);
    // A muscle key of point 2 at frame 5 as well, then the action saved.
    ControlPoint* base = FindCpByNumber(*forearm_->ModelSplines(), 2);
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(SetTranslateKey(Motion(), 0, base, 3.0f, 5.0f, 0.0f, w->GetActionRecord()), 1);
    Command(w, CMD_SPINE_SAVE_ACTION);
    auto muscleKeys = [&] {
        const MuscleEntry* e = FindMuscleEntry(Motion(), 2);
        return e ? KeysOf(e->translate, 0) : Keys{};
    };
    ASSERT_EQ(muscleKeys(), (Keys{{1, 0}, {5, 3}}));
    // Both changed after the save.
    Type(w, IDC_SPINE_ROTATE_Z, "50");
    ASSERT_EQ(SetTranslateKey(Motion(), 0, base, 7.0f, 5.0f, 0.0f, w->GetActionRecord()), 1);
    w->SetModified(1);
    EXPECT_EQ(KeysOf(JointSet(1), 8), (Keys{{1, 0}, {5, 50}}));

    // No keeps the changes; Yes reads the saved keys again.
    seam_.boxes.clear();
    seam_.boxAnswers = {0};
    Command(w, CMD_SPINE_REVERT);
    EXPECT_EQ(KeysOf(JointSet(1), 8), (Keys{{1, 0}, {5, 50}}));
    seam_.boxAnswers = {1};
    Command(w, CMD_SPINE_REVERT);
    EXPECT_EQ(seam_.boxes.size(), 2u);
    EXPECT_EQ(KeysOf(JointSet(1), 8), (Keys{{1, 0}, {5, 30}}));
    EXPECT_EQ(muscleKeys(), (Keys{{1, 0}, {5, 3}}));
    EXPECT_EQ(Field(IDC_SPINE_ROTATE_Z), "30.00");
    // The Skeletal window's Revert reads the muscle keys again too.
    ASSERT_EQ(SetTranslateKey(Motion(), 0, base, 7.0f, 5.0f, 0.0f, w->GetActionRecord()), 1);
    w->SetModified(1);
    Command(w, IDC_SKEL_MODE_SKELETAL);
    Pump();
    auto* skeletal = dynamic_cast<SkeletalWindow*>(FindWindowObject(child_));
    ASSERT_NE(skeletal, nullptr);
    seam_.boxAnswers = {1};
    Command(skeletal, CMD_SKEL_REVERT);
    EXPECT_EQ(muscleKeys(), (Keys{{1, 0}, {5, 3}}));
    Command(skeletal, IDC_SKEL_MODE_SPINE);
    Pump();
    w = dynamic_cast<SpineWindow*>(FindWindowObject(child_));
    ASSERT_NE(w, nullptr);

    // Clear Action: no keys, no spine, frame 1, the action new and changed.
    seam_.boxes.clear();
    seam_.boxAnswers = {1};
    Command(w, CMD_SPINE_CLEAR_ACTION);
    EXPECT_EQ(w->GetCurrentFrame(), 1.0f);
    EXPECT_EQ(w->CurrentSpinePoint(), nullptr);
    EXPECT_EQ(Motion()->spinePoints, nullptr);
    EXPECT_EQ(muscleKeys(), Keys{});
    EXPECT_TRUE(w->GetActionRecord()->flags & ACTION_NEW);
    // A new key of the point starts afresh: the cleared keys do not come back with it.
    ASSERT_EQ(SetTranslateKey(Motion(), 0, base, 2.0f, 3.0f, 0.0f, w->GetActionRecord()), 1);
    EXPECT_EQ(muscleKeys(), (Keys{{1, 0}, {3, 2}}));
    // The menus offer both.
    char item[64] = {};
    GetMenuStringA(GetMenu(GetFrameWindow()), CMD_SPINE_CLEAR_ACTION, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "Clear Acti&on");
    GetMenuStringA(GetMenu(GetFrameWindow()), CMD_SPINE_REVERT, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "&Revert Action");
}

}  // namespace
