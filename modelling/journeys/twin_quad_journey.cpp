// The Sculpture window's views as a user works them: a segment opened, Twin View from the
// Windows menu, Quad View with Ctrl+Shift+4, an area zoomed with the right mouse button,
// zoom to fit with Shift+Z, and the view turned into the bird's eye with the Turn tool. After
// each step the point boxes are looked for on the screen where the test works them out from
// the views' own rules: the rotation of each view point, the fit of the model's box, the
// area's zoom and the turn about the point the view looks at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "testing/journey/journey.h"

namespace {

using journey::Point;

struct P3 {
    double x, y, z;
};

// The model: two splines through five points, none of them on the z = 0 plane alone.
const std::vector<P3> kModel = {{0, 0, 0}, {40, 0, 10}, {40, 30, 20}, {0, 30, -5}, {0, 60, 0}};

std::string ModelFile() {
    std::string text = "SCUL 4 0 1 0 0 0\n0\n0 0 -5 40 60 20\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n2\n3\n";
    char line[96];
    for (size_t i = 0; i < kModel.size(); ++i) {
        if (i == 3) text += "2\n";
        std::snprintf(line, sizeof line, "1 0 %zu\n%g %g %g\n0\n0\n", i + 1, kModel[i].x, kModel[i].y, kModel[i].z);
        text += line;
    }
    return text;
}

// A turn as the views make it from three angles in degrees: about x by the first, about z
// by the second and about y by the third, the turn about y acting first.
struct Turn {
    double m[3][3];
    static Turn Identity() { return Turn{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
    static Turn About(int axis, double degrees) {
        const double a = degrees * 0.01745329237161969, c = std::cos(a), s = std::sin(a);
        Turn t = Identity();
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;  // x: (y, z), y: (z, x), z: (x, y)
        t.m[i][i] = c;
        t.m[i][j] = -s;
        t.m[j][i] = s;
        t.m[j][j] = c;
        return t;
    }
    Turn operator*(const Turn& b) const {
        Turn r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
        return r;
    }
    Turn Transposed() const {
        Turn r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
        return r;
    }
    P3 Apply(const P3& p) const {
        return P3{m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                  m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
    }
};

Turn FromAngles(double a, double b, double c) { return Turn::About(0, a) * Turn::About(2, b) * Turn::About(1, c); }

// The view points: Front looks along the model's z axis, Top from above, Right from the
// right side; the bird's eye view first looks from 30 degrees up and 30 to the side.
Turn ViewTurn(const std::string& view) {
    if (view == "Top") return FromAngles(90, 0, 0);
    if (view == "Right") return FromAngles(0, 0, -90);
    if (view == "Bird's Eye") return FromAngles(30, 0, 30);
    return Turn::Identity();
}

struct View {
    journey::Window window;
    Turn turn = Turn::Identity();
    journey::ViewProjection projection;
};

// The view of a window fitted to the model: the model's box turned into the view, its
// extent fitted (rulers shown, so the view lies inside the 5-pixel strips).
View Fitted(const journey::Window& window, const Turn& turn) {
    View v;
    v.window = window;
    v.turn = turn;
    v.projection = journey::ViewProjection::ForClient(window.client.Width(), window.client.Height(), true);
    P3 lo = kModel[0], hi = kModel[0];
    for (const P3& p : kModel) {
        lo = P3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = P3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (int c = 0; c < 8; ++c) {
        const P3 q = turn.Apply(P3{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z});
        minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    }
    v.projection.FitBox(static_cast<float>(minX), static_cast<float>(minY), static_cast<float>(maxX),
                        static_cast<float>(maxY));
    return v;
}

Point OnScreen(const View& v, const P3& model) {
    const P3 q = v.turn.Apply(model);
    const Point p = v.projection.ToPixel(static_cast<float>(q.x), static_cast<float>(q.y));
    return v.window.ClientPoint(p.x, p.y);
}

// Every point of the model has its box where the view puts it.
void ExpectBoxes(const journey::Image& shot, const View& v, const std::string& what) {
    for (const P3& p : kModel) {
        const Point at = OnScreen(v, p);
        EXPECT_TRUE(shot.HasBoxNear(at, journey::kRed, 1, 2) || shot.HasBoxNear(at, journey::kGreen, 1, 2))
            << what << ": no box near (" << at.x << ", " << at.y << ") for the point (" << p.x << ", " << p.y
            << ", " << p.z << ")\n"
            << journey::BoxNear(shot, at, journey::kRed, 2).message();
    }
}

// The Sculpture windows by the view named in their captions.
journey::Window SculptWindow(journey::Session& session, const std::string& view) {
    return session.WaitForWindow("MdiSculptClass", "SCULPTURE: [" + view + "] model");
}

int CountSculptWindows(journey::Session& session) {
    int n = 0;
    for (const journey::Window& w : session.Windows()) n += w.className.rfind("MdiSculptClass", 0) == 0;
    return n;
}

constexpr std::uint32_t kMinimized = 0x20000000;  // WS_MINIMIZE

TEST(SculptureViewsJourney, TwinAndQuadViewsAreaZoomFitAndTheTurnToTheBirdsEye) {
    journey::Options options;
    options.files["model.seg"] = ModelFile();
    journey::Session session(options);
    session.StartProgram();
    session.ChooseMenuByMouse({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", session.WorkFileWindows("model.seg"));
    SculptWindow(session, "Front");

    // Windows > Twin View: the window turns to the top view and a second one shows the
    // front; the Direction window the program opened with is minimized, not closed.
    session.ChooseMenuByMouse({"Windows", "Twin View "});  // the item reads "T&win View \tCtrl+Shift+2"
    SculptWindow(session, "Top");
    SculptWindow(session, "Front");
    journey::Image shot = session.SettledScreenshot("twin");
    // Where the windows stand once tiled.
    const journey::Window top = SculptWindow(session, "Top");
    const journey::Window front = SculptWindow(session, "Front");
    EXPECT_EQ(2, CountSculptWindows(session));
    const journey::Window direction = session.FindWindow("MdiDirectClass");
    ASSERT_TRUE(direction.Valid());
    EXPECT_NE(0u, direction.style & kMinimized);
    // Side by side, each fitted to the model in its own view.
    EXPECT_TRUE(top.rect.right <= front.rect.left || front.rect.right <= top.rect.left);
    ExpectBoxes(shot, Fitted(top, ViewTurn("Top")), "twin, top");
    ExpectBoxes(shot, Fitted(front, ViewTurn("Front")), "twin, front");

    // Ctrl+Shift+4 in the front window: Quad View, with the right, bird's eye, front and top
    // views, tiled and fitted.
    session.Click(front.ClientPoint(front.client.Width() - 10, front.client.Height() - 10));
    session.Key("ctrl+shift+4");
    const std::vector<std::string> quad = {"Right", "Bird's Eye", "Front", "Top"};
    for (const std::string& name : quad) SculptWindow(session, name);
    shot = session.SettledScreenshot("quad");
    std::vector<View> views;
    for (const std::string& name : quad) views.push_back(Fitted(SculptWindow(session, name), ViewTurn(name)));
    EXPECT_EQ(4, CountSculptWindows(session));
    // The quad view is made from the front window, which turns to the right view.
    EXPECT_EQ(front.handle, views[0].window.handle);
    for (const View& v : views) ExpectBoxes(shot, v, "quad, " + v.window.text);

    // Z, then an area drawn with the right button around the point (40, 30, 20) in the front
    // view: the area's middle comes to the view's centre and its wider side fills the view.
    View f = views[2];
    session.Click(f.window.ClientPoint(f.window.client.Width() - 10, f.window.client.Height() - 10));
    session.Key("z");
    const Point corner = OnScreen(f, kModel[2]);
    const Point a{corner.x - 22, corner.y - 10}, b{corner.x + 22, corner.y + 10};
    session.Drag(a, b, 3);
    float factor = 1;
    {
        journey::ViewProjection& v = f.projection;
        const int x0 = a.x - f.window.client.left, x1 = b.x - f.window.client.left;
        const int y0 = a.y - f.window.client.top, y1 = b.y - f.window.client.top;
        const int w = x1 - x0, h = y1 - y0;
        v.panX += static_cast<float>(v.CenterX() - (x0 + x1) / 2) / v.scale;
        v.panY += static_cast<float>((y0 + y1) / 2 - v.CenterY()) / (v.scale * v.aspect);
        factor = static_cast<float>(w) * v.bottom <= static_cast<float>(h) * v.right
                     ? static_cast<float>(v.Height()) / static_cast<float>(h)
                     : static_cast<float>(v.Width()) / static_cast<float>(w);
        v.scale *= factor;
    }
    shot = session.SettledScreenshot("area zoom");
    const Point zoomed = OnScreen(f, kModel[2]);
    EXPECT_TRUE(shot.HasBoxNear(zoomed, journey::kRed, 1, 2)) << journey::BoxNear(shot, zoomed, journey::kRed, 2).message();
    // Near the view's centre: the area was drawn about the pixel the point was shown on,
    // which is up to a pixel off its true place, now magnified.
    EXPECT_NEAR(f.window.ClientPoint(f.projection.CenterX(), 0).x, zoomed.x, factor + 2);

    // Shift+Z fits the model again.
    session.Key("shift+z");
    shot = session.SettledScreenshot("fit");
    ExpectBoxes(shot, Fitted(f.window, ViewTurn("Front")), "fitted again");

    // T, then a drag: the front view turns into the bird's eye view, entered at its own
    // angles, one degree a pixel, about the point it looks at.
    f = Fitted(f.window, ViewTurn("Front"));
    session.Key("t");
    const Point from = f.window.ClientPoint(f.window.client.Width() / 2, f.window.client.Height() / 2);
    const Point to{from.x + 25, from.y + 15};
    session.Drag(from, to, 1, 6);
    const journey::Window turned = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Bird's Eye] model");
    EXPECT_EQ(f.window.handle, turned.handle);
    {
        // The view depth it turns about: the mean depth of the points the bird's eye view
        // shows inside the view when it is entered, with the front view's pan and zoom.
        const Turn entered = ViewTurn("Bird's Eye");
        View first = f;
        first.turn = entered;
        double depth = 0;
        int inside = 0;
        for (const P3& p : kModel) {
            const Point at = first.projection.ToPixel(static_cast<float>(entered.Apply(p).x),
                                                      static_cast<float>(entered.Apply(p).y));
            const journey::ViewProjection& v = first.projection;
            if (at.x <= v.left || at.x >= v.right || at.y <= v.top || at.y >= v.bottom) continue;
            depth += entered.Apply(p).z;
            ++inside;
        }
        if (inside) depth /= inside;
        const Turn ended = FromAngles(30 + (to.y - from.y), 0 + (to.x - from.x), 30);
        // The looked-at point, in the model: where the bird's eye view first saw it.
        const P3 centre = entered.Transposed().Apply(P3{-f.projection.panX, -f.projection.panY, depth});
        const P3 seen = ended.Apply(centre);
        f.turn = ended;
        f.projection.panX = static_cast<float>(-seen.x);
        f.projection.panY = static_cast<float>(-seen.y);
    }
    shot = session.SettledScreenshot("turned");
    ExpectBoxes(shot, f, "turned to the bird's eye");

    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
