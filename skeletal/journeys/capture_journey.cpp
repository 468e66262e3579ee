// Motion capture as a user meets it: the arm figure opened and a new action begun, F9
// pressed in its Skeletal window, the recorded Polhemus file chosen in the open dialog by
// typing its path, the shoulder keyed from the file through the map beside the figure, the
// action and the scene saved; the saved action holds the captured keys, and a fresh run on
// the scene shows the arm posed by them. Then live: frame 10 chosen, F9 starts the capture
// from an UltraTrak server on loopback, a key ends it, and the saved action holds the
// shoulder keyed at frame 10.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "skeletal/journeys/arm_action.h"
#include "testing/journey/journey.h"

namespace {

using arm_journey::ExitProgram;
using arm_journey::Fixture;
using arm_journey::HandleDiscNear;
using arm_journey::ReadWorkFile;
using journey::Point;
using Keys = std::vector<std::pair<float, float>>;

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

// An UltraTrak capture server on 127.0.0.1 for the journey: on "[RUN]\n" it streams the
// datagram to the client's port every 20 ms until "[STOP]\n" comes, bounded in the messages
// it takes, the datagrams it sends and its lifetime.
class UltraTrakServer {
public:
    UltraTrakServer(int clientPort, std::string datagram) : clientPort_(clientPort), datagram_(std::move(datagram)) {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(0);
        ::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~UltraTrakServer() {
        Join();
        ::close(socket_);
    }
    UltraTrakServer(const UltraTrakServer&) = delete;
    UltraTrakServer& operator=(const UltraTrakServer&) = delete;
    int Port() const { return port_; }
    int Sent() const { return sent_; }
    // What the client sent, once the server has ended.
    std::vector<std::string> Received() {
        Join();
        return received_;
    }

    static sockaddr_in Loopback(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    // A UDP port on 127.0.0.1 that nothing holds at the moment.
    static int FreePort() {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(0);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t length = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
        ::close(s);
        return ntohs(a.sin_port);
    }

private:
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    void Run() {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + std::chrono::seconds(90);
        bool running = false;
        while (Clock::now() < end && received_.size() < 16 && sent_ < 3000) {
            pollfd p{socket_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char text[256];
                const ssize_t n = ::recv(socket_, text, sizeof text, 0);
                if (n > 0) {
                    received_.emplace_back(text, static_cast<std::size_t>(n));
                    if (received_.back() == "[STOP]\n") return;
                    if (received_.back() == "[RUN]\n") running = true;
                }
            }
            if (!running) continue;
            const sockaddr_in client = Loopback(clientPort_);
            ::sendto(socket_, datagram_.data(), datagram_.size(), 0, reinterpret_cast<const sockaddr*>(&client),
                     sizeof client);
            ++sent_;
        }
    }

    int clientPort_;
    std::string datagram_;
    int socket_ = -1;
    int port_ = 0;
    std::atomic<int> sent_{0};
    std::vector<std::string> received_;
    std::thread thread_;
};

// A datagram of the records whose header declares its own length: "UT 1 LEN L HDR H REC S",
// the client reading (L - H) / S records after the header line.
std::string UltraTrakDatagram(const std::vector<std::string>& records) {
    const int recordLength = 30;
    const int n = static_cast<int>(records.size());
    for (int length = 0; length < 2000; ++length) {
        std::string text = "UT 1 LEN " + std::to_string(length) + " HDR " + std::to_string(length - recordLength * n) +
                           " REC " + std::to_string(recordLength) + "\r\n";
        for (const auto& r : records) text += r + "\r\n";
        if (static_cast<int>(text.size()) == length) return text;
    }
    return "";
}

// File > Save Action, then its file checked: an action file whose shoulder's ten channels
// hold the keys (frame from 0, value) given for its x, y and z orientation (channels 6 to 8)
// and none on the others, and no keys on the arm's other segments.
void ExpectSavedShoulderOrientation(journey::Session& session, const Keys& x, const Keys& y, const Keys& z) {
    session.ChooseMenuByMouse({"File", "Save Action"});
    session.Sync();
    const std::string act = ReadWorkFile(session, "arm/Action/walk.act");
    EXPECT_EQ(0u, act.rfind("ACTI 3 ", 0)) << act;
    const std::vector<Keys> shoulder = SegmentKeys(act, "shoulder.seg");
    ASSERT_EQ(shoulder.size(), 10u) << act;
    std::vector<Keys> expected(10);
    expected[6] = x;
    expected[7] = y;
    expected[8] = z;
    for (std::size_t c = 0; c < shoulder.size(); ++c) {
        ASSERT_EQ(shoulder[c].size(), expected[c].size()) << "channel " << c << "\n" << act;
        for (std::size_t k = 0; k < shoulder[c].size(); ++k) {
            EXPECT_EQ(shoulder[c][k].first, expected[c][k].first) << "channel " << c << " key " << k;
            EXPECT_NEAR(shoulder[c][k].second, expected[c][k].second, 0.01) << "channel " << c << " key " << k;
        }
    }
    for (const char* other : {"forearm.seg", "hand.seg"})
        for (const Keys& keys : SegmentKeys(act, other)) EXPECT_TRUE(keys.empty()) << other << "\n" << act;
}

TEST(CaptureJourney, APolhemusFileChosenWithF9KeysTheShoulderAndTheSavedActionHoldsTheKeys) {
    journey::Options options;
    options.settings += "[SKELETAL]\r\nCaptureDriver=PolhemusFile\r\nCaptureReduce=0\r\n";
    arm_journey::AddArmFiles(&options);
    // The map beside the figure: the shoulder turns with sensor 1-1.
    options.files["arm/arm.ca2"] = "quaternion 1-1 n n shoulder.seg\n";
    options.files["two_samples.dat"] = Fixture("two_samples.dat");
    journey::Session session(options);
    session.StartProgram();

    const arm_journey::ArmAction arm = arm_journey::OpenArmAction(session);
    auto at = [&](float x, float y) { return arm.At(x, y); };
    // At rest the arm hangs from the shoulder's pivot at (0, 100): joints at (0, 60), (0, 20).
    const journey::Image rest = session.SettledScreenshot("rest");
    EXPECT_TRUE(HandleDiscNear(rest, at(0, 60))) << "forearm's pivot at rest";

    // F9: the capture asks for its file; typed and Return, the two samples are keyed.
    session.Key("F9");
    session.AnswerFileDialog("Open Polhemus Capture File", "C:\\work\\two_samples.dat");
    session.Sync();
    // The window stands after the last keyed frame, the arm as the second sample left it:
    // the sensor unturned, its x axis along +x, so the arm points right from the shoulder
    // (the hand's pivot lies under the Tools panel here).
    const journey::Image captured = session.SettledScreenshot("captured");
    EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "no message after the capture";
    EXPECT_TRUE(HandleDiscNear(captured, at(40, 100))) << "forearm's pivot after the capture";
    EXPECT_FALSE(HandleDiscNear(captured, at(0, 60), 0)) << "not the rest pose";

    // The shoulder's orientation keyed at frames 1 and 2 (stored from 0), a key a sample, as
    // 100 times the sensor's turned x axis: the first sample's quarter turn about z
    // (w = z = 0.7071) takes it to +y, the second (w = 1) leaves it along +x. Nothing else
    // keyed: the map names no other segment and no position sensor.
    ASSERT_NO_FATAL_FAILURE(
        ExpectSavedShoulderOrientation(session, {{0, 0}, {1, 100}}, {{0, 100}, {1, 0}}, {{0, 0}, {1, 0}}));
    session.ChooseMenuByMouse({"File", "Save Choreography As..."});
    session.AnswerFileDialog("Save Choreography", "C:\\work\\scene.cho");
    ExitProgram(session);

    // A fresh run on the scene: the arm as captured, seen in the same zoom and pan. The Tools
    // panel, open at start above the view, would cover the hand: it starts closed.
    std::string settings = session.ReadSettings();
    const std::size_t tools = settings.find("ToolPanel=1");
    ASSERT_NE(tools, std::string::npos) << settings;
    settings[tools + 10] = '0';
    session.WriteSettings(settings);
    const arm_journey::ArmAction again = arm_journey::ReopenArmAction(session, arm.view);
    const journey::Image reopened = session.SettledScreenshot("reopened");
    EXPECT_TRUE(HandleDiscNear(reopened, again.At(40, 100))) << "forearm's pivot in the fresh run";
    EXPECT_TRUE(HandleDiscNear(reopened, again.At(80, 100))) << "hand's pivot in the fresh run";
    EXPECT_FALSE(HandleDiscNear(reopened, again.At(0, 60), 0)) << "not the rest pose";
    ExitProgram(session);
}

TEST(CaptureJourney, TheUltraTrakServerOnLoopbackKeysTheShoulderAtFrameTenFromF9) {
    const int clientPort = UltraTrakServer::FreePort();
    // Sensor 1-1 unturned (w = 1) in every datagram.
    UltraTrakServer server(clientPort, UltraTrakDatagram({"0111 1 0 0 0"}));
    journey::Options options;
    options.settings += "[SKELETAL]\r\nCaptureDriver=UltraTrak\r\nCaptureRate=0\r\nCaptureReduce=0\r\n"
                        "UltraTrakAddress=127.0.0.1\r\nUltraTrakPort=" +
                        std::to_string(clientPort) + "\r\nUltraTrakServerPort=" + std::to_string(server.Port()) +
                        "\r\n";
    arm_journey::AddArmFiles(&options);
    options.files["arm/arm.ca2"] = "quaternion 1-1 n n shoulder.seg\n";
    journey::Session session(options);
    session.StartProgram();

    const arm_journey::ArmAction arm = arm_journey::OpenArmAction(session);
    const journey::Window& sk = arm.window;
    auto at = [&](float x, float y) { return arm.At(x, y); };

    // Frame 10 typed into the TopBar's frame box, then the window clicked where nothing lies
    // so its keys come to it.
    const journey::Window frameBox = arm_journey::FrameBox(session);
    ASSERT_TRUE(frameBox.Valid()) << "no frame box";
    arm_journey::TypeIntoField(session, frameBox, "10");
    EXPECT_EQ("10", session.Text(frameBox));
    session.Click(sk.ClientPoint(20, sk.client.Height() - 20));
    session.Sync();
    const journey::Image rest = session.SettledScreenshot("rest");
    EXPECT_TRUE(HandleDiscNear(rest, at(0, 60))) << "forearm's pivot at rest";

    // F9: the client sends "[RUN]" and keys the datagrams as they come; a key in the window
    // ends the capture, and the client sends "[STOP]".
    session.Key("F9");
    ASSERT_TRUE(journey::WaitUntil([&] { return server.Sent() >= 10; }, 20000, 50)) << "no \"[RUN]\" came";
    session.Key("space");
    EXPECT_EQ(server.Received(), std::vector<std::string>({"[RUN]\n", "[STOP]\n"}));
    session.Sync();
    EXPECT_FALSE(session.FindWindow("#32770").Valid()) << "no message after the capture";
    EXPECT_EQ("10", session.Text(frameBox)) << "a step of 0 keeps the frame";
    // The sensor unturned: the arm points right from the shoulder at frame 10.
    const journey::Image captured = session.SettledScreenshot("captured");
    EXPECT_TRUE(HandleDiscNear(captured, at(40, 100))) << "forearm's pivot after the capture";
    EXPECT_FALSE(HandleDiscNear(captured, at(0, 60), 0)) << "not the rest pose";

    // Every datagram keyed at frame 10 (stored from 0) as 100 times the sensor's x axis,
    // along +x; the first key of a channel after frame 1 keeps the rest pose at frame 1, the
    // x axis hanging down along -y.
    ASSERT_NO_FATAL_FAILURE(
        ExpectSavedShoulderOrientation(session, {{0, 0}, {9, 100}}, {{0, -100}, {9, 0}}, {{0, 0}, {9, 0}}));
    ExitProgram(session);
}

}  // namespace
