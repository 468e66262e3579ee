#include <gtest/gtest.h>

#include <chrono>
#include <optional>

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
    // The queue is asked by this poll, or by a later one: no interval starts before this.
    const auto asked = std::chrono::steady_clock::now();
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
    const int early = PollAbort();
    // The poll interval has not passed, where the test was not held up past it (a loaded
    // machine may take longer between two polls than the interval).
    if (std::chrono::steady_clock::now() - asked < PollClock::kPollInterval) {
        EXPECT_EQ(early, 0);
    }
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

namespace {
HWND renderWindow = nullptr;
HWND RenderWindow() { return renderWindow; }
int heldCommands = 0, heldPaints = 0;
LRESULT CALLBACK CountHeld(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) ++heldCommands;
    if (m == WM_PAINT) {
        ++heldPaints;
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

// While a trace holds the input nothing it reads may change: the poll dispatches no input.
// During a Material-panel computation any input stops the trace as a click and stays queued;
// during a render run only the render window's own messages go through; paints are served
// in both, and Escape stops either.
TEST(AbortPolling, AHeldTraceLetsNoInputThroughButPaints) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountHeld;
    wc.lpszClassName = "KxHeldPollWindow";
    RegisterClassA(&wc);
    auto make = [] {
        return CreateWindowExA(0, "KxHeldPollWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 80, 60, nullptr,
                               nullptr, nullptr, nullptr);
    };
    const HWND w = make(), render = make();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(render, nullptr);
    MSG m;
    auto drain = [&] {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    };
    drain();
    InstallWin32AbortPolling(Panel, RenderWindow);
    struct Case {
        const char* name;
        bool watch, render;
        UINT message;  // posted to w (0: none)
        WPARAM wParam;
        int answer, click, aborted;
        bool stillQueued;
    };
    const Case cases[] = {
        {"watch: a command stops the trace and waits", true, false, WM_COMMAND, 7, 1, 1, 0, true},
        {"watch: a click stops the trace and waits", true, false, WM_LBUTTONDOWN, 0, 1, 1, 0, true},
        {"watch: a key stops the trace and waits", true, false, WM_KEYDOWN, 'A', 1, 1, 0, true},
        {"watch: a mouse move goes on tracing", true, false, WM_MOUSEMOVE, 0, 0, 0, 0, true},
        {"watch: Escape ends it and is taken", true, false, WM_KEYDOWN, VK_ESCAPE, 1, 0, 1, false},
        {"render: a command for another window waits", false, true, WM_COMMAND, 7, 0, 0, 0, true},
        {"render: Escape stops it", false, true, WM_KEYDOWN, VK_ESCAPE, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel = c.watch ? w : nullptr;
        renderWindow = c.render ? render : nullptr;
        SetAbortWatch(c.watch ? 1 : 0);
        heldCommands = heldPaints = 0;
        InvalidateRect(w, nullptr, FALSE);
        if (c.message) PostMessageA(w, c.message, c.wParam, 0);
        {
            const TraceInputHold hold;
            EXPECT_EQ(c.answer, PollAbortNow());
        }
        EXPECT_EQ(c.click, TakeClickFlag());
        EXPECT_EQ(c.aborted, WasAborted());
        EXPECT_EQ(0, heldCommands);
        EXPECT_EQ(c.stillQueued, PeekMessageA(&m, w, c.message, c.message, PM_NOREMOVE) != 0);
        // Windows uncovered meanwhile are drawn again, unless the poll stopped at once.
        if (c.answer == 0) EXPECT_EQ(1, heldPaints);
        drain();
    }
    // While a run's frames are made, the Escape that stops it is taken off the queue and its
    // stop kept: every later poll of the run answers it, held or not, with nothing queued (a
    // step that had to end first, a trace thread refused memory as the key came, cannot lose
    // it). The stop goes as the frames end: the run's end shows its boxes while the render
    // window is still open, and a view drawn again under one (a paint, its polls) draws whole.
    renderWindow = render;
    SetAbortWatch(0);
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "taken by a held poll" : "taken by a poll that dispatches");
        {
            const RenderRunPolls run;
            PostMessageA(render, WM_KEYDOWN, VK_ESCAPE, 0);
            {
                std::optional<TraceInputHold> hold;
                if (held) hold.emplace();
                EXPECT_EQ(1, PollAbortNow());
            }
            for (const bool later : {true, false}) {
                SCOPED_TRACE(later ? "a later held poll" : "a later poll that dispatches");
                EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
                std::optional<TraceInputHold> hold;
                if (later) hold.emplace();
                EXPECT_EQ(1, PollAbort());  // asked at once, not by the clock
                hold.reset();
                EXPECT_EQ(1, WasAborted());
            }
        }
        EXPECT_EQ(0, WasAborted());
        EXPECT_EQ(0, PollAbortNow());
        // Outside a run's frames an Escape the render window's poll takes stops what polled,
        // and only that.
        PostMessageA(render, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_EQ(1, PollAbortNow());
        EXPECT_EQ(0, WasAborted());
        EXPECT_EQ(0, PollAbortNow());
    }
    // The render window's own messages go through.
    SetAbortWatch(0);
    heldCommands = 0;
    PostMessageA(render, WM_COMMAND, 7, 0);
    {
        const TraceInputHold hold;
        EXPECT_EQ(0, PollAbortNow());
    }
    EXPECT_EQ(1, heldCommands);
    renderWindow = nullptr;
    panel = nullptr;
    SetAbortPoller(nullptr);
    SetAbortWatch(0);
    DestroyWindow(w);
    DestroyWindow(render);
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
