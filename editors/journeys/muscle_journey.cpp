// The Muscle window as a user meets it: in a new action of the arm figure the forearm is
// picked in the Skeletal window and its Muscle button turns the window into the forearm's
// Muscle window; at frame 10 a point is dragged, the action saved with its muscle file; a
// fresh run opens the action again and, through the same buttons, shows the point moved at
// frame 10 and at rest at frame 1, where the point is scaled and turned by the Scale and Rotate
// drags, keyed and saved, and the Channel Preferences (File > Channel...) made the default.
// Three points made a named group by the Group tool's band
// and the Tools panel, moved together by a drag at frame 5, their tangents keyed and their
// Bias channels shown, saved, and found again in a fresh run; a muscle frame saved and keyed
// at another frame, frames inserted and deleted, and the action saved by the Save Action
// dialog into another folder and opened from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editors/journeys/action_steps.h"
#include "editors/muscle_file.h"
#include "editors/muscle_keys.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "render/tests/targa_file.h"
#include "skeletal/action.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

using journey::Point;

using action_steps::ForearmView;
using journey::PointBoxNear;

constexpr int kEditButton = 10349;
constexpr int kAddGroupButton = 10320;
constexpr int kGroupList = 10322;
constexpr int kAlphaBox = 10373;
constexpr int kChannelCrossHairs = 13384;  // Channel Preferences' Cross Hairs

using Keys = std::vector<std::pair<float, float>>;

// The keys of channel c of a point's translate set (or its bias set) as the muscle file the
// program saved holds them; none when the file or the point's entry is missing.
Keys SavedKeys(const std::string& file, unsigned point, bool bias, int c) {
    Keys keys;
    {
        Segment reader;
        reader.name = "reader.seg";
        SegmentMotion motion(&reader);
        Action own;
        own.path = (file + ".act").c_str();
        if (ReadMuscleFile(String(file.c_str()), &motion, &own) != 1) return keys;
        const MuscleEntry* e = FindMuscleEntry(&motion, std::int32_t(point));
        const ChannelSet* set = e ? (bias ? e->bias : e->translate) : nullptr;
        if (set && c < set->count)
            for (const ControlPoint* k = set->channels[c].first; k && keys.size() < 100; k = k->next) {
                keys.emplace_back(k->vectors[0] + 1, k->vectors[1]);
                if (k->next == set->channels[c].first) break;
            }
    }
    FreeMuscleDefinitions();
    return keys;
}

// The centre of a control of a panel.
Point Centre(const journey::Window& w) { return Point{(w.rect.left + w.rect.right) / 2, (w.rect.top + w.rect.bottom) / 2}; }

// A box of the selected (green) or unselected (red) colour near p.
bool Selected(const journey::Image& shot, Point p) { return shot.HasBoxNear(p, journey::kGreen, 1, 2); }
bool Unselected(const journey::Image& shot, Point p) { return shot.HasBoxNear(p, journey::kRed, 1, 2); }

// The program started, the arm's action "walk" opened and the forearm's Muscle window shown
// at frame.
journey::Window StartInForearmMuscle(journey::Session& session, int frame) {
    session.StartProgram();
    arm_journey::OpenArmAction(session);
    const journey::Window w =
        action_steps::OpenForearmAs(session, action_steps::kMuscleButton, "MUSCLE: [Front] forearm walk");
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, frame);
    return w;
}

