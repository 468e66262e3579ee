// A save fails whole when memory runs out. The program runs inside its own memory limit and
// window commands arm no recovery point, so a pool request refused during a save quietly
// hands back an empty name or a shorter text: a folder joined to nothing is the process's
// current folder, a figure's name without its base is ".fig". A save that went on would look
// at, ask about or write another place than the one the user named, and could report success
// with files missing or misnamed. A SaveScope around a save notes whether any pool request of
// the thread failed since it began. From the first such refusal on the save is failed:
//  - its boxes and prompts are answered as cancelled, unseen (a question would name a cut
//    path);
//  - no file or folder is written or removed for it (ApproveWrite and ApproveDelete refuse);
//  - its commit (ReplaceTogether, which stands as a save of its own) moves no file;
// and the outermost scope says Low Memory once as it ends. A refusal that leaves by the
// exception (a recovery point armed) is told where the exception is caught, not here.
//
// What a failed save left half way (a file its commit could not put back, and where that
// file's older copy is kept) is told where it is seen: once the outermost save has ended, after
// its Low Memory (TellWhenSaveEnds).
//
// The folders a save makes for its files (CreateDirectoryPath) are its own until it is
// through (Done): a save that ends otherwise (it failed, was refused memory, the user stopped
// it) removes those of them that still hold nothing, deepest first. A folder that was there
// before, or that holds anything, stays.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "foundation/util/text_string.h"

class SaveScope {
public:
    SaveScope();
    ~SaveScope();
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;

    // True once a pool request of this thread failed since the outermost scope began.
    bool Failed() const;
    // The save is through: every file took its name, and the folders it made stay. A request
    // refused from now on (a stamp noted after the moves) fails nothing and is not told; a
    // scope begun after this begins a save of its own.
    void Done() const;
    bool Outermost() const { return outermost_; }

private:
    int exceptionsAtStart_;
    bool outermost_;
};

// True while this thread saves inside a SaveScope that has met a refused request.
bool InFailedSave();

// Words the user must read of what the save standing on this thread left half way (a file
// that could not be put back, and where its older copy is kept), built without the pools.
// Whatever a failed save says within it is answered unseen, and one left by the exception of
// memory refused says nothing of its own: the outermost scope says these as it ends, after
// its Low Memory, when its save failed or is left by an exception. A save that ends otherwise
// said them in its own failure text (ReplaceTogether::FailureText), and they go unsaid here.
// Asks the pools for nothing; without a save standing the words are said at once.
void TellWhenSaveEnds(std::string text);

// A file of the save standing met a full disk (DiskFullWrites, file_io.h): says so, naming the
// file, that the disk is full and that the save left every file as it was; once for the
// outermost save standing, whichever of its saves (a figure's, a model's within it) tells it
// first; outside a save, each time.
void TellDiskFull(const String& file);
// While one stands on this thread, a full disk is told once among every save run in it (a
// scene's save: its figures, then its own file), as within one outermost save.
class DiskFullToldOnce {
public:
    DiskFullToldOnce();
    ~DiskFullToldOnce();
    DiskFullToldOnce(const DiskFullToldOnce&) = delete;
    DiskFullToldOnce& operator=(const DiskFullToldOnce&) = delete;
};

// A folder about to be made (resolved; CreateDirectoryPath): while a save stands, the room for
// its record is made first, so a folder the save makes is always one it can take back.
class FolderOfSave {
public:
    explicit FolderOfSave(const String& folder);
    FolderOfSave(const FolderOfSave&) = delete;
    FolderOfSave& operator=(const FolderOfSave&) = delete;
    // False when the record's room was refused: the folder is not to be made.
    bool Ready() const { return ready_; }
    // The folder was made (it was not there): it is the save's. Asks for no memory.
    void Made();

private:
    std::string name_;
    bool ready_ = true;
    bool recording_ = false;
};

// ---- A save of several files --------------------------------------------------------------
//
// Every save of a document's files (a figure with its models, attached figures, attribute and
// skin files; a model with its decal, colour and group files; a Save As of either) goes by one
// rule: it stands in a SaveScope, its files are written aside while one ReplaceTogether
// stands, and they take their names together only once the writing is over. A request the
// pools refused at any point fails it whole (nothing moves, Low Memory is said once as it
// ends); memory refused with a recovery point armed leaves by the exception with every file
// as it was; a file written whole that could not take its name (a folder there, a read-only
// file, one another program holds) moves none, and FailureText says which and why.

// What moves when a file of the save could not be written (its writer said why, or the user
// would not have another program's file replaced): nothing (a Save As: the document under its
// new name is whole or not there), or every file that was written whole (a plain Save: each
// file that could be written is saved, and the one that could not stays to be saved; a file
// whose writing the system failed part way, a full disk, still moves none).
enum class PartOfSave { kNothing, kWhatWasWritten };

struct FilesSaved {
    bool written = false;  // the writing said every file was written
    bool moved = false;    // what was written took its names (or joined an outer save's)
    String failure;        // why the files could not take their names; empty when said already
    String failedTarget;   // the file (resolved) that could not take its name, if one
    bool Saved() const { return written && moved; }
};

// Runs `write` (true when every file was written) with a ReplaceTogether standing, then has
// the files take their names as `part` says. `save` is the save's scope, begun before the
// first name the save made: the outermost save of several files is through once its files
// took their names (SaveScope::Done); one that joins an outer save (a model saved with its
// figure) moves with it.
FilesSaved SaveFilesTogether(const SaveScope& save, PartOfSave part, const std::function<bool()>& write);

// The marks of a document that a save clears as it writes its files ("model changed", "figure
// changed"), put back as they were when its files did not take their names, on every way out
// (memory refused part way leaves by the exception): a document whose save failed is still
// unsaved, and the next Save writes it. The room for every mark is made before the first write
// (Room), so putting them back asks for nothing.
template <typename T>
class MarksKept {
public:
    MarksKept() = default;
    MarksKept(const MarksKept&) = delete;
    MarksKept& operator=(const MarksKept&) = delete;
    ~MarksKept() {
        if (settled_) return;
        for (const Kept& k : kept_) *k.mark = T((*k.mark & T(~k.bits)) | (k.value & k.bits));
    }
    // Room for `count` marks.
    void Room(std::size_t count) { kept_.reserve(kept_.size() + count); }
    // The bits `bits` of the mark, kept as they are now (one beyond the room made is not kept).
    void Keep(T* mark, T bits) {
        if (kept_.size() < kept_.capacity()) kept_.push_back({mark, *mark, bits});
    }
    // The files took their names: the marks stay as the save left them.
    void Settle() { settled_ = true; }

private:
    struct Kept {
        T* mark;
        T value;
        T bits;
    };
    std::vector<Kept> kept_;
    bool settled_ = false;
};
