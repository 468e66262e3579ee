// Journeys through the Sculpture view's guides, grid, zoom, templates and plug-ins: a guide
// marker dragged out of the ruler lands where the mouse let go; the grid (Shift+End) lies on
// the multiples of its spacing; five drags of the Zoom tool across the view from its left
// edge, each zooming hundreds of times in, leave the program answering (the File menu opens,
// Escape closes it, a drag zooms back out onto the grid); the Graphics Assistance dialog
// offers the two plug-ins that lie beside the program; a scene saved with its Direction view
// zoomed and panned past any use opens and answers; a template picture chosen in Template
// List shows behind the model, and while a pan runs the model's points show their dots; the
// segment saved names the picture relative to its folder, where a segment reopened finds it,
// and a segment naming a device as its template says so and opens without a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

constexpr int kRuler = 5;  // the ruler strips along the view's top and left edges
const journey::Rgb kGrey{128, 128, 128};

// The middle of the red three-by-three box (its eight outer pixels red) within `slack` pixels
// of p; (-1, -1) when there is none.
journey::Point RedBoxCentre(const journey::Image& shot, journey::Point p, int slack) {
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx) {
            const journey::Point c{p.x + dx, p.y + dy};
            bool box = true;
            for (int y = -1; y <= 1 && box; ++y)
                for (int x = -1; x <= 1 && box; ++x)
                    if (x || y) box = shot.At(c.x + x, c.y + y) == journey::kRed;
            if (box) return c;
        }
    return journey::Point{-1, -1};
}

// The rotoscope block of a segment file's lines: "ROTOSCOPES" and its six entries (empty
// when the file has none).
std::vector<std::string> TemplateBlock(const std::vector<std::string>& lines) {
    const auto start = std::find(lines.begin(), lines.end(), "ROTOSCOPES");
    if (start == lines.end()) return {};
    std::vector<std::string> block{*start};
    auto at = start + 1;
    for (int view = 0; view < 6 && at != lines.end(); ++view) {
        const int entry = *at == "norotoscope" ? 1 : 3;
        for (int i = 0; i < entry && at != lines.end(); ++i) block.push_back(*at++);
    }
    return block;
}

// The Sculpture grid of 20 units in the view: grey on the lines through x = 40 and -40 and
// y = 40 and -40, black halfway between them; points on the guide line at client column
// `guide` (drawn over the grid) are passed over.
void ExpectGrid(const journey::Image& shot, const journey::Window& window, const journey::ViewProjection& view,
                int guide) {
    const struct {
        float x, y;
        journey::Rgb colour;
    } points[] = {{40, 10, kGrey},  {-40, 10, kGrey},  {50, 40, kGrey},
                  {-30, -40, kGrey}, {50, 50, journey::kBlack}, {-30, -30, journey::kBlack}};
    for (const auto& p : points) {
        const journey::Point at = view.ToScreen(window, p.x, p.y);
        if (std::abs(at.x - window.ClientPoint(guide, 0).x) <= 2) continue;
        EXPECT_EQ(p.colour, shot.At(at)) << p.x << ", " << p.y << ": " << shot.Describe(at);
    }
}