TEST(MuscleJourney, APointDraggedAtFrameTenIsSavedWithTheActionAndSeenAgainInAFreshRun) {
    journey::Session session(action_steps::ArmOptions());
    session.StartProgram();
    arm_journey::OpenArmAction(session);
    // "]" steps from the shoulder to the forearm; its Muscle button turns the window.
    const journey::Window muscle =
        action_steps::OpenForearmAs(session, action_steps::kMuscleButton, "MUSCLE: [Front] forearm walk");
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 10);
    const journey::ViewProjection view = ForearmView(muscle);
    const Point from = view.ToScreen(muscle, 4, -20);  // point 2
    const journey::Image rest = session.SettledScreenshot("rest");
    ASSERT_TRUE(PointBoxNear(rest, from)) << "point 2 at rest";
    // Dragged 40 pixels right and 30 up.
    const Point to{from.x + 40, from.y - 30};
    session.Drag(from, to, 1, 10);
    const journey::Image moved = session.SettledScreenshot("moved");
    EXPECT_TRUE(PointBoxNear(moved, to)) << "point 2 where it was let go";
    EXPECT_FALSE(moved.HasBoxNear(from, journey::kRed, 1, 0) || moved.HasBoxNear(from, journey::kGreen, 1, 0))
        << "point 2 left its place";
    // The view point under `to`: where the keys at frame 10 put the point.
    float x = 0, y = 0;
    view.ToView(Point{to.x - muscle.client.left, to.y - muscle.client.top}, &x, &y);

    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string mus = arm_journey::ReadWorkFile(session, "arm/muscle/walk.mus");
    EXPECT_EQ(0u, mus.rfind("MUSC 3 ", 0)) << mus;
    EXPECT_NE(std::string::npos, arm_journey::ReadWorkFile(session, "arm/Action/walk.act").find("walk.mus"));
    arm_journey::ExitProgram(session);

    // A fresh run: the saved action opened again, the forearm's Muscle window at frame 10.
    session.StartProgram();
    action_steps::OpenSavedArmAction(session, "walk");
    const journey::Window again =
        action_steps::OpenForearmAs(session, action_steps::kMuscleButton, "MUSCLE: [Front] forearm walk");
    const journey::ViewProjection view2 = ForearmView(again);
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 10);
    const journey::Image reopened = session.SettledScreenshot("reopened");
    EXPECT_TRUE(PointBoxNear(reopened, view2.ToScreen(again, x, y), 2)) << "point 2 moved at frame 10";
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 1);
    const journey::Image first = session.SettledScreenshot("frame1");
    EXPECT_TRUE(PointBoxNear(first, view2.ToScreen(again, 4, -20))) << "point 2 at rest at frame 1";

    // Point 2 clicked; S (Scale) and a drag 50 pixels to the right scale it to 150 per cent
    // about the forearm's pivot, the origin: to (6, -30). R (Rotate) and a drag 200 pixels down
    // turn it 40 degrees about X (0.2 a pixel): seen from the front it rises to -30 cos 40.
    // Each drag keys the point where it left it, at frame 1, and gives back the Edit tool.
    session.Click(view2.ToScreen(again, 4, -20));
    session.Key("s");
    session.Sync();
    const Point start = view2.ToScreen(again, -2, -2);  // no point there
    session.Drag(start, Point{start.x + 50, start.y}, 1, 10);
    EXPECT_TRUE(PointBoxNear(session.SettledScreenshot("scaled"), view2.ToScreen(again, 6, -30), 1))
        << "point 2 scaled to 150 per cent";
    session.Key("r");
    session.Sync();
    session.Drag(start, Point{start.x, start.y + 200}, 1, 20);
    const float turnedY = -30.0f * float(std::cos(40.0 * 3.14159265358979 / 180.0));
    const journey::Image turned = session.SettledScreenshot("turned");
    EXPECT_TRUE(PointBoxNear(turned, view2.ToScreen(again, 6, turnedY), 1)) << "point 2 turned 40 degrees about X";
    EXPECT_FALSE(PointBoxNear(turned, view2.ToScreen(again, 6, -30), 0)) << "point 2 left the scaled place";
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string turnedMus = session.WorkFile("arm/muscle/walk.mus");
    const Keys x1 = SavedKeys(turnedMus, 2, false, 0), y1 = SavedKeys(turnedMus, 2, false, 1);
    ASSERT_FALSE(x1.empty());
    ASSERT_FALSE(y1.empty());
    EXPECT_EQ(x1[0].first, 1.0f);
    EXPECT_NEAR(x1[0].second, 2.0f, 0.01f);
    EXPECT_NEAR(y1[0].second, turnedY + 20.0f, 0.05f);

    // File > Channel...: Cross Hairs switched off and made the default, for every Channel window.
    session.ChooseMenuByMouse({"File", "Channel..."});
    EXPECT_TRUE(journey::SwitchAndMakeDefault(session, "Channel Preferences", kChannelCrossHairs, "OK"));
    arm_journey::ExitProgram(session);
    EXPECT_TRUE(journey::SettingsHold(session, "CHANNEL", "CrossHairs=OFF"));
}

