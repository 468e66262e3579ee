/*
 * Wraps window, message, drawing, scroll-bar, registry and shell calls for the rest of the
 * program, with a little shared state behind them: the palette, sixteen custom colours, the
 * any-key flag and a replaceable program starter. GetProgramPalette gives null until
 * CreateProgramPalette has run. The custom colours come from the settings file, are edited by the
 * colour dialog and go back to the file after a confirmed choice. Opening a document leads from
 * its extension through the registry to a command, which the starter then runs.
 */
#include "foundation/windows/system_helpers.h"

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>

#include "foundation/util/code_page.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/program_folder.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/command_text.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/palette_table.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window_registry.h"

void SetWindowTextString(HWND window, const std::string& text) { SetWindowTextA(window, text.c_str()); }
void MinimizeWindow(HWND window) { ShowWindow(window, SW_MINIMIZE); }
void MaximizeWindow(HWND window) { ShowWindow(window, SW_MAXIMIZE); }
void RestoreWindow(HWND window) { ShowWindow(window, SW_RESTORE); }
int GetCaptionHeight() { return GetSystemMetrics(SM_CYCAPTION); }
int GetDlgFrameWidth() { return GetSystemMetrics(SM_CXDLGFRAME); }
void MoveWindowRepaint(HWND window, int x, int y, int width, int height) { MoveWindow(window, x, y, width, height, TRUE); }
// Sent, not posted: the call returns only after the frame has handled the message.
void CloseFrameWindow() { SendMessageA(GetFrameWindow(), WM_CLOSE, 0, 0); }
void OutputDebugText(const std::string& text) { OutputDebugStringA(text.c_str()); }

namespace {
INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            CenterWindow(dialog);
            return TRUE;
        case WM_COMMAND:
            // Escape and the close box reach a dialog as IDCANCEL, so no WM_CLOSE case is needed.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}
}  // namespace

void ShowAboutDialog() { DialogBoxRes(GetFrameWindow(), AboutProc, "DlgAbout"); }

// ---- Polling -------------------------------------------------------------------------

namespace {
bool g_anyKeyAbort = false;
// Set as the program's statics are initialised; GetTickCount60 counts from here. A steady clock
// does not jump when the system time is changed.
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

// Handles at most one message and answers 0 at once when the queue is empty, so a long job can
// call it between steps without blocking.
int PumpOneMessage() {
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return 0;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return 1;
}

// Throws away other key presses until an Escape is at the front of the queued ones. The Escape
// itself stays queued, so further calls go on answering 1 until something else removes it.
int EscapeKeyPending() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) {
        if (msg.wParam == VK_ESCAPE) return 1;
        PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
    }
    return 0;
}

void SetAnyKeyAbort(bool on) { g_anyKeyAbort = on; }

// Removes nothing, unlike EscapeKeyPending, and looks only at the first key press waiting. With
// the any-key flag set, every key counts, and so does a press of the left mouse button.
int PollEscapeKey() {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) &&
        (msg.wParam == VK_ESCAPE || g_anyKeyAbort))
        return 1;
    if (g_anyKeyAbort && PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE)) return 1;
    return 0;
}

// Counted in 64 bits: the 32-bit product of milliseconds and 60 overflowed after ten hours.
unsigned long long GetTickCount60() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start).count();
    return MillisecondsToSixtieths(static_cast<unsigned long long>(ms));
}

// ---- Palette and drawing ----------------------------------------------------------------

namespace {
HPALETTE g_palette = nullptr;
COLORREF g_customColors[16];
}  // namespace

void CreateProgramPalette() {
    if (g_palette) return;
    // Laid out like LOGPALETTE, which declares room for a single entry only; the same header with
    // all 236 entries behind it can be passed by a cast.
    struct {
        WORD version, count;
        PALETTEENTRY entries[kProgramPaletteSize];
    } logical{};
    logical.version = 0x300;
    logical.count = kProgramPaletteSize;
    const auto colors = ProgramPaletteColors();
    // PC_NOCOLLAPSE asks for a system palette entry of its own for each colour, in place of a
    // match with one already there, as long as unused entries remain.
    for (int i = 0; i < kProgramPaletteSize; ++i)
        logical.entries[i] = {colors[i].red, colors[i].green, colors[i].blue, PC_NOCOLLAPSE};
    g_palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
}

