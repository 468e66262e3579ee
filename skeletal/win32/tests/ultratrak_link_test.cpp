// The UltraTrak client over WSOCK32 against a capture server in this process, on
// 127.0.0.1 only: it answers "[RUN]" with datagrams, good and bad, and sees "[STOP]";
// sockets on 127.0.0.2 stand in for other machines. Every wait is bounded, and so is what
// the servers send.
#include "skeletal/win32/ultratrak_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/util/file_io.h"
#include "skeletal/action.h"
#include "skeletal/capture.h"
#include "skeletal/capture_sources.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "skeletal/win32/tests/loopback_server.h"
#include "testing/recording_seam.h"

namespace {

using Clock = std::chrono::steady_clock;

class UltraTrakLinkTest : public ::testing::Test {
protected:
    UltraTrakLinkTest() : hero(dir) {
        CreateDirectoryPath(String(dir.File("Hero/Hero.ca2").c_str()));
        WriteFileBytes(dir.File("Hero/Hero.ca2"), "quaternion 1-1 n n thigh.seg\n");
        session.figure = hero.figure;
        session.action = &hero.action;
        session.host = &host;
        session.transport = &link;
        session.settings.driver = "UltraTrak";
        session.settings.reduce = 0;
        session.settings.ultraTrakAddress = "127.0.0.1";
        session.settings.ultraTrakPort = FreePort();
    }
    ~UltraTrakLinkTest() override { FreeActionLinkList(); }

    Winsock winsock;
    TempDir dir;
    RecordingSeam seam;
    HeroFigure hero;
    CaptureTestHost host;
    WinsockCaptureLink link;
    CaptureSession session;
};

const std::string kUp = "0111 0.7071068 0 0 0.7071068";
const std::string kAlongX = "0111 1 0 0 0";

TEST_F(UltraTrakLinkTest, EachGoodDatagramIsAKey) {
    const int n = 6;
    std::vector<std::string> datagrams;
    for (int i = 0; i < n; ++i) {
        datagrams.push_back(UltraTrakDatagram({i % 2 ? kAlongX : kUp}));
        std::string shortened = UltraTrakDatagram({kAlongX});
        shortened.pop_back();
        datagrams.push_back(shortened);                              // its length is not what it says
        datagrams.push_back(UltraTrakDatagram({"0111 1 2 3 4 5"}));  // five numbers
        datagrams.push_back(std::string(1800, 'x'));                 // longer than any datagram
    }
    LoopbackServer server(session.settings.ultraTrakPort, datagrams);
    session.settings.ultraTrakServerPort = server.Port();
    host.stopAfter = n;
    EXPECT_EQ(CaptureSequenceCommand(&session), 1);
    EXPECT_TRUE(seam.boxes.empty());
    EXPECT_EQ(server.Received(), std::vector<std::string>({"[RUN]\n", "[STOP]\n"}));
    const auto keys = KeysOf(hero.thigh, SKEL_X_ORIENT);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(keys[i].second, i % 2 ? 100 : 0, 1e-2) << "key " << i;
        if (i) {
            EXPECT_GT(keys[i].first, keys[i - 1].first) << "key " << i;
        }
    }
    EXPECT_EQ(keys[0].first, 1);
}

TEST_F(UltraTrakLinkTest, SilenceFailsTheCapture) {
    LoopbackServer server(session.settings.ultraTrakPort, {});
    session.settings.ultraTrakServerPort = server.Port();
    const auto start = Clock::now();
    EXPECT_EQ(CaptureSequenceCommand(&session), 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({205}));
    EXPECT_EQ(server.Received(), std::vector<std::string>({"[RUN]\n", "[STOP]\n"}));
    // Silence is a matter of seconds.
    EXPECT_GE(seconds, kUltraTrakSilentWaits * kUltraTrakWaitMicroseconds * 1e-6);
    EXPECT_LT(seconds, 15);
    EXPECT_TRUE(KeysOf(hero.thigh, SKEL_X_ORIENT).empty());
}

// The link tells a datagram sender when it is open (the server in the next test holds no
// port of its own, so "[RUN]" cannot reach it); with beforeRun set, "[RUN]" goes out only
// once that has run.
class SignallingLink : public CaptureTransport {
public:
    explicit SignallingLink(CaptureTransport* link) : link_(link) {}
    bool Open(int port, const std::string& address, int serverPort) override {
        const bool opened = link_->Open(port, address, serverPort);
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = opened;
        changed_.notify_all();
        return opened;
    }
    int Send(const char* text) override {
        if (beforeRun && std::string(text) == "[RUN]\n") std::exchange(beforeRun, nullptr)();
        return link_->Send(text);
    }
    std::function<void()> beforeRun;
    int Receive(char* buffer, int size, int wait) override { return link_->Receive(buffer, size, wait); }
    void Close() override { link_->Close(); }
    bool WaitOpen() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }

private:
    CaptureTransport* link_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

TEST_F(UltraTrakLinkTest, AServerElsewhereOnTheSamePort) {
    // The server's address with no port of its own: "[RUN]" goes to that address at the
    // port the samples come in on, and only datagrams from that address and port are
    // samples. On one machine nothing else can hold the port the client holds: what comes
    // from other ports (the client's own "[RUN]" among them) is no sample, nothing is
    // keyed and the capture ends for silence.
    SignallingLink signalling(&link);
    session.transport = &signalling;
    std::thread sender([&] {
        if (!signalling.WaitOpen()) return;
        const SOCKET s = BoundSocket("127.0.0.1", 0);
        for (int i = 0; i < 3; ++i) SendToLoopback(s, session.settings.ultraTrakPort, UltraTrakDatagram({kAlongX}));
        closesocket(s);
    });
    EXPECT_EQ(CaptureSequenceCommand(&session), 0);
    sender.join();
    EXPECT_EQ(seam.BoxIds(), std::vector<int>({205}));
    EXPECT_TRUE(KeysOf(hero.thigh, SKEL_X_ORIENT).empty());
}

