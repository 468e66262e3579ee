// Dynamics and blobby particles as a user works them: the program started on the jet
// choreography (an emitter whose tiny patch wears a Blobby material sending a blob a frame
// along +x, each living five frames, and a ball 300 units up beside them), Edit >
// Dynamics...: Add Range on the ball, then Simulate; Render > Render Frames to Targa, frames
// 1 to 30; the blobs of every frame counted in its picture against the rate and lifespan,
// the saved scene read back for the ball's fall and its rest on the ground; a fresh run
// shows the range again in the dialog (Ctrl+Y), and the ball is made to collide with the
// emitter alone, picked in "Collide with Character." by its preview picture; the save asks
// to simulate first (Cancel: nothing saved); frames rendered in wireframe show each frame's
// blobs as red circles; Y simulates, and the save asks no more; a new scene answers Edit >
// Dynamics... with "No Figures!".
//
// A ball dropped into a bowl: the program started on the bowl scene (a lathed bowl, floor
// 10 up on its axis, rim 100 out at y = 80; a ball of radius 20 on a path 150 up over its
// middle), Edit > Dynamics...: the ball chosen in the figure box, Add Range, Simulate; the
// Front view at the last frame shows the ball down inside the bowl, below the rim, where a
// test of the bowl's box would have held it on the rim; Ctrl+S, and the saved scene read
// back keeps the simulated fall; a fresh run on it comes back in the Front view at the last
// frame with the ball in the bowl, and shows it back up on its path at the first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "choreography/choreography_file.h"
#include "choreography/dynamics.h"
#include "testing/gui/preview_picture.h"
#include "foundation/util/user_seam.h"
#include "imaging/image.h"
#include "imaging/image_source.h"
#include "imaging/targa.h"
#include "model/channel/channel_eval.h"
#include "staging/journeys/stage_camera.h"
#include "render/tests/picture_spots.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"
#include "choreography/journeys/top_view.h"

namespace {

using journey::ReadFileBytes;

const char* const kFixture[] = {"jet.cho", "ball.fig", "dome.seg", "emitter.fig", "emitter.att", "jet.seg", "jet.mat"};

// Dynamics dialog controls.
constexpr int kFigureBox = 14001, kAddRange = 14010, kStart = 14006, kEnd = 14007, kSimulate = 14008, kMass = 14003, kAdvanced = 14035,
              kListedObjects = 14028, kAddListed = 14030;
// The chooser's preview square and its Show Preview box.
constexpr int kPreview = 13005, kShowPreview = 13004;

// Blobs: one a frame from frame 2 on (30 a second at 30 frames a second), each gone when
// 0.16 seconds old, that is after five steps.
int ExpectedBlobs(int frame) {
    return std::min(frame - 1, 5);
}

// The ball falls from 300 under gravity strength 100 (3200 units a second squared) until
// its dome's rim (its lowest point, y = 0 in the figure) meets the ground.
double FreeFall(int frame) {
    const double t = (frame - 1) / 30.0;
    return 300.0 - 0.5 * 3200.0 * t * t;
}

Image ReadTarga(const std::string& path) {
    Image image;
    FileSource source;
    EXPECT_TRUE(source.Open(path)) << path;
    EXPECT_EQ(TgaRead(source, image, kLoadPlainRows), 0) << path;
    return image;
}

TEST(DynamicsJourney, SimulateTheBallRenderTheBlobsAndReopen) {
    journey::Session session(stage::RenderOptions());
    stage::StartOnScene(session, "jet", {std::begin(kFixture), std::end(kFixture)}, "jet");
    // Frames render the window's view: keypad 1, the camera view.
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] jet");

