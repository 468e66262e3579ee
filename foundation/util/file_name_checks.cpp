#include "foundation/util/file_name_checks.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/util/messages.h"

namespace {

constexpr int kMsgDeviceName = 13340;
constexpr int kMsgDataStream = 13341;

int Fold(char c) {
    return std::tolower(static_cast<unsigned char>(c));
}

bool EqualFolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// The device namespaces: "\\.\COM1", "\\?\C:\x", "\??\C:\x" (either separator).
bool IsDeviceNamespace(const char* path) {
    if (!IsPathSeparator(path[0])) return false;
    if (IsPathSeparator(path[1]) && (path[2] == '.' || path[2] == '?') &&
        (IsPathSeparator(path[3]) || !path[3]))
        return true;
    return path[1] == '?' && path[2] == '?' && IsPathSeparator(path[3]);
}

bool OnlyDotsAndBlanks(const std::string& part) {
    return !part.empty() && part.find_first_not_of(". ") == std::string::npos;
}

// A path taken apart: its root ("C:", "\\host\share", "\" or nothing), whether the parts
// start at that root, and the parts with "." and ".." worked out.
struct PathParts {
    std::string root;
    bool absolute = false;
    std::vector<std::string> parts;
};

PathParts Parse(const char* path) {
    PathParts p;
    const char* rest = path;
    if (IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        // \\host\share: both belong to the root, which ".." never leaves.
        rest = path + 2;
        p.root = "\\\\";
        for (int n = 0; n < 2; ++n) {
            while (IsPathSeparator(*rest)) ++rest;
            const char* end = rest;
            while (*end && !IsPathSeparator(*end)) ++end;
            if (n) p.root += "\\";
            p.root.append(rest, end);
            rest = end;
        }
        p.absolute = true;
    } else if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
        p.root.assign(path, 2);
        rest = path + 2;
        // "C:x" is relative to the drive's current folder, which nothing here knows.
        p.absolute = IsPathSeparator(*rest);
    } else if (IsPathSeparator(path[0])) {
        p.root = "\\";
        p.absolute = true;
    }
    std::string part;
    auto take = [&]() {
        std::string text = part;
        part.clear();
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (text.empty() || text == ".") return;
        if (OnlyDotsAndBlanks(text)) {
            if (!p.parts.empty() && p.parts.back() != "..")
                p.parts.pop_back();
            else if (!p.absolute)
                p.parts.push_back("..");
            return;
        }
        // Windows drops a part's trailing dots and blanks: "work." is the folder "work".
        while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
        p.parts.push_back(text);
    };
    for (; *rest; ++rest) {
        if (IsPathSeparator(*rest))
            take();
        else
            part += *rest;
    }
    take();
    return p;
}

}  // namespace

bool IsDeviceName(const char* part) {
    if (!part) return false;
    std::string name(part, std::strcspn(part, ".:"));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : kDevices)
        if (EqualFolded(name, d)) return true;
    // COM and LPT with one digit, or a superscript one, two or three (Latin-1 or UTF-8).
    if (name.size() < 4 || !(EqualFolded(name.substr(0, 3), "COM") || EqualFolded(name.substr(0, 3), "LPT")))
        return false;
    const std::string unit = name.substr(3);
    if (unit.size() == 1 && (std::isdigit(static_cast<unsigned char>(unit[0])) || unit == "\xB9" ||
                             unit == "\xB2" || unit == "\xB3"))
        return true;
    return unit == "\xC2\xB9" || unit == "\xC2\xB2" || unit == "\xC2\xB3";
}

FileNameFault CheckFileName(const char* path) {
    if (!path || !*path) return kFileNameSound;
    if (IsDeviceNamespace(path)) return kFileNameDevice;
    // The one colon a file name may hold is its drive's.
    const char* colon = std::strchr(path, ':');
    if (colon && !(colon == path + 1 && std::isalpha(static_cast<unsigned char>(path[0]))))
        return kFileNameStream;
    if (colon && std::strchr(colon + 1, ':')) return kFileNameStream;
    std::string part;
    for (const char* p = path;; ++p) {
        if (*p && !IsPathSeparator(*p)) {
            part += *p;
            continue;
        }
        if (IsDeviceName(part.c_str())) return kFileNameDevice;
        part.clear();
        if (!*p) break;
    }
    return kFileNameSound;
}

void ShowFileNameRefusal(FileNameFault fault, const String& path) {
    if (fault == kFileNameSound) return;
    ShowMessage(ResString(fault == kFileNameDevice ? kMsgDeviceName : kMsgDataStream) + path + "]", 7);
}

bool IsSoundNamePart(const char* part) {
    if (!part || !*part || OnlyDotsAndBlanks(part)) return false;
    if (std::strpbrk(part, "\\/:*?\"<>|")) return false;
    return !IsDeviceName(part);
}

bool IsNetworkPath(const char* path) {
    return path && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && !IsDeviceNamespace(path);
}

String NormalPath(const char* path) {
    if (!path || !*path) return String("");
    const PathParts p = Parse(path);
    std::string text = p.root;
    for (std::size_t i = 0; i < p.parts.size(); ++i) {
        const bool separator = i > 0 || (p.absolute && p.root != "\\");
        if (separator) text += "\\";
        text += p.parts[i];
    }
    if (p.absolute && p.parts.empty() && p.root.size() == 2) text += "\\";  // a drive's root: "C:\\"
    if (text.empty()) text = p.absolute ? "\\" : ".";
    return String(text.c_str());
}

bool IsRootFolder(const char* path) {
    if (!path || !*path) return true;
    const PathParts p = Parse(path);
    return p.parts.empty() && !p.root.empty();
}

bool IsInFolderTree(const char* path, const char* folder) {
    if (!path || !folder || !*path || !*folder) return false;
    const PathParts p = Parse(path), f = Parse(folder);
    if (!p.absolute || !f.absolute || !EqualFolded(p.root, f.root)) return false;
    if (f.parts.size() > p.parts.size()) return false;
    for (std::size_t i = 0; i < f.parts.size(); ++i)
        if (!EqualFolded(f.parts[i], p.parts[i])) return false;
    return true;
}
