// The README's first walk, step by step as it is written there, and then the lamp's pieces
// in the windows that made them, as docs/guide.md shows them (scripts/guide.sh takes its
// pictures from this journey's screenshots), in one program start. The program started on
// the lamp sample that the build put beside it (as scripts/run.sh --sample starts it) opens
// the scene without a message and shows it from the top; keypad 1 looks through the camera;
// Render > Render Settings... chooses Photo; Render > Render Frames ray traces the scene's
// 30 frames in the render window; the frames are Targa files beside the scene, which
// ImageMagick reads, the lamp where the scene's camera sees it at the start and at the end
// of its path. Then the shade in the Sculpture window (File > Open Segment...), the ring
// points where the lathe put them; the lamp figure in the Character window (File > Open
// Figure...), seen from the right; its hop in the Skeletal window (the Character window's
// File > Open Action...), at frame 8 in the air, seen from the right and shaded by the
// Preview tool. Every place is worked out here from the scene's numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "choreography/journeys/top_view.h"
#include "skeletal/journeys/arm_action.h"
#include "staging/journeys/stage_camera.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"
#include "testing/shell_command.h"

namespace {

namespace fs = std::filesystem;
using journey::Point;

// The scene's camera and target, the lamp's path ends, the lights (samples/lamp_sample.cpp).
const double kEye[3] = {40, 120, 270}, kTarget[3] = {0, 25, -10};
constexpr float kStartX = -100, kStartZ = 30, kEndX = 100, kEndZ = -20;
constexpr int kFrames = 30, kWidth = 320, kHeight = 240;
constexpr int kViewList = 10714;  // the Direction top bar's view list
// The sample's folder beside the program in the session, as the build put it there.
const char* const kSample = "C:\\kx\\program\\samples\\lamp\\";

// The sample beside the program in the session's program folder, as the build put it beside
// KX3DPro.exe; the scene's Windows path there.
std::string CopySampleBesideProgram(journey::Session& session) {
    const fs::path from = KX_PROGRAM_SAMPLES "/lamp", to = session.ProgramDir() + "/samples/lamp";
    if (!fs::exists(from / "lamp.cho")) throw journey::Failure("the build put no sample beside the program: " + from.string());
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return std::string(kSample) + "lamp.cho";
}

// A rendered frame as ImageMagick reads it.
journey::Image ReadFrame(const std::string& path, const std::string& scratch) {
    ShellOutput("convert '" + path + "' -depth 8 rgb:'" + scratch + "' 2>&1");
    const std::string bytes = journey::ReadFileBytes(scratch);
    journey::Image image(kWidth, kHeight);
    if (bytes.size() != static_cast<std::size_t>(kWidth * kHeight * 3)) return journey::Image();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>((y * kWidth + x) * 3);
            image.Set(x, y, journey::Rgb{static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1]),
                                         static_cast<std::uint8_t>(bytes[i + 2])});
        }
    return image;
}

// The lamp's colours in a frame: its slate base and steel arm are bluer than they are red,
// its shade far redder than green. The room's floor and wall are warm: redder than blue,
// lit or in shadow.
bool LampColoured(journey::Rgb c) { return c.b >= c.r || c.r > 2 * c.g; }
int LampPixelsNear(const journey::Image& frame, Point p, int half) {
    int n = 0;
    for (int y = p.y - half; y <= p.y + half; ++y)
        for (int x = p.x - half; x <= p.x + half; ++x)
            if (x >= 0 && y >= 0 && x < frame.Width() && y < frame.Height() && LampColoured(frame.At(x, y))) ++n;
    return n;
}

// Where a point of the scene lands in a frame.
Point InFrame(double x, double y, double z) { return stage::ProjectFrom(kEye, kTarget, x, y, z, kWidth, kHeight); }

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

// The lamp's pieces opened from the scene's Direction window, each in its own window.
void ThePiecesInTheirWindows(journey::Session& session) {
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
}

