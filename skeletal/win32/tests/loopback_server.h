// A capture server for the tests, on 127.0.0.1 only: on "[RUN]\n" it sends its datagrams
// to the client's port; it ends on "[STOP]\n", after a bounded number of messages or when
// its time is up.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "foundation/windows/win32.h"
// clang-format off: WSOCK32 comes after the program's own <windows.h>.
#include <winsock.h>
// clang-format on

// Windows Sockets started for the lifetime of the object.
class Winsock {
public:
    Winsock();
    ~Winsock();
};

sockaddr_in Loopback(int port);
// A UDP socket bound to address:port (address "127.0.0.2" stands for another machine);
// INVALID_SOCKET when the bind fails.
SOCKET BoundSocket(const char* address, int port);
// Sends text from s to port on 127.0.0.1 (or on `address`).
void SendToLoopback(SOCKET s, int port, const std::string& text, const char* address = "127.0.0.1");
// This machine's own address toward the network (the one a datagram to another machine
// would leave from), or "" when it has none: a server there is no loopback server.
std::string NetworkAddress();
// A UDP port on 127.0.0.1 that nothing holds at the moment.
int FreePort();

class LoopbackServer {
public:
    LoopbackServer(int clientPort, std::vector<std::string> datagrams);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    int Port() const { return port_; }
    // What the client sent, once the server has ended.
    std::vector<std::string> Received();

private:
    void Join();
    void Run();

    int clientPort_;
    std::vector<std::string> datagrams_;
    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
    std::vector<std::string> received_;
    std::thread thread_;
};
