// Motion capture as a user meets it: the arm figure opened and a new action begun, F9
// pressed in its Skeletal window, the recorded Polhemus file chosen in the open dialog by
// typing its path, the shoulder keyed from the file through the map beside the figure, the
// action and the scene saved; the saved action holds the captured keys, and a fresh run on
// the scene shows the arm posed by them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/journey/journey.h"

namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KX_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ReadWorkFile(journey::Session& session, const std::string& name) {
    std::ifstream in(session.WorkFile(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using journey::Point;
using Keys = std::vector<std::pair<float, float>>;

// A filled white handle disc: its centre and the four pixels two away from it.
::testing::AssertionResult HandleDiscNear(const journey::Image& shot, Point p, int slack = 1) {
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx) {
            const Point c{p.x + dx, p.y + dy};
            bool all = shot.At(c) == journey::kWhite;
            for (const Point& o : {Point{c.x - 2, c.y}, Point{c.x + 2, c.y}, Point{c.x, c.y - 2}, Point{c.x, c.y + 2}})
                all = all && shot.At(o) == journey::kWhite;
            if (all) return ::testing::AssertionSuccess();
        }
    return ::testing::AssertionFailure() << "no handle disc near " << p.x << "," << p.y << ":\n" << shot.Describe(p);
}

// The keys (frame, value) of each channel of a segment's channel block in a saved action
// file: the block's header line, its view line, name and path, then per channel its flags,
// its key count and per key its flags, "frame value" and the two side lines. Empty when the
// segment has no block.
std::vector<Keys> SegmentKeys(const std::string& act, const std::string& segment) {
    std::vector<Keys> channels;
    const std::size_t at = act.find("\n" + segment + "\ndummypathname\n");
    if (at == std::string::npos) return channels;
    // Back to the block's header line, two lines before the name.
    std::size_t header = act.rfind('\n', at - 1);
    header = act.rfind('\n', header - 1) + 1;
    std::istringstream in(act.substr(header));
    std::string line;
    int count = 0;
    std::getline(in, line);
    std::istringstream(line) >> count;
    for (int i = 0; i < 3; ++i) std::getline(in, line);  // view, name, path
    for (int c = 0; c < count && in; ++c) {
        Keys keys;
        int keyCount = 0;
        std::getline(in, line);  // flags
        std::getline(in, line);
        std::istringstream(line) >> keyCount;
        for (int k = 0; k < keyCount && in; ++k) {
            float frame = 0, value = 0;
            std::getline(in, line);  // flags
            std::getline(in, line);
            std::istringstream(line) >> frame >> value;
            keys.push_back({frame, value});
            std::getline(in, line);
            std::getline(in, line);
        }
        channels.push_back(keys);
    }
    return channels;
}

// File > Exit; a question about changes is answered No.
void ExitProgram(journey::Session& session) {
    session.ChooseMenuByMouse({"File", "Exit"});
    journey::Window question;
    const bool ended = journey::WaitUntil(
        [&] {
            question = session.FindWindow("#32770");
            return question.Valid() || session.WaitForProgramExit(0);
        },
        15000, 100);
    ASSERT_TRUE(ended) << "the program neither ended nor asked";
    if (question.Valid()) {
        session.ClickButton(question, "No");
        ASSERT_TRUE(session.WaitForProgramExit());
    }
}

TEST(CaptureJourney, APolhemusFileChosenWithF9KeysTheShoulderAndTheSavedActionHoldsTheKeys) {
    journey::Options options;
    options.settings += "[SKELETAL]\r\nCaptureDriver=PolhemusFile\r\nCaptureReduce=0\r\n";
    for (const char* f : {"arm.fig", "shoulder.seg", "forearm.seg", "hand.seg"})
        options.files[std::string("arm/") + f] = Fixture(std::string("arm/") + f);
    // The map beside the figure: the shoulder turns with sensor 1-1.
    options.files["arm/arm.ca2"] = "quaternion 1-1 n n shoulder.seg\n";
    options.files["two_samples.dat"] = Fixture("two_samples.dat");
    journey::Session session(options);
    session.StartProgram();

    session.ChooseMenuByMouse({"File", "Open Figure..."});
    session.AnswerFileDialog("Open Figure", "C:\\work\\arm\\arm.fig");
    session.WaitForWindow("MdiCharactClass", "CHARACTER: [Front] arm");
    session.SettledScreenshot();
    session.ChooseMenuByMouse({"File", "New Action..."});
    session.AnswerFileDialog("Korvex Pro", "walk");
    const journey::Window w = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] arm walk");
    session.SettledScreenshot();
    const journey::Window sk = session.Refresh(w);
    // Fitted to the pivots and boxes of the arm at rest: x -4 .. 4, y -20 .. 100.
    journey::ViewProjection view = journey::ViewProjection::ForClient(sk.client.Width(), sk.client.Height(), true);
    view.FitBox(-4, -20, 4, 100);
    auto at = [&](const journey::Window& win, const journey::ViewProjection& v, float x, float y) {
        const Point p = v.ToPixel(x, y);
        return win.ClientPoint(p.x, p.y);
    };
    // At rest the arm hangs from the shoulder's pivot at (0, 100): joints at (0, 60), (0, 20).
    const journey::Image rest = session.SettledScreenshot("rest");
    EXPECT_TRUE(HandleDiscNear(rest, at(sk, view, 0, 60))) << "forearm's pivot at rest";

    // F9: the capture asks for its file; typed and Return, the two samples are keyed.
    session.Key("F9");
    session.AnswerFileDialog("Open Polhemus Capture File", "C:\\work\\two_samples.dat");
    session.Sync();
    // The window stands after the last keyed frame, the arm as the second sample left it:
    // the sensor unturned, its x axis along +x, so the arm points right from the shoulder
    // (the hand's pivot lies under the Tools panel here).
    const journey::Image captured = session.SettledScreenshot("captured");
    EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "no message after the capture";
    EXPECT_TRUE(HandleDiscNear(captured, at(sk, view, 40, 100))) << "forearm's pivot after the capture";
    EXPECT_FALSE(HandleDiscNear(captured, at(sk, view, 0, 60), 0)) << "not the rest pose";

    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string act = ReadWorkFile(session, "arm/Action/walk.act");
    EXPECT_EQ(0u, act.rfind("ACTI 3 ", 0)) << act;
    // The shoulder's orientation keyed at frames 1 and 2 (stored from 0), a key a sample, as
    // 100 times the sensor's turned x axis: the first sample's quarter turn about z
    // (w = z = 0.7071) takes it to +y, the second (w = 1) leaves it along +x. Nothing else
    // keyed: the map names no other segment and no position sensor.
    const std::vector<Keys> shoulder = SegmentKeys(act, "shoulder.seg");
    ASSERT_EQ(shoulder.size(), 10u) << act;
    std::vector<Keys> expected(10);
    expected[6] = {{0, 0}, {1, 100}};  // x orientation
    expected[7] = {{0, 100}, {1, 0}};  // y
    expected[8] = {{0, 0}, {1, 0}};    // z
    for (std::size_t c = 0; c < shoulder.size(); ++c) {
        ASSERT_EQ(shoulder[c].size(), expected[c].size()) << "channel " << c << "\n" << act;
        for (std::size_t k = 0; k < shoulder[c].size(); ++k) {
            EXPECT_EQ(shoulder[c][k].first, expected[c][k].first) << "channel " << c << " key " << k;
            EXPECT_NEAR(shoulder[c][k].second, expected[c][k].second, 0.01) << "channel " << c << " key " << k;
        }
    }
    for (const char* other : {"forearm.seg", "hand.seg"})
        for (const Keys& keys : SegmentKeys(act, other)) EXPECT_TRUE(keys.empty()) << other << "\n" << act;
    session.ChooseMenuByMouse({"File", "Save Choreography As..."});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\scene.cho");
    ExitProgram(session);

    // A fresh run on the scene: the arm as captured, seen in the same zoom and pan.
    session.StartProgram({"C:\\work\\scene.cho"});
    const journey::Window again = session.WaitForWindow("MdiActionClass", "SKELETAL: [Front] arm walk");
    session.SettledScreenshot();
    const journey::Window sk2 = session.Refresh(again);
    journey::ViewProjection view2 = journey::ViewProjection::ForClient(sk2.client.Width(), sk2.client.Height(), true);
    view2.scale = view.scale;
    view2.panX = view.panX;
    view2.panY = view.panY;
    const journey::Image reopened = session.SettledScreenshot("reopened");
    EXPECT_TRUE(HandleDiscNear(reopened, at(sk2, view2, 40, 100))) << "forearm's pivot in the fresh run";
    EXPECT_TRUE(HandleDiscNear(reopened, at(sk2, view2, 80, 100))) << "hand's pivot in the fresh run";
    EXPECT_FALSE(HandleDiscNear(reopened, at(sk2, view2, 0, 60), 0)) << "not the rest pose";
    ExitProgram(session);
}

}  // namespace
