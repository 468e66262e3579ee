// kx_probe_hook.dll: the part of the journey probe that runs inside the program under test.
// Menus live in the process that owns them, so only code in that process can read their
// items, states and on-screen rectangles; the probe installs this library's hooks on the
// program's window thread and asks through a registered message (probe_shared.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/journey/probe/probe_shared.h"

namespace {

ProbeBlock* Block() {
    static ProbeBlock* block = nullptr;
    if (!block) {
        HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, KX_PROBE_MEMORY_NAME);
        if (mapping) block = static_cast<ProbeBlock*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    return block;
}

// One line per item: "I position id flags left top right bottom text". Flags: 1 grayed,
// 2 disabled, 4 checked, 8 opens a submenu, 16 separator, 32 highlighted, 64 default.
void WriteItems(std::string* out, HWND owner, HMENU menu) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 511;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
        int flags = 0;
        if (info.fState & MFS_GRAYED) flags |= 1;
        if (info.fState & MFS_DISABLED) flags |= 2;
        if (info.fState & MFS_CHECKED) flags |= 4;
        if (info.hSubMenu) flags |= 8;
        if (info.fType & MFT_SEPARATOR) flags |= 16;
        if (info.fState & MFS_HILITE) flags |= 32;
        if (info.fState & MFS_DEFAULT) flags |= 64;
        RECT r{};
        if (!GetMenuItemRect(owner, menu, static_cast<UINT>(i), &r)) r = RECT{0, 0, 0, 0};
        char line[256];
        std::snprintf(line, sizeof line, "I %d %u %d %ld %ld %ld %ld ", i, info.wID, flags, r.left, r.top, r.right,
                      r.bottom);
        *out += line;
        *out += ProbeEscape(ProbeUtf8(text));
        *out += "\n";
    }
}

void AnswerMenu(ProbeBlock* block, HWND window) {
    std::string out;
    HMENU menu = GetMenu(window);
    // The path walks into submenus by position: "" the bar itself, "2.1" the second item
    // of the third item's submenu.
    const char* p = block->request;
    while (menu && *p) {
        char* end = nullptr;
        const long position = std::strtol(p, &end, 10);
        if (end == p) break;
        menu = GetSubMenu(menu, static_cast<int>(position));
        p = *end == '.' ? end + 1 : end;
    }
    if (menu) {
        out += "M\n";
        WriteItems(&out, window, menu);
    }
    std::snprintf(block->answer, sizeof block->answer, "%s", out.c_str());
}

struct PopupSearch {
    std::string* out;
};

BOOL CALLBACK AddPopup(HWND window, LPARAM argument) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::string(name) != "#32768" || !IsWindowVisible(window)) return TRUE;
    auto* search = reinterpret_cast<PopupSearch*>(argument);
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(window, 0x01E1 /* MN_GETHMENU */, 0, 0));
    RECT r{};
    GetWindowRect(window, &r);
    char line[160];
    std::snprintf(line, sizeof line, "P %llx %ld %ld %ld %ld\n",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)), r.left, r.top, r.right,
                  r.bottom);
    *search->out += line;
    if (menu) WriteItems(search->out, nullptr, menu);
    return TRUE;
}

void AnswerPopups(ProbeBlock* block) {
    std::string out;
    PopupSearch search{&out};
    // Popup menus are top-level windows of the thread that tracks them, which is this one.
    EnumThreadWindows(GetCurrentThreadId(), AddPopup, reinterpret_cast<LPARAM>(&search));
    std::snprintf(block->answer, sizeof block->answer, "%s", out.c_str());
}

void AnswerState(ProbeBlock* block) {
    auto hex = [](HWND h) { return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)); };
    std::snprintf(block->answer, sizeof block->answer, "S %llx %llx %llx\n", hex(GetFocus()), hex(GetCapture()),
                  hex(GetActiveWindow()));
}

UINT QueryMessage() {
    static const UINT message = RegisterWindowMessageA(KX_PROBE_MESSAGE_NAME);
    return message;
}

}  // namespace

// Sent messages: the probe's queries.
extern "C" __declspec(dllexport) LRESULT CALLBACK KxProbeCallHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == QueryMessage()) {
            if (ProbeBlock* block = Block()) {
                block->answer[0] = '\0';
                switch (call->wParam) {
                    case kQueryMenu:
                        AnswerMenu(block, reinterpret_cast<HWND>(call->lParam));
                        break;
                    case kQueryPopups:
                        AnswerPopups(block);
                        break;
                    case kQueryState:
                        AnswerState(block);
                        break;
                    default:
                        break;
                }
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Taken messages: the sentinel key is counted and never reaches the program.
extern "C" __declspec(dllexport) LRESULT CALLBACK KxProbeMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        const bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_SYSKEYDOWN ||
                         msg->message == WM_SYSKEYUP;
        if (key && msg->wParam == kProbeSentinelKey) {
            if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && wParam == PM_REMOVE) {
                if (ProbeBlock* block = Block()) InterlockedIncrement(&block->sentinels);
            }
            msg->message = WM_NULL;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
