// Seeing the work shaded: a dome of four patches opened in the Sculpture window is drawn
// shaded by the Preview tool (the TopBar's Quick button, then a click), shows its lines again
// after Escape, is shaded for good with quick lock (Ctrl+Q), and is turned into the bird's
// eye view with the Turn tool and the mouse; each screenshot shows the shaded patches where the test's own
// projection of the model says, and nothing where it says there is nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "modelling/journeys/dome_points.h"
#include "testing/journey/journey.h"
#include "testing/journey/shaded_checks.h"

namespace {

using journey::BlackAt;
using journey::P3;
using journey::Point;
using journey::ShadedAt;

// The dome of dome.seg and points inside it.
constexpr const P3 (&kLattice)[9] = journey::kDomeLattice;
constexpr P3 kMiddle = journey::kDomeMiddle;
std::vector<P3> InsidePoints() { return journey::DomeInsidePoints(); }

TEST(PreviewJourney, ADomeIsShadedByThePreviewToolAndQuickLockAndTurnedWithTheMouse) {
    journey::Session session;
    session.CopyToWork(std::string(KX_TEST_DATA) + "/dome.seg", "dome.seg");
    session.StartProgram();
    session.WaitForWindow("MdiDirectClass");
    session.ChooseMenuByMouse({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", "C:\\work\\dome.seg");
    const journey::Window sculpt = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] dome");
    // The front view as the test works it out: fitted to the points' box, x and y as they are.
    journey::ViewProjection front =
        journey::ViewProjection::ForClient(sculpt.client.Width(), sculpt.client.Height(), true);
    front.FitBox(0, 0, 60, 60);
    auto frontPixel = [&](float x, float y) { return front.ToScreen(sculpt, x, y); };

    // The lines: inside a patch there is nothing but the black of the view.
    const journey::Image lines = session.SettledScreenshot("lines");
    EXPECT_TRUE(BlackAt(lines, frontPixel(15, 15), "lines"));

    // The TopBar's Quick button (the Preview tool), then a click in the view: the whole
    // view as a quick render.
    journey::Window quick;
    for (const journey::Window& w : session.Windows())
        if (w.id == 10245 && w.className.rfind("DrawButtonClass", 0) == 0) quick = w;
    ASSERT_TRUE(quick.Valid()) << "no Quick button on the TopBar";
    session.Click(quick.rect.Center());
    session.MoveTo(frontPixel(30, 30));
    session.Sync();
    EXPECT_EQ("L-Click to Preview entire window, R-Click and drag for area.", session.StatusText());
    session.Click(frontPixel(30, 30));
    const journey::Image preview = session.SettledScreenshot("preview_tool");
    for (const P3& p : InsidePoints()) EXPECT_TRUE(ShadedAt(preview, frontPixel(p.x, p.y), "preview tool"));
    // Outside the dome's square, black; lit most where it faces the eye (and the light).
    EXPECT_TRUE(BlackAt(preview, frontPixel(-2, 30), "preview tool"));
    EXPECT_TRUE(BlackAt(preview, frontPixel(62, 30), "preview tool"));
    EXPECT_GT(preview.At(frontPixel(30, 30)).r, preview.At(frontPixel(4, 4)).r + 4);

    // Escape: Edit mode and the lines again.
    session.Key("Escape");
    EXPECT_TRUE(BlackAt(session.SettledScreenshot("edit_again"), frontPixel(15, 15), "edit mode"));

    // Ctrl+Q: quick lock, every redraw shaded.
    session.Key("ctrl+q");
    const journey::Image locked = session.SettledScreenshot("quick_lock");
    for (const P3& p : InsidePoints()) EXPECT_TRUE(ShadedAt(locked, frontPixel(p.x, p.y), "quick lock"));
    EXPECT_TRUE(ShadedAt(locked, frontPixel(30, 57), "quick lock, near the top edge"));
    EXPECT_TRUE(ShadedAt(locked, frontPixel(30, 3), "quick lock, near the bottom edge"));

    // T, then a drag 30 pixels down: the Turn tool takes the view into the bird's eye and
    // turns it about the mean depth of the points it shows (TurnedFrontView).
    session.Key("t");
    const Point from = frontPixel(30, 30);
    session.Drag(from, Point{from.x, from.y + 30});
    const journey::Image turned = session.SettledScreenshot("turned");
    const journey::TurnedFrontView turnedView(front, std::vector<P3>(std::begin(kLattice), std::end(kLattice)), 30);
    ASSERT_TRUE(turnedView.Valid());
    auto turnedPixel = [&](const P3& p) { return turnedView.ToScreen(sculpt, p); };
    // Black where the front view showed an edge that the turn moved out of the way.
    const journey::Rect box = journey::CheckTurnedDome(turned, front, turnedView, sculpt, "turned");
    const int left = box.left, right = box.right, top = box.top, bottom = box.bottom;
    EXPECT_TRUE(ShadedAt(turned, turnedPixel(kMiddle), "turned, the middle"));
    const int midY = (top + bottom) / 2, midX = (left + right) / 2;
    for (const Point out : {Point{right + 8, midY}, Point{left - 8, midY}, Point{midX, top - 8}, Point{midX, bottom + 8}}) {
        if (sculpt.client.Contains(out) && out.y > sculpt.client.top + 6) {
            EXPECT_TRUE(BlackAt(turned, out, "turned, outside the dome"));
        }
    }

    // Ctrl+Q again: back to the lines, still turned.
    session.Key("ctrl+q");
    EXPECT_TRUE(BlackAt(session.SettledScreenshot("unlocked"), turnedPixel({15, 15, 9}), "unlocked"));
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
