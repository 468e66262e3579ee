#include "foundation/util/file_stamps.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/messages.h"

namespace {

// A file as the program last saw it.
struct FileStamp {
    bool present = false;        // false: nothing is at the name (or it cannot be looked at)
    std::uint64_t time = 0;      // last write, in the host's finest unit
    std::uint64_t size = 0;
    std::uint64_t identity = 0;  // the file's number on its disk (0: not known)
    std::uint64_t volume = 0;    // the disk's
    // Whose the file is, which the comparison leaves aside: the program's own write (so still
    // at a later look while it is as written), and whether the file is, or the program's write
    // replaced, one the user agreed to replace when asked: another program's file.
    bool written = false;
    bool overAgreed = false;
    // Its reader refused it as damaged: the document that read it does not hold what it holds.
    bool unread = false;
    // A document's own stamp only: the program wrote the file from another copy of the same
    // document, and this one holds another version (ShareOwnWrite).
    bool otherVersion = false;
};

// The same file as it was: its number is compared where both stamps know it (a file that
// could only be looked at by its name gives none).
bool operator==(const FileStamp& a, const FileStamp& b) {
    if (a.present != b.present) return false;
    if (!a.present) return true;
    const bool known = a.identity != 0 && b.identity != 0;
    return a.time == b.time && a.size == b.size && (!known || (a.identity == b.identity && a.volume == b.volume));
}

constexpr int kMsgChangedByOther = 13370;  // "This file was changed by another program since it was opened:\n\n["
constexpr int kMsgReplaceWithThis = 13371;  // "]\n\nReplace it with this version?"
constexpr int kMsgNotRead = 13478;          // "This file could not be read when it was opened, ...\n\n["
constexpr int kYesNoBox = 3;

// The stamps of one file: the last the program kept, and each document's own.
struct FileStamps {
    FileStamp last;
    std::vector<std::pair<const void*, FileStamp>> documents;
    FileStamp* Of(const void* document) {
        for (auto& [owner, stamp] : documents)
            if (owner == document) return &stamp;
        return nullptr;
    }
    void Forget(const void* document) {
        documents.erase(std::remove_if(documents.begin(), documents.end(),
                                       [document](const auto& kept) { return kept.first == document; }),
                        documents.end());
    }
};

// Kept in std::string and std::unordered_map, so no stamp is lost to a full memory pool. A
// saver on another thread (a picture of a render run) may report its file while a save
// looks.
struct Kept {
    std::mutex lock;
    std::unordered_map<std::string, FileStamps> stamps;
    // Documents' files that no stamp was kept for, about to be written: kept from their
    // first save on. A save that fails keeps nothing (whatever is at the name is not the
    // program's).
    std::unordered_set<std::string> firstSaves;
};

Kept& Stamps() {
    static Kept* kept = new Kept;
    return *kept;
}

std::atomic<unsigned long> g_refusals{0};
thread_local const void* g_document = nullptr;

// One key for one file however its name is spelt: "." and ".." taken out, one kind of
// slash, and on Windows, which names files in either case, one case (folded on whole
// characters: 山 and 屍 are two files).
std::string KeyOfNormal(std::string name) {
    for (char& c : name)
        if (c == '/') c = '\\';  // "/" is never a character's second byte
    return FileNameKey(name.c_str());
}

// The key of a resolved name; empty when memory was refused to its normal form (the name as
// it is would be another key of the same file: nothing is kept, found or noted by it then).
std::string KeyOf(const String& resolved) {
    const String normal = NormalPath(resolved.Text());
    if (normal.Length() == 0) return std::string();
    return KeyOfNormal(normal.Text());
}

// The resolved name as the host's calls take it, made without the pools ("\\" is "/" on
// non-Windows hosts, changed on whole characters), so that a look at the file is never lost
// to a refusal: a refused look would say "nothing there" of a file that is there.
std::string HostNameOf(const String& resolved) {
    std::string host = resolved.Text();
#ifndef _WIN32
    for (char* p = &host[0]; *p; p = const_cast<char*>(NextChar(p)))
        if (*p == '\\') *p = '/';
#endif
    return host;
}

// The stamp of the file at the name as the host's calls take it; asks for no memory.
FileStamp StampOfHost(const char* host) {
    FileStamp stamp;
    if (!host || !*host) return stamp;
#ifdef _WIN32
    // No access asked: the file is looked at even while another program holds it without
    // sharing it.
    const HANDLE file = CreateFileA(host, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            stamp.present = true;
            stamp.time = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
            stamp.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            stamp.identity = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
            stamp.volume = info.dwVolumeSerialNumber;
        }
        CloseHandle(file);
        return stamp;
    }
    // A file that cannot be opened at all still has its time and size.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(host, GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        stamp.present = true;
        stamp.time = (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
        stamp.size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
#else
    struct stat info;
    if (::stat(host, &info) == 0 && !S_ISDIR(info.st_mode)) {
        stamp.present = true;
        stamp.time = std::uint64_t(info.st_mtim.tv_sec) * 1000000000u + std::uint64_t(info.st_mtim.tv_nsec);
        stamp.size = std::uint64_t(info.st_size);
        stamp.identity = std::uint64_t(info.st_ino);
        stamp.volume = std::uint64_t(info.st_dev);
    }
#endif
    return stamp;
}

FileStamp StampOfResolved(const String& resolved) {
    if (resolved.Length() == 0) return FileStamp();
    return StampOfHost(HostNameOf(resolved).c_str());
}

// A file is changed when it is there and is not the one kept. One that has gone holds
// nothing the save could lose.
bool Differs(const FileStamp& kept, const FileStamp& now) { return now.present && !(now == kept); }

// The stamp of a key kept by the document that stands (or, when it kept none, the last),
// if any.
bool Find(const std::string& key, FileStamp* stamp) {
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    const auto found = k.stamps.find(key);
    if (found == k.stamps.end()) return false;
    const FileStamp* own = g_document ? found->second.Of(g_document) : nullptr;
    *stamp = own ? *own : found->second.last;
    return true;
}

// How a stamp came to be kept, which says whose the file is.
enum class Source {
    kLook,     // a reading or a look: the program's own write still while the file is as it wrote it
    kAnswer,   // the user agreed to replace the file: it is not the program's
    kOwnWrite  // the program's own file just took the name
};

// Kept as the key's last and as the standing document's own.
void Keep(const std::string& key, FileStamp stamp, Source source) {
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    FileStamps& kept = k.stamps[key];
    const FileStamp& before = kept.last;
    const bool same = before.present && before == stamp;
    switch (source) {
        case Source::kLook:
            stamp.written = same && before.written;
            stamp.overAgreed = same && before.overAgreed;
            break;
        case Source::kAnswer:
            // A question answered is no write: the file stays the other program's, unless it
            // is the program's own file as it wrote it (another of its documents saved it).
            stamp.written = same && before.written;
            stamp.overAgreed = same && before.overAgreed;
            if (!stamp.written) stamp.overAgreed = true;
            break;
        case Source::kOwnWrite:
            stamp.written = true;
            // Written over a file the user agreed to give up: the program's file, but one the
            // other program's stood at the name before.
            stamp.overAgreed = before.overAgreed;
            break;
    }
    kept.last = stamp;
    if (g_document) {
        if (FileStamp* own = kept.Of(g_document))
            *own = stamp;
        else
            kept.documents.emplace_back(g_document, stamp);
    }
    k.firstSaves.erase(key);
}

void AwaitFirstSave(const std::string& key) {
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    k.firstSaves.insert(key);
}

// Whether the program keeps a stamp for the key or is saving it for the first time.
bool Watched(const std::string& key) {
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    return k.stamps.count(key) > 0 || k.firstSaves.count(key) > 0;
}

bool AskToReplace(const String& resolved, bool unread) {
    const String text =
        ResString(unread ? kMsgNotRead : kMsgChangedByOther) + resolved + ResString(kMsgReplaceWithThis);
    return ShowMessage(text, kYesNoBox) == 1;
}

// Every stamp kept of the key that is the file as it is now, the last and each document's
// own, says the file was not read: whoever kept one read the damaged file (a reading before
// the damage kept another stamp). False when no stamp of the key was kept.
bool MarkUnread(const std::string& key, const FileStamp& now) {
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    const auto found = k.stamps.find(key);
    if (found == k.stamps.end()) return false;
    if (found->second.last == now) found->second.last.unread = true;
    for (auto& document : found->second.documents)
        if (document.second == now) document.second.unread = true;
    return true;
}

}  // namespace

