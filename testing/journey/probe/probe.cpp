// kx_probe.exe: a small console program that the journey tests run in the program's Wine
// prefix and desktop. It tells where the windows are (screen rectangles of every window
// and its client area, by class and caption), which window has the focus, the capture and
// the menu, what the menus hold and where their items are shown (through kx_probe_hook.dll
// inside the program), and when the program has taken the input sent so far.
//
// It reads one command a line on standard input and answers with lines ended by ".":
//   windows                        W hwnd parent owner pid tid id visible enabled style
//                                    exstyle wl wt wr wb cl ct cr cb class<TAB>text
//   state HWND                     G active focus capture menuowner moving flags foreground
//                                    (the GUI state of HWND's thread)
//   menu HWND [PATH]               M, then I pos id flags l t r b text per item
//   popups HWND                    P hwnd l t r b, then its items, per open popup menu
//   sentinels HWND                 C count (sentinel keys HWND's thread has taken)
//   sync HWND COUNT MS             Y count, or N count after MS milliseconds
//                                    (both answer X when the window has gone)
//   text HWND                      T text (WM_GETTEXT, for edit boxes of other processes)
//   items HWND                     L text per row of a list box or a combo box's list
//   await MS CLASS<TAB>TEXT...     the W line of the first visible top-level window of a
//                                    class starting CLASS whose text holds one of the
//                                    TEXTs (tab-separated), as soon as there is one; nothing
//                                    after MS milliseconds
//   procs                          R pid name per process
//   hold PATH                      H PATH: the file held open, shared with nobody (as an
//                                    editor that locks what it opened), until release
//   release                        H released: every file held is let go
//   quit
// Handles are hexadecimal; texts are UTF-8 with \t, \n, \r and \\ escaped.
#include "testing/journey/probe/probe_shared.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The files `hold` holds, as another program would.
std::vector<HANDLE> g_held;

unsigned long long Hex(HWND h) { return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)); }

HWND ParseHandle(const char* text) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(text ? text : "0", nullptr, 16)));
}

// The probe works on the journey's desktop, whichever desktop Wine gave it at start.
bool EnterDesktop(const std::string& name) {
    static bool entered = false;
    if (entered) return true;
    HDESK desktop = OpenDesktopA(name.c_str(), 0, FALSE, GENERIC_ALL);
    if (!desktop) return false;
    entered = SetThreadDesktop(desktop) != 0;
    return entered;
}

void PrintWindow(HWND w) {
    char className[256] = {};
    GetClassNameA(w, className, sizeof className);
    wchar_t text[1024] = {};
    // The stored text, without asking a window that may be busy.
    InternalGetWindowText(w, text, 1023);
    RECT wr{}, cr{};
    GetWindowRect(w, &wr);
    GetClientRect(w, &cr);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(w, &pid);
    const LONG style = GetWindowLongA(w, GWL_STYLE);
    const bool child = (style & WS_CHILD) != 0;
    std::printf("W %llx %llx %llx %lu %lu %d %d %d %lx %lx %ld %ld %ld %ld %ld %ld %ld %ld %s\t%s\n", Hex(w),
                Hex(child ? GetParent(w) : nullptr), Hex(GetWindow(w, GW_OWNER)), pid, tid,
                child ? GetDlgCtrlID(w) : 0, IsWindowVisible(w) ? 1 : 0, IsWindowEnabled(w) ? 1 : 0,
                static_cast<unsigned long>(style), static_cast<unsigned long>(GetWindowLongA(w, GWL_EXSTYLE)),
                wr.left, wr.top, wr.right, wr.bottom, origin.x, origin.y, origin.x + cr.right, origin.y + cr.bottom,
                className, ProbeEscape(ProbeUtf8(text)).c_str());
}

BOOL CALLBACK PrintChild(HWND w, LPARAM) {
    PrintWindow(w);
    return TRUE;
}

BOOL CALLBACK PrintTop(HWND w, LPARAM) {
    PrintWindow(w);
    EnumChildWindows(w, PrintChild, 0);
    return TRUE;
}

// What `await` looks for: a class name's start and the texts, any of which will do.
struct Awaited {
    std::string classPrefix;
    std::vector<std::string> texts;
    HWND found = nullptr;
};

BOOL CALLBACK MatchTop(HWND w, LPARAM data) {
    Awaited& awaited = *reinterpret_cast<Awaited*>(data);
    if (!IsWindowVisible(w)) return TRUE;
    char className[256] = {};
    GetClassNameA(w, className, sizeof className);
    if (std::strncmp(className, awaited.classPrefix.c_str(), awaited.classPrefix.size()) != 0) return TRUE;
    wchar_t text[1024] = {};
    InternalGetWindowText(w, text, 1023);
    const std::string utf8 = ProbeUtf8(text);
    for (const std::string& wanted : awaited.texts) {
        if (utf8.find(wanted) == std::string::npos) continue;
        awaited.found = w;
        return FALSE;
    }
    return TRUE;
}

