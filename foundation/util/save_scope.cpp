#include "foundation/util/save_scope.h"

#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "foundation/util/host_files.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/windows_system.h"

namespace {

thread_local int t_depth = 0;
thread_local long long t_failedAtStart = 0;
thread_local bool t_done = false;
// The folders the save standing made, as the host names them, in the order they were made
// (a folder before the ones in it).
thread_local std::vector<std::string> t_foldersMade;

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
    }
}

SaveScope::~SaveScope() {
    if (--t_depth > 0) return;
    const bool failed = !t_done && FailedPoolRequests() != t_failedAtStart;
    // A save that ends without being through (it failed, memory was refused, the user
    // stopped it) leaves no folder it made empty.
    if (!t_done) RemoveEmptyFoldersMade();
    t_foldersMade.clear();
    t_done = false;
    // Said once the scope is gone, so the message is no longer answered unseen.
    if (failed && std::uncaught_exceptions() == exceptionsAtStart_) TellLowMemory();
}

bool SaveScope::Failed() const { return InFailedSave(); }

void SaveScope::Done() const {
    t_done = true;
    // Its folders hold its files now.
    t_foldersMade.clear();
}

bool InFailedSave() { return t_depth > 0 && !t_done && FailedPoolRequests() != t_failedAtStart; }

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