    // Edit > Dynamics...: the ball (the current figure) gets a range from frame 1 to the
    // end, its mass from its size, and is simulated.
    session.ChooseMenuByMouse({"Edit", "Dynamics..."});
    journey::Window dialog = session.WaitForDialog("Dynamics");
    session.Click(session.Control(dialog, kAddRange).rect.Center());
    session.Sync();
    EXPECT_EQ(session.Text(session.Control(dialog, kStart)), "1");
    EXPECT_EQ(session.Text(session.Control(dialog, kEnd)), "End (30)");
    EXPECT_EQ(session.Text(session.Control(dialog, kMass)), "5.76");  // 120 x 40 x 120
    session.SettledScreenshot("dynamics_dialog");
    session.Click(session.Control(dialog, kSimulate).rect.Center());
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 60000));
    session.Sync(60000);

    // Frames 1 to 30, ray traced, to numbered Targa files.
    stage::SetRenderSettings(session, {});
    // The frames may come faster than the render window can be looked for: the last frame's
    // file written and the window gone is the end of the run.
    const std::string lastJet = session.WorkFile("frames/jet0030.tga");
    std::remove(lastJet.c_str());
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return std::filesystem::exists(lastJet) && !session.FindWindow("RenderClass", "RENDER").Valid(); },
        300000, 100));
    // The blobs fly left of x = 90 (five of them at most, the oldest about 300 units from the
    // emitter at x = -220); the ball comes down at x = 190 (its dome 120 wide, so nothing of
    // it left of x = 130, nor in the picture left of that point seen at its far side).
    const int right = stage::Project(90, 100, 0, 320, 240).x;
    for (int frame = 1; frame <= 30; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/jet%04d.tga", frame);
        const Image picture = ReadTarga(session.WorkFile(name));
        ASSERT_EQ(picture.width, 320) << name;
        EXPECT_EQ(CountSpots(picture, right), ExpectedBlobs(frame)) << name;
    }

    // Saved, the scene holds the ball's simulated motion: free fall, then at rest on the
    // ground (the keys are reduced within 5 units).
    session.Key("ctrl+s");
    session.Sync();
    {
        Choreography c;
        ASSERT_EQ(OpenChoreography(String(session.WorkFile("jet.cho").c_str()), &c), 1);
        ASSERT_NE(c.figures, nullptr);
        const DynamicsBlock* d = c.figures->dynamics;
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->ranges.size(), 1u);
        EXPECT_EQ(d->ranges[0].end, kRangeInfinite);
        ASSERT_NE(d->motion, nullptr);
        for (int frame : {2, 5, 8})
            EXPECT_NEAR(GetChannelValue(d->motion, kMotionY, float(frame)), FreeFall(frame), 5.5) << frame;
        EXPECT_NEAR(GetChannelValue(d->motion, kMotionY, 30), 0.0, 1.0);
        EXPECT_EQ(c.figures->next->dynamics, nullptr);  // the emitter was given no block
        FreeChoreographyObjects(&c);
    }
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());

    // A fresh run: the ball's range is there again.
    WritePicture(session.WorkFile("emitter.pre"));  // the emitter figure's preview: red | blue
    session.StartProgram({"C:\\work\\jet.cho"});
    session.WaitForWindow("MdiDirectClass", "jet");
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] jet");
    session.Key("ctrl+y");  // Edit > Dynamics...
    dialog = session.WaitForDialog("Dynamics");
    EXPECT_EQ(session.Text(session.Control(dialog, kStart)), "1");
    EXPECT_EQ(session.Text(session.Control(dialog, kEnd)), "End (30)");

    // Advanced >>>, Listed Objects, Add: the chooser offers the emitter with its preview, the
    // 4 x 2 picture fitted by its width across the middle of the square.
    session.Click(session.Control(dialog, kAdvanced).rect.Center());
    session.Sync();
    session.Click(session.Control(dialog, kListedObjects).rect.Center());
    session.Sync();
    session.Click(session.Control(dialog, kAddListed).rect.Center());
    const journey::Window chooser = session.WaitForDialog("Collide with Character.");
    const journey::Rect square = session.Control(chooser, kPreview).rect;
    const journey::Point redAt{square.left + square.Width() / 4, square.top + square.Height() / 2};
    const journey::Point blueAt{square.left + square.Width() * 3 / 4, redAt.y};
    journey::Image shot = session.SettledScreenshot("collide_chooser");
    EXPECT_EQ(shot.At(redAt), journey::kRed) << shot.Describe(redAt);
    EXPECT_EQ(shot.At(blueAt), journey::kBlue) << shot.Describe(blueAt);
    // Show Preview cleared: the square is plain, and stays so in the settings.
    session.Click(session.Control(chooser, kShowPreview).rect.Center());
    session.Sync();
    shot = session.SettledScreenshot("collide_chooser_plain");
    EXPECT_EQ(shot.Count(square, journey::kRed) + shot.Count(square, journey::kBlue), 0);
    session.ClickButton(chooser, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(chooser, 5000));
    session.ClickButton(dialog, "Close");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));

    // The ball's dynamics changed since they were simulated: saving asks to simulate first,
    // and Cancel saves nothing.
    const std::string before = ReadFileBytes(session.WorkFile("jet.cho"));
    session.Key("ctrl+s");
    EXPECT_TRUE(journey::AnswerMessage(session, "Dynamics for this Chor are not Up to Date", "Cancel"));
    EXPECT_EQ(ReadFileBytes(session.WorkFile("jet.cho")), before);
    // Render > Render Settings...: Wire Frame, then Render Frames: each frame's blobs are
    // drawn as red circles over the scene's lines.
    stage::SetRenderSettings(session, {}, "320", "240", stage::kWireFrame);
    // Lines take so little time that the render window may come and go between two looks:
    // the last frame's file, written anew, and no render window say the frames are done.
    const std::string last = session.WorkFile("frames/jet0030.tga");
    std::remove(last.c_str());
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return std::filesystem::exists(last) && !session.FindWindow("RenderClass", "RENDER").Valid(); }, 120000,
        100));
    session.Sync();
    for (int frame = 1; frame <= 30; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/jet%04d.tga", frame);
        const Image picture = ReadTarga(session.WorkFile(name));
        ASSERT_EQ(picture.width, 320) << name;
        EXPECT_EQ(CountRedOutlines(picture), ExpectedBlobs(frame)) << name;
    }

    // Y simulates them as they are set now; then the save asks nothing.
    session.Key("y");
    session.Sync(60000);
    session.Key("ctrl+s");
    session.Sync();
    EXPECT_FALSE(session.FindWindow("#32770", journey::kProgramCaption).Valid());
    // A new scene has no figures to give dynamics to, and says so.
    session.ChooseMenuByMouse({"File", "New Choreography"});
    session.AnswerFileDialog("New Choreography", "C:\\work\\empty.cho");
    session.WaitForWindow("MdiDirectClass", "empty");
    session.ChooseMenuByMouse({"Edit", "Dynamics..."});
    EXPECT_TRUE(journey::AnswerMessage(session, "No Figures!", "OK"));
    EXPECT_FALSE(session.FindWindow("#32770", "Dynamics").Valid());
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
    EXPECT_NE(session.ReadSettings().find("ShowPreviewFiles=OFF"), std::string::npos);
    EXPECT_NE(ReadFileBytes(session.WorkFile("jet.cho")), before);
    Choreography c;
    ASSERT_EQ(OpenChoreography(String(session.WorkFile("jet.cho").c_str()), &c), 1);
    ASSERT_NE(c.figures, nullptr);
    ASSERT_NE(c.figures->dynamics, nullptr);
    EXPECT_EQ(c.figures->dynamics->collideMode, kCollideListed);
    EXPECT_EQ(c.figures->dynamics->listed, std::vector<FigureNode*>{c.figures->next});
    ASSERT_NE(c.figures->dynamics->motion, nullptr);  // the simulated motion kept
    FreeChoreographyObjects(&c);
}

