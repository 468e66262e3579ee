// The open dialog's preview as a user sees it: on a real X display (Xvfb with Wine's X11
// driver) the dialog is up, a document with a ".pre" picture is selected, and a screenshot
// of the screen shows the picture's colours inside the preview square and nowhere else in
// the dialog, both at once and after the dialog is repainted. It runs only where
// KX_SCREEN_TESTS is set (the display run); the null driver has nothing on screen to
// photograph. The screenshots are kept as preview_screenshot.bmp and
// preview_screenshot_repainted.bmp in the working folder for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/frame/file_dialogs.h"
#include "foundation/frame/file_preview.h"
#include "testing/gui/preview_picture.h"
#include "testing/gui/settings_file.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/memory_bitmap.h"
#include "resources/resource_ids.h"
#include "testing/temp_dir.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// The whole screen copied into a top-down 32-bit DIB section.
class Screenshot {
public:
    Screenshot()
        : width_(GetSystemMetrics(SM_CXSCREEN)), height_(GetSystemMetrics(SM_CYSCREEN)), bitmap_(width_, height_) {
        HDC screen = GetDC(nullptr);
        taken_ = bitmap_.Dc() && BitBlt(bitmap_.Dc(), 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
        ReleaseDC(nullptr, screen);
        GdiFlush();
    }
    bool Taken() const { return taken_; }
    COLORREF At(int x, int y) const {
        const std::uint32_t p = bitmap_.Pixel(x, y);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Pixels of `colour` in `area` (screen coordinates, clipped to the screen).
    int Count(COLORREF colour, const RECT& area) const {
        int n = 0;
        for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, height_); ++y) {
            for (int x = std::max<int>(area.left, 0); x < std::min<int>(area.right, width_); ++x) {
                if (At(x, y) == colour) ++n;
            }
        }
        return n;
    }
    // Writes a bottom-up 24-bit BMP any viewer opens.
    void Save(const std::string& path) const {
        const int stride = (width_ * 3 + 3) & ~3;
        const std::uint32_t pixels = static_cast<std::uint32_t>(stride) * height_;
        std::string file(54 + pixels, '\0');
        auto put16 = [&](std::size_t at, std::uint32_t v) {
            file[at] = static_cast<char>(v & 0xFF);
            file[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        };
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            put16(at, v & 0xFFFF);
            put16(at + 2, v >> 16);
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, 54 + pixels);
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<std::uint32_t>(width_));
        put32(22, static_cast<std::uint32_t>(height_));
        put16(26, 1);
        put16(28, 24);
        put32(34, pixels);
        for (int y = 0; y < height_; ++y) {
            char* row = &file[54 + static_cast<std::size_t>(height_ - 1 - y) * stride];
            for (int x = 0; x < width_; ++x) {
                const COLORREF c = At(x, y);
                row[x * 3] = static_cast<char>(GetBValue(c));
                row[x * 3 + 1] = static_cast<char>(GetGValue(c));
                row[x * 3 + 2] = static_cast<char>(GetRValue(c));
            }
        }
        WriteFileBytes(path, file);
    }

private:
    int width_, height_;
    MemoryBitmap bitmap_;
    bool taken_ = false;
};

// What the timer found while the dialog was up: the screen just after hero.fig was
// selected, and again after the whole dialog was repainted (as when it is uncovered).
struct ScreenVisit {
    int ticks = 0;
    int selectedAt = 0;   // the tick hero.fig was selected on (0: not yet)
    int repaintedAt = 0;  // the tick the dialog was repainted on (0: not yet)
    RECT dialog{};
    RECT square{};
    std::unique_ptr<Screenshot> selected, repainted;
};
ScreenVisit* g_visit = nullptr;

BOOL CALLBACK MatchOpenDialog(HWND hwnd, LPARAM data) {
    char text[64] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    if (!IsWindowVisible(hwnd) || std::string(text) != "Open") return TRUE;
    *reinterpret_cast<HWND*>(data) = hwnd;
    return FALSE;
}

