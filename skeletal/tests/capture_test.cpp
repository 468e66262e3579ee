// Motion capture: capture maps, the sensor matrices, the file sources with their pacing,
// the keys they give, and the UltraTrak client over a scripted link.
#include "skeletal/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "character/figure.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/capture_map.h"
#include "skeletal/capture_pose.h"
#include "skeletal/capture_sources.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "testing/pool_watch.h"
#include "testing/recording_seam.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

// The boxes shown: the string id, or the text for a message built from parts.
std::vector<std::string> Boxes(const RecordingSeam& seam) {
    std::vector<std::string> boxes;
    // A box with a nonzero string id is listed by that number, so a failed command shows up as
    // "205"; its text is used only when the id is 0.
    for (const auto& b : seam.boxes) boxes.push_back(b.textId ? std::to_string(b.textId) : b.text);
    return boxes;
}

// KX_TEST_DATA is the data directory given by the build. Nothing is checked here, so a fixture
// that does not read shows up only in the expectations of the test that uses it.
std::string Fixture(const std::string& name) {
    return ReadFileBytes(std::string(KX_TEST_DATA) + "/" + name);
}

// The capture server's side of the link, scripted: datagrams waiting in order, and what
// the client sent.
class ScriptedLink : public CaptureTransport {
public:
    std::deque<std::string> datagrams;
    // Texts in the order they went out, so a test can check that the start and stop commands come
    // in that order.
    std::vector<std::string> sent;
    // With failOpen set, Open refuses before it records anything, and the port and address fields
    // keep what an earlier Open left there.
    bool opened = false, failOpen = false;
    int openPort = 0, serverPort = 0;
    std::string serverAddress;
    // Counts the calls that find the queue empty too, which lets tests check how long the client
    // keeps trying.
    long receives = 0;

    bool Open(int port, const std::string& address, int server) override {
        if (failOpen) return false;
        opened = true;
        openPort = port;
        serverAddress = address;
        serverPort = server;
        return true;
    }
    int Send(const char* text) override {
        sent.push_back(text);
        return static_cast<int>(std::string(text).size());
    }
    // Stands in for a wait that timed out by returning -1 at once when the queue is empty; the
    // wait time passed in is ignored. A datagram longer than the buffer is cut to its size and the
    // rest is lost with it. No terminating zero is written, so the caller has to go by the count
    // returned.
    int Receive(char* buffer, int size, int) override {
        ++receives;
        if (datagrams.empty()) return -1;
        std::string d = datagrams.front();
        datagrams.pop_front();
        const int n = static_cast<int>(d.size()) < size ? static_cast<int>(d.size()) : size;
        d.copy(buffer, static_cast<std::size_t>(n));
        return n;
    }
    void Close() override { opened = false; }
};

// A clock that moves on a frame's worth (at 30 frames a second) each time it is read.
double g_clock = 0;
// The time returned is the time after the step, so the first read after a reset gives 33.3 ms.
// Pacing then depends only on how often the client reads the clock and not on how fast the test
// runs, which makes the key frames exact.
double SteppingClock() {
    return g_clock += 1000.0 / 30.0;
}

// Sets up a figure, a host and a session ready to capture into the figure's action. The session
// holds plain pointers into the other members, so a test changes a capture by changing those
// members in place. Channel reduction is off, so the samples can be counted as keys unless a test
// turns it on.
class CaptureTest : public ::testing::Test {
protected:
    CaptureTest() : hero(dir) {
        // The name has a directory, capitals and a space in it, so map lines that say "left
        // arm.seg" also test how segment names are matched.
        hero.arm->name = dir.File("Hero/Left Arm.seg");
        session.figure = hero.figure;
        session.action = &hero.action;
        session.host = &host;
        session.settings.reduce = 0;
        // The clock is a global and would otherwise carry its time over from the test before.
        g_clock = 0;
        // The Hero directory has to be there before WriteMap puts a capture map into it.
        CreateDirectoryPath(String(dir.File("Hero/Hero.fig").c_str()));
    }
    ~CaptureTest() override {
        // Runs for tests that never filled the handles as well, so it relies on a default IKState
        // being fit to free.
        FreeSkeletalEditState(&handles);
        FreeActionLinkList();
        // The capture flag outlives the fixture. One test leaves it raised on purpose, and without
        // this call CaptureMotion in a later test would return 1 without capturing.
        EndCaptureFlag();
    }
    // The figure's handle network as the Skeletal window holds it.
    void UseWindowHandles() {
        // A failed ASSERT leaves only this helper, not the test that called it. The session is
        // then left without the handles.
        ASSERT_EQ(InitSkeletalEditState(&handles, hero.figure, 1), 1);
        session.handles = &handles;
    }
    // The map lies beside the figure under the figure's own name. The Polhemus and UltraTrak
    // drivers read ".ca2" and the Acti driver ".ca3", so a test has to write the one its driver
    // looks for.
    void WriteMap(const std::string& extension, const std::string& text) {
        ASSERT_TRUE(WriteFileBytes(dir.File("Hero/Hero" + extension), text));
    }
    std::string WriteCaptureFile(const std::string& name, const std::string& text) {
        const std::string path = dir.File(name);
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns a string.
        EXPECT_TRUE(WriteFileBytes(path, text));
        return path;
    }

    // Has to stay declared before hero: members are built in declaration order and hero is built
    // from dir.
    TempDir dir;
    RecordingSeam seam;
    HeroFigure hero;
    // In use only after UseWindowHandles ties it to the session; without that a capture builds a
    // network of its own and takes it down at the end.
    IKState handles;
    CaptureTestHost host;
    CaptureSession session;
};

// Compares the whole key list of one channel in order. The count is asserted first, because the
// loop indexes the expected list by the keys found. Values may be off by 0.02, which is little
// against directions held on a scale of 100, while frames must agree to a thousandth.
void ExpectKeys(const Segment* s, int channel, const Keys& expected, const char* what) {
    const Keys keys = KeysOf(s, channel);
    ASSERT_EQ(keys.size(), expected.size()) << what << " channel " << channel;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_NEAR(keys[i].first, expected[i].first, 1e-3) << what << " channel " << channel << " key " << i;
        EXPECT_NEAR(keys[i].second, expected[i].second, 2e-2)
            << what << " channel " << channel << " key " << i;
    }
}

// ---- Matrices ------------------------------------------------------------------------

void ExpectMatrix(const Matrix3& m, const Vec3 (&rows)[3], const char* what) {
    // Taking the rows as a reference to an array of exactly three lets the callers pass a braced
    // list, and the compiler refuses a list with more than three rows.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.row[r][c], rows[r][c], 1e-6) << what << " (" << r << ", " << c << ")";
}

// The first Euler angle turns about z, the second about y, the third about x. For the same quarter
// turn the Euler result is the transpose of the quaternion result: 90 degrees about z gives a
// first row of (0, 1, 0) from the angle but (0, -1, 0) from the quaternion. Code that mixes the
// two has to keep this in mind.
TEST(CaptureMatrices, EulerAndQuaternionRotations) {
    Matrix3 m;
    EulerToMatrix(&m, 0, 0, 0);
    ExpectMatrix(m, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "Euler 0");
    EulerToMatrix(&m, 90, 0, 0);
    ExpectMatrix(m, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, "Euler 90 0 0");
    EulerToMatrix(&m, 0, 90, 0);
    ExpectMatrix(m, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, "Euler 0 90 0");
    EulerToMatrix(&m, 0, 0, 90);
    ExpectMatrix(m, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, "Euler 0 0 90");
    QuaternionToMatrix(&m, 1, 0, 0, 0);
    ExpectMatrix(m, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "quaternion 1");
    // A quaternion holds the cosine and sine of half the angle, with the cosine first. Half of 90
    // degrees is 45, and both are then the square root of 0.5.
    const float h = static_cast<float>(std::sqrt(0.5));
    QuaternionToMatrix(&m, h, 0, 0, h);  // a quarter turn about z
    ExpectMatrix(m, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, "quaternion z 90");
    QuaternionToMatrix(&m, h, h, 0, 0);  // a quarter turn about x
    ExpectMatrix(m, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, "quaternion x 90");
}

