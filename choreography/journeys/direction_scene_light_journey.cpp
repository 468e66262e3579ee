// The camera view shaded with the scene's own light, as a user sees it: the spot-box scene
// (a box over a plane under an orange Spot light, a two-colour rotoscope behind the camera)
// opened on the command line with shadows asked for in the preview settings; keypad 1 turns
// to the camera view, Ctrl+Q locks the quick render. The screenshot shows the rotoscope
// filling the output frame (blue over green), the camera's black background outside it,
// the box's shadow on the plane where the light throws it and the plane lit orange beside
// it, each at places computed here from the scene. Edit > Template List... puts the
// picture behind the Front view; saved with Ctrl+S, it is there again in a fresh run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"

namespace {

using journey::Point;

struct V {
    double x, y, z;
};
V Sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V Cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V Unit(V a) {
    const double n = std::sqrt(Dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}

// The scene's camera: on its path at (0, 250, 450), looking at the origin, level, its image
// plane 600 units away at a zoom of 1; the output 320 x 240 pixels of square shape.
constexpr V kEye{0, 250, 450};
constexpr double kImagePlane = 600;
constexpr double kOutputRatio = 320.0 / 240.0;
// The Spot light and the box's top (y = 70, x and z within 25).
constexpr V kLight{-150, 400, -50};

// Where the Spot throws a point onto the ground (y = 0).
V OnGround(V p) {
    const double t = kLight.y / (kLight.y - p.y);
    return {kLight.x + (p.x - kLight.x) * t, 0, kLight.z + (p.z - kLight.z) * t};
}

struct CameraFrame {
    double left, top, width, height, zoom;
    int centerX, centerY;
};

// The output frame in a view of the client area: the widest frame of the output's shape
// 20 pixels inside the view, its width a multiple of 4, centred; its zoom is its width
// against 640 pixels.
CameraFrame FrameIn(const journey::Window& w) {
    const journey::ViewProjection v = journey::ViewProjection::ForClient(w.client.Width(), w.client.Height(), false);
    CameraFrame f;
    const double viewRatio = double(v.Width()) / double(v.Height());
    double width = kOutputRatio < viewRatio ? (v.bottom - 20) * kOutputRatio : v.right - 20;
    width -= std::fmod(width, 4.0);
    f.width = width;
    f.height = width / kOutputRatio;
    f.centerX = v.CenterX();
    f.centerY = v.CenterY();
    f.left = f.centerX - width / 2;
    f.top = f.centerY - f.height / 2;
    f.zoom = width / 640.0;
    return f;
}

// Screen pixel of a scene point seen through the camera.
Point See(const journey::Window& w, const CameraFrame& f, V p) {
    const V forward = Unit(Sub(V{0, 0, 0}, kEye));
    const V right = Unit(Cross(forward, V{0, 1, 0}));
    const V up = Cross(right, forward);
    const V d = Sub(p, kEye);
    const double depth = Dot(d, forward);
    const double x = Dot(d, right) * kImagePlane / depth, y = Dot(d, up) * kImagePlane / depth;
    return w.ClientPoint(f.centerX + int(x * f.zoom), f.centerY - int(y * f.zoom));
}

int Brightness(const journey::Rgb& c) { return c.r + c.g + c.b; }

// How many pixels of the 5 x 5 square around a point pass a test.
template <typename Test>
int Around(const journey::Image& shot, Point p, Test test) {
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) n += test(shot.At(p.x + dx, p.y + dy));
    return n;
}

TEST(DirectionSceneLightJourney, TheCameraViewShowsTheSpotsShadowAndTheRotoscopeBehind) {
    journey::Options options;
    options.settings += "[QUICKRENDER]\r\nShadows=ON\r\n";
    journey::Session session(options);
    for (const char* f : {"spotbox.cho", "spotbox.fig", "box.seg", "plane.seg", "backdrop.tga"})
        session.CopyToWork(std::string(KX_TEST_DATA) + "/spotbox/" + f, std::string("spotbox/") + f);
    session.StartProgram({"C:\\work\\spotbox\\spotbox.cho"});
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] spotbox");
    session.Key("KP_1");
    const journey::Window w = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Camera] spotbox");
    session.Key("ctrl+q");
    const journey::Image shot = session.SettledScreenshot("camera_shaded");
    const CameraFrame f = FrameIn(w);

    auto is = [](const journey::Rgb& want) { return [want](const journey::Rgb& c) { return c == want; }; };
    const journey::Rgb blue{0, 0, 255}, green{0, 255, 0}, black{0, 0, 0};
    // The rotoscope: blue along the frame's top, green along its bottom (below the plane's
    // near edge); black outside the frame.
    const Point top = w.ClientPoint(f.centerX, int(f.top) + 6);
    const Point bottom = w.ClientPoint(int(f.left) + 12, int(f.top + f.height) - 6);
    EXPECT_EQ(Around(shot, top, is(blue)), 25) << top.x << "," << top.y;
    EXPECT_EQ(Around(shot, bottom, is(green)), 25) << bottom.x << "," << bottom.y;
    EXPECT_EQ(Around(shot, w.ClientPoint(int(f.left) / 2, f.centerY), is(black)), 25);

    // The shadow of the middle of the box's top, on the ground beside the box (the camera
    // sees it past the box's right side): dark. The ground nearer the camera on the left,
    // outside the shadow: lit by the orange Spot.
    const Point shadow = See(w, f, OnGround(V{0, 70, 0}));
    EXPECT_GE(Around(shot, shadow, [](const journey::Rgb& c) { return Brightness(c) < 30; }), 20)
        << shadow.x << "," << shadow.y;
    const Point lit = See(w, f, V{-50, 0, 60});
    EXPECT_GE(Around(shot, lit, [](const journey::Rgb& c) {
                  return Brightness(c) > 90 && c.r > c.g + 20 && c.g > c.b + 10;
              }),
              20)
        << lit.x << "," << lit.y;
    journey::ExitWithoutSaving(session);
}