HWND OpenDialogOnScreen() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), MatchOpenDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Selects hero.fig in the file list, takes a screenshot, repaints the dialog, takes
// another and cancels. Wine puts a window's drawing on the X screen a moment later, so each
// screenshot waits 20 ticks. Bounded: after 300 ticks (about 3 s) the dialog is cancelled.
void CALLBACK ScreenTick(HWND, UINT, UINT_PTR, DWORD) {
    ScreenVisit& v = *g_visit;
    HWND dialog = OpenDialogOnScreen();
    if (!dialog) return;
    if (++v.ticks > 300 || v.repainted) {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (!v.selectedAt) {
        const LRESULT index = SendDlgItemMessageA(dialog, 1120, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>("hero.fig"));
        if (index < 0) return;  // the list is filled once the dialog has read the folder
        SendDlgItemMessageA(dialog, 1120, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1120, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1120)));
        v.selectedAt = v.ticks;
        return;
    }
    if (!v.selected) {
        if (v.ticks < v.selectedAt + 20) return;
        GetWindowRect(dialog, &v.dialog);
        GetWindowRect(GetDlgItem(dialog, 13005), &v.square);
        v.selected = std::make_unique<Screenshot>();
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        v.repaintedAt = v.ticks;
        return;
    }
    if (v.ticks < v.repaintedAt + 20) return;
    v.repainted = std::make_unique<Screenshot>();
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

std::string WindowsPath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

}  // namespace

TEST(OnScreenPreview, ScreenshotShowsThePictureInsideThePreviewSquareOnly) {
    if (!std::getenv("KX_SCREEN_TESTS")) GTEST_SKIP() << "needs a real display: run by kx_program_screen_tests";
    SettingsFileScope settings;  // previews on, no remembered file
    TempDir dir;
    const std::string folder = WindowsPath(dir.Path());
    WriteFileBytes(folder + "\\hero.fig", "FIGURE\n");
    WritePicture(folder + "\\hero.pre");
    ReleasePreview();

    char workingFolder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, workingFolder);  // the dialog moves it to the folder it shows
    ScreenVisit visit;
    g_visit = &visit;
    std::string path = folder + "\\*.fig", extension = "fig";
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, ScreenTick);
    EXPECT_EQ(OpenFileDialog(GetFrameWindow(), IDS_OPEN, IDS_ALL_FILES_FILTER, &path, &extension, "FIG"), 0);
    KillTimer(nullptr, timer);
    g_visit = nullptr;
    ReleasePreview();
    SetCurrentDirectoryA(workingFolder);

    ASSERT_TRUE(visit.selectedAt) << "hero.fig never showed in the file list";
    ASSERT_TRUE(visit.selected && visit.selected->Taken()) << "no screenshot after the selection";
    ASSERT_TRUE(visit.repainted && visit.repainted->Taken()) << "no screenshot after the repaint";
    visit.selected->Save(std::string(workingFolder) + "\\preview_screenshot.bmp");
    visit.repainted->Save(std::string(workingFolder) + "\\preview_screenshot_repainted.bmp");

    // The square is inside the dialog and big enough to show a picture.
    const RECT& s = visit.square;
    const RECT& d = visit.dialog;
    ASSERT_GT(s.right - s.left, 20);
    ASSERT_GT(s.bottom - s.top, 20);
    EXPECT_TRUE(s.left >= d.left && s.right <= d.right && s.top >= d.top && s.bottom <= d.bottom);

    const int squareArea = (s.right - s.left) * (s.bottom - s.top);
    const RECT leftHalf{s.left, s.top, (s.left + s.right) / 2, s.bottom};
    const RECT rightHalf{(s.left + s.right) / 2, s.top, s.right, s.bottom};
    // The strips of the dialog above, below, left and right of the square.
    const RECT outside[] = {{d.left, d.top, d.right, s.top},
                            {d.left, s.bottom, d.right, d.bottom},
                            {d.left, s.top, s.left, s.bottom},
                            {s.right, s.top, d.right, s.bottom}};
    for (const Screenshot* shot : {visit.selected.get(), visit.repainted.get()}) {
        SCOPED_TRACE(shot == visit.selected.get() ? "after the selection" : "after the repaint");
        // A 2:1 picture fills the square's width and half its height: red on the left,
        // blue on the right.
        EXPECT_GT(shot->Count(kRed, leftHalf), squareArea / 8);
        EXPECT_GT(shot->Count(kBlue, rightHalf), squareArea / 8);
        EXPECT_EQ(shot->Count(kBlue, leftHalf), 0);
        EXPECT_EQ(shot->Count(kRed, rightHalf), 0);
        for (const RECT& r : outside) {
            EXPECT_EQ(shot->Count(kRed, r), 0) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
            EXPECT_EQ(shot->Count(kBlue, r), 0) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        }
    }
}
