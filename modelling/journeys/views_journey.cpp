// Journeys through the Sculpture view's guides and plug-ins: a guide marker dragged out of
// the ruler lands where the mouse let go and stays with the segment; the Graphics
// Assistance dialog offers the two plug-ins that lie beside the program.
#include <gtest/gtest.h>

#include "testing/journey/journey.h"

namespace {

constexpr int kRuler = 5;  // the ruler strips along the view's top and left edges

TEST(ViewsJourney, GuideMarkerDraggedFromTheRulerAndThePlugInsOffered) {
    journey::Session session;
    session.StartProgram();
    session.ChooseMenuByMouse({"File", "New Segment"});
    const journey::Window view = session.WaitForWindow("MdiSculptClass");

    // Pressed in the top ruler at column 60, let go at column 140: one vertical guide, an
    // XOR line over the black view at column 140 and none at 60.
    session.Drag(view.ClientPoint(60, 2), view.ClientPoint(140, 2));
    const journey::Image shot = session.SettledScreenshot("marker");
    const int midRow = (view.client.bottom - view.client.top) / 2;
    const journey::Point line = view.ClientPoint(140, midRow);
    EXPECT_EQ(journey::kWhite, shot.At(line)) << shot.Describe(line);
    const journey::Point before = view.ClientPoint(60, midRow);
    EXPECT_NE(journey::kWhite, shot.At(before)) << shot.Describe(before);
    // The ruler itself is drawn in the button face colour beside the tick.
    const journey::Point ruler = view.ClientPoint(300, 1);
    EXPECT_NE(journey::kBlack, shot.At(ruler)) << shot.Describe(ruler);
    EXPECT_LT(ruler.y, view.client.top + kRuler);

    // Global Preferences, then Graphics Assistance: after "None" the list holds the two
    // plug-ins of the program's folder.
    session.Key("ctrl+g");
    const journey::Window global = session.WaitForDialog("Global Preferences");
    session.ClickButton(global, "&Graphics Assistance...");
    const journey::Window assist = session.WaitForDialog("Graphics Assistance");
    const journey::Window drivers = session.Control(assist, 11296);
    ASSERT_TRUE(drivers.Valid());
    session.Click(journey::Point{drivers.rect.left + 10, drivers.rect.top + (drivers.rect.bottom - drivers.rect.top) / 2});
    session.Key("Escape");
    std::vector<std::string> offered;
    for (int i = 0; i < 3; ++i) {
        offered.push_back(session.Text(drivers));
        session.Key("Down");
        session.Sync();
    }
    EXPECT_EQ((std::vector<std::string>{"None", "boardassist", "opengl"}), offered);
    session.SettledScreenshot("graphics_assistance");
    session.ClickButton(assist, "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(assist, 5000));
    session.ClickButton(global, "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(global, 5000));
}

}  // namespace
