// Saves that fail as they fail for a user, for the tests of every writer. Natively the disk
// fills up: a file-size limit (SIGXFSZ ignored), so every write past `bytes` fails with
// EFBIG. In the Windows build another program holds the older file open, sharing it for
// reading and writing but not for deleting or renaming, so the finished file cannot take
// its name. Either way the save must report its failure and keep the older file.
#pragma once

#include <string>
#include <vector>

class FailingSave {
public:
    explicit FailingSave(const std::string& target, long bytes = 0);
    ~FailingSave();
    FailingSave(const FailingSave&) = delete;
    FailingSave& operator=(const FailingSave&) = delete;

private:
#ifdef _WIN32
    void* holder_ = nullptr;  // the other program's handle
#else
    unsigned long long saved_[2] = {0, 0};  // the limit before (soft, hard)
    void (*previous_)(int) = nullptr;
#endif
};

// A file another program holds open sharing nothing, as an editor that locks what it opened:
// on Windows no one else may open it, read it or move it while this stands. A native host
// lets every program read a file, so there nothing is held (Held() is false).
class HeldFile {
public:
    explicit HeldFile(const std::string& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool Held() const { return holder_ != nullptr; }

private:
    void* holder_ = nullptr;
};

// What saves left in a folder: names with ".~", the files a save makes of its own beside
// its target (unfinished ".new", an older file kept aside ".old").
std::vector<std::string> SaveLeftovers(const std::string& folder);
// Those of them that are unfinished files (ending ".new").
std::vector<std::string> UnfinishedFiles(const std::string& folder);
