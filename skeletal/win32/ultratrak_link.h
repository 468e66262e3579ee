// The link to the UltraTrak capture server over Windows Sockets 1.1 (WSOCK32): samples
// arrive on a socket bound to the port, on the loopback when the server's address is one
// of this machine's (127.x.x.x), else at any local address, and only datagrams from the
// server's address and port are taken; "[RUN]" and "[STOP]" go out on a socket connected
// to the server. Both sockets are non-blocking and polled.
#pragma once

#include <cstdint>
#include <string>

#include "skeletal/capture.h"

class WinsockCaptureLink : public CaptureTransport {
public:
    WinsockCaptureLink() = default;
    ~WinsockCaptureLink() override;
    WinsockCaptureLink(const WinsockCaptureLink&) = delete;
    WinsockCaptureLink& operator=(const WinsockCaptureLink&) = delete;

    bool Open(int port, const std::string& serverAddress, int serverPort) override;
    int Send(const char* text) override;
    int Receive(char* buffer, int size, int waitMicroseconds) override;
    void Close() override;

private:
    std::uintptr_t receiving_ = ~std::uintptr_t(0);  // SOCKETs; all ones is INVALID_SOCKET
    std::uintptr_t sending_ = ~std::uintptr_t(0);
    bool started_ = false;
    // The server's address and port, in network order: the one sender whose datagrams count.
    std::uint32_t serverHost_ = 0;
    std::uint16_t serverPort_ = 0;
};

// The capture keys of section SKELETAL of "KX3D.ini", with the frame rate of the
// choreography.
CaptureSettings LoadCaptureSettings(float frameRate);
