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

#include <string>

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
