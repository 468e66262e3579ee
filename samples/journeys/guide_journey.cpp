// The lamp sample in the windows that made it, as docs/guide.md shows them (scripts/guide.sh
// takes its pictures from this journey's screenshots): its shade in the Sculpture window
// (File > Open Segment...), the ring points where the lathe put them; the lamp figure in the
// Character window (File > Open Figure...), seen from the right; its hop in the Skeletal
// window (the Character window's File > Open Action...), at frame 8 in the air, seen from
// the right and shaded by the Preview tool. One program start on the sample beside the
// program.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "skeletal/journeys/arm_action.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"

namespace {

namespace fs = std::filesystem;
using journey::Point;

// The sample's folder beside the program in the session, as the build put it there.
const char* const kSample = "C:\\kx\\program\\samples\\lamp\\";

void CopySampleBesideProgram(journey::Session& session) {
    const fs::path from = KX_PROGRAM_SAMPLES "/lamp", to = session.ProgramDir() + "/samples/lamp";
    if (!fs::exists(from / "lamp.cho")) throw journey::Failure("the build put no sample beside the program: " + from.string());
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// The figure windows' Zoom buttons (a right click fits the figure into the view).
constexpr int kCharacterZoom = 10511, kSkeletalZoom = 10611;

void FitFigure(journey::Session& session, int zoomButton) {
    const journey::Window zoom = journey::ControlById(session, "", zoomButton);
    if (!zoom.Valid()) throw journey::Failure("no Zoom button " + std::to_string(zoomButton));
    session.Click(zoom.rect.Center(), 3);
    session.Sync();
}

// The colours of a window's view, left of the Tools panel: a few for lines, many once shaded.
int Colours(const journey::Image& shot, const journey::Window& w) {
    std::set<std::uint32_t> seen;
    for (int y = w.client.top; y < w.client.bottom; ++y)
        for (int x = w.client.left; x < w.client.right - 160; ++x) {
            const journey::Rgb c = shot.At(x, y);
            seen.insert(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
        }
    return static_cast<int>(seen.size());
}

// The pixels of a window's client area that are not black.
int Drawn(const journey::Image& shot, const journey::Window& w) {
    return w.client.Width() * w.client.Height() - shot.Count(w.client, journey::kBlack);
}

TEST(GuideJourney, TheLampsShadeFigureAndHopInTheirWindows) {
    journey::Session session;
    CopySampleBesideProgram(session);
    session.StartProgram({std::string(kSample) + "lamp.cho"});
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] lamp");

    // The shade, a profile of four points lathed into eight sections: its window opens on the
    // front view fitted to the points (x -16 .. 16, y -18 .. 4), where each ring's first and
    // fifth points lie at the ring's radius to either side.
    session.ChooseMenuByMouse({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", std::string(kSample) + "lamp\\shade.seg");
    const journey::Window sculpture = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] shade");
    journey::Image shot = session.SettledScreenshot("segment");
    const journey::ViewProjection front = journey::ViewProjection::Fitted(session.Refresh(sculpture), -16, -18, 16, 4);
    for (auto [radius, height] : {std::pair{16.0f, -18.0f}, {13.0f, -10.0f}, {6.0f, 0.0f}}) {
        EXPECT_TRUE(journey::PointBoxNear(shot, front.ToScreen(sculpture, radius, height))) << radius;
        EXPECT_TRUE(journey::PointBoxNear(shot, front.ToScreen(sculpture, -radius, height))) << -radius;
    }
    session.ChooseMenuByMouse({"File", "Close"});
    EXPECT_TRUE(session.WaitForWindowGone(sculpture, 10000));

    // The lamp: its base, arm, shade and bulb, each drawn at its place on the one below.
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", std::string(kSample) + "lamp\\lamp.fig");
    const journey::Window figure = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] lamp");
    shot = session.SettledScreenshot();
    EXPECT_GT(Drawn(shot, session.Refresh(figure)), 500);
    // Keypad 6, the right view, and the Zoom button's right click to fit the lamp in it.
    session.Key("KP_6");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Right] lamp");
    FitFigure(session, kCharacterZoom);
    session.SettledScreenshot("figure");

    // The hop from its File menu, at frame 1 and then at frame 8, where the lamp is in the air.
    session.ChooseMenuByMouse({"File", "Open Action..."});
    session.AnswerFileDialog("Open Action", std::string(kSample) + "lamp\\action\\hop.act");
    const journey::Window skeletal = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] lamp hop");
    const journey::Image frame1 = session.SettledScreenshot();
    const journey::Window frameBox = arm_journey::FrameBox(session);
    ASSERT_TRUE(frameBox.Valid());
    EXPECT_EQ(session.Text(frameBox), "1");
    arm_journey::TypeIntoField(session, frameBox, "8");
    EXPECT_EQ(session.Text(frameBox), "8");
    const journey::Window view = session.Refresh(skeletal);
    const journey::Image frame8 = session.SettledScreenshot();
    EXPECT_FALSE(frame8 == frame1) << "the lamp did not move between frames 1 and 8";
    // From the right, fitted, then Q and a click in the view: the posed lamp shaded.
    session.Key("KP_6");
    session.WaitForWindow("MdiActionClass", "SKELETAL: [Right] lamp hop");
    FitFigure(session, kSkeletalZoom);
    EXPECT_LT(Colours(session.SettledScreenshot("pose_lines"), view), 16) << "lines only";
    session.Key("q");
    session.Click(view.ClientPoint(view.client.Width() / 2, view.client.Height() / 2));
    EXPECT_GT(Colours(session.SettledScreenshot("pose"), view), 64) << "nothing shaded";

    journey::ExitWithoutSaving(session);
}

}  // namespace
