#include <gtest/gtest.h>

#include "foundation/util/poll_clock.h"
#include "imaging/abort_poll.h"
#include "imaging/win32/abort_poll_win32.h"
#include "imaging/win32/frame_buffer.h"
#include "testing/recording_seam.h"

TEST(FrameBuffer, LayoutOfRowsStrideAndMask) {
    FrameBuffer fb;
    fb.SetRect(5, 20, 105, 29);  // 101 x 10
    ASSERT_TRUE(fb.AllocFrameBuffer());
    fb.ClearFrameBuffer();
    uint8_t* bits = nullptr;
    int width = 0, height = 0;
    const BITMAPINFOHEADER* h = fb.GetFrameBufferBits(&bits, &width, &height);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->biWidth, 104);
    EXPECT_EQ(h->biHeight, 10);
    EXPECT_EQ(h->biBitCount, 24);
    EXPECT_EQ(fb.Stride(), 312);
    EXPECT_EQ(h->biSizeImage, 3120u);
    fb.SetFrameBufferPixel(5, 29, 0x80112233u);  // (left, bottom): first bytes of both
    EXPECT_EQ(bits[0], 0x11);  // blue, green, red
    EXPECT_EQ(bits[1], 0x22);
    EXPECT_EQ(bits[2], 0x33);
    EXPECT_EQ(fb.Mask()[0], 0x80);
    fb.SetFrameBufferPixel(5, 20, 0x01AABBCCu);  // (left, top): the last row
    EXPECT_EQ(bits[9 * 312], 0xAA);
    EXPECT_EQ(fb.Mask()[9 * 101], 0x01);
    EXPECT_EQ(fb.GetFrameBufferPixel(5, 20), 0x00AABBCCu);
    EXPECT_EQ(fb.GetFrameBufferMask(5, 20), 1);
    // Points outside the rectangle are ignored and read as 0.
    for (auto [x, y] : {std::pair{4, 20}, {106, 20}, {5, 19}, {5, 30}, {-100000, 5}}) {
        fb.SetFrameBufferPixel(x, y, 0xFFFFFFFFu);
        EXPECT_EQ(fb.GetFrameBufferPixel(x, y), 0u);
        EXPECT_EQ(fb.GetFrameBufferMask(x, y), 0);
    }
    // A window wider than a 16-bit stride can hold.
    FrameBuffer wide;
    wide.SetRect(0, 0, 11999, 1);
    ASSERT_TRUE(wide.AllocFrameBuffer());
    EXPECT_EQ(wide.Stride(), 36000);
    wide.SetFrameBufferPixel(11999, 0, 0x00010203u);
    EXPECT_EQ(wide.GetFrameBufferPixel(11999, 0), 0x00010203u);
    EXPECT_EQ(wide.GetFrameBufferPixel(11999, 1), 0u);
}

TEST(FrameBuffer, AccumulationTruncatesEachProduct) {
    struct Case {
        uint8_t first, second;
        float w1, w2;
        uint8_t result;
    } cases[] = {{255, 255, 0.5f, 0.5f, 254}, {100, 200, 0.5f, 0.5f, 150}, {10, 20, 0.25f, 0.75f, 17}};
    for (const Case& c : cases) {
        FrameBuffer fb;
        fb.SetRect(0, 0, 2, 1);
        ASSERT_TRUE(fb.AllocFrameBuffer());
        ASSERT_TRUE(fb.AllocAccumBuffer());
        fb.SetFrameBufferPixel(1, 1, c.first | c.first << 8 | 0x00010000u * c.first | uint32_t(c.first) << 24);
        fb.AccumulateFirstFrame(c.w1);
        fb.SetFrameBufferPixel(1, 1, c.second | c.second << 8 | 0x00010000u * c.second | uint32_t(c.second) << 24);
        fb.AccumulateFrame(c.w2);
        fb.ShowAccumBuffer();
        EXPECT_EQ(fb.GetFrameBufferPixel(1, 1), c.result * 0x010101u) << int(c.first) << "," << int(c.second);
        EXPECT_EQ(fb.GetFrameBufferMask(1, 1), c.result);
    }
}