TEST(ViewsJourney, GuideMarkerGridZoomDragsThePlugInsAndAFarViewOpened) {
    journey::Session session;
    // A new scene's Direction window, saved in the Top view zoomed 1e10 times and panned
    // 1e12 units each way.
    session.CopyToWork(std::string(KX_TEST_DATA) + "/far_view.cho", "far_view.cho");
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

    // Shift+End: the grid, grey lines through every multiple of 20 units of the new segment's
    // view (one pixel a unit, no pan), nothing between them.
    session.Key("shift+End");
    journey::ViewProjection grid = journey::ViewProjection::ForClient(view.client.Width(), view.client.Height(), true);
    ExpectGrid(session.SettledScreenshot("grid"), view, grid, 140);

    // Five drags of the Zoom tool from the view's left edge across it: each would zoom in
    // hundreds of times; the zoom stops at its largest, and the program goes on answering.
    for (int i = 0; i < 5; ++i) {
        session.Key("z");
        session.Drag(view.ClientPoint(grid.left + 1, midRow), view.ClientPoint(grid.right - 10, midRow));
        session.Sync();
    }
    session.SettledScreenshot("zoomed");
    const journey::PopupMenu file = session.OpenMenuByMouse("File");
    bool newSegment = false;
    for (const journey::MenuItem& item : file.items) newSegment = newSegment || item.Label() == "New Segment";
    EXPECT_TRUE(newSegment);
    session.Key("Escape");
    session.Sync();
    EXPECT_TRUE(session.OpenPopups().empty());
    // The menu bar may keep the keys until a second Escape.
    if (session.State().InMenu()) session.Key("Escape");
    // A drag back toward the left edge, from 256 pixels to 2 of it: the zoom of 10000 goes to
    // 10000 / 128^2, and the grid shows again where that zoom puts it.
    session.Key("z");
    session.Drag(view.ClientPoint(grid.left + 256, midRow), view.ClientPoint(grid.left + 2, midRow));
    grid.scale = 10000.0f * (2.0f / 256.0f) * (2.0f / 256.0f);
    ExpectGrid(session.SettledScreenshot("zoomed_out"), view, grid, 140);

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

    // A scene whose Direction window was saved zoomed 1e10 times and panned 1e12 units (its
    // grid once took the program down on opening): Ctrl+O opens it, and the window answers
    // the keypad's 2 with the Front view.
    session.Key("ctrl+o");
    session.AnswerFileDialog("Open Choreography", "C:\\work\\far_view.cho");
    // The guide marker made the new segment a change of its own: it is not kept.
    EXPECT_TRUE(journey::AnswerMessage(session, "Segment: [untitled] Has Changed.", "&No"));
    const journey::Window direction = session.WaitForWindow("MdiDirectClass", "DIRECTION: [Top] far_view");
    ASSERT_TRUE(direction.Valid());
    session.SettledScreenshot("far_view");
    session.Key("KP_2");
    EXPECT_TRUE(session.WaitForWindow("MdiDirectClass", "DIRECTION: [Front] far_view", 5000).Valid());
}

