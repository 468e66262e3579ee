#include "foundation/util/host_files.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <memory>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

#include "foundation/util/code_page.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/program_folder.h"
#include "foundation/util/windows_system.h"

namespace {

// A name every call of the system takes as the same file: no half character at its end (the
// "A" calls drop it, the C library's opens make it "・"), no path past the limit (the "A"
// calls refuse it, the C library's opens reach it).
bool Reachable(const char* name) {
    return !EndsInHalfChar(name) && PathLength(name) <= kLongestPath;
}

#ifdef _WIN32
// A name of the system's wide calls in the code page, only when the code page holds every
// character of it (no "best fit": "ā" is not "a", which may be another file).
bool NarrowName(const wchar_t* wide, std::string* name) { return CodePageName(wide, name); }

// A code-page name as the system converts it for its wide calls.
std::wstring WideName(const char* name) {
    const int size = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}
#else
// Native names have no pattern language: a "*" at the end of the pattern takes any rest.
bool Matches(const char* name, const char* pattern) {
    const std::size_t n = std::strlen(pattern);
    if (n > 0 && pattern[n - 1] == '*') return std::strncmp(name, pattern, n - 1) == 0;
    return std::strcmp(name, pattern) == 0;
}
#endif

}  // namespace

String HostPath(const String& path) {
#ifdef _WIN32
    return path;
#else
    String host(path);
    if (char* p = host.Data())
        for (; *p; p = NextChar(p))
            if (*p == '\\') *p = '/';
    return host;
#endif
}

HostEntry HostEntryAt(const String& name) {
    bool answered;
    return HostEntryAt(name, &answered);
}

HostEntry HostEntryAt(const String& name, bool* answered) {
    *answered = true;
    if (name.Length() == 0 || !Reachable(name.Text())) return HostEntry::kNothing;
    const String host = HostPath(name);
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(host.Text());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Only these say that nothing is there; a drive not ready, a share gone or access
        // refused leave it unknown.
        switch (GetLastError()) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_NAME:
            case ERROR_BAD_PATHNAME:
            case ERROR_FILENAME_EXCED_RANGE: break;
            default: *answered = false;
        }
        return HostEntry::kNothing;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? HostEntry::kFolder : HostEntry::kFile;
#else
    struct stat info;
    if (::stat(host.Text(), &info) != 0) {
        *answered = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG;
        return HostEntry::kNothing;
    }
    return S_ISDIR(info.st_mode) ? HostEntry::kFolder : HostEntry::kFile;
#endif
}

bool HostRemoveFile(const String& name) {
    if (name.Length() == 0 || !Reachable(name.Text())) return false;
    const String host = HostPath(name);
#ifdef _WIN32
    return DeleteFileA(host.Text()) != 0;
#else
    return ::unlink(host.Text()) == 0;
#endif
}

bool HostMakeFolder(const String& name) {
    if (name.Length() == 0 || !Reachable(name.Text())) return false;
    const String host = HostPath(name);
#ifdef _WIN32
    return CreateDirectoryA(host.Text(), nullptr) != 0;
#else
    return ::mkdir(host.Text(), 0777) == 0;
#endif
}

void HostMakeWritable(const String& name) {
    if (name.Length() == 0 || !Reachable(name.Text())) return;
    const String host = HostPath(name);
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(host.Text());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    const DWORD plain = attributes & ~DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (plain != attributes) SetFileAttributesA(host.Text(), plain ? plain : FILE_ATTRIBUTE_NORMAL);
#else
    struct stat info;
    if (::stat(host.Text(), &info) == 0 && !S_ISDIR(info.st_mode))
        ::chmod(host.Text(), (info.st_mode & 07777) | S_IRUSR | S_IWUSR);
#endif
}

