#include "skeletal/win32/ultratrak_link.h"

#include <chrono>
#include <cstring>

#include "foundation/windows/profile.h"
#include "foundation/windows/win32.h"
// clang-format off: WSOCK32 comes after the program's own <windows.h>.
#include <winsock.h>
// clang-format on

namespace {

// How long Send waits for the link to take the text, a millisecond at a time.
constexpr int kSendPolls = 1000;

using Clock = std::chrono::steady_clock;

SOCKET AsSocket(std::uintptr_t s) {
    return static_cast<SOCKET>(s);
}

bool NonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

sockaddr_in Address(unsigned long host, int port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = host;
    return a;
}

}  // namespace

WinsockCaptureLink::~WinsockCaptureLink() {
    Close();
}

bool WinsockCaptureLink::Open(int port, const std::string& serverAddress, int serverPort) {
    Close();
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return false;
    started_ = true;
    const unsigned long host = inet_addr(serverAddress.c_str());
    if (host == INADDR_NONE) {
        Close();
        return false;
    }
    // A server on this machine reaches the samples' socket over the loopback, so it listens
    // there alone and no other machine can send to it.
    const bool serverIsLocal = (ntohl(host) >> 24) == 127;
    const SOCKET receiving = socket(AF_INET, SOCK_DGRAM, 0);
    receiving_ = receiving;
    sockaddr_in local = Address(htonl(serverIsLocal ? INADDR_LOOPBACK : INADDR_ANY), port);
    if (receiving == INVALID_SOCKET ||
        bind(receiving, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || !NonBlocking(receiving)) {
        Close();
        return false;
    }
    serverHost_ = host;
    serverPort_ = static_cast<std::uint16_t>(htons(static_cast<u_short>(serverPort)));
    const SOCKET sending = socket(AF_INET, SOCK_DGRAM, 0);
    sending_ = sending;
    sockaddr_in server = Address(host, serverPort);
    if (sending == INVALID_SOCKET ||
        connect(sending, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 || !NonBlocking(sending)) {
        Close();
        return false;
    }
    return true;
}

int WinsockCaptureLink::Send(const char* text) {
    const SOCKET s = AsSocket(sending_);
    if (s == INVALID_SOCKET) return -1;
    // The link takes the text once it is writable; a link that never is gives up rather
    // than hold the program.
    for (int poll = 0; poll < kSendPolls; ++poll) {
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(s, &writable);
        timeval none = {0, 0};
        if (select(0, nullptr, &writable, nullptr, &none) > 0 && FD_ISSET(s, &writable))
            return send(s, text, static_cast<int>(std::strlen(text)), 0);
        Sleep(1);
    }
    return -1;
}

int WinsockCaptureLink::Receive(char* buffer, int size, int waitMicroseconds) {
    const SOCKET s = AsSocket(receiving_);
    if (s == INVALID_SOCKET || size < 1) return -1;
    // Only the server's datagrams count. Others are dropped and the wait goes on to its
    // end, so another machine can neither put keys into the action nor, by sending many,
    // use up the attempts that end a capture.
    const auto end = Clock::now() + std::chrono::microseconds(waitMicroseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
        const long wait = left > 0 ? static_cast<long>(left) : 0;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval time = {wait / 1000000, wait % 1000000};
        if (select(0, &readable, nullptr, nullptr, &time) <= 0) return -1;
        sockaddr_in from;
        std::memset(&from, 0, sizeof from);
        int fromLength = sizeof from;
        // A datagram longer than the buffer comes as an error (its text cut short): dropped.
        const int n = recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n != SOCKET_ERROR && from.sin_family == AF_INET && from.sin_addr.s_addr == serverHost_ &&
            from.sin_port == serverPort_)
            return n;
        if (wait == 0) return -1;
    }
}

void WinsockCaptureLink::Close() {
    for (std::uintptr_t* s : {&sending_, &receiving_}) {
        if (AsSocket(*s) != INVALID_SOCKET) closesocket(AsSocket(*s));
        *s = ~std::uintptr_t(0);
    }
    if (started_) WSACleanup();
    started_ = false;
}

CaptureSettings LoadCaptureSettings(float frameRate) {
    CaptureSettings settings = ReadCaptureSettings([](const char* key, const char* defaultValue) {
        std::string value;
        GetProfileString("SKELETAL", key, defaultValue, &value);
        return value;
    });
    settings.frameRate = frameRate;
    return settings;
}
