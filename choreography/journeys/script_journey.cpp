// A figure's script made as a user makes it: the program started on a stage (a straight
// path from (-400, 0, 0) to (400, 0, 0), the camera and lights, no figure) with the walker's
// folder beside it (walk.act: Y Translate 0, 20, 0 at its frames 1, 5 and 10; wave.act: 0 to
// 40 over 16 frames). F6 puts the walker on the path; Ctrl+L opens its Script, where Add...
// adds walk.act and then wave.act after it; Edit > Stretch Choreography... makes the 30
// frames 60; Ctrl+S saves the scene, equal to a golden file. The Front view then shows the
// walker where the stretched script and the path put it at frames 1, 9 and 51, and a fresh
// run on the saved scene shows the script again.
//
// A tween made in the Script dialog and seen in the Direction window: the program started on
// a scene whose walker (on a straight path from (-400, 0, 0) to (400, 0, 0) over 30 frames)
// plays lean.act (its body held 120 up, over frames 1 to 10) and then wave.act (from 0 up).
// In Ctrl+L's Script dialog the user selects lean.act, presses Add Tween and types a Length
// of 3; Ctrl+S saves the scene, equal to a golden file. The Front view then shows the body
// at lean.act's height at frame 10, half way down at frame 12 (the middle of the tween's
// frames 11 to 13) and at wave.act's first height at frame 14, and a fresh run on the saved
// scene shows the walker half way down at frame 12 again. There a hold of 100 frames makes the
// scene and its render range 129 frames long, and removing the walker makes them 30 again.
#include <gtest/gtest.h>

#include <string>

#include "choreography/journeys/top_view.h"
#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"

namespace {

const char* const kStage[] = {"stage.cho", "walker/walker.fig", "walker/body.seg", "walker/arm.seg",
                              "walker/action/walk.act", "walker/action/wave.act"};
const char* const kTweenScene[] = {"tween.cho", "walker/walker.fig", "walker/body.seg", "walker/arm.seg",
                                   "walker/action/lean.act", "walker/action/wave.act"};

constexpr journey::Rgb kCyan{0, 255, 255};  // the figures' splines
constexpr int kAddList = 13002;
constexpr int kNewLength = 13001;
constexpr int kStretchFactor = 13002;
constexpr int kScriptList = 13004;
constexpr int kScriptLength = 13021;
constexpr int kScriptHold = 13022;
constexpr int kRenderEnd = 10726;  // the Direction TopBar's render end

// Add... in the Script dialog, and the action at `row` of the Add Action list.
void AddAction(journey::Session& session, const journey::Window& script, int row) {
    session.ClickButton(script, "Add...");
    const journey::Window add = session.WaitForDialog("Add Action");
    const journey::Window list = session.Control(add, kAddList);
    session.Click(journey::Point{list.rect.left + 20, list.rect.top + 6});
    for (int i = 0; i < row; ++i) session.Key("Down");
    session.ClickButton(add, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(add, 5000));
}

// Where the walker goes along its path in a scene of `frames` frames (its Ease has no keys).
float Along(int frame, int frames = 60) { return -400.0f + 800.0f * float(frame - 1) / float(frames - 1); }

// Keypad 2 turns the Direction window on `scene` to the Front view; the view as it then
// stands: unpanned, a quarter of a unit a pixel.
journey::ViewProjection ShowFront(journey::Session& session, const std::string& scene, journey::Window* window) {
    session.Key("KP_2");
    *window = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Front] " + scene);
    journey::ViewProjection projection =
        journey::ViewProjection::ForClient(window->client.Width(), window->client.Height(), true);
    projection.scale = 0.25f;
    return projection;
}

// A fresh run on C:\work\<scene>.cho: the Direction window clicked where nothing lies (its
// keys come to it), turned to the Front view and stepped on to `frame` by the keypad's +.
journey::Window ReopenInFrontAt(journey::Session& session, const std::string& scene, int frame) {
    session.StartProgram({"C:\\work\\" + scene + ".cho"});
    journey::Window window = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] " + scene);
    session.Click(window.ClientPoint(window.client.Width() / 2, 40));
    ShowFront(session, scene, &window);
    for (int i = 1; i < frame; ++i) session.Key("KP_Add");
    return window;
}

