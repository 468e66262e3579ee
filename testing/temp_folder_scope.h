// The program's temporary folder set for the lifetime of the object, the one before it
// restored afterwards. The program writes in its temporary folder without asking, so a test
// of the questions about folders outside a document's moves it away from the system's
// temporary folder, which holds the test's own folders.
#pragma once

#include <string>

#include "foundation/util/error_log.h"

class TempFolderScope {
public:
    explicit TempFolderScope(const std::string& folder) : previous_(GetTempDirectory()) {
        SetTempDirectory(String(folder.c_str()));
    }
    ~TempFolderScope() { SetTempDirectory(previous_); }
    TempFolderScope(const TempFolderScope&) = delete;
    TempFolderScope& operator=(const TempFolderScope&) = delete;

private:
    String previous_;
};