TEST_F(UltraTrakLinkTest, TheLinkItself) {
    const int port = session.settings.ultraTrakPort;
    EXPECT_FALSE(link.Open(port, "not an address", port));
    EXPECT_EQ(link.Send("[RUN]\n"), -1);
    char buffer[64];
    EXPECT_EQ(link.Receive(buffer, sizeof buffer, 1000), -1);
    const int serverPort = FreePort();
    ASSERT_TRUE(link.Open(port, "127.0.0.1", serverPort));
    // The port is held: a second link cannot open on it.
    WinsockCaptureLink second;
    EXPECT_FALSE(second.Open(port, "127.0.0.1", FreePort()));
    EXPECT_EQ(link.Receive(buffer, sizeof buffer, 1000), -1);
    // The server's own address and port: its datagrams are taken.
    const SOCKET s = BoundSocket("127.0.0.1", serverPort);
    ASSERT_NE(s, INVALID_SOCKET);
    for (const std::string& d : {std::string("0123456789"), std::string(100, 'y'), std::string("abc")})
        SendToLoopback(s, port, d);
    closesocket(s);
    auto receive = [&]() {
        for (int i = 0; i < 100; ++i)
            if (const int n = link.Receive(buffer, sizeof buffer, 100000); n != -1)
                return std::string(buffer, n);
        return std::string("(nothing)");
    };
    EXPECT_EQ(receive(), "0123456789");
    // The one longer than the buffer is dropped.
    EXPECT_EQ(receive(), "abc");
    link.Close();
    link.Close();
    EXPECT_TRUE(second.Open(port, "127.0.0.1", FreePort()));
}

// Another machine stands in as a socket on another loopback address; the same datagrams
// from the server's address at another port are no better. (Under Wine no two sockets hold
// one port, whatever their addresses: each stands at a port of its own.)
TEST_F(UltraTrakLinkTest, OnlyTheServersDatagramsAreHeard) {
    const int port = session.settings.ultraTrakPort, serverPort = FreePort();
    ASSERT_TRUE(link.Open(port, "127.0.0.1", serverPort));
    const SOCKET server = BoundSocket("127.0.0.1", serverPort);
    const SOCKET elsewhere = BoundSocket("127.0.0.2", 0);
    const SOCKET otherPort = BoundSocket("127.0.0.1", 0);
    ASSERT_NE(server, INVALID_SOCKET);
    ASSERT_NE(elsewhere, INVALID_SOCKET);
    ASSERT_NE(otherPort, INVALID_SOCKET);
    const struct {
        SOCKET from;
        const char* text;
    } sent[] = {{elsewhere, "from another machine"}, {otherPort, "from another port"},
                {server, "one"},                     {elsewhere, "again from another machine"},
                {server, "two"},                     {otherPort, "again from another port"}};
    for (const auto& d : sent) SendToLoopback(d.from, port, d.text);
    char buffer[64];
    auto heard = [&] {
        std::vector<std::string> texts;
        for (int i = 0; i < 25 && texts.size() < 3; ++i)
            if (const int n = link.Receive(buffer, sizeof buffer, 20000); n != -1) texts.emplace_back(buffer, n);
        return texts;
    };
    EXPECT_EQ(heard(), std::vector<std::string>({"one", "two"}));
    // The server on this machine: the link listens on the loopback alone, so the server's
    // own datagram sent to the machine's network address does not reach it.
    const std::string network = NetworkAddress();
    if (!network.empty()) {
        SendToLoopback(server, port, "by the network", network.c_str());
        EXPECT_TRUE(heard().empty());
    }
    for (SOCKET s : {server, elsewhere, otherPort}) closesocket(s);
    link.Close();

    // A server on the network (this machine's network address stands in for one): the link
    // listens at every address, and still hears the server alone.
    if (network.empty()) return;
    ASSERT_TRUE(link.Open(port, network, serverPort));
    const SOCKET remote = BoundSocket(network.c_str(), serverPort);
    const SOCKET local = BoundSocket("127.0.0.1", 0);
    ASSERT_NE(remote, INVALID_SOCKET);
    SendToLoopback(local, port, "not the server", network.c_str());
    SendToLoopback(remote, port, "the server", network.c_str());
    EXPECT_EQ(heard(), std::vector<std::string>({"the server"}));
    closesocket(remote);
    closesocket(local);
}

// During a capture another machine sends samples first, good ones that would turn the
// shoulder another way: only the server's are keyed.
TEST_F(UltraTrakLinkTest, AnotherMachinesSamplesAreNotKeyed) {
    SignallingLink signalling(&link);
    session.transport = &signalling;
    const int n = 4;
    LoopbackServer server(session.settings.ultraTrakPort,
                          std::vector<std::string>(n, UltraTrakDatagram({kUp})));
    session.settings.ultraTrakServerPort = server.Port();
    signalling.beforeRun = [&] {
        const SOCKET stranger = BoundSocket("127.0.0.2", 0);
        ASSERT_NE(stranger, INVALID_SOCKET);
        for (int i = 0; i < 3 * n; ++i)
            SendToLoopback(stranger, session.settings.ultraTrakPort, UltraTrakDatagram({kAlongX}));
        closesocket(stranger);
    };
    host.stopAfter = n;
    EXPECT_EQ(CaptureSequenceCommand(&session), 1);
    EXPECT_TRUE(seam.boxes.empty());
    const auto keys = KeysOf(hero.thigh, SKEL_X_ORIENT);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_NEAR(keys[i].second, 0, 1e-2) << "key " << i;
}

}  // namespace