// Looks for the window every millisecond or two: a window that lives a fraction of a second
// (a render window naming one frame of a quick run) is seen while it is there, where a
// journey's look at every window, a round trip each, could fall either side of it.
void Await(const char* line) {
    // "await MS CLASS<TAB>TEXT<TAB>TEXT..."
    char* end = nullptr;
    const DWORD limit = std::strtoul(line, &end, 10);
    std::string rest = end ? end : "";
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
    Awaited awaited;
    for (size_t start = 0, tab;; start = tab + 1) {
        tab = rest.find('\t', start);
        const std::string part = rest.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (start == 0)
            awaited.classPrefix = part;
        else if (!part.empty())
            awaited.texts.push_back(part);
        if (tab == std::string::npos) break;
    }
    if (awaited.texts.empty()) awaited.texts.push_back("");
    const DWORD start = GetTickCount();
    for (;;) {
        EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&awaited));
        if (awaited.found) {
            PrintWindow(awaited.found);
            return;
        }
        if (GetTickCount() - start >= limit) return;
        Sleep(1);
    }
}

class Probe {
public:
    bool Open() {
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ProbeBlock),
                                      KX_PROBE_MEMORY_NAME);
        if (!mapping_) return false;
        block_ = static_cast<ProbeBlock*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string dll = path;
        dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "kx_probe_hook.dll";
        hookLibrary_ = LoadLibraryA(dll.c_str());
        if (!hookLibrary_) return false;
        callHook_ = HookProcedure("KxProbeCallHook");
        messageHook_ = HookProcedure("KxProbeMessageHook");
        return block_ && callHook_ && messageHook_;
    }

    // Hooks the window's thread once; false when the window has gone.
    bool Hook(HWND window) {
        const DWORD thread = GetWindowThreadProcessId(window, nullptr);
        if (!thread) return false;
        // A thread hooked before is known by the handle kept on it: Wine hands out the ids
        // of ended threads again, and a later run of the program must not pass for hooked.
        if (auto known = hooked_.find(thread); known != hooked_.end()) {
            if (!known->second || WaitForSingleObject(known->second, 0) == WAIT_TIMEOUT) return true;
            CloseHandle(known->second);
            hooked_.erase(known);
        }
        // A thread that is still starting up can refuse a hook for a moment (Wine answers
        // 1400 until its queue is ready), so a refusal is tried again for a second.
        HHOOK call = nullptr, message = nullptr;
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!call) call = SetWindowsHookExA(WH_CALLWNDPROC, callHook_, hookLibrary_, thread);
            if (!message) message = SetWindowsHookExA(WH_GETMESSAGE, messageHook_, hookLibrary_, thread);
            if ((call && message) || !IsWindow(window)) break;
            Sleep(50);
        }
        if (!call || !message) {
            const DWORD error = GetLastError();
            if (call) UnhookWindowsHookEx(call);
            if (message) UnhookWindowsHookEx(message);
            SetLastError(error);
            return false;
        }
        // Held while the probe runs, so the id stays this thread's.
        hooked_[thread] = OpenThread(SYNCHRONIZE, FALSE, thread);
        // Wakes the thread so that it loads the hook library before the first question.
        PostMessageA(window, WM_NULL, 0, 0);
        return true;
    }

    // Asks the program's thread; the answer is in the block when the send returns.
    bool Ask(HWND window, WPARAM query, LPARAM argument, const char* request) {
        if (!Hook(window)) return false;
        std::snprintf(block_->request, sizeof block_->request, "%s", request ? request : "");
        block_->answer[0] = '\0';
        DWORD_PTR result = 0;
        return SendMessageTimeoutA(window, RegisterWindowMessageA(KX_PROBE_MESSAGE_NAME), query, argument,
                                   SMTO_NORMAL, 5000, &result) != 0;
    }

    HOOKPROC HookProcedure(const char* name) const {
        // Through a plain pointer: FARPROC and HOOKPROC differ in their arguments.
        return reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hookLibrary_, name)));
    }

    LONG Sentinels() const { return block_->sentinels; }
    const char* Answer() const { return block_->answer; }

private:
    HANDLE mapping_ = nullptr;
    ProbeBlock* block_ = nullptr;
    HMODULE hookLibrary_ = nullptr;
    HOOKPROC callHook_ = nullptr;
    HOOKPROC messageHook_ = nullptr;
    std::map<DWORD, HANDLE> hooked_;
};

