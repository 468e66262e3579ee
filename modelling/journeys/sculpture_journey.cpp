// The Sculpture window as a user meets it: a new segment, a closed four-point spline drawn
// with the mouse in Add mode, Ctrl+S with the name asked for, the program ended, and the
// segment opened again in a fresh run, its points where they were clicked. On the way,
// Ctrl+S in the Direction window saves the choreography instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/journey/journey.h"

namespace {

using journey::Point;

struct SavedPoint {
    float x = 0, y = 0, z = 0;
};

struct SavedSpline {
    std::vector<SavedPoint> points;
    bool closed = false;
};

// Reads the splines of a segment file here, from its text, without the program's reader:
// "SCUL" header line, the pivot and bounds lines, the marker and rotoscope blocks, the
// spline count, then per spline its point count and per point "flags attach number", the
// position, the attach line and the tangent line. A closed spline's last point carries the
// loop-end flag 4.
std::vector<SavedSpline> ReadSegmentSplines(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    std::vector<SavedSpline> splines;
    if (lines.empty() || lines[0].rfind("SCUL ", 0) != 0) {
        *error = "not a segment file: " + path;
        return splines;
    }
    // The spline count follows the rotoscope block.
    size_t at = 0;
    while (at < lines.size() && lines[at] != "NOROTOSCOPES") ++at;
    if (++at >= lines.size()) {
        *error = "no spline count after the rotoscope block";
        return splines;
    }
    const int count = std::atoi(lines[at++].c_str());
    for (int s = 0; s < count && at < lines.size(); ++s) {
        SavedSpline spline;
        const int points = std::atoi(lines[at++].c_str());
        for (int p = 0; p < points && at + 3 < lines.size(); ++p) {
            int flags = 0;
            std::sscanf(lines[at].c_str(), "%d", &flags);
            SavedPoint point;
            std::sscanf(lines[at + 1].c_str(), "%f %f %f", &point.x, &point.y, &point.z);
            if (flags & 4) spline.closed = true;
            spline.points.push_back(point);
            at += 4;
        }
        splines.push_back(spline);
    }
    return splines;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The views draw a point as a 3 x 3 ring: red, or green while it is selected.
::testing::AssertionResult PointBoxNear(const journey::Image& shot, Point p) {
    if (shot.HasBoxNear(p, journey::kRed, 1, 1) || shot.HasBoxNear(p, journey::kGreen, 1, 1))
        return ::testing::AssertionSuccess();
    return journey::BoxNear(shot, p, journey::kRed);
}

TEST(SculptureJourney, ClosedSplineDrawnInANewSegmentIsSavedWithCtrlSAndReopened) {
    journey::Session session;
    session.StartProgram();

    // Ctrl+S saves what the active window shows: in the Direction window the program
    // opens on, the choreography, asked for its name the first time.
    session.WaitForWindow("MdiDirectClass");
    session.Key("ctrl+s");
    session.AnswerFileDialog("Save Choreography", "C:\\work\\scene.cho");
    EXPECT_NE("", ReadText(session.WorkFile("scene.cho")));

    // File > New Segment opens an untitled Sculpture window on the front view.
    session.ChooseMenuByMouse({"File", "New Segment"});
    const journey::Window sculpt = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] untitled");
    // The view as the test works it out: the client area less the ruler strips (markers
    // are shown by default); an empty model has nothing to fit, so the view keeps zoom 1
    // and no pan.
    const journey::ViewProjection view =
        journey::ViewProjection::ForClient(sculpt.client.Width(), sculpt.client.Height(), true);

    // A square around the middle of the view, in screen pixels.
    const Point middle = sculpt.ClientPoint(view.CenterX(), view.CenterY());
    const int half = std::min(sculpt.client.Width(), sculpt.client.Height()) / 5;
    const std::vector<Point> corners = {{middle.x - half, middle.y + half},
                                        {middle.x + half, middle.y + half},
                                        {middle.x + half, middle.y - half},
                                        {middle.x - half, middle.y - half}};

    // Shift+A: Add mode that stays; over the view the status bar says what a click does.
    session.Key("shift+a");
    session.MoveTo(middle);
    session.Sync();
    EXPECT_EQ("L-Click to Add a Control Point.", session.StatusText());
    // The first side is drawn out of the first corner, then a click at each other corner,
    // and back on the first corner Return drops the new point there: the spline closes.
    session.Drag(corners[0], corners[1]);
    session.Click(corners[2]);
    session.Click(corners[3]);
    session.MouseDown(corners[0]);
    session.Key("Return");
    session.MouseUp();
    const journey::Image drawn = session.SettledScreenshot("drawn");
    for (const Point& c : corners) EXPECT_TRUE(PointBoxNear(drawn, c)) << "drawn";
    // The closed curve runs round through them (it bulges out between the corners), and
    // nowhere near the middle.
    const journey::Rect around{middle.x - 2 * half, middle.y - 2 * half, middle.x + 2 * half, middle.y + 2 * half};
    const journey::Rect inside{middle.x - half / 2, middle.y - half / 2, middle.x + half / 2, middle.y + half / 2};
    EXPECT_GT(drawn.Count(around, journey::kWhite), 6 * half);
    EXPECT_EQ(0, drawn.Count(inside, journey::kWhite));

    // Ctrl+S: a new segment has no file yet, so its name is asked for first.
    session.Key("ctrl+s");
    session.AnswerFileDialog("Korvex Pro", "square");
    session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] square");
    // The segment was named in the folder the program was working in when it was made:
    // the one the choreography was just saved in.
    const std::string saved = session.WorkFile("square.seg");
    std::string error;
    const std::vector<SavedSpline> splines = ReadSegmentSplines(saved, &error);
    ASSERT_EQ("", error);
    // One closed spline of four points, at the clicked pixels taken into the view.
    ASSERT_EQ(1u, splines.size());
    EXPECT_TRUE(splines[0].closed);
    ASSERT_EQ(4u, splines[0].points.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        float x = 0, y = 0;
        view.ToView(Point{corners[i].x - sculpt.client.left, corners[i].y - sculpt.client.top}, &x, &y);
        EXPECT_NEAR(x, splines[0].points[i].x, 1.5f / view.scale) << "point " << i;
        EXPECT_NEAR(y, splines[0].points[i].y, 1.5f / view.scale) << "point " << i;
        EXPECT_EQ(0.0f, splines[0].points[i].z) << "point " << i;
    }

    // The program ends from its menu with nothing left to ask.
    session.ChooseMenuByKeys({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run opens the segment again from the File menu, by its keys this time.
    session.StartProgram();
    session.ChooseMenuByKeys({"File", "Open Segment..."});
    session.AnswerFileDialog("Open Segment", "C:\\work\\square.seg");
    const journey::Window reopened = session.WaitForWindow("MdiSculptClass", "SCULPTURE: [Front] square");
    // It opens zoomed to fit its points: the test fits the view to the saved positions.
    journey::ViewProjection fitted =
        journey::ViewProjection::ForClient(reopened.client.Width(), reopened.client.Height(), true);
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (const SavedPoint& p : splines[0].points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    fitted.FitBox(minX, minY, maxX, maxY);
    const journey::Image shot = session.SettledScreenshot("reopened");
    for (const SavedPoint& p : splines[0].points) {
        const Point at = fitted.ToPixel(p.x, p.y);
        EXPECT_TRUE(PointBoxNear(shot, reopened.ClientPoint(at.x, at.y))) << "reopened";
    }
    session.ChooseMenuByKeys({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