TEST(FirstWalkJourney, TheSampleRenderedAndItsPiecesInTheirWindows) {
    journey::Session session;
    const std::string scene = CopySampleBesideProgram(session);

    // 1. The program started on the sample: its Direction window shows it from the top,
    // without a message on the way.
    session.StartProgram({scene});
    TopView top = Top(session, "DIRECTION: [Top] lamp");
    journey::Image shot = session.SettledScreenshot("opened");
    EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "a message: " << session.FindWindow("#32770").text;
    // The camera's marker (a green square 12 pixels wide), the key and rim lights' stars,
    // the lamp in cyan at the start of its path and the path's last point, a red box.
    const Point camera = top.At(float(kEye[0]), float(kEye[2]));
    for (auto [dx, dy] : {std::pair{-6, 6}, {6, 6}, {6, -6}, {-6, -6}})
        EXPECT_EQ(shot.At(camera.x + dx, camera.y + dy), journey::kGreen) << shot.Describe(camera, 7);
    for (const Point light : {top.At(-120, 200), top.At(60, -200)})
        for (auto [dx, dy] : {std::pair{0, 6}, {6, 0}, {0, -6}, {-6, 0}})
            EXPECT_EQ(shot.At(light.x + dx, light.y + dy), journey::kGreen) << shot.Describe(light, 7);
    constexpr journey::Rgb kCyan{0, 255, 255};
    EXPECT_GT(CountNear(shot, top.At(kStartX, kStartZ), 6, kCyan), 8) << shot.Describe(top.At(kStartX, kStartZ), 6);
    EXPECT_EQ(CountNear(shot, top.At(kEndX, kEndZ), 4, kCyan), 0) << shot.Describe(top.At(kEndX, kEndZ), 4);
    EXPECT_TRUE(journey::BoxNear(shot, top.At(kEndX, kEndZ), journey::kRed));

    // 2. Keypad 1: through the camera, which the top bar's view list names too.
    const journey::Window viewList = journey::ControlById(session, "ComboBox", kViewList);
    ASSERT_TRUE(viewList.Valid());
    EXPECT_EQ(session.Text(viewList), "Top");
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] lamp");
    session.SettledScreenshot("camera");
    EXPECT_EQ(session.Text(viewList), "Camera");

    // 3. Render > Render Settings...: Photo, OK.
    session.ChooseMenuByMouse({"Render", "Render Settings..."});
    const journey::Window settings = session.WaitForDialog("Render Settings");
    session.Click(session.Control(settings, stage::kPhoto).rect.Center());
    session.ClickButton(settings, "OK");
    EXPECT_TRUE(session.WaitForWindowGone(settings, 5000));

    // 4. Render > Render Frames: the render window paints each frame as it is traced, its
    // caption naming the frame's file. The program is held still while it is looked at.
    const std::string frames = session.ProgramDir() + "/samples/lamp/frames/";
    session.ChooseMenuByMouse({"Render", "Render Frames"});
    const journey::Window window = stage::HoldWhileRendering(session, {"RENDER: lamp00"});
    session.Screenshot("render_window");
    session.ReleaseProgram();
    EXPECT_EQ(window.client.Width(), kWidth);
    EXPECT_EQ(window.client.Height(), kHeight);
    const std::string last = frames + "lamp0030.tga";
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return fs::exists(last) && !session.FindWindow("RenderClass", "RENDER").Valid(); }, 300000, 200))
        << "the 30 frames were not rendered";
    session.Sync();

    // 5. The frames beside the scene, pictures ImageMagick reads: the lamp at the start of its
    // path in the first, at its end in the last, the room all round it.
    for (int f = 1; f <= kFrames; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "lamp%04d.tga", f);
        EXPECT_EQ(ShellOutput("identify -format '%w %h' '" + frames + name + "' 2>&1"), "320 240") << name;
    }
    const journey::Image first = ReadFrame(frames + "lamp0001.tga", session.RunDir() + "/frame.rgb");
    const journey::Image end = ReadFrame(frames + "lamp0030.tga", session.RunDir() + "/frame.rgb");
    ASSERT_FALSE(first.Empty());
    ASSERT_FALSE(end.Empty());
    // The base's middle, 5 up on the floor, and the arm's, 30 up.
    for (double y : {5.0, 30.0}) {
        const Point atStart = InFrame(kStartX, y, kStartZ), atEnd = InFrame(kEndX, y, kEndZ);
        EXPECT_GT(LampPixelsNear(first, atStart, 3), 3) << first.Describe(atStart, 3);
        EXPECT_EQ(LampPixelsNear(first, atEnd, 3), 0) << first.Describe(atEnd, 3);
        EXPECT_GT(LampPixelsNear(end, atEnd, 3), 3) << end.Describe(atEnd, 3);
        EXPECT_EQ(LampPixelsNear(end, atStart, 3), 0) << end.Describe(atStart, 3);
    }
    for (const Point corner : {Point{2, 2}, Point{317, 2}, Point{2, 237}, Point{317, 237}})
        EXPECT_FALSE(LampColoured(first.At(corner))) << first.Describe(corner, 1);
    // A frame in the air kept beside the screenshots (docs/guide.md shows it).
    fs::copy_file(frames + "lamp0008.tga", session.RunDir() + "/lamp0008.tga", fs::copy_options::overwrite_existing);


    // 6. The lamp's pieces in the windows that made them (docs/guide.md).
    ThePiecesInTheirWindows(session);
    journey::ExitWithoutSaving(session);
}

}  // namespace
