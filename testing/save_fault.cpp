/*
 * Each constructor sets up a condition that its destructor undoes: an open handle on Windows,
 * elsewhere the process-wide file-size limit and its signal. The folder helpers find a save's own
 * files by name, the second filtering the first's list.
 */
#include "testing/save_fault.h"

#include <algorithm>

#include "foundation/util/host_files.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <csignal>
#include <sys/resource.h>
#endif

FailingSave::FailingSave(const std::string& target, long bytes) {
#ifdef _WIN32
    (void)bytes;
    const HANDLE file = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, not null; mapping it lets the
    // destructor test for null.
    holder_ = file == INVALID_HANDLE_VALUE ? nullptr : file;
#else
    (void)target;
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    saved_[0] = limit.rlim_cur;
    saved_[1] = limit.rlim_max;
    // Ignored before the limit drops, because the signal's default action ends the process.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops: an unprivileged process could not raise a lowered hard limit
    // again.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
#endif
}

FailingSave::~FailingSave() {
#ifdef _WIN32
    if (holder_) CloseHandle(holder_);
#else
    rlimit limit{static_cast<rlim_t>(saved_[0]), static_cast<rlim_t>(saved_[1])};
    // The limit goes back before the handler, so no write meets the low limit with the signal
    // active.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous_);
#endif
}

HeldFile::HeldFile(const std::string& path) {
#ifdef _WIN32
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    holder_ = file == INVALID_HANDLE_VALUE ? nullptr : file;
#else
    (void)path;
#endif
}

HeldFile::~HeldFile() {
#ifdef _WIN32
    if (holder_) CloseHandle(holder_);
#endif
}

std::vector<std::string> SaveLeftovers(const std::string& folder) {
    // Listed as the program names them: in the code page, so a folder named in Japanese is
    // looked in too.
    std::vector<std::string> names;
    std::vector<HostListed> entries;
    HostListFolder(String(folder.c_str()), "*", &entries);
    for (const HostListed& entry : entries)
        if (entry.name.find(".~") != std::string::npos) names.push_back(entry.name);
    return names;
}

std::vector<std::string> UnfinishedFiles(const std::string& folder) {
    std::vector<std::string> names = SaveLeftovers(folder);
    // The length test comes first because `size() - 4` would wrap on shorter names. For
    // "a.~1.new", 8 characters, the comparison starts at 4 and the name stays.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) {
                                   return name.size() <= 4 || name.compare(name.size() - 4, 4, ".new") != 0;
                               }),
                names.end());
    return names;
}