// Cyan splines around the body's centre where it stands at that frame and height in a
// 30-frame scene.
int BodyPixels(const journey::Image& shot, const journey::ViewProjection& projection, const journey::Window& window,
               int frame, float height) {
    const journey::Point body = projection.ToScreen(window, Along(frame, 30), height);
    return shot.Count(journey::Rect{body.x - 4, body.y - 1, body.x + 5, body.y + 2}, kCyan);
}

TEST(ScriptJourney, AFiguresScriptAddedStretchedSavedAndPosed) {
    journey::Session session;
    for (const char* f : kStage) {
        const std::string folder = std::string(f) == "stage.cho" ? "/stage/" : "/parade/";
        session.CopyToWork(std::string(KX_TEST_DATA) + folder + f, f);
    }
    session.StartProgram({"C:\\work\\stage.cho"});
    journey::Window window = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] stage");

    // F6: the walker, the project's only figure, goes on the current (first) path.
    session.Click(window.ClientPoint(window.client.Width() / 2, 40));
    session.Key("F6");
    const journey::Window chooser = session.WaitForDialog("Add Character To Path");
    session.ClickButton(chooser, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(chooser, 5000));

    // Ctrl+L: its script, empty; walk.act added first, then wave.act after it.
    session.Key("ctrl+l");
    journey::Window script = session.WaitForDialog("Script");
    AddAction(session, script, 0);
    AddAction(session, script, 1);
    session.ClickButton(script, "Close");
    EXPECT_TRUE(session.WaitForWindowGone(script, 5000));

    // Squash/Stretch: a new length of 60 for the 30 frames.
    session.ChooseMenuByMouse({"Edit", "Stretch Choreography..."});
    const journey::Window stretch = session.WaitForDialog("Squash/Stretch Choreography");
    session.Click(session.Control(stretch, kNewLength).rect.Center());
    session.Key("End BackSpace BackSpace");
    session.Type("60");
    session.Sync();
    EXPECT_EQ(session.Text(session.Control(stretch, kStretchFactor)), "200.00");
    session.ClickButton(stretch, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(stretch, 5000));

    session.Key("ctrl+s");
    session.Sync();
    const std::string golden = ReadFileBytes(std::string(KX_TEST_DATA) + "/stage/golden/stage.cho");
    EXPECT_EQ(ReadFileBytes(session.WorkFile("stage.cho")), golden);

    // The Front view (keypad 2) looks along -z with y up: the walker's body, a square flat
    // in x and z, is a line 40 units wide at its height, 50 plus its action's Y Translate.
    // walk.act plays its ten frames over 20 (frame 9 is its frame 5: up 20); wave.act
    // follows over 32 (frame 51 is its last: up 40).
    const journey::ViewProjection projection = ShowFront(session, "stage", &window);
    struct Case {
        int frame;
        float bob;
    } cases[] = {{1, 0}, {9, 20}, {51, 40}};
    int frame = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        for (; frame < k.frame; ++frame) session.Key("KP_Add");
        const journey::Image shot = session.SettledScreenshot("frame" + std::to_string(k.frame));
        const journey::Point body = projection.ToScreen(window, Along(k.frame), 50 + k.bob);
        EXPECT_GE(shot.Count(journey::Rect{body.x - 4, body.y - 1, body.x + 5, body.y + 2}, kCyan), 6)
            << shot.Describe(body, 8);
        // Not where it would stand without its action.
        if (k.bob > 0) {
            const journey::Point rest = projection.ToScreen(window, Along(k.frame), 50);
            EXPECT_EQ(shot.Count(journey::Rect{rest.x - 4, rest.y - 1, rest.x + 5, rest.y + 2}, kCyan), 0)
                << shot.Describe(rest, 8);
        }
    }
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run on the saved scene: the walker rises by its script again.
    window = ReopenInFrontAt(session, "stage", 9);
    const journey::Image shot = session.SettledScreenshot("reopened_frame9");
    const journey::Point body = projection.ToScreen(window, Along(9), 70);
    EXPECT_GE(shot.Count(journey::Rect{body.x - 4, body.y - 1, body.x + 5, body.y + 2}, kCyan), 6)
        << shot.Describe(body, 8);
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

