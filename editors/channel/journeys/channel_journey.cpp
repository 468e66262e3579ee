// The Channel window as a user meets it: opened from the Direction window's Windows menu,
// made larger, the Light kind, its object and its Intensity channel chosen in the window's
// lists, the other channels hidden; two keys added by clicking in Add mode, one dragged
// and the drag undone with Ctrl+Z; the graph checked pixel by pixel against positions the
// test works out from the window's size and view; the choreography saved from the File
// menu, its light's Intensity keys read from the file, and the file opened again in a
// fresh run with the keys drawn where they were.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/journey/dialog_steps.h"
#include "testing/journey/journey.h"

namespace {

using journey::ReadFileBytes;

using journey::Point;
using journey::Rgb;

constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kBrown{128, 64, 0};

// The graph of a Channel window as the test works it out: the client area less the rulers
// (50 pixels at the left, 22 below), the object lists (27 at the top), the tool bar (35
// below) and the channel strip (113 at the right); a key at x (frame - 1) and value y is
// drawn at column left + 1 + trunc((panFrames + x) * scale) and row
// bottom - trunc((panValues + y) * scale * aspect).
struct Graph {
    int left = 0, top = 0, right = 0, bottom = 0;
    float panFrames = 0, panValues = 0, scale = 31, aspect = 1.0f / 31;

    static Graph ForClient(int width, int height) {
        Graph g;
        g.left = 50;
        g.top = 27;
        g.right = width - 113;
        g.bottom = height - 22 - 35;
        return g;
    }
    int Column(float x) const { return left + 1 + static_cast<int>(std::trunc((panFrames + x) * scale)); }
    int Row(float y) const { return bottom - static_cast<int>(std::trunc((panValues + y) * scale * aspect)); }
    float ValueAt(int row) const { return static_cast<float>(bottom - row) / (scale * aspect) - panValues; }
};

struct Key {
    float x = 0, y = 0;
};

// The keys of one channel of the first channel record with this header line ("count kind
// 2"), read from the file's text by the block's layout: a view line, the name, the path
// name, then per channel its flags, its key count and four lines per key (flags, "x y",
// in-side and out-side settings).
bool ReadChannelKeys(const std::string& text, const std::string& header, const std::string& name, int channel,
                     std::vector<Key>* keys, int* flags) {
    const std::vector<std::string> lines = journey::SplitLines(text);
    for (std::size_t at = 0; at + 4 < lines.size(); ++at) {
        if (lines[at] != header || lines[at + 2] != name) continue;
        std::size_t i = at + 4;
        for (int c = 0; i + 1 < lines.size(); ++c) {
            const int channelFlags = std::atoi(lines[i].c_str());
            const int count = std::atoi(lines[i + 1].c_str());
            i += 2;
            if (c == channel) {
                *flags = channelFlags;
                for (int k = 0; k < count && i + 1 < lines.size(); ++k, i += 4) {
                    Key key;
                    std::sscanf(lines[i + 1].c_str(), "%f %f", &key.x, &key.y);
                    keys->push_back(key);
                }
                return true;
            }
            i += 4 * static_cast<std::size_t>(count);
        }
    }
    return false;
}

// The rows of a list whose pixels at column x are not the list's white: the highlighted
// (selected) item. [first, end) in screen rows; end == first when none is.
void HighlightedRows(const journey::Image& shot, const journey::Rect& list, int x, int* first, int* end) {
    *first = *end = list.top;
    for (int y = list.top + 1; y < list.bottom - 1; ++y) {
        const bool lit = shot.At(x, y) != journey::kWhite;
        if (lit && *first == *end) *first = y;
        if (lit) *end = y + 1;
        if (!lit && *end > *first) break;
    }
}

// Chooses item `index` of a list that shows its selected item highlighted: the height of
// an item is measured from the highlight, then the item is clicked.
void ClickListItem(journey::Session& session, const journey::Rect& list, int selected, int index,
                   const std::string& name) {
    const journey::Image shot = session.SettledScreenshot(name);
    int first = 0, end = 0;
    HighlightedRows(shot, list, list.right - 6, &first, &end);
    ASSERT_GT(end - first, 6) << name << ": no highlighted item to measure in the list";
    const int height = end - first;
    const int top = first - selected * height;
    session.Click(Point{list.left + 12, top + index * height + height / 2});
    session.Sync();
}

// A white pixel within two pixels of p (the curve and its tail are drawn in white; a
// curve is drawn as straight pieces between points taken to whole pixels).
::testing::AssertionResult WhiteNear(const journey::Image& shot, Point p) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (shot.At(p.x + dx, p.y + dy) == journey::kWhite) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no white near (" << p.x << ", " << p.y << "):\n" << shot.Describe(p, 3);
}