const char* const kBowlScene[] = {"bowl.cho", "bowl.fig", "ball.fig", "bowl.seg", "ball.seg"};
constexpr journey::Rgb kCyan{0, 255, 255};  // the figures' splines

// Keypad 2 turns the Direction window on the bowl to the Front view (x right, y up, a
// quarter of a pixel a unit); keypad + then steps on to the last frame, 60.
TopView FrontAtLastFrame(journey::Session& session) {
    session.Key("KP_2");
    TopView front = Top(session, "DIRECTION: [Front] bowl");
    for (int frame = 1; frame < 60; ++frame) session.Key("KP_Add");
    session.Sync();
    return front;
}

// The cyan pixels of the Front view in the box x0..x1, y0..y1 of the scene.
int CyanIn(const journey::Image& shot, const TopView& front, float x0, float y0, float x1, float y1) {
    const journey::Point a = front.projection.ToScreen(front.window, x0, y1);
    const journey::Point b = front.projection.ToScreen(front.window, x1, y0);
    return shot.Count(journey::Rect{a.x, a.y, b.x + 1, b.y + 1}, kCyan);
}

// At rest on the bowl's floor the ball's centre is about 30 up: the top of its lines (they
// come within 15 degrees of any point of it, however it turned as it bounced) lies between
// 47 and 52, below the rim at 80 and clear of the bowl's own lines there (its circle at 40,
// its profiles crossing y = 50 at x = 44 and 89 either side). Held by a test of the bowl's
// box it would stand on the rim (drawn across at 80), its lines up to 120.
void ExpectBallInsideTheBowl(journey::Session& session, const TopView& front, const std::string& shotName) {
    const journey::Image shot = session.SettledScreenshot(shotName);
    const journey::Point middle = front.projection.ToScreen(front.window, 0, 60);
    EXPECT_GT(CyanIn(shot, front, -22, 46, 22, 56), 0) << shot.Describe(middle, 16);
    EXPECT_EQ(CyanIn(shot, front, -25, 88, 25, 125), 0) << shot.Describe(middle, 16);
}

