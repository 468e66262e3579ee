// The file stamps of documents: when a document is read, and after the program writes one
// of its files, the file's stamp (last write time, size and the file's number on its disk)
// is kept. Before a save replaces a document's file it compares: a file that another
// program wrote or replaced since is never written over unasked. The user is asked, naming
// the file; No keeps the other program's file as it is and fails that file's save (the
// document stays unsaved), Yes writes it.
//
// Exports, pictures and settings are not documents: they keep no stamp and are never asked
// about. Times alone are coarse (two seconds on FAT, a second on some shares), so a stamp
// is the time, the size and the file's number together, each compared exactly against what
// was read back after the program's own write: a file of the same size saved within the
// same second by a program that writes aside and renames, as this one does, still differs.
#pragma once

#include <string>

#include "foundation/util/text_string.h"

// Several documents may hold one file (a segment open in a Sculpture window and the same
// segment in a figure): each keeps the stamp of what it read or saved itself, so another
// document's reading of the file does not hide from it a change made since its own. While
// one of these stands (on this thread) the files read and saved are the document's: any
// object that is the same document while it lives (a Segment, a Figure; null names none and
// leaves an outer one standing). The innermost one names the document: let it stand only
// around the document's own files, not around files it reads of others (the materials a
// colour map names). A document that kept no stamp of a file, and reads and saves made
// without one standing, go by the file's last stamp the program kept, whoever kept it.
class FileStampOwner {
public:
    explicit FileStampOwner(const void* document);
    ~FileStampOwner();
    FileStampOwner(const FileStampOwner&) = delete;
    FileStampOwner& operator=(const FileStampOwner&) = delete;
    // The document of the innermost one standing on this thread; null for none.
    static const void* Now();

private:
    const void* outer_;
};

// The document's stamps are forgotten: it is gone, and another object may come to stand at
// its address.
void ForgetFileStampsOf(const void* document);
// The stamps `from` kept become `to`'s, in place of those `to` kept: `to` now holds what
// `from` read (a figure read again into the window's own object).
void HandFileStampsOver(const void* from, const void* to);
// `from` and `to` are one document held twice (two copies of one figure file attached to a
// figure, and their segments), and the program just wrote the file of `key` (FileStampKey) from
// `from`: when `from`'s stamp of it is still the file's last, `to` takes it too, so the program's
// write for one copy is never taken for another program's when the other copy saves the file.
// `sameVersion` says whether `to` holds what was written; where it does not (a copy whose
// changes the user turned down, or one read before the write and not changed since) `to` is
// kept as holding another version than the file's (HoldsOtherVersion) until it reads or writes
// the file itself. Asks the pools for nothing.
void ShareOwnWrite(const std::string& key, const void* from, const void* to, bool sameVersion);
// True when `document`'s stamp of the file of `key` says it holds another version than the
// file's (ShareOwnWrite): a save of its version would lose what the file holds.
bool HoldsOtherVersion(const std::string& key, const void* document);
// The key the stamps know the file at path by (resolved as the opens resolve it); empty when
// memory was refused to it.
std::string FileStampKey(const String& path);

// A document was read from path (call it before the file is opened: if another program
// writes it meanwhile, the next save asks rather than passes it by): the file's stamp as it
// is now is kept, as the document's (FileStampOwner) and as the file's last. A later reading
// of the same file by the same document keeps its own stamp in its place.
void KeepFileStamp(const String& path);
// KeepFileStamp as `document`'s (FileStampOwner) read.
void KeepFileStamp(const String& path, const void* document);

// Before a document's file at path is written: when the document (or, for one that kept
// none, the program) kept a stamp for it and the file is no longer as kept (written or
// replaced by another program; one that has gone loses nothing and is not asked about), asks
// "This file was changed by another program since it was opened: [path] Replace it with
// this version?" (Yes/No); a file as kept whose reading was refused (NoteFileUnread) is asked
// about likewise. 1 go ahead (no stamp kept, unchanged, or Yes: the file as it is
// now is the one replaced, so the save's own check of it asks no more); 0 No. Once the
// program's own file takes the name, its stamp is the one kept (also for a file no stamp
// was kept for: a document's first save).
int ApproveReplacing(const String& path);

