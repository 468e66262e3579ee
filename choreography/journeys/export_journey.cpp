// Exporting the scene as a user does it: the program started on a one-figure choreography
// (a dome on a curved path, the camera on a straight one), the frame stepped to 2 by the
// keypad's + key, File > Export Choreography... with the DXF type chosen in the dialog's
// type box writes the dome where the path puts it (read back by ezdxf), and the Kuper type
// writes the camera's way over the render range (equal to a golden file).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/journey/journey.h"
#include "testing/shell_command.h"

namespace {

const std::string kExport = std::string(KX_TEST_DATA) + "/choreography/tests/data/export/";

constexpr journey::Rgb kCyan{0, 255, 255};  // the figures' splines
constexpr int kFileTypeBox = 1136;          // the file dialog's type box

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The Top view looks down the y axis at a zoom of 0.25: a scene point (x, y, z) is the view
// point (x, -z).
struct TopView {
    journey::Window window;
    journey::ViewProjection projection;
    journey::Point At(float x, float z) const { return projection.ToScreen(window, x, -z); }
};

int CountNear(const journey::Image& shot, journey::Point p, int half, journey::Rgb colour) {
    return shot.Count(journey::Rect{p.x - half, p.y - half, p.x + half + 1, p.y + half + 1}, colour);
}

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
    TopView top;
    top.window = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] export");
    top.projection = journey::ViewProjection::ForClient(top.window.client.Width(), top.window.client.Height(), true);
    top.projection.scale = 0.25f;

    // Frame 2 by the keypad: the dome (120 units square) half way along its path.
    session.Click(top.window.ClientPoint(top.window.client.Width() / 2, 40));
    session.Key("KP_Add");
    journey::Image shot = session.SettledScreenshot("frame2");
    EXPECT_GT(CountNear(shot, top.At(0, -200), 15, kCyan), 8) << shot.Describe(top.At(0, -200), 15);
    EXPECT_EQ(CountNear(shot, top.At(-200, 0), 8, kCyan), 0) << shot.Describe(top.At(-200, 0), 8);

    // DXF: the name takes the frame's number, as rendered frame files do.
    Export(session, "d", "C:\\work\\scene");
    ASSERT_TRUE(journey::WaitUntil([&] { return !ReadFile(session.WorkFile("scene2.dxf")).empty(); }, 10000));
    const std::string faces = ShellOutput(
        "/usr/bin/python3 -c \"import ezdxf,sys; d=ezdxf.readfile(sys.argv[1]); "
        "f=d.modelspace().query('3DFACE'); v=[p for e in f for p in (e.dxf.vtx0,e.dxf.vtx1,e.dxf.vtx2,e.dxf.vtx3)]; "
        "print(len(f), *[round(g(p[k] for p in v)) for k in (0,1,2) for g in (min,max)])\" '" +
        session.WorkFile("scene2.dxf") + "' 2>&1");
    // Four patches of four faces, over x -60..60 and z -260..-140.
    EXPECT_EQ(faces, "16 -60 60 0 40 -260 -140\n");

    // Kuper: the camera from x = 0 to x = 100 over the render range 1..3.
    Export(session, "k", "C:\\work\\camera");
    ASSERT_TRUE(journey::WaitUntil([&] { return !ReadFile(session.WorkFile("camera.kup")).empty(); }, 10000));
    EXPECT_EQ(ReadFile(session.WorkFile("camera.kup")), ReadFile(kExport + "camera.kup"));
    session.SettledScreenshot("exported");
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