// A named group of three points: the Group tool's band takes points 1, 2 and 4 (1 and 4 at
// the top of the forearm, 2 at its elbow), the Tools panel's +Grp names them "lift"; at frame
// 5 a drag of point 2 moves the three together, a typed alpha keys their tangents and Windows
// > Bias Channel shows point 2's Bias channels; File > Save Action writes the action with the
// group file. A fresh run opens the action again: the Tools panel's group list chooses the
// same three points, where the drag left them at frame 5, and their Bias channels are there.
TEST(MuscleJourney, AGroupMovedAtFrameFiveAndItsBiasKeysAreSavedAndFoundInAFreshRun) {
    journey::Session session(action_steps::ArmOptions());
    const journey::Window muscle = StartInForearmMuscle(session, 5);
    const journey::ViewProjection view = ForearmView(muscle);
    auto at = [&](float x, float y) { return view.ToScreen(muscle, x, y); };

    // G (the TopBar, which keeps the keys after the typed frame, hands it to the window), then
    // a band from (6, -25) to (-2, 1), begun inside the view: the top of the forearm lies near
    // the view's top edge, and a band begun above it would begin on the TopBar. Points 2, 1
    // and 4, not 5 or 3.
    session.Key("g");
    session.Sync();
    session.Drag(at(6, -25), at(-2, 1), 1, 8);
    const journey::Image banded = session.SettledScreenshot("banded");
    EXPECT_TRUE(Selected(banded, at(4, -20))) << "point 2 selected";
    EXPECT_TRUE(Selected(banded, at(0, 0))) << "points 1 and 4 selected";
    EXPECT_TRUE(Unselected(banded, at(-4, -20))) << "point 5 not selected";
    const journey::Window tools = session.WaitForWindow("WndClass", "Tools");
    const journey::Window add = session.Control(tools, kAddGroupButton);
    ASSERT_TRUE(add.Valid()) << "no +Grp button";
    session.Click(Centre(add));
    EXPECT_TRUE(journey::AnswerNameBox(session, "lift"));
    EXPECT_EQ("lift", session.Text(session.Control(tools, kGroupList)));

    // The Edit tool, then point 2 dragged 24 pixels right and 16 up: the three go along.
    session.Click(Centre(session.Control(tools, kEditButton)));
    const Point from = at(4, -20);
    const Point to{from.x + 24, from.y - 16};
    session.Drag(from, to, 1, 10);
    float dx = 0, dy = 0;
    view.ToView(Point{to.x - muscle.client.left, to.y - muscle.client.top}, &dx, &dy);
    dx -= 4;
    dy += 20;
    const journey::Image moved = session.SettledScreenshot("group_moved");
    EXPECT_TRUE(PointBoxNear(moved, at(4 + dx, -20 + dy), 2)) << "point 2 where it was let go";
    EXPECT_TRUE(PointBoxNear(moved, at(dx, dy), 2)) << "points 1 and 4 moved with it";
    EXPECT_TRUE(PointBoxNear(moved, at(0, -40))) << "point 3 stays";
    EXPECT_TRUE(PointBoxNear(moved, at(-4, -20))) << "point 5 stays";

    // Alpha 30 typed for the group; Windows > Bias Channel shows point 2's Bias channels.
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    const journey::Window alpha = session.Control(info, kAlphaBox);
    ASSERT_TRUE(alpha.Valid()) << "no alpha box";
    arm_journey::TypeIntoField(session, alpha, "30");
    EXPECT_EQ("30.00", session.Text(alpha));
    session.ChooseMenuByMouse({"Windows", "Bias Channel"});
    const journey::Window bias = session.WaitForWindow("WndClass", "Bias Channel");
    EXPECT_TRUE(bias.Valid()) << "no Bias Channel window";
    session.SettledScreenshot("bias_channel");

    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string mus = session.WorkFile("arm/muscle/walk.mus");
    for (unsigned point : {1u, 2u, 4u}) {
        const Keys x = SavedKeys(mus, point, false, 0);
        ASSERT_EQ(x.size(), 2u) << "point " << point;
        EXPECT_EQ(x[1].first, 5.0f) << "point " << point;
        EXPECT_NEAR(x[1].second, dx, 0.1) << "point " << point;  // a pixel of the drag
    }
    EXPECT_TRUE(SavedKeys(mus, 3, false, 0).empty());
    // The group file beside the forearm: one group, "lift", of the points 1, 2 and 4.
    std::vector<std::string> grp = journey::ReadFileLines(session.WorkFile("arm/forearm.grp"));
    ASSERT_EQ(grp.size(), 9u);
    EXPECT_EQ(grp[0], "GROU 1 0 1 0 0 0");
    EXPECT_EQ(grp[2], "1");
    EXPECT_EQ(grp[4], "lift");
    EXPECT_EQ(grp[5], "3");
    std::sort(grp.begin() + 6, grp.end());
    EXPECT_EQ(std::vector<std::string>(grp.begin() + 6, grp.end()), (std::vector<std::string>{"1", "2", "4"}));
    arm_journey::ExitProgram(session);

    // A fresh run: the group chosen from the Tools panel's list selects the three points,
    // where the drag left them at frame 5.
    session.StartProgram();
    action_steps::OpenSavedArmAction(session, "walk");
    const journey::Window again =
        action_steps::OpenForearmAs(session, action_steps::kMuscleButton, "MUSCLE: [Front] forearm walk");
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 5);
    const journey::ViewProjection view2 = ForearmView(again);
    auto at2 = [&](float x, float y) { return view2.ToScreen(again, x, y); };
    const journey::Window tools2 = session.WaitForWindow("WndClass", "Tools");
    const journey::Window list = session.Control(tools2, kGroupList);
    ASSERT_TRUE(list.Valid()) << "no group list";
    // The list dropped down, its one entry clicked.
    session.Click(Centre(list));
    const journey::Window dropped = session.WaitForWindow("ComboLBox");
    session.Click(Point{(dropped.rect.left + dropped.rect.right) / 2, dropped.rect.top + 8});
    session.Sync();
    EXPECT_EQ("lift", session.Text(list));
    const journey::Image chosen = session.SettledScreenshot("group_chosen");
    EXPECT_TRUE(Selected(chosen, at2(4 + dx, -20 + dy))) << "point 2 chosen, moved";
    EXPECT_TRUE(Selected(chosen, at2(dx, dy))) << "points 1 and 4 chosen, moved";
    EXPECT_TRUE(Unselected(chosen, at2(0, -40))) << "point 3 not chosen, at rest";
    EXPECT_TRUE(Unselected(chosen, at2(-4, -20))) << "point 5 not chosen, at rest";
    // Point 2 clicked: its tangent keyed at 30, its Bias channels there again.
    session.Click(at2(4 + dx, -20 + dy));
    // The Info panel, open again when the last run left it open.
    journey::Window info2 = session.FindWindow("WndClass", "Info");
    if (!info2.Valid()) {
        session.Key("ctrl+i");
        info2 = session.WaitForWindow("WndClass", "Info");
    }
    const journey::Window alpha2 = session.Control(info2, kAlphaBox);
    EXPECT_TRUE(journey::WaitUntil([&] { return session.Text(alpha2) == "30.00"; }, 5000, 50)) << session.Text(alpha2);
    session.ChooseMenuByMouse({"Windows", "Bias Channel"});
    EXPECT_TRUE(session.WaitForWindow("WndClass", "Bias Channel").Valid()) << "no Bias Channel window";
    session.SettledScreenshot("bias_again");
    arm_journey::ExitProgram(session);
}

