// What a movie window (imaging/win32/movie_window.h) shows, for tests that drive it with its
// commands: its picture as it draws it, its frame counter and caption, and a frame gone to
// with its keys. The windows read their frames on threads of their own: a test waits for what
// it asked to be read and shown (FinishMovieReadsForTests) before it looks.
#pragma once

#ifdef _WIN32
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/windows/memory_bitmap.h"
#include "foundation/windows/win32.h"
#include "imaging/win32/movie_player.h"
#include "imaging/win32/movie_window.h"

// The pixels at (x, y), width x height, of the window's client area as it draws it (into a
// bitmap of the client's size, through WM_PRINTCLIENT): rows of red, green, blue from the top.
inline std::string MovieWindowPixels(HWND player, int x, int y, int width, int height) {
    RECT client{};
    GetClientRect(player, &client);
    MemoryBitmap bitmap(client.right, client.bottom);
    if (!bitmap.Dc()) return std::string();
    // A colour the window never draws, so a part it left undrawn shows.
    for (int i = 0; i < client.right * client.bottom; ++i) bitmap.Bits()[i] = 0x00FF00FFu;
    SendMessageA(player, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(bitmap.Dc()), PRF_CLIENT);
    GdiFlush();
    std::string rgb;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) {
            if (row < 0 || column < 0 || row >= client.bottom || column >= client.right) return std::string();
            const std::uint32_t p = bitmap.Bits()[row * client.right + column];
            rgb += static_cast<char>(p >> 16 & 0xFF);
            rgb += static_cast<char>(p >> 8 & 0xFF);
            rgb += static_cast<char>(p & 0xFF);
        }
    return rgb;
}

// The frame of a movie of width x height as the window shows it at its own size: across the
// middle of the window's client width, at its top.
inline std::string MovieWindowFrame(HWND player, int width, int height) {
    RECT client{};
    GetClientRect(player, &client);
    return MovieWindowPixels(player, (client.right - width) / 2, 0, width, height);
}

// Where two pictures of rows of red, green, blue of `width` pixels first differ ("" where they
// agree), and by how much.
inline std::string FirstUnlike(const std::string& got, const std::string& want, int width) {
    if (got.size() != want.size())
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    for (std::size_t at = 0; at < got.size(); ++at)
        if (got[at] != want[at]) {
            const std::size_t pixel = at / 3;
            return "first unlike at " + std::to_string(pixel % width) + "," + std::to_string(pixel / width) +
                   ": " + std::to_string(static_cast<unsigned char>(got[at])) + " for " +
                   std::to_string(static_cast<unsigned char>(want[at]));
        }
    return std::string();
}

inline std::string WindowText(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The window's frame counter ("12 / 30").
inline std::string MovieWindowCounter(HWND player) {
    return WindowText(GetDlgItem(player, kMoviePosition));
}

// Stops the movie and goes to the frame at `position` (counted from 0), as its user does with
// the Stop button and the keys Home and Right.
inline void GoToMovieFrame(HWND player, int position) {
    SendMessageA(player, WM_COMMAND, MAKEWPARAM(kMovieStopButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(player, kMovieStopButton)));
    SendMessageA(player, WM_KEYDOWN, VK_HOME, 0);
    for (int i = 0; i < position; ++i) SendMessageA(player, WM_KEYDOWN, VK_RIGHT, 0);
    FinishMovieReadsForTests();
}

// Clicks one of the window's buttons.
inline void ClickMovieButton(HWND player, int button) {
    SendMessageA(GetDlgItem(player, button), BM_CLICK, 0, 0);
    FinishMovieReadsForTests();
}

// Sends the window its timer's message, as the system does, and waits for the frame it asked for.
inline void TickMovieWindow(HWND player) {
    SendMessageA(player, WM_TIMER, kMovieTickTimer, 0);
    FinishMovieReadsForTests();
}

// Pumps this thread's messages (the windows' posted ones, their timers' looks), the windows'
// reads finished first.
inline void PumpMovieMessages() {
    for (bool any = true; any;) {
        FinishMovieReadsForTests();
        any = false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// Closes every movie window.
inline void CloseMovieWindows() {
    for (HWND player : MovieWindows()) DestroyWindow(player);
}
#endif
