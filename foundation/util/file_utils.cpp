#include "foundation/util/file_utils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/text_form.h"
#include "foundation/util/user_seam.h"

namespace {

// "Copying: [" name "]..."
constexpr int kMsgCopying = 770;
constexpr int kMsgCopyingEnd = 771;

String ResolvedPath(const String& path) {
    String resolved;
    ResolveFilePath(path, &resolved);
    return resolved;
}

// Closes a file handle on every way out.
class Handle {
public:
    explicit Handle(int fd) : fd_(fd) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int Get() const { return fd_; }
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || FileClose(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace

int FileFinder::First(const String& directory) {
    Close();
    if (!DirectoryExists(directory)) return 1;
    std::vector<HostListed> listed;
    if (!HostListFolder(ResolvedPath(directory), "*", &listed)) return 1;
    // Like the platform's own search, the listing has "." and ".." too.
    entries_.push_back({".", true});
    entries_.push_back({"..", true});
    for (HostListed& entry : listed) entries_.push_back({std::move(entry.name), entry.folder});
    std::sort(entries_.begin() + 2, entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    open_ = true;
    current_ = 0;
    return 0;
}

int FileFinder::Next() {
    if (!open_ || current_ + 1 >= entries_.size()) return 1;
    ++current_;
    return 0;
}

int FileFinder::IsDirectory() const { return (open_ && entries_[current_].directory) ? 1 : 0; }

String FileFinder::Name() const { return open_ ? String(entries_[current_].name.c_str()) : String(); }

void FileFinder::Close() {
    entries_.clear();
    current_ = 0;
    open_ = false;
}

int CopyFileBlocks(const String& source, const String& target, int* error) {
    int failedWith = 0;
    // The system's code of the step that failed, taken at once (nothing in between may set
    // another).
    const auto result = [&](int code) {
        if (error) *error = failedWith;
        return code;
    };
    const String to = ResolvedPath(target);
    // (Writing the target would lose the source.)
    if (HostSameFile(ResolvedPath(source), to)) return result(kCopyDone);
    Handle in(FileOpen(source, O_RDONLY | O_BINARY));
    if (in.Get() < 0) {
        failedWith = LastSystemError();
        return result(kCopyNoSource);
    }
    // The copy is written beside the target and takes its place only when complete. Its
    // buffer is taken once the file is open, so a refusal on the way in holds nothing.
    ReplacingFile out;
    if (!out.Open(target)) {
        // (A name refused, or a folder left no room, has been said; nothing else is known then.)
        if (!InFailedSave() && !out.OpenRefusalSaid()) failedWith = LastSystemError();
        return result(kCopyNoTarget);
    }
    char* buffer = static_cast<char*>(PoolAlloc(1024));
    if (!buffer) return result(kCopyNoMemory);  // the unfinished copy goes with `out`
    for (;;) {
        int n = FileRead(in.Get(), buffer, 1024);
        if (n < 0) {
            failedWith = LastSystemError();
            out.Fail();
        }
        if (n <= 0) break;
        if (std::fwrite(buffer, 1, static_cast<std::size_t>(n), out.Stream()) != static_cast<std::size_t>(n)) {
            failedWith = LastSystemError();
            out.Fail();
            break;
        }
    }
    PoolFree(buffer);
    in.Close();
    if (!out.Commit()) {
        if (failedWith == 0) failedWith = out.Error();
        return result(kCopyFailed);
    }
    HostMakeWritable(to);
    return result(kCopyDone);
}

int CopyFileWithStatus(const String& source, const String& target, int* error) {
    if (error) *error = 0;
    if (FileExists(target)) return 1;
    const ProgressTextScope copying(
        (ResString(kMsgCopying) + source.FileName() + ResString(kMsgCopyingEnd)).Text(), " ");
    const BusyScope busy;
    CreateDirectoryPath(target);
    return CopyFileBlocks(source, target, error) == kCopyDone ? 1 : 0;
}

int FileHasMagic(const String& path, const char* word) {
    if (!word) return 0;
    std::FILE* file = FileOpenStream(path, "rb");
    if (!file) return 0;
    // Its text as an editor saved it, as every reader takes it.
    TextForm form;
    file = TextToRead(file, path, &form, true);
    if (!file) return 0;
    if (form == TextForm::kUnreadable) {
        std::fclose(file);
        return 0;
    }
    char line[kLineSize];
    char first[kLineSize] = "";
    bool read = ReadLine(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read || std::sscanf(line, "%255s", first) != 1) return 0;
    return std::strcmp(first, word) == 0 ? 1 : 0;
}
