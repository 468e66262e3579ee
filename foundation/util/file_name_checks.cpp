#include "foundation/util/file_name_checks.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/messages.h"
#include "foundation/util/windows_system.h"

namespace {

constexpr int kMsgDeviceName = 13340;
constexpr int kMsgDataStream = 13341;
constexpr int kMsgHalfChar = 13468;  // "A name ends in half a character: [ %s ] and then the byte %s, ..."
constexpr int kMsgTooLong = 13469;   // "[ %s ] is longer than the %d characters the system takes ..."

// Device names are ASCII: A-Z folded (a character of two bytes never equals one of them).
bool IsAsciiNoCase(const std::string& a, const char* b) { return EqualNoCase(a.c_str(), b); }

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

// Two names of one folder, as the file system compares them: Windows ignores case (on
// whole characters: 山 is not 屍), the native hosts' file systems do not ("Doc" beside
// "doc" is another folder there).
bool SameName(const std::string& a, const std::string& b) { return SameFileName(a.c_str(), b.c_str()); }

// A path taken apart: its root ("C:", "\\host\share", "\" or nothing), whether the parts
// start at that root, and the parts with "." and ".." worked out.
struct PathParts {
    std::string root;
    bool absolute = false;
    std::vector<std::string> parts;
    bool unopenable = false;  // a ".." that Windows leaves as a name: no open takes it
};

// The parts as they stand: every other name is taken literally, "doc " and "doc." being
// other folders than "doc" (Windows' own rules for them are applied before, by Parse).
PathParts Split(const char* path) {
    PathParts p;
    const char* rest = path;
    if (IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        // \\host\share: both belong to the root, which ".." never leaves.
        rest = path + 2;
        p.root = "\\\\";
        for (int n = 0; n < 2; ++n) {
            while (IsPathSeparator(*rest)) ++rest;
            const char* end = rest;
            while (*end && !IsPathSeparator(*end)) end = NextChar(end);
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
        std::string text;
        text.swap(part);
        if (text.empty() || text == ".") return;
        if (text == "..") {
            if (!p.parts.empty() && p.parts.back() != "..")
                p.parts.pop_back();
            else if (!p.absolute)
                p.parts.push_back("..");
            return;
        }
        p.parts.push_back(text);
    };
    for (const char* next; *rest; rest = next) {
        next = NextChar(rest);
        if (IsPathSeparator(*rest))
            take();
        else
            part.append(rest, next);
    }
    take();
    return p;
}

// A path of a drive or a share, as Windows' own file functions will take it: every open
// first makes the full path (GetFullPathNameA), which drops one trailing dot of a folder's
// name ("doc." is "doc", "doc.." is "doc.") and the file name's trailing dots and blanks,
// but keeps a folder's trailing blanks ("doc " is a folder of its own). A name of dots
// alone ("...") comes out as a "..", which no open takes: such a path lies in no tree. A
// folder is taken as the opens of its files take it, its last name before a separator.
PathParts Parse(const char* path, bool folder = false) {
    PathParts p = Split(path);
#ifdef _WIN32
    if (p.absolute && p.root != "\\") {
        std::string given = path;
        if (folder && !given.empty() && !EndsWithSeparator(given.c_str())) given += '\\';
        const DWORD size = GetFullPathNameA(given.c_str(), 0, nullptr, nullptr);
        if (size > 0) {
            std::string full(size, '\0');
            const DWORD n = GetFullPathNameA(given.c_str(), size, &full[0], nullptr);
            if (n > 0 && n < size) {
                full.resize(n);
                p = Split(full.c_str());
                const std::string tail = full + "\\";
                for (const char* c = tail.c_str(); *c && !p.unopenable; c = NextChar(c))
                    p.unopenable = std::strncmp(c, "\\..\\", 4) == 0;
            }
        }
    }
#else
    (void)folder;  // a native host takes every name as it stands
#endif
    return p;
}

// The unit number after COM or LPT that makes a device: a digit, or a superscript one, two
// or three, as the system reads the character (in 1252 the bytes B9, B2 and B3; in 932 the
// byte B9 is the kana ｹ, and COMｹ is a name like any other).
bool IsDeviceUnit(const std::string& unit) {
    if (unit.size() == 1 && std::isdigit(static_cast<unsigned char>(unit[0]))) return true;
#ifdef _WIN32
    wchar_t wide[4];
    const int n = MultiByteToWideChar(CP_ACP, 0, unit.data(), static_cast<int>(unit.size()), wide, 4);
    return n == 1 && (wide[0] == 0xB9 || wide[0] == 0xB2 || wide[0] == 0xB3);
#else
    // Native names are UTF-8 (where the superscripts are C2 B9, ...), or code page 932 in the
    // tests that take them so, which has none; the single bytes of 1252 stand for
    // documents written on a Western system.
    if (IsLeadByte('\x81')) return false;
    for (const char* superscript : {"\xB9", "\xB2", "\xB3", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"})
        if (unit == superscript) return true;
    return false;
#endif
}

}  // namespace

bool IsDeviceName(const char* part) {
    if (!part) return false;
    // The name up to its extension or stream, on whole characters; a half character at the
    // end is dropped as the system's "A" calls drop it ("NUL<81>" opens NUL there).
    // Taken apart in place, without memory: no device's name is longer than a few bytes.
    const char* end = part;
    const char* last = nullptr;
    for (const char* p = part; *p && *p != '.' && *p != ':'; p = NextChar(p)) {
        last = p;
        end = NextChar(p);
    }
    if (last && end - last == 1 && IsLeadByte(*last)) end = last;
    while (end > part && end[-1] == ' ') --end;
    constexpr std::ptrdiff_t kLongestDevice = 15;  // held by a string without memory
    if (end - part > kLongestDevice) return false;
    const std::string name(part, end);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : kDevices)
        if (IsAsciiNoCase(name, d)) return true;
    if (name.size() < 4 || !(IsAsciiNoCase(name.substr(0, 3), "COM") || IsAsciiNoCase(name.substr(0, 3), "LPT")))
        return false;
    return IsDeviceUnit(name.substr(3));
}

std::size_t PathLength(const char* path) {
    if (!path) return 0;
    std::size_t length = SystemUnits(path);
#ifdef _WIN32
    // The full path the system makes of it, asked with its wide calls (which have no limit),
    // the wide text on the stack: a save's last steps (a movie taking its name) measure names
    // while memory is refused, so this asks for none. A text longer than that room is past
    // the limit whatever its folder, and is measured by its own units.
    constexpr std::size_t kWideRoom = 2048;
    if (length < kWideRoom) {
        wchar_t wide[kWideRoom];
        if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, static_cast<int>(kWideRoom)) > 1) {
            const DWORD full = GetFullPathNameW(wide, 0, nullptr, nullptr);
            if (full > 1 && full - 1 > length) length = full - 1;
        }
    }
#endif
    return length;
}

