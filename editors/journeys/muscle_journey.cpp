// The Muscle window as a user meets it: in a new action of the arm figure the forearm is
// picked in the Skeletal window and its Muscle button turns the window into the forearm's
// Muscle window; at frame 10 a point is dragged, the action saved with its muscle file; a
// fresh run opens the action again and, through the same buttons, shows the point moved at
// frame 10 and at rest at frame 1. Then the scene that plays the action on the arm is opened
// from the File menu, stepped to frame 10 and rendered (Render > Render Frames, wireframe
// Targa frames): frame 10 shows the point moved, frame 1 at rest, and frame 10 is what a
// scene renders whose arm holds the Muscle window's posed forearm as its model.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "editors/journeys/action_steps.h"
#include "testing/journey/journey.h"
#include "testing/shell_command.h"

namespace {

using journey::Point;

using action_steps::ForearmView;
using journey::PointBoxNear;

// The scene of the arm (editors' test data): a camera 120 units out on +Z looking at the
// origin (Focal Length 100), the arm placed 40 lower, so the forearm hangs from (0, 20) to
// (0, -20) about the origin; walk.act played over frames 1 to 10; frames rendered as
// frames\arm0000.tga, 320 x 240.
const std::string kArmScene = std::string(KX_TEST_DATA) + "/../../../editors/tests/data/arm_scene.cho";
constexpr int kFrameWidth = 320, kFrameHeight = 240;
constexpr int kDirectionFrameBox = 10733;

// Where a forearm point (its own model coordinates) lands in a frame of that camera.
Point FramePixel(float x, float y) {
    const double depth = 600.0 * (kFrameWidth + 2) / 640.0, distance = 120.0;
    const double wx = x, wy = y + 20.0;  // the forearm's pivot stands at (0, 20)
    return Point{static_cast<int>(std::lround(kFrameWidth / 2 + wx * depth / distance)),
                 static_cast<int>(std::lround(kFrameHeight / 2 - wy * depth / distance))};
}

void WriteWorkFile(journey::Session& session, const std::string& name, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(session.WorkFile(name)).parent_path());
    std::ofstream(session.WorkFile(name), std::ios::binary) << text;
}

// A rendered Targa frame as ImageMagick reads it: 1 where a line is drawn (not black).
std::vector<int> FrameLines(const std::string& path) {
    std::istringstream in(ShellOutput("convert '" + path + "' -depth 8 -alpha off -compress none ppm:-"));
    std::string magic;
    int w = 0, h = 0, top = 0;
    in >> magic >> w >> h >> top;
    std::vector<int> lines;
    if (magic != "P3" || w != kFrameWidth || h != kFrameHeight) return lines;
    for (int i = 0, r, g, b; i < w * h && (in >> r >> g >> b); ++i) lines.push_back(r + g + b > 0);
    return lines;
}

// Lines of one frame that another does not have within a pixel.
int LinesApart(const std::vector<int>& a, const std::vector<int>& b) {
    int apart = 0;
    for (int y = 1; y + 1 < kFrameHeight; ++y)
        for (int x = 1; x + 1 < kFrameWidth; ++x) {
            if (!a[y * kFrameWidth + x]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) near = near || b[(y + dy) * kFrameWidth + x + dx];
            apart += !near;
        }
    return apart;
}

bool LineNear(const std::vector<int>& frame, Point p) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = p.x + dx, y = p.y + dy;
            if (x >= 0 && y >= 0 && x < kFrameWidth && y < kFrameHeight && frame[y * kFrameWidth + x]) return true;
        }
    return false;
}

// Render > Render Frames, waited for until the last frame's file is written and the render
// window has gone.
void RenderFramesUntil(journey::Session& session, const std::string& lastFrame) {
    const std::string path = session.WorkFile(lastFrame);
    std::filesystem::remove(path);
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return std::filesystem::exists(path) && !session.FindWindow("RenderClass", "RENDER").Valid(); },
        60000, 100))
        << lastFrame;
    session.Sync();
}

