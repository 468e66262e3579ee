#include "foundation/util/logical_drives.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_line.h"

namespace {

LogicalDrive* g_drives = nullptr;
// The kept project list could not be read (damaged, or memory ran out): the list in memory
// does not hold its drives, so no save writes over it until a reading of it succeeds.
bool g_listUnread = false;

// "The project list [ %s ] could not be read, so it is not written over: ..."
constexpr int kMsgListNotWrittenOver = 13479;

String& ProjectListPath() {
    static String* path = new String;
    return *path;
}

String Upper(const String& text) {
    String upper(text);
    upper.MakeUpper();
    return upper;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

String Trimmed(const char* begin, const char* end) {
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
    return String(begin).Left(static_cast<std::size_t>(end - begin));
}

bool ValidName(const String& name) {
    std::size_t n = name.Length();
    if (n < 3 || name[n - 1] != ':' || IsBlank(name[0])) return false;
    // One colon, at the end, and nothing that would break a project list line.
    const char* text = name.Text();
    for (const char* p = text; p < text + n - 1; p = NextChar(p)) {
        char c = *p;
        if (c == ':' || IsPathSeparator(c) || c == '\t' || c == '\r' || c == '\n') return false;
    }
    return true;
}

// The directory without a trailing separator, except on a root (C:\ or /).
String WithoutTrailingSeparator(const String& directory) {
    std::size_t n = directory.Length();
    if (n > 1 && EndsWithSeparator(directory.Text()) && directory[n - 2] != ':') return directory.Left(n - 1);
    return directory;
}

// The name as the list sorts it: upper-cased on whole characters. Two names have the same
// key exactly when they are one drive's (String ==, as FindLogicalDrive compares them).
std::string SortKey(const String& name) {
    std::string key(name.Text() ? name.Text() : "");
    UpperAsciiChars(key.data());
    return key;
}

// A drive of that name and folder, linked to nothing; null when the name or the folder is none
// a drive takes, or memory ran out.
LogicalDrive* NewDrive(const String& name, const String& directory) {
    if (!ValidName(name)) return nullptr;
    if (directory.Length() == 0 || std::strpbrk(directory.Text(), "\t\r\n")) return nullptr;
    void* memory = PoolAlloc(sizeof(LogicalDrive));
    if (!memory) return nullptr;
    LogicalDrive* drive = new (memory) LogicalDrive{nullptr, name, WithoutTrailingSeparator(directory)};
    if (drive->name.IsEmpty() || drive->directory.IsEmpty()) {  // out of memory
        drive->~LogicalDrive();
        PoolFree(memory);
        return nullptr;
    }
    return drive;
}

// The drives of the project list's lines, made the list (empty before): the list AddLogicalDrive
// would make of them line by line, the first of a name kept, in the order of their keys, a repeat
// of a key in the order read. Made in time in step with the lines: each name is looked up once
// among those read, and the whole is sorted once. (A line too long for any folder, or a read
// that failed, refuses the file, naming it; a line of no drive is passed by.)
void ReadDrives(std::FILE* file, const String& path) {
    struct Read {
        std::string key;
        LogicalDrive* drive;
    };
    std::vector<Read> read;
    std::unordered_set<std::string> names;
    std::string text;
    // The last line read: a drive's, cut inside, would read as another folder or none.
    LastLine last = LastLine::kClosing;
    for (;;) {
        const PathLine got = ReadPathLine(file, &text);
        if (RefusesFile(got)) RefuseDamagedFile(path, got);
        if (got == PathLine::kEnd && EndOfRecords(file, last) == RecordsEnd::kCutShort)
            RefuseFile(path, FileFault::kCutShort);
        if (got != PathLine::kRead) break;
        const char* line = text.c_str();
        const char* end = line + text.size();
        last = LastLine::kClosing;  // a blank line holds nothing to cut
        for (const char* p = line; p < end; ++p)
            if (!IsBlank(*p)) last = LastLine::kCouldBeCut;
        // "name<tab>directory": the directory is the rest of the line, blanks and all.
        // Lines written by hand with blanks instead of the tab split at the first blank.
        const char* split = std::strchr(line, '\t');
        if (!split) {
            const char* p = line;
            while (p < end && IsBlank(*p)) ++p;
            while (p < end && !IsBlank(*p)) ++p;
            split = p;
        }
        String name = Trimmed(line, split);
        String directory = Trimmed(split < end ? split + 1 : end, end);
        if (name.Length() == 0 || directory.Length() == 0 || !ValidName(name)) continue;
        std::string key = SortKey(name);
        if (names.count(key)) continue;  // the first drive of a name stays
        LogicalDrive* drive = NewDrive(name, directory);
        if (!drive) continue;
        // Held in the list while the rest is read, so a refusal on the way frees it with the list.
        drive->next = g_drives;
        g_drives = drive;
        read.push_back(Read{key, drive});
        names.insert(std::move(key));
    }
    std::stable_sort(read.begin(), read.end(), [](const Read& a, const Read& b) {
        return CompareText(a.key.c_str(), b.key.c_str()) < 0;
    });
    LogicalDrive** link = &g_drives;
    for (const Read& r : read) {
        *link = r.drive;
        link = &r.drive->next;
    }
    *link = nullptr;
}

// Reads the project list at path in place of the list in memory; false when it could not be
// read (said), and the list is as it was.
bool ReadProjectList(const String& path) {
    // Read into a list of its own: a drive lost to memory running out would be missing from
    // the file the next change writes, so such a read fails whole and the list stays.
    LoadScope scope;
    // The file's name is had before the list is set aside: memory refused to it (the pools'
    // refusal leaves by an exception) leaves the list in place.
    const String host = HostPath(path);
    // An open the system refused for any cause but a missing file (a drive taken away, a list
    // another program holds) or a read it failed refuses the list, saying so (ReadingFile).
    // (Opened before the list is set aside too: the name it keeps asks the pools.)
    ReadingFile file(std::fopen(host.Text(), "rb"), path);
    LogicalDrive* before = g_drives;
    g_drives = nullptr;
    if (!file) {
        g_drives = before;
        if (scope.Failed()) return false;
        ClearLogicalDrives();  // a missing file: no drives
        return true;
    }
    // Each line holds a drive's folder, read whole however long. A line longer than any
    // folder's is no end of the list: the whole file is refused, and left as it is.
    try {
        ReadDrives(file.get(), path);
    } catch (...) {
        // Memory refused on the way (a line's room, the note of a damaged file): the list is as
        // it was; the system's refusal fails the read as memory running out, the pools' goes on
        // to its recovery point.
        ClearLogicalDrives();
        g_drives = before;
        if (RefusalBeingHandled() != MemoryRefusal::kSystem) throw;
        NoteLoadRefused();
        return false;
    }
    const bool failed = scope.Failed();
    LogicalDrive* read = g_drives;
    g_drives = failed ? read : before;
    ClearLogicalDrives();
    g_drives = failed ? before : read;
    return !failed;
}

}  // namespace

LogicalDrive* GetLogicalDriveList() { return g_drives; }

String GetProjectListPath() { return ProjectListPath(); }
void SetProjectListPath(const String& path) {
    ProjectListPath() = path;
    g_listUnread = false;  // the list is to be kept in another file
}

void LoadLogicalDrives() {
    // The list belongs to the start directory: once known, its path is kept, so a later load
    // (from a file dialog, with some document's folder current) reads the same file.
    if (ProjectListPath().Length() == 0) {
        // A start folder the code page cannot name is reached by the list's bare name (the
        // start folder is current then).
        const String start = HostCurrentFolder();
        ProjectListPath() = start.Length() ? JoinPath(start, "PROJECTS.QPX") : String("PROJECTS.QPX");
    }
    g_listUnread = !ReadProjectList(ProjectListPath());
}

LogicalDrive* LogicalDrivesToOffer() {
    if (!g_drives && !g_listUnread) LoadLogicalDrives();
    return g_drives;
}

void LoadLogicalDrivesFrom(const String& path) {
    LoadScope scope;
    String kept(path);
    if (scope.Failed()) return;
    // Another list that could not be read leaves the kept one as it was, unread or not.
    if (!ReadProjectList(path) || scope.Failed()) return;
    ProjectListPath() = std::move(kept);
    g_listUnread = false;
}

LogicalDrive* AddLogicalDrive(const String& name, const String& directory) {
    if (!ValidName(name) || FindLogicalDrive(name)) return nullptr;
    LogicalDrive* drive = NewDrive(name, directory);
    if (!drive) return nullptr;
    // Sorted by upper-cased name; a new drive goes after the ones that are not greater.
    String key = Upper(name);
    LogicalDrive** link = &g_drives;
    while (*link && CompareText(Upper((*link)->name), key) <= 0) link = &(*link)->next;
    drive->next = *link;
    *link = drive;
    return drive;
}

int SaveLogicalDrives() {
    if (ProjectListPath().Length() == 0) return 0;
    if (g_listUnread) {
        ShowMessage(ResStringFormat(kMsgListNotWrittenOver, ProjectListPath().Text()), 0);
        return 0;
    }
    ReplacingFile output;
    if (!output.Open(ProjectListPath())) return 0;
    std::FILE* file = output.Stream();
    // An empty list is written too, so removing the last drive lasts. A drive whose line the
    // list could not read back whole (said) leaves the list as it was.
    for (LogicalDrive* d = g_drives; d; d = d->next) {
        if (!PathFitsLine(d->directory, kPathLineBytes - std::min(kPathLineBytes, d->name.Length() + 1))) {
            output.Fail();
            break;
        }
        std::fprintf(file, "%s\t%s\n", d->name.Text(), d->directory.Text());
    }
    std::fputs("\n", file);
    return output.Commit() ? 1 : 0;
}

LogicalDrive* AddLogicalDriveAndSave(const String& name, const String& directory) {
    LogicalDrive* drive = AddLogicalDrive(name, directory);
    if (drive) SaveLogicalDrives();
    return drive;
}

LogicalDrive* FindLogicalDrive(const String& name) {
    if (name.Length() == 0) return nullptr;
    for (LogicalDrive* d = g_drives; d; d = d->next)
        if (d->name == name) return d;
    return nullptr;
}

void RemoveLogicalDrive(LogicalDrive* drive) {
    for (LogicalDrive** link = &g_drives; *link; link = &(*link)->next) {
        if (*link == drive) {
            *link = drive->next;
            drive->~LogicalDrive();
            PoolFree(drive);
            return;
        }
    }
}

void ClearLogicalDrives() {
    while (g_drives) RemoveLogicalDrive(g_drives);
}
