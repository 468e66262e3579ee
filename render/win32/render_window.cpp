#include "render/win32/render_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/resource_text.h"
#include "foundation/windows/window_registry.h"
#include "imaging/abort_poll.h"
#include "imaging/numbered_name.h"
#include "imaging/win32/movie_writer.h"
#include "resources/resource_ids.h"

struct Dib {
    int width;  // the picture's own width (the header holds the same)
    BITMAPINFOHEADER header;
    // The rows follow.
};

namespace {

constexpr int kNoFile = 111, kNoMemory = 107;
constexpr DWORD kWindowStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr std::chrono::milliseconds kMeterInterval{100};

struct RenderWindowState {
    HWND window = nullptr;
    Dib* picture = nullptr;
    RenderMeterHook meter = nullptr;
    bool frameWasEnabled = true;
    // In a drag by the caption, which the window follows itself while it holds the mouse
    // (HandledWithoutSystemLoops): the cursor from the window's top-left corner.
    POINT grab{0, 0};
} g_render;

std::uint8_t* Pixels(Dib* dib) {
    return reinterpret_cast<std::uint8_t*>(dib + 1);
}
const std::uint8_t* Pixels(const Dib* dib) {
    return reinterpret_cast<const std::uint8_t*>(dib + 1);
}

int ClampByte(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Draws the picture's rows first..last (from the top) into the window.
void PaintRows(HWND window, int first, int last) {
    Dib* dib = g_render.picture;
    if (!window || !dib || first > last) return;
    HDC dc = GetDC(window);
    if (!dc) return;
    const int h = DibHeight(dib);
    // The rows are stored bottom-up: the band of rows first..last from the top starts at
    // row h - 1 - last of the storage.
    SetDIBitsToDevice(dc, 0, first, static_cast<DWORD>(DibWidth(dib)), static_cast<DWORD>(last - first + 1),
                      0, static_cast<UINT>(h - 1 - last), 0, static_cast<UINT>(h), Pixels(dib),
                      reinterpret_cast<BITMAPINFO*>(DibHeader(dib)), DIB_RGB_COLORS);
    ReleaseDC(window, dc);
}

// Pixels from (column, row) to the right into the picture, held to bytes; those outside it
// are left out.
void PutPictureRow(int column, int row, const Vec3* colours255, int count) {
    Dib* dib = g_render.picture;
    if (!dib || row < 0 || row >= DibHeight(dib)) return;
    const int begin = std::max(0, -column), end = std::min(count, DibWidth(dib) - column);
    if (begin >= end) return;
    std::uint8_t* p = DibRowFromTop(dib, row) + 3 * (column + begin);
    for (int i = begin; i < end; ++i, p += 3)
        for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(std::clamp(colours255[i][k], 0.0f, 255.0f));
}

}  // namespace

// --- Frame pictures ---------------------------------------------------------------------

Dib* NewDib24(int width, int height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
    void* block = PoolAlloc(sizeof(Dib) + stride * static_cast<std::size_t>(height));
    if (!block) return nullptr;
    auto* dib = static_cast<Dib*>(block);
    dib->width = width;
    BITMAPINFOHEADER& h = dib->header;
    std::memset(&h, 0, sizeof h);
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(height));
    return dib;
}

void FreeDib(Dib* dib) {
    if (dib) PoolFree(dib);
}

BITMAPINFOHEADER* DibHeader(Dib* dib) {
    return &dib->header;
}
int DibWidth(const Dib* dib) {
    return dib->width;
}
int DibHeight(const Dib* dib) {
    return dib->header.biHeight;
}
int DibStride(const Dib* dib) {
    return (dib->width * 3 + 3) & ~3;
}

std::uint8_t* DibRowFromTop(Dib* dib, int row) {
    return Pixels(dib) + static_cast<std::size_t>(DibHeight(dib) - 1 - row) * DibStride(dib);
}
const std::uint8_t* DibRowFromTop(const Dib* dib, int row) {
    return Pixels(dib) + static_cast<std::size_t>(DibHeight(dib) - 1 - row) * DibStride(dib);
}

void FillDib(Dib* dib, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    for (int r = 0; r < DibHeight(dib); ++r) {
        std::uint8_t* p = DibRowFromTop(dib, r);
        for (int x = 0; x < DibWidth(dib); ++x, p += 3) p[0] = blue, p[1] = green, p[2] = red;
    }
}

int ReadBitmapIntoDib(Dib* dib, HDC dc, HBITMAP bitmap) {
    if (!dib || !dc || !bitmap) return 0;
    BITMAPINFOHEADER header = dib->header;
    int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(DibHeight(dib)), Pixels(dib),
                         reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    return rows == DibHeight(dib) ? 1 : 0;
}