FileStampOwner::FileStampOwner(const void* document) : outer_(g_document) {
    if (document) g_document = document;
}

FileStampOwner::~FileStampOwner() { g_document = outer_; }

const void* FileStampOwner::Now() { return g_document; }

void ForgetFileStampsOf(const void* document) {
    if (!document) return;
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    for (auto& [key, kept] : k.stamps) kept.Forget(document);
}

void HandFileStampsOver(const void* from, const void* to) {
    if (!from || !to || from == to) return;
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    for (auto& [key, kept] : k.stamps) {
        kept.Forget(to);
        // Renamed in place: no memory is asked for.
        for (auto& document : kept.documents)
            if (document.first == from) document.first = to;
    }
}

void ShareOwnWrite(const std::string& key, const void* from, const void* to, bool sameVersion) {
    if (key.empty() || !from || !to || from == to) return;
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    const auto found = k.stamps.find(key);
    if (found == k.stamps.end()) return;
    FileStamps& kept = found->second;
    const FileStamp* own = kept.Of(from);
    if (!own || !own->written || !own->present || !(*own == kept.last)) return;
    FileStamp shared = *own;
    shared.otherVersion = !sameVersion;
    if (FileStamp* other = kept.Of(to))
        *other = shared;
    else
        kept.documents.emplace_back(to, shared);
}