FileNameFault CheckFileName(const char* path) {
    if (!path || !*path) return kFileNameSound;
    if (EndsInHalfChar(path)) return kFileNameHalfChar;
    if (IsDeviceNamespace(path)) return kFileNameDevice;
    // The one colon a file name may hold is its drive's.
    const char* colon = std::strchr(path, ':');
    if (colon && !(colon == path + 1 && std::isalpha(static_cast<unsigned char>(path[0]))))
        return kFileNameStream;
    if (colon && std::strchr(colon + 1, ':')) return kFileNameStream;
    // Each part is looked at in room on the stack: a check made while memory is refused (a
    // movie's file looked at after its frames were written) asks for none. A part longer than
    // a folder's names goes through a string of its own.
    char room[256];
    std::string longPart;
    for (const char* start = path, *p = path;; p = NextChar(p)) {
        if (*p && !IsPathSeparator(*p)) continue;
        const std::size_t bytes = static_cast<std::size_t>(p - start);
        const char* part = room;
        if (bytes < sizeof room) {
            std::memcpy(room, start, bytes);
            room[bytes] = 0;
        } else {
            longPart.assign(start, bytes);
            part = longPart.c_str();
        }
        if (IsDeviceName(part)) return kFileNameDevice;
        if (!*p) break;
        start = NextChar(p);
    }
    if (PathLength(path) > kLongestPath) return kFileNameTooLong;
    return kFileNameSound;
}

void ShowFileNameRefusal(FileNameFault fault, const String& path) {
    switch (fault) {
        case kFileNameSound:
            return;
        case kFileNameDevice:
        case kFileNameStream:
            ShowMessage(ResString(fault == kFileNameDevice ? kMsgDeviceName : kMsgDataStream) + path + "]",
                        7);
            return;
        case kFileNameHalfChar: {
            // The name is shown without its half character, which would join the text after
            // it; the byte is named instead.
            std::string shown = path.Text();
            char byte[8];
            std::snprintf(byte, sizeof byte, "%02X",
                          shown.empty() ? 0 : static_cast<unsigned char>(shown.back()));
            if (!shown.empty()) shown.pop_back();
            ShowMessage(ResStringFormat(kMsgHalfChar, shown.c_str(), byte), 7);
            return;
        }
        case kFileNameTooLong:
            ShowMessage(ResStringFormat(kMsgTooLong, path.Text(), static_cast<int>(kLongestPath)), 7);
            return;
    }
}

bool IsSoundNamePart(const char* part) {
    if (!part || !*part || OnlyDotsAndBlanks(part) || EndsInHalfChar(part)) return false;
    if (FirstCharOf(part, "\\/:*?\"<>|")) return false;  // ソ's second byte is no separator
    return !IsDeviceName(part);
}

bool IsNetworkPath(const char* path) {
    return path && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && !IsDeviceNamespace(path);
}

namespace {

String Joined(const PathParts& p) {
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

}  // namespace

String NormalPath(const char* path) {
    if (!path || !*path) return String("");
    return Joined(Parse(path));
}

String NormalFolder(const char* folder) {
    if (!folder || !*folder) return String("");
    return Joined(Parse(folder, true));
}

bool IsRootFolder(const char* path) {
    if (!path || !*path) return true;
    const PathParts p = Parse(path, true);
    return p.parts.empty() && !p.root.empty();
}

bool IsInFolderTree(const char* path, const char* folder) {
    if (!path || !folder || !*path || !*folder) return false;
    const PathParts p = Parse(path), f = Parse(folder, true);
    if (!p.absolute || !f.absolute || p.unopenable || !SameName(p.root, f.root)) return false;
    if (f.parts.size() > p.parts.size()) return false;
    for (std::size_t i = 0; i < f.parts.size(); ++i)
        if (!SameName(f.parts[i], p.parts[i])) return false;
    return true;
}
