// Seeing a figure shaded: a figure of two plates opened in the Character window is drawn
// shaded by the Preview tool (the TopBar's Quick button, then a click), shows its lines
// again on the next redraw, is shaded for good with quick lock (Ctrl+Q), and is turned into
// the bird's eye view with the Turn tool and the mouse; each screenshot shows the shaded
// plates where the test's own projection of the posed figure says, and nothing where it
// says there is nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "testing/journey/journey.h"

namespace {

using journey::Point;

struct P3 {
    float x, y, z;
};

// Two segments of one plate each (tests/data/figures/parts/plate.seg: one patch from (0, 0)
// to (40, 30) on z = 0): the body at the origin, the leg 100 below it; tall and narrow, so
// the fitted view leaves the panels at the screen's right edge clear of it.
const char kPlatesFigure[] =
    "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n"
    "plate.seg\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 1\n"
    "plate.seg\n2\n0 -100 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 0\n";
const P3 kPivots[2] = {{0, 0, 0}, {0, -100, 0}};

// Points inside each plate: its middle and 70% of the way from the middle to each corner.
std::vector<P3> InsidePoints() {
    std::vector<P3> out;
    for (const P3& pivot : kPivots) {
        const P3 mid{pivot.x + 20, pivot.y + 15, 0};
        out.push_back(mid);
        for (const P3 c : {P3{0, 0, 0}, P3{40, 0, 0}, P3{40, 30, 0}, P3{0, 30, 0}})
            out.push_back({mid.x + 0.7f * (pivot.x + c.x - mid.x), mid.y + 0.7f * (pivot.y + c.y - mid.y), 0});
    }
    return out;
}
// Points well away from both plates: between them, beside them.
const P3 kEmpty[] = {{20, -35, 0}, {-25, 15, 0}, {65, -85, 0}};

bool Shaded(const journey::Rgb& c) {
    return c.r == c.g && c.g == c.b && c.r > 4 && c.r < 250;
}
::testing::AssertionResult ShadedAt(const journey::Image& shot, Point p, const char* what) {
    if (Shaded(shot.At(p))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": not shaded at (" << p.x << ", " << p.y << ")\n"
                                         << shot.Describe(p);
}
::testing::AssertionResult BlackAt(const journey::Image& shot, Point p, const char* what) {
    if (shot.At(p) == journey::kBlack) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": not black at (" << p.x << ", " << p.y << ")\n"
                                         << shot.Describe(p);
}

// A turn as the views make it from three angles in degrees: about x by the first, about z
// by the second and about y by the third, the turn about y first.
struct Turn {
    double m[3][3];
    P3 Apply(const P3& p) const {
        return P3{static_cast<float>(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z),
                  static_cast<float>(m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z),
                  static_cast<float>(m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z)};
    }
    Turn Transposed() const {
        Turn t{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) t.m[r][c] = m[c][r];
        return t;
    }
};
Turn FromAngles(double x, double y, double z) {
    const double k = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(x * k), sa = std::sin(x * k), cb = std::cos(y * k), sb = std::sin(y * k),
                 cc = std::cos(z * k), sc = std::sin(z * k);
    return Turn{{{cc * cb, -sb, cb * sc},
                 {sa * sc + cc * sb * ca, cb * ca, sb * ca * sc - cc * sa},
                 {sb * sa * cc - ca * sc, sa * cb, sb * sa * sc + ca * cc}}};
}

TEST(FigureShadingJourney, AFigureIsShadedByThePreviewToolAndQuickLockAndTurnedWithTheMouse) {
    journey::Options options;
    options.files["plates/plates.fig"] = kPlatesFigure;
    journey::Session session(options);
    session.CopyToWork(std::string(KX_TEST_DATA) + "/figures/parts/plate.seg", "plates/plate.seg");
    session.StartProgram();
    session.WaitForWindow("MdiDirectClass");
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\plates\\plates.fig");
    const journey::Window w = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] plates");
    // The front view fitted to the pivots and the plates' boxes, as the window fits a figure.
    journey::ViewProjection front = journey::ViewProjection::ForClient(w.client.Width(), w.client.Height(), true);
    front.FitBox(0, -100, 40, 30);
    auto at = [&](const P3& p) { return front.ToScreen(w, p.x, p.y); };

    // The lines: inside a plate there is nothing but the black of the view.
    const journey::Image lines = session.SettledScreenshot("lines");
    EXPECT_TRUE(BlackAt(lines, at(InsidePoints()[0]), "lines"));

    // The TopBar's Quick button (the Preview tool), then a click in the view: the whole
    // view as a quick render, and the window back in its Edit tool.
    journey::Window quick;
    for (const journey::Window& b : session.Windows())
        if (b.id == 10517 && b.className.rfind("DrawButtonClass", 0) == 0) quick = b;
    ASSERT_TRUE(quick.Valid()) << "no Quick button on the TopBar";
    session.Click(quick.rect.Center());
    session.MoveTo(at(kEmpty[0]));
    session.Sync();
    EXPECT_EQ("L-Click to Preview entire window, R-Click and drag for area.", session.StatusText());
    session.Click(at(kEmpty[0]));
    const journey::Image preview = session.SettledScreenshot("preview_tool");
    for (const P3& p : InsidePoints()) EXPECT_TRUE(ShadedAt(preview, at(p), "preview tool"));
    for (const P3& p : kEmpty) EXPECT_TRUE(BlackAt(preview, at(p), "preview tool"));

    // Ctrl+Q: quick lock, every redraw shaded.
    session.Key("ctrl+q");
    const journey::Image locked = session.SettledScreenshot("quick_lock");
    for (const P3& p : InsidePoints()) EXPECT_TRUE(ShadedAt(locked, at(p), "quick lock"));
    for (const P3& p : kEmpty) EXPECT_TRUE(BlackAt(locked, at(p), "quick lock"));

    // T, then a drag 30 pixels down: the Turn tool takes the view into the bird's eye at its
    // own angles (30, 0, 30 until turned), looking at the same place, then turns it a degree
    // a pixel about the point it looks at: (-pan x, -pan y) at the mean depth of the pivots
    // the view shows.
    session.Key("t");
    const Point from = at(kEmpty[0]);
    session.Drag(from, Point{from.x, from.y + 30});
    const journey::Image turned = session.SettledScreenshot("turned");
    const Turn birdsEye = FromAngles(30, 0, 30), after = FromAngles(60, 0, 30);
    float depthSum = 0;
    int counted = 0;
    for (const P3& pivot : kPivots) {
        const P3 q = birdsEye.Apply(pivot);
        const Point p = front.ToPixel(q.x, q.y);
        if (p.x <= front.left || p.x >= front.right || p.y <= front.top || p.y >= front.bottom) continue;
        depthSum += q.z;
        ++counted;
    }
    ASSERT_GT(counted, 0);
    const P3 about = birdsEye.Transposed().Apply(P3{-front.panX, -front.panY, depthSum / counted});
    journey::ViewProjection turnedView = front;
    turnedView.panX = turnedView.panY = 0;
    auto turnedAt = [&](const P3& p) {
        const P3 q = after.Apply(P3{p.x - about.x, p.y - about.y, p.z - about.z});
        const Point v = turnedView.ToPixel(q.x, q.y);
        return w.ClientPoint(v.x, v.y);
    };
    for (const P3& p : InsidePoints()) EXPECT_TRUE(ShadedAt(turned, turnedAt(p), "turned"));
    for (const P3& p : kEmpty) {
        const Point e = turnedAt(p);
        if (w.client.Contains(e)) {
            EXPECT_TRUE(BlackAt(turned, e, "turned, off the plates"));
        }
    }

    // Ctrl+Q again: back to the lines, still turned.
    session.Key("ctrl+q");
    EXPECT_TRUE(BlackAt(session.SettledScreenshot("unlocked"), turnedAt(InsidePoints()[0]), "unlocked"));
    session.ChooseMenuByMouse({"File", "Exit"});
    journey::Window question;
    journey::WaitUntil(
        [&] {
            question = session.FindWindow("#32770");
            return question.Valid() || session.WaitForProgramExit(0);
        },
        15000, 100);
    if (question.Valid()) session.ClickButton(question, "No");
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
