// The link to the UltraTrak capture server over Windows Sockets 1.1 (WSOCK32): samples
// arrive on a socket bound to the port at any local address, and "[RUN]" and "[STOP]" go
// out on a socket connected to the server; both are non-blocking and polled.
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
};

// The capture keys of section SKELETAL of "KX3D.ini", with the frame rate of the
// choreography.
CaptureSettings LoadCaptureSettings(float frameRate);