TEST(DynamicsJourney, ABallDroppedIntoABowlComesToRestInsideIt) {
    journey::Session session;
    stage::StartOnScene(session, "bowl", {std::begin(kBowlScene), std::end(kBowlScene)}, "bowl");
    journey::Window direction = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] bowl");
    session.Click(direction.ClientPoint(direction.client.Width() / 2, 40));

    // Edit > Dynamics...: the bowl, the first figure, is shown; the ball is chosen in the
    // figure box, given a range from frame 1 to the end and simulated.
    session.ChooseMenuByMouse({"Edit", "Dynamics..."});
    const journey::Window dialog = session.WaitForDialog("Dynamics");
    const journey::Window figureBox = session.Control(dialog, kFigureBox);
    EXPECT_EQ(session.Text(figureBox), "bowl.fig");
    session.Click(figureBox.rect.Center());
    session.Key("Down Return");
    session.Sync();
    EXPECT_EQ(session.Text(session.Control(dialog, kFigureBox)), "ball.fig");
    session.Click(session.Control(dialog, kAddRange).rect.Center());
    session.Sync();
    EXPECT_EQ(session.Text(session.Control(dialog, kStart)), "1");
    EXPECT_EQ(session.Text(session.Control(dialog, kEnd)), "End (60)");
    session.Click(session.Control(dialog, kSimulate).rect.Center());
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 120000));
    session.Sync(60000);

    ExpectBallInsideTheBowl(session, FrontAtLastFrame(session), "bowl_front_60");

    // Saved and read back: the ball's fall kept as keys, its centre at rest on the floor
    // (the keys are reduced within 5 units); the bowl given no block.
    session.Key("ctrl+s");
    session.Sync();
    {
        Choreography c;
        ASSERT_EQ(OpenChoreography(String(session.WorkFile("bowl.cho").c_str()), &c), 1);
        ASSERT_NE(c.figures, nullptr);
        ASSERT_NE(c.figures->next, nullptr);
        EXPECT_EQ(c.figures->dynamics, nullptr);
        const DynamicsBlock* d = c.figures->next->dynamics;
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->motion, nullptr);
        EXPECT_NEAR(GetChannelValue(d->motion, kMotionY, 60), 30.0, 6.5);
        EXPECT_NEAR(GetChannelValue(d->motion, kMotionY, 4), 150.0 - 0.5 * 3200.0 * 0.01, 5.5);
        EXPECT_FALSE(DynamicsActiveAt(d, 1));
        EXPECT_TRUE(DynamicsActiveAt(d, 60));
        FreeChoreographyObjects(&c);
    }
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());

    // A fresh run on the saved scene: the Direction window comes back as it was saved, in
    // the Front view at the last frame, the ball inside the bowl; at the first frame
    // (shift+keypad -) the ball is back up on its path, nothing of it in the bowl.
    session.StartProgram({"C:\\work\\bowl.cho"});
    const TopView front = Top(session, "DIRECTION: [Front] bowl");
    ExpectBallInsideTheBowl(session, front, "bowl_front_60_reopened");
    session.Click(front.window.ClientPoint(front.window.client.Width() / 2, 40));
    session.Key("shift+KP_Subtract");
    session.Sync();
    const journey::Image first = session.SettledScreenshot("bowl_front_1_reopened");
    EXPECT_EQ(CyanIn(first, front, -22, 46, 22, 56), 0)
        << first.Describe(front.projection.ToScreen(front.window, 0, 60), 16);
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
