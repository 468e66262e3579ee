#include "foundation/util/save_scope.h"

#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "foundation/util/file_io.h"
#include "foundation/util/host_files.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/user_seam.h"
#include "foundation/util/windows_system.h"

#ifdef _WIN32
#undef MessageBox  // the seam's own, not the system's generic-text name
#endif

namespace {

thread_local int t_depth = 0;
thread_local long long t_failedAtStart = 0;
thread_local bool t_done = false;
// The folders the save standing made, as the host names them, in the order they were made
// (a folder before the ones in it).
thread_local std::vector<std::string> t_foldersMade;
// What the save standing left half way, to be told as it ends (TellWhenSaveEnds).
thread_local std::vector<std::string> t_toTell;
// The outermost save standing (or the DiskFullToldOnce) has said that the disk is full.
thread_local bool t_diskFullTold = false;
thread_local int t_toldOnceDepth = 0;

// "[ %s ] could not be written: the disk is full, or takes no file this large. ..."
constexpr int kMsgDiskFull = 13596;

// Said in a box of its own, with the program's caption, asking the pools for nothing; a box
// that cannot be shown (memory the system refused to its text) loses only itself, also
// while an exception passes.
void Tell(const std::string& text) noexcept {
    try {
        std::string caption;
        if (!Seam().LoadText(kCaptionId, &caption)) caption = "KX3D Pro";
        Seam().MessageBox(0, text, 0, caption);
    } catch (...) {
    }
}

// The save's folders that still hold nothing go, deepest first; the system removes no folder
// that holds anything. Asks for no memory, so it also runs while a refusal leaves the save by
// the exception.
void RemoveEmptyFoldersMade() {
    for (auto f = t_foldersMade.rbegin(); f != t_foldersMade.rend(); ++f) {
#ifdef _WIN32
        RemoveDirectoryA(f->c_str());
#else
        ::rmdir(f->c_str());
#endif
    }
    t_foldersMade.clear();
}

}  // namespace

SaveScope::SaveScope() : exceptionsAtStart_(std::uncaught_exceptions()), outermost_(t_depth == 0) {
    if (t_depth++ == 0 || t_done) {
        t_failedAtStart = FailedPoolRequests();
        t_done = false;
        t_foldersMade.clear();
        t_toTell.clear();
        if (t_toldOnceDepth == 0) t_diskFullTold = false;
    }
}

SaveScope::~SaveScope() {
    if (--t_depth > 0) return;
    const bool failed = !t_done && FailedPoolRequests() != t_failedAtStart;
    const bool leftByException = std::uncaught_exceptions() != exceptionsAtStart_;
    // A save that ends without being through (it failed, memory was refused, the user
    // stopped it) leaves no folder it made empty.
    if (!t_done) RemoveEmptyFoldersMade();
    t_foldersMade.clear();
    t_done = false;
    std::vector<std::string> toTell;
    toTell.swap(t_toTell);
    // Said once the scope is gone, so the message is no longer answered unseen.
    if (failed && !leftByException) TellLowMemory();
    // What the save left half way, which nothing said where it was seen.
    if (failed || leftByException)
        for (const std::string& text : toTell) Tell(text);
}

bool SaveScope::Failed() const { return InFailedSave(); }

void SaveScope::Done() const {
    t_done = true;
    // Its folders hold its files now.
    t_foldersMade.clear();
}

bool InFailedSave() { return t_depth > 0 && !t_done && FailedPoolRequests() != t_failedAtStart; }

void TellWhenSaveEnds(std::string text) {
    if (text.empty()) return;
    if (t_depth == 0) {
        Tell(text);
        return;
    }
    try {
        t_toTell.push_back(std::move(text));
    } catch (...) {
        // No room for the record (the text is as it was): said now, where it may go unseen in
        // a save that failed, rather than never.
        Tell(text);
    }
}

void TellDiskFull(const String& file) {
    const bool once = t_depth > 0 || t_toldOnceDepth > 0;
    if (once && t_diskFullTold) return;
    t_diskFullTold = once;
    ShowMessage(ResStringFormat(kMsgDiskFull, file.Text()), 7);
}

DiskFullToldOnce::DiskFullToldOnce() {
    if (t_toldOnceDepth++ == 0 && t_depth == 0) t_diskFullTold = false;
}

DiskFullToldOnce::~DiskFullToldOnce() {
    if (--t_toldOnceDepth == 0 && t_depth == 0) t_diskFullTold = false;
}

FolderOfSave::FolderOfSave(const String& folder) {
    if (t_depth == 0 || t_done) return;
    // (A name refused memory quietly comes back empty; a refusal with a recovery point armed
    // leaves by the exception: either way no folder is made.)
    try {
        const String host = HostPath(folder);
        if (host.Length() == folder.Length()) name_ = host.Text();
        t_foldersMade.reserve(t_foldersMade.size() + 1);
    } catch (const std::bad_alloc&) {
        name_.clear();
    }
    ready_ = !name_.empty() && folder.Length() > 0;
    recording_ = true;
}

void FolderOfSave::Made() {
    // The room was made: the record changes hands by its move, which asks for no memory.
    if (recording_ && ready_) t_foldersMade.push_back(std::move(name_));
    recording_ = false;
}

FilesSaved SaveFilesTogether(const SaveScope& save, PartOfSave part, const std::function<bool()>& write) {
    FilesSaved saved;
    // (The one standing before it takes this save's files with its own.)
    const bool outermost = !ReplaceTogether::AnyStanding();
    {
        ReplaceTogether together;
        saved.written = write();
        // Without a commit the files written go, and an outer save fails with them.
        if (saved.written || part == PartOfSave::kWhatWasWritten) saved.moved = together.Commit();
        if (!saved.moved) {
            saved.failure = together.FailureText();
            saved.failedTarget = together.FailedTarget();
        }
    }
    if (saved.moved && outermost) save.Done();
    return saved;
}