// A muscle frame saved at frame 5 (File > Save Frame...) and keyed at frame 3 (File > Open
// Frame...): point 2, half way there at 3 before, stands at 3 as at 5. Edit > Insert
// Frames... 4 at frame 2 moves the keys at 3 and 5 to 7 and 9; Delete Frames... 6 at frame 2
// brings the one at 9 to 3, and the one at 7, which would come to frame 1, goes (frame 1 has
// a key of its own). File > Save Action As... saves the action into C:\work as "run";
// a fresh run opens it from there and shows point 2 where the keys put it.
TEST(MuscleJourney, AFrameKeyedAgainFramesInsertedAndDeletedAndTheActionSavedAsElsewhere) {
    journey::Session session(action_steps::ArmOptions());
    const journey::Window muscle = StartInForearmMuscle(session, 5);
    const journey::ViewProjection view = ForearmView(muscle);
    auto at = [&](float x, float y) { return view.ToScreen(muscle, x, y); };
    const Point from = at(4, -20);
    const Point to{from.x + 40, from.y - 30};
    session.Drag(from, to, 1, 10);
    float x = 0, y = 0;
    view.ToView(Point{to.x - muscle.client.left, to.y - muscle.client.top}, &x, &y);
    // Whether point 2 stands where the drag left it, at a frame.
    auto movedAt = [&](int frame) {
        action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, frame);
        return bool(PointBoxNear(session.SettledScreenshot("frame" + std::to_string(frame)), at(x, y), 1));
    };

    // The pose at frame 5 saved as the muscle frame "lift" and keyed at frame 3.
    session.ChooseMenuByMouse({"File", "Save Frame..."});
    EXPECT_TRUE(journey::AnswerNameBox(session, "lift"));
    EXPECT_EQ(0u, arm_journey::ReadWorkFile(session, "arm/Muscle/lift.muf").rfind("MUSF 2 ", 0));
    EXPECT_FALSE(movedAt(3)) << "half way at 3 before";
    session.ChooseMenuByMouse({"File", "Open Frame..."});
    const journey::Window frames = session.WaitForDialog("Open Muscle Frame");
    session.ClickButton(frames, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(frames, 5000));
    EXPECT_TRUE(PointBoxNear(session.SettledScreenshot("lift3"), at(x, y), 1)) << "the frame keyed at 3";

    // Insert 4 frames after frame 2: the keys at 3 and 5 go to 7 and 9.
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 2);
    session.ChooseMenuByMouse({"Edit", "Insert Frames..."});
    EXPECT_TRUE(journey::AnswerNameBox(session, "4"));
    EXPECT_TRUE(movedAt(7)) << "the key from 3 at 7";
    EXPECT_FALSE(movedAt(4)) << "no key at 4";
    // Delete 6 frames after frame 2: the key at 9 comes to 3, the one at 7 goes.
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 2);
    session.ChooseMenuByMouse({"Edit", "Delete Frames..."});
    EXPECT_TRUE(journey::AnswerNameBox(session, "6"));
    EXPECT_TRUE(movedAt(3)) << "the key from 9 at 3";
    EXPECT_FALSE(movedAt(2)) << "half way at 2";
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 1);
    EXPECT_TRUE(PointBoxNear(session.SettledScreenshot("frame1"), at(4, -20))) << "at rest at frame 1";

    // Save Action As... into C:\work as "run": the caption follows the new name, and
    // the muscle file in the Muscle folder the frame made holds the keys of frames 1 and 3.
    session.ChooseMenuByMouse({"File", "Save Action As..."});
    session.AnswerFileDialog("Save Action", "C:\\work\\run.act");
    session.WaitForWindow("MdiActionClass", "MUSCLE: [Front] forearm run");
    EXPECT_EQ(0u, arm_journey::ReadWorkFile(session, "run.act").rfind("ACTI 3 ", 0));
    const Keys keys = SavedKeys(session.WorkFile("arm/Muscle/run.mus"), 2, false, 0);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].first, 1.0f);
    EXPECT_EQ(keys[1].first, 3.0f);
    EXPECT_NEAR(keys[1].second, x - 4, 0.1);  // a pixel of the drag
    arm_journey::ExitProgram(session);

    // A fresh run: the figure, then File > Open Action... from C:\work.
    session.StartProgram();
    action_steps::OpenSavedArmActionFrom(session, "C:\\work\\run.act", "run");
    const journey::Window again =
        action_steps::OpenForearmAs(session, action_steps::kMuscleButton, "MUSCLE: [Front] forearm run");
    const journey::ViewProjection view2 = ForearmView(again);
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 3);
    EXPECT_TRUE(PointBoxNear(session.SettledScreenshot("reopened3"), view2.ToScreen(again, x, y), 2))
        << "point 2 keyed at 3";
    arm_journey::ExitProgram(session);
}

}  // namespace

