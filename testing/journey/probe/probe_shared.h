// What the journey probe (kx_probe.exe) and its hook library (kx_probe_hook.dll, loaded
// into the program under test) share: a named block of memory and one registered message.
// The probe asks by sending the message to the program's frame window; the hook, running
// inside the program's own thread, writes the answer into the block before the send
// returns. The hook also counts the sentinel key presses that the journey sends after its
// input, so the journey knows when the program has taken everything sent before them.
#pragma once

#include <string>

#include "foundation/windows/win32.h"

#define KX_PROBE_MEMORY_NAME "KxJourneyProbeMemory"
#define KX_PROBE_MESSAGE_NAME "KxJourneyProbeQuery"

// The sentinel: a key no window of the program acts on, swallowed by the hook.
constexpr UINT kProbeSentinelKey = VK_PAUSE;

// Queries (wParam of the probe message).
enum ProbeQuery : WPARAM {
    kQueryMenu = 1,    // a menu of the window in lParam: the bar, or a submenu by the path in the block
    kQueryPopups = 2,  // the popup menus open now, with their items where they are shown
    kQueryState = 3    // focus, capture and active window as the program's thread sees them
};

struct ProbeBlock {
    volatile LONG sentinels;  // sentinel key presses the program has taken
    LONG reserved[15];
    char request[1024];       // the query's argument text (a submenu path "2" or "2.1")
    char answer[1 << 20];     // the answer, lines of UTF-8 text, NUL-terminated
};

// Texts go out as UTF-8 ...
inline std::string ProbeUtf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return "";
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// ... with tabs, line ends and backslashes escaped, so that one item stays one line.
inline std::string ProbeEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}