bool HoldsOtherVersion(const std::string& key, const void* document) {
    if (key.empty() || !document) return false;
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    const auto found = k.stamps.find(key);
    if (found == k.stamps.end()) return false;
    const FileStamp* own = found->second.Of(document);
    return own && own->otherVersion;
}

std::string FileStampKey(const String& path) {
    const String resolved = ResolvedFileName(path);
    return resolved.Length() > 0 ? KeyOf(resolved) : std::string();
}

void KeepFileStamp(const String& path) {
    const String resolved = ResolvedFileName(path);
    if (resolved.Length() == 0) return;
    const std::string key = KeyOf(resolved);
    if (key.empty()) return;
    Keep(key, StampOfResolved(resolved), Source::kLook);
}

void KeepFileStamp(const String& path, const void* document) {
    const FileStampOwner owner(document);
    KeepFileStamp(path);
}

int ApproveReplacing(const String& path) {
    const String resolved = ResolvedFileName(path);
    // A name that is no file of a folder is refused by the opener itself.
    if (resolved.Length() == 0) return 1;
    const std::string key = KeyOf(resolved);
    // (Refused memory, the save has failed: it writes nothing.)
    if (key.empty()) return 1;
    FileStamp kept;
    if (!Find(key, &kept)) {
        AwaitFirstSave(key);
        return 1;
    }
    const FileStamp now = StampOfResolved(resolved);
    const bool changed = Differs(kept, now);
    const bool unread = kept.unread && now.present && !changed;
    if (!changed && !unread) return 1;
    if (!AskToReplace(resolved, unread)) {
        ++g_refusals;
        return 0;
    }
    // The file as it is now is the one the user agreed to replace (a file the program did not
    // write, whatever the answer: no take-back ever counts it as the program's own).
    Keep(key, now, Source::kAnswer);
    return 1;
}

void NoteFileUnread(const String& path) {
    const String resolved = ResolvedFileName(path);
    if (resolved.Length() == 0) return;
    const std::string key = KeyOf(resolved);
    if (key.empty()) return;
    const FileStamp now = StampOfResolved(resolved);
    // A file whose reading kept no stamp (a read outside the documents' own) gets one now.
    if (!MarkUnread(key, now)) {
        Keep(key, now, Source::kLook);
        MarkUnread(key, now);
    }
}

bool ChangedSinceKept(const String& path) {
    const String resolved = ResolvedFileName(path);
    FileStamp kept;
    return resolved.Length() > 0 && Find(KeyOf(resolved), &kept) && Differs(kept, StampOfResolved(resolved));
}

bool UnchangedSinceKept(const String& path) {
    const String resolved = ResolvedFileName(path);
    if (resolved.Length() == 0) return false;
    FileStamp kept;
    if (!Find(KeyOf(resolved), &kept) || !kept.present) return false;
    const FileStamp now = StampOfResolved(resolved);
    return now.present && now == kept && kept.written && !kept.overAgreed;
}

