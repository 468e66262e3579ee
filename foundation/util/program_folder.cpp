#include "foundation/util/program_folder.h"

#ifndef _WIN32
#include <unistd.h>

#include <climits>
#endif

#include "foundation/util/code_page.h"
#include "foundation/util/host_files.h"
#include "foundation/util/messages.h"
#include "foundation/util/windows_system.h"

namespace {

constexpr int kShortNameMessage = 13480;
constexpr int kUnnamedMessage = 13481;

struct Folder {
    bool taken = false;
    std::string name;  // ending in a separator; empty when the code page cannot name it
    FolderNaming naming = FolderNaming::kUnnamed;
};

Folder& TheFolder() {
    static Folder* folder = new Folder;
    return *folder;
}

#ifdef _WIN32
// The module's file as the system names it, however long: the buffer grows until the name
// fits (a name cut to the buffer comes back filling it).
std::wstring ModulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() > 32768) return std::wstring();  // past the longest path there is
        path.resize(path.size() * 2);
    }
}

// The folder of a file, with its separator (UTF-16 holds no character whose part is "\").
std::wstring WideFolderOf(const std::wstring& file) {
    const std::size_t cut = file.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : file.substr(0, cut + 1);
}

// The identity of what a wide name opens (its disk and its number there); false when it
// cannot be opened, or its disk numbers no files (some shares give every file 0), which
// tells nothing of which names are one file.
bool WideFileIdentity(std::wstring name, std::string* identity) {
    // A folder is opened by its name without the last separator (but a drive's root).
    if (name.size() > 3 && (name.back() == L'\\' || name.back() == L'/')) name.pop_back();
    const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = OpenFileIdentity(file, identity);
    CloseHandle(file);
    return known;
}

// The folder's short name in the code page, with its separator; false when it has none the
// code page holds, or none that leads to it.
bool ShortFolderName(const std::wstring& folder, std::string* name) {
    const std::wstring shortName = SameShortName(folder);
    if (shortName.empty()) return false;
    if (!CodePageName(shortName.c_str(), name)) return false;
    if (!EndsWithSeparator(name->c_str())) *name += '\\';
    return true;
}

Folder TakeFolder(const std::wstring& programFile, std::wstring* wideFolder) {
    Folder folder;
    folder.taken = true;
    *wideFolder = WideFolderOf(programFile);
    if (!wideFolder->empty()) folder.naming = CodePageFolder(*wideFolder, &folder.name);
    return folder;
}

// The text of a system call that fills a wide buffer and, when the buffer is too small,
// answers the size it needs: the buffer grows until the whole text fits.
template <typename Call>
std::wstring SystemText(Call call) {
    std::wstring text(MAX_PATH + 1, L'\0');
    for (int tries = 0; tries < 4; ++tries) {
        const DWORD n = call(static_cast<DWORD>(text.size()), &text[0]);
        if (n == 0) return std::wstring();
        if (n < text.size()) {
            text.resize(n);
            return text;
        }
        text.resize(static_cast<std::size_t>(n) + 1);
    }
    return std::wstring();
}
#else
std::string ProgramFile() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

Folder TakeFolder() {
    Folder folder;
    folder.taken = true;
    const std::string file = ProgramFile();
    const std::size_t cut = LastSeparatorIndex(file);
    if (cut == std::string::npos) return folder;
    folder.name = file.substr(0, cut + 1);
    folder.naming = FolderNaming::kWhole;
    return folder;
}
#endif

const Folder& Taken() {
    Folder& folder = TheFolder();
    if (!folder.taken) {
#ifdef _WIN32
        std::wstring wide;
        folder = TakeFolder(ModulePath(nullptr), &wide);
#else
        folder = TakeFolder();
#endif
    }
    return folder;
}

}  // namespace

const std::string& ProgramFolder() { return Taken().name; }

FolderNaming ProgramFolderNamed() { return Taken().naming; }

#ifdef _WIN32
std::wstring SameShortName(const std::wstring& path) {
    if (path.empty()) return std::wstring();
    const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return std::wstring();
    std::wstring shortName(size, L'\0');
    const DWORD n = GetShortPathNameW(path.c_str(), &shortName[0], size);
    if (n == 0 || n >= size) return std::wstring();
    shortName.resize(n);
    // A short name made of a hash of the long one (as Wine makes them) may be another
    // entry's too, and an open of it reaches whichever the folder lists first: it is taken
    // only when it leads to this very file or folder.
    if (shortName != path && !SameWideFile(path, shortName)) return std::wstring();
    return shortName;
}

bool SameWideFile(const std::wstring& a, const std::wstring& b) {
    std::string x, y;
    return WideFileIdentity(a, &x) && WideFileIdentity(b, &y) && x == y;
}

