// Seeing a figure shaded: a figure of two plates opened in the Character window is drawn
// shaded by the Preview tool (the TopBar's Quick button, then a click), shows its lines
// again on the next redraw, is shaded for good with quick lock (Ctrl+Q), and is turned into
// the bird's eye view with the Turn tool and the mouse; each screenshot shows the shaded
// plates where the test's own projection of the posed figure says, and nothing where it
// says there is nothing. Drawn by the board plug-in instead, the figure is shaded by the
// board and turned with the mouse the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "testing/journey/graphics_assist_steps.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"
#include "testing/journey/shaded_checks.h"

namespace {

using journey::BlackAt;
using journey::P3;
using journey::Point;
using journey::ShadedAt;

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

// The plates' figure opened from the File menu in a Character window, its front view.
struct PlatesWindow {
    journey::Window w;
    journey::ViewProjection front;
    Point At(const P3& p) const { return front.ToScreen(w, p.x, p.y); }
};

PlatesWindow OpenPlates(journey::Session& session) {
    session.CopyToWork(std::string(KX_TEST_DATA) + "/figures/parts/plate.seg", "plates/plate.seg");
    session.StartProgram();
    session.WaitForWindow("MdiDirectClass");
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\plates\\plates.fig");
    PlatesWindow p;
    p.w = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] plates");
    // The front view fitted to the pivots and the plates' boxes, as the window fits a figure.
    p.front = journey::ViewProjection::ForClient(p.w.client.Width(), p.w.client.Height(), true);
    p.front.FitBox(0, -100, 40, 30);
    return p;
}

// T, then a drag 30 pixels down from `from`: the Turn tool takes the view into the bird's eye
// and turns it about the mean depth of the pivots it shows (TurnedFrontView); the turned
// plates are shaded where the turned view puts them, and nothing is off them.
journey::TurnedFrontView TurnAndCheck(journey::Session& session, const PlatesWindow& p, const char* what) {
    session.Key("t");
    const Point from = p.At(kEmpty[0]);
    session.Drag(from, Point{from.x, from.y + 30});
    const journey::Image turned = session.SettledScreenshot(what);
    const journey::TurnedFrontView turnedView(p.front, {kPivots[0], kPivots[1]}, 30);
    EXPECT_TRUE(turnedView.Valid());
    for (const P3& q : InsidePoints()) EXPECT_TRUE(ShadedAt(turned, turnedView.ToScreen(p.w, q), what));
    for (const P3& q : kEmpty) {
        const Point e = turnedView.ToScreen(p.w, q);
        if (p.w.client.Contains(e)) {
            EXPECT_TRUE(BlackAt(turned, e, what)) << "off the plates";
        }
    }
    return turnedView;
}

TEST(FigureShadingJourney, AFigureIsShadedByThePreviewToolAndQuickLockAndTurnedWithTheMouse) {
    journey::Options options;
    options.files["plates/plates.fig"] = kPlatesFigure;
    journey::Session session(options);
    const PlatesWindow plates = OpenPlates(session);
    const journey::Window& w = plates.w;
    auto at = [&](const P3& p) { return plates.At(p); };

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

    const journey::TurnedFrontView turnedView = TurnAndCheck(session, plates, "turned");
    auto turnedAt = [&](const P3& p) { return turnedView.ToScreen(w, p); };

    // Ctrl+Q again: back to the lines, still turned.
    session.Key("ctrl+q");
    EXPECT_TRUE(BlackAt(session.SettledScreenshot("unlocked"), turnedAt(InsidePoints()[0]), "unlocked"));
    journey::ExitWithoutSaving(session);
}

TEST(FigureShadingJourney, AFigureDrawnByTheBoardIsTurnedWithTheMouse) {
    journey::Options options;
    options.files["plates/plates.fig"] = kPlatesFigure;
    journey::Session session(options);
    const PlatesWindow plates = OpenPlates(session);
    journey::ChooseGraphicsAssistance(session, "boardassist",
                                      {journey::kGraphicsAssistUseBox, journey::kGraphicsAssistPatchesBox});
    const journey::Image board = session.SettledScreenshot("board");
    for (const P3& p : InsidePoints()) EXPECT_TRUE(ShadedAt(board, plates.At(p), "board"));
    for (const P3& p : kEmpty) EXPECT_TRUE(BlackAt(board, plates.At(p), "board"));
    // The board draws the plates it keeps while the view turns.
    TurnAndCheck(session, plates, "board_turned");
    journey::ExitWithoutSaving(session);
}

}  // namespace