// The scene of the Muscle window's posed forearm: the arm's files in ref\, its forearm with
// point 2 at (x, y), on its own (no action) in a scene like the arm's that renders frame 1
// as frames\ref0001.tga.
void WriteReferenceScene(journey::Session& session, float x, float y) {
    for (const char* f : {"arm.fig", "shoulder.seg", "hand.seg"})
        WriteWorkFile(session, std::string("ref/") + f, arm_journey::Fixture(std::string("arm/") + f));
    std::string forearm = arm_journey::Fixture("arm/forearm.seg");
    const std::string rest = "1 0 2\n4 -20 0\n";
    const std::size_t at = forearm.find(rest);
    ASSERT_NE(at, std::string::npos);
    std::ostringstream moved;
    moved << "1 0 2\n" << x << " " << y << " 0\n";
    forearm.replace(at, rest.size(), moved.str());
    WriteWorkFile(session, "ref/forearm.seg", forearm);
    std::string scene = journey::ReadFileBytes(kArmScene);
    for (auto [from, to] : {std::pair<std::string, std::string>{"10 1 10 1\n", "10 1 1 1\n"},
                            {"frames\\arm0000.tga", "frames\\ref0000.tga"},
                            {"arm\\arm.fig", "ref\\arm.fig"},
                            {"1 1\narm\\Action\\walk.act\n30 10 0 1 10 0 0\n", "0 0\n"}}) {
        const std::size_t where = scene.find(from);
        ASSERT_NE(where, std::string::npos) << from;
        scene.replace(where, from.size(), to);
    }
    WriteWorkFile(session, "ref_scene.cho", scene);
}

TEST(MuscleJourney, APointDraggedAtFrameTenIsSavedWithTheActionAndSeenAgainAndRenderedInTheScene) {
    journey::Options options = action_steps::ArmOptions();
    options.settings = "[RENDER]\r\nRenderMode=WIREFRAME\r\nRenderFormat=TGA\r\n";
    journey::Session session(options);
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
    session.CopyToWork(kArmScene, "arm_scene.cho");
    WriteReferenceScene(session, x, y);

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

    // The scene that plays walk on the arm, stepped to frame 10 and rendered.
    session.ChooseMenuByMouse({"File", "Open Choreography..."});
    session.AnswerFileDialog("Open Choreography", "C:\\work\\arm_scene.cho");
    session.WaitForWindow("MdiDirectClass", "arm_scene");
    session.SettledScreenshot();
    action_steps::GoToFrame(session, kDirectionFrameBox, 10);
    RenderFramesUntil(session, "frames/arm0010.tga");
    const std::vector<int> frame1 = FrameLines(session.WorkFile("frames/arm0001.tga"));
    const std::vector<int> frame10 = FrameLines(session.WorkFile("frames/arm0010.tga"));
    ASSERT_EQ(frame1.size(), std::size_t(kFrameWidth * kFrameHeight));
    ASSERT_EQ(frame10.size(), frame1.size());
    // Point 2 where the muscle key puts it at frame 10, at rest in frame 1.
    EXPECT_TRUE(LineNear(frame1, FramePixel(4, -20))) << "point 2 at rest in frame 1";
    EXPECT_FALSE(LineNear(frame1, FramePixel(x, y))) << "nothing where point 2 goes, in frame 1";
    EXPECT_TRUE(LineNear(frame10, FramePixel(x, y))) << "point 2 moved in frame 10";
    EXPECT_GT(LinesApart(frame10, frame1), 0);
    // The Muscle window's posed model rendered in a scene of its own: frame 10 within a pixel.
    session.ChooseMenuByMouse({"File", "Open Choreography..."});
    session.AnswerFileDialog("Open Choreography", "C:\\work\\ref_scene.cho");
    session.WaitForWindow("MdiDirectClass", "ref_scene");
    session.SettledScreenshot();
    RenderFramesUntil(session, "frames/ref0001.tga");
    const std::vector<int> reference = FrameLines(session.WorkFile("frames/ref0001.tga"));
    ASSERT_EQ(reference.size(), frame10.size());
    EXPECT_EQ(LinesApart(frame10, reference), 0);
    EXPECT_EQ(LinesApart(reference, frame10), 0);
    EXPECT_GT(LinesApart(reference, frame1), 0);
    arm_journey::ExitProgram(session);
}

}  // namespace