TEST(FrameBuffer, BlitsToADeviceContext) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 40;
    bi.bmiHeader.biHeight = 20;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    ASSERT_NE(target, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    FrameBuffer fb;
    fb.SetRect(3, 4, 12, 9);
    ASSERT_TRUE(fb.AllocFrameBuffer());
    fb.ClearFrameBuffer();
    fb.SetFrameBufferPixel(3, 4, 0xFF0000FFu);   // red at the top left
    fb.SetFrameBufferPixel(12, 9, 0xFF00FF00u);  // green at the bottom right
    EXPECT_TRUE(fb.BlitFrameBuffer(dc));
    GdiFlush();
    EXPECT_EQ(GetPixel(dc, 3, 4), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 12, 9), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 4, 5), RGB(0, 0, 0));
    EXPECT_TRUE(fb.StretchFrameBuffer(dc));
    FrameBuffer none;
    EXPECT_FALSE(none.BlitFrameBuffer(dc));
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

namespace {
HWND panel = nullptr;
HWND Panel() { return panel; }
HWND NoWindow() { return nullptr; }
int commands = 0;
LRESULT CALLBACK CountCommands(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) ++commands;
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

TEST(AbortPolling, EscapeStopsOtherKeysAreDroppedAndClicksEndAWatch) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountCommands;
    wc.lpszClassName = "KxAbortTestWindow";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "KxAbortTestWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    InstallWin32AbortPolling(Panel, NoWindow);
    SetAbortWatch(0);
    EXPECT_EQ(PollAbort(), 0);  // empty queue

    // An ordinary operation: 'A' is dropped, Escape stops it and stays queued. The queue
    // is asked again once the poll interval has passed.
    Sleep(static_cast<DWORD>(PollClock::kPollInterval.count()) + 5);
    PostMessageA(w, WM_KEYDOWN, 'A', 0);
    PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(PollAbort(), 1);
    EXPECT_EQ(WasAborted(), 1);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_ESCAPE));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    // Once the window has taken that Escape, the next operation starts afresh: the stop is
    // forgotten and the queue is asked by the clock again, not on every poll.
    EXPECT_EQ(PollAbort(), 0);
    EXPECT_EQ(WasAborted(), 0);
    PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(PollAbort(), 0);  // the poll interval has not passed
    Sleep(static_cast<DWORD>(PollClock::kPollInterval.count()) + 5);
    EXPECT_EQ(PollAbort(), 1);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(PollAbort(), 0);

    // A Material-panel computation: a command is dispatched and ends it as a click.
    panel = w;
    SetAbortWatch(1);
    EXPECT_EQ(WasAborted(), 0);
    PostMessageA(w, WM_COMMAND, 1, 0);
    EXPECT_EQ(PollAbort(), 1);
    EXPECT_EQ(commands, 1);
    EXPECT_EQ(TakeClickFlag(), 1);
    EXPECT_EQ(TakeClickFlag(), 0);
    RequestAbort();
    EXPECT_EQ(PollAbort(), 1);  // aborted already: the watch ends
    EXPECT_EQ(IsAbortWatchOn(), 0);
    panel = nullptr;
    SetAbortPoller(nullptr);
    SetAbortWatch(0);
    DestroyWindow(w);
}

TEST(FrameBuffer, AnotherSizeDropsTheRowsAMoveKeepsThem) {
    FrameBuffer fb;
    fb.SetRect(0, 0, 9, 9);
    ASSERT_TRUE(fb.AllocFrameBuffer());
    fb.SetFrameBufferPixel(3, 3, 0x00123456u);
    fb.SetRect(10, 10, 19, 19);  // moved, same size
    ASSERT_TRUE(fb.HasFrameBuffer());
    EXPECT_EQ(fb.GetFrameBufferPixel(13, 13), 0x00123456u);
    // Larger: the old rows would be too few; they go, and nothing is written or read past them.
    fb.SetRect(0, 0, 99, 99);
    EXPECT_FALSE(fb.HasFrameBuffer());
    fb.SetFrameBufferPixel(99, 0, 0xFFFFFFFFu);
    EXPECT_EQ(fb.GetFrameBufferPixel(99, 0), 0u);
    ASSERT_TRUE(fb.AllocFrameBuffer());
    fb.SetFrameBufferPixel(99, 0, 0x00ABCDEFu);
    EXPECT_EQ(fb.GetFrameBufferPixel(99, 0), 0x00ABCDEFu);
}