bool CodePageName(const wchar_t* wide, std::string* name) {
    if (!wide) return false;
    // A UTF-8 code page holds every character; the system takes no best-fit flags for it.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lost = FALSE;
    BOOL* lostFlag = utf8 ? nullptr : &lost;
    const int size = WideCharToMultiByte(CP_ACP, flags, wide, -1, nullptr, 0, nullptr, lostFlag);
    if (size <= 0 || lost) return false;
    std::string text(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, wide, -1, &text[0], size, nullptr, lostFlag) != size || lost)
        return false;
    text.resize(static_cast<std::size_t>(size - 1));
    // The way back must give the same name, or the opens would reach another file.
    const int back = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (back <= 0) return false;
    std::wstring again(static_cast<std::size_t>(back), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.c_str(), -1, &again[0], back);
    again.resize(static_cast<std::size_t>(back - 1));
    if (again != wide) return false;
    *name = std::move(text);
    return true;
}

std::string ShownSystemName(std::wstring wide) {
    if (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
    const DWORD flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = WideCharToMultiByte(CP_ACP, flags, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.c_str(), -1, &text[0], size, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size - 1));
    return text;
}

bool WideSystemName(const std::string& name, std::wstring* wide) {
    const int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.c_str(), -1, nullptr, 0);
    if (size <= 0) return false;
    wide->assign(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.c_str(), -1, &(*wide)[0], size) != size)
        return false;
    wide->resize(static_cast<std::size_t>(size - 1));
    return true;
}

FolderNaming CodePageFolder(const std::wstring& folder, std::string* name) {
    name->clear();
    if (folder.empty()) return FolderNaming::kUnnamed;
    std::wstring withSeparator = folder;
    if (withSeparator.back() != L'\\' && withSeparator.back() != L'/') withSeparator += L'\\';
    if (CodePageName(withSeparator.c_str(), name)) return FolderNaming::kWhole;
    if (ShortFolderName(withSeparator, name)) return FolderNaming::kShortName;
    name->clear();
    return FolderNaming::kUnnamed;
}

FolderNaming WindowsFolder(std::string* name) {
    return CodePageFolder(
        SystemText([](DWORD size, wchar_t* text) { return DWORD(GetWindowsDirectoryW(text, size)); }), name);
}

FolderNaming SystemTempFolder(std::string* name, std::wstring* systemName) {
    const std::wstring temp = SystemText([](DWORD size, wchar_t* text) { return GetTempPathW(size, text); });
    if (systemName) *systemName = temp;
    const FolderNaming naming = CodePageFolder(temp, name);
    if (naming != FolderNaming::kUnnamed) return naming;
    // A folder the code page cannot name is no place the program's names reach: the
    // system's own Temp folder serves, else the program's folder.
    std::string windows;
    if (WindowsFolder(&windows) != FolderNaming::kUnnamed &&
        HostEntryAt(String((windows + "Temp").c_str())) == HostEntry::kFolder) {
        *name = windows + "Temp\\";
    } else {
        *name = ProgramFolder();
    }
    return FolderNaming::kUnnamed;
}

bool WholePathName(const std::string& name, std::string* whole) {
    std::wstring wide;
    if (name.empty() || !WideSystemName(name, &wide)) return false;
    const std::wstring full = SystemText(
        [&wide](DWORD size, wchar_t* text) { return GetFullPathNameW(wide.c_str(), size, text, nullptr); });
    return !full.empty() && CodePageName(full.c_str(), whole);
}

std::wstring ArgumentsOf(const wchar_t* commandLine) {
    if (!commandLine) return std::wstring();
    const wchar_t* p = commandLine;
    // The program's name ends at the first blank outside quotes, as the start-up code that
    // makes WinMain's line cuts it.
    bool quoted = false;
    for (; *p && (quoted || (*p != L' ' && *p != L'\t')); ++p) {
        if (*p == L'"') quoted = !quoted;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

std::wstring ProgramArguments() { return ArgumentsOf(GetCommandLineW()); }

void EnterProgramFolderOf(const std::wstring& programFile) {
    std::wstring wide;
    Folder& folder = TheFolder();
    folder = TakeFolder(programFile, &wide);
    // The wide name reaches the folder whatever the code page: bare names (the project list,
    // a driver) are found there even when no name of the code page reaches it.
    if (!wide.empty()) SetCurrentDirectoryW(wide.c_str());
    if (folder.naming == FolderNaming::kShortName) {
        std::string shortName = folder.name;
        if (shortName.size() > 3) shortName.pop_back();  // shown without its last separator
        ShowMessage(ResStringFormat(kShortNameMessage, ShownSystemName(wide).c_str(), shortName.c_str()), 7);
    } else if (folder.naming == FolderNaming::kUnnamed && !wide.empty()) {
        ShowMessage(ResStringFormat(kUnnamedMessage, ShownSystemName(wide).c_str()), 7);
    }
}

void EnterProgramFolder() { EnterProgramFolderOf(ModulePath(nullptr)); }

bool ModuleFileName(void* module, std::string* name) {
    const std::wstring path = ModulePath(static_cast<HMODULE>(module));
    return !path.empty() && CodePageName(path.c_str(), name);
}
#else
void EnterProgramFolder() {
    Folder& folder = TheFolder();
    folder = TakeFolder();
    // A folder that cannot be entered leaves bare names to the current one.
    if (!folder.name.empty()) {
        const int entered = ::chdir(folder.name.c_str());
        (void)entered;
    }
}

bool ModuleFileName(void* module, std::string* name) {
    if (module) return false;  // the program is the one module here
    *name = ProgramFile();
    return !name->empty();
}
#endif
