// Render Frames through the graphics-assist plug-ins, as a user meets it, on the stage scene
// with its dome walking a path (the sphere above it left out: the board draws patches only),
// from its camera at 160 x 120: the Fast (z-buffer) and wireframe frames the program draws
// itself; then the same frames with opengl.gas chosen in Global Preferences > Graphics
// Assistance (Graphics Assistance, 3D Lines and Polygons on), and with boardassist.gas
// (Graphics Assistance and Patches on; its stand-in NVAPI.dll shows the board's picture on
// the render window). Each plug-in frame is compared with the program's own frame of the
// same frame number, which places the figure the same way:
// - what is drawn (every pixel that is not the black background) lies within 2 pixels of what
//   the other frame draws, both ways (the plug-ins round the outlines and the line ends
//   their own way, and OpenGL spreads the picture's pixel grid over one pixel less);
// - the plug-in's shaded frame is its own: its shading differs from the program's;
// - the board draws no lines: its wireframe frames are the program's own, byte for byte.
// Last, with the board still chosen, the Render tool's right-button band in the view and a
// Selection render: frames of the band's size, the board's picture of the dome in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/tests/targa_file.h"
#include "staging/journeys/stage_camera.h"
#include "testing/journey/graphics_assist_steps.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"

namespace {

using journey::Point;

constexpr int kWidth = 160, kHeight = 120;
// How far a drawn pixel may lie from the other frame's nearest drawn pixel.
constexpr int kReach = 2;
// Graphics Assistance's 3D Lines and Polygons boxes.
constexpr int k3DLinesBox = 11292, kPolygonsBox = 11295;

bool Drawn(const Image& frame, int x, int y) {
    return x >= 0 && y >= 0 && x < frame.width && y < frame.height && (GetImagePixel(frame, x, y) & 0xFFFFFF) != 0;
}

struct Agreement {
    int drawn = 0;   // pixels the frame draws
    int apart = 0;   // of them, farther than kReach from anything the other frame draws
    int unlike = 0;  // of them, a colour other than the other frame's there
};

Agreement Compare(const Image& one, const Image& other) {
    Agreement a;
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x) {
            if (!Drawn(one, x, y)) continue;
            ++a.drawn;
            a.unlike += GetImagePixel(one, x, y) != GetImagePixel(other, x, y);
            bool near = false;
            for (int dy = -kReach; dy <= kReach && !near; ++dy)
                for (int dx = -kReach; dx <= kReach && !near; ++dx) near = Drawn(other, x + dx, y + dy);
            a.apart += !near;
        }
    return a;
}

// The plug-in's frame against the program's own: within reach both ways, `shaded` frames in
// shades of the plug-in's own.
void ExpectAlike(const Image& plugIn, const Image& own, const std::string& what, bool shaded) {
    ASSERT_EQ(plugIn.width, kWidth) << what;
    ASSERT_EQ(plugIn.height, kHeight) << what;
    const Agreement mine = Compare(plugIn, own), theirs = Compare(own, plugIn);
    EXPECT_GT(mine.drawn, 40) << what << ": drawn by the plug-in";
    EXPECT_EQ(mine.apart, 0) << what << ": drawn by the plug-in only";
    EXPECT_EQ(theirs.apart, 0) << what << ": drawn by the program only";
    if (shaded) {
        EXPECT_GT(mine.unlike, mine.drawn / 2) << what << ": the plug-in's frame is the program's own";
    }
}

// Render > Render Frames in the mode given, frames 1 to 3 of the scene at 160 x 120; the
// second frame as written.
Image RenderSecondFrame(journey::Session& session, int mode, const std::string& keep) {
    stage::SetRenderSettings(session, {}, "160", "120", mode);
    stage::RenderFramesUntil(session, "frames/stage0003.tga");
    // Kept in the run's folder, to be looked at beside the program's own.
    const std::string second = session.WorkFile("frames/stage0002.tga");
    std::filesystem::copy_file(second, session.RunDir() + "/" + keep + ".tga",
                               std::filesystem::copy_options::overwrite_existing);
    return ReadTargaFile(second);
}