int BlitDib(HDC dc, int x, int y, int width, int height, Dib* dib) {
    if (!dc || !dib) return 0;
    HBITMAP bitmap = CreateDIBitmap(dc, &dib->header, CBM_INIT, Pixels(dib),
                                    reinterpret_cast<BITMAPINFO*>(&dib->header), DIB_RGB_COLORS);
    if (!bitmap) return 0;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) {
        DeleteObject(bitmap);
        return 0;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return 1;
}

std::string FrameLabelText(bool movie, int frame, const std::string& outputName) {
    if (movie) {
        // The name whole: a file name may take 510 bytes in code page 932, and a buffer's
        // cut would end it inside a character.
        char number[16];
        std::snprintf(number, sizeof number, "%4.4d ", frame);
        return number + FileNameOf(outputName);
    }
    return FileNameOf(MakeNumberedFileName(outputName, frame));
}

void DrawFrameLabel(HDC dc, Dib* dib, const std::string& text) {
    if (!dib) return;
    const int w = DibWidth(dib), h = DibHeight(dib);
    const int m = static_cast<int>(h * 0.06);
    constexpr int kBand = 20, kRows = 19;
    // The band is drawn in a 32-bit picture of its own, read back byte by byte.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -kBand;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return;
    HBITMAP band = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!band || !bits) {
        if (band) DeleteObject(band);
        DeleteDC(memory);
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(memory, band);
    RECT r = {0, 0, w + 1, kBand};
    FillRect(memory, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    SetBkMode(memory, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(memory, GetStockObject(ANSI_VAR_FONT));
    SetTextColor(memory, RGB(0, 0, 0));
    const int offsets[4][2] = {{2, 3}, {1, 2}, {2, 1}, {3, 2}};
    for (const auto& o : offsets) TextOutA(memory, o[0], o[1], text.c_str(), static_cast<int>(text.size()));
    SetTextColor(memory, RGB(255, 255, 255));
    TextOutA(memory, 2, 2, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();
    // Only the pure black and white of the letters reach the picture, and only where they
    // fall inside it.
    const auto* px = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < kRows; ++y) {
        const int line = m + y;
        if (line < 0 || line >= h) continue;
        std::uint8_t* row = DibRowFromTop(dib, line);
        for (int x = 0; x < w; ++x) {
            const int column = x + 2 * m;
            if (column >= w) break;
            const std::uint8_t* p = px + (static_cast<std::size_t>(y) * w + x) * 4;
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            if (!black && !white) continue;
            std::uint8_t* q = row + 3 * column;
            q[0] = p[0], q[1] = p[1], q[2] = p[2];
        }
    }
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(band);
    DeleteDC(memory);
}

int LoadTempImageIntoDib(Dib* dib, const std::string& tempDirectory) {
    std::string name = tempDirectory;
    if (!name.empty() && !EndsWithSeparator(name.c_str()) && name.back() != ':') name += "\\";
    name += "TEMP.TGA";
    std::FILE* f = FileOpenStream(String(name.c_str()), "rb");
    if (!f) return kNoFile;
    std::uint8_t head[18];
    const int w = DibWidth(dib), h = DibHeight(dib);
    // Only an uncompressed 32-bit picture of the frame's size is the frame's temporary image.
    if (std::fread(head, 1, 18, f) != 18 || head[2] != 2 || head[16] != 32 ||
        (head[12] | head[13] << 8) != w || (head[14] | head[15] << 8) != h ||
        std::fseek(f, 18 + head[0], SEEK_SET) != 0) {
        std::fclose(f);
        return kNoFile;
    }
    std::vector<std::uint8_t> row;
    try {
        row.resize(static_cast<std::size_t>(w) * 4);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        std::fclose(f);
        return kNoMemory;
    }
    for (int r = 0; r < h; ++r) {
        if (std::fread(row.data(), 1, row.size(), f) != row.size()) {
            std::fclose(f);
            return kNoFile;
        }
        std::uint8_t* out = DibRowFromTop(dib, r);
        for (int x = 0; x < w; ++x) std::memcpy(out + 3 * x, &row[static_cast<std::size_t>(x) * 4], 3);
    }
    std::fclose(f);
    return 0;
}

// --- The window -------------------------------------------------------------------------

std::string RenderCaption(bool targa, int frame, const std::string& outputName) {
    std::string caption = ResourceText(IDS_RENDER_CAPTION) + ": ";
    if (targa) return caption + FileNameOf(MakeNumberedFileName(outputName, frame));
    char number[16];
    std::snprintf(number, sizeof number, "%hd", static_cast<short>(frame));
    return caption + FileNameOf(outputName) + ResourceText(IDS_RENDER_FRAME_CAPTION) + number;
}

void SetRenderCaption(HWND window, bool targa, int frame, const std::string& outputName) {
    if (window) SetWindowTextA(window, RenderCaption(targa, frame, outputName).c_str());
}

HWND OpenRenderWindow(const std::string& outputName, int width, int height, int red, int green, int blue) {
    CloseRenderWindow();
    CreateDirectoryPath(String(outputName.c_str()));
    Dib* picture = NewDib24(width, height);
    if (!picture) return nullptr;
    FillDib(picture, static_cast<std::uint8_t>(ClampByte(blue)), static_cast<std::uint8_t>(ClampByte(green)),
            static_cast<std::uint8_t>(ClampByte(red)));
    // The client area is exactly the picture, whatever the frame metrics are.
    RECT r = {0, 0, width, height};
    AdjustWindowRectEx(&r, kWindowStyle, FALSE, 0);
    const int outerW = r.right - r.left, outerH = r.bottom - r.top;
    const int x = std::max(0, (GetSystemMetrics(SM_CXFULLSCREEN) - outerW) / 2);
    const int y = std::max(0, (GetSystemMetrics(SM_CYFULLSCREEN) - outerH) / 2 + 10);
    g_render.picture = picture;
    HWND window = CreateWindowExA(0, GetRenderClassName(), "", kWindowStyle, x, y, outerW, outerH,
                                  GetFrameWindow(), nullptr, GetInstance(), nullptr);
    if (!window) {
        g_render.picture = nullptr;
        FreeDib(picture);
        return nullptr;
    }
    g_render.window = window;
    UpdateWindow(window);
    DisableAllWindows();
    if (HWND frame = GetFrameWindow()) g_render.frameWasEnabled = EnableWindow(frame, FALSE) == 0;
    return window;
}

void CloseRenderWindow() {
    // Every step is taken whatever memory an earlier one is refused (the movie's index, the
    // meter's text): a render window left open over the disabled windows would hold the whole
    // program. The first refusal goes on to the caller once the windows are back.
    EveryStep step;
    // A movie that a stopped run left open is finished, so the frames written stay playable.
    step([] {
        if (IsAviOpen()) CloseAVI();
    });
    step([] { ShowRenderMeter("", -1); });
    if (g_render.window) {
        HWND window = g_render.window;
        g_render.window = nullptr;
        // The windows are enabled before the render window goes, so the activation passes
        // back to the frame (a disabled window cannot take it) and the keyboard works again.
        EnableAllWindows();
        HWND frame = GetFrameWindow();
        if (frame) EnableWindow(frame, TRUE);
        DestroyWindow(window);
        if (frame) SetActiveWindow(frame);
    }
    FreeDib(g_render.picture);
    g_render.picture = nullptr;
    if (std::exception_ptr refused = step.Refused()) std::rethrow_exception(refused);
}

HWND GetRenderWindow() {
    return g_render.window && IsWindow(g_render.window) ? g_render.window : nullptr;
}

Dib* GetRenderPicture() {
    return g_render.picture;
}

void ShowRenderPicture(const Dib* picture) {
    Dib* shown = g_render.picture;
    if (!shown || !picture) return;
    const int h = std::min(DibHeight(shown), DibHeight(picture));
    const std::size_t bytes = static_cast<std::size_t>(std::min(DibWidth(shown), DibWidth(picture))) * 3;
    for (int r = 0; r < h; ++r) std::memcpy(DibRowFromTop(shown, r), DibRowFromTop(picture, r), bytes);
    PaintRows(g_render.window, 0, DibHeight(shown) - 1);
}

namespace {

POINT MessagePoint() {
    const DWORD at = GetMessagePos();
    return POINT{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
}

// The system's own loops that a press on the caption, an edge or the window menu starts
// (moving, sizing, the menu) dispatch every window's messages until they end. While a frame
// is traced its poll dispatches this window's messages alone: a command waiting for the
// frame would run inside such a loop while the threads read the scene. So the window follows
// a drag by its caption itself, message by message (the run goes on meanwhile, frame after
// frame), and while a frame is traced the other loops are not started. True when the
// message was taken.
bool HandledWithoutSystemLoops(HWND window, UINT message, WPARAM wParam) {
    switch (message) {
        case WM_NCLBUTTONDOWN: {
            if (wParam != HTCAPTION) return false;
            RECT r;
            GetWindowRect(window, &r);
            const POINT at = MessagePoint();
            g_render.grab = POINT{at.x - r.left, at.y - r.top};
            SetCapture(window);  // held until the button is let go
            return true;
        }
        case WM_MOUSEMOVE: {
            if (GetCapture() != window) return false;
            const POINT at = MessagePoint();
            SetWindowPos(window, nullptr, at.x - g_render.grab.x, at.y - g_render.grab.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return true;
        }
        case WM_LBUTTONUP:
            if (GetCapture() != window) return false;
            ReleaseCapture();
            return true;
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_MOVE:
                case SC_SIZE:
                case SC_KEYMENU:
                case SC_MOUSEMENU:
                    return IsTraceInputHeld();
                default:
                    return false;
            }
        case WM_CONTEXTMENU:  // the window menu by the right button
            return IsTraceInputHeld();
        default:
            return false;
    }
}

}  // namespace

LRESULT CALLBACK RenderWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == g_render.window && HandledWithoutSystemLoops(window, message, wParam)) return 0;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (g_render.picture && window == g_render.window) {
                Dib* dib = g_render.picture;
                SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(DibWidth(dib)),
                                  static_cast<DWORD>(DibHeight(dib)), 0, 0, 0,
                                  static_cast<UINT>(DibHeight(dib)), Pixels(dib),
                                  reinterpret_cast<BITMAPINFO*>(DibHeader(dib)), DIB_RGB_COLORS);
            }
            EndPaint(window, &ps);
            return 0;
        }
        case WM_CLOSE:
            // The run stops at its next poll and closes the window itself.
            PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = 1;
            info->ptMinTrackSize.y = 1;
            break;
        }
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void SetRenderMeterHook(RenderMeterHook hook) {
    g_render.meter = hook;
}

