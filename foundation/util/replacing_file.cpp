// Saving aside and replacing in one step (ReplacingFile, ReplaceTogether in file_io.h).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "foundation/util/code_page.h"
#include "foundation/util/file_change.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/host_files.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/open_file.h"
#include "foundation/util/user_seam.h"
#include "foundation/util/windows_system.h"
#include "foundation/util/write_approval.h"

namespace {

std::atomic<bool> g_flushToDisk{true};
thread_local ReplaceTogether* g_together = nullptr;

String Resolved(const String& path) { return ResolvedFileName(path); }

bool IsDirectoryOnHost(const String& resolved) { return HostEntryAt(resolved) == HostEntry::kFolder; }

bool IsFileOnHost(const String& resolved) { return HostEntryAt(resolved) == HostEntry::kFile; }

// ---------------------------------------------------------------------------------------
// The names of unfinished files

unsigned long ProcessId() {
#ifdef _WIN32
    return static_cast<unsigned long>(GetCurrentProcessId());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

// A process's mark: a number made from the moment the process started, which any process
// can read, so that a file left by a killed save is told from a file of a save going on even
// when the system has handed the killed process's id to another program since (Wine hands
// ids out again soon; Linux does once its ids wrap). Null when the process is not running;
// *mark 0 when it runs but its start cannot be read.
std::uint32_t MarkOfStart(std::uint64_t start) {
    std::uint64_t x = start * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return static_cast<std::uint32_t>(x) | 1u;  // never 0, so no mark reads as none
}

#ifndef _WIN32
// The start of a process in the system's clock ticks since boot (field 22 of its stat line).
bool ProcessStart(const char* statPath, std::uint64_t* start) {
    std::FILE* f = std::fopen(statPath, "r");
    if (!f) return false;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return false;
    // The name, in parentheses, may hold blanks and parentheses itself: fields count from
    // its last ")".
    const char* p = std::strrchr(line, ')');
    if (!p) return false;
    unsigned long long ticks = 0;
    if (std::sscanf(p + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &ticks) != 1)
        return false;
    *start = ticks;
    return true;
}
#endif

bool RunningProcessMark(unsigned long id, std::uint32_t* mark) {
    *mark = 0;
#ifdef _WIN32
    HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process) process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    FILETIME created, ended, kernel, user;
    if (runs && GetProcessTimes(process, &created, &ended, &kernel, &user))
        *mark =
            MarkOfStart((static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    CloseHandle(process);
    return runs;
#else
    if (::kill(static_cast<pid_t>(id), 0) != 0 && errno != EPERM) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lu/stat", id);
    std::uint64_t start = 0;
    if (ProcessStart(path, &start)) *mark = MarkOfStart(start);
    return true;
#endif
}

// This process's mark, read once (tests draw another to play a later session of the
// program). Where its start cannot be read it is drawn at random: another process then
// takes this one's files as those of a running process for as long as its id runs.
std::atomic<std::uint32_t> g_mark{0};

std::uint32_t DrawMark(std::uint64_t salt) {
    std::uint64_t x = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) *
         0x9E3779B97F4A7C15ull;
    x ^= static_cast<std::uint64_t>(ProcessId()) << 32;
    x ^= reinterpret_cast<std::uintptr_t>(&x) ^ salt;
    return MarkOfStart(x);
}

std::uint32_t OwnMark() {
#ifdef _WIN32
    FILETIME created, ended, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return MarkOfStart((static_cast<std::uint64_t>(created.dwHighDateTime) << 32) |
                           created.dwLowDateTime);
#else
    std::uint64_t start = 0;
    if (ProcessStart("/proc/self/stat", &start)) return MarkOfStart(start);
#endif
    return DrawMark(0);
}

std::uint32_t ProcessMark() {
    std::uint32_t mark = g_mark.load();
    if (mark == 0) {
        std::uint32_t none = 0;
        g_mark.compare_exchange_strong(none, OwnMark());
        mark = g_mark.load();
    }
    return mark;
}

// What follows the target's name in an unfinished file's name, and in the name the older
// file keeps beside it while files saved together take their places.
constexpr char kLead[] = ".~";
constexpr char kTail[] = ".new";
constexpr char kOlderTail[] = ".old";
// The note beside work kept where it was written whose read-only mark the system refused
// ("<target>.~<id>-<mark>-<n>.own" beside "....new"): the clean-up of left files passes
// that work by. Only a save that kept the work writes it; a process killed in the middle
// of its save never does, so what that left goes with the next clean-up, whatever it holds.
constexpr char kKeptTail[] = ".own";

// The longest file name a folder takes, and the most an unfinished file adds to it.
constexpr std::size_t kLongestName = 255, kLongestTail = 36;

// How many bytes of the name (the last part of `path`) fit before an addition of `tail`
// units: the whole name when it fits, else its start, on whole characters, within both what
// a folder takes of one name in whatever form the disk keeps names (a Japanese name of 80
// characters is 160 bytes here but 240 on the Unix disk under Wine) and what the system
// takes of a whole path (the folder's own length counts there).
std::size_t NameBytesBefore(const char* path, const char* name, std::size_t tail) {
    const std::size_t keep = NameStartWithin(name, kLongestName - tail);
    const std::size_t whole = PathLength(path), nameUnits = SystemUnits(name);
    const std::size_t folder = whole > nameUnits ? whole - nameUnits : 0;
    const std::size_t room = kLongestPath > folder + tail ? kLongestPath - folder - tail : 0;
    return std::min(keep, SystemUnitsWithin(name, room));
}

// The target's name as its unfinished files begin: the whole name, or its start when the
// name is so long that the additions would not fit (NameBytesBefore). The same for every
// process, so the clean-up of left files finds what any save of the target left.
std::string UnfinishedStem(const String& target) {
    const char* text = target.Text();
    const char* last = LastSeparator(text, true);
    const char* name = last ? last + 1 : text;
    return std::string(text,
                       static_cast<std::size_t>(name - text) + NameBytesBefore(text, name, kLongestTail));
}

String UnfinishedName(const String& target, unsigned n, const char* tail = kTail) {
    char part[64];
    std::snprintf(part, sizeof part, "%s%lu-%08lx-%u%s", kLead, ProcessId(), static_cast<unsigned long>(ProcessMark()), n,
                  tail);
    return String((UnfinishedStem(target) + part).c_str());
}

// The process id and mark of a name's "<id>-<mark>-<n>.new" or "...old" (the text after
// "<target>.~"), or with `note` of a kept work's note "...own"; false when the name is not
// one this program makes.
bool ReadUnfinishedName(const char* rest, unsigned long* id, std::uint32_t* mark, bool note = false) {
    const std::size_t length = std::strlen(rest), tail = sizeof kTail - 1;
    static_assert(sizeof kTail == sizeof kOlderTail && sizeof kTail == sizeof kKeptTail, "the tails are cut alike");
    if (length <= tail)
        return false;
    if (note ? std::strcmp(rest + length - tail, kKeptTail) != 0
             : std::strcmp(rest + length - tail, kTail) != 0 && std::strcmp(rest + length - tail, kOlderTail) != 0)
        return false;
    const std::string middle(rest, length - tail);
    unsigned long pid = 0, tag = 0;
    unsigned n = 0;
    int used = 0;
    if (std::sscanf(middle.c_str(), "%lu-%8lx-%u%n", &pid, &tag, &n, &used) != 3 ||
        used != static_cast<int>(middle.size()) || middle.find_first_not_of("0123456789abcdef-") != std::string::npos)
        return false;
    *id = pid;
    *mark = static_cast<std::uint32_t>(tag);
    return true;
}

// True when the process that made a file of mark `mark` runs: the id runs and its mark is
// that one (or cannot be read).
bool MakerRuns(unsigned long id, std::uint32_t mark) {
    if (id == ProcessId()) return mark == ProcessMark();
    std::uint32_t running = 0;
    return RunningProcessMark(id, &running) && (running == 0 || running == mark);
}

// Looks at work about to be kept that the system refuses, and read-only marks of work kept
// where it was written that it refuses (tests).
std::atomic<bool> g_refuseLooksAtWork{false}, g_refuseReadOnlyMarks{false};

// An unfinished file this program left while saving the target, in a process that no
// longer runs, and an older file it kept aside there while files saved together took their
// places: removed (the target holds a whole file all along, and is about to be saved again).
// Those of running processes (this one's among them) are saves going on; every other file
// is somebody's and stays.
void RemoveLeftFiles(const String& target) {
    const std::string stem = UnfinishedStem(target);
    const char* last = LastSeparator(stem.c_str(), true);
    const std::size_t cut = last ? static_cast<std::size_t>(last - stem.c_str()) + 1 : 0;
    const std::string folder = stem.substr(0, cut);
    const std::string lead = stem.substr(cut) + kLead;
    std::vector<HostListed> entries;
    if (!HostListFolder(String(folder.c_str()), (lead + "*").c_str(), &entries)) return;
    const std::size_t tail = sizeof kTail - 1;
    // The left files (their names without the tail) that notes say hold work kept for the
    // user, and the notes themselves.
    std::unordered_set<std::string> noted, left;
    std::vector<const HostListed*> notes;
    for (const HostListed& entry : entries) {
        // Names match as the file system matches them ("Walk.cho" is "walk.cho" on Windows),
        // on whole characters.
        const std::size_t matched = FileNamePrefixLength(entry.name.c_str(), lead.c_str());
        if (entry.folder || matched == 0) continue;
        unsigned long id = 0;
        std::uint32_t mark = 0;
        const std::string bare = entry.name.substr(0, entry.name.size() - std::min(tail, entry.name.size()));
        if (ReadUnfinishedName(entry.name.c_str() + matched, &id, &mark, true)) {
            noted.insert(bare);
            notes.push_back(&entry);
            continue;
        }
        if (ReadUnfinishedName(entry.name.c_str() + matched, &id, &mark)) left.insert(bare);
    }
    for (const HostListed& entry : entries) {
        const std::size_t matched = FileNamePrefixLength(entry.name.c_str(), lead.c_str());
        if (entry.folder || matched == 0) continue;
        unsigned long id = 0;
        std::uint32_t mark = 0;
        if (!ReadUnfinishedName(entry.name.c_str() + matched, &id, &mark)) continue;
        if (MakerRuns(id, mark)) continue;
        // Work kept where it was written whose read-only mark the system refused is the
        // user's all the same: its note says so.
        if (noted.count(entry.name.substr(0, entry.name.size() - tail))) continue;
        // An older file a failed save could give no other name is marked read-only and kept
        // (KeepOlderForTheUser); a file still open in another process's save is not removed
        // either (Windows refuses).
        const String file((folder + entry.name).c_str());
        if (HostIsReadOnly(file)) continue;
        HostRemoveFile(file);
    }
    // A note whose work the user moved or removed has nothing left to keep.
    for (const HostListed* note : notes)
        if (!left.count(note->name.substr(0, note->name.size() - tail)))
            HostRemoveFile(String((folder + note->name).c_str()));
}

// A resolved name as the system's calls take it, made in place: from a save's first move on,
// and wherever a save's own file is removed (also while memory refused to the save leaves by
// an exception), nothing may ask the pools for memory, or a refusal there would leave a file
// moved half way or left behind. Null (Text) for a name longer than any path the system takes.
class HostText {
public:
    // The whole name, or with `folder` the folder it is in ("." for a name without one).
    explicit HostText(const String& resolved, bool folder = false) : HostText(resolved.Text(), folder) {}
    explicit HostText(const char* resolved, bool folder = false) {
        const char* name = resolved;
        std::size_t length = std::strlen(name);
        if (folder) {
            // (A root keeps its "\": "C:" alone is the drive's current folder. ":" is never a
            // character's second byte, so the byte before the separator tells.)
            if (const char* separator = LastSeparator(name))
                length = static_cast<std::size_t>(separator - name) +
                         (separator == name || separator[-1] == ':' ? 1 : 0);
            else if (const char* colon = std::strrchr(name, ':'))  // ":" is never a character's second byte
                length = static_cast<std::size_t>(colon - name) + 1;
            else
                name = ".", length = 1;
        }
        if (length >= sizeof text_) return;
        std::memcpy(text_, name, length);
        text_[length] = 0;
#ifndef _WIN32
        for (char* p = text_; *p; p = NextChar(p))
            if (*p == '\\') *p = '/';
#endif
        fits_ = true;
    }
    HostText(const HostText&) = delete;
    HostText& operator=(const HostText&) = delete;
    const char* Text() const { return fits_ ? text_ : nullptr; }

private:
#ifdef _WIN32
    // A unit of the path is at most two bytes of code page 932 and three of UTF-8, which a
    // system set to name files in UTF-8 uses as its code page.
    char text_[kLongestPath * 3 + 1];
#else
    char text_[kLongestPath + 1];  // counted in bytes
#endif
    bool fits_ = false;
};

// A handle of a new file, made only when nothing is at the name; -1 (errno EEXIST when
// something is) otherwise. Asks for no memory, so a copy that opened its source first
// never leaves it open to a refusal here.
int CreateExclusive(const char* resolved) {
    const HostText host(resolved);
    if (!host.Text()) {
        errno = ENAMETOOLONG;
        return -1;
    }
#ifdef _WIN32
    return ::_open(host.Text(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    return ::open(host.Text(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
#endif
}

int CreateExclusive(const String& resolved) {
    return CreateExclusive(resolved.Text());
}

// ---------------------------------------------------------------------------------------
// To the disk and into place

bool FlushToDisk(int handle, bool scratch) {
    if (!g_flushToDisk || scratch) return true;
#ifdef _WIN32
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
    return file != INVALID_HANDLE_VALUE && FlushFileBuffers(file) != 0;
#else
    // A file system that cannot sync (EINVAL) keeps the data as well as it can anyway.
    return ::fsync(handle) == 0 || errno == EINVAL;
#endif
}

// The files written on this thread that met a full disk, while a DiskFullWrites stands.
thread_local std::vector<std::string> t_diskFull;
thread_local int t_diskFullWatchers = 0;

// After a write to the stream failed: the system's code when the disk takes nothing more into
// the file (full, or the file as large as the disk or the process lets one grow), asked by
// writing one byte at its end through the system's own call; 0 when it takes it, or cannot be
// asked. (A stream's failed write keeps no reliable code of its own: under Wine it reads as an
// invalid argument.) The file is thrown away after.
int DiskFullCode(std::FILE* stream) {
#ifdef _WIN32
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    LARGE_INTEGER none{};
    if (file == INVALID_HANDLE_VALUE || !SetFilePointerEx(file, none, nullptr, FILE_END)) return 0;
    DWORD written = 0;
    if (WriteFile(file, "", 1, &written, nullptr)) return written == 0 ? ERROR_DISK_FULL : 0;
    const DWORD error = GetLastError();
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? static_cast<int>(error) : 0;
#else
    const int handle = ::fileno(stream);
    if (handle < 0 || ::lseek(handle, 0, SEEK_END) < 0) return 0;
    const ssize_t written = ::write(handle, "", 1);
    if (written == 1) return 0;
    if (written == 0) return ENOSPC;
    return errno == ENOSPC || errno == EFBIG || errno == EDQUOT ? errno : 0;
#endif
}

// A file of this thread met a full disk: noted for the DiskFullWrites standing.
void NoteDiskFull(const String& target) noexcept {
    if (t_diskFullWatchers == 0) return;
    try {
        t_diskFull.emplace_back(target.Text());
    } catch (...) {
        // (No room for the note: the save's writers say their own trouble.)
    }
}

bool FlushStreamToDisk(std::FILE* stream, bool scratch) {
    if (std::fflush(stream) != 0 || std::ferror(stream)) return false;
#ifdef _WIN32
    return FlushToDisk(::_fileno(stream), scratch);
#else
    return FlushToDisk(::fileno(stream), scratch);
#endif
}

// A file another writer closed: opened again by its name to flush it.
bool FlushNamedFileToDisk(const char* resolved, bool scratch) {
    if (!g_flushToDisk || scratch) return true;
    const HostText host(resolved);
    if (!host.Text()) return false;
#ifdef _WIN32
    const HANDLE file = CreateFileA(host.Text(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = FlushFileBuffers(file) != 0;
    CloseHandle(file);
    return ok;
#else
    const int handle = ::open(host.Text(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return false;
    const bool ok = FlushToDisk(handle, false);
    ::close(handle);
    return ok;
#endif
}

bool FlushNamedFileToDisk(const String& resolved, bool scratch) {
    return FlushNamedFileToDisk(resolved.Text(), scratch);
}

// The folder's entry of a renamed file reaches the disk only with the folder's own flush
// (on Windows MOVEFILE_WRITE_THROUGH asks for it too, but Wine does not flush the folder).
// A folder that cannot be flushed leaves the entry to the system.
void FlushFolderToDisk(const char* file, bool scratch) {
    if (!g_flushToDisk || scratch) return;
    const HostText folder(file, true);
    if (!folder.Text()) return;
#ifdef _WIN32
    const HANDLE handle =
        CreateFileA(folder.Text(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(handle);
    CloseHandle(handle);
#else
    const int handle = ::open(folder.Text(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    (void)::fsync(handle);
    ::close(handle);
#endif
}

// The program's own file just took the (resolved) name: its stamp is kept for the document
// that saved it. The file has its name whatever happens here: memory refused to the note (of
// any kind: a container asked past what it holds too) leaves the older stamp, which costs at
// most a question at the next save, and never the save itself, which would then be reported
// failed with its new file in place.
void NoteOwnFileReplaced(const String& target) {
    try {
        NoteFileReplaced(target);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
    }
}

// The note of the file's stamp once it took the name, with the key asked for before the move
// (FileReplacedKey): nothing of it asks the pools, so the stamp a failed save's take-back
// goes by is never missing. Memory the system refuses to the record leaves the older stamp.
void NoteOwnFileReplacedAt(const std::string& key, const char* host) {
    try {
        NoteFileReplacedAt(key, host);
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
    }
}

// Both names resolved, the target known to be no folder. One step replaces the older file:
// a crash leaves the older or the newer one at the name, never none. The names go to the
// host as the C library takes them (the Windows code page on Windows), as every opener of
// the program does. Nothing here is refused memory: false means the file did not move. With
// `key` (FileReplacedKey, asked for before) the stamp is noted asking the pools for nothing.
bool MoveOverNow(const String& finished, const String& target, bool scratch,
                 const std::string* key = nullptr) {
    const HostText from(finished), to(target);
    if (!from.Text() || !to.Text()) return false;
#ifdef _WIN32
    if (!MoveFileExA(from.Text(), to.Text(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return false;
#else
    if (std::rename(from.Text(), to.Text()) != 0) return false;
#endif
    // The file has its name now; a folder that cannot be flushed does not undo that.
    FlushFolderToDisk(target.Text(), scratch);
    if (key)
        NoteOwnFileReplacedAt(*key, to.Text());
    else
        NoteOwnFileReplaced(target);
    return true;
}

// Whether anything (a file, a folder) stands at the resolved name, asked without the pools:
// a refusal there must not make a taken name look free, nor a free one taken.
bool SomethingAt(const char* resolved) {
    const HostText host(resolved);
    if (!host.Text() || !*host.Text()) return false;
#ifdef _WIN32
    return GetFileAttributesA(host.Text()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat info;
    return ::lstat(host.Text(), &info) == 0;
#endif
}

// The system's "name too long", for a name no call of the system takes.
void SetNameTooLong() {
#ifdef _WIN32
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
#else
    errno = ENAMETOOLONG;
#endif
}

// What the commit finds at one of its (resolved) names, asked without the pools. A look the
// system could not make (a name no call takes, a folder on the way it may not look into) is
// kUnknown, never "nothing there": a commit that took it so would report success with a file it
// was to remove still there, or replace a file without keeping it.
enum class Look { kNothing, kFile, kFolder, kUnknown };

Look LookAt(const char* resolved) {
    const HostText host(resolved);
    if (!host.Text() || !*host.Text()) {
        SetNameTooLong();
        return Look::kUnknown;
    }
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(host.Text());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Look::kNothing : Look::kUnknown;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Look::kFolder : Look::kFile;
#else
    struct stat info;
    if (::lstat(host.Text(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Look::kNothing : Look::kUnknown;
    return S_ISDIR(info.st_mode) ? Look::kFolder : Look::kFile;
#endif
}

// True only when the system says nothing stands at the resolved name (no such file, or no
// such folder on its way); a look the system refused for any other reason, or a name no call
// takes, is no answer, and work there is never taken for gone. Asks for no memory.
bool NothingAt(const char* resolved) {
    if (g_refuseLooksAtWork) return false;
    const HostText host(resolved);
    if (!host.Text() || !*host.Text()) return false;
#ifdef _WIN32
    if (GetFileAttributesA(host.Text()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
#else
    struct stat info;
    if (::lstat(host.Text(), &info) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
#endif
}

// Both names resolved: the file takes a name nothing has, or stays where it is. Nothing
// here is refused memory, so a file that moved is always one the caller knows.
bool MoveToFreeName(const char* finished, const char* name) {
    const HostText from(finished), to(name);
    if (!from.Text() || !to.Text()) return false;
#ifdef _WIN32
    if (!MoveFileExA(from.Text(), to.Text(), MOVEFILE_WRITE_THROUGH)) return false;
#else
    // A link is made only where nothing is: the name cannot be taken between a look and
    // the move.
    if (::link(from.Text(), to.Text()) != 0) return false;
    ::unlink(from.Text());
#endif
    FlushFolderToDisk(name, false);
    return true;
}

bool MoveToFreeName(const String& finished, const String& name) {
    return MoveToFreeName(finished.Text(), name.Text());
}

// A file of the save's own (resolved) goes; nothing here is refused memory, so it goes also
// while a refusal leaves the save by an exception. True when it was removed.
bool RemoveFile(const char* resolved) {
    if (!resolved || !*resolved) return false;
    const HostText host(resolved);
    if (!host.Text()) return false;
#ifdef _WIN32
    return DeleteFileA(host.Text()) != 0;
#else
    return ::unlink(host.Text()) == 0;
#endif
}

bool RemoveFile(const String& resolved) {
    return RemoveFile(resolved.Text());
}

// A file the program keeps for the user under a name of the save's own, marked read-only so
// that no clean-up of left files takes it; without asking for memory. True when it is so.
bool MarkReadOnly(const String& resolved) {
    const HostText host(resolved);
    if (!host.Text()) return false;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(host.Text());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           SetFileAttributesA(host.Text(),
                              (attributes & ~DWORD(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_READONLY) != 0;
#else
    struct stat info;
    return ::stat(host.Text(), &info) == 0 && !S_ISDIR(info.st_mode) &&
           ::chmod(host.Text(), info.st_mode & 07777 & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
#endif
}

// The note that work kept under the unfinished name `unfinished` (resolved, "....new") is the
// user's (kKeptTail); without asking for memory. True when it is there.
bool MakeKeptNote(const char* unfinished) {
    char note[kLongestPath + 1];
    const std::size_t length = std::strlen(unfinished), tail = sizeof kTail - 1;
    if (length <= tail || length >= sizeof note || std::strcmp(unfinished + length - tail, kTail) != 0) return false;
    std::memcpy(note, unfinished, length - tail);
    std::memcpy(note + length - tail, kKeptTail, sizeof kKeptTail);
    const HostText host(note);
    if (!host.Text()) return false;
#ifdef _WIN32
    const HANDLE file = CreateFileA(host.Text(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
#else
    const int file = ::open(host.Text(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return false;
    ::close(file);
#endif
    return true;
}

// The system's code of the last failure: GetLastError on Windows, errno elsewhere.
int LastError() {
#ifdef _WIN32
    return static_cast<int>(GetLastError());
#else
    return errno;
#endif
}

bool NameTaken() {
#ifdef _WIN32
    return GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS;
#else
    return errno == EEXIST;
#endif
}

// The moves of saved files into place from now on that are refused on purpose, and links
// refused as a file system without them refuses them (tests).
std::atomic<int> g_refuseMoveAt{0};
std::atomic<bool> g_refuseLinks{false};
std::atomic<int> g_refusePutBackAt{0};
std::atomic<bool> g_refuseKeptRenames{false}, g_refuseKeptNewNames{false};

// The system's "access denied", as a refusal on purpose sets it.
void SetRefused() {
#ifdef _WIN32
    SetLastError(ERROR_ACCESS_DENIED);
#else
    errno = EACCES;
#endif
}

// A second name for the (resolved) file, made only where nothing is. Asks for no memory: it
// also keeps an older file for the user while a commit is taken back.
bool LinkToFreeName(const char* file, const char* name) {
    if (g_refuseLinks) {
#ifdef _WIN32
        SetLastError(ERROR_NOT_SUPPORTED);
#else
        errno = EPERM;
#endif
        return false;
    }
    const HostText from(file), to(name);
    if (!from.Text() || !to.Text()) {
        SetNameTooLong();
        return false;
    }
#ifdef _WIN32
    return CreateHardLinkA(to.Text(), from.Text(), nullptr) != 0;
#else
    return ::link(from.Text(), to.Text()) == 0;
#endif
}

// Counts a move down on a test's refusal counter: true (the system's "access denied" set)
// when this is the move to refuse.
bool RefusedOnPurpose(std::atomic<int>& refuseAt) {
    int at = refuseAt.load();
    while (at > 0 && !refuseAt.compare_exchange_weak(at, at - 1)) {
    }
    if (at != 1) return false;
#ifdef _WIN32
    SetLastError(ERROR_ACCESS_DENIED);
#else
    errno = EACCES;
#endif
    return true;
}

// A finished file into its place (both resolved): MoveOver, unless a test refuses it. A save
// that met a refused request (its own looks here included) moves nothing, whichever commit
// moves the file: a name it looked at may have come back empty or cut.
bool MoveIntoPlace(const String& finished, const String& target, bool scratch) {
    if (RefusedOnPurpose(g_refuseMoveAt)) return false;
    const std::string key = FileReplacedKey(target);
    if (IsDirectoryOnHost(target) || InFailedSave()) return false;
    return MoveOverNow(finished, target, scratch, &key);
}

// What stands in the way of replacing the file at the (resolved) name now: a folder at the
// name; on Windows a read-only file, or one another program holds open without sharing its
// deletion (a movie open in a player). Files saved together are looked at before any of
// them moves. Asks for no memory; a name that cannot be looked at is in the way (taken as
// free, a read-only file there would be replaced without a word under Wine).
ReplaceFault Obstacle(const String& target) {
    const HostText host(target);
    if (!host.Text() || !*host.Text()) return ReplaceFault::kRefused;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(host.Text());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ReplaceFault::kNone;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ReplaceFault::kFolderAtName;
    if (attributes & FILE_ATTRIBUTE_READONLY) return ReplaceFault::kReadOnly;
    const HANDLE file =
        CreateFileA(host.Text(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION ? ReplaceFault::kHeldOpen : ReplaceFault::kNone;
    CloseHandle(file);
#else
    struct stat info;
    if (::stat(host.Text(), &info) == 0 && S_ISDIR(info.st_mode)) return ReplaceFault::kFolderAtName;
#endif
    return ReplaceFault::kNone;
}

// A copy of the file `from` made at `to` only where nothing is, flushed to the disk. Asks
// for no memory (a movie's frames are kept so while memory is refused).
bool CopyToFreeName(const char* from, const char* to) {
    const HostText source(from);
    if (!source.Text()) return false;
#ifdef _WIN32
    const HostText copy(to);
    if (!copy.Text() || !CopyFileA(source.Text(), copy.Text(), TRUE)) return false;
    if (FlushNamedFileToDisk(to, false)) return true;
    const DWORD error = GetLastError();
    RemoveFile(to);
    SetLastError(error);
    return false;
#else
    const int in = ::open(source.Text(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = CreateExclusive(to);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR) ok = false;
            if (put > 0) done += put;
        }
        if (!ok) break;
    }
    ok = ok && FlushToDisk(out, false);
    const int error = errno;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        RemoveFile(to);
        errno = error;
    }
    return ok;
#endif
}

bool CopyToFreeName(const String& from, const String& to) {
    return CopyToFreeName(from.Text(), to.Text());
}

// The older file at the (resolved) target also takes a name of its own beside it, made
// exclusively: a second link to the same file where the file system has links, else a
// copy. The target keeps its name all along, so a kill at any moment still finds the whole
// older file there. Empty when neither could be made (LastError says why).
String KeepOlderAside(const String& target) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 256; ++attempt) {
        // (Not const: the name is handed back by its move, which asks for no memory once the
        // link is there.)
        String older = UnfinishedName(target, ++counter, kOlderTail);
        if (LinkToFreeName(target.Text(), older.Text())) return older;
        if (NameTaken()) continue;
        // No links here (a FAT drive, some network shares): a copy.
        if (CopyToFreeName(target, older)) return older;
        if (NameTaken()) continue;
        return String();
    }
    return String();
}

// A file a save removes: the (resolved) target moves to a name of its own beside it, made
// exclusively, so that it can come back until every file of the save took its name. Counted
// with the moves into place (a test may refuse it). Empty when it could not be moved
// (LastError says why).
String MoveRemovedAside(const String& target) {
    if (RefusedOnPurpose(g_refuseMoveAt)) return String();
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 256; ++attempt) {
        // (Handed back by its move: a copy refused memory would lose the moved file's name.)
        String older = UnfinishedName(target, ++counter, kOlderTail);
        if (MoveToFreeName(target, older)) return older;
        if (!NameTaken()) return String();
    }
    return String();
}

// The name "<target>.older" (n 1), "<target>.older2", ...: the target's whole name when the
// addition fits, else its start (a name near the longest a folder takes, or a path near the
// system's limit), so the kept copy always has a name every call reaches. Made without the
// pools, as a failed commit is taken back.
std::string KeptName(const char* target, int n) {
    char tail[16];
    std::snprintf(tail, sizeof tail, n == 1 ? ".older" : ".older%d", n);
    const char* last = LastSeparator(target, true);
    const char* name = last ? last + 1 : target;
    const std::size_t keep = NameBytesBefore(target, name, std::strlen(tail));
    return std::string(target, static_cast<std::size_t>(name - target) + keep) + tail;
}

// The older file of a target that could not be put back, kept aside under a name of the
// program's own (which a later save would remove as left over): it takes "<target>.older"
// (or ".older2", ...) instead, a name nothing of the program removes, so the copy the
// message names stays. A rename the system refuses (another program holds the file) leaves
// a link or a copy there instead. Where the file can take no other name at all, it keeps the
// one it has, marked read-only, which the clean-up of left files passes by. Asks the pools for
// nothing: it runs as a failed commit is taken back, also while memory stays refused.
std::string KeepOlderForTheUser(const String& older, const String& target) {
    for (int n = 1; n <= 99; ++n) {
        const std::string name = KeptName(target.Text(), n);
        if (g_refuseKeptRenames) {
            SetRefused();
        } else if (MoveToFreeName(older.Text(), name.c_str())) {
            return name;
        }
        if (NameTaken()) continue;
        bool kept = false;
        if (g_refuseKeptNewNames) {
            SetRefused();
        } else {
            kept = LinkToFreeName(older.Text(), name.c_str()) ||
                   (!NameTaken() && CopyToFreeName(older.Text(), name.c_str()));
        }
        if (kept) {
            RemoveFile(older);  // (a link left behind goes with the next clean-up; the data stays)
            return name;
        }
        if (!NameTaken()) break;
    }
    MarkReadOnly(older);
    return older.Text();
}

}  // namespace

bool FlushFileStreamToDisk(std::FILE* stream) { return FlushStreamToDisk(stream, false); }

#ifdef _WIN32
bool SeeOpenFile(void* handle, FileSeen* seen) {
    *seen = FileSeen();
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(static_cast<HANDLE>(handle), &info)) return false;
    seen->there = true;
    seen->volume = info.dwVolumeSerialNumber;
    seen->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    seen->bytes = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    seen->written = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                    info.ftLastWriteTime.dwLowDateTime;
    return true;
}
#endif

int LastSystemError() { return LastError(); }

DiskFullWrites::DiskFullWrites() : before_(t_diskFull.size()) { ++t_diskFullWatchers; }

DiskFullWrites::~DiskFullWrites() {
    if (--t_diskFullWatchers == 0) t_diskFull.clear();
}

bool DiskFullWrites::Any() const { return t_diskFull.size() > before_; }

String DiskFullWrites::File() const { return Any() ? String(t_diskFull[before_].c_str()) : String(); }

String SystemErrorText(int error) {
#ifdef _WIN32
    char text[512] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error),
                             0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) text[--n] = 0;
    if (n == 0) std::snprintf(text, sizeof text, "%d", error);
    return String(text);
#else
    return String(std::strerror(error));
#endif
}

namespace {

// The texts of a failed save of files together.
constexpr int kMsgFolderAtName = 13401;    // "A folder stands at [ %s ]."
constexpr int kMsgHeldOpen = 13402;        // "[ %s ] is open in another program, ..."
constexpr int kMsgReadOnly = 13403;        // "[ %s ] is read-only."
constexpr int kMsgRefused = 13404;         // "[ %s ] could not be replaced: %s"
constexpr int kMsgEveryFileAsItWas = 13405;  // "Every file at that name is as it was."
constexpr int kMsgNotPutBack = 13406;      // "[ %s ] could not be put back: it holds the new file."
constexpr int kMsgOlderKeptAs = 13407;     // "The older file is kept as [ %s ]."
constexpr int kMsgRemovedNotBack = 13408;  // "[ %s ] was removed and could not be put back."
constexpr int kMsgNotRemoved = 13440;      // "[ %s ] could not be removed: %s"
constexpr int kMsgNoRoomToSave = 13470;    // "[ %s ] cannot be saved safely: ... %d characters ..."
constexpr int kMsgNamedTwice = 13520;      // "[ %s ] is named twice by this save: ..."

// The first of the save's names that is the entry in a folder another of its names is too,
// as the system takes names (one name twice, "Walk.act" and "walk.act" on Windows,
// "walk.act.", a long name and its short name): null when each is an entry of its own. (Two
// links of one file are two entries: each takes its new file.)
const String* NamedTwice(const std::vector<const String*>& names) {
    std::unordered_set<std::string> seen;
    for (const String* name : names) {
        std::string identity;
        int links = 0;
        const bool one = HostFileIdentity(*name, &identity, &links) && links == 1;
        if (!seen.insert("n" + FileNameKey(NormalPath(name->Text()).Text())).second ||
            (one && !seen.insert("i" + identity).second))
            return name;
    }
    return nullptr;
}

// Called before a file saved with others takes a name nothing was at (tests).
std::atomic<void (*)(const String& target)> g_beforeFreeNameTaken{nullptr};
// Called before work already written is kept (tests).
std::atomic<void (*)(const String& unfinished)> g_beforeWorkKept{nullptr};

// A file saved with others takes its (resolved) target's name, over the older file that
// `*older` keeps aside. A name that was free (no older file) is taken only while it is free:
// a file that appeared there since the look (another program's save) is kept aside first
// as an older file, so a commit that fails later brings it back instead of freeing the name
// (which would lose it). Memory is asked for only before the file moves. False when it did
// not move (LastError says why).
bool TakePlace(const String& unfinished, const String& target, bool scratch, String* older,
               const std::string& key) {
    if (older->IsEmpty()) {
        if (const auto hook = g_beforeFreeNameTaken.load()) hook(target);
        if (MoveToFreeName(unfinished, target)) {
            const HostText host(target);
            NoteOwnFileReplacedAt(key, host.Text());
            return true;
        }
        if (!NameTaken()) return false;
        *older = KeepOlderAside(target);
        if (older->IsEmpty()) return false;
    }
    return MoveOverNow(unfinished, target, scratch, &key);
}

// A target of files saved together that took its new file (or, removed, went aside) while
// the others move.
struct PlacedFile {
    const String* target;
    String older;          // where its older file waits; empty when nothing was at the name
    bool removed;          // the save removed the target (it holds nothing now)
    bool settled = false;  // put back, or kept for the user, already
    std::string key;       // its stamp's key (FileReplacedKey), asked for before it moved
    FileStampsBefore stamps;  // the file's stamps before it moved, for the putting back
};

// The older file back at its name in one step, or a name that was free freed again; asks for
// no memory (its stamp is noted by the key asked for before the move). False when the system
// (or a test) refused it.
bool PutBack(const PlacedFile& p) {
    if (RefusedOnPurpose(g_refusePutBackAt)) return false;
    return p.older.IsEmpty() ? RemoveFile(*p.target) : MoveOverNow(p.older, *p.target, false, &p.key);
}

// A resource text whose "%s" stands for `name`, made without the pools.
std::string TextNaming(int id, const char* name) {
    std::string text;
    Seam().LoadText(id, &text);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

// What stands at a (resolved) name, asked without memory.
enum class AtName { kNothing, kFile, kReadOnlyFile, kFolder };

AtName WhatIsAt(const char* resolved) {
    const HostText host(resolved);
    if (!host.Text() || !*host.Text()) return AtName::kNothing;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(host.Text());
    if (attributes == INVALID_FILE_ATTRIBUTES) return AtName::kNothing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return AtName::kFolder;
    return (attributes & FILE_ATTRIBUTE_READONLY) ? AtName::kReadOnlyFile : AtName::kFile;
#else
    struct stat info;
    if (::stat(host.Text(), &info) != 0)
        return ::lstat(host.Text(), &info) == 0 ? AtName::kFile : AtName::kNothing;
    if (S_ISDIR(info.st_mode)) return AtName::kFolder;
    return (info.st_mode & S_IWUSR) ? AtName::kFile : AtName::kReadOnlyFile;
#endif
}

// What keeps work from taking a name where `there` stands: a folder or a read-only file
// always, a file unless it may be replaced; kNone where the name may be taken.
KeepFault FaultAt(AtName there, bool replace) {
    switch (there) {
        case AtName::kFolder: return KeepFault::kFolder;
        case AtName::kReadOnlyFile: return KeepFault::kReadOnly;
        case AtName::kFile: return replace ? KeepFault::kNone : KeepFault::kTaken;
        case AtName::kNothing: break;
    }
    return KeepFault::kNone;
}

// Whether another program holds the (resolved) file open without letting it move (on
// Windows a handle that does not share its deletion); asks for no memory.
bool HeldOpen(const char* resolved) {
#ifdef _WIN32
    const HostText host(resolved);
    if (!host.Text()) return false;
    const HANDLE file =
        CreateFileA(host.Text(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
#else
    (void)resolved;  // a native host moves open files
    return false;
#endif
}

// Both names resolved: the file replaces what stands at the name (never a folder) in one
// step; asks for no memory.
bool MoveOverKeeping(const char* finished, const char* name) {
    const HostText from(finished), to(name);
    if (!from.Text() || !to.Text()) return false;
#ifdef _WIN32
    if (!MoveFileExA(from.Text(), to.Text(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
#else
    if (std::rename(from.Text(), to.Text()) != 0) return false;
#endif
    FlushFolderToDisk(name, false);
    return true;
}

// Why the unfinished file did not take (or copy itself to) the name, asked right after the
// system refused: what stands at the name now, or what holds the file.
KeepFault WhyNotKept(const char* unfinished, const char* name, bool replace) {
    if (NothingAt(unfinished)) return KeepFault::kGone;
    switch (WhatIsAt(name)) {
        case AtName::kFolder:
            return KeepFault::kFolder;
        case AtName::kReadOnlyFile:
            return KeepFault::kReadOnly;
        case AtName::kFile:
            if (!replace) return KeepFault::kTaken;
            break;
        case AtName::kNothing:
            break;
    }
    return HeldOpen(unfinished) ? KeepFault::kHeld : KeepFault::kRefused;
}

}  // namespace

void SetSavesFlushedToDisk(bool on) { g_flushToDisk = on; }

void RefuseMoveIntoPlace(int n) { g_refuseMoveAt = n > 0 ? n : 0; }

void RefuseLinks(bool on) { g_refuseLinks = on; }

void BeforeFreeNameIsTakenForTests(void (*hook)(const String& target)) { g_beforeFreeNameTaken = hook; }

void BeforeWorkIsKeptForTests(void (*hook)(const String& unfinished)) {
    g_beforeWorkKept = hook;
}

void RefusePutBack(int n) { g_refusePutBackAt = n > 0 ? n : 0; }

void RefuseNamesForKeptFiles(bool renames, bool newNames) {
    g_refuseKeptRenames = renames;
    g_refuseKeptNewNames = newNames;
}

std::uint32_t SaveMarkOfProcessForTests(unsigned long processId) {
    if (processId == ProcessId()) return ProcessMark();
    std::uint32_t mark = 0;
    return RunningProcessMark(processId, &mark) ? mark : 0;
}

void StartSaveSessionForTests() {
    static std::atomic<std::uint64_t> sessions{0};
    const std::uint32_t before = ProcessMark();
    std::uint32_t mark;
    do {
        mark = DrawMark(++sessions * 0xD1B54A32D192ED03ull);
    } while (mark == before);
    g_mark = mark;
}

int FileDeleteWithSave(const String& path) {
    ReplaceTogether* const together = ReplaceTogether::Standing();
    if (!together) return FileDelete(path);
    if (path.Length() == 0) return 0;
    const String resolved = Resolved(path);
    // Only files go, and outside the save's folders only once the user agreed, as FileDelete.
    if (resolved.Length() == 0 || IsDirectoryOnHost(resolved) || !IsFileOnHost(resolved)) return 0;
    if (!ApproveDelete(path)) return 0;
    // A removal that could not be noted (its name refused memory) fails the save: the file
    // would be left to come back with what the save wrote.
    if (!together->AddRemoval(resolved)) {
        together->failed_ = true;
        return 0;
    }
    return 1;
}

// The names change hands by their moves: a move asks for no memory, so a file that changes
// hands (a picture's slot takes its file) is never refused it half way.
ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : stream_(other.stream_),
      target_(std::move(other.target_)),
      unfinished_(std::move(other.unfinished_)),
      holding_(other.holding_),
      failed_(other.failed_),
      scratch_(other.scratch_) {
    other.stream_ = nullptr;
    other.holding_ = false;
}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
    if (this != &other) {
        Discard();
        stream_ = other.stream_;
        target_ = std::move(other.target_);
        unfinished_ = std::move(other.unfinished_);
        holding_ = other.holding_;
        failed_ = other.failed_;
        scratch_ = other.scratch_;
        other.stream_ = nullptr;
        other.holding_ = false;
    }
    return *this;
}

bool ReplacingFile::Open(const String& target, const char* mode, Durability durability) {
    Discard();
    failed_ = false;
    refusalSaid_ = false;
    scratch_ = durability == kScratch;
    if (!ApproveWrite(target)) {
        refusalSaid_ = true;  // said why (a name refused), or the user declined the folder
        return false;
    }
    target_ = Resolved(target);
    if (target_.Length() == 0 || IsDirectoryOnHost(target_)) return false;
    // The unfinished file's name is cut to fit the system's limits, but a folder whose path is
    // close to the limit leaves too little room for even the shortest: no save there.
    if (PathLength(UnfinishedName(target_, ~0u).Text()) > kLongestPath) {
        ShowMessage(ResStringFormat(kMsgNoRoomToSave, target_.Text(), static_cast<int>(kLongestPath)), 7);
        refusalSaid_ = true;
        target_ = String();
        return false;
    }
    RemoveLeftFiles(target_);
    static std::atomic<unsigned> counter{0};
    // A name already taken (a file or folder of somebody's, another save of this process)
    // is passed by; a few hundred in a row means something else is wrong.
    for (int attempt = 0; attempt < 256; ++attempt) {
        unfinished_ = UnfinishedName(target_, ++counter);
        const int handle = CreateExclusive(unfinished_);
        if (handle < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
#ifdef _WIN32
        stream_ = ::_fdopen(handle, mode);
        if (!stream_) ::_close(handle);
#else
        stream_ = ::fdopen(handle, mode);
        if (!stream_) ::close(handle);
#endif
        if (!stream_) {
            RemoveFile(unfinished_);
            return false;
        }
        holding_ = true;
        return true;
    }
    return false;
}

bool ReplacingFile::HandOver() {
    if (!stream_) return false;
    // Commit flushes the whole file to the disk once the other writer is done.
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
    if (!ok) failed_ = true;
    return ok;
}

bool ReplacingFile::Commit() {
    if (!holding_) return false;
    // The unfinished file stays this object's until it has its name or the files saved with
    // it took it over, so every way out either put it there or removed it.
    try {
        bool ok = !failed_;
        error_ = 0;
        // The system's code of the step that failed, for the caller to say why.
        const auto failedStep = [this] {
            if (error_ == 0 && !InFailedSave()) error_ = LastError();
            return false;
        };
        if (stream_) {
            bool written = !std::ferror(stream_);
            written = (FlushStreamToDisk(stream_, scratch_) || failedStep()) && written;
            // A write the system failed: a full disk is told as such, by the system's own code.
            if (!written) {
                if (const int full = DiskFullCode(stream_)) {
                    error_ = full;
                    NoteDiskFull(target_);
                }
            }
            ok = written && ok;
            ok = (std::fclose(stream_) == 0 || failedStep()) && ok;
            stream_ = nullptr;
        } else {
            ok = ok && (FlushNamedFileToDisk(unfinished_, scratch_) || failedStep());
        }
        if (ReplaceTogether* const together = ReplaceTogether::Standing()) {
            // (A record whose names the pool could not hold could neither move the file nor
            // remove it: the file stays this object's, and goes.)
            if (ok && together->Add(unfinished_, target_, scratch_)) {
                holding_ = false;
            } else {
                ok = false;
                together->failed_ = true;
                Discard();
            }
            return ok;
        }
        // Nothing after the move asks for memory: a refusal leaves before the file moved.
        ok = ok && (MoveIntoPlace(unfinished_, target_, scratch_) || failedStep());
        if (ok)
            holding_ = false;  // it is the target now
        else
            Discard();
        return ok;
    } catch (...) {
        // Memory refused to a name or to the record of the files saved with it leaves by the
        // exception: the file goes (and so do the files saved with it), the older one stays.
        if (ReplaceTogether* const together = ReplaceTogether::Standing()) together->failed_ = true;
        Discard();
        throw;
    }
}

void ReplacingFile::Discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (holding_) RemoveFile(unfinished_);
    holding_ = false;
}

bool ReplacingFile::MoveAside(const String& name, bool* taken) {
    if (taken) *taken = false;
    if (!holding_) return false;
    // (A name the pools refused quietly comes back empty: nothing is known of the name then.)
    const String aside = ResolvedToActOn(name);
    if (aside.Length() == 0) return false;
    if (stream_) {
        const bool ok = FlushStreamToDisk(stream_, scratch_);
        std::fclose(stream_);
        stream_ = nullptr;
        if (!ok) failed_ = true;
    } else if (!failed_ && !FlushNamedFileToDisk(unfinished_, scratch_)) {
        failed_ = true;
    }
    if (failed_) return false;
    if (!MoveToFreeName(unfinished_, aside)) {
        if (taken) *taken = SomethingAt(aside.Text());
        return false;
    }
    holding_ = false;
    return true;
}

bool ReplacingFile::TargetTaken() const {
    return target_.Length() > 0 && SomethingAt(target_.Text());
}

// Work already written: flushed as far as the system lets it, and never removed here. A movie
// is no document, so no stamp is kept of it: nothing here asks for memory.
void ReplacingFile::FlushForKeeping() {
    if (const auto hook = g_beforeWorkKept.load()) hook(unfinished_);
    if (stream_) {
        FlushStreamToDisk(stream_, scratch_);
        std::fclose(stream_);
        stream_ = nullptr;
    } else {
        FlushNamedFileToDisk(unfinished_.Text(), scratch_);
    }
}

bool ReplacingFile::KeepAs(const char* name, bool replace, KeepFault* fault, int* error) {
    KeepFault why = KeepFault::kNone;
    int code = 0;
    if (!holding_) {
        why = KeepFault::kGone;
    } else {
        FlushForKeeping();
        // A folder or a read-only file is looked at before the move: Wine's replacing move
        // replaces a read-only file without a word.
        why = FaultAt(WhatIsAt(name), replace);
        if (why == KeepFault::kNone) {
            const char* unfinished = unfinished_.Text();
            if (replace ? MoveOverKeeping(unfinished, name) : MoveToFreeName(unfinished, name)) {
                holding_ = false;
                return true;
            }
            code = LastError();
            why = WhyNotKept(unfinished_.Text(), name, replace);
        }
    }
    if (fault) *fault = why;
    if (error) *error = code;
    return false;
}

bool ReplacingFile::KeepCopyAs(const char* name, KeepFault* fault, int* error) {
    KeepFault why = KeepFault::kNone;
    int code = 0;
    if (!holding_) {
        why = KeepFault::kGone;
    } else {
        FlushForKeeping();
        why = FaultAt(WhatIsAt(name), false);
        if (why == KeepFault::kNone) {
            if (CopyToFreeName(unfinished_.Text(), name)) {
                if (RemoveFile(unfinished_)) holding_ = false;
                return true;
            }
            code = LastError();
            why = WhyNotKept(unfinished_.Text(), name, false);
        }
    }
    if (fault) *fault = why;
    if (error) *error = code;
    return false;
}

bool ReplacingFile::KeepWhereItIs() {
    if (!holding_) return false;
    FlushForKeeping();
    // Only a file the system says is not there is gone: a look it refused keeps the work.
    // Work that is there is never lost for want of the mark: a note beside it says it is the
    // user's (kKeptTail), and the clean-up of left files passes it by.
    if (NothingAt(unfinished_.Text())) return false;
    if (g_refuseReadOnlyMarks || !MarkReadOnly(unfinished_)) MakeKeptNote(unfinished_.Text());
    holding_ = false;
    return true;
}

bool ReplacingFile::KeepOver(const char* name, const FileSeen& older, KeepFault* fault, int* error) {
    KeepFault why = KeepFault::kNone;
    int code = 0;
    if (!holding_) {
        why = KeepFault::kGone;
    } else {
        FlushForKeeping();
        const AtName there = WhatIsAt(name);
        why = FaultAt(there, true);
        // Only the file that stood there when the work began is replaced: one put there since
        // (another program's, another run's of the same name) is kept.
        FileSeen now;
        if (why == KeepFault::kNone && there == AtName::kFile && (!SeeFile(name, &now) || !older.there || !(now == older)))
            why = KeepFault::kTaken;
        if (why == KeepFault::kNone) {
            const char* unfinished = unfinished_.Text();
            if (there == AtName::kFile ? MoveOverKeeping(unfinished, name) : MoveToFreeName(unfinished, name)) {
                holding_ = false;
                return true;
            }
            code = LastError();
            why = WhyNotKept(unfinished_.Text(), name, there == AtName::kFile);
        }
    }
    if (fault) *fault = why;
    if (error) *error = code;
    return false;
}

bool ReplacingFile::SeeTarget(FileSeen* seen) const {
    *seen = FileSeen();
    return target_.Length() > 0 && SeeFile(target_.Text(), seen);
}

bool ReplacingFile::ReopenForKeeping(std::FILE** file) {
    *file = nullptr;
    if (!holding_ || stream_) return false;
    const HostText host(unfinished_);
    if (!host.Text()) return false;
    *file = std::fopen(host.Text(), "r+b");
    return *file != nullptr;
}

namespace {

// SeeFile, and where `changed` is given the time the system last changed anything of the file
// (0 where it keeps none that a program cannot set).
bool SeeFileOf(const char* resolved, FileSeen* seen, std::uint64_t* changed) {
    *seen = FileSeen();
    if (changed) *changed = 0;
    const HostText host(resolved);
    if (!host.Text() || !*host.Text()) return false;
#ifdef _WIN32
    const HANDLE file = CreateFileA(host.Text(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const bool read = SeeOpenFile(file, seen);
    if (read && changed) {
        // Only NTFS and ReFS keep a change time of their own; FAT gives the write time, which
        // a program sets as it likes.
        FILE_BASIC_INFO basic;
        wchar_t system[MAX_PATH + 1] = L"";
        if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
            GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH + 1) &&
            (lstrcmpiW(system, L"NTFS") == 0 || lstrcmpiW(system, L"ReFS") == 0) && basic.ChangeTime.QuadPart > 0)
            *changed = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
    }
    CloseHandle(file);
    if (!read) return false;
#else
    struct stat info;
    if (::lstat(host.Text(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
    seen->there = true;
    seen->volume = static_cast<std::uint64_t>(info.st_dev);
    seen->index = static_cast<std::uint64_t>(info.st_ino);
    seen->bytes = static_cast<std::uint64_t>(info.st_size);
    seen->written = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    if (changed)
        *changed = static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1000000000ull +
                   static_cast<std::uint64_t>(info.st_ctim.tv_nsec);
#endif
    return true;
}

}  // namespace

bool SeeFile(const char* resolved, FileSeen* seen) { return SeeFileOf(resolved, seen, nullptr); }

bool SeeFileAndChange(const char* resolved, FileSeen* seen, std::uint64_t* changed) {
    return SeeFileOf(resolved, seen, changed);
}


void RefuseLooksAtWorkForTests(bool on) { g_refuseLooksAtWork = on; }

void RefuseReadOnlyMarksForTests(bool on) { g_refuseReadOnlyMarks = on; }

ReplaceTogether::ReplaceTogether() : outer_(Standing()) { g_together = this; }

ReplaceTogether* ReplaceTogether::Standing() {
    ReplaceTogether* together = g_together;
    while (together && together->done_) together = together->outer_;
    return together;
}

ReplaceTogether::~ReplaceTogether() {
    if (!done_) {
        while (outer_ && outer_->done_) outer_ = outer_->outer_;
        if (outer_) outer_->failed_ = true;
        Drop();
    }
    g_together = outer_;
}

bool ReplaceTogether::Add(const String& unfinished, const String& target, bool scratch) {
    Finished finished{unfinished, target, scratch, FileStampOwner::Now()};
    // A name the pool refused quietly comes back empty.
    if (finished.unfinished.Length() != unfinished.Length() || finished.target.Length() != target.Length())
        return false;
    finished_.push_back(std::move(finished));
    return true;
}

bool ReplaceTogether::AddRemoval(const String& target) {
    String removal(target);
    if (removal.Length() != target.Length()) return false;
    removals_.push_back(std::move(removal));
    return true;
}

void ReplaceTogether::Drop() {
    for (const Finished& f : finished_) RemoveFile(f.unfinished);
    finished_.clear();
    removals_.clear();
}

bool ReplaceTogether::Commit() {
    if (done_) return false;
    // A save that met a refused request moves nothing (an outer one it joins neither): a name
    // it wrote or looked at may have come back empty or cut.
    if (InFailedSave()) {
        failed_ = true;
        fault_ = ReplaceFault::kPoolRefused;
    }
    // An outer save that committed meanwhile takes nothing more: these move on their own.
    while (outer_ && outer_->done_) outer_ = outer_->outer_;
    if (outer_) {
        // The outer one moves them, with its own. Its room is made first: the records then
        // change hands by their moves, which ask for no memory, so a refusal leaves every file
        // with one of the two (and gone with it).
        outer_->finished_.reserve(outer_->finished_.size() + finished_.size());
        outer_->removals_.reserve(outer_->removals_.size() + removals_.size());
        done_ = true;
        for (Finished& f : finished_) outer_->finished_.push_back(std::move(f));
        finished_.clear();
        for (String& r : removals_) outer_->removals_.push_back(std::move(r));
        removals_.clear();
        outer_->failed_ = outer_->failed_ || failed_;
        return !failed_;
    }
    done_ = true;
    std::vector<PlacedFile> placed;
    // Every file that had moved goes back (a name that was free freed again); one the system
    // does not let go back is kept for the user and said. Asks the pools for nothing.
    const auto takeBack = [this, &placed]() noexcept {
        bool notBack = false;
        for (auto p = placed.rbegin(); p != placed.rend(); ++p) {
            if (p->settled) continue;
            p->settled = true;
            if (PutBack(*p)) {
                // Each document's stamp of it is what it was: the file is the one it had.
                p->stamps.PutBack();
                continue;
            }
            notBack = true;
            try {
                std::string kept = p->older.IsEmpty() ? std::string() : KeepOlderForTheUser(p->older, *p->target);
                // (The room for the record was made before the first move.)
                notBack_.push_back({p->target->Text(), std::move(kept), p->removed});
            } catch (...) {
                // The system refused memory to the name it would be kept under, or to its record:
                // it stays where it is, read-only, which no clean-up takes.
                if (!p->older.IsEmpty()) MarkReadOnly(p->older);
            }
        }
        if (!notBack) return;
        // Said where it is seen: a save that failed answers whatever it says unseen, and one left
        // by the exception says nothing of its own (a save that ends otherwise says it in its
        // failure text).
        try {
            std::string text;
            for (const NotBack& n : notBack_) {
                std::string line = TextNaming(n.removed ? kMsgRemovedNotBack : kMsgNotPutBack, n.target.c_str());
                if (!n.older.empty()) line += " " + TextNaming(kMsgOlderKeptAs, n.older.c_str());
                text += (text.empty() ? "" : "\n\n") + line;
            }
            TellWhenSaveEnds(std::move(text));
        } catch (...) {
        }
    };
    try {
        if (failed_) {
            Drop();
            return false;
        }
        // A folder at one of the names, or a file that cannot be replaced, would refuse its file
        // after the others had moved: every name is looked at first.
        std::vector<const String*> looked;
        for (const Finished& f : finished_) looked.push_back(&f.target);
        for (const String& r : removals_) looked.push_back(&r);
        // The looks ask for memory: one refused quietly fails the commit as a refusal before
        // it did (a name cut by it could even look named twice), and so does one refused
        // between the moves (a note of a stamp), which puts back the files that had moved.
        const auto refused = [this] {
            if (!InFailedSave()) return false;
            failedTarget_ = String();
            fault_ = ReplaceFault::kPoolRefused;
            error_ = 0;
            return true;
        };
        const String* twice = NamedTwice(looked);
        if (refused()) {
            Drop();
            return false;
        }
        if (twice) {
            Note(*twice, ReplaceFault::kNamedTwice, 0);
            Drop();
            return false;
        }
        for (const String* target : looked) {
            const ReplaceFault fault = Obstacle(*target);
            if (fault != ReplaceFault::kNone) {
                Note(*target, fault, 0);
                Drop();
                return false;
            }
        }
        // Each older file keeps a name of its own beside its target before the new one takes
        // the target's name, so that a move the system still refuses part way puts every older
        // file back: the files at the names are all new or all as they were. From an older
        // file's second name to its record here nothing asks for memory (the room is made
        // now, for the records of files that cannot be put back too), so a refusal knows
        // every file that moved, and the taking back asks for nothing.
        placed.reserve(finished_.size() + removals_.size());
        notBack_.reserve(finished_.size() + removals_.size());
        bool ok = true;
        // A name the commit could not look at is in its way: taken for free, a file there
        // would be replaced without its older file kept, or one to remove left standing.
        const auto unseen = [&](const String& target, bool removal) {
            const int error = LastError();
            if (refused()) return;
            Note(target, ReplaceFault::kRefused, error);
            removalFailed_ = removal;
        };
        for (Finished& f : finished_) {
            // The new file's stamp is its document's.
            FileStampOwner owner(f.owner);
            // (The key of its stamp is asked for before the older file takes its second name.)
            std::string key = FileReplacedKey(f.target);
            String older;
            const Look there = LookAt(f.target.Text());
            if (there == Look::kUnknown) {
                unseen(f.target, false);
                ok = false;
                break;
            }
            if (there == Look::kFile) {
                older = KeepOlderAside(f.target);
                if (older.IsEmpty()) {
                    if (!refused()) Note(f.target, ReplaceFault::kRefused, LastError());
                    ok = false;
                    break;
                }
            }
            // The stamps of the file as they are, for a putting back.
            FileStampsBefore stamps;
            stamps.Take(key);
            if (refused()) {
                RemoveFile(older);
                ok = false;
                break;
            }
            // (The target was looked at above: the system itself refuses a folder there.)
            if (RefusedOnPurpose(g_refuseMoveAt) ||
                !TakePlace(f.unfinished, f.target, f.scratch, &older, key)) {
                const int error = LastError();
                RemoveFile(older);
                const ReplaceFault fault = Obstacle(f.target);
                Note(f.target, fault == ReplaceFault::kNone ? ReplaceFault::kRefused : fault, error);
                ok = false;
                break;
            }
            f.unfinished = String();  // it is the target now
            placed.push_back({&f.target, std::move(older), false, false, std::move(key), std::move(stamps)});
        }
        // Files the save removes go once every file took its name.
        for (std::size_t i = 0; ok && i < removals_.size(); ++i) {
            const String& r = removals_[i];
            std::string key = FileReplacedKey(r);
            if (refused()) {
                ok = false;
                break;
            }
            const Look there = LookAt(r.Text());
            if (there == Look::kNothing) continue;  // gone already: nothing to keep
            if (there == Look::kUnknown) {
                unseen(r, true);
                ok = false;
                break;
            }
            FileStampsBefore stamps;
            stamps.Take(key);
            String older = there == Look::kFile ? MoveRemovedAside(r) : String();
            if (older.IsEmpty()) {
                const int error = LastError();
                const ReplaceFault fault = Obstacle(r);
                Note(r, fault == ReplaceFault::kNone ? ReplaceFault::kRefused : fault, error);
                removalFailed_ = true;
                ok = false;
                break;
            }
            placed.push_back({&r, std::move(older), true, false, std::move(key), std::move(stamps)});
        }
        if (!ok) {
            takeBack();
            Drop();
            return false;
        }
        for (const PlacedFile& p : placed) RemoveFile(p.older);
        finished_.clear();
        removals_.clear();
        // A save of its own is through (one that stands in a larger save ends with it).
        if (save_.Outermost()) save_.Done();
        return true;
    } catch (...) {
        // Memory refused part way (a name, a look, a message's text) leaves by the exception:
        // every file that had moved is first put back as a refused move puts it back, asking
        // for no memory (an older file that cannot go back is kept for the user, as the words
        // said when the save ends tell), and the files that had not moved go.
        takeBack();
        Drop();
        throw;
    }
}

void ReplaceTogether::Note(const String& target, ReplaceFault fault, int error) {
    failedTarget_ = target;
    fault_ = fault;
    error_ = error;
}

String ReplaceTogether::FailureText() const {
    if (fault_ == ReplaceFault::kNone) return String();
    const char* name = failedTarget_.Text();
    String text;
    switch (fault_) {
        case ReplaceFault::kPoolRefused:
            // The save's scope says Low Memory, and then what could not be put back.
            return String();
        case ReplaceFault::kFolderAtName: text = ResStringFormat(kMsgFolderAtName, name); break;
        case ReplaceFault::kHeldOpen: text = ResStringFormat(kMsgHeldOpen, name); break;
        case ReplaceFault::kReadOnly: text = ResStringFormat(kMsgReadOnly, name); break;
        case ReplaceFault::kNamedTwice:
            text = ResStringFormat(kMsgNamedTwice, name);
            break;
        default:
            text = ResStringFormat(removalFailed_ ? kMsgNotRemoved : kMsgRefused, name,
                                   SystemErrorText(error_).Text());
            break;
    }
    if (notBack_.empty()) return text + "\n\n" + ResString(kMsgEveryFileAsItWas);
    for (const NotBack& n : notBack_) {
        String line = ResStringFormat(n.removed ? kMsgRemovedNotBack : kMsgNotPutBack, n.target.c_str());
        if (!n.older.empty()) line = line + " " + ResStringFormat(kMsgOlderKeptAs, n.older.c_str());
        text = text.IsEmpty() ? line : text + "\n\n" + line;
    }
    return text;
}