void ForgetFileStampsAt(const String& path) {
    const String resolved = ResolvedFileName(path);
    if (resolved.Length() == 0) return;
    const std::string key = KeyOf(resolved);
    if (key.empty()) return;
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    k.stamps.erase(key);
    k.firstSaves.erase(key);
}

bool PlaceOfOwnFile(const String& path, OwnFilePlace* place) {
    const String resolved = ResolvedFileName(path);
    if (resolved.Length() == 0) return false;
    OwnFilePlace named{KeyOf(resolved), HostNameOf(resolved)};
    if (named.key.empty()) return false;
    *place = std::move(named);
    return true;
}

bool OwnFilePlaceTaken(const OwnFilePlace& place) {
    if (place.host.empty()) return true;
#ifdef _WIN32
    if (GetFileAttributesA(place.host.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
#else
    struct stat info;
    return ::lstat(place.host.c_str(), &info) == 0 || errno != ENOENT;
#endif
}

bool TakeBackOwnFile(const OwnFilePlace& place) {
    if (place.key.empty() || place.host.empty()) return false;
    FileStamp kept;
    if (!Find(place.key, &kept) || !kept.present) return false;
    const FileStamp now = StampOfHost(place.host.c_str());
    if (!(now.present && now == kept && kept.written && !kept.overAgreed)) return false;
#ifdef _WIN32
    if (!DeleteFileA(place.host.c_str())) return false;
#else
    if (::unlink(place.host.c_str()) != 0) return false;
#endif
    // No document's file is there any more: a later save there is a first save.
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    k.stamps.erase(place.key);
    k.firstSaves.erase(place.key);
    return true;
}

void ForgetFileStamps() {
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    k.stamps.clear();
    k.firstSaves.clear();
}

void NoteFileReplaced(const String& resolved) {
    if (resolved.Length() == 0) return;
    const std::string key = KeyOf(resolved);
    if (!key.empty() && Watched(key)) Keep(key, StampOfResolved(resolved), Source::kOwnWrite);
}

std::string FileReplacedKey(const String& resolved) {
    if (resolved.Length() == 0) return std::string();
    std::string key = KeyOf(resolved);
    return !key.empty() && Watched(key) ? key : std::string();
}

void NoteFileReplacedAt(const std::string& key, const char* host) {
    if (!key.empty()) Keep(key, StampOfHost(host), Source::kOwnWrite);
}

struct FileStampsBefore::Record {
    std::string key;
    // The file's stamps (FileStamps, kept under another name here: the type is this file's
    // own); null when the program kept none.
    std::shared_ptr<void> stamps;
};

FileStampsBefore::FileStampsBefore() = default;

FileStampsBefore::~FileStampsBefore() { delete record_; }

FileStampsBefore::FileStampsBefore(FileStampsBefore&& other) noexcept : record_(other.record_) {
    other.record_ = nullptr;
}

FileStampsBefore& FileStampsBefore::operator=(FileStampsBefore&& other) noexcept {
    if (this != &other) {
        delete record_;
        record_ = other.record_;
        other.record_ = nullptr;
    }
    return *this;
}

void FileStampsBefore::Take(const std::string& key) {
    delete record_;
    record_ = nullptr;
    if (key.empty()) return;
    auto* record = new Record;
    record->key = key;
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    const auto found = k.stamps.find(key);
    if (found != k.stamps.end()) record->stamps = std::make_shared<FileStamps>(found->second);
    record_ = record;
}

void FileStampsBefore::PutBack() noexcept {
    if (!record_) return;
    Kept& k = Stamps();
    std::lock_guard<std::mutex> hold(k.lock);
    const auto found = k.stamps.find(record_->key);
    // (Swapped, not copied: nothing is asked for. A file no stamp was kept for before is
    // forgotten again; one whose entry went meanwhile stays without one.)
    if (found == k.stamps.end()) return;
    if (record_->stamps)
        std::swap(found->second, *static_cast<FileStamps*>(record_->stamps.get()));
    else
        k.stamps.erase(found);
}

ReplaceRefusals::ReplaceRefusals() : before_(g_refusals.load()) {}

bool ReplaceRefusals::Any() const { return g_refusals.load() != before_; }