// ---- The map ---------------------------------------------------------------------------

TEST(CaptureMapFields, SensorIndexes) {
    // With a group size the token is "unit-station", both counted from 1, and the index is (unit -
    // 1) * group + station - 1: "2-3" gives 1 * 4 + 2 = 6. Too high a unit is held to the last
    // sensor, so "9-4" would be 35 and becomes 31, but a station beyond the group is refused. With
    // group 0 the token is one number: "40" would be 39 and becomes 31. Zero, negative numbers,
    // trailing text and numbers too big to read give -1.
    struct Case {
        const char* token;
        int group, count, index;
    } cases[] = {
        {"1-1", 4, 32, 0},  {"1-2", 4, 32, 1},  {"2-3", 4, 32, 6},  {"8-4", 4, 32, 31},
        {"9-4", 4, 32, 31}, {"0-1", 4, 32, -1}, {"1-0", 4, 32, -1}, {"1-5", 4, 32, -1},
        {"1", 4, 32, -1},   {"-1", 4, 32, -1},  {"a-b", 4, 32, -1}, {"1-1x", 4, 32, -1},
        {"1", 0, 5, 0},     {"5", 0, 5, 4},     {"40", 0, 32, 31},  {"0", 0, 32, -1},
        {"-3", 0, 32, -1},  {"1-1", 0, 32, -1}, {"2", 0, 0, -1},    {"99999999999", 0, 32, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSensorIndex(c.token, c.group, c.count), c.index) << c.token << " group " << c.group;
}

struct MapResult {
    // Starts as neither 0 nor 1, the two answers the reader is expected to give, so a result that
    // was never filled in cannot pass.
    int read = -1;
    std::vector<std::string> boxes;
    // Copies made before the map is freed. Their next pointers still hold the old addresses and
    // must not be followed; the segment pointers are good as long as the figure is.
    std::vector<CaptureMapEntry> entries;  // in file order
    std::vector<std::uint16_t> usage;
    std::vector<float> offsets;
};

class CaptureMapTest : public CaptureTest {
protected:
    // Writes the text as the figure's map, reads it with a new tracker and copies out what it
    // gave, so one call sees nothing of the sensors and offsets of the call before. The session is
    // shared, though, and a scale set by one call still holds in the next.
    MapResult Read(const std::string& text, int group = 4, bool withOffsets = true) {
        MapResult r;
        WriteMap(".ca2", text);
        TrackerSensors tracker;
        CaptureInput& input = tracker.input;
        // The state of a source without transmitters, as the Acti files are.
        if (!withOffsets) input.offsets = nullptr;
        // Sensor 3 is marked beforehand so that a reader that only added marks would leave this
        // one behind and fail the usage comparison.
        tracker.sensors[3].usage = SENSOR_EULER;  // cleared by the reader
        // Emptied after the map is written and just before reading, so the boxes are those of this
        // read alone.
        seam.boxes.clear();
        std::FILE* f = std::fopen(dir.File("Hero/Hero.ca2").c_str(), "rb");
        r.read = ReadCaptureMap(&session, f, &input, group);
        std::fclose(f);
        r.boxes = Boxes(seam);
        // The reader puts new entries at the head of its list. Inserting each one at the front
        // here turns the order round again, back to that of the file.
        for (CaptureMapEntry* e = input.map; e; e = e->next) r.entries.insert(r.entries.begin(), *e);
        for (const CaptureSensor& s : tracker.sensors) r.usage.push_back(s.usage);
        r.offsets.assign(tracker.offsets, tracker.offsets + kTransmitterCount);
        FreeCaptureMap(&input.map);
        return r;
    }
};

// Keywords and segment names match in any case, tabs separate words like spaces, and a segment
// name may hold a space since it runs to the end of the line. A roll word that says yes must be
// followed by a number: "n y 30 thigh.seg" gives roll 1 and value 30, while after "n n" the name
// follows at once. The usage bits say what a sensor has to deliver: 0x01 for position lines, 0x02
// for eulerdata, 0x04 for quaternions, and both 0x01 and 0x04 for the anchor.
TEST_F(CaptureMapTest, EveryKeywordMakesItsEntry) {
    UseWindowHandles();
    struct Case {
        const char* line;
        std::int16_t kind, sensor, second;
        std::uint32_t reverse, roll;
        float value;
        const Segment* segment;
        std::vector<std::pair<int, std::uint16_t>> usage;
    } cases[] = {
        {"quaternion 1-2 n y 30 thigh.seg", 12, 1, 0, 0, 1, 30, hero.thigh, {{1, 0x04}}},
        {"quaternion 2-3 n n thigh.seg", 12, 6, 0, 0, 0, 0, hero.thigh, {{6, 0x04}}},
        {"QuaterNion\t1-1 Yes False shin.seg", 12, 0, 0, 1, 0, 0, hero.shin, {{0, 0x04}}},
        {"quaternionanchor 1-1 t d -45 hip.seg", 16, 0, 0, 1, 1, -45, hero.hip, {{0, 0x05}}},
        {"eulerdata 3-4 1 n left arm.seg", 11, 11, 0, 1, 0, 0, hero.arm, {{11, 0x02}}},
        {"translate 1-1 hip.seg", 4, 0, 0, 0, 0, 0, hero.hip, {{0, 0x01}}},
        {"endposition 8-4 thigh.seg", 1, 31, 0, 0, 0, 0, hero.thigh, {{31, 0x01}}},
        {"pivotposition 9-4 thigh.seg", 2, 31, 0, 0, 0, 0, hero.thigh, {{31, 0x01}}},
        {"rolldata2 1-1 1-2 12.5 Left Arm.seg", 3, 0, 1, 0, 0, 12.5f, hero.arm, {{0, 0x01}, {1, 0x01}}},
        {"translate2 1-1 2-1 hip.seg", 15, 0, 4, 0, 0, 0, hero.hip, {{0, 0x01}, {4, 0x01}}},
        {"endposition2 1-3 1-4 shin.seg", 13, 2, 3, 0, 0, 0, hero.shin, {{2, 0x01}, {3, 0x01}}},
        {"pivotposition2 1-3 1-4 shin.seg", 14, 2, 3, 0, 0, 0, hero.shin, {{2, 0x01}, {3, 0x01}}},
        {"quaternion2 1-1 1-2 y thigh.seg", 17, 0, 1, 1, 0, 0, hero.thigh, {{0, 0x04}, {1, 0x04}}},
    };
    for (const Case& c : cases) {
        const MapResult r = Read(std::string(c.line) + "\n");
        ASSERT_EQ(r.read, 1) << c.line;
        EXPECT_TRUE(r.boxes.empty()) << c.line;
        ASSERT_EQ(r.entries.size(), 1u) << c.line;
        const CaptureMapEntry& e = r.entries[0];
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(e.sensor, c.sensor) << c.line;
        EXPECT_EQ(e.secondSensor, c.second) << c.line;
        EXPECT_EQ(e.reverseFlag, c.reverse) << c.line;
        EXPECT_EQ(e.rollFlag, c.roll) << c.line;
        EXPECT_EQ(e.value, c.value) << c.line;
        EXPECT_EQ(e.segment, c.segment) << c.line;
        // The expected marks cover the whole sensor array, so a bit set on a sensor the line does
        // not name fails as well.
        std::vector<std::uint16_t> usage(kCaptureSensorCount, 0);
        for (const auto& u : c.usage) usage[u.first] |= u.second;
        EXPECT_EQ(r.usage, usage) << c.line;
    }
}

// What each line gives: read on or not, the boxes shown, the entries kept.
TEST_F(CaptureMapTest, TheLineErrorTable) {
    // An unknown keyword only shows box 279 and reading goes on, but a known keyword with bad
    // arguments ends the reading with 0. The entries made before it stay in the list, as the case
    // with a bad second line of three shows by keeping one entry. A comment sign counts only in
    // the first column.
    UseWindowHandles();
    // The reader quotes the offending line after this text, without its line end.
    const std::string bad = "Bad Line in Capture Map: ";
    struct Case {
        const char* text;
        int group;
        int read;
        std::vector<std::string> boxes;
        std::size_t entries;
    };
    // clang-format off
    const Case cases[] = {
        {"/ a comment\n, another\n\n   \t\ntranslate 1-1 hip.seg\n", 4, 1, {}, 1},
        {"bogus 1 x\ntranslate 1-1 hip.seg\n",                       4, 1, {"279"}, 1},
        {" /indented is no comment\n",                                 4, 1, {"279"}, 0},
        {"translate 1-1 hip.seg\r\nendposition 1-2 thigh.seg\r\n",      4, 1, {}, 2},
        {"translate 1-1 hip.seg\ntranslate 0-1 hip.seg\ntranslate 1-2 hip.seg\n",
                                                    4, 0, {bad + "translate 0-1 hip.seg"}, 1},
        {"translate 1-5 hip.seg\n",                 4, 0, {bad + "translate 1-5 hip.seg"}, 0},
        {"translate 1-1\n",                         4, 0, {bad + "translate 1-1"}, 0},
        {"translate\n",                             4, 0, {bad + "translate"}, 0},
        {"quaternion 1-1 n y thigh.seg\n",          4, 0, {bad + "quaternion 1-1 n y thigh.seg"}, 0},
        {"quaternion 1-1 n\n",                      4, 0, {bad + "quaternion 1-1 n"}, 0},
        {"rolldata2 1-1 1-2 ten arm.seg\n",         4, 0, {bad + "rolldata2 1-1 1-2 ten arm.seg"}, 0},
        {"translate 1-1 nobody.seg\n",              4, 0, {"Can't Find Segment: nobody.seg"}, 0},
        {"transmitoffset 0 3\n",                    4, 0, {bad + "transmitoffset 0 3"}, 0},
        {"transmitoffset 9 3\n",                    4, 0, {bad + "transmitoffset 9 3"}, 0},
        {"transmitoffset 2.5 3\n",                  4, 0, {bad + "transmitoffset 2.5 3"}, 0},
        {"transmitoffset 2\n",                      4, 0, {bad + "transmitoffset 2"}, 0},
        {"standardscale 0 thigh.seg\n",             4, 0, {bad + "standardscale 0 thigh.seg"}, 0},
        {"standardscale 1e40 thigh.seg\n",          4, 0, {bad + "standardscale 1e40 thigh.seg"}, 0},
        {"scalesegment -5 thigh.seg\n",             4, 0, {bad + "scalesegment -5 thigh.seg"}, 0},
        {"translate 1 hip.seg\ntranslate 40 hip.seg\n", 0, 1, {}, 2},
        {"translate 0 hip.seg\n",                   0, 0, {bad + "translate 0 hip.seg"}, 0},
        {"translate 1-1 hip.seg\n",                 0, 0, {bad + "translate 1-1 hip.seg"}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        const MapResult r = Read(c.text, c.group);
        EXPECT_EQ(r.read, c.read) << c.text;
        EXPECT_EQ(r.boxes, c.boxes) << c.text;
        EXPECT_EQ(r.entries.size(), c.entries) << c.text;
    }
    // The table checks only the number of entries. This shows which sensor a number that is too
    // high ends up at: 40 would be index 39 and is held to 31.
    EXPECT_EQ(Read("translate 40 hip.seg\n", 0).entries.at(0).sensor, 31);
}

TEST_F(CaptureMapTest, OffsetsAndScales) {
    UseWindowHandles();
    MapResult r = Read("transmitoffset 2 5.5\ntransmitoffset 8 -1\n");
    EXPECT_EQ(r.read, 1);
    EXPECT_TRUE(r.entries.empty());
    // Transmitters are counted from 1 in the file and from 0 in the array, so transmitter 2 lands
    // in the second place.
    EXPECT_EQ(r.offsets, std::vector<float>({0, 5.5f, 0, 0, 0, 0, 0, -1}));
    // Acti files have no transmitters: their lines are taken and do nothing.
    r = Read("transmitoffset 2 5.5\ntransmitoffset 12 1\n", 0, false);
    // Transmitter 12 would be refused if there were offsets to fill, as 9 is in the error table.
    // Without them neither the number nor the value matters.
    EXPECT_EQ(r.read, 1);
    EXPECT_TRUE(r.boxes.empty());

    // The thigh's bone is 10 long: 25 sensor units are its 10.
    EXPECT_EQ(Read("standardscale 25 thigh.seg\n").read, 1);
    // 25 sensor units over a bone of 10 is 2.5 sensor units to one model unit. The scale is kept
    // in the session, which is why the separate read below still works with it.
    EXPECT_FLOAT_EQ(session.standardScale, 2.5f);
    // A bone 30 sensor units long at that scale is 1.2 times the thigh; the shin below
    // keeps its size.
    session.frame = 7;
    EXPECT_EQ(Read("scalesegment 30 thigh.seg\n").read, 1);
    // 30 / 2.5 is 12 model units, and 12 over the bone's 10 is 120 percent. The key goes to the
    // session's frame 7, and the rest value of 100 is keyed at frame 1 so that the channel has a
    // start.
    ExpectKeys(hero.thigh, SKEL_Y_SCALE, {{1, 100}, {7, 120}}, "thigh");
    // The shin takes the inverse, 100 / 1.2 or about 83.3, because it would otherwise grow along
    // with its parent.
    ExpectKeys(hero.shin, SKEL_Y_SCALE, {{1, 100}, {7, 100 / 1.2f}}, "shin");
    ExpectKeys(hero.hip, SKEL_Y_SCALE, {}, "hip");
    // The skeleton is posed again: the thigh's handles are 12 apart now.
    EXPECT_NEAR(
        PointDistance(&hero.thigh->handleLink->start->position, &hero.thigh->handleLink->end->position), 12,
        1e-3);
}

// ---- Conversion and keys ---------------------------------------------------------------------

TEST_F(CaptureTest, AQuaternionSensorKeysDirectionAndRoll) {
    // Takes the two steps of a captured sample apart: ConvertCaptureSample hangs a goal on the
    // segment's link, and RecordPoseKeys turns the goals into keys and clears them. Directions are
    // keyed as unit vectors times 100.
    UseWindowHandles();
    const float h = static_cast<float>(std::sqrt(0.5));
    struct Case {
        float q[4];
        float frame;
        Vec3 orient;
        float roll;
    } cases[] = {
        // A quarter turn about z: the sensor's x axis (the bone) points up; turned up
        // about x, the arm's -z side already faces the sensor's z axis: no roll but the
        // line's 10 degrees.
        {{h, 0, 0, h}, 4, {0, 100, 0}, 10},
        // A quarter turn about y: the bone points along -z, the sensor's z axis along +x,
        // a quarter turn back about the bone from where the arm's -z side faces.
        {{h, 0, h, 0}, 6, {0, 0, -100}, -80},
    };
    for (const Case& c : cases) {
        CaptureSensor sensors[kCaptureSensorCount];
        std::copy(c.q, c.q + 4, sensors[0].quaternion);
        CaptureMapEntry entry{};
        entry.kind = CAPTURE_QUATERNION;
        // With the roll flag set, the entry's value is added to the roll that is measured: 0 + 10
        // in the first case, -90 + 10 = -80 in the second.
        entry.rollFlag = 1;
        entry.value = 10;
        entry.segment = hero.arm;
        // The keys are written at the session's frame, so it has to be set before the pose is
        // recorded.
        session.frame = c.frame;
        ASSERT_EQ(ConvertCaptureSample(&session, &entry, sensors), 1);
        ASSERT_NE(hero.arm->handleLink->captureGoal, nullptr);
        ASSERT_EQ(RecordPoseKeys(&session), 1);
        // A goal left behind would be keyed again with the next sample, even if that sample has
        // nothing for this segment.
        EXPECT_EQ(hero.arm->handleLink->captureGoal, nullptr);
        ChannelSet* set = SkeletalChannelsOf(hero.arm);
        ASSERT_NE(set, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(GetChannelValue(set, static_cast<short>(SKEL_X_ORIENT + i), c.frame), c.orient[i],
                        1e-3)
                << "frame " << c.frame << " orient " << i;
        EXPECT_NEAR(GetChannelValue(set, SKEL_ROLL, c.frame), c.roll, 1e-3) << "frame " << c.frame;
    }
    // The rest keys at frame 1 point the arm down, unrolled.
    ExpectKeys(hero.arm, SKEL_Y_ORIENT, {{1, -100}, {4, 100}, {6, 0}}, "arm");
    ExpectKeys(hero.arm, SKEL_ROLL, {{1, 0}, {4, 10}, {6, -80}}, "arm");
    // The other segments keep what they had: no keys.
    for (const Segment* s : {hero.hip, hero.thigh, hero.shin}) EXPECT_TRUE(KeysOf(s, SKEL_X_ORIENT).empty());
}

TEST_F(CaptureTest, ChildrenAreKeyedInTheFrameTheirParentNowHas) {
    UseWindowHandles();
    CaptureSensor sensors[kCaptureSensorCount];
    // The thigh turned to point along +x; the shin's sensor also points along +x, which
    // is straight on in the thigh's new frame.
    for (int i : {0, 1}) sensors[i].quaternion[0] = 1;
    // The entries are linked by hand through their last member. The thigh points to the shin, so
    // the shin has to be made first.
    CaptureMapEntry shin{CAPTURE_QUATERNION, 1, 0, 0, 0, 0, 0, hero.shin, nullptr};
    CaptureMapEntry thigh{CAPTURE_QUATERNION, 0, 0, 0, 0, 0, 0, hero.thigh, &shin};
    ASSERT_EQ(ConvertCaptureSample(&session, &thigh, sensors), 1);
    ASSERT_EQ(RecordPoseKeys(&session), 1);
    ExpectKeys(hero.thigh, SKEL_X_ORIENT, {{1, 100}}, "thigh");
    // Keying the shin needs the thigh's new direction. Seen from the turned thigh nothing bends,
    // so the shin's key is its straight direction of -100 along y; measured against the thigh's
    // old pose it would show a bend that is not there.
    ExpectKeys(hero.shin, SKEL_X_ORIENT, {{1, 0}}, "shin");
    ExpectKeys(hero.shin, SKEL_Y_ORIENT, {{1, -100}}, "shin");
}

TEST_F(CaptureTest, ATranslationGoalMovesThePivotThere) {
    UseWindowHandles();
    // The translate channels hold the distance from the rest position divided by this scale.
    hero.figure->actionScale = 2;  // two model units per translate unit
    CaptureSensor sensors[kCaptureSensorCount];
    sensors[5].position = Vec3(6, 36, -2);
    CaptureMapEntry entry{CAPTURE_TRANSLATE, 5, 0, 0, 0, 0, 0, hero.hip, nullptr};
    ASSERT_EQ(ConvertCaptureSample(&session, &entry, sensors), 1);
    ASSERT_EQ(RecordPoseKeys(&session), 1);
    ExpectKeys(hero.hip, SKEL_X_TRANSLATE, {{1, 3}}, "hip");
    // The goal's height of 36 less the hip's rest height of 30 is 6, and 6 / 2 gives 3. The other
    // two axes rest at 0, so they are simply halved.
    ExpectKeys(hero.hip, SKEL_Y_TRANSLATE, {{1, 3}}, "hip");
    ExpectKeys(hero.hip, SKEL_Z_TRANSLATE, {{1, -1}}, "hip");
}

TEST_F(CaptureTest, AnAnchorEntryPinsThePivotAndKeysTheDirection) {
    UseWindowHandles();
    // Sensor positions are divided by this scale on their way into the model: (2, 64, 0) becomes
    // (1, 32, 0), which is where the pivot handle is expected below.
    session.standardScale = 2;
    CaptureSensor sensors[kCaptureSensorCount];
    sensors[0].quaternion[0] = 1;
    sensors[0].position = Vec3(2, 64, 0);
    CaptureMapEntry entry{CAPTURE_QUATERNION_ANCHOR, 0, 0, 0, 0, 0, 0, hero.hip, nullptr};
    ASSERT_EQ(ConvertCaptureSample(&session, &entry, sensors), 1);
    // Tells the later step that handles were pinned for this sample. The pins belong to one frame
    // only, and the flag has to be down again after ApplyCapturedFrame.
    EXPECT_TRUE(session.anchorUsed);
    EXPECT_TRUE(hero.hip->handleLink->start->flags & HANDLE_ANCHORED);
    EXPECT_TRUE(hero.hip->handleLink->end->flags & HANDLE_ANCHORED);
    EXPECT_TRUE(hero.hip->handleLink->flags & LINK_ANCHORED_BELOW);
    EXPECT_EQ(hero.hip->handleLink->start->position.x, 1);
    EXPECT_EQ(hero.hip->handleLink->start->position.y, 32);
    // Goes one step further than RecordPoseKeys in the tests above: it also shows the frame
    // through the host and clears the anchor flag.
    ASSERT_EQ(ApplyCapturedFrame(&session), 1);
    EXPECT_FALSE(session.anchorUsed);
    ExpectKeys(hero.hip, SKEL_X_ORIENT, {{1, 100}}, "hip");
    EXPECT_EQ(host.shownFrames, std::vector<float>({1}));
}

// ---- The file sources -------------------------------------------------------------------

TEST_F(CaptureTest, APolhemusFileKeysItsTwoSamples) {
    WriteMap(".ca2", Fixture("hero.ca2"));
    host.file = WriteCaptureFile("two_samples.dat", Fixture("two_samples.dat"));
    session.settings.driver = "PolhemusFile";
    EXPECT_EQ(CaptureMotion(&session), 1);
    // The source put up two dialogs of its own. Acti files bring up a different pair, so the
    // numbers also show which source was chosen.
    EXPECT_EQ(host.dialogs, std::vector<int>({600, 601}));
    EXPECT_EQ(host.extensionAsked, "dat");
    EXPECT_EQ(host.shownFrames, std::vector<float>({1, 2}));
    // One past the last key, so a second capture would carry on behind the first and not overwrite
    // it.
    EXPECT_EQ(host.frame, 3);
    ExpectKeys(hero.thigh, SKEL_X_ORIENT, {{1, 0}, {2, 100}}, "thigh");
    ExpectKeys(hero.thigh, SKEL_Y_ORIENT, {{1, 100}, {2, 0}}, "thigh");
    ExpectKeys(hero.thigh, SKEL_Z_ORIENT, {{1, 0}, {2, 0}}, "thigh");
    // The arm's end: (15, 35, 0) less unit 1's 5, then (5, 25, 0) less 5 ("*" counts; the
    // record of status "0" does not).
    ExpectKeys(hero.arm, SKEL_X_ORIENT, {{1, 100}, {2, 0}}, "arm");
    ExpectKeys(hero.arm, SKEL_Y_ORIENT, {{1, 0}, {2, -100}}, "arm");
    EXPECT_TRUE(KeysOf(hero.shin, SKEL_X_ORIENT).empty());
    EXPECT_TRUE(seam.boxes.empty());
    // The busy state must be balanced when the capture returns, and the empty progress text after
    // the title takes the message down.
    EXPECT_EQ(seam.busyDepth, 0);
    EXPECT_EQ(seam.progress, std::vector<std::string>({"Capturing Motion ...", ""}));
    EXPECT_FALSE(IsCapturing());
    // The capture's own handle network is gone again.
    EXPECT_EQ(hero.thigh->handleLink, nullptr);
}

TEST_F(CaptureTest, AnActiFileWithAPositionSensor) {
    WriteMap(".ca3", Fixture("hero.ca3"));
    host.file = WriteCaptureFile("two_frames.akt", Fixture("two_frames.akt"));
    // The name is written in small letters here and as "ActiFile" elsewhere, since driver names
    // match in any case.
    session.settings.driver = "actifile";
    // With the session already holding a network, the capture has to work in that one and leave it
    // standing, in contrast to the Polhemus test above.
    UseWindowHandles();
    EXPECT_EQ(CaptureMotion(&session), 1);
    EXPECT_EQ(host.dialogs, std::vector<int>({602, 603}));
    EXPECT_EQ(host.extensionAsked, "akt");
    // 15 samples a second at 30 frames a second: a sample every second frame.
    EXPECT_EQ(host.shownFrames, std::vector<float>({1, 3}));
    ExpectKeys(hero.thigh, SKEL_X_ORIENT, {{1, 100}, {3, 0}}, "thigh");
    ExpectKeys(hero.thigh, SKEL_Y_ORIENT, {{1, 0}, {3, -100}}, "thigh");
    ExpectKeys(hero.hip, SKEL_X_TRANSLATE, {{1, 5}, {3, 0}}, "hip");
    ExpectKeys(hero.hip, SKEL_Y_TRANSLATE, {{1, 5}, {3, 0}}, "hip");
    ExpectKeys(hero.hip, SKEL_Z_TRANSLATE, {{1, 0}, {3, 0}}, "hip");
    // The window's network stays, free of goals.
    EXPECT_EQ(session.handles, &handles);
    // A goal left in the window's network would outlive the capture, since this network is not
    // thrown away with it.
    for (HandleLink* l = handles.links; l; l = l->next) EXPECT_EQ(l->captureGoal, nullptr);
}

// A Polhemus file of n samples, the thigh turning a degree further each time.
std::string PolhemusSamples(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        // The quaternion takes half the angle, hence 0.5. Sample 0 turns the thigh by 1 degree and
        // sample 89 by 90.
        const double a = (i + 1) * 0.5 * 3.14159265358979 / 180;
        char record[80];
        std::snprintf(record, sizeof record, "0111 %g 0 0 %g\n", std::cos(a), std::sin(a));
        // The first header leaves 60 - 20 = 40 for records of size 40, which is one record. The
        // second leaves 20 - 20 = 0, so no record line follows it. The headers and the lines have
        // to agree in this way or the sample does not read.
        text += "S 1 L 60 H 20 S 40\n" + std::string(record) + "S 1 L 20 H 20 S 40\n";
    }
    return text;
}

TEST_F(CaptureTest, FileSourcesKeyEveryCaptureStep) {
    // Both maps key the thigh's direction, so the same check of its keys serves both drivers.
    WriteMap(".ca2", "quaternion 1-1 n n thigh.seg\n");
    WriteMap(".ca3", "endposition 1 thigh.seg\n");
    // The cases below take copies of this path. The loop may therefore set host.file anew without
    // changing the cases still to come.
    host.file = WriteCaptureFile("ninety.dat", PolhemusSamples(90));
    const std::string acti = WriteCaptureFile("six.akt",
                                              "Frames = 6 Sensors = 1 Rate = 60\n1 0 0\n2 0 0\n3 0 0\n"
                                              "4 0 0\n5 0 0\n6 0 0\n");
    struct Case {
        const char* driver;
        std::string file;
        std::int16_t step;
        float frameRate, startFrame;
        std::vector<float> keyed;
    } cases[] = {
        {"PolhemusFile", host.file, 30, 30, 1, {1, 31, 61}},
        {"PolhemusFile", host.file, 45, 30, 5, {5, 50}},
        // 24 frames a second: 0.8 frames between samples.
        {"PolhemusFile", PolhemusSamples(6), 2, 24, 1, {1, 3.4f}},
        {"ActiFile", acti, 1, 30, 1, {1, 2, 3}},
        {"ActiFile", acti, 0, 30, 2, {2, 2.5f, 3, 3.5f, 4, 4.5f}},
        {"ActiFile", acti, -3, 30, 1, {1, 1.5f, 2, 2.5f, 3, 3.5f}},
    };
    for (const Case& c : cases) {
        // Removes the keys of the case before, which would otherwise be counted with those of this
        // one.
        FreeActionLinkList();
        ClearFigureActionState(hero.figure);
        host.shownFrames.clear();
        host.frame = c.startFrame;
        // A case's file is either a path or the text of a file. Paths have no line break and
        // sample texts do, so the line break tells them apart.
        host.file = c.file.find('\n') == std::string::npos ? c.file : WriteCaptureFile("case.dat", c.file);
        session.settings.driver = c.driver;
        session.settings.captureRate = c.step;
        session.settings.frameRate = c.frameRate;
        EXPECT_EQ(CaptureMotion(&session), 1) << c.driver << " step " << c.step;
        // Step 30 over 90 samples keys 1, 31 and 61, as 91 would be past the last sample. At 24
        // frames a second the samples fall on 1, 1.8, 2.6, 3.4 and so on: 2.6 is too early for a
        // step of 2, 3.4 is the first far enough, and the last sample at 5 is only 1.6 further. A
        // step of 0 or less keys each sample the file has.
        ASSERT_EQ(host.shownFrames.size(), c.keyed.size()) << c.driver << " step " << c.step;
        for (std::size_t i = 0; i < c.keyed.size(); ++i)
            EXPECT_NEAR(host.shownFrames[i], c.keyed[i], 1e-3)
                << c.driver << " step " << c.step << " key " << i;
        // Keys at frames that round to one whole frame are one key; a capture starting
        // after frame 1 also gives the rest key there.
        std::vector<long> whole;
        for (float f : c.keyed)
            if (std::find(whole.begin(), whole.end(), std::lround(f)) == whole.end())
                whole.push_back(std::lround(f));
        // For the start at frame 2 the frames 2, 2.5, 3, 3.5, 4 and 4.5 round to 2, 3, 3, 4, 4 and
        // 5, which is four whole frames. The rest key at frame 1 makes it five keys.
        EXPECT_EQ(KeysOf(hero.thigh, SKEL_X_ORIENT).size(), whole.size() + (c.startFrame > 1 ? 1 : 0));
    }
}

// The second character of a record is the unit, the third the status and the fourth the station,
// so "02*3" is sensor (2 - 1) * 4 + 2 = 6. How many numbers follow says what they are: 3 a
// position, 4 a quaternion, 6 a position and Euler angles, 7 a position and a quaternion. Other
// counts, and numbers that are not finite, make the record bad. A status of "0" or a blank skips
// the record only when the status is tested.
TEST_F(CaptureTest, PolhemusRecords) {
    TrackerSensors tracker;
    // Belongs to unit 2 and is added to the height of its sensors, so the 2 in the file becomes 4
    // for sensors 6 and 7 but stays 2 for those of other units.
    tracker.offsets[1] = 2;
    CaptureInput& input = tracker.input;
    CaptureSensor* sensors = tracker.sensors;
    struct Case {
        const char* line;
        bool testStatus;
        SensorRecordResult result;
        int sensor;
        Vec3 position;
        float q0, euler0;
    } cases[] = {
        {"0111 1 2 3", true, RECORD_USED, 0, {1, 2, 3}, 0, 0},
        {"02*3 1 2 3", true, RECORD_USED, 6, {1, 4, 3}, 0, 0},
        {"0204 1 2 3", true, RECORD_SKIPPED, -1, {}, 0, 0},
        {"0204 1 2 3", false, RECORD_USED, 7, {1, 4, 3}, 0, 0},
        {"01 1 1 2 3", true, RECORD_SKIPPED, -1, {}, 0, 0},
        {"0111 0.5 0.5 0.5 0.5", true, RECORD_USED, 0, {}, 0.5f, 0},
        {"0112 1 2 3 10 20 30", true, RECORD_USED, 1, {1, 2, 3}, 0, 10},
        {"0113 1 2 3 0.25 0 0 1", true, RECORD_USED, 2, {1, 2, 3}, 0.25f, 0},
        {"0111 1 2 3 4 5", true, RECORD_BAD, -1, {}, 0, 0},
        {"0111 1 2", true, RECORD_BAD, -1, {}, 0, 0},
        {"", true, RECORD_BAD, -1, {}, 0, 0},
        {"0111 nan 2 3", true, RECORD_BAD, -1, {}, 0, 0},
        {"0111 1 inf 3", true, RECORD_BAD, -1, {}, 0, 0},
        // Units 0 and 9, stations 0 and 5 to 9 name no sensor there is.
        {"0011 1 2 3", false, RECORD_SKIPPED, -1, {}, 0, 0},
        {"0911 1 2 3", false, RECORD_SKIPPED, -1, {}, 0, 0},
        {"0110 1 2 3", false, RECORD_SKIPPED, -1, {}, 0, 0},
        {"0119 1 2 3", false, RECORD_SKIPPED, -1, {}, 0, 0},
        {"0814 1 2 3", false, RECORD_USED, 31, {1, 2, 3}, 0, 0},
    };
    for (const Case& c : cases) {
        // Each line starts from empty sensors, so a value found afterwards can only come from that
        // line.
        for (CaptureSensor& s : tracker.sensors) s = CaptureSensor();
        EXPECT_EQ(ParseSensorRecord(c.line, &input, c.testStatus), c.result) << c.line;
        for (int i = 0; i < kCaptureSensorCount; ++i) {
            // For skipped and bad records the expected sensor is -1, which equals no index, so the
            // loop then checks that no sensor got a height.
            if (i != c.sensor) {
                EXPECT_EQ(sensors[i].position[1], 0) << c.line << " sensor " << i;
                continue;
            }
            for (int k = 0; k < 3; ++k) EXPECT_EQ(sensors[i].position[k], c.position[k]) << c.line;
            EXPECT_EQ(sensors[i].quaternion[0], c.q0) << c.line;
            EXPECT_EQ(sensors[i].euler[0], c.euler0) << c.line;
        }
    }
}

// A Polhemus file that breaks off counts as its end, so the capture still returns 1. An Acti file
// declares its number of frames, and a frame that is missing or broken makes it return 0. Keys
// made before the break stay either way. Headers with a record size of 0, with lengths whose
// difference does not fit an int, or with a rate or sensor count that cannot be used give no keys.
TEST_F(CaptureTest, BrokenCaptureFilesEndTheCapture) {
    WriteMap(".ca2", "quaternion 1-1 n n thigh.seg\n");
    WriteMap(".ca3", "endposition 1 thigh.seg\n");
    struct Case {
        const char* driver;
        const char* text;
        int result;
        std::size_t keys;
    } cases[] = {
        // Polhemus: the samples before the broken one are keyed, the broken one is not.
        {"PolhemusFile",
         "S 1 L 60 H 20 S 40\n0111 1 0 0 0\nS 1 L 20 H 20 S 40\nS 1 L 60 H 20 S 40\n0111 1 0\n", 1, 1},
        {"PolhemusFile", "S 1 L 60 H 20 S 0\n0111 1 0 0 0\n", 1, 0},
        {"PolhemusFile", "S 1 L 60 H 20\n", 1, 0},
        {"PolhemusFile", "S 1 L 2147483647 H -2147483647 S 1\n0111 1 0 0 0\n", 1, 0},
        {"PolhemusFile", "", 1, 0},
        // Acti: a frame that does not read fails the capture.
        {"ActiFile", "Frames = 3 Sensors = 1 Rate = 30\n1 2 3\n1 2\n", 0, 1},
        {"ActiFile", "Frames = 3 Sensors = 1 Rate = 30\n1 2 3\n", 0, 1},
        {"ActiFile", "Frames = 3 Sensors = 1 Rate = 0\n1 2 3\n", 0, 0},
        {"ActiFile", "Frames = 3 Sensors = 0 Rate = 30\n1 2 3\n", 0, 0},
        {"ActiFile", "Frames = 3 Sensors = 99999 Rate = 30\n1 2 3\n", 0, 0},
        {"ActiFile", "Frames: 3 Sensors: 1 Rate: 30\n1 2 3\n", 0, 0},
        {"ActiFile", "Frames = 1 Sensors = 1 Rate = 30\ninf 2 3\n", 0, 0},
    };
    for (const Case& c : cases) {
        FreeActionLinkList();
        ClearFigureActionState(hero.figure);
        host.frame = 1;
        host.file = WriteCaptureFile("case.txt", c.text);
        session.settings.driver = c.driver;
        EXPECT_EQ(CaptureMotion(&session), c.result) << c.text;
        // The captures start at frame 1, where the first sample takes the place of the rest key,
        // so the count is the number of samples keyed.
        const std::size_t keys = KeysOf(hero.thigh, SKEL_X_ORIENT).size();
        EXPECT_EQ(keys, c.keys) << c.text;
    }
}

// The command adds box 205 whenever the capture returns 0, after any box that names the cause. The
// map is read before a file is asked for, so a missing or bad map brings up no dialogs. Cancelling
// the file counts as success for the Polhemus driver and as failure for the Acti driver.
TEST_F(CaptureTest, CommandsAndTheirMessages) {
    host.file = WriteCaptureFile("one.dat", PolhemusSamples(1));
    struct Case {
        const char* driver;
        const char* map;   // ".ca2" and ".ca3"; null for none
        const char* file;  // "" cancels
        int result;
        std::vector<std::string> boxes;
        std::size_t dialogs;
    } cases[] = {
        {"PolhemusFile",
         nullptr,
         "one.dat",
         0,
         {"Can't Open Capture Map: " + dir.File("Hero/Hero.ca2"), "205"},
         0},
        {"PolhemusFile", "quaternion 1-1 n n thigh.seg\n", "", 1, {}, 2},
        {"PolhemusFile", "quaternion 1-1 n n thigh.seg\n", "missing.dat", 0, {"205"}, 2},
        {"PolhemusFile",
         "translate 1-1 ghost.seg\n",
         "one.dat",
         0,
         {"Can't Find Segment: ghost.seg", "205"},
         0},
        {"ActiFile", "endposition 1 thigh.seg\n", "", 0, {"205"}, 2},
        {"FastTrak", nullptr, "", 0, {"205"}, 0},
        {"UltraTrak", "quaternion 1-1 n n thigh.seg\n", "", 0, {"205"}, 0},  // no link in this build
        {"Vicon", nullptr, "", 0, {"Unknown Capture Device: Vicon", "205"}, 0},
    };
    for (const Case& c : cases) {
        // Maps left by the case before would hide a missing one. Removing a file that is not there
        // fails without harm, so the result is not looked at.
        std::remove(dir.File("Hero/Hero.ca2").c_str());
        std::remove(dir.File("Hero/Hero.ca3").c_str());
        // The same text goes into both maps though it may suit only one of them. That does no
        // harm, because a driver reads only its own.
        if (c.map) WriteMap(".ca2", c.map), WriteMap(".ca3", c.map);
        host.file = *c.file ? dir.File(c.file) : "";
        host.dialogs.clear();
        seam.boxes.clear();
        // Cleared each time so that the check at the end of the loop proves this command marked
        // the action as changed, which it does even when the capture fails or is cancelled.
        hero.action.flags = 0;
        session.settings.driver = c.driver;
        EXPECT_EQ(CaptureSequenceCommand(&session), c.result) << c.driver;
        EXPECT_EQ(Boxes(seam), c.boxes) << c.driver;
        EXPECT_EQ(host.dialogs.size(), c.dialogs) << c.driver;
        EXPECT_TRUE(hero.action.flags & ACTION_CHANGED);
    }

    // Capture Frame: only FastTrak takes single frames.
    seam.boxes.clear();
    session.settings.driver = "PolhemusFile";
    // Returns 1 although nothing was captured: box 583 has already told the user, so the failure
    // box 205 is not shown as well.
    EXPECT_EQ(CaptureFrameCommand(&session), 1);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({583}));
    seam.boxes.clear();
    session.settings.driver = "FastTrak";
    EXPECT_EQ(CaptureFrameCommand(&session), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({205}));

    // While a capture runs, another does not start.
    BeginCaptureFlag();
    seam.boxes.clear();
    // A refused start is reported as 1, the same as success, so that a caller does not show its
    // failure box over a capture that is still running.
    EXPECT_EQ(CaptureMotion(&session), 1);
    EXPECT_EQ(CaptureSingleFrame(&session), 1);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST_F(CaptureTest, AfterTheCapture) {
    WriteMap(".ca2", "quaternion 1-1 n n thigh.seg\n");
    host.file = WriteCaptureFile("ten.dat", PolhemusSamples(10));
    session.settings.driver = "PolhemusFile";
    // Without the model drawn while capturing, the figure is posed and drawn at the end.
    session.settings.displayModel = false;
    session.settings.reduce = 0;
    EXPECT_EQ(CaptureMotion(&session), 1);
    EXPECT_EQ(host.redraws, 1);
    EXPECT_TRUE(hero.figure->figureFlags & kFigureRepose);
    EXPECT_EQ(KeysOf(hero.thigh, SKEL_X_ORIENT).size(), 10u);
    // The keys of a turn at an even pace reduce to few.
    FreeActionLinkList();
    ClearFigureActionState(hero.figure);
    session.settings.displayModel = true;
    session.settings.reduce = 5;
    // The first capture left the host past its last key. Without going back, this one would start
    // there and not at frame 1.
    host.frame = 1;
    seam.progress.clear();
    EXPECT_EQ(CaptureMotion(&session), 1);
    // The count is not reset between the two captures, so 1 means that the second one, which draws
    // as it goes, added no redraw at the end.
    EXPECT_EQ(host.redraws, 1);
    EXPECT_LT(KeysOf(hero.thigh, SKEL_X_ORIENT).size(), 10u);
    EXPECT_EQ(seam.progress, std::vector<std::string>({"Capturing Motion ...", "Reducing Channels ...", ""}));
    // Escape ends a capture after the sample it is pressed in.
    FreeActionLinkList();
    ClearFigureActionState(hero.figure);
    session.settings.reduce = 0;
    host.frame = 1;
    host.shownFrames.clear();
    // Set before the capture starts, and still one sample is shown: the key is looked at only
    // after a sample is done. Ending this way counts as success.
    seam.abort = true;
    EXPECT_EQ(CaptureMotion(&session), 1);
    EXPECT_EQ(host.shownFrames.size(), 1u);
}

TEST(CaptureSettingsWords, ReadAsTheSkeletalSectionHoldsThem) {
    using Table = std::vector<std::pair<std::string, std::string>>;
    // Hands back the default it is given for keys that are not in the table. An empty table
    // therefore reads the defaults that ReadCaptureSettings itself supplies.
    auto read = [](const Table& table) {
        return ReadCaptureSettings([&table](const char* key, const char* def) {
            for (const auto& kv : table)
                if (kv.first == key) return kv.second;
            return std::string(def);
        });
    };
    CaptureSettings s = read({});
    EXPECT_TRUE(s.displayModel);
    EXPECT_TRUE(s.realTime);
    EXPECT_EQ(s.captureRate, 1);
    EXPECT_EQ(s.driver, "PolhemusFile");
    EXPECT_EQ(s.reduce, 5.0f);
    EXPECT_EQ(s.ultraTrakPort, 5100);
    EXPECT_EQ(s.ultraTrakAddress, "127.0.0.1");
    EXPECT_EQ(s.ultraTrakServerPort, 0);
    s = read({{"DisplayModel", "OFF"},
              {"RealTime", "on"},
              {"CaptureRate", "3"},
              {"CaptureDriver", "UltraTrak"},
              {"CaptureReduce", "2.5"},
              {"UltraTrakPort", "6000"},
              {"UltraTrakAddress", "10.0.0.7"},
              {"UltraTrakServerPort", "6001"}});
    EXPECT_FALSE(s.displayModel);
    // The default is on, so this also shows that a word other than "ON" turns the setting off and
    // does not leave it at its default.
    EXPECT_FALSE(s.realTime);  // only "ON" is on
    EXPECT_EQ(s.captureRate, 3);
    EXPECT_EQ(s.driver, "UltraTrak");
    EXPECT_EQ(s.reduce, 2.5f);
    EXPECT_EQ(s.ultraTrakPort, 6000);
    EXPECT_EQ(s.ultraTrakAddress, "10.0.0.7");
    EXPECT_EQ(s.ultraTrakServerPort, 6001);
    s = read({{"CaptureRate", "x"},
              {"CaptureReduce", "nan"},
              {"UltraTrakPort", "70000"},
              {"UltraTrakServerPort", "-1"}});
    // A value that is no number, is not finite or lies outside the range of a port falls back to
    // its default and is not held to the nearest limit.
    EXPECT_EQ(s.captureRate, 1);
    EXPECT_EQ(s.reduce, 5.0f);
    EXPECT_EQ(s.ultraTrakPort, 5100);
    EXPECT_EQ(s.ultraTrakServerPort, 0);
    // Zero and negative steps are kept as they are read and become 0 only here, which the sources
    // take as keying each sample.
    EXPECT_EQ(CaptureIntervalFrames(read({{"CaptureRate", "0"}})), 0);
    EXPECT_EQ(CaptureIntervalFrames(read({{"CaptureRate", "-2"}})), 0);
    CaptureSettings rate;
    // Rates of zero, below zero, not a number or absurdly high give 30, so that code dividing by
    // the rate needs no check of its own.
    for (float bad : {0.0f, -5.0f, NAN, 1e9f}) {
        rate.frameRate = bad;
        EXPECT_EQ(GetFrameRateF(rate), 30.0f);
    }
}

// ---- The UltraTrak client ------------------------------------------------------------------

TEST(CaptureTokens, NextTokenWalksTheLines) {
    // Has to be a writable array, because NextToken ends a token by writing a zero into the text
    // and puts the delimiter back when it moves on.
    char text[] = "head\r\n\r\nrecord one\r\nlast";
    TokenCursor cursor;
    std::vector<std::string> tokens;
    // The text is passed only the first time; null goes on from the cursor. The token is copied
    // into the vector before the next call changes the text again.
    for (char* t = NextToken(&cursor, text, "\r\n"); t; t = NextToken(&cursor, nullptr, "\r\n"))
        tokens.push_back(t);
    EXPECT_EQ(tokens, std::vector<std::string>({"head", "record one", "last"}));
    // The delimiters the tokens ended at are back; the text's own end is where it was.
    EXPECT_STREQ(text, "head\r\n\r\nrecord one\r\nlast");
    // A cursor that has reached the end stays there and can be asked again. Text made only of
    // delimiters and a cursor that never had a text give null too.
    EXPECT_EQ(NextToken(&cursor, nullptr, "\r\n"), nullptr);
    char empty[] = "\r\n";
    EXPECT_EQ(NextToken(&cursor, empty, "\r\n"), nullptr);
    TokenCursor fresh;
    EXPECT_EQ(NextToken(&fresh, nullptr, "\r\n"), nullptr);
}

// Result 1 means the datagram was read whole, even with no records in it, and 2 that it cannot be
// used. A result of 2 does not promise untouched sensors: the header with LEN 100, HDR 40 and REC
// 30 declares (100 - 40) / 30 = 2 records, and the one line sent is stored before the second is
// missed, so x is 7.
TEST(CaptureDatagrams, WhatADatagramGives) {
    TrackerSensors tracker;
    CaptureInput& input = tracker.input;
    CaptureSensor* sensors = tracker.sensors;
    struct Case {
        std::string text;
        int result;
        float x;  // sensor 0's position x afterwards
    } cases[] = {
        {UltraTrakDatagram({"0111 7 2 3"}), 1, 7},
        {UltraTrakDatagram({"0101 7 2 3"}), 1, 7},  // the status is not looked at
        {UltraTrakDatagram({"0111 7 2 3", "0112 1 1 1 0.5 0 0 0.5"}), 1, 7},
        {UltraTrakDatagram({}), 1, 0},
        {UltraTrakDatagram({"0111 7 2 3 4 5"}), 2, 0},
        {UltraTrakDatagram({"0111 7 2 3"}, 0), 2, 0},
        {"UT 1 LEN 30 HDR 10\r\n", 2, 0},
        // More records declared than lines sent.
        {"UT 1 LEN 100 HDR 40 REC 30\r\n0111 7 2 3\r\n", 2, 7},
        {"UT 1 LEN 100 HDR 40 REC 30", 2, 0},
        {"", 2, 0},
        {"UT 1 LEN 2147483647 HDR -2147483647 REC 1\r\n", 2, 0},
    };
    for (Case& c : cases) {
        for (CaptureSensor& s : tracker.sensors) s = CaptureSensor();
        // The parser works in place on text that it may change and that ends in a zero, so each
        // case gets a buffer of its own with the zero added.
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back(0);
        EXPECT_EQ(ParseUltraTrakDatagram(text.data(), &input), c.result) << c.text;
        EXPECT_EQ(sensors[0].position.x, c.x) << c.text;
    }
    const std::string good = UltraTrakDatagram({"0111 7 2 3"});
    // The length in the header must equal the number of bytes received. One byte less fails, and
    // so does a header that breaks off before its number.
    EXPECT_TRUE(UltraTrakLengthMatches(good.c_str(), static_cast<int>(good.size())));
    EXPECT_FALSE(UltraTrakLengthMatches(good.c_str(), static_cast<int>(good.size()) - 1));
    EXPECT_FALSE(UltraTrakLengthMatches("UT 1 LEN", 8));
}

// Adds the scripted link and the stepping clock to the session, so that the real client code runs
// without a network and without waiting.
class UltraTrakTest : public CaptureTest {
protected:
    UltraTrakTest() {
        // The offset changes only heights. The thigh's line uses nothing but the quaternion, so
        // the line is read here without moving any key.
        WriteMap(".ca2", "quaternion 1-1 n n thigh.seg\ntransmitoffset 1 -5\n");
        session.transport = &link;
        session.clockMilliseconds = SteppingClock;
        session.settings.driver = "UltraTrak";
    }
    ScriptedLink link;
};

TEST_F(UltraTrakTest, EachGoodDatagramIsAKeyAndWrongOnesAreLeftOut) {
    const int n = 5;
    for (int i = 0; i < n; ++i) {
        link.datagrams.push_back(
            UltraTrakDatagram({i % 2 ? "0111 1 0 0 0" : "0111 0.7071068 0 0 0.7071068"}));
        std::string wrongLength = UltraTrakDatagram({"0111 0 1 0 0"});
        // The header now declares one byte more than arrives, as when a datagram is cut short.
        wrongLength.pop_back();
        link.datagrams.push_back(wrongLength);
        link.datagrams.push_back(UltraTrakDatagram({"0111 5 5"}));         // a record of two numbers
        link.datagrams.push_back(UltraTrakDatagram({"0111 0 1 0 0"}, 0));  // no record length
        link.datagrams.push_back(std::string(3000, 'x'));                  // longer than any datagram
    }
    // The host ends the capture after this many frames. Without it the client would read on until
    // the silence counted as a failure.
    host.stopAfter = n;
    EXPECT_EQ(CaptureSequenceCommand(&session), 1);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(link.sent, std::vector<std::string>({"[RUN]\n", "[STOP]\n"}));
    EXPECT_EQ(link.openPort, 5100);
    // The server port setting is 0 by default, and the client's own port is then used for the
    // server as well.
    EXPECT_EQ(link.serverPort, 5100);
    EXPECT_EQ(link.serverAddress, "127.0.0.1");
    EXPECT_FALSE(link.opened);
    const Keys keys = KeysOf(hero.thigh, SKEL_X_ORIENT);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(n));
    // Each datagram that arrives whole takes its step of the clock; the two wrong ones of
    // the right length after each good one are read but not keyed.
    for (int i = 0; i < n; ++i) {
        // Three of the five datagrams in a round have the right length, and each of them moves the
        // clock on by a frame. The good ones therefore come 3 frames apart, at 1, 4, 7, 10 and 13;
        // the short one and the overlong one cost no time.
        EXPECT_EQ(keys[i].first, 1 + 3 * i);
        // Odd rounds send the unturned quaternion with the bone along x, giving 100. Even rounds
        // send a quarter turn about z, which leaves nothing along x.
        EXPECT_NEAR(keys[i].second, i % 2 ? 100 : 0, 1e-2);
    }
}

TEST_F(UltraTrakTest, SilenceFailsTheCapture) {
    // Nothing at all: the capture never starts.
    EXPECT_EQ(CaptureSequenceCommand(&session), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({205}));
    // The client gives up after this many empty waits in a row. The stop command is still sent,
    // since the server was told to run before the first wait.
    EXPECT_EQ(link.receives, kUltraTrakSilentWaits);
    EXPECT_EQ(link.sent, std::vector<std::string>({"[RUN]\n", "[STOP]\n"}));
    // Two samples, then silence: the two keys stay, the capture failed.
    seam.boxes.clear();
    link.sent.clear();
    for (int i = 0; i < 2; ++i) link.datagrams.push_back(UltraTrakDatagram({"0111 1 0 0 0"}));
    EXPECT_EQ(CaptureSequenceCommand(&session), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({205}));
    EXPECT_EQ(KeysOf(hero.thigh, SKEL_X_ORIENT).size(), 2u);
    EXPECT_EQ(link.sent, std::vector<std::string>({"[RUN]\n", "[STOP]\n"}));
    // A stream of wrong datagrams cannot hold the capture up.
    seam.boxes.clear();
    link.receives = 0;
    // Each one declares a length of 3 but is longer. There are ten more than the client will try,
    // so the queue cannot run dry and it must be the limit on attempts that ends the capture, not
    // the silence.
    for (int i = 0; i < kUltraTrakAttempts + 10; ++i) link.datagrams.push_back("UT 1 LEN 3\r\n");
    EXPECT_EQ(CaptureMotion(&session), 0);
    EXPECT_EQ(link.receives, kUltraTrakAttempts);
}

TEST_F(UltraTrakTest, PacingAndTheLink) {
    // Step 0: every datagram keys the same frame.
    for (int i = 0; i < 3; ++i) link.datagrams.push_back(UltraTrakDatagram({"0111 1 0 0 0"}));
    // A step of 0 has no frames to wait between keys, so the later samples write over the key at
    // frame 4.
    session.settings.captureRate = 0;
    host.frame = 4;
    host.stopAfter = 3;
    EXPECT_EQ(CaptureMotion(&session), 1);
    EXPECT_EQ(host.shownFrames, std::vector<float>({4, 4, 4}));
    // Step 3 at 30 frames a second: three frames between keys.
    for (int i = 0; i < 3; ++i) link.datagrams.push_back(UltraTrakDatagram({"0111 1 0 0 0"}));
    // Only three datagrams are queued and all three become keys, although each moves the clock by
    // a single frame. The client therefore has to let the clock run on to the next step before it
    // takes a datagram, and not use datagrams up while it waits.
    session.settings.captureRate = 3;
    host.shownFrames.clear();
    host.frame = 1;
    EXPECT_EQ(CaptureMotion(&session), 1);
    EXPECT_EQ(host.shownFrames, std::vector<float>({1, 4, 7}));
    // The server's own port, when it has one.
    session.settings.ultraTrakServerPort = 7001;
    session.settings.ultraTrakAddress = "10.1.2.3";
    link.datagrams.push_back(UltraTrakDatagram({"0111 1 0 0 0"}));
    host.stopAfter = 1;
    host.shownFrames.clear();
    EXPECT_EQ(CaptureMotion(&session), 1);
    EXPECT_EQ(link.serverPort, 7001);
    EXPECT_EQ(link.serverAddress, "10.1.2.3");
    // A link that does not open: no capture, nothing sent, the map freed.
    link.failOpen = true;
    link.sent.clear();
    // An open that fails ends the capture before the run command, so there is no stop command
    // either.
    EXPECT_EQ(CaptureMotion(&session), 0);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(UltraTrakTest, NothingIsLeftInThePools) {
    // With the window's network in use, the capture builds none of its own that could blur the
    // comparison.
    UseWindowHandles();
    link.datagrams.push_back(UltraTrakDatagram({"0111 1 0 0 0"}));
    link.datagrams.push_back(UltraTrakDatagram({"0111 0 1 0 0"}));
    host.stopAfter = 2;
    // The keys stay; what the capture allocated for itself (map, goals) goes.
    EXPECT_EQ(CaptureMotion(&session), 1);
    // The second capture writes to the same frames as the first. Its keys replace those already
    // there, so nothing it makes has a reason to stay in the pool.
    host.frame = 1;
    // Taken after the first capture, whose channels and keys are meant to stay and would otherwise
    // be counted as left over.
    const PoolAWatch watch;
    link.datagrams.push_back(UltraTrakDatagram({"0111 1 0 0 0"}));
    link.datagrams.push_back(UltraTrakDatagram({"0111 0 1 0 0"}));
    EXPECT_EQ(CaptureMotion(&session), 1);
    EXPECT_TRUE(watch.Restored());
}

}  // namespace
