// The Character window as a user meets it: a figure opened from the File menu shows its
// segments with their pivot crosses and the current segment in red where the fitted front
// view puts them; a segment chosen by clicking its pivot, turned by a drag of the Rotate
// tool, scaled by a value typed into the Info panel, a segment added from a file through
// the Add Segment dialog's Browse button; the figure saved and opened again in a fresh run,
// drawn as it was left; its window kept in a choreography and opened again with it. The
// Material window's preview in a Character view follows the colour typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "resources/material_ids.h"
#include "testing/journey/journey.h"
#include "testing/journey/program_exit.h"

namespace {

using journey::ReadFileBytes;

using journey::Point;

// The pens of the figure windows: segments cyan, the current one red, its subtree magenta,
// pivot crosses white.
constexpr journey::Rgb kCyan{0, 255, 255};
constexpr journey::Rgb kMagenta{255, 0, 255};

// Three ghosts (boxes from -10 to 10 about their pivots): the body at the origin, the arm
// 100 to its left, the leg 150 below; the figure is tall and narrow, so the fitted view
// leaves the panels at the screen's right edge clear of it.
const char kWalkerFigure[] =
    "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n"
    "ghost0\n2\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 1\n"
    "ghost1\n2\n-100 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n1 0\n"
    "ghost2\n2\n0 -150 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 0\n";

// A segment of one straight spline from (-20, 0, 0) to (20, 0, 0).
const char kHandSegment[] =
    "SCUL 4 0 1 0 0 0\n0\n-20 0 0 20 0 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n"
    "1\n2\n1 0 1\n-20 0 0\n0\n0\n0 0 2\n20 0 0\n0\n0\n";

// One segment record of a figure file as written: its name, draw mode, offset, scale, the
// angles (roll, longitude, latitude), the COG angles, the limits, and whether a sibling
// and children follow.
struct SegmentRecord {
    std::string name;
    float offset[3] = {}, scale[3] = {}, angles[3] = {};
    int sibling = 0, child = 0;
};

// Reads the segment records of a figure file here, from its text: after the header, the
// number line and the empty marker and template blocks, eight lines a segment.
std::vector<SegmentRecord> ReadFigureRecords(const std::string& path, std::string* error) {
    const std::vector<std::string> lines = journey::ReadFileLines(path);
    std::vector<SegmentRecord> records;
    if (lines.size() < 4 || lines[0].rfind("FIGU 6 ", 0) != 0 || lines[2] != "NOMARKERS" ||
        lines[3] != "NOROTOSCOPES") {
        *error = "not a figure file without guides: " + path;
        return records;
    }
    for (size_t at = 4; at + 8 <= lines.size(); at += 8) {
        SegmentRecord r;
        r.name = lines[at];
        std::sscanf(lines[at + 2].c_str(), "%f %f %f", &r.offset[0], &r.offset[1], &r.offset[2]);
        std::sscanf(lines[at + 3].c_str(), "%f %f %f", &r.scale[0], &r.scale[1], &r.scale[2]);
        std::sscanf(lines[at + 4].c_str(), "%f %f %f", &r.angles[0], &r.angles[1], &r.angles[2]);
        std::sscanf(lines[at + 7].c_str(), "%d %d", &r.sibling, &r.child);
        records.push_back(r);
    }
    return records;
}

// The window states at the end of a choreography file: from the first
// state of a Character window (kind 4) on.
std::string CharacterWindowStates(const std::string& choreography) {
    // The Direction window's state (kind 3) may come first; the Character window's is kind 4.
    const size_t at = choreography.find("\n4\n0 ");
    return at == std::string::npos ? std::string() : choreography.substr(at);
}

// True when a pixel of the colour lies within `slack` pixels of p (lines are drawn with
// the view's own rounding, which may differ from the test's by a pixel).
::testing::AssertionResult ColourNear(const journey::Image& shot, Point p, journey::Rgb colour, int slack = 1) {
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx)
            if (shot.At(p.x + dx, p.y + dy) == colour) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no " << journey::ToString(colour) << " near " << p.x << "," << p.y
                                         << ":\n" << shot.Describe(p);
}

