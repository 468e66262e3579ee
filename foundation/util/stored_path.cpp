#include "foundation/util/stored_path.h"

#include <cstring>
#include <string>

#include "foundation/util/code_page.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/user_seam.h"

namespace {

String& BaseDirectory() {
    static String* base = new String;
    return *base;
}
String& ResolvedBase() {
    static String* resolved = new String;
    return *resolved;
}
int g_baseParts = 0;

bool IsPartSeparator(char c) { return c == ':' || IsPathSeparator(c); }

// Names are scanned on whole characters: the second byte of ソ is "\", which a byte scan
// would take for a folder.
bool HasAnyOf(const String& text, const char* set) { return FirstCharOf(text.Text(), set) != nullptr; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Rounds of naming a project for a path before MakeStoredPath settles for the absolute path.
constexpr int kMaxNamingRounds = 8;

// The logical drive name at the start of path ("Data:"), or the empty String when the path
// has none (no colon, or a one-letter drive such as C:). A colon after a separator is no
// drive's ("C:\x\y.tga:stream" on a host whose paths start with "/").
String DriveNameOf(const String& path) {
    const char* text = path.Text();
    const char* colon = FirstCharOf(text, ":");
    if (!colon || colon - text + 1 < 3) return String();
    for (const char* p = text; p < colon; p = NextChar(p))
        if (IsPathSeparator(*p)) return String();
    return path.Left(static_cast<std::size_t>(colon - text + 1));
}

// directory joined with the rest of a path after its logical drive.
String MapThroughDrive(const String& directory, const char* rest) {
    bool dirEnds = EndsWithSeparator(directory.Text());
    if (*rest == 0) return directory;
    if (IsPathSeparator(*rest)) return dirEnds ? directory + (rest + 1) : directory + rest;
    return dirEnds ? directory + rest : directory + "\\" + rest;
}

// Asks the user for the directory of an unknown logical drive and adds it.
LogicalDrive* AskDriveDirectory(const String& name) {
    std::string directory;
    String title = ResString(30) + ": " + name;
    if (!Seam().SelectDirectory(title.Text(), &directory) || directory.empty()) return nullptr;
    return AddLogicalDriveAndSave(name, String(directory.c_str()));
}

// Stored paths use "\" whatever the host writes.
String StoredSeparators(const char* text) {
    String stored(text ? text : "");
    if (char* p = stored.Data())
        for (; *p; p = NextChar(p))
            if (*p == '/') *p = '\\';
    return stored;
}

// Paths compared as names are: case folded on whole characters.
bool StartsWithNoCase(const char* text, const char* prefix) {
    std::size_t inText = 0, inPrefix = 0;
    CommonNameStart(text, prefix, &inText, &inPrefix);
    return prefix[inPrefix] == 0;
}

// "C:": a drive letter is an ASCII letter (a lead byte or a kana is none, whatever the C
// library's locale says of it).
bool IsDriveLetterPath(const String& path) { return path.Length() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':'; }

}  // namespace

int ResolveFilePath(const String& path, String* out) {
    String source(path);
    *out = source;
    if (source.Length() == 0) return 0;
    String name = DriveNameOf(source);
    if (name.IsEmpty()) return 0;
    const char* rest = source.Text() + name.Length();
    if (LogicalDrive* drive = FindLogicalDrive(name)) {
        *out = MapThroughDrive(drive->directory, rest);
        return 1;
    }
    if (LogicalDrive* drive = AskDriveDirectory(name)) {
        *out = MapThroughDrive(drive->directory, rest);
        return 2;
    }
    String fileName = source.FileName();
    String prompt = ResString(757) + " (" + fileName + ") ";
    std::string located;
    if (Seam().LocateFile(prompt.Text(), fileName.Text(), &located) && !located.empty()) {
        *out = located.c_str();
        return 1;
    }
    return 0;
}

String PathNamedWithoutAsking(const String& path, const String& folder) {
    if (path.IsEmpty()) return String();
    String named = path;
    if (DriveNameOf(path).IsEmpty() && !IsDriveLetterPath(path) && !IsPathSeparator(path[0]) &&
        !folder.IsEmpty())
        named = JoinPath(folder, path);
    // (The folder itself may be named through a project.)
    const String drive = DriveNameOf(named);
    if (drive.IsEmpty()) return named;
    const LogicalDrive* known = FindLogicalDrive(drive);
    return known ? MapThroughDrive(known->directory, named.Text() + drive.Length()) : String();
}

bool IsOnUnknownLogicalDrive(const String& path) {
    const String drive = DriveNameOf(path);
    return !drive.IsEmpty() && !FindLogicalDrive(drive);
}

int ResolveLogicalDriveParts(const String& path, String* name, String* directory) {
    String drive = DriveNameOf(path);
    if (drive.IsEmpty()) return 0;
    LogicalDrive* known = FindLogicalDrive(drive);
    if (!known) known = AskDriveDirectory(drive);
    if (!known) return 0;
    *name = known->name;
    *directory = known->directory;
    return 1;
}

void SetBaseDirectory(const String& directory) {
    BaseDirectory() = directory;
    if (directory.IsEmpty()) {
        ResolvedBase() = String();
        g_baseParts = 0;
        return;
    }
    ResolveFilePath(directory, &ResolvedBase());
    g_baseParts = CountPathParts(ResolvedBase().Text());
}

String GetBaseDirectory() { return BaseDirectory(); }
String GetResolvedBaseDirectory() { return ResolvedBase(); }

BaseDirectoryState TakeBaseDirectory() {
    BaseDirectoryState state;
    state.directory = std::move(BaseDirectory());
    state.resolved = std::move(ResolvedBase());
    state.parts = g_baseParts;
    g_baseParts = 0;
    return state;
}

void PutBaseDirectory(BaseDirectoryState&& state) {
    BaseDirectory() = std::move(state.directory);
    ResolvedBase() = std::move(state.resolved);
    g_baseParts = state.parts;
    state.parts = 0;
}

namespace {

int MakeStoredPathText(const String& path, String* out);
int ResolveStoredPathText(int style, String* path, String* driveName, String* driveDirectory);

}  // namespace

int MakeStoredPath(const String& path, String* out) {
    // A text that could not be copied would make another path: memory running out fails.
    const long long failed = FailedPoolRequests();
    String made;
    const int r = MakeStoredPathText(path, &made);
    if (FailedPoolRequests() != failed) return 0;
    *out = std::move(made);
    return r;
}

int ResolveStoredPath(int style, String* path) {
    String name, directory;
    return ResolveStoredPathParts(style, path, &name, &directory);
}

int ResolveStoredPathParts(int style, String* path, String* driveName, String* driveDirectory) {
    // The path is resolved in a copy, handed over only when no text copy failed: a reader
    // never goes on with a path that memory running out turned into another one.
    const long long failed = FailedPoolRequests();
    String resolved(*path), name, directory;
    const int r = ResolveStoredPathText(style, &resolved, &name, &directory);
    if (FailedPoolRequests() != failed) return 0;
    *path = std::move(resolved);
    *driveName = std::move(name);
    *driveDirectory = std::move(directory);
    // A device or a data stream is never opened for a document, whatever it names: the
    // refusal names the path as it was resolved.
    if (r == 1) {
        if (const FileNameFault fault = CheckFileName(path->Text())) {
            ShowFileNameRefusal(fault, *path);
            return 0;
        }
    }
    return r;
}

namespace {

int MakeStoredPathText(const String& path, String* out) {
    String source(path);
    *out = "";
    if (BaseDirectory().IsEmpty()) return 0;
    if (!HasAnyOf(source, "\\/:")) {
        *out = source.IsEmpty() ? String("") : source;  // a bare file name (arm.seg) stays bare
        return 1;
    }
    String resolved;
    int r = ResolveFilePath(source, &resolved);
    const char* file = resolved.Text();
    int n = CountCommonPathParts(ResolvedBase().Text(), file);
    int b = g_baseParts;
    if (n == b) {  // in or below the base directory
        *out = StoredSeparators(PathAfterParts(file, n));
        return 1;
    }
    if (n > 0 && b - n == 1) {  // beside the base directory
        *out = String("..\\") + StoredSeparators(PathAfterParts(file, n));
        return 1;
    }
    if (r == 1) {
        *out = source;
        return 1;
    }
    for (int round = 0; round < kMaxNamingRounds; ++round) {
        // The logical drive whose directory holds the file most closely.
        LogicalDrive* best = nullptr;
        int m = 0;
        for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next) {
            const char* dir = d->directory.Text();
            if (!StartsWithNoCase(file, dir)) continue;
            int common = CountCommonPathParts(dir, file);
            // The whole directory must lie at the start: C:\proj does not cover C:\project.
            if (common > m && common == CountPathParts(dir)) best = d, m = common;
        }
        if (best) {
            *out = best->name + StoredSeparators(PathAfterParts(file, m));
            return 1;
        }
        if (n > 0) {
            String up;
            for (int k = 0; k < b - n; ++k) up += "..\\";
            *out = up + StoredSeparators(PathAfterParts(file, n));
            return 1;
        }
        if (IsDriveLetterPath(resolved)) {
            // A project name for the whole disk: D-Drive: for D:.
            char letter = resolved[0];
            std::string answer = std::string(1, AsciiUpper(letter)) + "-Drive:";
            String prompt = ResString(28) + String(letter) + ":";
            if (Seam().RequestText(prompt.Text(), &answer) &&
                AddLogicalDriveAndSave(String(answer.c_str()), String(letter) + ":")) {
                *out = String(answer.c_str()) + StoredSeparators(file + 2);
                return 1;
            }
        }
        // A project for the file's own directory, which the user may adjust.
        String directory = resolved.Directory();
        String name = directory.FileName();
        if (name.Length() > 0 && name[0] != AsciiUpper(name[0]))
            name = String(AsciiUpper(name[0])) + name.Right(name.Length() - 1);
        name += ":";
        std::string chosen = directory.Text();
        String title = ResString(756) + ": " + name;
        if (!Seam().SelectDirectory(title.Text(), &chosen) || chosen.empty()) break;
        AddLogicalDriveAndSave(name, String(chosen.c_str()));
    }
    // The user declined to name a project: the path is stored as it stands.
    *out = resolved;
    return 1;
}

int ResolveStoredPathText(int style, String* path, String* driveName, String* driveDirectory) {
    *driveName = "BOGUS";
    *driveDirectory = "BOGUS";
    if (BaseDirectory().IsEmpty()) return 0;
    if (path->Length() == 0) return 1;
    String text(*path);
    bool rooted = IsPathSeparator(text[0]);
    bool relative = false;
    if (style == kPathStyleNative || style == kPathStyleSlashes)
        relative = !HasAnyOf(text, ":") && !rooted;
    else if (style == kPathStyleColons)
        relative = text[0] == '*';
    if (style == kPathStyleAbsolute || style == kPathStyleSlashes) {
        text = StoredSeparators(text.Text());
    } else if (style == kPathStyleColons) {
        // Disk:Folder:File becomes Disk:\Folder\File; *Folder:File becomes Folder\File.
        if (relative) text = text.Right(text.Length() - 1);
        std::string converted;
        bool firstColon = !relative;
        for (const char* p = text.Text(); *p;) {
            const char* next = NextChar(p);
            if (*p == ':') {
                converted += firstColon ? ":\\" : "\\";
                firstColon = false;
            } else {
                converted.append(p, next);
            }
            p = next;
        }
        text = String(converted.c_str());
    }
    // A bare name (no folder, no extension) is a file of the document's folder like any
    // other relative name: left bare, it would be opened in whatever folder the program
    // runs in.
    if (!HasAnyOf(text, "\\/:.")) relative = true;
    if (!relative) {
        String resolved;
        int r = ResolveFilePath(text, &resolved);
        String drive = DriveNameOf(text);
        if (LogicalDrive* known = drive.IsEmpty() ? nullptr : FindLogicalDrive(drive)) {
            *driveName = known->name;
            *driveDirectory = known->directory;
        }
        if (r == 1 || r == 2) {
            *path = resolved;
            return 1;
        }
        *path = text;
        return (IsDriveLetterPath(text) || rooted) ? 1 : 0;
    }
    if (text.Length() >= 3 && text[0] == '.' && text[1] == '.' && IsPathSeparator(text[2])) {
        String directory = ResolvedBase();
        const char* p = text.Text();
        while (p[0] == '.' && p[1] == '.' && (IsPathSeparator(p[2]) || p[2] == 0)) {
            directory.StripFileName();
            p += p[2] ? 3 : 2;
        }
        if (*p == 0) return 0;  // nothing but ".." parts
        *path = directory + "\\" + p;
        return 1;
    }
    String base = BaseDirectory();
    *path = EndsWithSeparator(base.Text()) ? base + text : base + "\\" + text;
    return 1;
}

}  // namespace

