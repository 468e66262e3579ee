#include "imaging/win32/movie_player.h"

#include "imaging/win32/avi_movie.h"

#include <digitalv.h>
#include <vfw.h>

#include <cstdio>

#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"

namespace {

const int kSlots = 4;
MCIDEVICEID devices[kSlots] = {};
HWND displayWindow = nullptr;
bool playing = false;
MCIERROR DefaultSend(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
    return mciSendCommandA(device, message, flags, parameters);
}
MciSendCommandFn send = DefaultSend;

bool ValidSlot(int slot) { return slot >= 0 && slot < kSlots; }

}  // namespace

void SetMciSendCommand(MciSendCommandFn fn) {
    send = fn ? fn : DefaultSend;
}

void ShowMciError(MCIERROR code, int location) {
    constexpr int kMsgVfwError = 13410;     // "VFW Error"
    constexpr int kMsgMciLocation = 13420;  // "%s\nLocation %d\n"
    char head[64], text[256] = "";
    std::snprintf(head, sizeof head, "The following is MCI Error #%ld:\n", static_cast<long>(code));
    OutputDebugStringA(head);
    if (!mciGetErrorStringA(code, text, sizeof text - 1)) text[0] = 0;
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
    Seam().MessageBox(0, ResStringFormat(kMsgMciLocation, text, location).Text(), 7, ResString(kMsgVfwError).Text());
}

MCIERROR OpenMovie(const std::string& fileName, HWND display, int left, int top, int right, int bottom, int slot) {
    if (!ValidSlot(slot)) return MCIERR_OUTOFRANGE;
    // A device still open in the slot is closed first rather than lost.
    if (devices[slot]) CloseMovie(slot);
    char alias[MAX_PATH + 32];
    std::snprintf(alias, sizeof alias, "%s%d", fileName.c_str(), static_cast<int>(reinterpret_cast<INT_PTR>(display)));
    MCI_DGV_OPEN_PARMSA open = {};
    open.lpstrDeviceType = const_cast<LPSTR>("avivideo");
    open.lpstrElementName = const_cast<LPSTR>(fileName.c_str());
    open.lpstrAlias = alias;
    MCIERROR code = send(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ALIAS, reinterpret_cast<DWORD_PTR>(&open));
    if (code) {
        ShowMciError(code, 3);
        return code;
    }
    devices[slot] = open.wDeviceID;
    MCI_DGV_PUT_PARMS put = {};
    put.rc = {left, top, right - left, bottom - top};
    code = send(devices[slot], MCI_PUT, MCI_WAIT | MCI_DGV_PUT_DESTINATION | MCI_DGV_RECT, reinterpret_cast<DWORD_PTR>(&put));
    if (code) {
        ShowMciError(code, 4);
        return code;
    }
    MCI_DGV_WINDOW_PARMSA window = {};
    window.hWnd = display;
    code = send(devices[slot], MCI_WINDOW, MCI_WAIT | MCI_DGV_WINDOW_HWND, reinterpret_cast<DWORD_PTR>(&window));
    if (code) {
        ShowMciError(code, 5);
        return code;
    }
    displayWindow = display;
    return 0;
}

MCIERROR PlayMovie(int slot, bool wait) {
    if (!ValidSlot(slot)) return MCIERR_OUTOFRANGE;
    MCI_PLAY_PARMS play = {};
    play.dwFrom = 0;
    DWORD flags = MCI_FROM | (wait ? MCI_WAIT : 0);
    if (displayWindow) {
        flags |= MCI_NOTIFY;
        play.dwCallback = reinterpret_cast<DWORD_PTR>(GetParent(displayWindow));
    }
    MCIERROR code = send(devices[slot], MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&play));
    if (code) {
        ShowMciError(code, 7);
        return code;
    }
    playing = true;
    return 0;
}

MCIERROR StopMoviePlayback(int slot) {
    if (!ValidSlot(slot)) return MCIERR_OUTOFRANGE;
    MCI_GENERIC_PARMS stop = {};
    MCIERROR code = send(devices[slot], MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&stop));
    if (code) {
        ShowMciError(code, 8);
        return code;
    }
    playing = false;
    return 0;
}

MCIERROR CloseMovie(int slot) {
    if (!ValidSlot(slot)) return MCIERR_OUTOFRANGE;
    displayWindow = nullptr;
    MCI_GENERIC_PARMS close = {};
    MCIERROR code = send(devices[slot], MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&close));
    devices[slot] = 0;
    playing = false;
    if (code) ShowMciError(code, 6);
    return code;
}

MCIERROR PlayMovieInWindow(const std::string& fileName, int left, int top, int right, int bottom, HWND window) {
    MCIERROR code = OpenMovie(fileName, window, left + 1, top + 1, right - 1, bottom - 1, 0);
    if (!code) code = PlayMovie(0, false);
    // A device that opened but could not be placed or played is closed again.
    if (code && devices[0]) CloseMovie(0);
    if (!code && window) ValidateRect(window, nullptr);
    return code;
}

void StopMovie() {
    if (!devices[0]) return;
    if (playing) StopMoviePlayback(0);
    CloseMovie(0);
}

bool IsMoviePlaying() { return playing; }

bool PlayMovieWindowed(const std::string& fileName, HWND parent) {
    // Only a file the AVI reader opens gets a window: the movie window of a file that does
    // not open may stay behind, empty, after its creation failed.
    AviInfo info;
    if (!ReadAviInfo(0, fileName, &info)) return false;
    // A file that does not open is reported by the caller: the window shows no box of its own.
    const DWORD style =
        WS_CAPTION | WS_SYSMENU | MCIWNDF_SHOWNAME | MCIWNDF_SHOWPOS | MCIWNDF_SHOWMODE | MCIWNDF_NOERRORDLG;
    HWND w = MCIWndCreateA(parent, GetModuleHandleA(nullptr), style, fileName.c_str());
    if (!w) return false;
    // A file no device could open leaves an empty window behind: that is no movie.
    if (SendMessageA(w, MCIWNDM_GETDEVICEID, 0, 0) == 0) {
        DestroyWindow(w);
        return false;
    }
    SendMessageA(w, MCIWNDM_SETREPEAT, 0, TRUE);
    SendMessageA(w, MCIWNDM_SETTIMEFORMATA, 0, reinterpret_cast<LPARAM>("frames"));
    RECT r;
    GetWindowRect(w, &r);
    int left = (GetSystemMetrics(SM_CXFULLSCREEN) - (r.right - r.left)) / 2;
    int top = (GetSystemMetrics(SM_CYFULLSCREEN) - (r.bottom - r.top)) / 2;
    SetWindowPos(w, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    SendMessageA(w, MCIWNDM_SENDSTRINGA, 0, reinterpret_cast<LPARAM>("play repeat"));
    return true;
}

int PlayMovieCallback(const std::string& fileName, HWND parent) {
    PlayMovieWindowed(fileName, parent);
    return 1;
}
