// The README's first walk and then docs/guide.md, step by step in their own words, in one
// program start on the run command's screen (1280 x 1024) with the settings a new user has
// (none): each menu, typed name and key is read from the document (written_steps.h), so the
// walk and the guide say what the program answers. The program started on the lamp sample
// that the build put beside it (as scripts/run.sh --sample starts it) opens the scene without
// a message, names itself in its title bar and shows the scene from the top; keypad 1 looks
// through the camera; Render > Render Settings... chooses Photo; Render > Render Frames ray
// traces the scene's 30 frames in the render window; the frames are Targa files beside the
// scene, which ImageMagick reads, the lamp where the scene's camera sees it at the start and
// at the end of its path. Then the guide: the shade in the Sculpture window (File > Open
// Segment... from the program's folder), the ring points where the lathe put them, and back
// to the Direction window; the lamp figure in the Character window (File > Open Figure...),
// seen from the right; its hop in the Skeletal window (the Character window's File > Open
// Action...), at frame 8 in the air, seen from the right and shaded by the Preview tool;
// Windows > Close All back to the scene; a path drawn with Shift+A, a drag and clicks, in the
// top view. scripts/guide.sh takes the guide's pictures from this journey's screenshots.
// Every place is worked out here from the scene's numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "choreography/journeys/top_view.h"
#include "skeletal/journeys/arm_action.h"
#include "staging/journeys/stage_camera.h"
#include "samples/journeys/written_steps.h"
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

// The documents the journey follows, from the source tree.
const std::string kReadme = std::string(KX_SOURCE_ROOT) + "/README.md";
const std::string kGuide = std::string(KX_SOURCE_ROOT) + "/docs/guide.md";

// The run command's screen (scripts/run.sh), where the guide's pictures are taken.
journey::Options RunCommandScreen() {
    journey::Options options;
    options.width = 1280;
    options.height = 1024;
    options.settings.clear();  // a new user's: no KX3D.ini yet
    return options;
}

// The name of the folder a file dialog shows: the last part of its "Directories:" line.
std::string DialogFolder(journey::Session& session, const std::string& caption) {
    constexpr int kFolderLine = 1088;
    const std::string folder = session.Text(session.Control(session.WaitForDialog(caption), kFolderLine));
    return folder.substr(folder.rfind('\\') + 1);
}

// Waits for the Direction window of the lamp to be the active one again.
void BackToTheScene(journey::Session& session) {
    EXPECT_TRUE(journey::WaitUntil(
        [&] {
            return !session.FindWindow("MdiSculptClass").Valid() && !session.FindWindow("MdiCharactClass").Valid() &&
                   !session.FindWindow("MdiActionClass").Valid();
        },
        10000))
        << "a piece's window stayed open";
    session.WaitForWindow("MdiDirectClass", "lamp");
    session.Sync();
}