// The white cross the view draws on a pivot: two pixels out on each side.
::testing::AssertionResult PivotCrossNear(const journey::Image& shot, Point p) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const Point c{p.x + dx, p.y + dy};
            if (shot.At(c) == journey::kWhite && shot.At(c.x - 2, c.y) == journey::kWhite &&
                shot.At(c.x + 2, c.y) == journey::kWhite && shot.At(c.x, c.y - 2) == journey::kWhite &&
                shot.At(c.x, c.y + 2) == journey::kWhite)
                return ::testing::AssertionSuccess();
        }
    return ::testing::AssertionFailure() << "no pivot cross near " << p.x << "," << p.y << ":\n" << shot.Describe(p);
}

// Opens C:\work\walker\walker.fig from the File menu and answers its Character window once
// the screen has settled.
journey::Window OpenWalker(journey::Session& session) {
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\walker\\walker.fig");
    const journey::Window w = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] walker");
    session.SettledScreenshot();
    return session.Refresh(w);
}

// The front view fitted to a box, as the window fits a figure it opens.
journey::ViewProjection FittedView(const journey::Window& w, float minX, float minY, float maxX, float maxY) {
    journey::ViewProjection view = journey::ViewProjection::ForClient(w.client.Width(), w.client.Height(), true);
    view.FitBox(minX, minY, maxX, maxY);
    return view;
}

// Clicks into a text box, replaces its text and leaves it with Return.
void ReplaceText(journey::Session& session, const journey::Window& box, const std::string& text) {
    session.Click(Point{box.rect.left + 4, (box.rect.top + box.rect.bottom) / 2});
    session.Key("End shift+Home BackSpace");
    session.Type(text);
    session.Key("Return");
}

// The file dialog the Add Segment dialog opens: the dialog of that caption with a file
// name box.
journey::Window WaitForFileDialog(journey::Session& session, const std::string& caption) {
    journey::Window found;
    journey::WaitUntil(
        [&] {
            for (const journey::Window& w : session.Windows())
                if (w.className == "#32770" && w.text.find(caption) != std::string::npos &&
                    session.Control(w, 1152).Valid()) {
                    found = w;
                    return true;
                }
            return false;
        },
        10000, 100);
    return found;
}

