// KX3DPro.exe itself: started as a separate process, found by its frame's class name,
// closed with the Exit command. Every wait is bounded; a hung program is killed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/gui/settings_file.h"
#include "foundation/windows/win32.h"

namespace {

struct FindFrame {
    DWORD process;
    HWND frame;
};

BOOL CALLBACK MatchFrame(HWND hwnd, LPARAM data) {
    auto* find = reinterpret_cast<FindFrame*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    char className[64] = {};
    GetClassNameA(hwnd, className, sizeof className);
    if (owner == find->process && std::strncmp(className, "MdiFrameClass", 13) == 0) {
        find->frame = hwnd;
        return FALSE;
    }
    return TRUE;
}

// The program, started with a command line; killed on destruction if still running.
class ProgramProcess {
public:
    explicit ProgramProcess(const std::string& arguments) {
        std::string command = std::string("\"") + KX_PROGRAM_EXE + "\" " + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_);
    }
    ~ProgramProcess() {
        if (!started_) return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(info_.hProcess, 99);
            WaitForSingleObject(info_.hProcess, 5000);
        }
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    bool Started() const { return started_; }

    HWND WaitForFrame(DWORD milliseconds) {
        for (DWORD waited = 0; waited < milliseconds; waited += 50) {
            FindFrame find{info_.dwProcessId, nullptr};
            EnumWindows(MatchFrame, reinterpret_cast<LPARAM>(&find));
            if (find.frame && IsWindowVisible(find.frame)) return find.frame;
            if (WaitForSingleObject(info_.hProcess, 50) != WAIT_TIMEOUT) return nullptr;
        }
        return nullptr;
    }

    // The exit code, or -1 when the program did not end in time.
    long WaitForExit(DWORD milliseconds) {
        if (WaitForSingleObject(info_.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return static_cast<long>(code);
    }

private:
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

TEST(EndToEnd, ProgramStartsShowsItsFrameAndExitsOnFileExit) {
    SettingsFileScope settings;  // the program writes its window state on exit
    ProgramProcess program("");
    ASSERT_TRUE(program.Started()) << KX_PROGRAM_EXE;
    HWND frame = program.WaitForFrame(30000);
    ASSERT_NE(frame, nullptr) << "no frame window appeared";
    char caption[64] = {};
    GetWindowTextA(frame, caption, sizeof caption);
    // "Korvex Pro", followed by the maximised Direction window's title.
    EXPECT_EQ(std::strncmp(caption, "Korvex Pro", 10), 0) << caption;
    EXPECT_TRUE(IsZoomed(frame));  // no stored placement: maximised

    // The Direction window opened at start, inside the MDI client.
    HWND client = GetWindow(frame, GW_CHILD);
    ASSERT_NE(client, nullptr);
    char className[64] = {};
    HWND direction = nullptr;
    for (int i = 0; i < 600 && !direction; ++i) {
        direction = GetWindow(client, GW_CHILD);
        if (!direction) Sleep(50);
    }
    ASSERT_NE(direction, nullptr);
    GetClassNameA(direction, className, sizeof className);
    EXPECT_EQ(std::strncmp(className, "MdiDirectClass", 14), 0) << className;

    ASSERT_TRUE(PostMessageA(frame, WM_COMMAND, 1990, 0));
    EXPECT_EQ(program.WaitForExit(30000), 0);
}

TEST(EndToEnd, QuotedCommandLineStillStartsAndCloses) {
    SettingsFileScope settings;
    ProgramProcess program("\"C:\\no such folder\\scene.cho\"");
    ASSERT_TRUE(program.Started());
    HWND frame = program.WaitForFrame(30000);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(PostMessageA(frame, WM_CLOSE, 0, 0));
    EXPECT_EQ(program.WaitForExit(30000), 0);
}

}  // namespace