void ShowRenderMeter(const std::string& caption, int percent) {
    if (g_render.meter) g_render.meter(caption, percent);
}

namespace {

// Whether what was last shown at *shownAt may change now (always, or once the interval has
// passed); due, it counts as shown.
bool ShowDue(std::chrono::steady_clock::time_point* shownAt, bool always) {
    const auto now = std::chrono::steady_clock::now();
    if (!always && now - *shownAt < kMeterInterval) return false;
    *shownAt = now;
    return true;
}

}  // namespace

bool RenderMeterDue(bool last) {
    static std::chrono::steady_clock::time_point shownAt;
    return ShowDue(&shownAt, last);
}

bool RenderCaptionDue(bool always) {
    static std::chrono::steady_clock::time_point shownAt;
    return ShowDue(&shownAt, always);
}

// --- The painting sink ------------------------------------------------------------------

void RenderWindowSink::PutRenderPixel(const Vec3& colour255, int x, int y) {
    PutRenderRow(&colour255, x, y, 1);
}

void RenderWindowSink::PutRenderRow(const Vec3* colours255, int x, int y, int count) {
    if (count <= 0) return;
    const int row = y1_ - y;
    PutPictureRow(x - x0_, row, colours255, count);
    if (dirtyTop_ < 0 || row < dirtyTop_) dirtyTop_ = row;
    if (row > dirtyBottom_) dirtyBottom_ = row;
}