namespace {

using Picture = ::Image;

// A rendered frame read back, or an empty picture when its file is missing.
Picture RenderedFrame(journey::Session& session, const std::string& name) {
    const std::string path = session.WorkFile(name);
    return std::filesystem::exists(path) ? ReadTargaFile(path) : Picture();
}

// Whether anything was drawn within `slack` pixels of (x, y) of a wireframe frame (the
// background is black).
bool DrawnNear(const Picture& picture, int x, int y, int slack) {
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < picture.width && py < picture.height &&
                (GetImagePixel(picture, px, py) & 0xffffff) != 0)
                return true;
        }
    return false;
}

// The bounds of the pixels two frames of one size differ in (empty when they are alike).
struct Bounds {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
};
Bounds Difference(const Picture& a, const Picture& b) {
    Bounds d;
    if (a.width != b.width || a.height != b.height) return d;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if ((GetImagePixel(a, x, y) & 0xffffff) != (GetImagePixel(b, x, y) & 0xffffff)) {
                d.left = std::min(d.left, x);
                d.right = std::max(d.right, x);
                d.top = std::min(d.top, y);
                d.bottom = std::max(d.bottom, y);
            }
    return d;
}

// Starts a render run and waits until it has written `last` and its window has gone.
::testing::AssertionResult RenderUntil(journey::Session& session, const std::function<void()>& start,
                                       const std::string& last) {
    start();
    const std::string path = session.WorkFile(last);
    if (!journey::WaitUntil(
            [&] { return std::filesystem::exists(path) && !session.FindWindow("RenderClass", "RENDER").Valid(); },
            60000, 100))
        return ::testing::AssertionFailure() << "no " << last;
    session.Sync();
    return ::testing::AssertionSuccess();
}