// The reading of path, whose stamp was just kept (KeepFileStamp), refused the file as damaged:
// the document does not hold what the file holds. A save asks before it writes over the file
// while it is as kept ("This file could not be read when it was opened ... Replace it
// with this version?"), as ApproveReplacing asks of another program's file; a file changed
// since is asked about as such. A later reading that keeps the file's stamp, or the program's
// own write, ends it.
void NoteFileUnread(const String& path);

// True when the document (or the program) kept a stamp for path and the file is no longer
// as kept.
bool ChangedSinceKept(const String& path);
// True only when the document (or the program) kept a stamp of a file at path that is the
// program's own write, and the file is there as kept: the one look that lets the program
// take back a file as its own. A stamp kept from a reading of a file the program did not
// write, or from a question about another program's file (whatever the answer: a Yes makes
// the save go ahead, not the file the program's), says false, and so does a stamp of the
// program's write over a file the user agreed to replace (taking it back would leave nothing
// where the other program's file stood). A name that cannot be looked at (memory refused to
// it comes back empty), no stamp kept, or a stamp of nothing there, says false too.
bool UnchangedSinceKept(const String& path);

// Forgets every stamp kept of the file at path, the documents' own and the last: the
// program took back a file of its own there (a Save As that failed), so no document's file is
// there any more, and a later save there is a first save.
void ForgetFileStampsAt(const String& path);

// A place a save is about to make a file at, named as the stamps and the host's calls know it.
// It is made before the save writes anything (it asks for memory), so that taking the file
// back (TakeBackOwnFile) asks the pools for nothing: a save whose memory stays exhausted still
// takes back every file it made.
struct OwnFilePlace {
    std::string key;   // the stamps' key of the name
    std::string host;  // the name as the host's calls take it
};
// False (the place as it was) when the name is no file of a folder, or memory was refused to
// it (the save has failed then, and makes nothing there).
bool PlaceOfOwnFile(const String& path, OwnFilePlace* place);
// Whether anything (a file, a folder) stands at the place, asked without the pools; a look the
// system could not make says true: a taken place must never be noted as one the save made.
bool OwnFilePlaceTaken(const OwnFilePlace& place);
// UnchangedSinceKept and, when it says true, the file's removal, then ForgetFileStampsAt, all
// at a place named beforehand, without the pools. True when the file went.
bool TakeBackOwnFile(const OwnFilePlace& place);

// Forgets every kept stamp (the tests start afresh).
void ForgetFileStamps();

// The program's own file just took the (resolved) name: a kept stamp becomes the new
// file's, for the document that saved it. Called by the savers as each file is put in
// place.
void NoteFileReplaced(const String& resolved);
// The same in two steps, for a file about to take its name: the key, which asks for memory,
// before the move (empty when no document keeps a stamp of the file), and the note once the
// file took the name, which asks the pools for nothing (`host`: the name as the host's calls
// take it). A note refused after the move would leave the older stamp, and a failed save
// would take the file for another program's and leave it.
std::string FileReplacedKey(const String& resolved);
void NoteFileReplacedAt(const std::string& key, const char* host);

// The stamps kept of one file (the last and each document's) as they were before a save moved
// its own file there: a move the save takes back (a later file of the save refused) puts them
// back with the older file, so no document takes the file put back for another program's.
// Taken before the move (it asks for memory then); put back asking for nothing.
class FileStampsBefore {
public:
    FileStampsBefore();
    ~FileStampsBefore();
    FileStampsBefore(FileStampsBefore&& other) noexcept;
    FileStampsBefore& operator=(FileStampsBefore&& other) noexcept;
    FileStampsBefore(const FileStampsBefore&) = delete;
    FileStampsBefore& operator=(const FileStampsBefore&) = delete;
    // The stamps of the file of `key` (FileReplacedKey; empty: none kept) as they are now.
    void Take(const std::string& key);
    // They are the file's again.
    void PutBack() noexcept;

private:
    struct Record;
    Record* record_ = nullptr;
};

// Whether the user answered No to ApproveReplacing while this stands: a save that failed
// then failed by the user's choice, and shows no message saying it failed.
class ReplaceRefusals {
public:
    ReplaceRefusals();
    bool Any() const;

private:
    unsigned long before_;
};
