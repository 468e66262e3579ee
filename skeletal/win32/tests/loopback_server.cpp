/*
 * Plays the server's side of a UDP exchange for the tests, with small socket helpers around it.
 * The constructor binds a socket, learns its port and starts a thread in Run, which fills
 * received_. Received and the destructor join that thread first, so the list needs no lock. Socket
 * calls fail before WSAStartup, so a Winsock object has to outlive the server.
 */
#include "skeletal/win32/tests/loopback_server.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
// Bounds how long Join can block when no "[STOP]\n" arrives.
constexpr auto kServerLifetime = std::chrono::seconds(60);
constexpr std::size_t kMostMessages = 16;

}  // namespace

Winsock::Winsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
}

Winsock::~Winsock() {
    WSACleanup();
}

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
}

SOCKET BoundSocket(const char* address, int port) {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(port);
    a.sin_addr.s_addr = inet_addr(address);
    if (s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    if (s != INVALID_SOCKET) closesocket(s);
    return INVALID_SOCKET;
}

void SendToLoopback(SOCKET s, int port, const std::string& text, const char* address) {
    sockaddr_in to = Loopback(port);
    to.sin_addr.s_addr = inet_addr(address);
    sendto(s, text.data(), static_cast<int>(text.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::string NetworkAddress() {
    // A datagram socket connected to an address elsewhere takes the address it would
    // leave from; nothing is sent.
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in away = Loopback(9);
    away.sin_addr.s_addr = inet_addr("10.11.12.13");
    std::string address;
    if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&away), sizeof away) == 0) {
        sockaddr_in own{};
        int length = sizeof own;
        if (getsockname(s, reinterpret_cast<sockaddr*>(&own), &length) == 0 &&
            (ntohl(own.sin_addr.s_addr) >> 24) != 127 && own.sin_addr.s_addr != 0)
            address = inet_ntoa(own.sin_addr);
    }
    if (s != INVALID_SOCKET) closesocket(s);
    return address;
}

int FreePort() {
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    // Port 0 lets the system choose; getsockname then tells which port it gave.
    sockaddr_in a = Loopback(0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    closesocket(s);
    return ntohs(a.sin_port);
}

LoopbackServer::LoopbackServer(int clientPort, std::vector<std::string> datagrams)
    : clientPort_(clientPort), datagrams_(std::move(datagrams)) {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(0);
    bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int length = sizeof a;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    // Started last, because Run uses socket_ at once.
    thread_ = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer() {
    // Run may still be in select or recv, so the socket is closed only after the thread ends.
    Join();
    closesocket(socket_);
}

std::vector<std::string> LoopbackServer::Received() {
    Join();
    return received_;
}

void LoopbackServer::Join() {
    if (thread_.joinable()) thread_.join();
}

void LoopbackServer::Run() {
    const auto end = Clock::now() + kServerLifetime;
    while (Clock::now() < end && received_.size() < kMostMessages) {
        fd_set readable;
        // select overwrites the set, so it is rebuilt on each pass.
        FD_ZERO(&readable);
        FD_SET(socket_, &readable);
        // 50,000 microseconds, or 50 ms: a silent client can't keep the loop from checking the
        // clock.
        timeval wait = {0, 50000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        char text[256];
        // Takes at most 255 bytes; Winsock reports a longer datagram as an error, so it is dropped
        // unrecorded.
        const int n = recv(socket_, text, sizeof text - 1, 0);
        if (n <= 0) continue;
        received_.emplace_back(text, static_cast<std::size_t>(n));
        if (received_.back() == "[STOP]\n") return;
        // The match includes the newline, and each further "[RUN]\n" sends the whole list again.
        if (received_.back() != "[RUN]\n") continue;
        const sockaddr_in client = Loopback(clientPort_);
        for (const std::string& d : datagrams_)
            sendto(socket_, d.data(), static_cast<int>(d.size()), 0,
                   reinterpret_cast<const sockaddr*>(&client), sizeof client);
    }
}