HPALETTE GetProgramPalette() { return g_palette; }

void DeleteProgramPalette() {
    if (g_palette) DeleteObject(g_palette);
    // Null again, so a second delete does nothing and CreateProgramPalette can build a new
    // palette.
    g_palette = nullptr;
}

// PALETTERGB has the colour matched against the palette selected into the context on a palette
// device; elsewhere it acts as plain RGB.
void SetPixelDC(int x, int y, COLORREF rgb, HDC dc) { SetPixel(dc, x, y, PALETTERGB(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb))); }

void SetPixelColor(HWND window, int x, int y, COLORREF rgb) {
    HDC dc = GetDC(window);
    SetPixelDC(x, y, rgb, dc);
    ReleaseDC(window, dc);
}

void FillRectColor(int left, int top, int right, int bottom, COLORREF rgb, HDC dc) {
    HBRUSH brush = CreateSolidBrush(PALETTERGB(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
    // FillRect leaves out the right and bottom edges, while the callers' rectangle includes them:
    // left 0 and right 9 must fill ten columns, so the edge passed is 10.
    RECT r{left, top, right + 1, bottom + 1};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void FillRectColorWindow(HWND window, int left, int top, int right, int bottom, COLORREF rgb) {
    HDC dc = GetDC(window);
    FillRectColor(left, top, right, bottom, rgb, dc);
    ReleaseDC(window, dc);
}

// Sets the point from which the next LineToColor draws.
void MoveToDC(HDC dc, int x, int y) { MoveToEx(dc, x, y, nullptr); }

// LineTo leaves out the end pixel and makes it the new current position, so calls can be chained
// into a polyline.
void LineToColor(HDC dc, int x, int y, COLORREF rgb) {
    HPEN pen = CreatePen(PS_SOLID, 1, PALETTERGB(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
    HGDIOBJ old = SelectObject(dc, pen);
    LineTo(dc, x, y);
    // The pen has to leave the context before it is deleted, as GDI does not delete a pen that is
    // still selected.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// ---- Scroll bars -----------------------------------------------------------------------

void SetScrollRangeCtl(HWND dialog, int id, int min, int max, bool redraw) {
    // A dialog without this control is passed over silently, as in the other scroll-bar helpers.
    if (HWND bar = FindDlgControl(dialog, id)) SetScrollRange(bar, SB_CTL, min, max, redraw);
}
void SetScrollPosition(HWND dialog, int id, int position, bool redraw) {
    if (HWND bar = FindDlgControl(dialog, id)) SetScrollPos(bar, SB_CTL, position, redraw);
}
int GetScrollPosition(HWND dialog, int id) {
    HWND bar = FindDlgControl(dialog, id);
    // A missing bar also reads 0, the same as a bar that stands at 0.
    return bar ? GetScrollPos(bar, SB_CTL) : 0;
}
void GetScrollRangeCtl(HWND dialog, int id, int* min, int* max) {
    // Without the bar, *min and *max keep what the caller put there.
    if (HWND bar = FindDlgControl(dialog, id)) GetScrollRange(bar, SB_CTL, min, max);
}

// ---- Custom colours ------------------------------------------------------------------------

void LoadCustomColors() {
    for (int i = 0; i < 16; ++i) {
        char key[16], grey[16];
        // The default for all three parts of colour i, so missing keys give a ramp of greys:
        // colour 3 is 48, 48, 48 and colour 15 is 240, 240, 240.
        std::snprintf(grey, sizeof grey, "%d", 16 * i);
        short rgb[3] = {0, 0, 0};
        const char* names[3] = {"red%d", "green%d", "blue%d"};
        for (int c = 0; c < 3; ++c) {
            std::snprintf(key, sizeof key, names[c], i);
            GetProfileShort("CUSTOMCOLORS", key, grey, &rgb[c]);
        }
        // Only the low byte of a stored number counts: 256 becomes 0 and -1 becomes 255.
        g_customColors[i] = RGB(rgb[0] & 0xFF, rgb[1] & 0xFF, rgb[2] & 0xFF);
    }
}

// Writes 48 keys one by one, under the names LoadCustomColors reads. Each changed value is a write
// of the whole settings file unless a SettingsSave holds it.
void SaveCustomColors() {
    for (int i = 0; i < 16; ++i) {
        const unsigned values[3] = {GetRValue(g_customColors[i]), GetGValue(g_customColors[i]),
                                    GetBValue(g_customColors[i])};
        const char* names[3] = {"red%d", "green%d", "blue%d"};
        for (int c = 0; c < 3; ++c) {
            char key[16], value[16];
            std::snprintf(key, sizeof key, names[c], i);
            std::snprintf(value, sizeof value, "%u", values[c]);
            WriteProfileString("CUSTOMCOLORS", key, value);
        }
    }
}

COLORREF* CustomColors() { return g_customColors; }

int ChooseColorDlg(COLORREF* color) {
    CancelMouseDrag();
    CHOOSECOLORA choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = GetFrameWindow();
    choose.rgbResult = *color;
    choose.lpCustColors = g_customColors;
    choose.Flags = CC_FULLOPEN | CC_RGBINIT;
    // When the dialog is cancelled or fails, *color and the settings file stay as they are.
    if (!ChooseColorA(&choose)) return 0;
    *color = choose.rgbResult;
    SaveCustomColors();
    return 1;
}

// ---- Files and the platform ------------------------------------------------------------------

namespace {
// A key's default text in the code page. The registry holds UTF-16: the text is taken wide
// and converted once, and a text the code page cannot hold exactly (a program in a folder
// such as A¥B under 932, which a best fit would turn into A\B) is no answer at all.
std::string RegistryDefault(const std::string& key) {
    std::wstring wideKey;
    if (!WideSystemName(key, &wideKey)) return "";
    HKEY handle;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wideKey.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "";
    DWORD size = 0, type = 0;
    LONG rc = RegQueryValueExW(handle, nullptr, nullptr, &type, nullptr, &size);
    // One character more than the data needs: a registry string may be stored without its ending
    // zero, and this spare one ends it. If the first query failed, size is still valid for this
    // line, and the second query is skipped.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (rc == ERROR_SUCCESS) {
        // The spare character is kept out of the size offered, so the second query cannot write
        // over it.
        size = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
        rc = RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&value[0]), &size);
    }
    RegCloseKey(handle);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "";
    // Cuts at the first zero, so a stored terminator does not become part of the string.
    value.resize(wcsnlen(value.c_str(), size / sizeof(wchar_t)));
    std::string text;
    return CodePageName(value.c_str(), &text) ? text : "";
}

bool StartThroughShell(HWND owner, const std::string& program, const std::string& parameters,
                       const std::string& folder) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(owner, "open", program.c_str(), parameters.c_str(), folder.c_str(), SW_SHOWNORMAL));
    // ShellExecute reports success as a value above 32; the smaller ones are error codes.
    return result > 32;
}

// Null means StartThroughShell.
ProgramStarter g_programStarter = nullptr;

// The name of the key's first subkey in the order the registry lists them, or empty when there is
// none, the key cannot be opened or the code page cannot hold the name.
std::string FirstSubKey(const std::string& key) {
    std::wstring wideKey;
    if (!WideSystemName(key, &wideKey)) return "";
    HKEY handle;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wideKey.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "";
    wchar_t name[256] = {};  // the longest key name there is, and its end
    DWORD size = 256;
    const LONG rc = RegEnumKeyExW(handle, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(handle);
    std::string text;
    return rc == ERROR_SUCCESS && CodePageName(name, &text) ? text : "";
}
}  // namespace

int OpenWithAssociatedProgram(HWND owner, const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = LastSeparatorIndex(path);
    // The dot must stand in the file name itself: in C:\a.b\file it belongs to the folder, so
    // there is no extension to look up.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    const std::string base = "SOFTWARE\\Classes\\";
    // The extension keeps its dot, as the registry key does. For .txt the default text names a
    // type, and that type's key holds the shell verbs.
    const std::string type = RegistryDefault(base + path.substr(dot));
    if (type.empty()) return 0;
    std::string verb = RegistryDefault(base + type + "\\shell");
    // A type need not name a default verb; its first listed one is then taken.
    if (verb.empty()) verb = FirstSubKey(base + type + "\\shell");
    if (verb.empty()) return 0;
    const ShellLaunch launch = MakeShellLaunch(RegistryDefault(base + type + "\\shell\\" + verb + "\\command"), path);
    if (launch.program.empty()) return 0;
    // It starts in the Windows folder, by the name the code page holds; where the code page
    // cannot name that folder, in the current one.
    std::string windows;
    WindowsFolder(&windows);
    if (windows.size() > 3 && EndsWithSeparator(windows.c_str())) windows.pop_back();
    const ProgramStarter start = g_programStarter ? g_programStarter : StartThroughShell;
    return start(owner, launch.program, launch.parameters, windows) ? 1 : 0;
}

// Answers the starter that was set before, so a caller can put it back; null brings back the start
// through the shell.
ProgramStarter SetProgramStarter(ProgramStarter starter) {
    const ProgramStarter previous = g_programStarter;
    g_programStarter = starter;
    return previous;
}

unsigned long long GetAvailablePhysicalMemory() {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the size is filled in first. A failure reads as 0 bytes
    // available.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

void LoadMemoryLimit() {
    // Stays -1 when the stored text is no number, the same value a missing key gives through its
    // default.
    float kilobytes = -1.0f;
    GetProfileFloat("MEMORY", "MaxMemory", "-1", &kilobytes);
    SetMemoryLimit(MemoryLimitFromKilobytes(kilobytes));
}


// ---- 3-D controls -----------------------------------------------------------------------------

namespace {
// CTL3D32 has no import library here: its entries are found by ordinal when it is there.
enum Ctl3dOrdinal { kSubclassCtl = 3, kColorChange = 6, kRegister = 12, kUnregister = 13, kAutoSubclass = 16, kCtlColorEx = 18 };

FARPROC Ctl3dEntry(int ordinal) {
    // Loaded on the first call only. A failed load is remembered too, so every later call gives
    // null without another try.
    static HMODULE library = LoadLibraryA("CTL3D32.DLL");
    return library ? GetProcAddress(library, MAKEINTRESOURCEA(ordinal)) : nullptr;
}

template <typename F>
F Entry(int ordinal) {
    // Nothing checks F against the entry found: the signature and calling convention a caller
    // names must be the entry's own.
    return reinterpret_cast<F>(reinterpret_cast<void*>(Ctl3dEntry(ordinal)));
}
}  // namespace

void Ctl3dRegister(HINSTANCE instance) {
    // Does nothing without the library or the entry, like the other wrappers here, so callers need
    // not ask whether it is there.
    if (auto f = Entry<BOOL(WINAPI*)(HINSTANCE)>(kRegister)) f(instance);
}
void Ctl3dUnregister(HINSTANCE instance) {
    if (auto f = Entry<BOOL(WINAPI*)(HINSTANCE)>(kUnregister)) f(instance);
}
void Ctl3dAutoSubclass(HINSTANCE instance) {
    if (auto f = Entry<BOOL(WINAPI*)(HINSTANCE)>(kAutoSubclass)) f(instance);
}
void Ctl3dSubclassCtl(HWND control) {
    if (auto f = Entry<BOOL(WINAPI*)(HWND)>(kSubclassCtl)) f(control);
}
HBRUSH Ctl3dCtlColorEx(UINT message, WPARAM wParam, LPARAM lParam) {
    auto f = Entry<HBRUSH(WINAPI*)(UINT, WPARAM, LPARAM)>(kCtlColorEx);
    // Null when the entry is not there, so a caller must be ready to get no brush.
    return f ? f(message, wParam, lParam) : nullptr;
}
void Ctl3dColorChange() {
    if (auto f = Entry<BOOL(WINAPI*)()>(kColorChange)) f();
}

void NoOp() {}
void NoOp2(void*, void*) {}
int ReturnTrue() { return 1; }
int ReturnOne() { return 1; }