// A key marker: a 4 x 4 square from 2 pixels left and above the key's pixel, red (or green
// while selected), cut off at the graph's left edge (screen column `left`).
::testing::AssertionResult MarkerAt(const journey::Image& shot, Point p, int left = 0) {
    const Rgb c = shot.At(p);
    if (c != journey::kRed && c != journey::kGreen)
        return ::testing::AssertionFailure() << "no marker at (" << p.x << ", " << p.y << "):\n" << shot.Describe(p, 3);
    for (int dy = -2; dy <= 1; ++dy)
        for (int dx = -2; dx <= 1; ++dx)
            if (p.x + dx >= left && shot.At(p.x + dx, p.y + dy) != c)
                return ::testing::AssertionFailure() << "marker not whole at (" << p.x << ", " << p.y << "):\n"
                                                     << shot.Describe(p, 3);
    return ::testing::AssertionSuccess();
}

// The light's Intensity channel chosen in a Channel window that shows the camera.
void ChooseLightIntensity(journey::Session& session, const journey::Window& channel, bool resize) {
    if (resize) {
        // Larger, so every channel of a light fits the list: the lower right corner dragged.
        session.Drag(Point{channel.rect.right - 3, channel.rect.bottom - 3},
                     Point{channel.rect.right + 150, channel.rect.bottom + 240});
        session.Sync();
    }
    const journey::Window kinds = session.Control(channel, 15000);
    ASSERT_TRUE(kinds.Valid());
    EXPECT_EQ("Camera", session.Text(kinds));
    session.Click(kinds.rect.Center());
    const journey::Window dropped = session.WaitForWindow("ComboLBox");
    ClickListItem(session, dropped.rect, 0, 2, "kinds");  // Camera, Target, Light
    EXPECT_EQ("Light", session.Text(kinds));
    const journey::Window objects = session.Control(channel, 15001);
    EXPECT_EQ("Light", session.Text(objects));
    // The object list holds the one light; choosing it again keeps it.
    session.Click(objects.rect.Center());
    const journey::Window objectList = session.WaitForWindow("ComboLBox");
    ClickListItem(session, objectList.rect, 0, 0, "objects");
    EXPECT_EQ("Light", session.Text(objects));
    // The channel list: its first item clicked, then Intensity, the fifth.
    const journey::Window list = session.Control(channel, 15002);
    session.Click(Point{list.rect.left + 12, list.rect.top + 6});
    session.Sync();
    ClickListItem(session, list.rect, 0, 4, "channels");
}