int CountPathParts(const char* path) {
    if (!path) return 0;
    int parts = 0;
    bool afterSeparator = true;
    for (const char* p = path; *p; p = NextChar(p)) {
        const bool separator = IsPartSeparator(*p);
        if (!separator && afterSeparator) ++parts;
        afterSeparator = separator;
    }
    return parts;
}

int CountCommonPathParts(const char* a, const char* b) {
    if (!a || !b) return 0;
    std::size_t i = 0, j = 0;
    CommonNameStart(a, b, &i, &j);
    if (i == 0) return 0;
    // Back to where both texts part at a separator or end: the common start of "C:\proj" and
    // "C:\project" is "C:".
    std::size_t k = i;
    if (!((a[i] == 0 || IsPartSeparator(a[i])) && (b[j] == 0 || IsPartSeparator(b[j])))) {
        k = 0;
        for (const char* p = a; p < a + i; p = NextChar(p))
            if (IsPartSeparator(*p)) k = static_cast<std::size_t>(p - a);
    }
    return CountPathParts(std::string(a, k).c_str());
}

const char* PathAfterParts(const char* path, int n) {
    if (!path) return nullptr;
    int part = 0;
    bool afterSeparator = true;
    for (const char* p = path; *p; p = NextChar(p)) {
        const bool separator = IsPartSeparator(*p);
        if (!separator && afterSeparator) {
            if (part == n) return p;
            ++part;
        }
        afterSeparator = separator;
    }
    return nullptr;
}

const char* FindTextNoCase(const char* text, const char* part) {
    if (!text || !part) return nullptr;
    for (; *text; text = NextChar(text))
        if (StartsWithNoCase(text, part)) return text;
    return *part ? nullptr : text;
}