TEST(CharacterJourney, AFigureIsPickedTurnedScaledGivenASegmentFromAFileSavedAndReopened) {
    journey::Options options;
    options.files["walker/walker.fig"] = kWalkerFigure;
    options.files["walker/hand.seg"] = kHandSegment;
    journey::Session session(options);
    session.StartProgram();

    const journey::Window w = OpenWalker(session);
    // Fitted to every pivot and box corner: x from -110 to 10, y from -160 to 10.
    const journey::ViewProjection view = FittedView(w, -110, -160, 10, 10);
    auto at = [&](float x, float y) { return view.ToScreen(w, x, y); };
    // The body, the root, is current: red, the arm and the leg below it magenta, with
    // their pivot crosses.
    const journey::Image opened = session.SettledScreenshot("opened");
    EXPECT_TRUE(ColourNear(opened, at(-10, 5), journey::kRed)) << "body's left side";
    EXPECT_TRUE(ColourNear(opened, at(10, 5), journey::kRed)) << "body's right side";
    EXPECT_TRUE(ColourNear(opened, at(-110, 5), kMagenta)) << "arm's left side";
    EXPECT_TRUE(ColourNear(opened, at(10, -145), kMagenta)) << "leg's right side";
    EXPECT_TRUE(PivotCrossNear(opened, at(-100, 0))) << "arm's pivot";
    EXPECT_TRUE(PivotCrossNear(opened, at(0, -150))) << "leg's pivot";

    // A click near the arm's pivot makes it current: red; the body and the leg (not below
    // the arm) go back to cyan, the body shows its pivot cross.
    session.Click(at(-98, 2));
    const journey::Image picked = session.SettledScreenshot("arm_picked");
    EXPECT_TRUE(ColourNear(picked, at(-110, 5), journey::kRed)) << "arm's left side";
    EXPECT_TRUE(ColourNear(picked, at(-10, 5), kCyan)) << "body's left side";
    EXPECT_TRUE(ColourNear(picked, at(10, -145), kCyan)) << "leg's right side";
    EXPECT_TRUE(PivotCrossNear(picked, at(0, 0))) << "body's pivot";
    EXPECT_TRUE(PivotCrossNear(picked, at(0, -150))) << "leg's pivot";

    // R, then a drag 40 pixels up: half a degree a pixel raises the latitude by 20, a turn
    // about x. Seen from the front the box's top and bottom edges go from +-10 to
    // +-(10 cos 20 + 10 sin 20) and +-(10 cos 20 - 10 sin 20); its sides stay at x -110, -90.
    session.Key("r");
    const Point pivot = at(-100, 0);
    session.Drag(pivot, Point{pivot.x, pivot.y - 40}, 1, 10);
    const float rad = 20 * 3.14159265f / 180;
    const float outer = 10 * (std::cos(rad) + std::sin(rad)), inner = 10 * (std::cos(rad) - std::sin(rad));
    const journey::Image turned = session.SettledScreenshot("arm_turned");
    EXPECT_TRUE(ColourNear(turned, at(-95, outer), journey::kRed)) << "outer top edge";
    EXPECT_TRUE(ColourNear(turned, at(-95, inner), journey::kRed)) << "inner top edge";
    EXPECT_TRUE(ColourNear(turned, at(-95, -outer), journey::kRed)) << "outer bottom edge";
    EXPECT_FALSE(ColourNear(turned, at(-95, 10), journey::kRed, 0)) << "the top edge is no longer at 10";
    EXPECT_TRUE(ColourNear(turned, at(-110, 2), journey::kRed)) << "left side";

    // 150 typed into the Info panel's X scale: the arm's box reaches from -115 to -85.
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", "Info");
    const journey::Window scaleX = session.Control(info, 10543);
    ASSERT_TRUE(scaleX.Valid());
    ReplaceText(session, scaleX, "150");
    session.Sync();
    EXPECT_EQ("150.00", session.Text(scaleX));
    const journey::Image scaled = session.SettledScreenshot("arm_scaled");
    EXPECT_TRUE(ColourNear(scaled, at(-115, 2), journey::kRed)) << "left side after the scale";
    EXPECT_TRUE(ColourNear(scaled, at(-85, 2), journey::kRed)) << "right side after the scale";
    EXPECT_FALSE(ColourNear(scaled, at(-110, 2), journey::kRed, 0)) << "the left side is no longer at -110";

    // The leg picked by a click, then A: the Add Segment dialog; Browse... asks for a file,
    // and the segment it names hangs under the leg, 100 to its left, current.
    session.Click(at(1, -151));
    session.Key("a");
    const journey::Window add = session.WaitForDialog("Add Segment");
    session.ClickButton(add, "Browse...");
    const journey::Window browse = WaitForFileDialog(session, "Add Segment");
    ASSERT_TRUE(browse.Valid()) << "no file dialog after Browse...";
    const journey::Window nameBox = session.Control(browse, 1152);
    ReplaceText(session, nameBox, "C:\\work\\walker\\hand.seg");
    ASSERT_TRUE(session.WaitForWindowGone(browse));
    ASSERT_TRUE(session.WaitForWindowGone(add));
    // The hand's line runs from (-120, -150) to (-80, -150), red.
    const journey::Image added = session.SettledScreenshot("hand_added");
    EXPECT_TRUE(ColourNear(added, at(-115, -150), journey::kRed)) << "the hand";
    EXPECT_TRUE(ColourNear(added, at(-85, -150), journey::kRed)) << "the hand";
    EXPECT_TRUE(ColourNear(added, at(10, -145), kCyan)) << "leg's right side";

    // File > Save Figure writes the figure file: the arm turned and scaled, the hand under
    // the leg.
    session.ChooseMenuByMouse({"File", "Save Figure"});
    session.Sync();
    std::string error;
    const std::vector<SegmentRecord> saved = ReadFigureRecords(session.WorkFile("walker/walker.fig"), &error);
    ASSERT_EQ("", error);
    ASSERT_EQ(4u, saved.size());
    EXPECT_EQ("ghost1", saved[1].name);
    EXPECT_FLOAT_EQ(20, saved[1].angles[2]) << "latitude";
    EXPECT_FLOAT_EQ(0, saved[1].angles[1]) << "longitude";
    EXPECT_FLOAT_EQ(1.5f, saved[1].scale[0]);
    EXPECT_FLOAT_EQ(1, saved[1].scale[1]);
    EXPECT_FLOAT_EQ(1, saved[1].scale[2]);
    EXPECT_EQ("ghost2", saved[2].name);
    EXPECT_EQ(1, saved[2].child) << "the leg has the hand below it";
    EXPECT_NE(std::string::npos, saved[3].name.find("hand.seg")) << saved[3].name;
    EXPECT_FLOAT_EQ(-100, saved[3].offset[0]);
    journey::ExitWithoutSaving(session);

    // A fresh run opens the figure as it was saved, fitted now to x -120 .. 10 (the hand's
    // line) and y -160 .. the turned arm's top; the body is current again.
    session.StartProgram();
    const journey::Window again = OpenWalker(session);
    const journey::ViewProjection refit = FittedView(again, -120, -160, 10, outer);
    auto at2 = [&](float x, float y) { return refit.ToScreen(again, x, y); };
    const journey::Image reopened = session.SettledScreenshot("reopened");
    EXPECT_TRUE(ColourNear(reopened, at2(-10, 5), journey::kRed)) << "body";
    EXPECT_TRUE(ColourNear(reopened, at2(-115, 2), kMagenta)) << "arm's left side, scaled";
    EXPECT_TRUE(ColourNear(reopened, at2(-95, outer), kMagenta)) << "arm's top edge, turned";
    EXPECT_TRUE(ColourNear(reopened, at2(-115, -150), kMagenta)) << "the hand";
    EXPECT_TRUE(PivotCrossNear(reopened, at2(-100, 0))) << "arm's pivot";
    EXPECT_TRUE(PivotCrossNear(reopened, at2(0, -150))) << "leg's pivot";
    EXPECT_TRUE(PivotCrossNear(reopened, at2(-100, -150))) << "hand's pivot";

    // Keypad 5 shows the top view, at its own zoom (1) and pan (none); Ctrl+S saves the
    // choreography, which keeps the window's state.
    session.Key("KP_5");
    const journey::Window top = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Top] walker");
    session.Key("ctrl+s");
    session.AnswerFileDialog("Save Choreography", "C:\\work\\scene.cho");
    const std::string states = CharacterWindowStates(ReadFileBytes(session.WorkFile("scene.cho")));
    ASSERT_NE("", states) << "no Character window state in the choreography";
    journey::ExitWithoutSaving(session);

    // A third run opens the choreography: the Character window comes back on the top view
    // with its zoom, drawn as before. From above the body (current, red) covers the leg;
    // the arm's sides (magenta) stand at x -115 and -85 across its turned depth.
    session.StartProgram();
    session.Key("ctrl+o");
    session.AnswerFileDialog("Open Choreography", "C:\\work\\scene.cho");
    const journey::Window restored = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Top] walker");
    // The TopBar's view list names the view shown.
    journey::Window viewList;
    for (const journey::Window& c : session.Windows())
        if (c.id == 10514 && c.className == "ComboBox") viewList = c;
    ASSERT_TRUE(viewList.Valid()) << "no view list in the TopBar";
    EXPECT_EQ("Top", session.Text(viewList));
    EXPECT_EQ(top.client.Width(), restored.client.Width());
    EXPECT_EQ(top.client.Height(), restored.client.Height());
    const journey::ViewProjection unit =
        journey::ViewProjection::ForClient(restored.client.Width(), restored.client.Height(), true);
    auto at3 = [&](float x, float y) { return unit.ToScreen(restored, x, y); };
    const journey::Image fromAbove = session.SettledScreenshot("restored_top");
    EXPECT_TRUE(ColourNear(fromAbove, at3(-10, 5), journey::kRed)) << "body's left side";
    EXPECT_TRUE(ColourNear(fromAbove, at3(10, 5), journey::kRed)) << "body's right side";
    EXPECT_TRUE(ColourNear(fromAbove, at3(-115, 5), kMagenta)) << "arm's left side";
    EXPECT_TRUE(ColourNear(fromAbove, at3(-85, 5), kMagenta)) << "arm's right side";
    // Saved again, the window's state is written as it was read.
    session.Key("ctrl+s");
    session.Sync();
    EXPECT_EQ(states, CharacterWindowStates(ReadFileBytes(session.WorkFile("scene.cho"))));
    journey::ExitWithoutSaving(session);
}