TEST(ScriptJourney, ATweenMadeInTheScriptBlendsTheWalkersPose) {
    journey::Session session;
    for (const char* f : kTweenScene) session.CopyToWork(std::string(KX_TEST_DATA) + "/parade/" + f, f);
    session.StartProgram({"C:\\work\\tween.cho"});
    journey::Window window = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] tween");
    session.Click(window.ClientPoint(window.client.Width() / 2, 40));

    // Ctrl+L: lean.act, the first row, selected; Add Tween puts a one-frame tween after it
    // and selects it; its Length becomes 3.
    session.Key("ctrl+l");
    const journey::Window script = session.WaitForDialog("Script");
    const journey::Window list = session.Control(script, kScriptList);
    session.Click(journey::Point{list.rect.left + 20, list.rect.top + 6});
    session.ClickButton(script, "Add Tween");
    session.Click(session.Control(script, kScriptLength).rect.Center());
    session.Key("End BackSpace");
    session.Type("3");
    session.Sync();
    EXPECT_EQ(session.Text(session.Control(script, kScriptLength)), "3");
    session.ClickButton(script, "Close");
    EXPECT_TRUE(session.WaitForWindowGone(script, 5000));

    session.Key("ctrl+s");
    session.Sync();
    EXPECT_EQ(ReadFileBytes(session.WorkFile("tween.cho")),
              ReadFileBytes(std::string(KX_TEST_DATA) + "/parade/golden/tween.cho"));

    // The Front view (keypad 2) looks along -z with y up: the body, flat in x and z, is a
    // line at its height, 50 plus its action's Y Translate.
    const journey::ViewProjection projection = ShowFront(session, "tween", &window);
    struct Case {
        int frame;
        float height;
    } cases[] = {{10, 170}, {12, 110}, {14, 50}};
    int frame = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        for (; frame < k.frame; ++frame) session.Key("KP_Add");
        const journey::Image shot = session.SettledScreenshot("frame" + std::to_string(k.frame));
        EXPECT_GE(BodyPixels(shot, projection, window, k.frame, k.height), 6)
            << shot.Describe(projection.ToScreen(window, Along(k.frame, 30), k.height), 8);
        // In the tween the body is neither where lean.act holds it nor where wave.act starts.
        if (k.frame == 12) {
            EXPECT_EQ(BodyPixels(shot, projection, window, k.frame, 170), 0);
            EXPECT_EQ(BodyPixels(shot, projection, window, k.frame, 50), 0);
        }
    }

    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run on the saved scene: the tween is there again.
    window = ReopenInFrontAt(session, "tween", 12);
    const journey::Image shot = session.SettledScreenshot("reopened_frame12");
    EXPECT_GE(BodyPixels(shot, projection, window, 12, 110), 6)
        << shot.Describe(projection.ToScreen(window, Along(12, 30), 110), 8);

    // lean.act held 100 frames in the Script: the script runs 129 frames, and so do the scene
    // and its render range, which ran to the end (the TopBar's render end shows it). Shift+F6
    // removes the walker: the scene is 30 frames long again at once, and so is the range.
    const journey::Window renderEnd = journey::ControlById(session, "Edit", kRenderEnd);
    ASSERT_TRUE(renderEnd.Valid());
    EXPECT_EQ(session.Text(renderEnd), "30");
    session.Key("ctrl+l");
    const journey::Window held = session.WaitForDialog("Script");
    const journey::Window rows = session.Control(held, kScriptList);
    session.Click(journey::Point{rows.rect.left + 20, rows.rect.top + 6});
    session.Click(session.Control(held, kScriptHold).rect.Center());
    session.Key("End BackSpace");
    session.Type("100");
    session.Sync();
    session.ClickButton(held, "Close");
    EXPECT_TRUE(session.WaitForWindowGone(held, 5000));
    EXPECT_EQ(session.Text(renderEnd), "129");
    session.Key("shift+F6");
    EXPECT_TRUE(journey::AnswerMessage(session, "Remove This Figure?", "&Yes"));
    EXPECT_EQ(session.Text(renderEnd), "30");
    journey::ExitWithoutSaving(session);
}

}  // namespace