// The guide's first three steps: the lamp's pieces opened from the scene's Direction window,
// each in its own window, and back to the scene.
void ThePiecesInTheirWindows(journey::Session& session) {
    // 1. The shade, a profile of four points lathed into eight sections, opened from the
    // program's folder: its window opens on the front view fitted to the points
    // (x -16 .. 16, y -18 .. 4), where each ring's first and fifth points lie at the ring's
    // radius to either side.
    journey::WrittenSteps segment(kGuide, "## 1.");
    session.ChooseMenuByMouse(segment.Menu("File > Open Segment..."));
    segment.Says("the dialog opens in the program's folder");
    EXPECT_EQ(DialogFolder(session, "Open Segment"), "program");
    session.SettledScreenshot("open_segment");
    session.AnswerFileDialog("Open Segment", segment.Typed("samples\\lamp\\lamp\\shade.seg"));
    segment.Says("press Enter");
    const journey::Window sculpture = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] shade");
    journey::Image shot = session.SettledScreenshot("segment");
    const journey::ViewProjection front = journey::ViewProjection::Fitted(session.Refresh(sculpture), -16, -18, 16, 4);
    for (auto [radius, height] : {std::pair{16.0f, -18.0f}, {13.0f, -10.0f}, {6.0f, 0.0f}}) {
        EXPECT_TRUE(journey::PointBoxNear(shot, front.ToScreen(sculpture, radius, height))) << radius;
        EXPECT_TRUE(journey::PointBoxNear(shot, front.ToScreen(sculpture, -radius, height))) << -radius;
    }
    session.ChooseMenuByMouse(segment.Menu("File > Close"));
    EXPECT_TRUE(session.WaitForWindowGone(sculpture, 10000));
    segment.Says("the Direction window is the active one again");
    BackToTheScene(session);

    // 2. The lamp: its base, arm, shade and bulb, each drawn at its place on the one below.
    journey::WrittenSteps figureStep(kGuide, "## 2.");
    session.ChooseMenuByMouse(figureStep.Menu("File > Open Figure..."));
    figureStep.Says("the dialog opens in the folder of the last file opened, the lamp's");
    EXPECT_EQ(DialogFolder(session, "Open Figure"), "lamp");
    session.AnswerFileDialog("Open Figure", figureStep.Typed("lamp.fig"));
    figureStep.Says("press Enter");
    const journey::Window figure = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] lamp");
    shot = session.SettledScreenshot();
    EXPECT_GT(Drawn(shot, session.Refresh(figure)), 500);
    // Keypad 6, the right view, and the Zoom button's right click to fit the lamp in it.
    session.Key(figureStep.Key("keypad 6"));
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Right] lamp");
    figureStep.Says("right click on the Zoom button");
    FitFigure(session, kCharacterZoom);
    session.SettledScreenshot("figure");

    // 3. The hop from its File menu, at frame 1 and then at frame 8, where the lamp is in the air.
    journey::WrittenSteps action(kGuide, "## 3.");
    session.ChooseMenuByMouse(action.Menu("File > Open Action..."));
    action.Says("the dialog opens in the figure's `action` folder");
    EXPECT_EQ(DialogFolder(session, "Open Action"), "action");
    session.AnswerFileDialog("Open Action", action.Typed("hop.act"));
    action.Says("press Enter");
    const journey::Window skeletal = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] lamp hop");
    const journey::Image frame1 = session.SettledScreenshot();
    const journey::Window frameBox = arm_journey::FrameBox(session);
    ASSERT_TRUE(frameBox.Valid());
    EXPECT_EQ(session.Text(frameBox), "1");
    action.Says("type 8");
    action.Says("press Enter");
    arm_journey::TypeIntoField(session, frameBox, "8");
    EXPECT_EQ(session.Text(frameBox), "8");
    const journey::Window view = session.Refresh(skeletal);
    const journey::Image frame8 = session.SettledScreenshot();
    EXPECT_FALSE(frame8 == frame1) << "the lamp did not move between frames 1 and 8";
    // From the right, fitted, then Q and a click in the view: the posed lamp shaded.
    session.Key(action.Key("keypad 6"));
    session.WaitForWindow("MdiActionClass", "SKELETAL: [Right] lamp hop");
    action.Says("right click on the Zoom button");
    FitFigure(session, kSkeletalZoom);
    EXPECT_LT(Colours(session.SettledScreenshot("pose_lines"), view), 16) << "lines only";
    session.Key(action.Key("Q"));
    action.Says("a click in the view");
    session.Click(view.ClientPoint(view.client.Width() / 2, view.client.Height() / 2));
    EXPECT_GT(Colours(session.SettledScreenshot("pose"), view), 64) << "nothing shaded";
    session.ChooseMenuByMouse(action.Menu("Windows > Close All"));
    BackToTheScene(session);
}