constexpr int kRenderButton = 10331;

// Render Frames from the forearm's Muscle window renders the model as that window shows it:
// point 2 dragged at frame 10 and the action saved, the TopBar's Render button gives ten
// wireframe frames of the output size, the tenth drawn where the drag left the point and the
// first where it rests. A second action of the arm edited next keeps its own keys: its point
// 2 at rest at frame 10 until dragged the other way, and each action's muscle file holds only
// its own drag. The scene saved with the arm after the first, opened in a Direction window
// seen from the front, zoomed to the arm and rendered, draws the arm's lines.
TEST(MuscleJourney, FramesRenderedFromTheMuscleWindowShowTheDraggedPointAndASecondActionKeepsItsKeys) {
    journey::Options options = action_steps::ArmOptions();
    options.settings +=
        "[RENDER]\r\nFilename=C:\\work\\frames\\arm0000.tga\r\nRenderFormat=TGA\r\nRenderMode=WIREFRAME\r\n"
        "OutputSizePreset=LORES\r\n";
    journey::Session session(options);
    const journey::Window muscle = StartInForearmMuscle(session, 10);
    const journey::ViewProjection view = ForearmView(muscle);
    const Point from = view.ToScreen(muscle, 4, -20);
    const Point to{from.x + 40, from.y - 30};
    session.Drag(from, to, 1, 10);
    float x = 0, y = 0;
    view.ToView(Point{to.x - muscle.client.left, to.y - muscle.client.top}, &x, &y);
    ASSERT_TRUE(PointBoxNear(session.SettledScreenshot("walk_moved"), to)) << "point 2 where it was let go";
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string walk = session.WorkFile("arm/muscle/walk.mus");
    const Keys walkKeys = SavedKeys(walk, 2, false, 0);
    ASSERT_EQ(walkKeys.size(), 2u);
    EXPECT_EQ(walkKeys[1].first, 10.0f);
    EXPECT_NEAR(walkKeys[1].second, x - 4, 0.5);

    // The TopBar's Render button: frames 1 to 10 of the Muscle window at 320 x 240.
    const journey::Window render = action_steps::TopBarControl(session, kRenderButton);
    ASSERT_TRUE(render.Valid()) << "no Render button";
    ASSERT_TRUE(RenderUntil(session, [&] { session.Click(Centre(render)); }, "frames/arm0010.tga"));
    std::vector<Picture> frames;
    for (int frame = 1; frame <= 10; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/arm%04d.tga", frame);
        frames.push_back(RenderedFrame(session, name));
        EXPECT_EQ(frames.back().width, 320) << name;
        EXPECT_EQ(frames.back().height, 240) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(session.WorkFile("frames/arm0011.tga"))) << "the action is ten frames long";
    // The window's view scaled to the picture about its centre.
    journey::ViewProjection shot = view;
    const float across = float(view.right - view.left), down = float(view.bottom - view.top);
    shot.scale *= 320.0f / 240.0f > across / down ? 240.0f / down : 320.0f / across;
    shot.left = shot.top = 0;
    shot.right = 319;
    shot.bottom = 239;
    const Point rest = shot.ToPixel(4, -20), moved = shot.ToPixel(x, y), elbow = shot.ToPixel(-4, -20);
    EXPECT_TRUE(DrawnNear(frames[0], rest.x, rest.y, 2)) << "frame 1: point 2 at rest";
    EXPECT_FALSE(DrawnNear(frames[0], moved.x, moved.y, 2)) << "frame 1: nothing where the drag went";
    EXPECT_TRUE(DrawnNear(frames[9], moved.x, moved.y, 2)) << "frame 10: point 2 where the drag left it";
    EXPECT_TRUE(DrawnNear(frames[9], elbow.x, elbow.y, 2)) << "frame 10: point 5 stays";
    const Bounds changed = Difference(frames[0], frames[9]);
    ASSERT_FALSE(changed.Empty()) << "frame 10 as frame 1";
    EXPECT_LT(changed.right - changed.left, 160) << "more than the forearm's side moved";
    session.SettledScreenshot("walk_rendered");
    session.ChooseMenuByMouse({"File", "Save Choreography As..."});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\scene.cho");
    ASSERT_TRUE(journey::WaitUntil([&] { return std::filesystem::exists(session.WorkFile("scene.cho")); }, 10000, 50));
    const std::string walkSaved = arm_journey::ReadWorkFile(session, "arm/muscle/walk.mus");

    // A second action, "run", from the Character window: its point 2 at rest at frame 10
    // until dragged the other way.
    session.ChooseMenuByMouse({"File", "Close"});
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] arm");
    session.ChooseMenuByMouse({"File", "New Action..."});
    session.AnswerFileDialog(journey::kProgramCaption, "run");
    session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] arm run");
    session.SettledScreenshot();
    // The forearm is still the segment chosen: its Muscle button straight away.
    const journey::Window run =
        action_steps::ClickTopBarButton(session, action_steps::kMuscleButton, "MUSCLE: [Front] forearm run");
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 10);
    const journey::ViewProjection runView = ForearmView(run);
    const Point runFrom = runView.ToScreen(run, 4, -20);
    const journey::Image runRest = session.SettledScreenshot("run_rest");
    EXPECT_TRUE(PointBoxNear(runRest, runFrom)) << "run: point 2 at rest at frame 10";
    EXPECT_FALSE(PointBoxNear(runRest, runView.ToScreen(run, x, y), 0)) << "run: not walk's pose";
    const Point runTo{runFrom.x - 30, runFrom.y + 20};
    session.Drag(runFrom, runTo, 1, 10);
    float rx = 0, ry = 0;
    runView.ToView(Point{runTo.x - run.client.left, runTo.y - run.client.top}, &rx, &ry);
    EXPECT_TRUE(PointBoxNear(session.SettledScreenshot("run_moved"), runTo)) << "run: point 2 where it was let go";
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const Keys runKeys = SavedKeys(session.WorkFile("arm/muscle/run.mus"), 2, false, 0);
    ASSERT_EQ(runKeys.size(), 2u) << "run's keys in run.mus";
    EXPECT_EQ(runKeys[1].first, 10.0f);
    EXPECT_NEAR(runKeys[1].second, rx - 4, 0.5);
    EXPECT_EQ(arm_journey::ReadWorkFile(session, "arm/muscle/walk.mus"), walkSaved) << "walk's muscle file kept";
    const Keys walkAgain = SavedKeys(walk, 2, false, 0);
    ASSERT_EQ(walkAgain.size(), 2u);
    EXPECT_NEAR(walkAgain[1].second, x - 4, 0.5) << "walk keeps its own drag";

    // The scene opened in a Direction window, seen from the front, stepped to frame 10 and
    // rendered.
    const journey::Window before = session.FindWindow("MdiDirectClass");
    session.ChooseMenuByMouse({"File", "Open Choreography..."});
    session.AnswerFileDialog("Open Choreography", "C:\\work\\scene.cho");
    // The scene took the new action since it was saved: its changes are not kept.
    journey::Window question;
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            question = session.FindWindow("#32770", journey::kProgramCaption);
            return question.Valid() || !session.FindWindow("MdiActionClass").Valid();
        },
        10000, 50));
    if (question.Valid()) session.ClickButton(question, "No");
    if (before.Valid()) {
        EXPECT_TRUE(session.WaitForWindowGone(before));
    }
    // The opened scene seen from the front, zoomed to the arm and rendered frame by frame.
    const auto renderScene = [&](const char* shot) {
        const journey::Window direction = session.WaitForWindow("MdiDirectClass", "DIRECTION: [");
        session.SettledScreenshot(shot);
        // Its caption clicked brings it to the front.
        session.Click(Point{(direction.rect.left + direction.rect.right) / 2, direction.rect.top + 8});
        session.Sync();
        session.Key("KP_2");
        session.WaitForWindow("MdiDirectClass", "DIRECTION: [Front] scene");
        for (int i = 1; i < 10; ++i) session.Key("KP_Add");
        // Z, then a band drawn with the right button about the arm (a quarter of a pixel a
        // unit about the view's middle as the window opens) zooms to it.
        const journey::Window front = session.Refresh(direction);
        journey::ViewProjection scene =
            journey::ViewProjection::ForClient(front.client.Width(), front.client.Height(), true);
        scene.scale = 0.25f;
        session.Key("z");
        session.Sync();
        session.Drag(scene.ToScreen(front, -80, -40), scene.ToScreen(front, 80, 140), 3, 8);
        session.SettledScreenshot((std::string(shot) + "_frame10").c_str());
        for (const auto& entry : std::filesystem::directory_iterator(session.WorkFile("frames")))
            std::filesystem::remove(entry.path());
        return RenderUntil(session, [&] { session.ChooseMenuByMouse({"Render", "Render Frames"}); },
                           "frames/arm0010.tga");
    };
    ASSERT_TRUE(renderScene("scene"));
    const Picture scene1 = RenderedFrame(session, "frames/arm0001.tga");
    const Picture scene10 = RenderedFrame(session, "frames/arm0010.tga");
    EXPECT_EQ(scene10.width, 320);
    EXPECT_EQ(scene10.height, 240);
    // The arm's segments are lines only (no patch): the wireframe frames draw their splines.
    int drawn = 0;
    for (int y = 0; y < scene10.height; ++y)
        for (int x = 0; x < scene10.width; ++x) drawn += (GetImagePixel(scene10, x, y) & 0xffffff) != 0;
    EXPECT_GT(drawn, 100) << "the arm drawn in the scene's frame 10";
    EXPECT_EQ(scene1.width, 320);
    // Walk's key bends the reopened scene's forearm at frame 10: its frame differs from frame
    // 1 about the moved point alone.
    const Bounds bent = Difference(scene1, scene10);
    EXPECT_FALSE(bent.Empty()) << "the reopened scene's frame 10 as its frame 1";
    EXPECT_LT(bent.right - bent.left, 160) << "more than the forearm's side moved in the scene";
    session.SettledScreenshot("scene_rendered");

    // Walk's point 2 dragged once more at frame 10 and not saved; the scene opened again and
    // its question answered No: the drag is gone, the muscle file as saved, and the scene's
    // frame 10 the very picture rendered before the drag.
    action_steps::OpenSavedArmAction(session, "walk");
    const journey::Window again =
        action_steps::OpenForearmAs(session, action_steps::kMuscleButton, "MUSCLE: [Front] forearm walk");
    action_steps::GoToFrame(session, action_steps::kMuscleFrameBox, 10);
    const journey::ViewProjection againView = ForearmView(again);
    const Point keyed = againView.ToScreen(again, x, y);
    const Point unsaved{keyed.x - 50, keyed.y + 40};
    const journey::Image atKey = session.SettledScreenshot("walk_keyed");
    session.Drag(keyed, unsaved, 1, 10);
    const journey::Image dragged = session.SettledScreenshot("walk_unsaved");
    int changedPixels = 0;
    for (int py = again.client.top; py < again.client.bottom; ++py)
        for (int px = again.client.left; px < again.client.right; ++px)
            changedPixels += !(atKey.At(px, py) == dragged.At(px, py));
    EXPECT_GT(changedPixels, 20) << "the drag moved nothing in the Muscle window";
    session.ChooseMenuByMouse({"File", "Open Choreography..."});
    session.AnswerFileDialog("Open Choreography", "C:\\work\\scene.cho");
    journey::Window asked;
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return (asked = session.FindWindow("#32770", journey::kProgramCaption)).Valid(); }, 10000, 50))
        << "the unsaved drag was not asked about";
    session.ClickButton(asked, "No");
    EXPECT_TRUE(session.WaitForWindowGone(again)) << "the Muscle window of the declined drag stays";
    ASSERT_TRUE(renderScene("declined"));
    EXPECT_EQ(arm_journey::ReadWorkFile(session, "arm/muscle/walk.mus"), walkSaved) << "No wrote the drag";
    const Picture declined10 = RenderedFrame(session, "frames/arm0010.tga");
    ASSERT_EQ(declined10.width, scene10.width);
    ASSERT_EQ(declined10.height, scene10.height);
    EXPECT_TRUE(Difference(scene10, declined10).Empty()) << "the declined drag shows in the reopened scene";
    arm_journey::ExitProgram(session);
}

}  // namespace
