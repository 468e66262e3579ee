#include "foundation/util/reading_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/host_files.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/text_form.h"

namespace {

// The files open for reading on this thread, the newest first (each links itself: opening a
// file asks for no memory of its own).
thread_local ReadingFile* t_open = nullptr;

void (*g_openedHook)(std::FILE*, const String&) = nullptr;

// An open that failed because nothing stands at the name (or no file can: a name the system
// refuses to take): the file is not there, which is no refusal.
bool NothingThere(int error) {
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == EINVAL;
}

// A folder stands at the name: no file of the document's is there (a folder named as a
// companion file leaves the document without that companion), which is no refusal either. The
// system refuses the open of a folder as it refuses one of a file another program holds
// (access denied), so the name is looked at; a POSIX system opens a folder and fails its reads.
bool FolderAt(const String& path) {
    const String resolved = ResolvedFileName(path);
    return !resolved.IsEmpty() && HostEntryAt(resolved) == HostEntry::kFolder;
}

bool OpenedFolder(std::FILE* stream) {
#ifdef _WIN32
    (void)stream;
    return false;
#else
    struct stat info;
    return ::fstat(::fileno(stream), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

}  // namespace

ReadingFile::ReadingFile(const String& path, const char* mode)
    : path_(path), exceptions_(std::uncaught_exceptions()) {
    int error = 0;
    stream_ = FileOpenStream(path, mode, &error);
    OpenFailed(error);
    Link();
}

ReadingFile::ReadingFile(std::FILE* opened, const String& path)
    : stream_(opened), exceptions_(std::uncaught_exceptions()) {
    // (Taken before the name's copy, which may change it.)
    const int error = opened ? 0 : errno;
    try {
        path_ = path;
    } catch (...) {
        // Memory refused to the name (the pools' refusal leaves by an exception): the stream
        // handed over is closed here, no destructor being run for a constructor that throws.
        if (stream_) std::fclose(stream_);
        stream_ = nullptr;
        throw;
    }
    OpenFailed(error);
    Link();
}

void ReadingFile::OpenFailed(int error) {
    if (stream_ && OpenedFolder(stream_)) {
        std::fclose(stream_);
        stream_ = nullptr;
        return;
    }
    if (stream_) {
        if (g_openedHook) g_openedHook(stream_, path_);
        // Read as the program's own text: past an editor's byte-order mark, which is no part
        // of the document's first line, and converted to the code page from UTF-16 or UTF-8.
        TextForm form;
        stream_ = TextToRead(stream_, path_, &form);
        switch (form) {
            case TextForm::kAsWritten:
            case TextForm::kConverted: return;
            case TextForm::kUnreadable: Refuse(); return;
            case TextForm::kNoMemory: NoteLoadRefused(); return;
            case TextForm::kNotInCodePage:
            case TextForm::kDamaged:
                // Said, naming it; marked unread, so a save asks before it writes over it. The
                // reader finds no file, refused (Refused).
                RefuseFile(path_, form == TextForm::kDamaged ? FileFault::kUnicodeNotWhole
                                                             : FileFault::kNotInCodePage);
                told_ = true;
                return;
        }
        return;
    }
    // (Told before the file is linked: memory refused to the telling leaves the constructor
    // with nothing open and nothing linked.)
    if (error == 0 || NothingThere(error)) return;
    if (error == ENOMEM)
        NoteLoadRefused();
    else if (!FolderAt(path_))
        Refuse();
}

ReadingFile::~ReadingFile() {
    Close();
    if (prev_)
        prev_->next_ = next_;
    else
        t_open = next_;
    if (next_) next_->prev_ = prev_;
}

void ReadingFile::Close() {
    if (!stream_) return;
    // A read of the reader's own that failed and that no line reader met: told now, unless
    // the reading is being left by an exception (memory refused: it fails whole anyway).
    if (!told_ && std::ferror(stream_) && std::uncaught_exceptions() == exceptions_) {
        try {
            Refuse();
        } catch (...) {
            NoteLoadRefused();
        }
    }
    std::fclose(stream_);
    stream_ = nullptr;
}

void ReadingFile::Link() {
    next_ = t_open;
    if (next_) next_->prev_ = this;
    t_open = this;
}

bool ReadingFile::Refused() {
    if (!told_ && stream_ && std::ferror(stream_)) Refuse();
    return told_;
}

void ReadingFile::Refuse() {
    if (told_) return;
    RefuseDamagedFile(path_, PathLine::kUnreadable);
    told_ = true;
}

bool ReadFailed(std::FILE* stream) {
    if (!stream || !std::ferror(stream)) return false;
    for (ReadingFile* f = t_open; f; f = f->next_)
        if (f->stream_ == stream) {
            f->Refuse();
            break;
        }
    return true;
}

bool UnreadableTold(const String& path) {
    for (const ReadingFile* f = t_open; f; f = f->next_)
        if (f->told_ &&
            (std::strcmp(f->path_.Text(), path.Text()) == 0 || SameFilePath(f->path_.Text(), path.Text())))
            return true;
    return false;
}

FileLook LookAtFile(const String& path) {
    const long long failed = FailedPoolRequests();
    const String resolved = ResolvedFileName(path);
    bool answered = true;
    const HostEntry entry = resolved.IsEmpty() ? HostEntry::kNothing : HostEntryAt(resolved, &answered);
    // A name memory was refused to is no name looked at.
    if (!answered || FailedPoolRequests() != failed) return FileLook::kNoAnswer;
    return entry == HostEntry::kNothing ? FileLook::kNothing : FileLook::kThere;
}

FileLook LookAtFileToRead(const String& path) {
    const FileLook look = LookAtFile(path);
    return look == FileLook::kThere && FolderAt(path) ? FileLook::kNothing : look;
}

void WhenReadingFileOpensForTests(void (*hook)(std::FILE* stream, const String& path)) {
    g_openedHook = hook;
}

void RefuseUnreadableFile(const String& path) { RefuseDamagedFile(path, PathLine::kUnreadable); }
