// Another run of the program for a test: this test program started again on the tests a
// filter names, so nothing of this run's memory is in it (a second instance finishing a movie
// of the same name, a movie written before the program started again).
#pragma once

#ifdef _WIN32
#include <string>

#include "foundation/util/windows_system.h"

// Runs this test program on the tests `filter` names, with `variable` set to `value` in its
// environment, and answers its exit code; -1 where it could not start or did not end within
// two minutes.
inline long RunThisProgramAgain(const std::string& filter, const char* variable, const std::string& value) {
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, sizeof self) == 0) return -1;
    std::string command = std::string("\"") + self + "\" --gtest_filter=" + filter;
    if (!SetEnvironmentVariableA(variable, value.c_str())) return -1;
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    const bool started =
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process) != 0;
    SetEnvironmentVariableA(variable, nullptr);
    if (!started) return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &code))
        code = static_cast<DWORD>(-1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<long>(code);
}
#endif
