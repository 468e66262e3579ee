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
    DWORD Id() const { return info_.dwProcessId; }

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

// A visible message box or dialog of the process.
BOOL CALLBACK MatchDialog(HWND hwnd, LPARAM data) {
    auto* find = reinterpret_cast<FindFrame*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    char className[16] = {};
    GetClassNameA(hwnd, className, sizeof className);
    if (owner != find->process || std::strcmp(className, "#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    find->frame = hwnd;
    return FALSE;
}

// The process's own message box or dialog on the screen, if any.
HWND ProcessDialog(DWORD process) {
    FindFrame find{process, nullptr};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&find));
    return find.frame;
}

// The lamp sample the build puts beside the program, named on the command line as Explorer
// names a scene: the Direction window opens on it without a message, and Exit ends the
// program. In the i686 tree this is the 32-bit program as it ships (scripts/test.sh).
TEST(EndToEnd, ProgramOpensTheLampSampleBesideItAndCloses) {
    SettingsFileScope settings;
    const std::string exe = KX_PROGRAM_EXE;
    const std::string scene = exe.substr(0, exe.find_last_of("\\/") + 1) + "samples\\lamp\\lamp.cho";
    ASSERT_NE(GetFileAttributesA(scene.c_str()), INVALID_FILE_ATTRIBUTES) << scene;
    ProgramProcess program("\"" + scene + "\"");
    ASSERT_TRUE(program.Started()) << KX_PROGRAM_EXE;
    HWND frame = program.WaitForFrame(30000);
    ASSERT_NE(frame, nullptr) << "no frame window appeared";
    HWND client = GetWindow(frame, GW_CHILD);
    ASSERT_NE(client, nullptr);
    std::string caption;
    for (int i = 0; i < 600 && caption.find(" lamp") == std::string::npos; ++i) {
        if (HWND direction = GetWindow(client, GW_CHILD)) {
            char text[128] = {};
            GetWindowTextA(direction, text, sizeof text);
            caption = text;
        }
        if (caption.find(" lamp") == std::string::npos) Sleep(50);
    }
    EXPECT_NE(caption.find(" lamp"), std::string::npos) << "the Direction window says: " << caption;
    EXPECT_EQ(ProcessDialog(program.Id()), nullptr) << "a message came up on opening the sample";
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