TEST(ViewsJourney, TemplatePictureBehindTheViewAndThePointsDotsWhileAPanRuns) {
    journey::Session session;
    session.CopyToWork(std::string(KX_TEST_DATA) + "/red_green.tga", "red_green.tga");
    // One square patch from (0, 0) to (10, 10), spanned by four splines.
    session.CopyToWork(std::string(KX_TEST_DATA) + "/one_patch.seg", "one_patch.seg");
    session.StartProgram();
    const journey::Window sculpt = journey::OpenSegmentByKeys(session, "one_patch.seg");
    const journey::ViewProjection view = journey::ViewProjection::Fitted(sculpt, 0, 0, 10, 10);
    auto screen = [&](float x, float y) { return view.ToScreen(sculpt, x, y); };

    // Windows > Template List..., Browse to the picture, Close: the 8 x 4 picture, red on
    // the left and green on the right, lies behind the front view, centred on the model's
    // origin, each of its pixels `scale` window pixels wide.
    EXPECT_TRUE(journey::ChooseTemplateByMenu(session, "red_green.tga"));
    const journey::Image shot = session.SettledScreenshot("template");
    const journey::Point origin = screen(0, 0);
    const int quarter = static_cast<int>(8 * view.scale) / 4;
    const journey::Point red{origin.x - quarter, origin.y - quarter / 2};
    const journey::Point green{origin.x + quarter, origin.y - quarter / 2};
    EXPECT_EQ(journey::kRed, shot.At(red)) << shot.Describe(red);
    EXPECT_EQ(journey::kGreen, shot.At(green)) << shot.Describe(green);
    const journey::Point beside{origin.x - 2 * quarter - 4, origin.y};
    EXPECT_EQ(journey::kBlack, shot.At(beside)) << shot.Describe(beside);

    // The Move tool (M): while its drag runs, the points show a red dot inside their boxes,
    // where the white curves run through them; let go, the curves show there again.
    session.Key("m");
    const journey::Point press = screen(5, 5);
    session.MouseDown(press);
    session.MoveTo(journey::Point{press.x + 10, press.y + 6});
    session.MoveTo(journey::Point{press.x + 20, press.y + 12});
    const journey::Image dragging = session.SettledScreenshot("dots");
    std::vector<journey::Point> centres;
    for (const auto& corner : {std::make_pair(10.0f, 10.0f), std::make_pair(0.0f, 10.0f), std::make_pair(10.0f, 0.0f)}) {
        const journey::Point before = screen(corner.first, corner.second);
        const journey::Point moved{before.x + 20, before.y + 12};
        const journey::Point centre = RedBoxCentre(dragging, moved, 3);
        ASSERT_GE(centre.x, 0) << dragging.Describe(moved, 4);
        EXPECT_EQ(journey::kRed, dragging.At(centre)) << dragging.Describe(centre);
        centres.push_back(centre);
    }
    session.MouseUp();
    const journey::Image dropped = session.SettledScreenshot("dropped");
    for (const journey::Point& centre : centres) EXPECT_EQ(journey::kWhite, dropped.At(centre)) << dropped.Describe(centre);

    // Ctrl+S: the segment keeps its template's picture by the name relative to its folder.
    session.Key("ctrl+s");
    session.Sync();
    std::vector<std::string> block;
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            block = TemplateBlock(journey::ReadFileLines(session.WorkFile("one_patch.seg")));
            return !block.empty();
        },
        5000));
    ASSERT_NE(std::find(block.begin(), block.end(), "red_green.tga"), block.end());

    // Segments of C:\work that name their template "red_green.tga" and "COM1", their model
    // as the picture was chosen on. The bare name is the picture beside the segment, not one
    // of the folder the program runs in: it shows behind the view.
    std::string fixture = journey::ReadFileBytes(std::string(KX_TEST_DATA) + "/one_patch.seg");
    const std::string none = "NOROTOSCOPES\n";
    ASSERT_NE(fixture.find(none), std::string::npos);
    std::string rotoscopes;
    for (const std::string& line : block) rotoscopes += line + "\n";
    for (const auto& [name, picture] : {std::make_pair("bare_template.seg", "red_green.tga"),
                                        std::make_pair("device_template.seg", "COM1")}) {
        std::string text = fixture;
        std::string withPicture = rotoscopes;
        withPicture.replace(withPicture.find("red_green.tga"), 13, picture);
        text.replace(text.find(none), none.size(), withPicture);
        std::ofstream(session.WorkFile(name), std::ios::binary) << text;
    }
    const journey::Window bare = journey::OpenSegmentByKeys(session, "bare_template.seg");
    ASSERT_TRUE(bare.Valid());
    const journey::Image reopened = session.SettledScreenshot("bare_template");
    EXPECT_EQ(journey::kRed, reopened.At(red)) << reopened.Describe(red);
    EXPECT_EQ(journey::kGreen, reopened.At(green)) << reopened.Describe(green);

    // A device named as the template is refused with a message naming it; the segment opens
    // with no picture behind its view.
    session.ChooseMenuByKeys({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", session.WorkFileWindows("device_template.seg"));
    EXPECT_TRUE(journey::AnswerMessage(session, "name devices, not files", "OK"));
    const journey::Window device = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] device_template");
    ASSERT_TRUE(device.Valid());
    const journey::Image refused = session.SettledScreenshot("device_template");
    EXPECT_EQ(journey::kBlack, refused.At(red)) << refused.Describe(red);
    EXPECT_EQ(journey::kBlack, refused.At(green)) << refused.Describe(green);
}

}  // namespace
