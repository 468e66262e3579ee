// What a looping movie window (the player's own window, MCIWnd) shows while it plays: the file
// its caption names, turn after turn, for tests of a movie played in several files.
#pragma once

#ifdef _WIN32
#include <string>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/windows_system.h"

// The files a movie window's caption named while messages were pumped for `milliseconds`, each
// once in the order first seen, until `enough` were seen.
inline std::vector<std::string> CaptionsShown(HWND player, int milliseconds, std::size_t enough) {
    std::vector<std::string> seen;
    const DWORD start = GetTickCount();
    // Looked at after each message too: a short file's turn may come and go within one pump.
    const auto look = [&] {
        char text[512] = "";
        GetWindowTextA(player, text, sizeof text);
        // The file's name, without the place and mode after it ("walk.avi (2 - playing)").
        std::string caption = text;
        caption = caption.substr(0, caption.find(" ("));
        if (!caption.empty() && (seen.empty() || seen.back() != caption)) seen.push_back(caption);
    };
    while (GetTickCount() - start < static_cast<DWORD>(milliseconds) && seen.size() < enough) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            look();
        }
        look();
        Sleep(10);
    }
    return seen;
}

// The place of the caption that names `file` (its last name) in `captions`, or -1.
inline int CaptionOf(const std::vector<std::string>& captions, const std::string& file) {
    // (Cut where the system's code page puts the last separator: a Japanese name's second byte
    // may be a backslash.)
    const char* last = LastSeparator(file.c_str());
    const std::string name = last ? std::string(last + 1) : file;
    for (std::size_t i = 0; i < captions.size(); ++i)
        if (captions[i].find(name) != std::string::npos) return static_cast<int>(i);
    return -1;
}
#endif