// A figure of one segment, quad.seg's patch (0, 0)-(40, 30) drawn as curves, its patch
// coloured plain white by its colour map.
const char kQuadFigure[] =
    "FIGU 6 0 1 0 0 0\n0\nNOMARKERS\nNOROTOSCOPES\n"
    "quad.seg\n3\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 360 0 180 0 0\n0 0\n";
const char kQuadSegment[] =
    "SCUL 4 0 1 0 0 0\n0\n0 0 0 40 30 0\n0 0 0\nNOMARKERS\nNOROTOSCOPES\n"
    "2\n3\n1 0 1\n0 0 0\n0\n0\n1 0 2\n40 0 0\n0\n0\n1 0 3\n40 30 0\n0\n0\n"
    "3\n1 1 4\n1\n0\n0\n1 0 5\n0 30 0\n0\n0\n1 1 6\n3\n0\n0\n";
const char kQuadWhite[] = "COLO 4 0 1 0 0 0\n0\n1\n1\n0\nwhite\n1 1 1\n1 2 3 5\n";

// A draw button of the Material window: its id carries its picture number in the high half.
journey::Window MaterialButton(journey::Session& session, const journey::Window& panel, int id, int picture) {
    return session.Control(panel, id | (picture << 16));
}

// The Material window's preview in a Character view. The quad figure opened, the Material
// window open beside it as the last run left it; its picker finds the segment under the
// mouse in the Character view; the window's Preview, then a click on the patch, draws the view shaded grey, and each colour typed into the window draws it again in
// that colour; Escape in the view brings the lines back.
TEST(CharacterJourney, TheMaterialPreviewInACharacterViewFollowsTheColourTyped) {
    journey::Options options;
    options.files["quad/quad.fig"] = kQuadFigure;
    options.files["quad/quad.seg"] = kQuadSegment;
    options.files["quad/quad.col"] = kQuadWhite;
    // The Material window was open when the last run ended, at the screen's lower left.
    options.settings += "MaterialPanel=1 10 330\r\n";
    journey::Session session(options);
    session.StartProgram();
    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\quad\\quad.fig");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] quad");
    session.SettledScreenshot();
    const journey::Window w = session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] quad");
    const journey::ViewProjection view = FittedView(w, 0, 0, 40, 30);
    const Point sample = view.ToScreen(w, 28, 15);

    // The Material window comes with the figure's window; its picker, clicked on the patch,
    // finds the segment under the mouse and shows its materials.
    journey::Window panel = session.WaitForWindow("WndClass", "Materials");
    ASSERT_FALSE(panel.rect.Contains(sample)) << "the Material window covers the patch";
    session.Click(MaterialButton(session, panel, IDC_MAT_PICKER, BMP_PICKER).client.Center());
    session.Click(sample);
    session.Sync();
    panel = session.Refresh(panel);
    EXPECT_EQ("quad", session.Text(session.Control(panel, IDC_MAT_SEGMENT)));
    const journey::Rgb background = session.SettledScreenshot("picked").At(sample);

    // Preview, then a click on the patch: shaded grey.
    session.Click(MaterialButton(session, panel, IDC_MAT_PREVIEW, BMP_PREVIEW).client.Center());
    session.Click(sample);
    const journey::Rgb lit = session.SettledScreenshot("preview_white").At(sample);
    EXPECT_NE(background, lit);
    EXPECT_TRUE(lit.r == lit.g && lit.g == lit.b && lit.r > 20) << journey::ToString(lit);
    // Each colour typed: the view drawn again, the patch in that colour (its channels in the
    // same order).
    const int colours[2][3] = {{200, 100, 50}, {40, 90, 230}};
    const int boxes[3] = {IDC_MAT_RED, IDC_MAT_GREEN, IDC_MAT_BLUE};
    for (const auto& colour : colours) {
        for (int c = 0; c < 3; ++c) {
            ReplaceText(session, session.Control(panel, boxes[c]), std::to_string(colour[c]));
            session.Sync();
        }
        const journey::Rgb shaded = session.SettledScreenshot("preview_coloured").At(sample);
        const int got[3] = {shaded.r, shaded.g, shaded.b};
        for (int c = 0; c < 3; ++c) {
            for (int d = 0; d < 3; ++d) {
                if (colour[c] > colour[d]) {
                    EXPECT_GT(got[c], got[d]) << journey::ToString(shaded);
                }
            }
        }
    }
    // Escape in the view ends the preview: the lines again.
    session.Click(sample);
    session.Key("Escape");
    session.Sync();
    EXPECT_EQ(background, session.SettledScreenshot("escaped").At(sample));
    journey::ExitWithoutSaving(session);
}

}  // namespace