TEST(ChannelJourney, LightIntensityKeyedByClickingDraggedUndoneSavedAndReopened) {
    journey::Session session;
    session.StartProgram();
    session.WaitForWindow("MdiDirectClass");

    // Windows > Channel Window opens it on the scene's objects, the camera first.
    session.ChooseMenuByMouse({"Windows", "Channel Window"});
    journey::Window channel = session.WaitForWindow("WndClass", "CHANNEL");
    EXPECT_EQ(400, channel.rect.Width());
    ChooseLightIntensity(session, channel, true);
    channel = session.Refresh(channel);
    ASSERT_GT(channel.client.Height(), 400) << "the window was made larger";
    // Only Intensity stays: Ctrl+H hides the others.
    session.Key("ctrl+h");
    session.Sync();

    // A light never shown: 31 pixels a frame, one a value, value 0 five pixels up.
    Graph g = Graph::ForClient(channel.client.Width(), channel.client.Height());
    g.panValues = 5;
    auto at = [&](float x, float y) { return channel.ClientPoint(g.Column(x), g.Row(y)); };
    journey::Image shot = session.SettledScreenshot("intensity");
    // The zero line in red between two grid lines, Intensity's default 100 as a flat white
    // line right across, the grid in brown on frame 3.
    EXPECT_EQ(journey::kRed, shot.At(at(0.5f, 0))) << shot.Describe(at(0.5f, 0));
    for (float x : {0.5f, 4.5f, 7.5f}) EXPECT_EQ(journey::kWhite, shot.At(at(x, 100))) << shot.Describe(at(x, 100));
    EXPECT_EQ(journey::kWhite, shot.At(channel.ClientPoint(g.right, g.Row(100))));
    EXPECT_EQ(kBrown, shot.At(at(2, 30))) << shot.Describe(at(2, 30));

    // Two keys by clicking in Add mode (A): the first key of a channel goes to frame 1.
    session.Key("a");
    session.Click(at(5, 140));
    session.Key("a");
    session.Click(at(7, 60));
    // The second key dragged in Edit mode, then the drag undone.
    session.Drag(at(7, 60), at(9, 90));
    shot = session.SettledScreenshot("dragged");
    EXPECT_TRUE(MarkerAt(shot, at(9, 90))) << "dragged";
    session.Key("ctrl+z");
    session.Sync();

    // Red's default flat line shown again beside the keyed curve: Red chosen, then Intensity.
    const journey::Window list = session.Control(channel, 15002);
    ClickListItem(session, list.rect, 4, 1, "red");
    ClickListItem(session, list.rect, 1, 4, "intensity again");
    shot = session.SettledScreenshot("undone");
    EXPECT_EQ(journey::kRed, shot.At(at(0.5f, 0))) << "the zero line\n" << shot.Describe(at(0.5f, 0));
    EXPECT_EQ(kGrey, shot.At(at(3.5f, 191))) << "Red's default\n" << shot.Describe(at(3.5f, 191));
    EXPECT_TRUE(MarkerAt(shot, at(0, 140), channel.client.left + g.left)) << "the key at frame 1";
    EXPECT_TRUE(MarkerAt(shot, at(7, 60))) << "the dragged key back at frame 8";
    EXPECT_FALSE(MarkerAt(shot, at(9, 90))) << "nothing left where the drag went";
    // Two keys alone make a straight curve between them, then the last value on to the edge.
    for (float x : {1.0f, 2.5f, 4.0f, 5.5f}) EXPECT_TRUE(WhiteNear(shot, at(x, 140 + (60 - 140) * x / 7)));
    for (float x : {7.5f, 9.0f}) EXPECT_TRUE(WhiteNear(shot, at(x, 60)));
    EXPECT_TRUE(WhiteNear(shot, channel.ClientPoint(g.right - 1, g.Row(60))));

    // File > Save Choreography: untitled, so its name is asked for.
    session.ChooseMenuByMouse({"File", "Save Choreography"});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\lights.cho");
    std::vector<Key> keys;
    int flags = 0;
    ASSERT_TRUE(
        ReadChannelKeys(ReadFileBytes(session.WorkFile("lights.cho")), "9 4 2", "Light", 4, &keys, &flags))
        << "the light's channel record";
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ(0.0f, keys[0].x);
    EXPECT_EQ(140.0f, keys[0].y);
    EXPECT_EQ(7.0f, keys[1].x);
    EXPECT_EQ(60.0f, keys[1].y);
    EXPECT_EQ(3, flags) << "shown and editable";

    // Save Choreography As, the name typed without its extension: the dialog asked about
    // "lights" alone, so the program asks before lights.cho is replaced, and Cancel keeps it.
    const std::string saved = ReadFileBytes(session.WorkFile("lights.cho"));
    session.ChooseMenuByMouse({"File", "Save Choreography As..."});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\lights");
    EXPECT_TRUE(journey::AnswerMessage(session, "This File Already Exists.", "Cancel"));
    EXPECT_EQ(saved, ReadFileBytes(session.WorkFile("lights.cho")));

    session.ChooseMenuByMouse({"File", "Exit"});
    ASSERT_TRUE(session.WaitForProgramExit());

    // A fresh run: the choreography opened from the File menu, the Channel window by F3.
    session.StartProgram();
    session.WaitForWindow("MdiDirectClass");
    session.ChooseMenuByKeys({"File", "Open Choreography..."});
    session.AnswerFileDialog("Open Choreography", "C:\\work\\lights.cho");
    session.WaitForWindow("MdiDirectClass", "lights");
    session.Key("F3");
    channel = session.WaitForWindow("WndClass", "CHANNEL");
    // It opens where it was left, as large.
    EXPECT_GT(channel.client.Height(), 400);
    ChooseLightIntensity(session, channel, false);
    channel = session.Refresh(channel);
    // Never shown in a window yet, so fitted to the shown channels' keys: frames 1 to 8 and
    // values 60 to 140 with 5 % below.
    Graph fit = Graph::ForClient(channel.client.Width(), channel.client.Height());
    fit.panFrames = 0;
    fit.panValues = -(60 - 0.05f * 80);
    fit.scale = static_cast<float>(fit.right - fit.left) / 7 / 1.05f;
    fit.aspect = static_cast<float>(fit.bottom - fit.top) / 80 / fit.scale / 1.1f;
    shot = session.SettledScreenshot("reopened");
    EXPECT_TRUE(MarkerAt(shot, channel.ClientPoint(fit.Column(0), fit.Row(140)), channel.client.left + fit.left))
        << "reopened, frame 1";
    EXPECT_TRUE(MarkerAt(shot, channel.ClientPoint(fit.Column(7), fit.Row(60)))) << "reopened, frame 8";
    EXPECT_TRUE(WhiteNear(shot, channel.ClientPoint(fit.Column(3.5f), fit.Row(100)))) << "reopened, the curve";

    // The Channel window has the keyboard: the frame's menu is reached with the mouse.
    session.ChooseMenuByMouse({"File", "Exit"});
    EXPECT_TRUE(session.WaitForProgramExit());
}

}  // namespace