void RenderWindowSink::FillRenderBlock(const Vec3& colour255, int x, int y, int size) {
    for (int dy = 0; dy < size; ++dy)
        for (int dx = 0; dx < size; ++dx) PutRenderPixel(colour255, x + dx, y - dy);
}

int RenderWindowSink::PollAbort() {
    // The scan loops ask every third pixel. Under Wine reading the poll's clock costs as much
    // as tracing a simple pixel, while the tick count is a read of shared memory: within one
    // tick no poll can be due, unless a stop is already requested.
    const DWORD tick = GetTickCount();
    if (tick == lastTick_ && !AbortState().aborted) return 0;
    lastTick_ = tick;
    return ::PollAbort();
}

void RenderWindowSink::ShowRenderProgress(int done, int total) {
    // Painting is a round trip to the display for every band: the rows finished are shown
    // together every few hundredths of a second, and at the end of the frame.
    const bool last = done >= total;
    if (!last && !paintClock_.Due()) return;
    if (dirtyTop_ >= 0) PaintRows(GetRenderWindow(), dirtyTop_, dirtyBottom_);
    dirtyTop_ = dirtyBottom_ = -1;
    const int percent = total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 0;
    if (percent == lastPercent_) return;
    // The meter costs far more than a band of rows (its text and its paint are several round
    // trips to the Wine server and the display, a millisecond or two under Wine): it moves a
    // few times a second, across the frames of a run, and shows each frame's end.
    if (!RenderMeterDue(last)) return;
    lastPercent_ = percent;
    ShowRenderMeter(ResourceText(IDS_RAYTRACING), percent);
}
