// Gives a test its own "KX3D.ini" (in the Windows directory, where the program reads it)
// and puts the previous file back afterwards, so no other test sees the change.
#pragma once

#include <string>

#include "foundation/windows/profile.h"
#include "foundation/windows/win32.h"
#include "testing/temp_dir.h"

class SettingsFileScope {
public:
    // Starts from the text of `fixture` (a file name in the test data), or from an empty file.
    explicit SettingsFileScope(const std::string& fixture = "") {
        char windows[MAX_PATH] = {};
        GetWindowsDirectoryA(windows, MAX_PATH);
        path_ = std::string(windows) + "\\" + SettingsFileName();
        had_ = GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (had_) saved_ = ReadFileBytes(path_);
        std::string text;
        if (!fixture.empty()) text = ReadFileBytes(std::string(KX_TEST_DATA) + "/" + fixture);
        Write(text);
    }
    ~SettingsFileScope() {
        if (had_) {
            Write(saved_);
        } else {
            DeleteFileA(path_.c_str());
        }
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, SettingsFileName().c_str());  // flush the cache
    }
    const std::string& Path() const { return path_; }

private:
    void Write(const std::string& text) {
        WriteFileBytes(path_, text);
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, SettingsFileName().c_str());
    }
    std::string path_;
    std::string saved_;
    bool had_ = false;
};