void Run(Probe& probe, const std::string& desktop, char* line) {
    if (std::strncmp(line, "await ", 6) == 0) {
        if (EnterDesktop(desktop))
            Await(line + 6);
        else
            std::printf("E no desktop %s\n", desktop.c_str());
        return;
    }
    char* command = std::strtok(line, " \r\n");
    if (!command) return;
    char* a1 = std::strtok(nullptr, " \r\n");
    char* a2 = std::strtok(nullptr, " \r\n");
    char* a3 = std::strtok(nullptr, " \r\n");
    const std::string c = command;
    // "hello" (the first word to a new probe) and the process list need no desktop: the
    // list is what tells why the desktop has not come.
    if (c == "hello") return;
    if (c == "hold") {
        const HANDLE file =
            CreateFileA(a1 ? a1 : "", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::printf("E cannot hold %s (error %lu)\n", a1 ? a1 : "", GetLastError());
        } else {
            g_held.push_back(file);
            std::printf("H %s\n", a1);
        }
        return;
    }
    if (c == "release") {
        for (HANDLE file : g_held) CloseHandle(file);
        g_held.clear();
        std::printf("H released\n");
        return;
    }
    if (c != "procs" && !EnterDesktop(desktop)) {
        std::printf("E no desktop %s\n", desktop.c_str());
        return;
    }
    if (c == "windows") {
        EnumWindows(PrintTop, 0);
    } else if (c == "state") {
        HWND w = ParseHandle(a1);
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info))
            std::printf("G %llx %llx %llx %llx %llx %lx %llx\n", Hex(info.hwndActive), Hex(info.hwndFocus),
                        Hex(info.hwndCapture), Hex(info.hwndMenuOwner), Hex(info.hwndMoveSize),
                        static_cast<unsigned long>(info.flags), Hex(GetForegroundWindow()));
    } else if (c == "menu" || c == "popups") {
        HWND w = ParseHandle(a1);
        const bool menu = c == "menu";
        if (probe.Ask(w, menu ? kQueryMenu : kQueryPopups, reinterpret_cast<LPARAM>(w), menu ? a2 : nullptr))
            std::fputs(probe.Answer(), stdout);
    } else if ((c == "sentinels" || c == "sync") && !IsWindow(ParseHandle(a1))) {
        std::printf("X gone\n");  // the window, and so its thread's input, is no more
    } else if (c == "sentinels") {
        HWND window = ParseHandle(a1);
        const bool hooked = probe.Hook(window);
        const DWORD error = GetLastError();
        if (hooked) {
            std::printf("C %ld\n", probe.Sentinels());
        } else if (!IsWindow(window)) {
            // Closed while it was being hooked (File > Exit just taken, error 1400): gone, as above.
            std::printf("X gone\n");
        } else {
            std::printf("E cannot hook the thread of window %s (error %lu)\n", a1 ? a1 : "?", error);
        }
    } else if (c == "sync") {
        const LONG want = std::strtol(a2 ? a2 : "0", nullptr, 10);
        const DWORD limit = std::strtoul(a3 ? a3 : "5000", nullptr, 10);
        const DWORD start = GetTickCount();
        HWND window = ParseHandle(a1);
        probe.Hook(window);
        bool gone = false;
        while (probe.Sentinels() < want && GetTickCount() - start < limit && !gone) {
            Sleep(2);
            gone = !IsWindow(window);  // the program ended while the sentinel was on its way
        }
        if (probe.Sentinels() < want && gone) {
            std::printf("X gone\n");
        } else {
            std::printf("%c %ld\n", probe.Sentinels() >= want ? 'Y' : 'N', probe.Sentinels());
        }
    } else if (c == "text") {
        wchar_t text[4096] = {};
        DWORD_PTR result = 0;
        SendMessageTimeoutW(ParseHandle(a1), WM_GETTEXT, 4095, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 2000,
                            &result);
        std::printf("T %s\n", ProbeEscape(ProbeUtf8(text)).c_str());
    } else if (c == "items") {
        // A list box (or a combo box's drop-down list) and a combo box answer the same
        // questions under their own messages; the rows come as the list shows them.
        HWND list = ParseHandle(a1);
        char className[256] = {};
        GetClassNameA(list, className, sizeof className);
        const bool combo = _stricmp(className, "ComboBox") == 0;
        const UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT, length = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN,
                   get = combo ? CB_GETLBTEXT : LB_GETTEXT;
        DWORD_PTR rows = 0;
        if (!SendMessageTimeoutW(list, count, 0, 0, SMTO_NORMAL, 2000, &rows) || rows == DWORD_PTR(LB_ERR)) rows = 0;
        for (DWORD_PTR row = 0; row < rows; ++row) {
            DWORD_PTR size = 0;
            SendMessageTimeoutW(list, length, row, 0, SMTO_NORMAL, 2000, &size);
            std::vector<wchar_t> text(size == DWORD_PTR(LB_ERR) ? 1 : size + 1, L'\0');
            DWORD_PTR got = 0;
            if (size != DWORD_PTR(LB_ERR))
                SendMessageTimeoutW(list, get, row, reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, 2000, &got);
            std::printf("L %s\n", ProbeEscape(ProbeUtf8(text.data())).c_str());
        }
    } else if (c == "procs") {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry))
            std::printf("R %lu %s\n", entry.th32ProcessID, entry.szExeFile);
        CloseHandle(snapshot);
    } else {
        std::printf("E unknown command %s\n", command);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string desktop = "kx";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--desktop") == 0) desktop = argv[i + 1];
    Probe probe;
    if (!probe.Open()) {
        std::printf("E the hook library did not load\n.\n");
        return 1;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "quit", 4) == 0) break;
        Run(probe, desktop, line);
        std::printf(".\n");
        std::fflush(stdout);
    }
    return 0;
}