bool HostMakeReadOnly(const String& name) {
    if (name.Length() == 0 || !Reachable(name.Text())) return false;
    const String host = HostPath(name);
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(host.Text());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return (attributes & FILE_ATTRIBUTE_READONLY) ||
           SetFileAttributesA(host.Text(),
                              (attributes & ~DWORD(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_READONLY);
#else
    struct stat info;
    return ::stat(host.Text(), &info) == 0 && !S_ISDIR(info.st_mode) &&
           ::chmod(host.Text(), info.st_mode & 07777 & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
#endif
}

bool HostIsReadOnly(const String& name) {
    if (name.Length() == 0 || !Reachable(name.Text())) return false;
    const String host = HostPath(name);
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(host.Text());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
#else
    struct stat info;
    return ::stat(host.Text(), &info) == 0 && !(info.st_mode & S_IWUSR);
#endif
}

#ifdef _WIN32
bool OpenFileIdentity(void* handle, std::string* identity, int* links) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    // Two files there must not be taken for one.
    if (info.nFileIndexHigh == 0 && info.nFileIndexLow == 0) return false;
    *identity = std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
                std::to_string(info.nFileIndexLow);
    if (links) *links = static_cast<int>(info.nNumberOfLinks);
    return true;
}
#endif

bool HostFileIdentity(const String& name, std::string* identity, int* links) {
    if (name.Length() == 0 || !Reachable(name.Text())) return false;
#ifdef _WIN32
    const HANDLE file =
        CreateFileA(HostPath(name).Text(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = OpenFileIdentity(file, identity, links);
    CloseHandle(file);
    return known;
#else
    struct stat info;
    if (::stat(HostPath(name).Text(), &info) != 0) return false;
    *identity = std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
                std::to_string(static_cast<unsigned long long>(info.st_ino));
    if (links) *links = static_cast<int>(info.st_nlink);
#endif
    return true;
}

bool HostSameFile(const String& a, const String& b) {
    std::string x, y;
    return HostFileIdentity(a, &x) && HostFileIdentity(b, &y) && x == y;
}

bool HostListFolder(const String& folder, const char* pattern, std::vector<HostListed>* entries, int* unnamed) {
    entries->clear();
    if (unnamed) *unnamed = 0;
    if (!pattern || !*pattern) pattern = "*";
    if (folder.Length() > 0 && !Reachable(folder.Text())) return false;
    // An entry whose path would pass the limit is reached by no open: left out, as a name the
    // code page cannot hold is.
    std::string prefix = folder.Text();
    if (!prefix.empty() && !EndsWithSeparator(prefix.c_str()) && prefix.back() != ':') prefix += '\\';
    const auto reachable = [&prefix](const std::string& name) { return Reachable((prefix + name).c_str()); };
#ifdef _WIN32
    const std::string search = prefix + pattern;
    const std::wstring wide = WideName(search.c_str());
    if (wide.empty()) return false;
    WIN32_FIND_DATAW found;
    const HANDLE handle = FindFirstFileW(wide.c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) {
        // Nothing matched in a folder that is there: an empty listing.
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    // Closed however the listing ends: a name's memory may be refused part way.
    struct FindCloser {
        void operator()(void* h) const { FindClose(h); }
    };
    const std::unique_ptr<void, FindCloser> closer(handle);
    do {
        if (!std::wcscmp(found.cFileName, L".") || !std::wcscmp(found.cFileName, L"..")) continue;
        HostListed entry;
        if (!NarrowName(found.cFileName, &entry.name) || !reachable(entry.name)) {
            if (unnamed) ++*unnamed;
            continue;
        }
        entry.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries->push_back(std::move(entry));
    } while (FindNextFileW(handle, &found));
    return true;
#else
    const String host = HostPath(folder.Length() ? folder : String("."));
    struct DirCloser {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(host.Text()));
    if (!dir) return false;
    while (const dirent* e = ::readdir(dir.get())) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..") || !Matches(e->d_name, pattern)) continue;
        if (!reachable(e->d_name)) {
            if (unnamed) ++*unnamed;
            continue;
        }
        HostListed entry;
        entry.name = e->d_name;
        std::string path = std::string(host.Text()) + "/" + e->d_name;
        struct stat info;
        entry.folder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        entries->push_back(std::move(entry));
    }
    return true;
#endif
}

String HostCurrentFolder() {
#ifdef _WIN32
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return String();
    std::wstring wide(size, L'\0');
    const DWORD n = GetCurrentDirectoryW(size, &wide[0]);
    if (n == 0 || n >= size) return String();
    wide.resize(n);
    std::string name;
    if (NarrowName(wide.c_str(), &name)) return String(name.c_str());
    // A folder the code page cannot name may still have a short name it can, one that leads
    // to this folder (not another whose short name is the same).
    const std::wstring shortName = SameShortName(wide);
    if (!shortName.empty() && NarrowName(shortName.c_str(), &name)) return String(name.c_str());
    return String();
#else
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? String(buffer) : String();
#endif
}
