#include "foundation/frame/file_preview.h"

#include <strings.h>

#include "foundation/frame/preview_rules.h"
#include "foundation/util/code_page.h"
#include "foundation/util/host_files.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/resource_text.h"
#include "imaging/ilbm.h"
#include "imaging/image.h"
#include "imaging/image_cache.h"
#include "imaging/image_source.h"
#include "imaging/pcx.h"
#include "imaging/pict.h"
#include "imaging/targa.h"
#include "imaging/win32/movie_player.h"

namespace {

Image g_held;
std::string g_cachedName;
// The document whose preview the square shows (the choice in the dialog), and a movie of it the
// square could not play (refused as it started, or once its read ended: MovieStoppedInSquare):
// the square is drawn again and again for one choice, and each try would say again why the movie
// was refused. A new choice tries again.
std::string g_choice;
std::string g_refusedMovie;
// The square a movie plays in and the document whose preview it is: another choice, or another
// square, stops it.
HWND g_movieSquare = nullptr;
std::string g_movieChoice;

void FillInside(HDC dc, const RECT& r) {
    RECT inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FillRect(dc, &inside, GetSysColorBrush(COLOR_BTNFACE));
}

constexpr int kMsgPreviewLoading = 13421;     // "Loading..."
constexpr int kMsgPreviewConverting = 13422;  // "Converting..."

// A string-table text in the middle of the preview while it is made.
void Caption(HDC dc, const RECT& r, int textId) {
    FillInside(dc, r);
    RECT box = r;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const std::string text = ResourceText(textId);
    DrawTextA(dc, text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void Line(HDC dc, COLORREF color, int x0, int y0, int x1, int y1, int x2, int y2) {
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

bool IsPreviewName(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, "pre") == 0;
}

bool FileExistsHere(const std::string& name) {
    return HostEntryAt(String(name.c_str())) == HostEntry::kFile;
}

// Loads (when needed) and draws one picture or movie; true when something was drawn.
bool DrawPreviewImage(HDC dc, const RECT& r, HWND control, const std::string& name) {
    if (IsAviFile(name)) {
        if (!control || (!g_refusedMovie.empty() && SameFilePath(name.c_str(), g_refusedMovie.c_str()))) return false;
        // A movie the square stopped playing of itself (said once its read ended) is not tried
        // again for this choice.
        const std::string& stopped = MovieStoppedInSquare();
        if (!stopped.empty() && SameFilePath(name.c_str(), stopped.c_str())) {
            g_refusedMovie = name;
            return false;
        }
        if (PlayMovieInWindow(name, r.left, r.top, r.right, r.bottom, control)) {
            g_movieSquare = control;
            g_movieChoice = g_choice;
            return true;
        }
        g_refusedMovie = name;
        return false;
    }
    const bool preview = IsPreviewName(name);
    if (!(HasAllRows(g_held) && name == g_cachedName)) {
        // The name is kept before the load, so a picture that fails is not tried again.
        g_cachedName = name;
        FreeImageContents(g_held);
        g_held = Image{};
        if (!FileExistsHere(name)) return false;
        if (!preview) Caption(dc, r, kMsgPreviewLoading);
        g_held.fileName = name;
        LoadImageFile(g_held, 0, 2);
        if (!preview) FillInside(dc, r);
        if (!HasAllRows(g_held)) return false;
    }
    if (!preview) Caption(dc, r, kMsgPreviewConverting);
    DisplayBitmap bitmap;
    const bool made = MakeImageBitmap(g_held, &bitmap, false) != 0;
    if (!preview) FillInside(dc, r);
    if (!made) return false;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap.bitmap);
    const PreviewPlacement p = FitPreview(g_held.width, g_held.height, r.left, r.top, r.right, r.bottom);
    if (p.clear) FillInside(dc, r);
    SetStretchBltMode(dc, COLORONCOLOR);
    // The whole picture is the source: every column of it reaches the square.
    StretchBlt(dc, p.x, p.y, p.width, p.height, memory, 0, 0, g_held.width, g_held.height, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    FreeImageBitmap(&bitmap);
    return true;
}

bool IsShownDirectly(const std::string& name) {
    if (IsAviFile(name)) return true;
    FileSource source;
    if (!source.Open(name)) return false;
    if (IsTgaWithFooter(source)) return true;
    source.Seek(0);
    if (IsPcxFile(source)) return true;
    source.Seek(0);
    if (IsPictFile(source)) return true;
    source.Seek(0);
    return IsIlbmFile(source);
}

}  // namespace

int MakeImageBitmap(const Image& image, DisplayBitmap* bitmap, bool ghost) {
    bitmap->width = image.width;
    bitmap->height = static_cast<std::uint16_t>(image.height);
    if (!BuildDisplayDib(image, ghost, EscapeRequested, &bitmap->dib)) return 0;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(bitmap->dib.data());
    HDC dc = GetDC(GetFrameWindow());
    bitmap->bitmap = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bitmap->dib.data() + 40, info, DIB_RGB_COLORS);
    ReleaseDC(GetFrameWindow(), dc);
    if (!bitmap->bitmap) {
        bitmap->dib.clear();
        return 0;
    }
    return 1;
}

void FreeImageBitmap(DisplayBitmap* bitmap) {
    if (bitmap->bitmap) DeleteObject(bitmap->bitmap);
    bitmap->bitmap = nullptr;
    bitmap->dib.clear();
    bitmap->dib.shrink_to_fit();
}

void DrawPreviewOn(HDC dc, const RECT& r, HWND control, const std::string& file, bool show) {
    if (!SameFilePath(file.c_str(), g_choice.c_str())) {
        g_choice = file;
        g_refusedMovie.clear();
        ForgetMovieStoppedInSquare();
    }
    Line(dc, GetSysColor(COLOR_BTNSHADOW), r.right - 1, r.top, r.left, r.top, r.left, r.bottom - 1);
    Line(dc, GetSysColor(COLOR_BTNHIGHLIGHT), r.right - 1, r.top, r.right - 1, r.bottom - 1, r.left, r.bottom - 1);
    const std::size_t dot = file.find_last_of('.');
    const std::string extension = dot == std::string::npos ? "" : file.substr(dot + 1);
    if (!show || strcasecmp(extension.c_str(), "FLC") == 0 || strcasecmp(extension.c_str(), "CHL") == 0) {
        StopMovie();
        FillInside(dc, r);
        return;
    }
    if (file.empty()) {
        FillInside(dc, r);
        return;
    }
    if (DrawPreviewImage(dc, r, control, PreviewFileName(file))) return;
    if (IsShownDirectly(file) && DrawPreviewImage(dc, r, control, file)) return;
    FillInside(dc, r);
}

void DrawFilePreview(HWND dialog, const std::string& file, bool show, int id) {
    if (!IsWindowVisible(dialog)) return;
    HWND control = GetDlgItemHandle(dialog, id);
    if (!control) return;
    // A movie playing keeps the square while its document is the choice and previews are shown:
    // the frame it shows is drawn again. Another choice stops it.
    if (IsMoviePlaying()) {
        if (show && control == g_movieSquare && SameFilePath(file.c_str(), g_movieChoice.c_str())) {
            RedrawMovieInWindow();
            return;
        }
        StopMovie();
    }
    HDC dc = GetDC(control);
    RECT r;
    GetClientRect(control, &r);
    DrawPreviewOn(dc, r, control, file, show);
    ReleaseDC(control, dc);
}

void DrawPreviewItem(DlgMessage* m, const std::string& file, bool show) {
    if (const int id = m->DrawItemControlId()) DrawFilePreview(m->window, file, show, id);
}

void ReleasePreview() {
    StopMovie();
    g_movieSquare = nullptr;
    g_movieChoice.clear();
    FreeImageContents(g_held);
    g_held = Image{};
    g_cachedName.clear();
    g_choice.clear();
    g_refusedMovie.clear();
    ForgetMovieStoppedInSquare();
}