// The guide's fourth step: the scene from the top again, and a path drawn in it with the Add
// tool that stays. The path's corners lie on the ground left of the lamp and below it, clear
// of the camera's view lines, which go up the screen.
void APathDrawnInTheScene(journey::Session& session) {
    journey::WrittenSteps scene(kGuide, "## 4.");
    session.Key(scene.Key("keypad 5"));
    TopView top = Top(session, "DIRECTION: [Top] lamp");
    auto at = [&](float x, float z) { return top.At(x, z); };
    const float corners[][2] = {{-1800, 900}, {-900, 900}, {-900, 1500}, {-1800, 1500}};
    session.Key(scene.Key("Shift+A"));
    scene.Says("a press dragged out");
    session.Drag(at(corners[0][0], corners[0][1]), at(corners[1][0], corners[1][1]));
    scene.Says("each click adds the next one");
    session.Click(at(corners[2][0], corners[2][1]));
    session.Click(at(corners[3][0], corners[3][1]));
    scene.Says("a click of the right button gives the Edit tool back");
    session.Click(at(-1350, 1200), 3);
    const journey::Image shot = session.SettledScreenshot("path");
    for (const auto& c : corners) EXPECT_TRUE(journey::BoxNear(shot, at(c[0], c[1]), journey::kRed)) << c[0] << " " << c[1];
    // The right click added nothing: no point where it was.
    EXPECT_FALSE(journey::BoxNear(shot, at(-1350, 1200), journey::kRed));
}

TEST(FirstWalkJourney, TheReadmesWalkAndTheGuideInTheirOwnWords) {
    journey::Session session(RunCommandScreen());
    const std::string scene = CopySampleBesideProgram(session);
    journey::WrittenSteps walk(kReadme, "## A first walk");

    // 1. The program started on the sample: its title bar names it, its Direction window
    // shows the scene from the top, without a message on the way.
    walk.Says("`scripts/run.sh --sample`");
    session.StartProgram({scene});
    TopView top = Top(session, "DIRECTION: [Top] lamp");
    const std::string name = walk.Says("Korvex Pro");
    EXPECT_EQ(session.Frame().text.rfind(name, 0), 0u) << session.Frame().text;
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

    // 2. Keypad 1 (Num Lock on): through the camera, which the top bar's view list names too.
    const journey::Window viewList = journey::ControlById(session, "ComboBox", kViewList);
    ASSERT_TRUE(viewList.Valid());
    EXPECT_EQ(session.Text(viewList), "Top");
    walk.Says("press 1 on the numeric keypad with Num Lock on");
    session.Key("KP_1");
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] lamp");
    session.SettledScreenshot("camera");
    EXPECT_EQ(session.Text(viewList), walk.Says("Camera"));

    // 3. Render > Render Settings...: Photo, OK.
    session.ChooseMenuByMouse(walk.Menu("Render > Render Settings..."));
    const journey::Window settings = session.WaitForDialog("Render Settings");
    walk.Says("click Photo");
    session.Click(session.Control(settings, stage::kPhoto).rect.Center());
    session.ClickButton(settings, walk.Says("OK"));
    EXPECT_TRUE(session.WaitForWindowGone(settings, 5000));

    // 4. Render > Render Frames: the render window paints each frame as it is traced, its
    // caption naming the frame's file. The program is held still while it is looked at.
    const std::string frames = session.ProgramDir() + "/samples/lamp/frames/";
    session.ChooseMenuByMouse(walk.Menu("Render > Render Frames"));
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
    walk.Says("`build/win64/program/samples/lamp/frames/lamp0001.tga` to `lamp0030.tga`");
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

    // The guide: the lamp's pieces in the windows that made them, and a path in the scene.
    ThePiecesInTheirWindows(session);
    APathDrawnInTheScene(session);
    // Its fifth step renders as the walk did, in the same words.
    journey::WrittenSteps rendering(kGuide, "## 5.");
    for (const char* phrase : {"Render > Render Frames", "keypad 1", "Render > Render Settings...", "Photo",
                               "Render > Render Frames"})
        rendering.Says(phrase);
    journey::ExitWithoutSaving(session);
}

}  // namespace