// Pixels of a colour in the client area, and the mean row they lie on.
int CountIn(const journey::Image& shot, const journey::Window& w, const journey::Rgb& colour, double* meanRow) {
    int n = 0;
    double rows = 0;
    for (int y = 0; y < w.client.Height(); ++y)
        for (int x = 0; x < w.client.Width(); ++x) {
            const Point p = w.ClientPoint(x, y);
            if (shot.At(p.x, p.y) == colour) {
                ++n;
                rows += y;
            }
        }
    *meanRow = n ? rows / n : 0;
    return n;
}

TEST(DirectionSceneLightJourney, TemplateListPutsThePictureBehindTheFrontViewKeptWithTheScene) {
    journey::Session session;
    for (const char* f : {"spotbox.cho", "spotbox.fig", "box.seg", "plane.seg", "backdrop.tga"})
        session.CopyToWork(std::string(KX_TEST_DATA) + "/spotbox/" + f, std::string("spotbox/") + f);
    session.StartProgram({"C:\\work\\spotbox\\spotbox.cho"});
    session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] spotbox");
    session.Key("KP_2");
    journey::Window w = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Front] spotbox");
    const journey::Rgb blue{0, 0, 255}, green{0, 255, 0};
    double blueRow = 0, greenRow = 0;
    EXPECT_EQ(CountIn(session.SettledScreenshot("front_lines"), w, blue, &blueRow), 0);

    // Edit > Template List..., Browse to the picture, Close: the picture behind the Front
    // view's lines, blue over green.
    session.ChooseMenuByMouse({"Edit", "Template List..."});
    const journey::Window templates = session.WaitForDialog("Template Settings");
    session.ClickButton(templates, "&Browse...");
    session.AnswerFileDialog("Open Template", session.WorkFileWindows("spotbox/backdrop.tga"));
    session.ClickButton(templates, "&Close");
    ASSERT_TRUE(session.WaitForWindowGone(templates, 5000));
    journey::Image shot = session.SettledScreenshot("front_template");
    EXPECT_GT(CountIn(shot, w, blue, &blueRow), 500);
    EXPECT_GT(CountIn(shot, w, green, &greenRow), 500);
    EXPECT_LT(blueRow, greenRow);

    // Saved with the scene (Template List changed it), and there again in a fresh run.
    session.Key("ctrl+s");
    session.Sync();
    session.ChooseMenuByMouse({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());
    session.StartProgram({"C:\\work\\spotbox\\spotbox.cho"});
    session.WaitForWindow("MdiDirectClass", "spotbox");
    session.Key("KP_2");
    w = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Front] spotbox");
    shot = session.SettledScreenshot("front_reopened");
    EXPECT_GT(CountIn(shot, w, blue, &blueRow), 500);
    EXPECT_GT(CountIn(shot, w, green, &greenRow), 500);
    EXPECT_LT(blueRow, greenRow);
    journey::ExitWithoutSaving(session);
}

}  // namespace
