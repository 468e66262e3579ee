// Exporting the scene as a user does it: the program started on a one-figure choreography
// (a dome on a curved path, the camera on a straight one), the frame stepped to 2 by the
// keypad's + key, File > Export Choreography... with the DXF type chosen in the dialog's
// type box writes the dome where the path puts it (read back by ezdxf), and the Kuper type
// writes the camera's way over the render range (equal to a golden file). The blobs of a
// blobby scene show in the Direction view.
#include <gtest/gtest.h>

#include <string>

#include "choreography/journeys/top_view.h"
#include "testing/journey/journey.h"
#include "testing/shell_command.h"

namespace {

const std::string kExport = std::string(KX_TEST_DATA) + "/choreography/tests/data/export/";

constexpr journey::Rgb kCyan{0, 255, 255};  // the figures' splines
constexpr int kFileTypeBox = 1136;          // the file dialog's type box

// File > Export Choreography..., the type picked in the type box by its first letter, the
// name typed.
void Export(journey::Session& session, const std::string& typeLetter, const std::string& name) {
    session.ChooseMenuByMouse({"File", "Export Choreography..."});
    const journey::Window dialog = session.WaitForDialog("Export Choreography");
    const journey::Window types = session.Control(dialog, kFileTypeBox);
    ASSERT_TRUE(types.Valid());
    session.Click(types.client.Center());
    session.Key(typeLetter);
    session.Key("Return");
    session.Sync();
    session.AnswerFileDialog("Export Choreography", name);
}

TEST(ExportJourney, TheSceneAtItsFrameAsDxfAndTheCameraAsAKuperFile) {
    journey::Session session;
    for (const char* f : {"export.cho", "dome.fig", "dome.seg"}) session.CopyToWork(kExport + f, f);
    session.StartProgram({"C:\\work\\export.cho"});
    TopView top = Top(session, "DIRECTION: [Top] export");

    // Frame 2 by the keypad: the dome (120 units square) half way along its path.
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));
    session.Key("KP_Add");
    journey::Image shot = session.SettledScreenshot("frame2");
    EXPECT_GT(CountNear(shot, top.At(0, -200), 15, kCyan), 8) << shot.Describe(top.At(0, -200), 15);
    EXPECT_EQ(CountNear(shot, top.At(-200, 0), 8, kCyan), 0) << shot.Describe(top.At(-200, 0), 8);

    // DXF: the name takes the frame's number, as rendered frame files do.
    Export(session, "d", "C:\\work\\scene");
    ASSERT_TRUE(
        journey::WaitUntil([&] { return !ReadFileBytes(session.WorkFile("scene2.dxf")).empty(); }, 10000));
    const std::string faces = ShellOutput(
        "/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
        "f=d.modelspace().query('3DFACE'); v=[p for e in f for p in (e.dxf.vtx0,e.dxf.vtx1,e.dxf.vtx2,e.dxf.vtx3)]; "
        "print(len(f), *[round(g(p[k] for p in v)) for k in (0,1,2) for g in (min,max)])\" '" +
        session.WorkFile("scene2.dxf") + "' 2>&1");
    // Four patches of four faces, over x -60..60 and z -260..-140.
    EXPECT_EQ(faces, "16 -60 60 0 40 -260 -140\n");

    // Kuper: the camera from x = 0 to x = 100 over the render range 1..3.
    Export(session, "k", "C:\\work\\camera");
    ASSERT_TRUE(
        journey::WaitUntil([&] { return !ReadFileBytes(session.WorkFile("camera.kup")).empty(); }, 10000));
    EXPECT_EQ(ReadFileBytes(session.WorkFile("camera.kup")), ReadFileBytes(kExport + "camera.kup"));
    session.SettledScreenshot("exported");
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

// The jet scene: an emitter at (-220, 100, 0) sends a blob a frame along +x at 50 units a
// frame, each living just under five frames. In the Top view the blobs are small red
// circles on the line z = 0 right of the emitter: none at frame 1, several at frame 6.
TEST(ExportJourney, BlobsOfTheSceneShowInTheDirectionView) {
    const std::string jet = std::string(KX_TEST_DATA) + "/render/tests/data/jet/";
    journey::Session session;
    for (const char* f : {"jet.cho", "ball.fig", "dome.seg", "emitter.fig", "emitter.att", "jet.seg", "jet.mat"})
        session.CopyToWork(jet + f, f);
    session.StartProgram({"C:\\work\\jet.cho"});
    TopView top = Top(session, "DIRECTION: [Top] jet");
    // The strip the blobs fly along, clear of the emitter's path points.
    const journey::Point from = top.At(-195, 0), to = top.At(100, 0);
    const journey::Rect strip{from.x, from.y - 3, to.x + 1, to.y + 4};
    // The separate red spots in the strip, left to right.
    auto spots = [&](const journey::Image& image) {
        int count = 0;
        bool inSpot = false;
        for (int x = strip.left; x < strip.right; ++x) {
            const bool red = image.Count(journey::Rect{x, strip.top, x + 1, strip.bottom}, journey::kRed) > 0;
            count += red && !inSpot;
            inSpot = red;
        }
        return count;
    };
    journey::Image shot = session.SettledScreenshot("frame1");
    EXPECT_EQ(spots(shot), 0) << shot.Describe(top.At(-100, 0), 12);
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));
    for (int i = 0; i < 5; ++i) session.Key("KP_Add");
    shot = session.SettledScreenshot("frame6");
    // A blob a frame, each living five frames: at least four in flight, apart.
    EXPECT_GE(spots(shot), 4) << shot.Describe(top.At(-100, 0), 12);
    // Back to frame 1: the blobs are run again from the start, and none is left.
    for (int i = 0; i < 5; ++i) session.Key("KP_Subtract");
    shot = session.SettledScreenshot("back_to_frame1");
    EXPECT_EQ(spots(shot), 0);
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