TEST(RenderAssistJourney, PlugInFramesAreDrawnWhereTheProgramDrawsItsOwn) {
    journey::Session session(stage::RenderOptions());
    for (const char* f : {"stage.cho", "stage.att", "dome.seg", "checker.tga"})
        session.CopyToWork(std::string(KX_TEST_DATA) + "/stage/" + f, f);
    // The stage's figure without the sphere: the dome keeps no child.
    std::string figure = journey::ReadFileBytes(std::string(KX_TEST_DATA) + "/stage/stage.fig");
    const std::size_t child = figure.find("0 1\nsphere.prm\n");
    ASSERT_NE(child, std::string::npos);
    std::ofstream(session.WorkFile("stage.fig"), std::ios::binary) << figure.substr(0, child) << "0 0\n";
    session.StartProgram({"C:\\work\\stage.cho"});
    session.WaitForWindow("MdiDirectClass", "stage");
    // Frames render the window's view: keypad 1, the camera view.
    session.Key("KP_1");
    const journey::Window view = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] stage");

    const Image ownShaded = RenderSecondFrame(session, stage::kFast, "own_fast");
    const Image ownLines = RenderSecondFrame(session, stage::kWireFrame, "own_wire");

    journey::ChooseGraphicsAssistance(session, "opengl",
                                      {journey::kGraphicsAssistUseBox, k3DLinesBox, kPolygonsBox});
    ExpectAlike(RenderSecondFrame(session, stage::kFast, "opengl_fast"), ownShaded, "OpenGL, Fast", true);
    ExpectAlike(RenderSecondFrame(session, stage::kWireFrame, "opengl_wire"), ownLines, "OpenGL, wireframe", false);

    journey::ChooseGraphicsAssistance(session, "boardassist",
                                      {journey::kGraphicsAssistUseBox, journey::kGraphicsAssistPatchesBox});
    ExpectAlike(RenderSecondFrame(session, stage::kFast, "board_fast"), ownShaded, "board, Fast", true);
    const Image boardLines = RenderSecondFrame(session, stage::kWireFrame, "board_wire");
    EXPECT_TRUE(boardLines.rows == ownLines.rows) << "the board's wireframe is the program's own";

    // The Render tool (the back quote) and a band of 61 x 41 pixels over the middle of the
    // view with the right button; the render settings' Selection: frames of the band's size.
    // (The window's caption takes the keys: a click in the view would render it.)
    session.Click(Point{(view.rect.left + view.rect.right) / 2, (view.rect.top + view.client.top) / 2});
    session.Key("grave");
    const int cx = view.client.Width() / 2, cy = view.client.Height() / 2;
    session.Drag(view.ClientPoint(cx - 30, cy - 20), view.ClientPoint(cx + 30, cy + 20), 3, 10);
    session.SettledScreenshot("band");
    session.ChooseMenuByMouse({"Render", "Render Settings..."});
    const journey::Window dialog = session.WaitForDialog("Render Settings");
    session.ClickButton(dialog, "Selection");
    session.ClickButton(dialog, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));
    stage::RenderFramesUntil(session, "frames/stage0003.tga");
    const Image band = ReadTargaFile(session.WorkFile("frames/stage0002.tga"));
    EXPECT_NEAR(band.width, 61, 1);
    EXPECT_NEAR(band.height, 41, 1);
    int boardDrawn = 0;
    for (int y = 0; y < band.height; ++y)
        for (int x = 0; x < band.width; ++x) boardDrawn += Drawn(band, x, y);
    EXPECT_GT(boardDrawn, 40) << "the board's dome in the band";
    journey::ExitWithoutSaving(session);
}

}  // namespace
